// The program's main window: the device table with its filter, the toolbar and
// the side widget that follows the selection.
#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QMainWindow>
#include <QVariant>

#include "ui_Larkspan.h"

#include "DeviceRecord.h"

class QActionGroup;
class QLabel;
class QTranslator;
class DeviceTableModel;
struct DeviceAccessHost;

namespace QRN8 {
namespace Grabber_3_0 {
class RepositoryWrapper;
} // namespace Grabber_3_0
} // namespace QRN8

namespace QRN8 {
namespace MMD {
class IpDeviceSearchResult;
} // namespace MMD
} // namespace QRN8

class Larkspan : public QMainWindow {
    Q_OBJECT

public:
    // The launchers' dialogs (OperationDialogs.h); tests put recorders in.
    struct OperationDialogs {
        std::function<void(QRN8::Grabber_3_0::RepositoryWrapper&, const IpDeviceSearchResultExSP&)> resetPassword;
        std::function<void(QRN8::Grabber_3_0::RepositoryWrapper&, const QList<IpDeviceSearchResultExSP>&)>
            upgradeFirmware;
        std::function<void(QRN8::Grabber_3_0::RepositoryWrapper&, const QList<IpDeviceSearchResultExSP>&)>
            uploadApplication;
        std::function<void(QRN8::Grabber_3_0::RepositoryWrapper&, const IpDeviceSearchResultExSP&, const std::string&,
                           const std::string&)>
            snapshot;
    };

    // The translator is the program's installed one; the language menu reloads it.
    Larkspan(QTranslator* translator, const DeviceAccessHost& host, QWidget* parent = nullptr);
    ~Larkspan() override;

    // Runs on the thread that reports the device; touches no widget.
    void onRepositoryDeviceFound(const QRN8::MMD::IpDeviceSearchResult& result);
    // The checked rows in view, in view order, as variants of their records.
    QList<QVariant> checkedRows() const;
    void setSideWidget(QWidget* widget);
    // Opens the device's own web page in the user's browser; a record without
    // a usable address or port opens nothing and says so.
    void openDeviceHomePage(const IpDeviceSearchResultExSP& record);
    void setOperationDialogs(const OperationDialogs& dialogs) { dialogs_ = dialogs; }
    // Writes the shown table to the file; a failure is shown in a box.
    bool exportTable(const QString& fileName);

    DeviceTableModel* tableModel() const { return model_; }
    const Ui_Larkspan& form() const { return ui; }

signals:
    void deviceFound(QVariant value);
    void selectionChanged(QList<QVariant> valueList);
    void credentialsChanged();

public slots:
    void onFilterTextChanged(const QString& value);
    void on_actionRefresh_triggered();
    void on_actionHomePage_triggered();
    void on_actionExport_triggered();
    void on_actionAbout_triggered();
    void on_actionResetPassword_triggered();
    void on_actionUpgradeFirmware_triggered();
    void on_actionUploadApplication_triggered();
    void on_actionSnapshot_triggered();
    void on_actionLogin_triggered();
    void on_actionLogout_triggered();
    void on_tableView_doubleClicked(QModelIndex index);
    void onTableWidgetItemCheckSatateChanged();
    void onDeviceFound(QVariant value);
    void onLanguageChanged(QAction* action);
    void onRowsNuberChanged();
    void onCredentialsChanged();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Subscription;

    void createLanguageMenu();
    // True when a checked row is not activated: the activation panel then takes the side.
    static bool needsActivation(const QList<QVariant>& rows);
    // Puts the panel the checked rows need, when a row's record changed.
    void followActivation();
    // The checked rows as records, in the same order.
    QList<IpDeviceSearchResultExSP> checkedRecords() const;
    // Every column first gets what its title and its texts need; what the
    // view has beyond that brings the columns towards their preferred widths.
    void fitColumns();
    // One fitColumns when control returns to the event loop.
    void refitColumnsSoon();
    // The width a cell needs to show the text whole.
    int cellWidth(const QString& text) const;

    Ui_Larkspan ui;
    QTranslator* translator_;
    DeviceTableModel* model_;
    QActionGroup* languageGroup_ = nullptr;
    std::function<void()> refresh_;
    QRN8::Grabber_3_0::RepositoryWrapper* wrapper_;
    OperationDialogs dialogs_;
    std::shared_ptr<Subscription> subscription_;
    QLabel* deviceCount_ = nullptr;
    bool refitDue_ = false;
};
