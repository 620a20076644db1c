// The dialogs' pieces without a device: the picture label, the key-request and
// snapshot file names, the snapshot decoder and the upload parameters.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <json/json.h>

#include "AspectRatioPixmapLabel.h"
#include "ResetPasswordDialog.h"
#include "SnapshotDialog.h"
#include "TempFolder.h"
#include "UploadApplicationDialog.h"

namespace {

QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xff));
    return image;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The JPEG with its frame header announcing another size.
QByteArray withAnnouncedSize(QByteArray jpeg, int width, int height) {
    for (int i = 0; i + 8 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) == 0xC0 || uchar(jpeg[i + 1]) == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xff);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xff);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

QImage shownImage(const QLabel& label) {
    return label.pixmap(Qt::ReturnByValue).toImage();
}

TEST(AspectRatioLabel, ShowsTheSourceScaledToFitCentredAndRescalesFromTheSource) {
    AspectRatioPixmapLabel label;
    // A hidden widget gets its resize events only when shown.
    label.show();
    label.resize(400, 400);
    EXPECT_EQ(label.heightForWidth(400), 400); // no picture: the label's height
    const QPixmap source = QPixmap::fromImage(gradient(640, 480));
    label.setPixmap(source);
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(400, 300));
    EXPECT_EQ(label.alignment(), Qt::AlignCenter);
    EXPECT_EQ(label.heightForWidth(400), 300);
    EXPECT_EQ(label.sizeHint(), QSize(400, 300));

    // Shrunk and enlarged again: as sharp as scaled from the source at once.
    label.resize(40, 40);
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(40, 30));
    label.resize(400, 400);
    EXPECT_EQ(shownImage(label), source.scaled(400, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage());

    // A null picture clears it for good.
    label.setPixmap(QPixmap());
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());
    label.resize(300, 200);
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(label.heightForWidth(123), 200);
}

TEST(AspectRatioLabel, EveryButtonClicks) {
    AspectRatioPixmapLabel label;
    QSignalSpy clicks(&label, &AspectRatioPixmapLabel::clicked);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&label, &press);
    }
    EXPECT_EQ(clicks.count(), 3);
}

TEST(KeyRequestFile, SerialNumbersBecomeNamesInsideTheChosenFolder) {
    const QDateTime time(QDate(2024, 3, 5), QTime(14, 7, 9));
    const struct {
        QString serial;
        QString name;
    } cases[] = {
        {"DS-2CD2042WD20150101", "DS-2CD2042WD20150101-202403051407.xml"},
        {"a/b", "a_b-202403051407.xml"},
        {"..", "..-202403051407.xml"},
        {"../../etc/passwd", ".._.._etc_passwd-202403051407.xml"},
        {"", "-202403051407.xml"},
        {QString(100, 'x'), QString(64, 'x') + "-202403051407.xml"},
        {QString::fromUtf8("Камера №1"), "________1-202403051407.xml"},
        {QString::fromUtf16(u"cam\U0001F6002"), "cam_2-202403051407.xml"},
        {"a\\b:c*d?e\"f<g>h|i\n", "a_b_c_d_e_f_g_h_i_-202403051407.xml"},
    };
    OrlanTest::TempFolder folder("key-requests");
    const QString path = QString::fromStdString(folder.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial.toStdString());
        const QString name = keyRequestFileName(c.serial, time);
        EXPECT_EQ(name, c.name);
        ASSERT_TRUE(writeKeyRequestFile(path, name, "<request/>"));
        EXPECT_TRUE(QFile::exists(path + "/" + c.name));
    }
    // Nothing went anywhere else.
    EXPECT_EQ(QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(),
              int(std::size(cases)));
    // The same name again replaces the file.
    ASSERT_TRUE(writeKeyRequestFile(path, cases[1].name, "<second/>"));
    EXPECT_EQ(OrlanTest::readFile(QFile::encodeName(path + "/" + cases[1].name).toStdString()), "<second/>");
    // A folder that went away gets no file and says so.
    EXPECT_FALSE(writeKeyRequestFile(path + "/gone", cases[0].name, "<request/>"));
}

TEST(SnapshotPieces, ProposedNamesKeepNoFolderAndOneDot) {
    const struct {
        QString title;
        QString name;
    } cases[] = {
        {"NC-200 - 192.168.1.64 2024-03-05T14-07-09", "NC-200 - 192_168_1_64 2024-03-05T14-07-09.jpg"},
        {"../../etc/cron.d/x - 192.0.2.1 2024-03-05T14-07-09",
         "______etc_cron_d_x - 192_0_2_1 2024-03-05T14-07-09.jpg"},
        {"a\\b:c~d", "a_b_c_d.jpg"},
        {QString::fromUtf8("Камера - ::1 t"), QString::fromUtf8("Камера - __1 t.jpg")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapshotFileName(c.title), c.name) << c.title.toStdString();
}

TEST(SnapshotPieces, DecodesJpegOnlyAndNothingAnnouncedBeyondTheLimit) {
    const QImage picture = gradient(64, 48);
    const QByteArray jpeg = encoded(picture, "JPG");
    const struct {
        const char* what;
        QByteArray bytes;
        QSize size; // empty: nothing decoded
    } cases[] = {
        {"jpeg", jpeg, QSize(64, 48)},
        {"at the limit", withAnnouncedSize(jpeg, 16384, 16), QSize(16384, 16)},
        {"wider than the limit", withAnnouncedSize(jpeg, 16385, 16), QSize(0, 0)},
        {"taller than the limit", withAnnouncedSize(jpeg, 16, 16385), QSize(0, 0)},
        {"both huge", withAnnouncedSize(jpeg, 65000, 65000), QSize(0, 0)},
        {"png", encoded(picture, "PNG"), QSize(0, 0)},
        {"gif", encoded(picture, "GIF"), QSize(0, 0)},
        {"cut header", jpeg.left(20), QSize(0, 0)},
        {"counting bytes", QByteArray(1024, '\x01'), QSize(0, 0)},
        {"nothing", QByteArray(), QSize(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage decoded = decodeSnapshot(reinterpret_cast<const unsigned char*>(c.bytes.constData()),
                                              static_cast<unsigned int>(c.bytes.size()));
        EXPECT_EQ(decoded.size(), c.size);
    }
    // Every cut of the picture is refused or decoded, never more.
    for (int length = 0; length < jpeg.size(); length += 7)
        EXPECT_LE(decodeSnapshot(reinterpret_cast<const unsigned char*>(jpeg.constData()), length).width(), 64);
}

TEST(UploadParameters, ThePagesMembersThenThePath) {
    const struct {
        int page;
        const char* json;
    } cases[] = {
        {SSH_PASSWORD_PAGE, R"({"sshPass": "ssh secret", "path": "/apps/app.tar.gz"})"},
        {SSH_KEY_PAGE, R"({"sshKey": "/keys/id_rsa", "sshPassphrase": "", "path": "/apps/app.tar.gz"})"},
        {NO_SSH_PAGE, R"({"path": "/apps/app.tar.gz"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const std::string text = uploadParametersJson(c.page, "ssh secret", "/keys/id_rsa", "", "/apps/app.tar.gz");
        Json::Value got, expected;
        ASSERT_TRUE(Json::Reader().parse(text, got));
        ASSERT_TRUE(Json::Reader().parse(c.json, expected));
        EXPECT_EQ(got, expected);
        // JsonCpp's stream writer at its defaults: indented, members in key order.
        EXPECT_EQ(text, Json::writeString(Json::StreamWriterBuilder(), expected));
    }
}

} // namespace
