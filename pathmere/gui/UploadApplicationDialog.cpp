#include "UploadApplicationDialog.h"

#include <QEvent>
#include <QMovie>

#include <json/json.h>

#include "Completion.h"
#include "FileChooser.h"
#include "OperationDialogs.h"
#include "RepositoryWrapper.h"
#include "UploadParameters.h"
#include "Validators.h"

using QRN8::Grabber_3_0::RepositoryWrapper;
namespace Utility = QRN8::Utility;

std::string uploadParametersJson(int page, const QString& sshPassword, const QString& sshKeyPath,
                                 const QString& sshPassphrase, const QString& path) {
    Json::Value parameters(Json::objectValue);
    if (page == SSH_PASSWORD_PAGE) {
        parameters[Utility::JSON_UPLOAD_APPLICATION_SSH_PASS] = sshPassword.toStdString();
    } else if (page == SSH_KEY_PAGE) {
        parameters[Utility::JSON_UPLOAD_APPLICATION_SSH_KEY] = sshKeyPath.toStdString();
        parameters[Utility::JSON_UPLOAD_APPLICATION_SSH_PASSPHRASE] = sshPassphrase.toStdString();
    }
    parameters[Utility::JSON_UPLOAD_APPLICATION_PATH] = path.toStdString();
    return Json::writeString(Json::StreamWriterBuilder(), parameters);
}

UploadApplicationDialog::UploadApplicationDialog(RepositoryWrapper& host, std::vector<IpDeviceSearchResultExSP> devices,
                                                 QWidget* parent)
    : QDialog(parent), devices_(std::move(devices)), host_(host) {
    ui.setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* spinner = new QMovie(":/Larkspan/spinner.gif", QByteArray(), this);
    ui.fileSpinnerLabel->setMovie(spinner);
    ui.folderSpinnerLabel->setMovie(spinner);
    spinner->start();
    ui.fileSpinnerLabel->hide();
    ui.folderSpinnerLabel->hide();
    connect(this, &UploadApplicationDialog::uploadFinished, this, &UploadApplicationDialog::onUploadFinished);
}

void UploadApplicationDialog::on_sshKeyPathButton_clicked() {
    FileChoice choice;
    choice.caption = tr("Select SSH key");
    choice.filter = "All files (*.*)";
    // A cancelled choice empties the field.
    ui.sshKeyPathLineEdit->setText(chooseFile(this, choice));
}

void UploadApplicationDialog::on_uploadFileButton_clicked() {
    if (devices_.empty())
        return;
    FileChoice choice;
    choice.caption = tr("Select application");
    choice.filter = "Archive (*.rar *.tar.gz *.tgz *.zip *.7z);;All files (*.*)";
    const QString path = chooseFile(this, choice);
    if (path.isEmpty()) {
        showResultBox(QMessageBox::Critical, tr("Failed!"), tr("Application file does not exists!"));
        return;
    }
    ui.fileSpinnerLabel->show();
    upload(path);
}

void UploadApplicationDialog::on_uploadFolderButton_clicked() {
    if (devices_.empty())
        return;
    FileChoice choice;
    choice.kind = FileChoice::Directory;
    choice.caption = tr("Select folder with application files");
    const QString path = chooseFile(this, choice);
    if (path.isEmpty()) {
        showResultBox(QMessageBox::Critical, tr("Failed!"), tr("Application folder does not exists!"));
        return;
    }
    ui.folderSpinnerLabel->show();
    upload(path);
}

void UploadApplicationDialog::upload(const QString& path) {
    ui.uploadFileButton->setEnabled(false);
    ui.uploadFolderButton->setEnabled(false);
    const std::string parameters =
        uploadParametersJson(ui.toolBox->currentIndex(), ui.sshPassLineEdit->text(), ui.sshKeyPathLineEdit->text(),
                             ui.sshKeyPassphraseLineEdit->text(), path);
    host_.uploadApplication(ui.userLineEdit->text().toStdString(), ui.passLineEdit->text().toStdString(), parameters,
                            devices_, guardedCompletion(this, &UploadApplicationDialog::uploadFinished));
}

void UploadApplicationDialog::onUploadFinished(long result) {
    ui.fileSpinnerLabel->hide();
    ui.folderSpinnerLabel->hide();
    ui.uploadFileButton->setEnabled(true);
    ui.uploadFolderButton->setEnabled(true);
    if (result == 0)
        showResultBox(QMessageBox::Information, tr("Uploaded!"), tr("Application uploaded successfully!"));
    else
        showResultBox(QMessageBox::Critical, tr("Failed!"),
                      tr("Failed to upload application! Error - ") + errorText(result));
    accept();
}

void UploadApplicationDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QDialog::changeEvent(event);
}

void runUploadApplicationDialog(RepositoryWrapper& host, const QList<IpDeviceSearchResultExSP>& devices) {
    UploadApplicationDialog dialog(host, std::vector<IpDeviceSearchResultExSP>(devices.begin(), devices.end()));
    dialog.exec();
}
