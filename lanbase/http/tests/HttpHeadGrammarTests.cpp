#include <gtest/gtest.h>

#include "HttpHeadGrammar.h"

using QRN8::Utility::StatusLine;

namespace {

struct StatusCase {
    const char* text;
    bool ok;
    const char* protocol;
    int major, minor, code;
    const char* reason; // null: absent
    const char* rest;   // what first points at after success
};

struct HeaderCase {
    const char* text;
    bool lenient;
    bool ok;
    std::vector<std::pair<std::string, std::string>> entries; // in map order
    const char* rest;
};

std::vector<std::pair<std::string, std::string>> entriesOf(const QRN8::http::HttpHeaders::Map& map) {
    return {map.begin(), map.end()};
}

} // namespace

TEST(HttpHeadGrammar, ParsesStatusLines) {
    const StatusCase cases[] = {
        {"HTTP/1.1 200 OK\r\n  next", true, "HTTP", 1, 1, 200, "OK", "next"},
        {"RTSP/1.0 401 Unauthorized\r\n", true, "RTSP", 1, 0, 401, "Unauthorized", ""},
        {"HTTP/1.0 204\r\n", true, "HTTP", 1, 0, 204, nullptr, ""},
        {"HTTP/1.0 204   \r\n", true, "HTTP", 1, 0, 204, nullptr, ""},
        {"  HTTP / 1 . 1   200    Fine here  \nX", true, "HTTP", 1, 1, 200, "Fine here  ", "X"},
        {"HTTP/1.1 200 OK\r", true, "HTTP", 1, 1, 200, "OK", ""},
        {"HTTP/1.1 -200 Odd\n", true, "HTTP", 1, 1, -200, "Odd", ""},
        {"HTTP/01.001 200 OK\n", true, "HTTP", 1, 1, 200, "OK", ""},
        {"HTTP/1.1 200 Caf\xC3\xA9\r\n", false, nullptr, 0, 0, 0, nullptr, nullptr},
        {"HTTP/1.1 20000000000 OK\r\n", false, nullptr, 0, 0, 0, nullptr, nullptr},
        {"HTTP 1.1 200 OK\r\n", false, nullptr, 0, 0, 0, nullptr, nullptr},
        {"HTTP/1.1 200 OK", false, nullptr, 0, 0, 0, nullptr, nullptr},
        {"HTTP/1.1 OK\r\n", false, nullptr, 0, 0, 0, nullptr, nullptr},
        {"HTTP/1.1 + 200 OK\r\n", false, nullptr, 0, 0, 0, nullptr, nullptr},
    };
    for (const StatusCase& c : cases) {
        std::string text = c.text;
        const char* first = text.data();
        const char* last = text.data() + text.size();
        StatusLine line;
        bool ok = QRN8::Utility::parseStatusLine(first, last, line);
        ASSERT_EQ(c.ok, ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(text.data(), first) << c.text;
            continue;
        }
        EXPECT_EQ(c.protocol, line.protocol) << c.text;
        EXPECT_EQ(c.major, line.versionMajor) << c.text;
        EXPECT_EQ(c.minor, line.versionMinor) << c.text;
        EXPECT_EQ(c.code, line.code) << c.text;
        if (c.reason) {
            ASSERT_TRUE(line.reason) << c.text;
            EXPECT_EQ(c.reason, *line.reason) << c.text;
        } else {
            EXPECT_FALSE(line.reason) << c.text;
        }
        EXPECT_EQ(std::string(c.rest), std::string(first, last)) << c.text;
    }
}

TEST(HttpHeadGrammar, ParsesHeaderBlocks) {
    const HeaderCase cases[] = {
        {"\r\n", true, true, {}, ""},
        {"Host: a\r\nContent-Length: 5\r\n\r\nbody", true, true, {{"Content-Length", "5"}, {"Host", "a"}}, "body"},
        {"Host: a\nX: b\rY: c\n\n", false, true, {{"Host", "a"}, {"X", "b"}, {"Y", "c"}}, ""},
        {"Name : v\r\n\r\n", false, true, {{"Name ", "v"}}, ""},
        {"Name=v\r\n\r\n", true, true, {{"Name", "v"}}, ""},
        {"Name=v\r\n\r\n", false, false, {}, nullptr},
        {"X: a:b\r\nEmpty:\r\n\r\n", false, true, {{"Empty", ""}, {"X", "a:b"}}, ""},
        {"X: spaced  value   \r\n\r\n", false, true, {{"X", "spaced  value"}}, ""},
        {"Set-Cookie: 1\r\nset-cookie: 2\r\n\r\n", false, true, {{"Set-Cookie", "1"}, {"set-cookie", "2"}}, ""},
        {"A: 1\r\n continued\r\n\r\n", false, false, {{"A", "1"}}, nullptr},
        {"A: 1\r\nB: 2\r\n", false, false, {{"A", "1"}, {"B", "2"}}, nullptr},
        {"N\xC3\xA4me: 1\r\n\r\n", false, false, {}, nullptr},
        {"A: 1\tmore\r\n\r\n", false, false, {}, nullptr},
        {"A: 1\t\r\n\r\n", false, true, {{"A", "1"}}, ""},
        {"A: 1\r\n\r\n   rest", false, true, {{"A", "1"}}, "rest"},
        {"", false, false, {}, nullptr},
    };
    for (const HeaderCase& c : cases) {
        std::string text = c.text;
        const char* first = text.data();
        const char* last = text.data() + text.size();
        QRN8::http::HttpHeaders::Map headers;
        bool ok = c.lenient ? QRN8::Utility::parseHeaders(first, last, headers)
                            : QRN8::Utility::parseHeadersStrictly(first, last, headers);
        EXPECT_EQ(c.ok, ok) << c.text;
        EXPECT_EQ(c.entries, entriesOf(headers)) << c.text;
        if (c.ok)
            EXPECT_EQ(std::string(c.rest), std::string(first, last)) << c.text;
        else
            EXPECT_EQ(text.data(), first) << c.text;
    }
}

TEST(HttpHeadGrammar, HeaderParsersOnlyAdd) {
    QRN8::http::HttpHeaders::Map headers{{"Old", "1"}};
    std::string text = "New: 2\r\n\r\n";
    const char* first = text.data();
    const char* last = text.data() + text.size();
    ASSERT_TRUE(QRN8::Utility::parseHeaders(first, last, headers));
    EXPECT_EQ(2u, headers.size());
}
