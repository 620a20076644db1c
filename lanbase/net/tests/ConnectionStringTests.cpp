#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "RecordingLogger.h"

using QRN8::asio::addressStringToDisplay;
using QRN8::asio::splitConnectionInfo;

TEST(SplitConnectionInfo, FillsFieldsFromTheRight) {
    struct Row {
        std::string input, address, port, login, password;
    };
    const std::vector<Row> rows = {
        {"192.168.0.10:80:admin:secret", "192.168.0.10", "80", "admin", "secret"},
        {"fe80::1:80:admin:secret", "fe80::1", "80", "admin", "secret"},
        {"192.168.0.10:80:admin:secret:", "192.168.0.10:80", "admin", "secret", ""},
        {"a:b", "", "", "a", "b"},
        {"alone", "", "", "", "alone"},
        {"", "", "", "", ""},
        {":::", "", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        std::string address = "x", port = "x", login = "x", password = "x";
        splitConnectionInfo(row.input, address, port, login, password);
        EXPECT_EQ(address, row.address);
        EXPECT_EQ(port, row.port);
        EXPECT_EQ(login, row.login);
        EXPECT_EQ(password, row.password);
    }
}

TEST(AddressStringToDisplay, ShowsAddressAndPortOnly) {
    struct Row {
        std::string input, shown;
    };
    const std::vector<Row> rows = {
        {"192.168.0.10:80:admin:secret", "192.168.0.10:80"},
        {"https://192.168.0.10:443:admin:secret", "https://192.168.0.10:443"},
        {"fe80::1:80:admin:secret", "fe80::1:80"},
        {"camera:80:admin:secret", "camera:80"},
        {"192.168.0.10:80:admin:secret:", "192.168.0.10:80"},
        // Passwords with ':' stay out, wherever the split from the right would cut.
        {"192.168.0.10:80:admin:se:cr:et", "192.168.0.10:80"},
        {"192.168.0.10:80:admin:se:cret:", "192.168.0.10:80"},
        {"nohost", "nohost"},
        {"host:80", "host:80"},
        {"192.168.0.10:80:admin", ":192.168.0.10"},
        // Not a connection string, but with enough ':' to carry credentials.
        {"host:x:admin:se:cr:et", "<21 characters>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(addressStringToDisplay(row.input), row.shown);
    }
}

namespace {
struct Device : QRN8::LoggerOwner {
    using QRN8::LoggerOwner::LoggerOwner;
    void say() { QRN8_LOG_ERROR(logger()) << " hello"; }
};
} // namespace

TEST(LoggerOwner, ConnectionPrefixShowsTheDisplayForm) {
    OrlanTest::RecordingLogger sink;
    Device device(&sink, "");
    device.setConnectionPrefix("192.168.0.10:80:admin:se:cr:et");
    device.say();
    ASSERT_EQ(sink.texts().size(), 1u);
    const std::string text = sink.texts()[0];
    EXPECT_NE(text.find("[addr 192.168.0.10:80] hello"), std::string::npos) << text;
    EXPECT_EQ(text.find("admin"), std::string::npos) << text;
}

TEST(ConnectionOptions, OptionsAreASecondWordOfTheAddress) {
    struct Row {
        std::string input;
        bool parsed;
        std::string outString;
        QRN8::asio::ConnectionOptions options;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"192.168.0.10 a=1;b=2:80:admin:secret", true, "192.168.0.10:80:admin:secret", {{"a", "1"}, {"b", "2"}}, ""},
        {"192.168.0.10  a=1;b=2:80:admin:secret", true, "192.168.0.10:80:admin:secret", {{"a", "1"}, {"b", "2"}}, ""},
        {"192.168.0.10:80:admin:se:cret", true, "192.168.0.10:80:admin:se:cret", {}, ""},
        {"192.168.0.10 a=1 c:80:admin:secret",
         false,
         "192.168.0.10 a=1 c:80:admin:secret",
         {},
         "Incorrect ip address string. Value: 192.168.0.10 a=1 c"},
        {"   :80:admin:secret", false, "   :80:admin:secret", {}, "Incorrect ip address string. Value:    "},
        {"192.168.0.10 a=1:x:admin:secret", false, "192.168.0.10:x:admin:secret", {}, "Can't parse connection string"},
        // A password with ':' spills into the address part; the error keeps it out.
        {"192.168.0.10 a=1 b:80:admin:p q:r:s:t",
         false,
         "192.168.0.10 a=1 b:80:admin:p q:r:s:t",
         {},
         "Incorrect ip address string. Value: 192.168.0.10 a=1 b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        std::string outString, error;
        QRN8::asio::ConnectionOptions options;
        QRN8::asio::ConnectionInfoPtr info =
            QRN8::asio::parseConnectionInfoWithOptions(row.input.c_str(), outString, options, error);
        EXPECT_EQ(bool(info), row.parsed);
        EXPECT_EQ(outString, row.outString);
        EXPECT_EQ(options, row.options);
        EXPECT_EQ(error, row.error);
        if (info) {
            EXPECT_EQ(info->endpoint.port(), 80);
            EXPECT_EQ(info->login, "admin");
        }
    }
}

TEST(ConnectionOptions, ExtractAndMake) {
    QRN8::asio::ConnectionOptions options{{"z", "old"}};
    QRN8::asio::extractAdditionalOptions("a=1;;b;c=x=y;a=2;z=new;=e", options);
    EXPECT_EQ(options, (QRN8::asio::ConnectionOptions{{"a", "1"}, {"c", "x=y"}, {"z", "old"}, {"", "e"}}));

    const QRN8::asio::ConnectionOptions made{{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(QRN8::asio::makeAdditionalOptionString(made), "a=1;b=2;");
    EXPECT_EQ(QRN8::asio::makeAdditionalOptionString({}), "");
    QRN8::asio::ConnectionOptions back;
    QRN8::asio::extractAdditionalOptions(QRN8::asio::makeAdditionalOptionString(made), back);
    EXPECT_EQ(back, made);
}

TEST(ConnectionString, ChangedCopiesLeaveTheOriginal) {
    QRN8::asio::ConnectionInfoPtr info = QRN8::asio::parseConnectionInfo("https://192.168.0.10:0:admin:secret:");
    ASSERT_TRUE(info);
    QRN8::asio::ConnectionInfoPtr moved =
        QRN8::asio::changeAddress(info, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("::1"), 8443));
    QRN8::asio::ConnectionInfoPtr ported = QRN8::asio::changePort(info, 8080);
    ASSERT_TRUE(moved && ported);
    EXPECT_EQ(info->endpoint.port(), 443);
    EXPECT_EQ(moved->endpoint.address().to_string(), "::1");
    EXPECT_EQ(moved->endpoint.port(), 8443);
    EXPECT_EQ(ported->endpoint.address().to_string(), "192.168.0.10");
    EXPECT_EQ(ported->endpoint.port(), 8080);
    for (const auto& copy : {moved, ported}) {
        EXPECT_EQ(copy->password(), "secret");
        EXPECT_TRUE(copy->isDigestOnlyAuthorization());
        EXPECT_EQ(copy->connectionType, QRN8::asio::ConnectionInfo::Tls);
    }
    EXPECT_FALSE(QRN8::asio::changePort(QRN8::asio::ConnectionInfoPtr(), 1));
    EXPECT_FALSE(QRN8::asio::changeAddress(QRN8::asio::ConnectionInfoPtr(), QRN8::asio::TcpEndpoint()));
}

TEST(ConnectionString, GetProtocolSplitsAtTheFirstMarker) {
    std::string protocol = "keep", rest = "keep";
    EXPECT_FALSE(QRN8::asio::getProtocol("192.168.0.10:80", protocol, rest));
    EXPECT_EQ(protocol, "keep");
    EXPECT_EQ(rest, "keep");
    EXPECT_TRUE(QRN8::asio::getProtocol("rtsp://x://y", protocol, rest));
    EXPECT_EQ(protocol, "rtsp");
    EXPECT_EQ(rest, "x://y");
}

namespace {
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}
} // namespace

TEST(LocalDeviceForms, DeviceIndexNeedsTheWholeText) {
    const std::string host = boost::asio::ip::host_name();
    const std::string tail = ":80:admin:secret";
    EXPECT_EQ(QRN8::asio::getHostAddressFromDeviceIndex(3, "cam"), "cam3." + host);
    struct Row {
        std::string input;
        int index; // -1000: throws
    };
    const std::vector<Row> rows = {
        {"CAM3" + tail, 3},
        {"cam3." + upper(host) + tail, 3},
        {"cam3." + host + tail, 3},
        {"cam-2" + tail, -2},
        {"cam+7" + tail, 7},
        {"cam3.OTHER-HOST-NAME" + tail, -1000},
        {"cam3", -1000},
        {"cam3" + tail + "\xc3\xa9", -1000},
        {"cam99999999999" + tail, -1000},
        {"dev3" + tail, -1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        if (row.index != -1000) {
            EXPECT_EQ(QRN8::asio::getDeviceIndexFromConnectionString(row.input, "cam"), row.index);
            continue;
        }
        try {
            QRN8::asio::getDeviceIndexFromConnectionString(row.input, "cam");
            ADD_FAILURE() << "no exception";
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code(), QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_PARAMETERS));
            EXPECT_NE(std::string(e.what()).find("Could not parse connection info"), std::string::npos);
        }
    }
}

TEST(LocalDeviceForms, UsbAndJoystickReadersWriteNumbersAsTheyGo) {
    const std::string host = boost::asio::ip::host_name();
    EXPECT_EQ(QRN8::asio::getHostAddressFromUsbInfo(1234, 5678), "usb.1234.5678." + host);
    EXPECT_EQ(QRN8::asio::getHostAddressFromUsbInfoEx(1234, 5678, 2), "usb.1234.5678-2." + host);

    unsigned short vendor = 0, product = 0, interfaceNumber = 0, joystick = 0;
    EXPECT_TRUE(QRN8::asio::getUsbInfoFromConnectionString("usb.1234.5678xyz", vendor, product));
    EXPECT_EQ(vendor, 1234);
    EXPECT_EQ(product, 5678);

    vendor = product = 0;
    EXPECT_FALSE(QRN8::asio::getUsbInfoFromConnectionString("usb.1234", vendor, product));
    EXPECT_EQ(vendor, 1234);
    EXPECT_EQ(product, 0);

    EXPECT_TRUE(QRN8::asio::getUsbInfoFromConnectionString("USB.70000.1", vendor, product));
    EXPECT_EQ(vendor, 4464);
    EXPECT_EQ(product, 1);

    EXPECT_FALSE(
        QRN8::asio::getUsbInfoFromConnectionStringEx("usb.1234.5678." + host, vendor, product, interfaceNumber));
    EXPECT_TRUE(QRN8::asio::getUsbInfoFromConnectionStringEx(
        QRN8::asio::getHostAddressFromUsbInfoEx(1, 2, 3) + ":0::", vendor, product, interfaceNumber));
    EXPECT_EQ(interfaceNumber, 3);

    EXPECT_TRUE(QRN8::asio::getJoystickInfoFromConnectionString("joystick2." + host + ":80:admin:secret", joystick));
    EXPECT_EQ(joystick, 2);
    EXPECT_FALSE(QRN8::asio::getJoystickInfoFromConnectionString("joystick.2", joystick));
}

TEST(TargetToDisplay, HidesCredentials) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/cgi-bin/param.cgi?action=list&user=admin&pwd=Secret1", "/cgi-bin/param.cgi?action=list&user=***&pwd=***"},
        {"/a?Password=x;token=abc#frag", "/a?Password=***;token=***#frag"},
        {"http://admin:Secret1@192.0.2.1/x?y=1", "http://***@192.0.2.1/x?y=1"},
        // A password holding '/' and '@', as devices send them unescaped.
        {"rtsp://admin:pa/s@s@192.0.2.1/x?y=1@2", "rtsp://***@192.0.2.1/x?y=1@2"},
        {"rtsp://192.0.2.1/live@main", "rtsp://***@main"},
        {"/plain/path", "/plain/path"},
        {"/q?username=&keep=1", "/q?username=***&keep=1"},
        // User information holding a query or fragment mark, a blank or a quote ends at the last '@' before the
        // host; a query that follows is still read.
        {"rtsp://dev?pass@192.0.2.1/stream", "rtsp://***@192.0.2.1/stream"},
        {"rtsp://dev:pa#ss@192.0.2.1/s?user=a", "rtsp://***@192.0.2.1/s?user=***"},
        {"rtsp://dev:p a\"s's@192.0.2.1/s", "rtsp://***@192.0.2.1/s"},
        {"rtsp://u:a?b@192.0.2.1/x?pwd=2", "rtsp://***@192.0.2.1/x?pwd=***"},
        {"rtsp://u:a?pwd=b@192.0.2.1/x", "rtsp://***"},
        // An '@' in a query value, a credential name in a password: masked too far, never too little.
        {"http://192.0.2.1/x?mail=a@b&password=c", "http://***@b&password=***"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QRN8::asio::targetToDisplay(c.first), c.second);
    }
}
