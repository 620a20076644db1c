/*
 * The tests build private network namespaces and veth links through a NetworkLab and look at them
 * from inside, by handing functions to a namespace's run(). Addresses are read with getifaddrs,
 * one link is proved by a real datagram, and the removal of link ends is checked with the ip tool.
 * The lab owns the namespaces it hands out by reference, so each test declares it first.
 */
#include "NetworkNamespace.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

using OrlanTest::NetNamespace;
using OrlanTest::NetworkLab;

// Gives "name=address" without the prefix length, for the network namespace of the calling thread;
// passed to run(), it therefore lists that namespace. A failed getifaddrs gives an empty list,
// which no expectation here accepts.
std::vector<std::string> ipv4Addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // getifaddrs may give an entry a null address, and lists other families beside IPv4.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
        out.push_back(std::string(it->ifa_name) + "=" + text);
    }
    ::freeifaddrs(list);
    return out;
}

sockaddr_in endpoint(const char* address, unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

TEST(NetworkLab, NamespaceStartsWithLoopbackOnly) {
    NetworkLab lab;
    NetNamespace& ns = lab.addNamespace();
    EXPECT_EQ(ns.run(ipv4Addresses), std::vector<std::string>{"lo=127.0.0.1"});

    // A thread that enters a private network leaves the test's links behind and finds its loopback up.
    lab.addVeth(nullptr, "192.0.2.1/24", &ns, "192.0.2.2/24");
    std::vector<std::string> seen;
    // The switch is made in a thread of its own, and the join comes before seen is read.
    std::thread([&seen] {
        OrlanTest::enterPrivateNetwork();
        seen = ipv4Addresses();
    }).join();
    EXPECT_EQ(seen, std::vector<std::string>{"lo=127.0.0.1"});
}

TEST(NetworkLab, VethLinksTwoNamespacesWithTheirAddresses) {
    NetworkLab lab;
    NetNamespace& left = lab.addNamespace();
    NetNamespace& right = lab.addNamespace();
    // Both ends can be called eth0, since interface names need to be unique only within one
    // namespace.
    OrlanTest::VethLink link = lab.addVeth(&left, "198.51.100.1/24", &right, "198.51.100.2/24", "eth0", "eth0");
    EXPECT_EQ(link.a, "eth0");
    right.addAddress("eth0", "203.0.113.9/24");

    EXPECT_EQ(left.run(ipv4Addresses), (std::vector<std::string>{"lo=127.0.0.1", "eth0=198.51.100.1"}));
    EXPECT_EQ(right.run(ipv4Addresses),
              (std::vector<std::string>{"lo=127.0.0.1", "eth0=198.51.100.2", "eth0=203.0.113.9"}));

    // A socket made inside a namespace stays there: a datagram crosses the link.
    int receiver = right.run([] {
        // The descriptor belongs to the whole process, so the test can read from it outside run(),
        // while the socket stays in the namespace it was made in.
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = endpoint("198.51.100.2", 40000);
        return ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 ? fd : -1;
    });
    ASSERT_GE(receiver, 0);
    left.run([] {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = endpoint("198.51.100.2", 40000);
        ::sendto(fd, "ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::close(fd);
    });
    // A lost datagram fails the test after five seconds instead of blocking it for ever.
    timeval wait{5, 0};
    ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // Zeroed and longer than the four bytes sent, so the text is terminated for the string
    // comparison.
    char buffer[8] = {};
    EXPECT_EQ(::recv(receiver, buffer, sizeof buffer, 0), 4);
    EXPECT_STREQ(buffer, "ping");
    ::close(receiver);
}

TEST(NetworkLab, RemovesLocalLinkEndsWhenDestroyed) {
    std::string local;
    {
        NetworkLab lab;
        NetNamespace& ns = lab.addNamespace();
        // A null namespace leaves that end in the test's own one, where the inner scope's end must
        // remove it.
        local = lab.addVeth(nullptr, "", &ns, "192.0.2.2/24").a;
        EXPECT_EQ(OrlanTest::runCommand({"ip", "link", "show", "dev", local}).status, 0);
    }
    EXPECT_NE(OrlanTest::runCommand({"ip", "link", "show", "dev", local}).status, 0);
}

TEST(NetworkLab, RefusesAddressesOutsideTheDocumentationRanges) {
    NetworkLab lab;
    NetNamespace& ns = lab.addNamespace();
    EXPECT_THROW(lab.addVeth(&ns, "10.0.0.1/24", nullptr, ""), std::invalid_argument);
    EXPECT_THROW(ns.addAddress("lo", "192.0.3.1/24"), std::invalid_argument);
    EXPECT_TRUE(OrlanTest::isDocumentationAddress("203.0.113.255"));
    EXPECT_FALSE(OrlanTest::isDocumentationAddress("198.51.101.1/24"));
}

TEST(NetworkLab, RunPassesResultsAndExceptionsBack) {
    NetworkLab lab;
    NetNamespace& ns = lab.addNamespace();
    EXPECT_EQ(ns.run([] { return 7; }), 7);
    EXPECT_THROW(ns.run([] { throw std::logic_error("inside"); }), std::logic_error);
}

TEST(NetworkLab, InterfaceNamesAreUniqueAndShort) {
    std::string first = NetworkLab::uniqueInterfaceName();
    std::string second = NetworkLab::uniqueInterfaceName();
    EXPECT_NE(first, second);
    // Linux keeps an interface name in 16 bytes, the terminating null included.
    EXPECT_LE(first.size(), 15u);
}

} // namespace
