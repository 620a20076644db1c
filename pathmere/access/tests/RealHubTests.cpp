// The wrapper over DeviceHub and copies of the test driver: the drivers'
// descriptions, found devices, configuration requests routed to a running
// search, and the connected operations against the driver's camera.
#include <atomic>
#include <filesystem>

#include "AccessFixture.h"
#include "ErrorCodes.h"

namespace AccessTest {

namespace {

const char* const CAMERA = "TD-CAM";

struct Found {
    std::string ip;
    std::string model;
    bool extended;
    bool describedAs;
    std::string serial;
    std::string description;
};

class RealHub : public AccessFixture {
protected:
    std::unique_ptr<RepositoryWrapper> make(const AccessPeriods& periods = quick()) {
        return std::make_unique<RepositoryWrapper>(folder(), periods);
    }
    // A camera row of the test driver.
    static IpDeviceSearchResultExSP camera(const std::string& ip) { return row(OrlanTest::TEST_DRIVER, CAMERA, ip); }
};

TEST_F(RealHub, ReadsOneDescriptionPerDriverFile) {
    addDriver("First", "Driver.First");
    addDriver("Second", "Driver.Second");
    auto wrapper = make();
    std::vector<std::string> names;
    for (const GDRV::DriverInfo& info : wrapper->driverInfos()) {
        names.push_back(info.name);
        // Both device types with their models, read from the file.
        ASSERT_EQ(info.devices.size(), 2u);
        EXPECT_EQ(info.devices[1].models.at(0).name, CAMERA);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Driver.First", "Driver.Second"}));
}

TEST_F(RealHub, FoundDevicesReachTheSlotAsExtendedRecordDescriptionOrKeptCopy) {
    addDriver(OrlanTest::TEST_DRIVER, OrlanTest::TEST_DRIVER, R"({"search": {"end": "none", "results": [
        {"model": "TD-1", "ip": "192.0.2.1", "serialNumber": "SN1", "activated": true},
        {"model": "TD-1", "ip": "192.0.2.2", "description": "described"},
        {"model": "TD-1", "ip": "192.0.2.3", "mac": "00:11:22:33:44:55", "port": 8080, "firmware": "1.0"}]}})");
    auto wrapper = make();
    Inbox<Found> found;
    wrapper->deviceFoundSignal().connect([&](const MMD::IpDeviceSearchResult& result) {
        auto ex = static_cast<const MMD::IpDeviceSearchResultEx*>(
            result.QueryConstContract(contractKey<MMD::IpDeviceSearchResultEx>()));
        auto description = static_cast<const MMD::IpDeviceDescription*>(
            result.QueryConstContract(contractKey<MMD::IpDeviceDescription>()));
        found.put({result.ipAddress, result.model, ex != nullptr, description != nullptr, ex ? ex->serialNumber : "",
                   description ? description->description : ""});
        if (result.ipAddress == "192.0.2.3") {
            EXPECT_EQ(result.macAddress, "00:11:22:33:44:55");
            EXPECT_EQ(result.port, 8080);
            EXPECT_EQ(result.firmware, "1.0");
            EXPECT_EQ(result.driverName, OrlanTest::TEST_DRIVER);
        }
    });
    wrapper->refresh();
    ASSERT_TRUE(found.waitFor(3));
    std::vector<Found> values = found.values();
    std::sort(values.begin(), values.end(), [](const Found& a, const Found& b) { return a.ip < b.ip; });
    EXPECT_TRUE(values[0].extended);
    EXPECT_EQ(values[0].serial, "SN1");
    EXPECT_FALSE(values[1].extended);
    EXPECT_TRUE(values[1].describedAs);
    EXPECT_EQ(values[1].description, "described");
    EXPECT_FALSE(values[2].extended);
    EXPECT_FALSE(values[2].describedAs);
    // The slot's data goes after the wrapper.
    wrapper.reset();
}

// The main window goes while drivers still report: once its disconnection
// returns, no call of its slot runs or starts.
TEST_F(RealHub, WrapperThreadsDisconnectingASlotWaitsForItsRunningCall) {
    // The hub passes each distinct device once: many of them keep the driver reporting.
    std::string records;
    for (int i = 0; i < 5000; ++i)
        records += std::string(i ? "," : "") + R"({"model": "TD-1", "ip": "198.51.100.)" + std::to_string(i % 250) +
                   R"(", "serialNumber": "S)" + std::to_string(i) + "\"}";
    addDriver(OrlanTest::TEST_DRIVER, OrlanTest::TEST_DRIVER,
              R"({"search": {"end": "none", "results": [)" + records + "]}}");
    auto wrapper = make();
    std::atomic<bool> inCall{false};
    std::atomic<bool> gone{false};
    std::atomic<int> late{0};
    Inbox<int> calls;
    auto connection = wrapper->deviceFoundSignal().connect([&](const MMD::IpDeviceSearchResult& result) {
        inCall = true;
        if (gone)
            ++late;
        std::string copy = result.ipAddress + result.model; // a little work inside the call
        calls.put(static_cast<int>(copy.size()));
        inCall = false;
    });
    wrapper->refresh();
    ASSERT_TRUE(calls.waitFor(50));
    connection.disconnect();
    gone = true;
    EXPECT_FALSE(inCall.load());
    wrapper.reset();
    EXPECT_EQ(late.load(), 0);
}

// The configuration requests reach the driver's running search.
TEST_F(RealHub, WrapperThreadsConfigurationRequestsReachTheRunningSearch) {
    addDriver(OrlanTest::TEST_DRIVER, OrlanTest::TEST_DRIVER, R"({"search": {"end": "none", "results": [
            {"model": "TD-1", "ip": "192.0.2.1", "serialNumber": "A"}]},
        "searchEx": {"config": "-----KEY REQUEST-----", "byAddress": {"192.0.2.2": {"ActivateDevice": 265}}}})");
    auto wrapper = make();
    Inbox<int> found;
    wrapper->deviceFoundSignal().connect([&](const MMD::IpDeviceSearchResult&) { found.put(1); });
    wrapper->refresh();
    ASSERT_TRUE(found.waitFor(1));

    Inbox<long> codes;
    wrapper->activate("admin", "secret",
                      {row(OrlanTest::TEST_DRIVER, "TD-1", "192.0.2.1"),
                       row(OrlanTest::TEST_DRIVER, "TD-1", "192.0.2.2"),
                       row(OrlanTest::TEST_DRIVER, "TD-1", "192.0.2.3")},
                      [&](long code) { codes.put(code); });
    Inbox<std::string> texts;
    wrapper->exportKeyRequest("", "", row(OrlanTest::TEST_DRIVER, "TD-1", "192.0.2.1"),
                              [&](long code, const char* text) { texts.put(std::to_string(code) + ":" + text); });
    wrapper->resetPassword("", "new", "/keys/device.key", row("Not.Searching", "TD-1", "192.0.2.1"),
                           [&](long code) { codes.put(code); });
    ASSERT_TRUE(codes.waitFor(2));
    ASSERT_TRUE(texts.waitFor(1));
    std::vector<long> values = codes.values();
    std::sort(values.begin(), values.end());
    // 1: no search of that driver runs; 265 from the second device, after the third.
    EXPECT_EQ(values, (std::vector<long>{1, 265}));
    EXPECT_EQ(texts.values()[0], "0:-----KEY REQUEST-----");
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "searchEx.ActivateDevice"), 2u);
    const std::vector<std::string> config = TestProbe::details(OrlanTest::TEST_DRIVER, "searchEx.GetDeviceConfig");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0].substr(0, 5), "user=");
    EXPECT_NE(config[0].find(" kind=1"), std::string::npos);
    wrapper.reset();
}

class Connected : public RealHub {
protected:
    void withCamera(const std::string& scenario) {
        addDriver(OrlanTest::TEST_DRIVER, OrlanTest::TEST_DRIVER, scenario);
    }
    bool sawLine(const std::string& fragment) const { return log_.contains(fragment); }
};

TEST_F(Connected, ConnectedThreadsFirmwareListStopsAtTheFailingMiddleDevice) {
    withCamera(R"({"device": {"byAddress": {"192.0.2.2": {"FirmwareUpgrade": 5}}}})");
    auto wrapper = make();
    Inbox<Code> results;
    wrapper->upgradeFirmware("admin", "secret", "/images/fw.bin",
                             {camera("192.0.2.1"), camera("192.0.2.2"), camera("192.0.2.3")}, [&](long code) {
                                 results.put({code, std::this_thread::get_id()});
                             });
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_EQ(results.values()[0].code, 5);
    EXPECT_NE(results.values()[0].thread, std::this_thread::get_id());
    ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "device.Destroy", 2));
    wrapper.reset();
    EXPECT_EQ(TestProbe::details(OrlanTest::TEST_DRIVER, "device.Connect"),
              (std::vector<std::string>{"192.0.2.3", "192.0.2.2"}));
    EXPECT_EQ(TestProbe::details(OrlanTest::TEST_DRIVER, "device.FirmwareUpgrade"),
              (std::vector<std::string>{"/images/fw.bin", "/images/fw.bin"}));
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "device.Disconnect"), 2u);
    EXPECT_TRUE(sawLine("Upgrade firmware failed. Result:5"));
    EXPECT_EQ(results.values().size(), 1u);
}

TEST_F(Connected, ConnectedThreadsUploadAndEmptyListsReport) {
    withCamera("");
    auto wrapper = make();
    Inbox<long> codes;
    wrapper->uploadApplication("admin", "secret", R"({"app": "counter"})", {camera("192.0.2.4")},
                               [&](long code) { codes.put(code); });
    wrapper->upgradeFirmware("admin", "secret", "/fw", {}, [&](long code) { codes.put(code); });
    ASSERT_TRUE(codes.waitFor(2));
    EXPECT_EQ(codes.values(), (std::vector<long>{0, 0}));
    EXPECT_EQ(TestProbe::details(OrlanTest::TEST_DRIVER, "device.UploadApplication"),
              std::vector<std::string>{R"({"app": "counter"})"});
}

struct SnapshotCase {
    const char* name;
    const char* scenario;
    long code;
    bool frame;
};

TEST_F(Connected, ConnectedThreadsSnapshotCodes) {
    const SnapshotCase cases[] = {
        {"frame", "", 0, true},
        {"no frame", R"({"device": {"snapshot": "empty"}})", 11, false},
        {"no video channel", R"({"device": {"videoSource": false}})", 8, false},
        {"driver fails", R"({"device": {"snapshot": "failed", "snapshotCode": 262}})", 262, false},
        {"connect fails", R"({"device": {"connect": "fail", "connectCode": 260}})", 260, false},
    };
    for (const SnapshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestProbe::clear();
        log_.clear();
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        withCamera(c.scenario);
        auto wrapper = make();
        Inbox<std::pair<long, RepositoryWrapper::FramePtr>> results;
        wrapper->makeSnapshot("admin", "secret", camera("192.0.2.5"),
                              [&](long code, RepositoryWrapper::FramePtr frame) {
                                  results.put({code, frame});
                              });
        ASSERT_TRUE(results.waitFor(1));
        ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "device.Destroy"));
        RepositoryWrapper::FramePtr frame = results.values()[0].second;
        EXPECT_EQ(results.values()[0].first, c.code);
        EXPECT_EQ(static_cast<bool>(frame), c.frame);
        if (frame) {
            // The operation is gone; the caller's copy is the last one.
            EXPECT_EQ(frame.use_count(), 2); // the inbox and this copy
            EXPECT_EQ(TestProbe::details(OrlanTest::TEST_DRIVER, "video.Frame"),
                      std::vector<std::string>{TestProbe::pointerText(frame.get())});
        }
        EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "device.Disconnect"), 1u);
        wrapper.reset();
    }
    EXPECT_TRUE(log_.contains("Device connect failed. Result:260"));
    EXPECT_TRUE(log_.contains("Try disconnect."));
}

TEST_F(Connected, ConnectedThreadsSilentDeviceTimesOutAndIsReleased) {
    withCamera(R"({"device": {"byAddress": {"192.0.2.6": {"connect": "silent"},
                                            "192.0.2.7": {"disconnect": "silent"}}}})");
    AccessPeriods periods = quick();
    periods.snapshotLimit = std::chrono::milliseconds(200);
    periods.disconnectLimit = std::chrono::milliseconds(200);
    auto wrapper = make(periods);
    Inbox<std::pair<std::string, long>> results;
    wrapper->makeSnapshot("admin", "secret", camera("192.0.2.6"), [&](long code, RepositoryWrapper::FramePtr) {
        results.put({"silent", code});
    });
    wrapper->makeSnapshot("admin", "secret", camera("192.0.2.7"), [&](long code, RepositoryWrapper::FramePtr) {
        results.put({"no disconnected", code});
    });
    ASSERT_TRUE(results.waitFor(2));
    ASSERT_TRUE(TestProbe::waitFor(OrlanTest::TEST_DRIVER, "device.Destroy", 2));
    std::vector<std::pair<std::string, long>> values = results.values();
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::pair<std::string, long>>{{"no disconnected", 0}, {"silent", 256}}));
    const std::vector<OrlanTest::LogEntry> entries = log_.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const OrlanTest::LogEntry& entry) {
        return entry.level == LOG_LEVEL_ERROR && entry.text == "Device operation timed out.";
    }));
}

TEST_F(Connected, ConnectedThreadsADeviceWithoutGrabberReports1AndConnectsNothing) {
    withCamera("");
    auto wrapper = make();
    Inbox<long> codes;
    wrapper->upgradeFirmware("admin", "secret", "/fw", {camera("192.0.2.1"), row("Not.Listed", CAMERA, "192.0.2.2")},
                             [&](long code) { codes.put(code); });
    ASSERT_TRUE(codes.waitFor(1));
    EXPECT_EQ(codes.values()[0], 1);
    wrapper.reset();
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "device.Connect"), 0u);
    EXPECT_TRUE(log_.contains("Driver does not load or device list is empty. DriverName: \"Not.Listed\""));
}

TEST_F(Connected, ConnectedThreadsUnknownModelFallsBackToTheFirstModelWithAWarning) {
    withCamera("");
    auto wrapper = make();
    Inbox<long> codes;
    wrapper->uploadApplication("admin", "secret", "{}", {row(OrlanTest::TEST_DRIVER, "TD-UNKNOWN", "192.0.2.1")},
                               [&](long code) { codes.put(code); });
    ASSERT_TRUE(codes.waitFor(1));
    EXPECT_NE(codes.values()[0], 0);
    EXPECT_EQ(TestProbe::details(OrlanTest::TEST_DRIVER, "device.Create"), std::vector<std::string>{"Acme|TD-1|1.0"});
    EXPECT_TRUE(log_.contains("No model entry for \"TD-UNKNOWN\"; using \"TD-1\""));
}

TEST_F(Connected, ConnectedThreadsTheConnectLineNeverHoldsThePassword) {
    withCamera("");
    auto wrapper = make();
    Inbox<long> codes;
    wrapper->upgradeFirmware("operator", "pa55-w0rd", "/fw", {camera("192.0.2.8")},
                             [&](long code) { codes.put(code); });
    wrapper->upgradeFirmware("bad:user", "pa55-w0rd", "/fw", {camera("192.0.2.8")},
                             [&](long code) { codes.put(code); });
    ASSERT_TRUE(codes.waitFor(2));
    std::vector<long> values = codes.values();
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<long>{0, 10}));
    EXPECT_TRUE(log_.contains("Try connect. ConnectionStr:\"192.0.2.8:80:operator\""));
    for (const std::string& text : log_.texts())
        EXPECT_EQ(text.find("pa55-w0rd"), std::string::npos) << text;
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "device.Connect"), 1u);
}

} // namespace

} // namespace AccessTest
