// The single-address autodetect against the fake ONVIF device on loopback.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "HttpPeers.h"
#include "RecordingLogger.h"
#include "onvif/ModuleSettings.h"
#include "onvif/OnvifAutodetect.h"
#include "onvif/ServiceAddresses.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

// Collects what the autodetect reports so that a test can wait for it and then read it. Both
// callbacks append under the same mutex and notify, and waitReport sleeps on that condition until
// either list has an entry. The helper detect creates one recorder per address, so reports of
// different runs never mix.
class AutodetectRecorder : public QRN8::GDRV::IAutodetectHandler {
public:
    const void* QueryConstContract(const char*) const override { return nullptr; }
    QRN8_QUERY_CONTRACT_FORWARD

    void Failed(QRN8::IContract*, long code) override {
        std::lock_guard<std::mutex> lock(lock_);
        failures.push_back(code);
        changed_.notify_all();
    }
    // QueryContract hands back an untyped pointer, so the key asked for and the type in the cast
    // must name the same interface. The recorder stores an object built from that interface and
    // not the result pointer itself.
    void Autodetected(QRN8::IContract*, QRN8::GDRV::IDeviceSearchResult* result) override {
        std::lock_guard<std::mutex> lock(lock_);
        auto ip = static_cast<QRN8::GDRV::IIpDeviceSearchResult*>(
            result->QueryContract(QRN8::contractKey<QRN8::GDRV::IIpDeviceSearchResult>()));
        results.emplace_back(*ip);
        changed_.notify_all();
    }
    bool waitReport() {
        std::unique_lock<std::mutex> lock(lock_);
        // The sum of both sizes serves as the condition: zero keeps waiting, one report of either
        // kind ends it. A report that arrives before the wait starts is also seen, because the
        // condition is checked first. After 30 seconds without a report the function returns
        // false.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return failures.size() + results.size(); });
    }

    std::vector<long> failures;
    std::vector<QRN8::MMD::IpDeviceSearchResult> results;

private:
    std::mutex lock_;
    std::condition_variable changed_;
};

// The repository the detected names are matched against. Only M1 lists a firmware, "1.0", which is
// why a device with M1 and "1.1" is expected as "auto" below, as are the models with an empty
// firmware list.
QRN8::Utility::DriverInfoPtr autodetectRepository() {
    auto driver = boost::make_shared<QRN8::GDRV::DriverInfo>();
    driver->name = "Orlan.OnvifWrapper";
    driver->version.value = 0x030000;
    QRN8::GDRV::DeviceInfo type;
    type.models = {{"Acme", "M1", {"1.0"}, false},
                   {"Rbrand", "R-2020", {}, false},
                   {"Rbrand", "R-2005", {}, false},
                   {"Hbrand", "53H20L_S39", {}, false},
                   {"Abrand", "AN10-43V12NIL-P", {}, false}};
    driver->devices.push_back(type);
    return driver;
}

// Both arguments go into the JSON text as they are, so they must not hold quotes or backslashes.
// The user admin with password secret is the one the connection strings below log in with.
OnvifFake::World world(const std::string& model, const std::string& firmware) {
    return OnvifFake::World::fromJsonText(R"({"identity": {"manufacturer": "Maker", "model": ")" + model +
                                          R"(", "firmwareVersion": ")" + firmware +
                                          R"(", "serialNumber": "S1", "hardwareId": "H1"},
        "auth": "digest", "users": [{"name": "admin", "password": "secret"}]})");
}

// The recorder's lists, copied out so that they outlive it. Both are empty when no report came in
// time.
struct Outcome {
    std::vector<QRN8::MMD::IpDeviceSearchResult> results;
    std::vector<long> failures;
};

// Runs one detection from start to end. The autodetect holds a pointer to the local handler, so
// Destroy comes before the return that ends the handler's life. A timeout is only an EXPECT, so
// Destroy still runs and the caller gets an empty Outcome.
Outcome detect(const std::string& address) {
    AutodetectRecorder handler;
    auto* autodetect = new OnvifUtil::Autodetect(&handler, autodetectRepository());
    autodetect->Start(address.c_str(), nullptr);
    EXPECT_TRUE(handler.waitReport()) << address;
    autodetect->Destroy();
    return {handler.results, handler.failures};
}

TEST(OnvifAutodetect, NamesTheDeviceByFirmwareRuleAliasAndRepository) {
    OrlanTest::RecordingLogger log;
    OnvifUtil::ModuleSettings::instance().assign(nullptr, &log, nullptr);
    struct Case {
        const char* model;
        const char* firmware;
        const char* brand;
        const char* detectedModel;
        const char* detectedFirmware;
    };
    // The same model can end under different brands: 53H20L_S39 stays Hbrand with the long
    // firmware string but becomes Rbrand R-2005 with "2.0". HDIPCAM is in no repository row and is
    // found as AN10-43V12NIL-P.
    const Case cases[] = {
        {"M1", "1.0", "Acme", "M1", "1.0"},
        {"M1", "1.1", "Acme", "M1", "auto"},
        {"Anything", "V4.02.R11.00002532.10010.240100..ONVIF 2.4", "Rbrand", "R-2020", "auto"},
        // The firmware rule names a model the alias table would turn into "R-2005": the table is skipped.
        {"53H20L_S39", "V4.02.R11.24102532.10010.240100..ONVIF 2.4", "Hbrand", "53H20L_S39", "auto"},
        {"53H20L_S39", "2.0", "Rbrand", "R-2005", "auto"},
        {"HDIPCAM", "2.0", "Abrand", "AN10-43V12NIL-P", "auto"},
    };
    for (const Case& c : cases) {
        OnvifFake::FakeDevice device(world(c.model, c.firmware));
        const Outcome outcome = detect("127.0.0.1:" + std::to_string(device.port()) + ":admin:secret");
        // Fatal, because the checks below read results[0]; the message falls back to 0 when there
        // is no failure code to show.
        ASSERT_EQ(outcome.results.size(), 1u)
            << c.model << " " << c.firmware << " failed with " << (outcome.failures.empty() ? 0 : outcome.failures[0]);
        const auto& result = outcome.results[0];
        EXPECT_EQ(result.brand, c.brand);
        EXPECT_EQ(result.model, c.detectedModel);
        EXPECT_EQ(result.firmware, c.detectedFirmware);
        EXPECT_EQ(result.driverName, "Orlan.OnvifWrapper");
        EXPECT_EQ(result.ipAddress, "") << "the autodetect reports no address";
        EXPECT_EQ(result.port, 0);
        // The device saw Digest credentials on its GetDeviceInformation.
        bool digest = false;
        // One matching request is enough, so a first attempt without credentials, which Digest
        // uses to obtain its challenge, does not spoil the check.
        for (const auto& request : device.requests())
            digest |= request.operation == "GetDeviceInformation" && request.authentication == "digest" &&
                      request.status == 200;
        EXPECT_TRUE(digest);
    }
    // The level-0 line shows the firmware as received and no credentials.
    EXPECT_TRUE(log.contains("Detected device - brand: Acme; model: M1; firmware: 1.1; IP&port: 127.0.0.1"));
    // The password is part of every address passed to detect, so a log line repeating the
    // connection string would be caught here.
    EXPECT_FALSE(log.contains("secret"));
    OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr);
}

TEST(OnvifAutodetect, RefusesAndFailsWithTheirCodes) {
    OnvifFake::FakeDevice unknown(world("Unknown", "1.0"));
    OnvifFake::World emptyWorld = world("M1", "1.0");
    // The index operator creates the entry for this operation, and it has to be there before the
    // device is built from the world.
    emptyWorld.inject["GetDeviceInformation"].kind = OnvifFake::Injected::Kind::EmptyBody;
    OnvifFake::FakeDevice empty(emptyWorld);
    OnvifFake::FakeDevice device(world("M1", "1.0"));
    // A port nobody listens on.
    const int closedPort = OrlanTest::freeLoopbackPort();

    // The first address reaches a device whose model no repository row names, the second cannot be
    // parsed, and both give the same code. The wrong password and the closed port each keep a code
    // of their own.
    const std::pair<std::string, long> cases[] = {
        {"127.0.0.1:" + std::to_string(unknown.port()) + ":admin:secret", OnvifUtil::AUTODETECT_REFUSED},
        {"not a connection string", OnvifUtil::AUTODETECT_REFUSED},
        {"127.0.0.1:" + std::to_string(empty.port()) + ":admin:secret", OnvifUtil::AUTODETECT_UNREADABLE},
        {"127.0.0.1:" + std::to_string(device.port()) + ":admin:wrong", QRN8::ERR_AUTHORIZATION_FAILED},
        {"127.0.0.1:" + std::to_string(closedPort) + ":admin:secret", QRN8::ERR_CONNECTION_REFUSED},
    };
    for (const auto& c : cases) {
        const Outcome outcome = detect(c.first);
        EXPECT_TRUE(outcome.results.empty()) << c.first;
        // Comparing the whole list also proves that the failure was reported once and not
        // repeated.
        EXPECT_EQ(outcome.failures, std::vector<long>{c.second}) << c.first;
    }
}

// Port 0 stands for no port given. A given port is written even when it is the scheme's default,
// as 443 with https, and an IPv6 address gets brackets with or without a port.
TEST(OnvifAutodetect, DeviceServiceUrlCarriesAPortOnlyWhenGiven) {
    const struct {
        const char* address;
        unsigned short port;
        bool tls;
        const char* url;
    } cases[] = {
        {"192.0.2.5", 0, false, "http://192.0.2.5/onvif/device_service"},
        {"192.0.2.5", 8080, false, "http://192.0.2.5:8080/onvif/device_service"},
        {"2001:db8::5", 8080, false, "http://[2001:db8::5]:8080/onvif/device_service"},
        {"2001:db8::5", 0, false, "http://[2001:db8::5]/onvif/device_service"},
        {"192.0.2.5", 443, true, "https://192.0.2.5:443/onvif/device_service"},
    };
    for (const auto& c : cases) {
        QRN8::asio::ConnectionInfo connection;
        connection.endpoint = {boost::asio::ip::make_address(c.address), c.port};
        if (c.tls)
            connection.connectionType = QRN8::asio::ConnectionInfo::Tls;
        EXPECT_EQ(OnvifUtil::deviceServiceUrl(connection), c.url);
    }
}

} // namespace
