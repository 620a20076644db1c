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
    connect(this, &UpgradeFirmwareDialog::deviceFinished, this, &UpgradeFirmwareDialog::onDeviceFinished);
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
    run_ = Run();
    run_.user = ui.userLineEdit->text().toStdString();
    run_.password = ui.passLineEdit->text().toStdString();
    run_.image = QFile::encodeName(image).toStdString();
    run_.pending = devices_;
    sendNext();
}

// Last first, as the host serves a list; the next device goes once the one before has answered.
void UpgradeFirmwareDialog::sendNext() {
    if (run_.pending.empty()) {
        emit upgradeFinished(run_.failures.isEmpty() ? 1 : 0);
        return;
    }
    run_.device = run_.pending.back();
    run_.pending.pop_back();
    host_.upgradeFirmware(run_.user, run_.password, run_.image, {run_.device},
                          guardedCompletion(this, &UpgradeFirmwareDialog::deviceFinished));
}

void UpgradeFirmwareDialog::onDeviceFinished(long code) {
    if (code == 0) {
        ++run_.upgraded;
    } else {
        const QString text = tr("Failed to upgrade device firmware! Error - ") + deviceErrorText(code);
        run_.failures.append(devices_.size() > 1 && run_.device ? deviceName(*run_.device) + ": " + text : text);
    }
    sendNext();
}

void UpgradeFirmwareDialog::onUpgradeFinished(long result) {
    ui.spinnerLabel->hide();
    ui.upgradeButton->setEnabled(true);
    if (result == 1) {
        showResultBox(QMessageBox::Information, tr("Updated!"), tr("Successfully updated!"));
    } else {
        QStringList lines = run_.failures;
        if (devices_.size() > 1)
            lines.append(tr("%1 of %2 devices upgraded.").arg(run_.upgraded).arg(devices_.size()));
        showResultBox(QMessageBox::Critical, tr("Failed!"), lines.join('\n'));
    }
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
