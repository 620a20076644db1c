#include "SnapshotDialog.h"

#include <limits>

#include <QBuffer>
#include <QDateTime>
#include <QEvent>
#include <QImageReader>
#include <QSaveFile>

#include "Completion.h"
#include "FileChooser.h"
#include "MultimediaFrames.h"
#include "OperationDialogs.h"
#include "RepositoryWrapper.h"
#include "Validators.h"

using QRN8::Grabber_3_0::RepositoryWrapper;

QImage decodeSnapshot(const unsigned char* data, unsigned int size) {
    if (data == nullptr || size == 0 || size > static_cast<unsigned int>(std::numeric_limits<int>::max()))
        return QImage();
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The driver's snapshot is a JPEG picture: no other decoder sees device bytes.
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    const QSize announced = reader.size();
    if (!announced.isValid() || announced.width() > SNAPSHOT_SIDE_LIMIT || announced.height() > SNAPSHOT_SIDE_LIMIT)
        return QImage();
    return reader.read();
}

QString snapshotFileName(const QString& title) {
    QString name = title;
    name.replace('.', '_');
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != ' ' && c != '_' && c != '-')
            c = '_';
    return name + ".jpg";
}

SnapshotDialog::SnapshotDialog(RepositoryWrapper& host, IpDeviceSearchResultExSP device, const std::string& user,
                               const std::string& password, QWidget* parent)
    : QDialog(parent), device_(std::move(device)), user_(user), password_(password), host_(host) {
    ui.setupUi(this);
    setWindowFlags(Qt::Window);
    connect(this, &SnapshotDialog::makeSnapshotFinished, this, &SnapshotDialog::onMakeSnapshotFinished);
    setTitle();
    requestSnapshot();
}

void SnapshotDialog::setTitle() {
    const QString model = device_ ? recordText(device_->model) : QString();
    const QString address = device_ ? recordText(device_->ipAddress) : QString();
    title_ = model + " - " + address + " " + QDateTime::currentDateTime().toString("yyyy-MM-ddTHH-mm-ss");
    setWindowTitle(title_);
}

void SnapshotDialog::requestSnapshot() {
    QPointer<SnapshotDialog> self(this);
    host_.makeSnapshot(user_, password_, device_, [self](long code, RepositoryWrapper::FramePtr frame) {
        // The frame becomes the dialog's only on the GUI thread.
        deliverToWidget(self, [code, frame](SnapshotDialog* dialog) {
            dialog->lastFrame_ = frame;
            emit dialog->makeSnapshotFinished(code);
        });
    });
}

void SnapshotDialog::onMakeSnapshotFinished(long result) {
    boost::shared_ptr<QRN8::MFF::IMultimediaBuffer> frame;
    frame.swap(lastFrame_);
    if (result != 0) {
        ui.snapshotLabel->setPixmap(QPixmap(":/Larkspan/no_image.png"));
        return;
    }
    if (auto* compressed = QRN8::queryContract<QRN8::MFF::ICompressedBuffer>(frame.get())) {
        const QImage picture = decodeSnapshot(compressed->GetData(), compressed->GetSize());
        if (!picture.isNull())
            ui.snapshotLabel->setPixmap(QPixmap::fromImage(picture));
    }
    setTitle();
}

void SnapshotDialog::on_snapshotLabel_clicked() {
    ui.snapshotLabel->setPixmap(QPixmap());
    lastFrame_.reset();
    requestSnapshot();
}

void SnapshotDialog::on_saveButton_clicked() {
    // The picture as shown, at the size the window gives it.
    const QPixmap shown = ui.snapshotLabel->pixmap(Qt::ReturnByValue);
    if (shown.isNull())
        return;
    FileChoice choice;
    choice.kind = FileChoice::SaveFile;
    choice.caption = tr("Save snapshot to file ");
    choice.proposed = snapshotFileName(windowTitle());
    choice.filter = "JPEG files (*.jpg)";
    const QString path = chooseFile(this, choice);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !shown.save(&file, "JPG") || !file.commit())
        showResultBox(QMessageBox::Critical, tr("Failed!"), tr("Failed to save the snapshot!"));
}

void SnapshotDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        // The form's own title is a placeholder.
        setWindowTitle(title_);
    }
    QDialog::changeEvent(event);
}

void runSnapshotDialog(RepositoryWrapper& host, const IpDeviceSearchResultExSP& device, const std::string& user,
                       const std::string& password) {
    SnapshotDialog dialog(host, device, user, password);
    dialog.exec();
}
