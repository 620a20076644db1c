#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConnectionString.h"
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
