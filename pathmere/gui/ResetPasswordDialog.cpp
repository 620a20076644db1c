#include "ResetPasswordDialog.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "Completion.h"
#include "FileChooser.h"
#include "OperationDialogs.h"
#include "RepositoryWrapper.h"
#include "Validators.h"

using QRN8::Grabber_3_0::RepositoryWrapper;

namespace {

const int SERIAL_LIMIT = 64;

bool keptInFileName(uint c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

} // namespace

QString keyRequestFileName(const QString& serialNumber, const QDateTime& time) {
    QString serial;
    // Per code point, so a character outside the basic plane is one "_".
    for (uint c : serialNumber.toUcs4()) {
        if (serial.size() == SERIAL_LIMIT)
            break;
        serial += keptInFileName(c) ? QChar(c) : QChar('_');
    }
    return serial + "-" + time.toString("yyyyMMddhhmm") + ".xml";
}

bool writeKeyRequestFile(const QString& folder, const QString& fileName, const QString& text) {
    const QString path = QDir(folder).filePath(fileName);
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toLocal8Bit();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

ResetPasswordDialog::ResetPasswordDialog(RepositoryWrapper& host, IpDeviceSearchResultExSP device, QWidget* parent)
    : QDialog(parent), device_(std::move(device)), host_(host) {
    ui.setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(this, &ResetPasswordDialog::resetFinished, this, &ResetPasswordDialog::onResetFinished);
    connect(this, &ResetPasswordDialog::exportFinished, this, &ResetPasswordDialog::onExportFinished);
}

void ResetPasswordDialog::on_exportButton_clicked() {
    FileChoice choice;
    choice.kind = FileChoice::Directory;
    choice.caption = tr("Select directory");
    const QString folder = chooseFile(this, choice);
    if (folder.isEmpty())
        return;
    QPointer<ResetPasswordDialog> self(this);
    host_.exportKeyRequest(std::string(), std::string(), device_, [self, folder](long code, const char* text) {
        const QString request = text ? QString::fromUtf8(text) : QString();
        deliverToWidget(self, [code, folder, request](ResetPasswordDialog* dialog) {
            emit dialog->exportFinished(code == 0 ? 1 : 0, folder, request, code);
        });
    });
}

void ResetPasswordDialog::onExportFinished(long result, QString path, QString code, long error) {
    if (result != 1) {
        showResultBox(QMessageBox::Critical, tr("Failed!"),
                      tr("Failed to export device key ! Error - ") + deviceErrorText(error));
        return;
    }
    const QString serial = device_ ? recordText(device_->serialNumber) : QString();
    if (!writeKeyRequestFile(path, keyRequestFileName(serial, QDateTime::currentDateTime()), code)) {
        showResultBox(QMessageBox::Critical, tr("Failed!"), tr("Failed to write the key request file!"));
        return;
    }
    showResultBox(QMessageBox::Information, tr("Finished."), tr("The file exported."));
}

void ResetPasswordDialog::on_importButton_clicked() {
    FileChoice choice;
    choice.caption = tr("Select key file");
    choice.filter = "All files (*.*)";
    const QString path = chooseFile(this, choice);
    if (!path.isEmpty())
        ui.importLineEdit->setText(path);
}

void ResetPasswordDialog::on_resetButton_clicked() {
    if (!device_)
        return;
    const QString keyFile = ui.importLineEdit->text();
    // A folder or a device node is no key file.
    if (keyFile.isEmpty() || !QFileInfo(keyFile).isFile()) {
        showResultBox(QMessageBox::Critical, tr("Failed!"), tr("The key file does not exists!"));
        return;
    }
    const QString password = ui.passLineEdit->text();
    const QString refusal = passwordRefusal(password, ui.confirmLineEdit->text());
    if (!refusal.isEmpty()) {
        showResultBox(QMessageBox::Critical, tr("Failed!"), refusal);
        return;
    }
    QPointer<ResetPasswordDialog> self(this);
    host_.resetPassword(std::string(), password.toStdString(), QFile::encodeName(keyFile).toStdString(), device_,
                        [self](long code) {
                            deliverToWidget(self, [code](ResetPasswordDialog* dialog) {
                                emit dialog->resetFinished(code == 0 ? 1 : 0, code);
                            });
                        });
}

void ResetPasswordDialog::onResetFinished(long result, long error) {
    if (result == 1)
        showResultBox(QMessageBox::Information, tr("Finished!"), tr("Successfully reset!"));
    else
        showResultBox(QMessageBox::Critical, tr("Failed!"),
                      tr("Failed to reset device password! Error - ") + deviceErrorText(error));
    accept();
}

void ResetPasswordDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QDialog::changeEvent(event);
}

void runResetPasswordDialog(RepositoryWrapper& host, const IpDeviceSearchResultExSP& device) {
    ResetPasswordDialog dialog(host, device);
    dialog.exec();
}
