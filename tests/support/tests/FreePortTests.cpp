#include "HttpPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "NetworkNamespace.h"

namespace {

bool bindable(int type, unsigned short port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

} // namespace

// A peer's port comes from below the namespace's ephemeral range, where no connection of another test draws its
// own port, and is free; a namespace whose range leaves no room below gets one from the kernel.
TEST(FreeLoopbackPort, LiesBelowTheEphemeralRangeAndIsFree) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& ns = lab.addNamespace();
    ns.run([] {
        const unsigned int first = OrlanTest::ephemeralStart();
        ASSERT_GT(first, 21000u);
        for (int i = 0; i < 20; ++i) {
            const unsigned short tcp = OrlanTest::freeLoopbackPort();
            const unsigned short udp = OrlanTest::freeLoopbackUdpPort();
            EXPECT_GE(tcp, 20000u);
            EXPECT_LT(tcp, first);
            EXPECT_LT(udp, first);
            EXPECT_TRUE(bindable(SOCK_STREAM, tcp)) << tcp;
            EXPECT_TRUE(bindable(SOCK_DGRAM, udp)) << udp;
        }
    });
    OrlanTest::NetNamespace& low = lab.addNamespace();
    low.checkExec({"sh", "-c", "echo 1024 60999 > /proc/sys/net/ipv4/ip_local_port_range"});
    low.run([] {
        const unsigned short port = OrlanTest::freeLoopbackPort();
        EXPECT_GE(port, 1024u);
        EXPECT_TRUE(bindable(SOCK_STREAM, port)) << port;
    });
}
