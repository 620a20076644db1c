#include "PeerConnections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "WaitUntil.h"

namespace {

// A listener on 127.0.0.1 and one connection to it, made in the thread's namespace.
struct Connected {
    int listener = -1, client = -1, accepted = -1;
    unsigned short port = 0;

    Connected() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), size) == 0)
            accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ~Connected() {
        for (int fd : {listener, client, accepted})
            if (fd >= 0)
                ::close(fd);
    }
};

// The sockets of the calling thread's namespace and of another process's, by port and state: the listener is no
// connection, a connection closed by its client stays open at the server until the server closes it, and a
// process that has ended holds none.
TEST(PeerConnections, CountsEachNamespacesConnectionsByPortAndState) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& space = lab.addNamespace();
    {
        Connected here;
        ASSERT_GE(here.accepted, 0);
        EXPECT_EQ(OrlanTest::openConnections(0, here.port), 1u);
        EXPECT_EQ(OrlanTest::openConnectionsTo(here.port), 1u);
        EXPECT_EQ(OrlanTest::socketsTo(here.port, {"02"}), 0u);
        ::close(here.client);
        here.client = -1;
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::socketsTo(here.port, {"01", "08"}) == 0; }));
        EXPECT_EQ(OrlanTest::openConnections(0, here.port), 1u) << "the server has not closed its end";
        ::close(here.accepted);
        here.accepted = -1;
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::openConnections(0, here.port) == 0; }));
    }
    auto there = space.run([] { return std::make_unique<Connected>(); });
    ASSERT_GE(there->accepted, 0);
    pid_t pid = 0;
    {
        OrlanTest::PeerProcess inside({"nsenter", "--net=" + space.path(), "--", "sleep", "30"}, "util-linux");
        pid = inside.pid();
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::openConnections(pid, there->port) == 1; }));
        EXPECT_EQ(OrlanTest::openConnections(0, there->port), 0u) << "not this namespace's";
    }
    EXPECT_TRUE(OrlanTest::tcpSockets(pid).empty());
}

} // namespace
