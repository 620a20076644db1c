// The program's main window: the device table with its filter, the toolbar and
// the side widget that follows the selection.
#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QMainWindow>
#include <QVariant>

#include "ui_Larkspan.h"

class QActionGroup;
class QTranslator;
class DeviceTableModel;
struct DeviceAccessHost;

namespace QRN8 {
namespace MMD {
class IpDeviceSearchResult;
} // namespace MMD
} // namespace QRN8

class Larkspan : public QMainWindow {
    Q_OBJECT

public:
    // The translator is the program's installed one; the language menu reloads it.
    Larkspan(QTranslator* translator, const DeviceAccessHost& host, QWidget* parent = nullptr);
    ~Larkspan() override;

    // Runs on the thread that reports the device; touches no widget.
    void onRepositoryDeviceFound(const QRN8::MMD::IpDeviceSearchResult& result);
    // The checked rows in view, in view order, as variants of their records.
    QList<QVariant> checkedRows() const;
    void setSideWidget(QWidget* widget);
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
    void on_actionExport_triggered();
    void onTableWidgetItemCheckSatateChanged();
    void onDeviceFound(QVariant value);
    void onLanguageChanged(QAction* action);
    void onRowsNuberChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    class Subscription;

    void createLanguageMenu();

    Ui_Larkspan ui;
    QTranslator* translator_;
    DeviceTableModel* model_;
    QActionGroup* languageGroup_ = nullptr;
    std::function<void()> refresh_;
    std::shared_ptr<Subscription> subscription_;
    bool countShown_ = false;
};
