// The analytics configuration adapter of a brand device against lighttpd on port 443 of the camera's address,
// over TLS with Digest, and a CGI at "/cgi-bin/aiapp" that serves or replaces a stored document and logs each
// method: the round trip, the refusals to write, and the pinned certificate.
#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "ErrorCodes.h"
#include "HttpPeers.h"
#include "NetworkNamespace.h"
#include "PrivateHostsFile.h"
#include "RecordingLogger.h"
#include "TestHandlers.h"
#include "TlsCertificates.h"
#include "norvane/Device.h"
#include "norvane/VideoAnalyticSettingsAdapter.h"
#include "norvane/tests/CameraPeers.h"

namespace {

using namespace QRN8;
using namespace NorvaneTest;

const char* const CAMERA = "192.0.2.2";

GDRV::DriverInfo genericDescription() {
    GDRV::DriverInfo driver;
    GDRV::DeviceInfo type;
    type.models.resize(1);
    type.models[0].name = "generic";
    driver.devices = {type};
    return driver;
}

class NorvaneAdapterPeer : public ::testing::Test {
protected:
    NorvaneAdapterPeer() : host_(lab_.addNamespace()), camera_(lab_.addNamespace()), driver_(genericDescription()) {
        lab_.addVeth(&host_, "192.0.2.1/24", &camera_, std::string(CAMERA) + "/24");
        startCamera();
    }
    ~NorvaneAdapterPeer() override {
        if (device_) {
            host_.run([this] { device_->Disconnect(); });
            device_.reset();
        }
    }
    void startCamera() {
        camera_.run([this] {
            peer_.reset();
            peer_ = std::make_unique<OrlanTest::LighttpdPeer>(std::vector<OrlanTest::HttpUser>{{"camera", "secret"}},
                                                              true, AIAPP_CONFIG, CAMERA, 443);
        });
        peer_->addDocument("cgi-bin/aiapp", aiappScript(peer_->folder().path()));
    }
    // A brand device connected (its ONVIF attempts keep failing: only the adapter's requests matter) from the host
    // namespace, so its thread lives there.
    Norvane::Device& device(const std::string& password) {
        device_ = std::make_unique<Norvane::Device>(&handler_, &driver_.devices[0], "generic", "auto", &driver_, &log_);
        host_.run([&] { device_->Connect((std::string(CAMERA) + ":8000:camera:" + password).c_str()); });
        return *device_;
    }
    void store(const std::string& document) { peer_->folder().write("config.json", document); }
    std::string methods() const { return peer_->folder().read("aiapp.log"); }

    struct Cycle {
        int readCode = -1;
        long writeCode = -1;
        std::string sent;
    };
    // One request that sets CortiqTracker.enabled; waits for its write completion.
    Cycle cycle(Norvane::Device& device) {
        auto result = std::make_shared<Cycle>();
        auto done = std::make_shared<DriverTest::ReportLog>();
        device.getSettingsAdapter()->requestConfig(
            [result](int code, Json::Value& document) {
                result->readCode = code;
                if (code == 0 && document.isObject())
                    document["CortiqTracker"]["enabled"] = true;
                return true;
            },
            [result, done](const boost::system::error_code& error, const std::vector<char>&, const http::HttpResponse&,
                           const std::string& sent) {
                result->writeCode = Utility::translateSystemError(error);
                result->sent = sent;
                done->add("written", nullptr);
            });
        EXPECT_TRUE(done->waitFor("written", 1, std::chrono::seconds(30)));
        return *result;
    }

    OrlanTest::NetworkLab lab_;
    OrlanTest::NetNamespace& host_;
    OrlanTest::NetNamespace& camera_;
    std::unique_ptr<OrlanTest::LighttpdPeer> peer_;
    GDRV::DriverInfo driver_;
    OrlanTest::RecordingLogger log_;
    DriverTest::DeviceHandler handler_;
    std::unique_ptr<Norvane::Device> device_;
};

TEST_F(NorvaneAdapterPeer, RoundTripKeepsWhatTheDriverDoesNotSet) {
    store(
        R"({"version": 1, "unknown": {"kept": [1, 2.5, "x"]}, "CortiqTracker": {"enabled": false, "params": {"a": 1}}})");
    Norvane::Device& camera = device("secret");
    const Cycle result = cycle(camera);
    EXPECT_EQ(result.readCode, 0) << peer_->errorLog();
    EXPECT_EQ(result.writeCode, 0);
    EXPECT_EQ(methods(), "GET config\nPOST config\n");
    Json::Value stored;
    std::istringstream in(peer_->folder().read("config.json"));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &stored, nullptr));
    EXPECT_TRUE(stored["CortiqTracker"]["enabled"].asBool());
    EXPECT_EQ(stored["CortiqTracker"]["params"]["a"], 1);
    EXPECT_EQ(stored["unknown"]["kept"][1], 2.5);
    EXPECT_EQ(stored["version"], 1);
    EXPECT_EQ(peer_->folder().read("config.json"), result.sent);
    EXPECT_TRUE(log_.contains("pinned on first use"));
    EXPECT_FALSE(log_.contains("secret"));
}

TEST_F(NorvaneAdapterPeer, NothingIsWrittenWithoutADocument) {
    struct Case {
        const char* what;
        const char* password;
        const char* stored;
        int readCode;
        const char* methods;
    } cases[] = {
        {"wrong password", "wrong", R"({"version": 1})", 265, ""},
        {"empty body", "secret", "", 0, "GET config\n"},
        {"unparsable body", "secret", "{\"version\": ", 0, "GET config\n"},
        {"null", "secret", "null", 0, "GET config\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer_->folder().write("aiapp.log", "");
        store(c.stored);
        Norvane::Device& camera = device(c.password);
        const Cycle result = cycle(camera);
        EXPECT_EQ(result.readCode, c.readCode);
        EXPECT_NE(result.writeCode, 0);
        EXPECT_EQ(methods(), c.methods);
        EXPECT_EQ(peer_->folder().read("config.json"), c.stored);
        host_.run([this] { device_->Disconnect(); });
        device_.reset();
    }
}

// The certificate pinned by the first cycle is the only one taken: a camera at the same address with another one
// is refused in the handshake, before any byte of the request (and its credentials) is sent.
TEST_F(NorvaneAdapterPeer, AnotherCertificateIsRefused) {
    store(R"({"version": 1})");
    Norvane::Device& camera = device("secret");
    EXPECT_EQ(cycle(camera).readCode, 0);
    startCamera();
    store(R"({"version": 1})");
    log_.clear();
    const Cycle refused = cycle(camera);
    EXPECT_NE(refused.readCode, 0);
    EXPECT_NE(refused.writeCode, 0);
    EXPECT_EQ(methods(), "");
    EXPECT_EQ(log_.count("refused: SHA-256"), 1u);
    EXPECT_TRUE(log_.contains(", expected "));
}

// A camera reached by name: the adapter's requests send the name and verify the certificate by it ("verify" with
// the CA as trust file). The camera answers that server name with the CA's certificate for it and any other
// ClientHello with its self-signed one, so only a request that sent the name and checked it gets through.
TEST_F(NorvaneAdapterPeer, ACameraReachedByNameIsVerifiedByThatName) {
    // Before the threads that resolve the name: they see the name only in the hosts file of this process.
    OrlanTest::PrivateHostsFile hosts(std::string(CAMERA) + " cam.example\n");
    OrlanTest::Certificates certificates;
    certificates.issue("named", "DNS:cam.example", true);
    const OrlanTest::TlsIdentity named = certificates.identity("named");
    camera_.run([&] {
        peer_.reset();
        peer_ = std::make_unique<OrlanTest::LighttpdPeer>(
            std::vector<OrlanTest::HttpUser>{{"camera", "secret"}}, true,
            std::string(AIAPP_CONFIG) + "$HTTP[\"host\"] == \"cam.example\" {\n    ssl.pemfile = \"" +
                named.certificate + "\"\n    ssl.privkey = \"" + named.key + "\"\n}\n",
            CAMERA, 443);
    });
    peer_->addDocument("cgi-bin/aiapp", aiappScript(peer_->folder().path()));
    store(R"({"version": 1})");
    device_ = std::make_unique<Norvane::Device>(&handler_, &driver_.devices[0], "generic", "auto", &driver_, &log_);
    device_->parametersContainer().setPersistentParam("tlsVerification", std::string("verify"));
    device_->parametersContainer().setPersistentParam("tlsTrustFile", certificates.ca());
    host_.run([&] { device_->Connect("cam.example:8000:camera:secret"); });
    // The attempt took the policy, then failed: nothing answers ONVIF on 8000.
    ASSERT_TRUE(handler_.waitFor("Failed"));
    const Cycle cycled = cycle(*device_);
    EXPECT_EQ(cycled.readCode, 0);
    EXPECT_EQ(cycled.writeCode, 0);
    EXPECT_NE(methods(), "");
    EXPECT_EQ(log_.count("TLS certificate"), 0u);
}

} // namespace
