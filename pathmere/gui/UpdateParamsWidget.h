// The side panel that edits the network parameters of the checked devices and
// sends them through the access host: an edited start address counts up by one
// per device; an address or port field or the DHCP box the user did not change
// leaves every device its own value or mode (NetworkUpdate.h).
// Every value is checked before anything is sent; the devices get copies
// carrying the new values, each device a request of its own, so a refusal ends
// only its own update. A device that accepts has its copy written into the
// table (with DHCP on, the row keeps its reported address); the closing box
// names every device that failed.
#pragma once

#include <array>
#include <utility>

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "DeviceRecord.h"
#include "ui_UpdateParamsWidget.h"

class DeviceTableModel;
class QLineEdit;

namespace QRN8 {
namespace Grabber_3_0 {
class RepositoryWrapper;
} // namespace Grabber_3_0
} // namespace QRN8

class UpdateParamsWidget : public QWidget {
    Q_OBJECT

public:
    // Requests go to the host, successful ones into the table; either may be
    // null (then nothing is sent, or nothing written).
    UpdateParamsWidget(QRN8::Grabber_3_0::RepositoryWrapper* host, DeviceTableModel* table, QWidget* parent = nullptr);

    const Ui_UpdateParamsWidget& form() const { return ui; }

signals:
    // 0 when every device was updated, else 1.
    void updateFinished(long result);

public slots:
    void on_updateButton_clicked();
    void onSelectionChanged(QList<QVariant> valueList);
    void onUpdateFinished(long result);
    void onCredentialsChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Run;
    void resetForm();
    // Fills the DHCP box; undetermined takes a third state.
    void showDhcp(Qt::CheckState state);
    // The run's failure lines become the closing box's text, then updateFinished is emitted.
    void finishRun(const QStringList& failures);
    // The closing box of a run: success, or one line per failed device.
    static void showOutcome(const QStringList& failures);
    void applyIpLabel();
    void refuse(QLineEdit* field, const QString& text);

    // A field as the form filled it: edited once typed in or changed.
    struct FieldState {
        QString shown;
        bool typed = false;
        bool editedIn(const QLineEdit& field) const;
    };
    // IP, mask, gateway, SDK port, HTTP port.
    std::array<std::pair<QLineEdit*, FieldState*>, 5> fields();

    Ui_UpdateParamsWidget ui;
    QRN8::Grabber_3_0::RepositoryWrapper* host_;
    DeviceTableModel* table_;
    QList<IpDeviceSearchResultExSP> selection_;
    FieldState ip_;
    FieldState mask_;
    FieldState gateway_;
    FieldState sdkPort_;
    FieldState httpPort_;
    // The DHCP box as the form filled it (undetermined when the rows differ), and whether the user clicked it.
    Qt::CheckState dhcpShown_ = Qt::Unchecked;
    bool dhcpClicked_ = false;
    // One line per device that failed in the last run.
    QStringList failures_;
};
