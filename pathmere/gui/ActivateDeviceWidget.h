// The side panel that gives the checked devices their first password, which
// activates them; shown while a checked device reports itself not activated.
#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

#include "DeviceRecord.h"
#include "ui_ActivateDeviceWidget.h"

namespace QRN8 {
namespace Grabber_3_0 {
class RepositoryWrapper;
} // namespace Grabber_3_0
} // namespace QRN8

class ActivateDeviceWidget : public QWidget {
    Q_OBJECT

public:
    // A null host drops the request.
    explicit ActivateDeviceWidget(QRN8::Grabber_3_0::RepositoryWrapper* host, QWidget* parent = nullptr);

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
    Ui_ActivateDeviceWidget ui;
    QRN8::Grabber_3_0::RepositoryWrapper* host_;
    QList<IpDeviceSearchResultExSP> devices_;
};
