// Uploads a camera application (an archive or a folder) to every checked
// device, with the device login and the SSH authorisation the user picks,
// packed into the upload-parameters JSON the driver reads.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "DeviceRecord.h"
#include "ui_UploadApplicationDialog.h"

namespace QRN8 {
namespace Grabber_3_0 {
class RepositoryWrapper;
} // namespace Grabber_3_0
} // namespace QRN8

// The pages of the SSH tool box, in form order.
enum SshAuthPage { SSH_PASSWORD_PAGE = 0, SSH_KEY_PAGE = 1, NO_SSH_PAGE = 2 };

// The upload parameters: the members of the page, then the path; JsonCpp's
// stream writer at its defaults. Holds secrets: never logged.
std::string uploadParametersJson(int page, const QString& sshPassword, const QString& sshKeyPath,
                                 const QString& sshPassphrase, const QString& path);

class UploadApplicationDialog : public QDialog {
    Q_OBJECT

public:
    UploadApplicationDialog(QRN8::Grabber_3_0::RepositoryWrapper& host, std::vector<IpDeviceSearchResultExSP> devices,
                            QWidget* parent = nullptr);

    const Ui_UploadApplicationDialog& form() const { return ui; }

signals:
    void uploadFinished(long result);

public slots:
    void on_uploadFileButton_clicked();
    void on_uploadFolderButton_clicked();
    void on_sshKeyPathButton_clicked();
    void onUploadFinished(long result);

protected:
    void changeEvent(QEvent* event) override;

private:
    void upload(const QString& path);

    Ui_UploadApplicationDialog ui;
    std::vector<IpDeviceSearchResultExSP> devices_;
    QRN8::Grabber_3_0::RepositoryWrapper& host_;
};
