// Independent clients against the fake device: onvif-util finds it by a WS-Discovery probe and logs in with a
// UsernameToken; curl authenticates with HTTP Digest. Both run as command-line peers in a namespace of the test's
// own, whose multicast route points at lo.
#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "TempFolder.h"
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "onvif/tests/fakedevice/tests/Certificate.h"

#include "soapH.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <fstream>
#include <memory>
#include <string>

namespace {

using OnvifFake::FakeDevice;
using OnvifFake::World;

// AUTH is a placeholder that world() replaces. The search is case-sensitive, so the lower-case
// "auth" key before it is not hit.
const char* const kWorld = R"({
    "identity": {"manufacturer": "Orlan", "model": "FC-1", "firmwareVersion": "3.1", "serialNumber": "SN42",
                 "hardwareId": "HW7", "hostname": "cam-1"},
    "auth": "AUTH", "discovery": true, "tokenReplayCheck": false,
    "users": [{"name": "admin", "password": "test-only-1"}],
    "profiles": [{"token": "main", "name": "Main", "fixed": true, "streamUri": "rtsp://127.0.0.1/main"},
                 {"token": "sub", "name": "Sub", "streamUri": "rtsp://127.0.0.1/sub"}]
})";

World world(const std::string& auth, const std::string& tlsKeyFile = "") {
    std::string text = kWorld;
    text.replace(text.find("AUTH"), 4, auth);
    World w = World::fromJsonText(text);
    w.tlsKeyFile = tlsKeyFile;
    return w;
}

// A missing tool is a failure and not a skip, so a run cannot pass without having tried the peer.
void requireTool(const char* tool, const char* package) {
    ASSERT_TRUE(OrlanTest::haveProgram(tool))
        << tool << " is missing: install the Debian package " << package << " (scripts/install-deps.sh --test)";
}

// The namespace is declared before the device, so it is created first and destroyed last, and the
// device never outlives the network it listens on. The device runs inside the test process, which
// lets tests read its request log directly while the peers run as separate commands.
struct Lab {
    OrlanTest::NetNamespace ns;
    std::unique_ptr<FakeDevice> device;
    explicit Lab(const std::string& auth, const std::string& tlsKeyFile = "") {
        // A new network namespace has no route for multicast, so discovery probes would have
        // nowhere to go; the range covers the WS-Discovery group.
        ns.checkExec({"ip", "route", "add", "224.0.0.0/4", "dev", "lo"});
        // A socket belongs to the namespace in which it is opened, so the device is constructed
        // inside; built outside, it would listen on the host's loopback, out of the peers' reach.
        device = ns.run([&] { return std::make_unique<FakeDevice>(world(auth, tlsKeyFile), "127.0.0.1"); });
    }
    // The script is a single argument to bash, so its pipes and quotes are interpreted there,
    // inside the namespace.
    OrlanTest::CommandResult shell(const std::string& script) const {
        auto argv = ns.execPrefix();
        argv.insert(argv.end(), {"bash", "-c", script});
        return OrlanTest::runCommand(argv);
    }
};

TEST(FakeDevicePeers, OnvifUtilFindsTheCameraAndReadsTheWorld) {
    requireTool("onvif-util", "onvif-tools");
    Lab lab("usernametoken");
    // onvif-util may send one token twice within a second, which a device that keeps nonces refuses as a replay;
    // this one checks the digest alone, as many cameras do.
    auto r = lab.shell("printf 'get capabilities\\nget profiles\\nget rtsp\\nquit\\n' | "
                       "timeout 60 onvif-util -u admin -p test-only-1 127.0.0.1");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* expected : {"found host: 127.0.0.1", "name:   FC-1", "serial: SN42", "/onvif/event_service",
                                 "Token 0: main", "Token 1: sub", "rtsp://127.0.0.1/main"})
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << " in:\n" << r.output;

    // Time without credentials, then the login calls with a UsernameToken.
    auto log = lab.device->requests();
    // A lower bound, as the tool may make further calls of its own.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0].operation, "GetSystemDateAndTime");
    EXPECT_EQ(log[0].authentication, "none");
    // The order of the login calls is left to the tool; one entry with the right operation, login
    // method and status is enough for each.
    for (const char* op : {"GetDeviceInformation", "GetCapabilities", "GetProfiles"}) {
        bool seen = false;
        for (const auto& e : log)
            if (e.operation == op && e.authentication == "usernametoken" && e.status == 200)
                seen = true;
        EXPECT_TRUE(seen) << op;
    }
}

TEST(FakeDevicePeers, OnvifUtilWithAWrongPasswordIsRefused) {
    requireTool("onvif-util", "onvif-tools");
    Lab lab("usernametoken");
    auto r = lab.shell("printf 'get profiles\\nquit\\n' | timeout 60 onvif-util -u admin -p wrong 127.0.0.1");
    // The refusal is read from the tool's output, and the missing serial number shows that no
    // identity leaked past it.
    EXPECT_NE(r.output.find("FailedAuthentication"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("SN42"), std::string::npos) << r.output;
    // A refused token must not be logged as a usernametoken login.
    for (const auto& e : lab.device->requests())
        EXPECT_NE(e.authentication, "usernametoken") << e.operation;
}

// Over HTTP and over HTTPS with a certificate made for the test, which curl is told to trust.
TEST(FakeDevicePeers, CurlDigestGetsA401ThenTheAnswer) {
    requireTool("curl", "curl");
    // Declared outside the loop, like the request folder, so the files outlive each device and
    // curl run that reads them.
    OnvifFakeTest::Certificate cert;
    OrlanTest::TempFolder dir("onvif-fake-curl");
    const std::string body = dir.path() + "/request.xml";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before curl reads it.
    std::ofstream(body) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
                           "xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><s:Body><tds:GetDeviceInformation/>"
                           "</s:Body></s:Envelope>";
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        // A new device for each pass starts with an empty log, which the exact count of two below
        // relies on.
        Lab lab("digest", tls ? cert.pem : "");
        // Without a fail option curl exits with 0 on HTTP errors too, so the status code is
        // appended to the output and checked there.
        auto r = lab.shell("curl -s --max-time 30 --digest -u admin:test-only-1 -o - -w '\\nstatus %{http_code}\\n' "
                           "--cacert " + cert.certificate +
                           " -H 'Content-Type: application/soap+xml; charset=utf-8' --data-binary @" + body + " " +
                           lab.device->deviceServiceUrl());
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("status 200"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("<tds:SerialNumber>SN42</tds:SerialNumber>"), std::string::npos) << r.output;
        auto log = lab.device->requests();
        ASSERT_EQ(log.size(), 2u);
        // With --digest curl sends its first POST without a body, expecting the challenge, and the
        // envelope only with the second.
        EXPECT_EQ(log[0].operation, "(empty)");
        EXPECT_EQ(log[0].status, 401);
        EXPECT_EQ(log[1].operation, "GetDeviceInformation");
        EXPECT_EQ(log[1].status, 200);
        EXPECT_EQ(log[1].authentication, "digest");
    }
}

// WS-Discovery 2005/04 goes with WS-Addressing 2004/08: the generated table with wsa5 swapped for output.
std::vector<Namespace> discoveryTable(const Namespace* generated) {
    std::vector<Namespace> table;
    for (const Namespace* n = generated; n->id; ++n) {
        Namespace e = *n;
        if (std::strcmp(e.id, "wsa5") == 0) {
            // The ns member is the URI written on output, and in is an alternative accepted on
            // input, so probes go out with the 2004/08 addressing while answers may use either.
            e.ns = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
            e.in = "http://www.w3.org/2005/08/addressing";
        }
        table.push_back(e);
    }
    // The loop stops before the terminating entry; without this one the runtime would read past
    // the end of the table.
    table.push_back(Namespace{nullptr, nullptr, nullptr, nullptr});
    return table;
}

// The send hook is a plain function pointer that cannot capture anything, so the recorded bytes
// and the original function are kept in globals.
std::string sentBytes;
int (*runtimeSend)(soap*, const char*, size_t) = nullptr;
// Appends, because one message may be sent in several pieces, then passes the bytes on through
// runtimeSend, which must have been set first.
int keepSent(soap* s, const char* buf, size_t len) {
    sentBytes.append(buf, len);
    return runtimeSend(s, buf, len);
}

TEST(FakeDevicePeers, GeneratedProbeGetsOneMatchWithRelatesToAndXAddrs) {
    Lab lab("none");
    lab.ns.run([&] {
        soap* ctx = soap_new1(SOAP_IO_UDP);
        // The context keeps a pointer into this vector, so the table has to live until the context
        // is freed.
        auto table = discoveryTable(ctx->namespaces);
        soap_set_namespaces(ctx, table.data());
        // In seconds, so a missing answer fails the test instead of hanging it.
        ctx->recv_timeout = ctx->send_timeout = 10;
        sentBytes.clear();
        // Saved before the hook is installed; the other way round keepSent would call itself
        // without end.
        runtimeSend = ctx->fsend;
        ctx->fsend = keepSent;
        soap_header(ctx);
        // The id is returned in a temporary buffer of the context, so it is copied at once; it is
        // needed again for comparing the sent bytes and the reply.
        const std::string id = soap_rand_uuid(ctx, "urn:uuid:");
        ctx->header->wsa5__MessageID = soap_strdup(ctx, id.c_str());
        ctx->header->wsa5__To = soap_strdup(ctx, "urn:schemas-xmlsoap-org:ws:2005:04:discovery");
        ctx->header->wsa5__Action = soap_strdup(ctx, "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe");
        wsdd__ProbeType probe;
        soap_default_wsdd__ProbeType(ctx, &probe);
        probe.Types = soap_strdup(ctx, "dn:NetworkVideoTransmitter");
        ASSERT_EQ(soap_send___wsdd__Probe(ctx, "soap.udp://239.255.255.250:3702",
                                          "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe", &probe),
                  SOAP_OK);
        // The quotes make this match the whole namespace value and not a longer URI that starts
        // the same way.
        EXPECT_NE(sentBytes.find("\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""), std::string::npos);
        EXPECT_NE(sentBytes.find("<wsa5:MessageID>" + id + "</wsa5:MessageID>"), std::string::npos) << sentBytes;

        struct __wsdd__ProbeMatches matches {};
        ASSERT_EQ(soap_recv___wsdd__ProbeMatches(ctx, &matches), SOAP_OK);
        // Receiving has replaced the request's header with the reply's, whose RelatesTo must
        // repeat the id of the probe.
        ASSERT_NE(ctx->header, nullptr);
        ASSERT_NE(ctx->header->wsa5__RelatesTo, nullptr);
        EXPECT_STREQ(ctx->header->wsa5__RelatesTo->__item, id.c_str());
        ASSERT_NE(matches.wsdd__ProbeMatches, nullptr);
        ASSERT_EQ(matches.wsdd__ProbeMatches->__sizeProbeMatch, 1);
        EXPECT_EQ(std::string(matches.wsdd__ProbeMatches->ProbeMatch[0].XAddrs), lab.device->deviceServiceUrl());
        // Managed objects go first, then the context's other data, then the context itself; the
        // checks above read that memory and must come before.
        soap_destroy(ctx);
        soap_end(ctx);
        soap_free(ctx);
    });
}

} // namespace
