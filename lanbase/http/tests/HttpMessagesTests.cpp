#include <sstream>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "HttpHeadGrammar.h"
#include "HttpMessages.h"

using QRN8::http::HttpHeaders;
using QRN8::http::HttpRequest;
using QRN8::http::HttpResponse;

namespace {

std::string written(const HttpHeaders& headers) {
    std::ostringstream out;
    out << headers;
    return out.str();
}

} // namespace

TEST(HttpHeaders, OrdersNamesWithoutRegardToAsciiCase) {
    QRN8::http::detail::icaseless less;
    EXPECT_FALSE(less("content-length", "Content-Length"));
    EXPECT_FALSE(less("Content-Length", "content-length"));
    EXPECT_TRUE(less("Accept", "accept-x"));
    EXPECT_TRUE(less("a", "B"));
    // Bytes from 128 up compare as negative values, before all ASCII.
    EXPECT_TRUE(less("\xC3", "A"));

    HttpHeaders headers;
    headers.add("content-length", "12");
    EXPECT_EQ("12", headers.get("Content-Length"));
}

TEST(HttpHeaders, KeepsRepeatedNamesInOrderAndWritesThemSorted) {
    HttpHeaders headers;
    headers.add("Via", "first");
    headers.add("Host", "10.0.0.5");
    headers.add("via", "second");
    headers.add("Authorization", "Basic x");
    EXPECT_EQ("first", headers.get("VIA"));
    EXPECT_EQ("Authorization: Basic x\r\nHost: 10.0.0.5\r\nVia: first\r\nvia: second\r\n\r\n", written(headers));
}

TEST(HttpHeaders, IgnoresInvalidNamesAndNormalisesValues) {
    HttpHeaders headers;
    headers.add("Bad Name", "x");
    headers.add("A:B", "x");
    headers.set("Bad/Name", "x");
    EXPECT_TRUE(headers.headers().empty());

    headers.add("", "empty name");
    EXPECT_EQ(1u, headers.headers().count(""));

    headers.add("X-Blank", " \t\r\n ");
    headers.add("X-Trim", "  a b \t");
    headers.add("X-Number", -42);
    EXPECT_EQ("", headers.get("X-Blank"));
    EXPECT_EQ("a b", headers.get("X-Trim"));
    EXPECT_EQ("-42", headers.get("x-number"));
    // Empty values stay out of the written block, like missing ones.
    EXPECT_EQ(std::string::npos, written(headers).find("X-Blank"));
}

TEST(HttpHeaders, SetReplacesEveryEntryOfTheNameAndRemoveCounts) {
    HttpHeaders headers;
    headers.add("Host", "b");
    headers.add("HOST", "c");
    headers.set("host", "a");
    ASSERT_EQ(1u, headers.headers().size());
    EXPECT_EQ("host", headers.headers().begin()->first);
    EXPECT_EQ("a", headers.get("Host"));
    EXPECT_EQ(0u, headers.remove("Missing"));
    headers.add("Host", "d");
    EXPECT_EQ(2u, headers.remove("HoSt"));

    HttpHeaders::Map other;
    other.insert({"X", "1"});
    other.insert({"x", "2"});
    headers.updateHeaders(other);
    EXPECT_EQ("2", headers.get("X"));
}

TEST(HttpHeaders, RefusesValuesThatWouldSplitTheHead) {
    HttpHeaders headers;
    for (const std::string& value : {std::string("a\r\nInjected: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
        try {
            headers.add("X-Test", value);
            FAIL() << "accepted a value with a line break or NUL";
        } catch (const boost::system::system_error& error) {
            EXPECT_EQ(QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_PARAMETERS), error.code());
        }
        EXPECT_THROW(headers.set("X-Test", value), boost::system::system_error);
    }
    EXPECT_TRUE(headers.headers().empty());
}

TEST(HttpHeaders, LogStringShowsFieldsButMasksCredentials) {
    HttpHeaders headers;
    EXPECT_EQ("{}", headers.toLogString());
    headers.add("Host", "a");
    headers.add("Accept", "b");
    EXPECT_EQ("{Accept=b, Host=a}", headers.toLogString());
    headers.add("Authorization", "Basic YWRtaW46c2VjcmV0");
    EXPECT_EQ("{Accept=b, Authorization=Basic ***, Host=a}", headers.toLogString());
}

TEST(HttpHeaders, ReaderJoinsContinuationsAndDropsBadLines) {
    std::istringstream in("X-Long: a\r\n b\r\nName : dropped\r\nX: :a\r\nno colon here\r\nEmpty:\r\n\nAfter: x\r\n");
    HttpHeaders headers;
    in >> headers;
    EXPECT_EQ("a\r\n b", headers.get("X-Long"));
    EXPECT_EQ(0u, headers.headers().count("Name "));
    EXPECT_EQ(0u, headers.headers().count("Name"));
    EXPECT_EQ("a", headers.get("X"));
    EXPECT_EQ(1u, headers.headers().count("Empty"));
    EXPECT_EQ("", headers.get("After"));
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ("After: x\r", rest);
}

TEST(HttpHeaders, ReaderTrimsLineBreaksAtBothEndsOfAValue) {
    const struct {
        const char* block;
        const char* name;
        const char* value;
    } cases[] = {
        {"X-Folded:\r\n continued\r\n\r\n", "X-Folded", "continued"},
        {"X-Folded:\r\n\tcontinued \r\n more\r\n\r\n", "X-Folded", "continued \r\n more"},
        {"X-Folded: \n continued\n\n", "X-Folded", "continued"},
        {"Content-Length: \r12\r\n\r\n", "Content-Length", "12"},
        {"Content-Length:\r\r12\r\r\n\r\n", "Content-Length", "12"},
        {"X-Only-Breaks:\r\n \r\n\r\n", "X-Only-Breaks", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        std::istringstream in(c.block);
        HttpHeaders headers;
        in >> headers;
        EXPECT_EQ(1u, headers.headers().count(c.name));
        EXPECT_EQ(c.value, headers.get(c.name));
    }
    std::istringstream in("HTTP/1.1 200 OK\r\nContent-Length: \r12\r\n\r\n");
    QRN8::http::HttpResponse response;
    in >> response;
    EXPECT_EQ(12, response.contentLength());
}

TEST(HttpRequest, WritesTheHeadAndSetsHostWithoutPort) {
    HttpRequest request("POST", "/cgi-bin/param.cgi");
    request.headers().add(QRN8::http::HTTP_HEADER_CONTENT_LENGTH, 5);
    boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("10.0.0.5"), 8080);
    request.host(endpoint);
    std::ostringstream out;
    out << request;
    EXPECT_EQ("POST /cgi-bin/param.cgi HTTP/1.1\r\nContent-Length: 5\r\nHost: 10.0.0.5\r\n\r\n", out.str());

    request.headers().set("Host", "camera.example");
    request.host(endpoint);
    EXPECT_EQ("camera.example", request.headers().get("Host"));

    HttpRequest v6("GET", "/");
    v6.host(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("fe80::1"), 80));
    EXPECT_EQ("fe80::1", v6.headers().get("Host"));
}

TEST(HttpRequest, HeadWithLineBreaksIsNotSendable) {
    HttpRequest request("GET", "/a");
    request.headers().add("Host", "x");
    EXPECT_TRUE(QRN8::http::isSendableHead(request));
    request.uri("/a HTTP/1.1\r\nX-Injected: 1\r\n");
    EXPECT_FALSE(QRN8::http::isSendableHead(request));
    request.uri("/a");
    request.headers().headers().insert({"X-Raw", "a\nb"});
    EXPECT_FALSE(QRN8::http::isSendableHead(request));
}

TEST(HttpResponse, ContentLengthAcceptsOnlyWholeNumbers) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"12", 12}, {"+7", 7}, {"-3", -3}, {"12a", -1}, {"99999999999", -1}, {"", -1}, {"+", -1}};
    for (const Case& c : cases) {
        HttpResponse response;
        if (*c.text)
            response.headers().add("Content-Length", c.text);
        EXPECT_EQ(c.expected, response.contentLength()) << c.text;
    }
}

TEST(HttpResponse, ReaderKeepsTheReasonAsWritten) {
    std::istringstream in("HTTP/1.1 404 Not Found\r\n\r\n");
    HttpResponse response;
    in >> response;
    EXPECT_EQ(404, response.code());
    EXPECT_EQ(" Not Found\r", response.reason());
    EXPECT_TRUE(response.headers().headers().empty());

    std::istringstream garbage("HTTP/1.1 abc\r\n");
    HttpResponse untouched;
    garbage >> untouched;
    EXPECT_EQ(0, untouched.code());
    EXPECT_EQ("", untouched.reason());
}

TEST(HttpResponse, TakesCodeAndReasonFromAStatusLine) {
    HttpResponse response;
    QRN8::Utility::StatusLine line;
    line.code = 200;
    line.reason = std::string("OK");
    response = line;
    EXPECT_EQ(200, response.code());
    EXPECT_EQ("OK", response.reason());
    line.code = 401;
    line.reason = boost::none;
    response = line;
    EXPECT_EQ(401, response.code());
    EXPECT_EQ("OK", response.reason());
}

TEST(HttpResponse, TranslatesStatusesToResultCodes) {
    struct Case {
        int code;
        long expected;
    } cases[] = {{200, 0}, {206, 0}, {302, 0}, {301, 256}, {304, 256}, {404, 256}, {0, 256}, {401, 265}};
    for (const Case& c : cases) {
        HttpResponse response;
        QRN8::Utility::StatusLine line;
        line.code = c.code;
        response = line;
        EXPECT_EQ(c.expected, QRN8::http::translateResponseError(response)) << c.code;
    }
    EXPECT_EQ(4, QRN8::http::translateResponseError(boost::shared_ptr<HttpResponse>()));
}

TEST(HttpConstants, SpellNamesAsDevicesExpect) {
    EXPECT_EQ("DELETE", QRN8::http::HTTP_METHOD_DELETE);
    EXPECT_EQ("DEL", QRN8::http::detail::REQUEST_METHOD_NAMES[3]);
    EXPECT_EQ("x-sessioncookie", QRN8::http::HTTP_HEADER_XSESSIONCOOKIE);
    EXPECT_EQ("image/jpeg", QRN8::http::CONTEXT_TYPE_JPEG);
    EXPECT_EQ("WWW-Authenticate", QRN8::http::HTTP_HEADER_WWW_AUTHENTICATE);
}
