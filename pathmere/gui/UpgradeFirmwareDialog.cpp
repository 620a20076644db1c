#include "UpgradeFirmwareDialog.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMovie>

#include "Completion.h"
#include "FileChooser.h"
#include "OperationDialogs.h"
#include "RepositoryWrapper.h"
#include "Validators.h"

using QRN8::Grabber_3_0::RepositoryWrapper;

UpgradeFirmwareDialog::UpgradeFirmwareDialog(RepositoryWrapper& host, std::vector<IpDeviceSearchResultExSP> devices,
                                             QWidget* parent)
    : QDialog(parent), devices_(std::move(devices)), host_(host) {
    ui.setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* spinner = new QMovie(":/Larkspan/spinner.gif", QByteArray(), this);
    ui.spinnerLabel->setMovie(spinner);
    spinner->start();
    ui.spinnerLabel->hide();
    connect(this, &UpgradeFirmwareDialog::upgradeFinished, this, &UpgradeFirmwareDialog::onUpgradeFinished);
}

void UpgradeFirmwareDialog::on_openFileButton_clicked() {
    FileChoice choice;
    choice.caption = tr("Select firmware image");
    choice.filter = "Firmware files (*.bin *.pak);;All files (*.*)";
    const QString path = chooseFile(this, choice);
    if (!path.isEmpty())
        ui.pathLineEdit->setText(path);
}

void UpgradeFirmwareDialog::on_upgradeButton_clicked() {
    if (devices_.empty())
        return;
    const QString image = ui.pathLineEdit->text();
    // A folder or a device node is no image.
    if (image.isEmpty() || !QFileInfo(image).isFile()) {
        showResultBox(QMessageBox::Critical, tr("Failed!"), tr("The firmware image does not exists!"));
        return;
    }
    ui.spinnerLabel->show();
    ui.upgradeButton->setEnabled(false);
    host_.upgradeFirmware(ui.userLineEdit->text().toStdString(), ui.passLineEdit->text().toStdString(),
                          QFile::encodeName(image).toStdString(), devices_,
                          guardedSuccess(this, &UpgradeFirmwareDialog::upgradeFinished));
}

void UpgradeFirmwareDialog::onUpgradeFinished(long result) {
    ui.spinnerLabel->hide();
    ui.upgradeButton->setEnabled(true);
    if (result == 1)
        showResultBox(QMessageBox::Information, tr("Updated!"), tr("Successfully updated!"));
    else
        showResultBox(QMessageBox::Critical, tr("Failed!"),
                      tr("Failed to upgrade device firmware! Error - ") + errorText(0));
    accept();
}

void UpgradeFirmwareDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QDialog::changeEvent(event);
}

void runUpgradeFirmwareDialog(RepositoryWrapper& host, const QList<IpDeviceSearchResultExSP>& devices) {
    UpgradeFirmwareDialog dialog(host, std::vector<IpDeviceSearchResultExSP>(devices.begin(), devices.end()));
    dialog.exec();
}
