// The pull point against the fake device: creation and its retries, the pull loop and its emissions on the worker,
// renewal, re-creation after the third failure, reference parameters, the address rewrite, and the stops that end
// a long poll.
#include <atomic>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "RtspPeers.h"
#include "WaitUntil.h"
#include "onvif/MetadataSource.h"
#include "onvif/PullPoint.h"
#include "onvif/tests/EventTestSupport.h"
#include "soapH.h"

namespace {

using EventTest::Consumer;
using EventTest::countOf;
using OnvifFake::FakeDevice;
using OnvifFake::World;

const char* const PULLED_INPUT_TOPIC = "tns1:Device/Trigger/DigitalInput";

OnvifUtil::PullPointTiming fast() {
    OnvifUtil::PullPointTiming timing;
    timing.createRetry = boost::posix_time::milliseconds(20);
    timing.watchdogPeriod = std::chrono::milliseconds(20);
    return timing;
}

std::string pullPointWorld(const std::string& events, const std::string& extra = "") {
    return EventTest::eventWorld("rtsp://127.0.0.1:1/none", R"(, "events": )" + events + extra);
}

std::vector<OnvifFake::RequestRecord> recordsOf(const FakeDevice& fake, const std::string& operation) {
    std::vector<OnvifFake::RequestRecord> out;
    for (const auto& r : fake.requests())
        if (r.operation == operation)
            out.push_back(r);
    return out;
}

// The requests the device answered: one racing the Unsubscribe finds no subscription.
std::vector<OnvifFake::RequestRecord> answered(const FakeDevice& fake, const std::string& operation) {
    std::vector<OnvifFake::RequestRecord> out;
    for (const auto& r : recordsOf(fake, operation))
        if (r.status == 200)
            out.push_back(r);
    return out;
}

TEST(PullPoint, SharedByTwoConsumersEmitsOnTheWorkerAndUnsubscribesOnce) {
    EventTest::ModuleLog log;
    FakeDevice fake(World::fromJsonText(pullPointWorld(R"({"maxWaitMs": 2000})")));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    auto source = std::make_shared<OnvifUtil::PullPoint>(device.get(), false, fast());
    source->stop(); // without a start: nothing is sent
    Consumer first(source), second(source);
    first.subscribe();
    second.subscribe();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return !fake.subscriptions().empty(); }));
    fake.pushEvent(PULLED_INPUT_TOPIC, {{"InputToken", "DI0"}}, {}, {{"LogicalState", "true"}});
    fake.pushEvent("tns1:Device/Trigger/Relay", {{"RelayToken", "R0"}}, {}, {{"LogicalState", "active"}});
    ASSERT_TRUE(first.waitForTopics(2));
    ASSERT_TRUE(second.waitForTopics(2));
    EXPECT_EQ(first.topics(), (std::vector<std::string>{PULLED_INPUT_TOPIC, "tns1:Device/Trigger/Relay"}));
    EXPECT_TRUE(first.allOnWorker());
    first.unsubscribe();
    EXPECT_TRUE(fake.subscriptions().front().active);
    second.unsubscribe();
    EXPECT_FALSE(fake.subscriptions().front().active);
    EXPECT_EQ(countOf(fake, "CreatePullPointSubscription"), 1u);
    EXPECT_EQ(countOf(fake, "Unsubscribe"), 1u);
    EXPECT_EQ(countOf(fake, "Renew"), 0u);
    const auto created = recordsOf(fake, "CreatePullPointSubscription");
    EXPECT_EQ(created.front().detail, ""); // no InitialTerminationTime without renew mode
    for (const char* operation : {"PullMessages", "Unsubscribe"})
        for (const auto& r : answered(fake, operation))
            EXPECT_EQ(r.referenceParameters, "echoed") << operation;
    EXPECT_TRUE(first.errors().empty());
}

struct RenewCase {
    const char* name;
    int terminationSeconds, pullTerminationSeconds;
    bool renews;
};

// ctest lists a case with its parameter: the name, not the struct's bytes.
void PrintTo(const RenewCase& c, std::ostream* out) {
    *out << c.name;
}

class PullPointRenewal : public ::testing::TestWithParam<RenewCase> {};

// TT - CT below 40 renews; so does a stored termination time less than 40 s ahead.
TEST_P(PullPointRenewal, RenewsWhenTheSubscriptionEndsWithin40Seconds) {
    const RenewCase& c = GetParam();
    EventTest::ModuleLog log;
    FakeDevice fake(World::fromJsonText(
        pullPointWorld(R"({"maxWaitMs": 50, "terminationSeconds": )" + std::to_string(c.terminationSeconds) +
                       R"(, "pullTerminationSeconds": )" + std::to_string(c.pullTerminationSeconds) + "}")));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    auto source = std::make_shared<OnvifUtil::PullPoint>(device.get(), true, fast());
    Consumer consumer(source);
    consumer.subscribe();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return countOf(fake, "PullMessages") >= 3; }));
    consumer.unsubscribe();
    EXPECT_EQ(recordsOf(fake, "CreatePullPointSubscription").front().detail, "PT1M60S");
    const auto renews = answered(fake, "Renew");
    EXPECT_EQ(!renews.empty(), c.renews);
    for (const auto& r : renews) {
        EXPECT_EQ(r.detail, "PT1M");
        EXPECT_EQ(r.referenceParameters, "echoed");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PullPointRenewal,
                         ::testing::Values(RenewCase{"PullAnswer39", 60, 39, true},
                                           RenewCase{"PullAnswer40", 60, 40, false},
                                           RenewCase{"Stored39", 39, 60, true}),
                         [](const ::testing::TestParamInfo<RenewCase>& info) { return info.param.name; });

// A batch reaches the subscribers before the Renew it calls for is answered; the next batch follows the Renew, and
// each message comes once.
TEST(PullPoint, DeliversABatchBeforeRenewing) {
    EventTest::ModuleLog log;
    FakeDevice fake(World::fromJsonText(pullPointWorld(R"({"maxWaitMs": 10000, "pullTerminationSeconds": 39})")));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    fake.holdRenews(true);
    auto source = std::make_shared<OnvifUtil::PullPoint>(device.get(), true, fast());
    Consumer consumer(source);
    consumer.subscribe();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return !fake.subscriptions().empty(); }));
    fake.pushEvent(PULLED_INPUT_TOPIC, {{"InputToken", "DI0"}}, {}, {{"LogicalState", "true"}});
    ASSERT_TRUE(consumer.waitForTopics(1));
    // Delivered behind the Renew, the batch would have waited for it to time out and re-create (263).
    EXPECT_TRUE(consumer.errors().empty());
    EXPECT_TRUE(answered(fake, "Renew").empty());
    fake.holdRenews(false);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return !answered(fake, "Renew").empty(); }));
    fake.pushEvent("tns1:Device/Trigger/Relay", {{"RelayToken", "R0"}}, {}, {{"LogicalState", "active"}});
    ASSERT_TRUE(consumer.waitForTopics(2));
    consumer.unsubscribe();
    EXPECT_EQ(consumer.topics(), (std::vector<std::string>{PULLED_INPUT_TOPIC, "tns1:Device/Trigger/Relay"}));
    EXPECT_TRUE(consumer.errors().empty());
}

struct PullFailureCase {
    const char* name;
    int faults;
    bool recreates;
};

void PrintTo(const PullFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class PullPointFailures : public ::testing::TestWithParam<PullFailureCase> {};

TEST_P(PullPointFailures, TheThirdFailureInARowRecreatesWith263) {
    const PullFailureCase& c = GetParam();
    EventTest::ModuleLog log;
    FakeDevice fake(World::fromJsonText(
        pullPointWorld(R"({"maxWaitMs": 50}, "inject": {"PullMessages": {"code": "Receiver", "times": )" +
                       std::to_string(c.faults) + "}}")));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    auto source = std::make_shared<OnvifUtil::PullPoint>(device.get(), false, fast());
    Consumer consumer(source);
    consumer.subscribe();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return countOf(fake, "PullMessages") >= 6u; }));
    fake.pushEvent(PULLED_INPUT_TOPIC, {{"InputToken", "DI0"}}, {}, {{"LogicalState", "false"}});
    EXPECT_TRUE(consumer.waitForTopics(1)); // the feed goes on either way
    consumer.unsubscribe();
    EXPECT_EQ(consumer.errors(), c.recreates ? std::vector<long>{263} : std::vector<long>{});
    EXPECT_EQ(countOf(fake, "CreatePullPointSubscription"), c.recreates ? 2u : 1u);
    EXPECT_EQ(countOf(fake, "Unsubscribe"), c.recreates ? 2u : 1u);
    EXPECT_EQ(log.log.count("OnvifUtil SOAP Fault: "), static_cast<std::size_t>(c.faults));
}

INSTANTIATE_TEST_SUITE_P(Table, PullPointFailures,
                         ::testing::Values(PullFailureCase{"TwoThenSuccess", 2, false},
                                           PullFailureCase{"Three", 3, true}),
                         [](const ::testing::TestParamInfo<PullFailureCase>& info) { return info.param.name; });

TEST(PullPoint, CreationIsRetriedWhileUsersRemainAndNeverWithoutEvents) {
    EventTest::ModuleLog log;
    {
        FakeDevice fake(
            World::fromJsonText(pullPointWorld("{}", R"(, "inject": {"CreatePullPointSubscription": {}})")));
        EventTest::ConnectedDevice device(fake);
        ASSERT_TRUE(device.connected());
        auto source = std::make_shared<OnvifUtil::PullPoint>(device.get(), false, fast());
        Consumer consumer(source);
        consumer.subscribe();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return countOf(fake, "CreatePullPointSubscription") >= 3u; }));
        consumer.unsubscribe();
        source.reset();
        const std::size_t attempts = countOf(fake, "CreatePullPointSubscription");
        EXPECT_GE(log.log.count("] SOAP Fault: "), 3u);
        EXPECT_EQ(countOf(fake, "CreatePullPointSubscription"), attempts);
    }
    const std::string noEvents = EventTest::eventWorld("rtsp://127.0.0.1:1/none");
    std::string world = noEvents;
    const std::string events = R"(, "events"])";
    world.replace(world.find(events), events.size(), "]");
    FakeDevice fake(World::fromJsonText(world));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    auto source = std::make_shared<OnvifUtil::PullPoint>(device.get(), false, fast());
    Consumer consumer(source);
    consumer.subscribe();
    ASSERT_TRUE(log.log.waitFor(" Event service is not supported by device! No messages will be read."));
    consumer.unsubscribe();
    EXPECT_EQ(countOf(fake, "CreatePullPointSubscription"), 0u);
}

// The answer names another host: rewritten to the device's by default; kept, with a WARNING, when told so.
TEST(PullPoint, SubscriptionAddressRewrite) {
    for (const bool override : {true, false}) {
        SCOPED_TRACE(override);
        EventTest::ModuleLog log;
        FakeDevice fake(World::fromJsonText(pullPointWorld(R"({"maxWaitMs": 50, "addressHost": "198.51.100.7"})")));
        EventTest::ConnectedDevice device(fake);
        ASSERT_TRUE(device.connected());
        if (!override)
            device->parametersContainer().setPersistentParam("overrideServiceAddress", false);
        auto source = std::make_shared<OnvifUtil::PullPoint>(device.get(), false, fast());
        Consumer consumer(source);
        consumer.subscribe();
        if (override) {
            EXPECT_TRUE(OrlanTest::waitUntil([&] { return countOf(fake, "PullMessages") >= 1u; }));
        } else {
            EXPECT_TRUE(log.log.waitFor("Pull point address names host 198.51.100.7, the device is at 127.0.0.1"));
            EXPECT_TRUE(log.log.waitFor("OnvifUtil SOAP Fault: "));
        }
        consumer.unsubscribe();
        if (!override) {
            EXPECT_EQ(countOf(fake, "PullMessages"), 0u);
        }
    }
}

// The device never ends the poll (an hour's wait, an hour's receive time-out) and refuses the Unsubscribe: only the
// watchdog can end the pending call, so a hang here is the fault.
TEST(PullPointStop, StopDuringALongPollEndsIt) {
    EventTest::ModuleLog log;
    FakeDevice fake(World::fromJsonText(
        pullPointWorld(R"({"maxWaitMs": 3600000})", R"(, "inject": {"Unsubscribe": {"code": "Receiver"}})")));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    OnvifUtil::PullPointTiming timing = fast();
    timing.receiveTimeoutSeconds = 3600;
    auto source = std::make_shared<OnvifUtil::PullPoint>(device.get(), false, timing);
    Consumer consumer(source);
    consumer.subscribe();
    ASSERT_TRUE(OrlanTest::waitUntil([&] {
        const auto subs = fake.subscriptions();
        return !subs.empty() && subs.front().pulls == 1;
    }));
    consumer.unsubscribe();
    EXPECT_TRUE(log.log.waitFor(" Stop receiving events from pull point with adress "));
    source.reset(); // joins the pull thread: returns once the watchdog has aborted the call
    EXPECT_EQ(log.log.count("OnvifUtil SOAP Fault: "), 0u); // an aborted pull is neither logged nor counted
}

// shutdown from the device's thread while the worker creates: every subscription made is removed again.
TEST(PullPointStop, ShutdownRacingCreation) {
    EventTest::ModuleLog log;
    FakeDevice fake(World::fromJsonText(pullPointWorld(R"({"maxWaitMs": 3600000})")));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    OnvifUtil::PullPointTiming timing = fast();
    timing.receiveTimeoutSeconds = 3600;
    for (int round = 0; round < 5; ++round) {
        auto source = std::make_shared<OnvifUtil::PullPoint>(device.get(), false, timing);
        Consumer consumer(source);
        consumer.subscribe();
        std::thread device([&] { source->shutdown(); });
        device.join();
        consumer.unsubscribe();
        source.reset();
    }
    for (const auto& sub : fake.subscriptions())
        EXPECT_FALSE(sub.active) << sub.path;
}

// The device's own factory: "eventSource" 1 gives the shared pull point, 0 the metadata source of the video source;
// the same input reaches a consumer either way, and switching or disconnecting shuts the old source down.
TEST(DeviceEventSources, TheDefaultFactoryMakesBothSources) {
    EventTest::ModuleLog log;
    GstServer peer(
        std::string(), std::string(), false, nullptr, 0,
        {"GST_RTSP_METADATA=" + std::string(ONVIF_METADATA_FIXTURES) + "/input.xml", "GST_RTSP_METADATA_PERIOD=50"});
    FakeDevice fake(World::fromJsonText(EventTest::eventWorld(peer.url(), R"(, "events": {"maxWaitMs": 100})")));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    device->parametersContainer().setPersistentParam("eventSource", 1);
    auto pull = device->eventSource(0);
    ASSERT_TRUE(std::dynamic_pointer_cast<OnvifUtil::PullPoint>(pull));
    EXPECT_EQ(device->eventSource(1), pull);
    {
        Consumer consumer(pull);
        consumer.subscribe();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return !fake.subscriptions().empty(); }));
        fake.pushEvent(PULLED_INPUT_TOPIC, {{"InputToken", "DI0"}}, {}, {{"LogicalState", "true"}});
        ASSERT_TRUE(consumer.waitForTopics(1));
        EXPECT_EQ(consumer.topics().front(), PULLED_INPUT_TOPIC);

        device->parametersContainer().setPersistentParam("eventSource", 0);
        auto metadata = device->eventSource(0);
        ASSERT_TRUE(std::dynamic_pointer_cast<OnvifUtil::MetadataSource>(metadata));
        // The pull point was shut down: its subscription is gone, its late stop is accepted.
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return !fake.subscriptions().front().active; }));
        Consumer reader(metadata);
        reader.subscribe();
        ASSERT_TRUE(reader.waitForTopics(1));
        EXPECT_EQ(reader.topics().front(), PULLED_INPUT_TOPIC);
        reader.unsubscribe();
    }
    pull.reset();
    // Each subscription made is removed once; a loaded machine may have recreated the first one on the way.
    EXPECT_GE(countOf(fake, "Unsubscribe"), 1u);
    EXPECT_EQ(countOf(fake, "Unsubscribe"), countOf(fake, "CreatePullPointSubscription"));
    for (const auto& subscription : fake.subscriptions())
        EXPECT_FALSE(subscription.active);
}

// A host may let go of the device without a Disconnect, and the device's sources end with it. Until a source has
// ended, its thread may still use the device's Digest store: a pull the device answers late brings a challenge.
TEST(DeviceEventSources, EndWhileTheDroppedDeviceKeepsItsDigestStore) {
    class StoreReader : public OnvifUtil::BaseEventSource {
    public:
        StoreReader(OnvifUtil::ConnectionPolicyBase& device, bool& found) : device_(device), found_(found) {}
        ~StoreReader() override {
            found_ = device_.digestSession().get().first.hasRealm();
            stopThread();
        }
        void start() override {}
        void stop() override {}
        void shutdown() override {}

    private:
        OnvifUtil::ConnectionPolicyBase& device_;
        bool& found_;
    };
    EventTest::ModuleLog log;
    FakeDevice fake(World::fromJsonText(pullPointWorld("{}")));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    ASSERT_TRUE(device->digestSession().get().first.hasRealm());
    bool found = false;
    device->setEventSourceFactory([&found](OnvifUtil::EventSourceKind, OnvifUtil::ConnectionPolicyBase& owner, int,
                                           bool) { return std::make_shared<StoreReader>(owner, found); });
    device->parametersContainer().setPersistentParam("eventSource", 1);
    ASSERT_TRUE(device->eventSource(0));
    device.drop();
    EXPECT_TRUE(found);
}

} // namespace
