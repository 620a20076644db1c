// The connection road as the desktop program walks it, DeviceHub loading the plug-in with its shipped description:
// a device that trickles its answer (over http or https) neither holds a call past its deadline nor a Disconnect or
// Destroy, and an
// https connection to a device whose service list names plain http:// addresses stays on TLS where it can.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "CertificateFingerprint.h"
#include "DriverInterfaces.h"
#include "Grabber.h"
#include "HttpPeers.h"
#include "ServerNameRelay.h"
#include "TempFolder.h"
#include "TlsCertificates.h"
#include "TlsFront.h"
#include "WaitUntil.h"
#include "WrapperHub.h"
#include "onvif/gSoap/SoapWrapper.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace std::chrono_literals;
using QRN8::Grabber_3_0::Grabber;

// A grabber of the hub's generic device, connecting; connected is set once Connected came.
struct Connecting {
    Connecting(OnvifTest::WrapperHub& hub, const std::string& connection,
               const std::vector<std::pair<std::string, bool>>& settings = {},
               const std::vector<std::pair<std::string, std::string>>& texts = {}) {
        grabber = boost::make_shared<Grabber>(hub.generic, &hub.driver);
        QRN8::GDRV::IDevice* device = hub.library.get()->CreateDevice(grabber.get(), "ONVIF", "generic", "",
                                                                      "Orlan.OnvifWrapper", hub.row.version);
        if (!device)
            return;
        grabber->setDevice(device);
        grabber->connected.connect([this] { connected.set_value(); });
        grabber->failed.connect([this](long) { ++failures; });
        if (!settings.empty() || !texts.empty()) {
            auto* adjuster = static_cast<QRN8::IAsyncAdjuster*>(
                grabber->device()->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
            for (const auto& s : settings)
                adjuster->SetValue(s.first.c_str(), s.second);
            for (const auto& t : texts)
                adjuster->SetValue(t.first.c_str(), t.second.c_str());
            grabber->applySettings();
        }
        grabber->connect(connection.c_str());
    }
    bool waitConnected(std::chrono::seconds limit) { return ready.wait_for(limit) == std::future_status::ready; }
    boost::shared_ptr<Grabber> grabber;
    std::promise<void> connected;
    std::future<void> ready = connected.get_future();
    std::atomic<int> failures{0};
};

std::string plain(const OnvifFake::FakeDevice& fake) {
    return "127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret";
}

// A camera of one video source over Media2, plus the extra keys.
OnvifFake::World camera(const std::string& extra) {
    return OnvifFake::World::fromJsonText(R"({"services": ["device", "media", "media2", "events"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}])" +
                                          extra + "}");
}

// GetServices answers in 1 KiB pieces every 0.2 s, after the given blanks.
OnvifFake::World trickling(std::size_t padding) {
    return camera(R"(, "inject": {"GetServices": {"kind": "trickle", "chunk": 1024, "intervalMs": 200, "padding": )" +
                  std::to_string(padding) + "}}");
}

// The hub log's lines, for a failure's message.
std::string logged(const OrlanTest::RecordingLogger& log) {
    std::string text;
    for (const std::string& line : log.texts())
        text += line + "\n";
    return text;
}

std::size_t servicesAsked(const OnvifFake::FakeDevice& fake) {
    const auto log = fake.requests();
    return std::count_if(log.begin(), log.end(), [](const auto& r) { return r.operation == "GetServices"; });
}

// A Disconnect or a Destroy while the device trickles a 40 s answer returns without waiting for it, and the attempt
// it cut reports nothing. Over https the cut TLS call ends with an error: OpenSSL's alert on the shut socket raises
// no SIGPIPE, which would end this process (it installs no handler) with exit 141.
TEST(ConnectionRoad, DisconnectAndDestroyDoNotWaitForATrickledAnswer) {
    OnvifTest::WrapperHub hub("onvif-trickle-drivers");
    for (const bool tls : {false, true}) {
        OnvifFake::FakeDevice fake(trickling(200 * 1024));
        std::unique_ptr<OnvifTest::TlsFront> front;
        if (tls)
            front = std::make_unique<OnvifTest::TlsFront>(fake.port());
        const std::string connection =
            tls ? "https://127.0.0.1:" + std::to_string(front->peer.port()) + ":admin:secret" : plain(fake);
        for (const bool destroy : {false, true}) {
            SCOPED_TRACE(std::string(tls ? "https " : "http ") + (destroy ? "Destroy" : "Disconnect"));
            hub.log.clear();
            const std::size_t before = servicesAsked(fake);
            Connecting device(hub, connection);
            ASSERT_TRUE(device.grabber);
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return servicesAsked(fake) > before; }, 20s)) << logged(hub.log);
            const auto begun = std::chrono::steady_clock::now();
            if (destroy)
                device.grabber.reset();
            else
                device.grabber->disconnect();
            EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
            EXPECT_FALSE(device.waitConnected(0s));
            // The cut attempt is no failure of the device: no Failed, not even during a Destroy, and no ERROR.
            EXPECT_EQ(device.failures.load(), 0);
            EXPECT_EQ(hub.log.texts(QRN8::LOG_LEVEL_ERROR).size(), 0u) << logged(hub.log);
        }
    }
}

// Over https, the TLS front going away while a call waits on its trickled answer ends the call with an error: the
// read after the peer closed and OpenSSL's alert to it raise no SIGPIPE; the connect ends and a Disconnect returns.
TEST(ConnectionRoad, AFrontClosingDuringATrickleOverHttpsEndsTheCall) {
    OnvifTest::WrapperHub hub("onvif-closing-drivers");
    OnvifFake::FakeDevice fake(trickling(200 * 1024));
    auto front = std::make_unique<OnvifTest::TlsFront>(fake.port());
    Connecting device(hub, "https://127.0.0.1:" + std::to_string(front->peer.port()) + ":admin:secret");
    ASSERT_TRUE(device.grabber);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return servicesAsked(fake) > 0; }, 20s)) << logged(hub.log);
    const std::size_t errors = hub.log.texts(QRN8::LOG_LEVEL_ERROR).size();
    front.reset();
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return hub.log.texts(QRN8::LOG_LEVEL_ERROR).size() > errors; }, 20s))
        << logged(hub.log);
    const auto begun = std::chrono::steady_clock::now();
    device.grabber->disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
}

// A 60 s answer ends with the whole call's deadline: the connect goes on with GetCapabilities and comes up. Over
// https (lighttpd holds the answer until it is whole) the call times out in the TLS read.
void endsAtTheCallDeadline(bool tls) {
    OnvifTest::WrapperHub hub("onvif-deadline-drivers");
    OnvifFake::FakeDevice fake(trickling(300 * 1024));
    std::unique_ptr<OnvifTest::TlsFront> front;
    if (tls)
        front = std::make_unique<OnvifTest::TlsFront>(fake.port());
    Connecting device(hub,
                      tls ? "https://127.0.0.1:" + std::to_string(front->peer.port()) + ":admin:secret" : plain(fake));
    ASSERT_TRUE(device.grabber);
    ASSERT_TRUE(device.waitConnected(std::chrono::seconds(OnvifUtil::SOAP_CALL_SECONDS + 15))) << logged(hub.log);
    const auto log = fake.requests();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& r) { return r.operation == "GetCapabilities"; }));
}

TEST(ConnectionRoad, ATrickledAnswerEndsAtTheCallDeadline) {
    endsAtTheCallDeadline(false);
}

TEST(ConnectionRoad, ATrickledAnswerEndsAtTheCallDeadlineOverHttps) {
    endsAtTheCallDeadline(true);
}

// A certificate the policy refuses ends the connect attempt: one handshake and one ERROR line, no fall-back to
// GetCapabilities that would meet the same certificate in a second handshake, and nothing reaches the device.
TEST(ConnectionRoad, ARefusedCertificateEndsTheAttemptAfterOneHandshake) {
    OnvifTest::WrapperHub hub("onvif-refused-drivers");
    OnvifFake::FakeDevice fake(camera(""));
    OnvifTest::TlsFront front(fake.port());
    Connecting device(hub, "https://127.0.0.1:" + std::to_string(front.peer.port()) + ":admin:secret", {},
                      {{"tlsVerification", "verify"}});
    ASSERT_TRUE(device.grabber);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return device.failures.load() > 0; }, 20s)) << logged(hub.log);
    device.grabber->disconnect();
    std::size_t refused = 0;
    for (const std::string& text : hub.log.texts(QRN8::LOG_LEVEL_ERROR))
        refused += text.find("refused: SHA-256") != std::string::npos;
    EXPECT_EQ(refused, 1u) << logged(hub.log);
    EXPECT_TRUE(fake.requests().empty());
}

// An https connection, the device listing http:// addresses: overridden to the connection's host and port they
// take its scheme too; kept as the device gives them, one WARNING per connect names the services that leave TLS.
TEST(ConnectionRoad, HttpsConnectionToAnHttpServiceList) {
    OnvifTest::WrapperHub hub("onvif-tls-drivers");
    OnvifFake::FakeDevice fake(camera(""));
    OnvifTest::TlsFront front(fake.port());
    const std::string leaves = "leave TLS";
    for (const bool override : {true, false}) {
        SCOPED_TRACE(override ? "overridden" : "as listed");
        hub.log.clear();
        Connecting device(hub, "https://127.0.0.1:" + std::to_string(front.peer.port()) + ":admin:secret",
                          {{"overrideServiceAddress", override}});
        ASSERT_TRUE(device.grabber);
        ASSERT_TRUE(device.waitConnected(20s)) << front.peer.errorLog() << logged(hub.log);
        std::vector<std::string> warned;
        for (const std::string& text : hub.log.texts(QRN8::LOG_LEVEL_WARNING))
            if (text.find(leaves) != std::string::npos)
                warned.push_back(text);
        if (override) {
            EXPECT_TRUE(warned.empty()) << warned.front();
        } else {
            ASSERT_EQ(warned.size(), 1u);
            for (const char* service : {"device", "media2", "events"})
                EXPECT_NE(warned[0].find(service), std::string::npos) << warned[0];
        }
        device.grabber->disconnect();
    }
}

// The device's certificates: the test CA's good (IP:127.0.0.1), wrongname (DNS:camera.example) and untrusted
// (self-signed), and for these tests named (DNS:localhost), commonname (CN 127.0.0.1, no subjectAltName) and
// dnsaddress (DNS:127.0.0.1); each as the fake's PEM of key and certificate.
struct DeviceCertificates {
    DeviceCertificates() { certificates.issueNameCertificates(); }
    std::string pem(const std::string& name) {
        const OrlanTest::TlsIdentity identity = certificates.identity(name);
        return files.write(name + "-device.pem",
                           OrlanTest::readFile(identity.key) + OrlanTest::readFile(identity.certificate));
    }
    OrlanTest::Certificates certificates;
    OrlanTest::PeerFolder files{"onvif-device-names"};
};

// The host the connection string names is the one TLS sends and checks, over the device's SOAP calls: a name (it
// resolves to 127.0.0.1 here) goes in every ClientHello and a CA-signed certificate for it verifies; the same
// certificate reached by address, a wrong name, an address that only the common name or a DNS entry spells, are
// refused in "verify" with one ERROR and no request at the device; an address in an IP entry verifies.
TEST(ConnectionRoad, TheDevicesHostNameIsSentAndCheckedOverTls) {
    DeviceCertificates certificates;
    OnvifTest::WrapperHub hub("onvif-name-drivers");
    for (const OrlanTest::NameCase& row : OrlanTest::nameCases()) {
        SCOPED_TRACE(row.what);
        hub.log.clear();
        OnvifFake::World world = camera("");
        world.tlsKeyFile = certificates.pem(row.identity);
        OnvifFake::FakeDevice fake(world);
        OrlanTest::ServerNameRelay relay(static_cast<unsigned short>(fake.port()));
        Connecting device(hub,
                          std::string("https://") + row.host + ":" + std::to_string(relay.port()) + ":admin:secret", {},
                          {{"tlsVerification", "verify"}, {"tlsTrustFile", certificates.certificates.ca()}});
        ASSERT_TRUE(device.grabber);
        if (row.verifies) {
            ASSERT_TRUE(device.waitConnected(20s)) << logged(hub.log);
            EXPECT_FALSE(fake.requests().empty());
            EXPECT_EQ(hub.log.count("TLS certificate"), 0u) << logged(hub.log);
        } else {
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return device.failures.load() > 0; }, 20s)) << logged(hub.log);
            std::size_t refused = 0;
            for (const std::string& text : hub.log.texts(QRN8::LOG_LEVEL_ERROR))
                refused += text.find("refused: SHA-256") != std::string::npos;
            EXPECT_EQ(refused, 1u) << logged(hub.log);
            EXPECT_TRUE(fake.requests().empty());
        }
        device.grabber->disconnect();
        const std::vector<std::string> names = relay.names();
        ASSERT_FALSE(names.empty());
        for (const std::string& name : names)
            EXPECT_EQ(name, OrlanTest::serverNameFor(row.host));
    }
}

// A camera at 127.0.0.1 whose services name 127.0.0.2, the addresses kept as listed: the device has one pin scope,
// so a front there with another certificate is refused by the device's pin (one WARNING for the device, its pin)
// and its access log stays empty: no request and no credential reached it.
TEST(ConnectionRoad, ServicesOnAnotherHostShareTheDevicesPin) {
    DeviceCertificates certificates;
    const std::string accessLog = certificates.files.file("other-host.log");
    OrlanTest::LighttpdPeer other({{"admin", "secret"}}, true, OrlanTest::challengeEveryRequest(accessLog), "127.0.0.2",
                                  0, certificates.certificates.identity("wrongname"));
    OnvifFake::World world = camera("");
    world.tlsKeyFile = certificates.pem("untrusted");
    world.serviceBase = "https://127.0.0.2:" + std::to_string(other.port());
    OnvifFake::FakeDevice fake(world);
    OnvifTest::WrapperHub hub("onvif-two-hosts-drivers");
    Connecting device(hub, "https://127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret",
                      {{"overrideServiceAddress", false}});
    ASSERT_TRUE(device.grabber);
    const std::string refusal =
        "refused: SHA-256 " +
        OrlanTest::certificateFingerprint(certificates.certificates.identity("wrongname").certificate) + ", expected " +
        OrlanTest::certificateFingerprint(certificates.certificates.identity("untrusted").certificate);
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return hub.log.count(refusal) > 0; }, 20s)) << logged(hub.log);
    device.grabber->disconnect();
    EXPECT_EQ(hub.log.count("pinned on first use"), 1u) << logged(hub.log);
    EXPECT_EQ(OrlanTest::readFile(accessLog), "");
}

} // namespace
