#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/optional/optional_io.hpp>

#include "NetworkNamespace.h"
#include "Url.h"

using QRN8::Utility::UrlInfo;

namespace {

using OptString = boost::optional<std::string>;
using OptUser = boost::optional<std::pair<std::string, std::string>>;
using OptPort = boost::optional<int>;

struct UrlRow {
    std::string input;
    bool ok;
    OptString scheme;
    OptUser userInfo;
    std::string host;
    OptPort port;
    std::string path;
};

std::pair<std::string, std::string> user(const std::string& name, const std::string& password) {
    return std::make_pair(name, password);
}

} // namespace

TEST(UrlGrammar, SplitsUrlsIntoTheirParts) {
    const auto none = boost::none;
    const std::vector<UrlRow> rows = {
        {"http://admin:secret@192.168.0.10:8080/a/b?x=1&y=2#frag", true, OptString("http"), user("admin", "secret"),
         "192.168.0.10", 8080, "/a/b?x=1&y=2#frag"},
        {"192.168.0.10", true, none, none, "192.168.0.10", none, ""},
        {"host:554", true, none, none, "host", 554, ""},
        {"rtsp://u:p%40ss@host/x", true, OptString("rtsp"), user("u", "p@ss"), "host", none, "/x"},
        {"rtsp://u:p@@host/x", true, OptString("rtsp"), user("u", "p@"), "host", none, "/x"},
        {"rtsp://u:p@a@b/x", true, OptString("rtsp"), user("u", "p@a"), "b", none, "/x"},
        {"rtsp://u:p@host/x@y/z", true, OptString("rtsp"), user("u", "p"), "host", none, "/x@y/z"},
        {"http://my+name:pa+ss%3A@h/", true, OptString("http"), user("my name", "pa ss:"), "h", none, "/"},
        {"http://us%3Aer:p:w@h:80", true, OptString("http"), user("us:er", "p:w"), "h", 80, ""},
        {"http://a@b:c@h/", true, OptString("http"), user("a@b", "c"), "h", none, "/"},
        {"http://%zz:%4@h/", true, OptString("http"), user("%zz", "%4"), "h", none, "/"},
        {"http://user@host/", true, OptString("http"), none, "user", none, "@host/"},
        {"http://a:b@/x", true, OptString("http"), none, "a:b", none, "@/x"},
        {"http://[fe80::1]:554/x", true, OptString("http"), none, "[fe80::1]", 554, "/x"},
        {"http://host:80x", true, OptString("http"), none, "host:80x", none, ""},
        {"http://host:/x", true, OptString("http"), none, "host:", none, "/x"},
        {"http://host:99999999999/", true, OptString("http"), none, "host", none, ":99999999999/"},
        {"http://host:0/", true, OptString("http"), none, "host", 0, "/"},
        {"http://host:65535/", true, OptString("http"), none, "host", 65535, "/"},
        {"http://host:65536/", false, {}, {}, "", {}, ""},
        {"", false, {}, {}, "", {}, ""},
        {"http://", false, {}, {}, "", {}, ""},
        {"http:///x", false, {}, {}, "", {}, ""},
        {"http://host/a\r\nInjected: 1", false, {}, {}, "", {}, ""},
        {"http://host/a\n", false, {}, {}, "", {}, ""},
        {"http://host/\xc3\xa9", false, {}, {}, "", {}, ""},
        {"http://h\xc3\xa9st/", false, {}, {}, "", {}, ""},
        {"http://u:p%C3%A9@host/", true, OptString("http"), user("u", "p\xc3\xa9"), "host", none, "/"},
    };
    for (const UrlRow& row : rows) {
        SCOPED_TRACE(row.input);
        UrlInfo record;
        ASSERT_EQ(QRN8::Utility::parseUrl(row.input, record), row.ok);
        if (!row.ok)
            continue;
        EXPECT_EQ(record.scheme, row.scheme);
        EXPECT_EQ(bool(record.userInfo), bool(row.userInfo));
        EXPECT_EQ(record.host, row.host);
        EXPECT_EQ(record.port, row.port);
        EXPECT_EQ(record.path, row.path);
        EXPECT_EQ(record.login(), row.userInfo ? row.userInfo->first : "");
        EXPECT_EQ(record.password(), row.userInfo ? row.userInfo->second : "");
    }
}

TEST(UrlGrammar, RtmpUrlsHaveNoUserInformation) {
    UrlInfo record;
    record.userInfo = user("kept", "too");
    ASSERT_TRUE(QRN8::Utility::parseRtmpUrl("rtmp://srv:1935/app/stream", record));
    EXPECT_EQ(record.scheme, OptString("rtmp"));
    EXPECT_EQ(record.host, "srv");
    EXPECT_EQ(record.port, OptPort(1935));
    EXPECT_EQ(record.path, "/app/stream");
    EXPECT_TRUE(record.userInfo == OptUser(user("kept", "too")));

    ASSERT_TRUE(QRN8::Utility::parseRtmpUrl("rtmp://srv:abc/x", record));
    EXPECT_EQ(record.host, "srv");
    EXPECT_EQ(record.port, OptPort());
    EXPECT_EQ(record.path, ":abc/x");

    ASSERT_TRUE(QRN8::Utility::parseRtmpUrl("srv", record));
    EXPECT_EQ(record.scheme, OptString());

    UrlInfo untouched;
    untouched.host = "before";
    EXPECT_FALSE(QRN8::Utility::parseRtmpUrl("rtmp:///x", untouched));
    EXPECT_FALSE(QRN8::Utility::parseRtmpUrl("rtmp://srv/\n", untouched));
    EXPECT_EQ(untouched.host, "before");
}

// Only a literal with both brackets loses them.
TEST(UrlGrammar, HostWithoutBracketsNeedsBothBrackets) {
    const std::pair<std::string, std::string> rows[] = {
        {"[::1]", "::1"}, {"[fe80::1%eth0]", "fe80::1%eth0"},
        {"[::1", "[::1"}, {"::1]", "::1]"},
        {"[]", "[]"},     {"camera", "camera"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(QRN8::Utility::hostWithoutBrackets(row.first), row.second) << row.first;
}

namespace {

struct RecordRow {
    std::string url;
    bool ok;
    std::string endpoint;
    int type;
    int mode;
    std::string login;
    std::string password;
};

std::string endpointText(const QRN8::asio::ConnectionInfo& info) {
    std::ostringstream out;
    out << info.endpoint;
    return out.str();
}

} // namespace

// Lookups need a configured IPv4 address (see ResolveAddress tests), and an
// IPv6 literal a configured IPv6 one: a static address without duplicate
// detection, since the link-local one comes late on a busy machine.
class UrlRecords : public ::testing::Test {
protected:
    void SetUp() override {
        here_ = &lab_.addNamespace();
        const auto link = lab_.addVeth(here_, "192.0.2.1/24", &lab_.addNamespace(), "192.0.2.2/24");
        here_->checkExec({"ip", "-6", "addr", "add", "2001:db8::1/64", "dev", link.a, "nodad"});
    }
    OrlanTest::NetworkLab lab_;
    OrlanTest::NetNamespace* here_ = nullptr;
};

TEST_F(UrlRecords, GenConnectionInfoSetsPortAndTls) {
    const std::vector<RecordRow> rows = {
        {"https://192.0.2.5/", true, "192.0.2.5:443", 1, 0, "", ""},
        {"HTTPS://192.0.2.5:8443/", true, "192.0.2.5:8443", 1, 0, "", ""},
        {"http://192.0.2.5:443/", true, "192.0.2.5:443", 1, 0, "", ""},
        {"https://192.0.2.5:0/", true, "192.0.2.5:443", 1, 0, "", ""},
        {"http://192.0.2.5/", true, "192.0.2.5:0", 0, 0, "", ""},
        {"rtsp://admin:secret:@192.0.2.5:554/s", true, "192.0.2.5:554", 0, 1, "admin", "secret"},
        {"rtsp://admin:secret%3A@192.0.2.5:554/s", true, "192.0.2.5:554", 0, 1, "admin", "secret"},
        {"http://[2001:db8::5]:8080/", true, "[2001:db8::5]:8080", 0, 0, "", ""},
        {"http://unknown-host.invalid/", false, "", 0, 0, "", ""},
    };
    here_->run([&rows] {
        for (const RecordRow& row : rows) {
            SCOPED_TRACE(row.url);
            UrlInfo record;
            ASSERT_TRUE(QRN8::Utility::parseUrl(row.url, record));
            QRN8::asio::ConnectionInfoPtr info = QRN8::Utility::genConnectionInfo(record);
            ASSERT_EQ(bool(info), row.ok);
            if (!info)
                continue;
            EXPECT_EQ(endpointText(*info), row.endpoint);
            EXPECT_EQ(info->connectionType, row.type);
            EXPECT_EQ(info->authorizationMode, row.mode);
            EXPECT_EQ(info->login, row.login);
            EXPECT_EQ(info->password(), row.password);
        }
    });
}

TEST_F(UrlRecords, PortsOutsideSixteenBitsGiveNoRecord) {
    UrlInfo record;
    record.host = "192.0.2.5";
    for (int port : {-1, 65536, 70000}) {
        record.port = port;
        EXPECT_FALSE(QRN8::Utility::genConnectionInfo(record)) << port;
    }
    UrlInfo rtmp;
    ASSERT_TRUE(QRN8::Utility::parseRtmpUrl("rtmp://192.0.2.5:-5/x", rtmp));
    EXPECT_FALSE(QRN8::Utility::genConnectionInfo(rtmp));
}

TEST_F(UrlRecords, CombinedParseHandsOutPathAndScheme) {
    here_->run([] {
        QRN8::asio::ConnectionInfoPtr out;
        std::string path = "unset", scheme = "unset";
        ASSERT_TRUE(QRN8::Utility::parseUrl("https://u:p@192.0.2.5/onvif/device_service", out, &path, &scheme));
        ASSERT_TRUE(out);
        EXPECT_EQ(endpointText(*out), "192.0.2.5:443");
        EXPECT_EQ(out->connectionType, QRN8::asio::ConnectionInfo::Tls);
        EXPECT_EQ(path, "/onvif/device_service");
        EXPECT_EQ(scheme, "https");

        scheme = "unset";
        ASSERT_TRUE(QRN8::Utility::parseUrl("192.0.2.5:80", out, &path, &scheme));
        EXPECT_EQ(scheme, "unset");
        EXPECT_EQ(path, "");
        EXPECT_TRUE(QRN8::Utility::parseUrl("192.0.2.5", out, nullptr, nullptr));

        QRN8::asio::ConnectionInfoPtr failed = out;
        EXPECT_FALSE(QRN8::Utility::parseUrl("http://", failed, &path, &scheme));
        EXPECT_EQ(failed, out); // untouched when the text does not parse
        EXPECT_FALSE(QRN8::Utility::parseUrl("http://unknown-host.invalid/", failed, &path, &scheme));
        EXPECT_FALSE(failed);
        EXPECT_FALSE(QRN8::Utility::parseUrl("http://192.0.2.5:70000/", failed, &path, &scheme));
    });
}
