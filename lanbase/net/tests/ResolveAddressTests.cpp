#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "ConnectionInfo.h"
#include "NetworkNamespace.h"
#include "PrivateHostsFile.h"

using QRN8::asio::TcpEndpoint;

namespace {

struct Lookup {
    bool found;
    std::string endpoint;
};

Lookup lookup(const std::string& host, const std::string& service) {
    TcpEndpoint endpoint(boost::asio::ip::make_address("0.0.0.0"), 1234);
    bool found = QRN8::asio::resolveAddress(host, endpoint, service);
    std::ostringstream text;
    text << endpoint;
    return {found, text.str()};
}

// The endpoint, then the name it was resolved from when there was one.
std::string parsed(const std::string& text) {
    QRN8::asio::ConnectionInfoPtr info = QRN8::asio::parseConnectionInfo(text.c_str());
    if (!info)
        return "null";
    std::ostringstream out;
    out << info->endpoint;
    if (!info->hostName.empty())
        out << " " << info->hostName;
    return out.str();
}

} // namespace

// Names come from a private hosts file; the lookups run in a namespace with a
// configured IPv4 address, without which glibc answers nothing.
TEST(ResolveAddress, ResolvesNamesAndKeepsThePortWithoutService) {
    OrlanTest::PrivateHostsFile hosts("192.0.2.7 cam.example camera\n");
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& here = lab.addNamespace();
    OrlanTest::NetNamespace& peer = lab.addNamespace();
    lab.addVeth(&here, "192.0.2.1/24", &peer, "192.0.2.2/24");

    here.run([] {
        Lookup byName = lookup("cam.example", "");
        EXPECT_TRUE(byName.found);
        EXPECT_EQ(byName.endpoint, "192.0.2.7:1234");

        Lookup withService = lookup("cam.example", "8080");
        EXPECT_TRUE(withService.found);
        EXPECT_EQ(withService.endpoint, "192.0.2.7:8080");

        Lookup literal = lookup("198.51.100.3", "");
        EXPECT_TRUE(literal.found);
        EXPECT_EQ(literal.endpoint, "198.51.100.3:1234");

        Lookup unknown = lookup("unknown-host.invalid", "");
        EXPECT_FALSE(unknown.found);
        EXPECT_EQ(unknown.endpoint, "0.0.0.0:1234");
        EXPECT_FALSE(lookup("[fe80::1]", "").found);

        // The parser resolves names with a dot left to right, others right to left; the record keeps the name
        // for TLS and for the URLs built for the device, an address has none.
        EXPECT_EQ(parsed("cam.example:80:admin:secret"), "192.0.2.7:80 cam.example");
        EXPECT_EQ(parsed("camera:554:admin:secret"), "192.0.2.7:554 camera");
        EXPECT_EQ(parsed("https://camera::admin:secret"), "192.0.2.7:443 camera");
        EXPECT_EQ(parsed("198.51.100.3:80:admin:secret"), "198.51.100.3:80");
        EXPECT_EQ(parsed("unknown-host.invalid:80:admin:secret"), "null");
    });
}

// A literal address is an answer of its own, whatever the namespace holds: with an IPv6 address but no IPv4
// beside loopback (a link of another test coming up in a shared namespace), glibc's address-configured lookup
// hid IPv4 literals, 127.0.0.1 included.
TEST(ResolveAddress, LiteralsResolveWhateverTheAddressFamiliesConfigured) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& here = lab.addNamespace();
    OrlanTest::NetNamespace& peer = lab.addNamespace();
    const OrlanTest::VethLink link = lab.addVeth(&here, "", &peer, "");
    here.checkExec({"ip", "-6", "addr", "add", "2001:db8::1/64", "dev", link.a, "nodad"});

    here.run([] {
        const struct {
            const char* host;
            const char* service;
            const char* endpoint;
        } cases[] = {
            {"127.0.0.1", "", "127.0.0.1:1234"},
            {"198.51.100.3", "", "198.51.100.3:1234"},
            {"198.51.100.3", "8080", "198.51.100.3:8080"},
            {"2001:db8::7", "", "[2001:db8::7]:1234"},
        };
        for (const auto& c : cases) {
            Lookup found = lookup(c.host, c.service);
            EXPECT_TRUE(found.found) << c.host;
            EXPECT_EQ(found.endpoint, c.endpoint) << c.host;
        }
        EXPECT_FALSE(lookup("[fe80::1]", "").found);
        EXPECT_EQ(parsed("127.0.0.1:554:admin:secret"), "127.0.0.1:554");
    });
}
