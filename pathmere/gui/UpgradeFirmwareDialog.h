// Sends one firmware image to every checked device, one device at a time, so a
// refusal ends only its own upgrade; a spinner runs until the last device has
// answered, and the closing box names every device that failed. A dialog closed
// meanwhile starts no further device.
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QStringList>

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
    // 1 when every device was upgraded, else 0.
    void upgradeFinished(long result);
    // The host's code for the device of the run that was sent last.
    void deviceFinished(long code);

public slots:
    void on_upgradeButton_clicked();
    void on_openFileButton_clicked();
    void onUpgradeFinished(long result);
    void onDeviceFinished(long code);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sendNext();

    struct Run {
        std::string user;
        std::string password;
        std::string image;
        std::vector<IpDeviceSearchResultExSP> pending;
        IpDeviceSearchResultExSP device;
        int upgraded = 0;
        // One line per device that failed.
        QStringList failures;
    };

    Ui_UpgradeDialog ui;
    std::vector<IpDeviceSearchResultExSP> devices_;
    QRN8::Grabber_3_0::RepositoryWrapper& host_;
    Run run_;
};
