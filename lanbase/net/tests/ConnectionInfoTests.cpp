#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/optional.hpp>

#include "ConnectionInfo.h"
#include "RecordingLogger.h"

using OrlanTest::RecordingLogger;
using QRN8::asio::ConnectionInfo;
using QRN8::asio::ConnectionInfoPtr;
using QRN8::asio::TcpEndpoint;

namespace {

// Knows two names; records every question it is asked.
struct FakeResolver {
    struct Call {
        std::string host;
        TcpEndpoint endpoint;
        std::string service;
    };
    std::vector<Call>* calls;
    bool operator()(const std::string& host, TcpEndpoint& endpoint, const std::string& service) const {
        calls->push_back({host, endpoint, service});
        if (host == "camera")
            endpoint.address(boost::asio::ip::make_address("192.0.2.10"));
        else if (host == "cam.example")
            endpoint.address(boost::asio::ip::make_address("192.0.2.11"));
        else
            return false;
        endpoint.port(9999); // only the address may be taken from the resolver
        return true;
    }
};

struct Expected {
    std::string address;
    unsigned short port;
    std::string login;
    std::string password;
    int mode;
    ConnectionInfo::ConnectionType type;
};

struct GrammarRow {
    std::string input;
    boost::optional<Expected> expected; // none: no record
};

const ConnectionInfo::ConnectionType Plain = ConnectionInfo::Plain;
const ConnectionInfo::ConnectionType Tls = ConnectionInfo::Tls;

ConnectionInfoPtr parseWith(const std::string& text, std::vector<FakeResolver::Call>& calls,
                            QRN8::ILogger* logger = nullptr) {
    return QRN8::asio::parseConnectionInfoImpl(text.c_str(), logger, FakeResolver{&calls});
}

} // namespace

TEST(ConnectionStringGrammar, ReadsFieldsOrRefusesTheString) {
    const std::vector<GrammarRow> rows = {
        {"192.168.0.10:80:admin:secret", Expected{"192.168.0.10", 80, "admin", "secret", 0, Plain}},
        {"192.168.0.10:80:admin:secret:", Expected{"192.168.0.10", 80, "admin", "secret", 1, Plain}},
        {"192.168.0.10:80:admin:", Expected{"192.168.0.10", 80, "admin", "", 0, Plain}},
        {"192.168.0.10:80:admin::", Expected{"192.168.0.10", 80, "admin", "", 1, Plain}},
        {"192.168.0.10:80:admin:pa:ss", Expected{"192.168.0.10", 80, "admin", "pa:ss", 0, Plain}},
        {"192.168.0.10:80::", Expected{"192.168.0.10", 80, "", "", 0, Plain}},
        {"192.168.0.10:80:ad@min:p@ss", Expected{"192.168.0.10", 80, "ad@min", "p@ss", 0, Plain}},
        {"192.168.0.10:80", boost::none},
        {"192.168.0.10:80:admin", boost::none},
        {"https://192.168.0.10:0:admin:secret", Expected{"192.168.0.10", 443, "admin", "secret", 0, Tls}},
        {"https://192.168.0.10:0:admin:secret:", Expected{"192.168.0.10", 443, "admin", "secret", 1, Tls}},
        {"HtTpS://192.168.0.10:8443:admin:secret", Expected{"192.168.0.10", 8443, "admin", "secret", 0, Tls}},
        {"rtsp://192.168.0.10:554:admin:secret", Expected{"192.168.0.10", 554, "admin", "secret", 0, Plain}},
        {"192.168.0.10::admin:secret", Expected{"192.168.0.10", 0, "admin", "secret", 0, Plain}},
        {"https://192.168.0.10::admin:secret", Expected{"192.168.0.10", 443, "admin", "secret", 0, Tls}},
        {"192.168.0.10:080:admin:secret", Expected{"192.168.0.10", 80, "admin", "secret", 0, Plain}},
        {"192.168.0.10:65535:a:b", Expected{"192.168.0.10", 65535, "a", "b", 0, Plain}},
        {"192.168.0.10:70000:admin:secret", boost::none},
        {"fe80::1:80:admin:secret", Expected{"fe80::1", 80, "admin", "secret", 0, Plain}},
        {"https://fe80::1:443:admin:secret", Expected{"fe80::1", 443, "admin", "secret", 0, Tls}},
        {"fe80::1:80:admin:secret:", Expected{"fe80::1", 80, "admin", "secret", 0, Plain}},
        // From the right, spare ':' fall into the login.
        {"fe80::1:80:admin:pa:ss", Expected{"fe80::1", 80, "admin:pa", "ss", 0, Plain}},
        {"::ffff:192.168.0.10:80:admin:secret", Expected{"::ffff:192.168.0.10", 80, "admin", "secret", 0, Plain}},
        {"[fe80::1]:80:admin:secret", boost::none},
        {"cafe:80:admin:secret", boost::none},
        {"12345678:80:admin:secret", boost::none},
        {"cam.example:80:admin:secret", Expected{"192.0.2.11", 80, "admin", "secret", 0, Plain}},
        {"camera:80:admin:secret", Expected{"192.0.2.10", 80, "admin", "secret", 0, Plain}},
        {"rtsp://camera:554:admin:secret", Expected{"192.0.2.10", 554, "admin", "secret", 0, Plain}},
        {"unknown.example:80:admin:secret", boost::none},
        {"", boost::none},
    };
    for (const GrammarRow& row : rows) {
        SCOPED_TRACE(row.input);
        std::vector<FakeResolver::Call> calls;
        ConnectionInfoPtr info = parseWith(row.input, calls);
        if (!row.expected) {
            EXPECT_FALSE(info);
            continue;
        }
        ASSERT_TRUE(info);
        EXPECT_EQ(info->endpoint.address().to_string(), row.expected->address);
        EXPECT_EQ(info->endpoint.port(), row.expected->port);
        EXPECT_EQ(info->login, row.expected->login);
        EXPECT_EQ(info->password(), row.expected->password);
        EXPECT_EQ(info->authorizationMode, row.expected->mode);
        EXPECT_EQ(info->connectionType, row.expected->type);
    }
}

TEST(ConnectionStringGrammar, ResolverGetsTheAddressAsWritten) {
    std::vector<FakeResolver::Call> calls;
    EXPECT_FALSE(parseWith("[fe80::1]:80:admin:secret", calls));
    ASSERT_EQ(calls.size(), 1u); // not a literal on either path; only the reverse step may resolve it
    EXPECT_EQ(calls[0].host, "[fe80::1]");
    EXPECT_EQ(calls[0].endpoint, TcpEndpoint());
    EXPECT_EQ(calls[0].service, "");

    calls.clear();
    ASSERT_TRUE(parseWith("cam.example:80:a:b", calls));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].host, "cam.example");

    calls.clear();
    ASSERT_TRUE(parseWith("192.168.0.10:80:a:b", calls));
    EXPECT_TRUE(calls.empty());
}

TEST(ConnectionStringGrammar, ThrowingOrEmptyResolverFailsTheStep) {
    RecordingLogger log;
    auto throwing = [](const std::string&, TcpEndpoint&, const std::string&) -> bool {
        throw std::runtime_error("lookup broke");
    };
    EXPECT_FALSE(QRN8::asio::parseConnectionInfoImpl("camera:80:a:b", &log, throwing));
    EXPECT_TRUE(log.contains(" parseConnectionInfoReverse: exception: lookup broke"));

    log.clear();
    EXPECT_FALSE(QRN8::asio::parseConnectionInfoImpl("cam.example:80:a:b", &log, QRN8::asio::AddressResolver()));
    EXPECT_TRUE(log.contains(" parseConnectionInfoForward: exception: "));
    EXPECT_TRUE(log.contains(" parseConnectionInfoReverse: exception: "));
}

TEST(ConnectionStringGrammar, LogsEachFailingStepWithItsName) {
    RecordingLogger log;
    std::vector<FakeResolver::Call> calls;
    ASSERT_TRUE(parseWith("fe80::1:80:admin:secret", calls, &log));
    std::vector<OrlanTest::LogEntry> lines = log.entries();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, QRN8::LOG_LEVEL_ERROR);
    EXPECT_EQ(lines[0].function, "QRN8::asio::parseConnectionInfoForward");
    EXPECT_EQ(lines[0].text, " parseConnectionInfoForward: incorrect address: 'fe80:'");
    EXPECT_EQ(lines[1].level, QRN8::LOG_LEVEL_DEBUG);
    EXPECT_EQ(lines[1].function, "QRN8::asio::parseConnectionInfoReverse");
    EXPECT_EQ(lines[1].text, " parseConnectionInfoReverse: don't use resolveAddress, address is IPv6: fe80::1");

    log.clear();
    EXPECT_FALSE(parseWith("192.168.0.10:70000:admin:secret", calls, &log));
    EXPECT_EQ(log.texts(QRN8::LOG_LEVEL_ERROR).size(), 2u); // the conversion fails on both paths

    log.clear();
    EXPECT_FALSE(parseWith("192.168.0.10:80:admin", calls, &log));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{" parseConnectionInfoForward: cannot parse string '<21 characters>'",
                                        " parseConnectionInfoReverse: cannot parse string '<21 characters>'"}));

    log.clear();
    ASSERT_TRUE(parseWith("camera:80:a:b", calls, &log));
    EXPECT_EQ(log.texts(QRN8::LOG_LEVEL_ERROR),
              (std::vector<std::string>{
                  " parseConnectionInfoForward: address is not ipv4 or does not contain dots: 'camera:80'"}));

    // An error-level logger admits no debug line.
    RecordingLogger quiet(QRN8::LOG_LEVEL_ERROR);
    ASSERT_TRUE(parseWith("192.168.0.10:80:a:b", calls, &quiet));
    EXPECT_TRUE(quiet.entries().empty());
}

TEST(ConnectionStringGrammar, NoLogLineCarriesCredentials) {
    const std::vector<std::string> inputs = {
        "192.168.0.10:70000:operator:Xy7secret",
        "cafe:80:operator:Xy7secret",
        "camera:80:operator:Xy7secret",
        "bad.example:80:operator:Xy7secret",
        "operator:Xy7secret",
        "192.168.0.10::operator:Xy7:sec:ret",
        "h:x:operator:Xy7:sec:ret",
        "192.168.0.10:99999:operator:Xy7:sec:ret:",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        RecordingLogger log;
        std::vector<FakeResolver::Call> calls;
        parseWith(input, calls, &log);
        for (const std::string& text : log.texts()) {
            EXPECT_EQ(text.find("Xy7"), std::string::npos) << text;
            EXPECT_EQ(text.find("operator"), std::string::npos) << text;
        }
    }
}

TEST(ConnectionInfo, DefaultsAndDigestMarker) {
    ConnectionInfo info;
    EXPECT_EQ(info.endpoint, TcpEndpoint());
    EXPECT_EQ(info.endpoint.address().to_string(), "0.0.0.0");
    EXPECT_TRUE(info.login.empty());
    EXPECT_TRUE(info.password().empty());
    EXPECT_EQ(info.authorizationMode, ConnectionInfo::PreemptiveBasic);
    EXPECT_EQ(info.connectionType, ConnectionInfo::Plain);
    EXPECT_FALSE(info.isDigestOnlyAuthorization());

    info.setPassword(":");
    EXPECT_EQ(info.password(), "");
    EXPECT_TRUE(info.isDigestOnlyAuthorization());
    info.setPassword("plain"); // once digest-only, always digest-only
    EXPECT_EQ(info.password(), "plain");
    EXPECT_TRUE(info.isDigestOnlyAuthorization());

    info.authorizationMode = ConnectionInfo::OnChallenge;
    EXPECT_FALSE(info.isDigestOnlyAuthorization());

    ConnectionInfo copy(info);
    EXPECT_EQ(copy.password(), "plain");
    EXPECT_EQ(copy.authorizationMode, ConnectionInfo::OnChallenge);
}

TEST(ConnectionInfo, ExportedConstants) {
    EXPECT_EQ(QRN8::asio::DEFAULT_CONNECT_TIMEOUT.count(), 10);
    EXPECT_EQ(QRN8::asio::PROTOCOL_HTTPS, "https");
    EXPECT_EQ(QRN8::asio::DEFAULT_HTTPS_PORT, 443);
}
