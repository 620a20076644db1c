// One still picture from a device's first video stream, shown scaled with its
// aspect ratio kept; a click takes a new one, the button saves the shown
// picture as a JPEG file.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include "DeviceRecord.h"
#include "ui_SnapshotDialog.h"

namespace QRN8 {
namespace MFF {
struct IMultimediaBuffer;
} // namespace MFF
namespace Grabber_3_0 {
class RepositoryWrapper;
} // namespace Grabber_3_0
} // namespace QRN8

// Pictures whose header announces more than this in either direction are not decoded.
const int SNAPSHOT_SIDE_LIMIT = 16384;

// The bytes as a JPEG picture; null when they are none or announce a picture
// beyond the limit.
QImage decodeSnapshot(const unsigned char* data, unsigned int size);

// The proposed file name: the title with "." as "_" and every character but
// letters, digits, blank, "_" and "-" as "_", then ".jpg"; device text never
// picks a folder.
QString snapshotFileName(const QString& title);

class SnapshotDialog : public QDialog {
    Q_OBJECT

public:
    // Requests the first picture at once.
    SnapshotDialog(QRN8::Grabber_3_0::RepositoryWrapper& host, IpDeviceSearchResultExSP device, const std::string& user,
                   const std::string& password, QWidget* parent = nullptr);

    const Ui_snapshotDialog& form() const { return ui; }

signals:
    void makeSnapshotFinished(long result);

public slots:
    void on_saveButton_clicked();
    void on_snapshotLabel_clicked();
    void onMakeSnapshotFinished(long result);

protected:
    void changeEvent(QEvent* event) override;

private:
    void requestSnapshot();
    void setTitle();

    Ui_snapshotDialog ui;
    IpDeviceSearchResultExSP device_;
    std::string user_;
    std::string password_;
    // Device model, address and the time of the last shown picture.
    QString title_;
    QRN8::Grabber_3_0::RepositoryWrapper& host_;
    // Set on the GUI thread just before makeSnapshotFinished, dropped after it.
    boost::shared_ptr<QRN8::MFF::IMultimediaBuffer> lastFrame_;
};
