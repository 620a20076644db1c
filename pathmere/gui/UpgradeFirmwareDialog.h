// Sends one firmware image to every checked device; a spinner runs until the
// single result for the whole list arrives.
#pragma once

#include <vector>

#include <QDialog>

#include "DeviceRecord.h"
#include "ui_UpgradeFirmwareDialog.h"

namespace QRN8 {
namespace Grabber_3_0 {
class RepositoryWrapper;
} // namespace Grabber_3_0
} // namespace QRN8

class UpgradeFirmwareDialog : public QDialog {
    Q_OBJECT

public:
    UpgradeFirmwareDialog(QRN8::Grabber_3_0::RepositoryWrapper& host, std::vector<IpDeviceSearchResultExSP> devices,
                          QWidget* parent = nullptr);

    const Ui_UpgradeDialog& form() const { return ui; }

signals:
    void upgradeFinished(long result);

public slots:
    void on_upgradeButton_clicked();
    void on_openFileButton_clicked();
    void onUpgradeFinished(long result);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui_UpgradeDialog ui;
    std::vector<IpDeviceSearchResultExSP> devices_;
    QRN8::Grabber_3_0::RepositoryWrapper& host_;
};
