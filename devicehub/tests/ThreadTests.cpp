// Where the host's threads, the drivers' threads and the hub's worker meet.
// These also run under ThreadSanitizer.
#include <thread>

#include <gtest/gtest.h>

#include "DeviceHubImpl.h"
#include "HubFixture.h"

namespace HubTest {
namespace {

std::string manyResults(int drivers, int devices) {
    std::string results;
    for (int i = 0; i < devices; ++i) {
        // Seventeen characters and the terminating NUL. The masks below keep each number to two
        // hex digits, so the text always fits; from 256 devices on, the MACs would repeat.
        char mac[18];
        std::snprintf(mac, sizeof mac, "00:11:22:33:%02x:%02x", drivers & 0xff, i & 0xff);
        results += std::string(results.empty() ? "" : ",") + R"({"model": "M", "ip": "192.0.2.)" +
                   std::to_string(i % 250) + R"(", "mac": ")" + mac + "\"}";
    }
    return results;
}

class HubThreads : public ::testing::Test {
protected:
    // The probe's records outlive a single hub, and the tests compare exact counts, so each test
    // starts from none.
    HubThreads() { TestProbe::clear(); }
    // The settings live in the fixture because the hub gets only a raw pointer to them; the
    // returned hub is a local of the test and dies before the fixture does. Tests fill the driver
    // folder and the registry before calling this.
    std::unique_ptr<MMD::DeviceHub> start(MMD::DeviceHubOptions options = MMD::DeviceHubOptions()) {
        settings = std::make_unique<Settings>(&log, folder.path());
        auto hub = std::make_unique<MMD::DeviceHub>(settings.get(), std::move(options));
        EXPECT_TRUE(hub->initialize());
        return hub;
    }
    Registry registry;
    DriverFolder folder;
    OrlanTest::RecordingLogger log{1};
    // Declared last, so destroyed first, while the logger it points to still exists.
    std::unique_ptr<Settings> settings;
};

TEST_F(HubThreads, ConcurrentReportsReachTheHostOncePerForm) {
    for (int d = 0; d < 4; ++d)
        folder.add({"d" + std::to_string(d),
                    "D" + std::to_string(d),
                    "1.0.0",
                    {{{"Acme", "TD-1", {"1.0"}}}},
                    R"({"search": {"rounds": 3, "results": [)" + manyResults(d, 40) + "]}}"});
    auto hub = start();
    SearchHandler handler;
    hub->StartSearch(&handler, false);
    ASSERT_TRUE(handler.waitFor("SearchFinished"));
    // Lets the worker finish what is queued before the exact count, so that a surplus report would
    // be seen.
    hub->flushWorker();
    // Four drivers with 40 devices each, plus SearchFinished: 161. The three rounds send 480
    // results, so the repeats must not reach the host.
    EXPECT_EQ(handler.reports().size(), 4u * 40u + 1u);
    EXPECT_EQ(hub->knownResults(), 160u);
}

TEST_F(HubThreads, StopSearchMeetsReportsAndRouting) {
    for (int d = 0; d < 3; ++d)
        folder.add({"d" + std::to_string(d),
                    "D" + std::to_string(d),
                    "1.0.0",
                    {{{"Acme", "TD-1", {"1.0"}}}},
                    R"({"search": {"rounds": 50, "end": "none", "results": [)" + manyResults(d, 20) + "]}}"});
    // Requests that come after the stop wait only briefly for a restart that never comes.
    MMD::DeviceHubOptions options;
    options.routeWait = std::chrono::milliseconds(1);
    auto hub = start(options);
    for (int round = 0; round < 5; ++round) {
        SearchHandler handler;
        hub->StartSearch(&handler, true);
        // The round goes on once the search is known to be running, or has already ended.
        ASSERT_TRUE(handler.waitFor("Found D1 M 192.0.2.0") || handler.count("SearchFinished") > 0);
        MMD::IpDeviceSearchResult device;
        device.driverName = "D1";
        // Only the router thread appends to this, and it is read after the join, so it needs no
        // lock.
        std::vector<std::unique_ptr<DriverTest::ActionHandler>> answers;
        std::thread router([&] {
            for (int i = 0; i < 20; ++i) {
                answers.push_back(std::make_unique<DriverTest::ActionHandler>());
                hub->ActivateDevice("", "", &device, answers.back().get());
            }
        });
        // Runs while the router is still sending, so some requests may meet a running search and
        // others a stopped one; each must be answered all the same.
        hub->StopSearch();
        router.join();
        hub->flushWorker();
        for (auto& answer : answers)
            ASSERT_TRUE(answer->waitFor("Finished"));
        EXPECT_EQ(handler.count("SearchFinished"), 1u);
    }
    // Three drivers over five rounds: every search that was made has also been destroyed.
    EXPECT_EQ(TestProbe::count("", "search.Destroy"), 15u);
}

// A Refresh while one driver's stop hangs: the other driver searches again at once, and the slow one starts once
// its own stop has ended (never beside its old search).
TEST_F(HubThreads, OneDriversSlowStopDelaysNoOtherDriversStart) {
    // "Held" comes first in the hub's order, so its stop is the first one asked for.
    folder.add({"held",
                "Held",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}}},
                R"({"search": {"results": [{"model": "M", "ip": "192.0.2.1"}], "end": "none"}})"});
    folder.add({"quick",
                "Quick",
                "1.0.0",
                {{{"Acme", "TD-1", {"1.0"}}}},
                R"({"search": {"results": [{"model": "M", "ip": "192.0.2.2"}], "end": "none"}})"});
    auto hub = start();
    SearchHandler first;
    hub->StartSearch(&first, true);
    ASSERT_TRUE(first.waitFor("Found Held M 192.0.2.1") && first.waitFor("Found Quick M 192.0.2.2"));
    TestProbe::hold("held", "search.Stop");
    hub->StopSearch();
    // Waits until the plug-in is really inside its held Stop; otherwise the second search could
    // begin before there was a slow stop to meet.
    ASSERT_TRUE(TestProbe::waitFor("held", "held"));
    SearchHandler second;
    hub->StartSearch(&second, true);
    EXPECT_TRUE(second.waitFor("Found Quick M 192.0.2.2"));
    // Still the first search's Start only. With no "released" event yet, Quick's result above
    // cannot have come from the hold ending.
    EXPECT_EQ(TestProbe::count("held", "search.Start"), 1u);
    EXPECT_EQ(TestProbe::count("held", "released"), 0u);
    TestProbe::release("held", "search.Stop");
    EXPECT_TRUE(second.waitFor("Found Held M 192.0.2.1"));
    const std::vector<std::string> steps = [] {
        std::vector<std::string> whats;
        // Keeps the search's life cycle only: the hold's own events lack the prefix, and result
        // reports are left out.
        for (const auto& event : TestProbe::events("held"))
            if (event.what.compare(0, 7, "search.") == 0 && event.what != "search.Reported")
                whats.push_back(event.what);
        return whats;
    }();
    // The new search is made at once; it starts once the old one is gone.
    EXPECT_EQ(steps, (std::vector<std::string>{"search.Create", "search.Start", "search.Stop", "search.Create",
                                               "search.Destroy", "search.Start"}));
    // Both handlers are declared after the hub and so die before it; the running search is stopped
    // while they still exist.
    hub->StopSearch();
}

TEST_F(HubThreads, ManyToolsAndRequestsEachEndOnce) {
    for (int d = 0; d < 4; ++d)
        folder.add({"d" + std::to_string(d),
                    "D" + std::to_string(d),
                    "1.0.0",
                    {{{"Acme", "TD-1", {"1.0"}}}},
                    d % 2 ? R"({"autodetect": {"answer": "failed"}})" : R"({"autodetect": {}})"});
    auto hub = start();
    const int requests = 8;
    // Sized up front, so the addresses handed to the hub stay valid.
    std::vector<AutodetectHandler> handlers(2);
    std::vector<std::thread> hosts;
    for (int t = 0; t < 2; ++t)
        hosts.emplace_back([&, t] {
            // The thread captures t by value, since the loop moves on while the thread runs. Both
            // threads ask for the same addresses, yet each handler must get its own answers.
            for (int r = 0; r < requests; ++r)
                hub->StartAutodetect(&handlers[t], ("192.0.2." + std::to_string(r)).c_str());
        });
    for (auto& host : hosts)
        host.join();
    for (auto& handler : handlers) {
        ASSERT_TRUE(handler.waitFor("AutodetectFinished", requests));
        hub->flushWorker();
        EXPECT_EQ(handler.count("AutodetectFinished"), static_cast<size_t>(requests));
        // Drivers 1 and 3 of the four answer "failed", so each handler sees 2 * 8 = 16 failures.
        EXPECT_EQ(handler.count("Failed"), 2u * requests);
    }
    hub->flushWorker();
    EXPECT_EQ(hub->autodetectJobs(), 0u);
    // Four drivers, two handlers and eight requests make 64 autodetects, each destroyed.
    EXPECT_EQ(TestProbe::count("", "autodetect.Destroy"), 4u * 2 * requests);
}

TEST_F(HubThreads, UnloadTimerMeetsDeviceCreation) {
    registry.unloadTimeout("1");
    folder.add({"a", "A", "1.0.0", {{{"Acme", "TD-1", {"1.0"}}}}, R"({"autodetect": {"answer": "failed"}})"});
    MMD::DeviceHubOptions options;
    // A period this short lets the unload timer fire many times among the requests and the device
    // creation below.
    options.unloadPeriod = std::chrono::milliseconds(1);
    auto hub = start(options);
    const GDRV::Version version = hub->drivers().at(0)->version;
    AutodetectHandler handler;
    for (int i = 0; i < 5; ++i)
        hub->StartAutodetect(&handler, "192.0.2.1");
    DriverTest::DeviceHandler deviceHandler;
    GDRV::IDevice* device = hub->CreateDevice(&deviceHandler, "Acme", "TD-1", "1.0", "A", version);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(handler.waitFor("AutodetectFinished", 5));
    hub->flushWorker();
    // Once a device exists, its driver stays.
    device->Destroy();
    for (int i = 0; i < 3; ++i)
        hub->StartAutodetect(&handler, "192.0.2.1");
    // The handler's count runs on from the first five requests: 5 + 3 = 8.
    ASSERT_TRUE(handler.waitFor("AutodetectFinished", 8));
    hub->flushWorker();
    EXPECT_GE(TestProbe::count("a", "initModule"), 1u);
    // However often the driver was unloaded before the device existed, one load remains without
    // its unload: three initModule calls, say, would go with two finiModule calls.
    EXPECT_EQ(TestProbe::count("a", "initModule"), TestProbe::count("a", "finiModule") + 1);
}

} // namespace
} // namespace HubTest
