// Resets a lost device password in two steps: the device's key request is
// exported into an XML file for the maker's support, then the key file support
// returns is sent with a new password.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include "DeviceRecord.h"
#include "ui_ResetPasswordDialog.h"

namespace QRN8 {
namespace Grabber_3_0 {
class RepositoryWrapper;
} // namespace Grabber_3_0
} // namespace QRN8

// The key-request file name: the serial number with every character but
// A-Z, a-z, 0-9, ".", "_" and "-" turned into "_", cut to 64 characters, then
// "-", the time as "yyyyMMddhhmm" and ".xml". Device text never picks the folder.
QString keyRequestFileName(const QString& serialNumber, const QDateTime& time);

// Writes the text in the local 8-bit encoding to that name inside the folder,
// replacing a file of the same name only once the whole text is written.
bool writeKeyRequestFile(const QString& folder, const QString& fileName, const QString& text);

class ResetPasswordDialog : public QDialog {
    Q_OBJECT

public:
    ResetPasswordDialog(QRN8::Grabber_3_0::RepositoryWrapper& host, IpDeviceSearchResultExSP device,
                        QWidget* parent = nullptr);

    const Ui_resetDialog& form() const { return ui; }

signals:
    // result 1 for success, else 0; error is the device's own code, which the failure box names.
    void resetFinished(long result, long error);
    void exportFinished(long result, QString path, QString code, long error);

public slots:
    void on_resetButton_clicked();
    void on_importButton_clicked();
    void on_exportButton_clicked();
    void onResetFinished(long result, long error);
    void onExportFinished(long result, QString path, QString code, long error);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui_resetDialog ui;
    IpDeviceSearchResultExSP device_;
    QRN8::Grabber_3_0::RepositoryWrapper& host_;
};
