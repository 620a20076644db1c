// The socket-open hook of the WS-Discovery search, inside a namespace of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NetworkNamespace.h"
#include "RecordingLogger.h"
#include "onvif/gSoap/SoapWrapper.h"

namespace {

const char* const GROUP = "239.255.255.250";

TEST(MulticastHook, BindsToTheInterfaceAndJoinsTheGroup) {
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& pc = lab.addNamespace();
    OrlanTest::NetNamespace& camera = lab.addNamespace();
    OrlanTest::VethLink link = lab.addVeth(&pc, "192.0.2.1/24", &camera, "192.0.2.2/24");
    pc.checkExec({"ip", "route", "add", "224.0.0.0/4", "dev", link.a});

    pc.run([] {
        OrlanTest::RecordingLogger log;
        SoapWrapper::Logger logger(&log, &log);
        SoapWrapper wrapper(nullptr, logger, "soap.udp://239.255.255.250:3702", nullptr, false, false);
        ::soap* context = wrapper.soap();
        const auto own = context->fopen;

        wrapper.setMulticastInterface("192.0.2.1");
        const auto hook = context->fopen;
        EXPECT_NE(hook, own);
        wrapper.setMulticastInterface("192.0.2.1"); // a second address keeps the saved function
        EXPECT_EQ(context->fopen, hook);

        soap_set_omode(context, SOAP_IO_UDP);
        SOAP_SOCKET socket = context->fopen(context, "soap.udp://239.255.255.250:3702", GROUP, 3702);
        ASSERT_TRUE(soap_valid_socket(socket)) << ::testing::PrintToString(log.texts());
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ASSERT_EQ(getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &bound.sin_addr, address, sizeof address);
        EXPECT_STREQ(address, "192.0.2.1");
        EXPECT_NE(bound.sin_port, 0);
        // Joined already: a second membership of the same group is refused.
        ip_mreq membership{};
        inet_pton(AF_INET, GROUP, &membership.imr_multiaddr);
        EXPECT_NE(setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership), 0);
        EXPECT_EQ(errno, EADDRINUSE);
        ::close(socket);
        context->socket = SOAP_INVALID_SOCKET; // the runtime's caller would own it; this test closed it

        // A failing step is one ERROR line and the invalid socket.
        wrapper.setMulticastInterface("198.51.100.1");
        EXPECT_FALSE(soap_valid_socket(context->fopen(context, "soap.udp://239.255.255.250:3702", GROUP, 3702)));
        EXPECT_EQ(log.count("ONVIF Search asio error while working with udp socket: bind"), 1u)
            << ::testing::PrintToString(log.texts());

        wrapper.setMulticastInterface("");
        EXPECT_EQ(context->fopen, own);
    });
}

} // namespace
