// The side panel that gives the checked devices their first password, which
// activates them; shown while a checked device reports itself not activated.
// Checked devices that are activated already are skipped, and the panel says
// how many. Each device is activated on its own: a refusal ends only its own
// activation, and the closing box names every device that failed. A device
// that accepts has its row marked activated.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "DeviceRecord.h"
#include "ui_ActivateDeviceWidget.h"

class DeviceTableModel;

namespace QRN8 {
namespace Grabber_3_0 {
class RepositoryWrapper;
} // namespace Grabber_3_0
} // namespace QRN8

class ActivateDeviceWidget : public QWidget {
    Q_OBJECT

public:
    // A null host drops the request; a null table has no rows written.
    ActivateDeviceWidget(QRN8::Grabber_3_0::RepositoryWrapper* host, DeviceTableModel* table,
                         QWidget* parent = nullptr);
    ~ActivateDeviceWidget() override;

    const Ui_ActivateDeviceWidget& form() const { return ui; }

signals:
    // 1 when every device was activated, else 0.
    void activateFinished(long result);

public slots:
    void on_activateButton_clicked();
    void onSelectionChanged(QList<QVariant> valueList);
    void onActivateFinished(long result);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Run;
    void showSkipped();
    // The run's outcome becomes the closing box's text, then activateFinished is emitted.
    void finishRun(const Run& run, const QStringList& failures);
    // The closing box of a run: success, or one line per failed device.
    static void showOutcome(const QStringList& failures);

    Ui_ActivateDeviceWidget ui;
    QRN8::Grabber_3_0::RepositoryWrapper* host_;
    DeviceTableModel* table_;
    // The checked devices that are not activated.
    QList<IpDeviceSearchResultExSP> devices_;
    int skipped_ = 0;
    // One line per device that failed in the last run.
    QStringList failures_;
};
