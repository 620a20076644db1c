// The event road as the desktop program walks it: DeviceHub loads the plug-in from a driver folder, and the
// Grabber's generic I/O device hears the fake device's inputs and relays through the device's own event source, the
// pull point ("eventSource" 1) or the RTSP metadata track of gst-rtsp-server ("eventSource" 0), and hears a lost
// feed once.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "DriverInterfaces.h"
#include "Grabber.h"
#include "PluginCopy.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "RepoLoader.h"
#include "RtspPeers.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "TlsFront.h"
#include "WaitUntil.h"
#include "grabber/IODevice.h" // the Grabber's, not the driver's of the same name
#include "onvif/tests/EventTestSupport.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

const char* const INPUT_TOPIC = "tns1:Device/Trigger/DigitalInput";

// DeviceHub on a driver folder holding the shipped plug-in and its description; ends before the test does.
class Hub {
public:
    Hub() : drivers_("onvif-event-drivers"), settings_(&log_, drivers_.path()) {
        OrlanTest::installPlugin(ONVIF_PLUGIN_FOLDER, "Orlan.OnvifWrapper", drivers_.path());
        if (!library_.loaded() || !library_.initialize(&settings_))
            return;
        initialized_ = true;
        library_.get()->EnumerateDeviceInfo(&row_, true);
        GDRV::RepoLoader loader(nullptr);
        if (row_.repository.empty() || loader.load(row_.repository.c_str(), driver_) != 0)
            return;
        for (const GDRV::DeviceInfo& type : driver_.devices)
            if (!type.models.empty() && type.models.front().name == "generic")
                generic_ = &type;
        ready_ = generic_ != nullptr;
    }
    ~Hub() {
        if (initialized_)
            library_.finalize();
    }
    bool ready() const { return ready_; }
    OrlanTest::RecordingLogger& log() { return log_; }

    // A Grabber connected to the fake, or empty.
    boost::shared_ptr<Grabber> connect(const OnvifFake::FakeDevice& fake) {
        return connect("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret");
    }
    boost::shared_ptr<Grabber> connect(const std::string& connection) {
        auto grabber = boost::make_shared<Grabber>(generic_, &driver_);
        GDRV::IDevice* device =
            library_.get()->CreateDevice(grabber.get(), "ONVIF", "generic", "", "Orlan.OnvifWrapper", row_.version);
        if (!device)
            return {};
        grabber->setDevice(device);
        std::promise<void> connected;
        grabber->connected.connect([&] { connected.set_value(); });
        grabber->connect(connection.c_str());
        if (connected.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return {};
        return grabber;
    }

private:
    OrlanTest::RegistryTree registry_;
    OrlanTest::TempFolder drivers_;
    OrlanTest::RecordingLogger log_;
    OrlanTest::HubSettings settings_;
    OrlanTest::DeviceHubLibrary library_{ONVIF_DEVICEHUB_LIBRARY};
    bool initialized_ = false;
    OrlanTest::DriverRow row_{"Orlan.OnvifWrapper", "ONVIF", "generic"};
    GDRV::DriverInfo driver_;
    const GDRV::DeviceInfo* generic_ = nullptr;
    bool ready_ = false;
};

// Sets device parameters through the device's adjuster and waits for the batch's answer.
template <class Value> long applyToDevice(Grabber& grabber, const char* name, Value value) {
    auto* adjuster = static_cast<IAsyncAdjuster*>(grabber.device()->QueryContract(contractKey<IAsyncAdjuster>()));
    if (!adjuster)
        return -1;
    const long accepted = adjuster->SetValue(name, value);
    if (accepted != 0)
        return accepted;
    std::promise<boost::system::error_code> finished;
    grabber.actionFinished.connect([&](boost::system::error_code code) { finished.set_value(code); });
    grabber.applySettings();
    auto code = finished.get_future();
    if (code.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return -2;
    return code.get().value();
}

// What the Grabber's I/O device heard, in order.
class Heard {
public:
    explicit Heard(IODeviceGeneric& io) {
        io.inputStateChanged.connect([this](int ray, bool state) { add(inputs_, {ray, state}); });
        io.outputStateChanged.connect([this](int relay, bool state) { add(outputs_, {relay, state}); });
        io.signalLost.connect([this] {
            std::lock_guard<std::mutex> guard(lock_);
            ++lost_;
            changed_.notify_all();
        });
    }
    using Change = std::pair<int, bool>;
    bool waitForInput(Change change) {
        return waitFor([&] { return has(inputs_, change); });
    }
    bool waitForOutput(Change change) {
        return waitFor([&] { return has(outputs_, change); });
    }
    bool waitForLost(int n) {
        return waitFor([&] { return lost_ >= n; });
    }
    int lost() {
        std::lock_guard<std::mutex> guard(lock_);
        return lost_;
    }
    std::vector<Change> inputs() {
        std::lock_guard<std::mutex> guard(lock_);
        return inputs_;
    }

private:
    void add(std::vector<Change>& list, Change change) {
        std::lock_guard<std::mutex> guard(lock_);
        list.push_back(change);
        changed_.notify_all();
    }
    static bool has(const std::vector<Change>& list, Change change) {
        return std::find(list.begin(), list.end(), change) != list.end();
    }
    template <class Condition> bool waitFor(Condition condition) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), condition);
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Change> inputs_, outputs_;
    int lost_ = 0;
};

std::vector<OnvifFake::RequestRecord> answered(const OnvifFake::FakeDevice& fake, const std::string& operation) {
    std::vector<OnvifFake::RequestRecord> out;
    for (const auto& r : fake.requests())
        if (r.operation == operation && r.status == 200)
            out.push_back(r);
    return out;
}

// The requests that passed the credential check, refused or not. The bindings of one device share its Digest nonce
// and their counts may reach the device out of order; the device then calls one a replay and challenges it.
std::vector<OnvifFake::RequestRecord> authenticated(const OnvifFake::FakeDevice& fake, const std::string& operation) {
    std::vector<OnvifFake::RequestRecord> out;
    for (const auto& r : fake.requests())
        if (r.operation == operation && r.authentication != "none")
            out.push_back(r);
    return out;
}

// The event world with two relays.
std::string eventRoadWorld(const std::string& streamUri, const std::string& extra = "") {
    return EventTest::eventWorld(streamUri, R"(, "relays": ["R1", "R2"])" + extra);
}

// A metadata track sending one fixture's document every 50 ms.
std::unique_ptr<GstServer> metadataPeer(const std::string& fixture, unsigned short port = 0) {
    return std::make_unique<GstServer>(
        std::string(), std::string(), false, nullptr, port,
        std::vector<std::string>{"GST_RTSP_METADATA=" + std::string(ONVIF_METADATA_FIXTURES) + "/" + fixture,
                                 "GST_RTSP_METADATA_PERIOD=50"});
}

// The sessions the peer sent documents on: each starts its count at one.
std::size_t sessionsPlayed(const GstServer& peer) {
    const std::string out = peer.output();
    std::size_t n = 0;
    for (std::size_t at = out.find("\ndocument 1\n"); at != std::string::npos; at = out.find("\ndocument 1\n", at + 1))
        ++n;
    return n;
}

struct PullCase {
    const char* name;
    bool refusesUnsubscribe;
    // The device drops its nonces before the stop, so the stop's Unsubscribe meets a Digest challenge first.
    bool challengesTheStop;
};

// ctest lists a case with its parameter: the name, not the struct's bytes.
void PrintTo(const PullCase& c, std::ostream* out) {
    *out << c.name;
}

// Pull point: input and relay notifications reach the host; three failed pulls in a row are one lost signal and a
// new subscription; a stop while a pull waits on the device ends it with the Unsubscribe. A device that refuses the
// Unsubscribe keeps its poll waiting: only the plug-in's watchdog ends the pull then.
class EventRoadPull : public ::testing::TestWithParam<PullCase> {};

TEST_P(EventRoadPull, InputRelayLostFeedAndStopThroughTheHub) {
    const bool refusesUnsubscribe = GetParam().refusesUnsubscribe;
    Hub hub;
    ASSERT_TRUE(hub.ready());
    const std::string refusal = refusesUnsubscribe ? R"(, "Unsubscribe": {"code": "Receiver"})" : "";
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(
        eventRoadWorld("rtsp://127.0.0.1:1/none",
                       R"(, "inject": {"PullMessages": {"code": "Receiver", "times": 3})" + refusal + "}")));
    boost::shared_ptr<Grabber> grabber = hub.connect(fake);
    ASSERT_TRUE(grabber);
    ASSERT_EQ(applyToDevice(*grabber, "eventSource", 1), 0);
    boost::shared_ptr<IODeviceGeneric> io = grabber->createIODeviceGeneric(0);
    ASSERT_TRUE(io);
    Heard heard(*io);
    io->start();

    ASSERT_TRUE(heard.waitForLost(1));
    ASSERT_TRUE(OrlanTest::waitUntil(
        [&] {
            const auto subs = fake.subscriptions();
            return subs.size() == 2 && subs.back().active && subs.back().pulls >= 1;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(fake.subscriptions().front().active, refusesUnsubscribe);

    fake.pushEvent(INPUT_TOPIC, {{"InputToken", "DI0"}}, {}, {{"LogicalState", "true"}});
    EXPECT_TRUE(heard.waitForInput({0, true}));
    // A relay notification names the relay's token, which the channel learns on its own worker while the events
    // come: once both relays have their mode, it knows them.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return answered(fake, "SetRelayOutputSettings").size() == 2; }));
    fake.pushEvent("tns1:Device/Trigger/Relay", {{"RelayToken", "R2"}}, {}, {{"LogicalState", "active"}});
    EXPECT_TRUE(heard.waitForOutput({1, true}));
    EXPECT_EQ(heard.lost(), 1);

    // The next pull waits on the device (nothing queued, up to 30 s) when the host stops. It may have come before
    // the host heard the relay, so the test waits for a pull that waits, not for one more pull.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return fake.subscriptions().back().pulling; }));
    if (GetParam().challengesTheStop)
        fake.expireNonces();
    io->stop();
    // One Unsubscribe per subscription; a challenged one is sent again, so the device's answers are counted.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return authenticated(fake, "Unsubscribe").size() == 2; }));
    if (GetParam().challengesTheStop) { // the row met the challenge it is for
        const auto ops = fake.requests();
        EXPECT_GT(std::count_if(ops.begin(), ops.end(),
                                [](const OnvifFake::RequestRecord& r) { return r.operation == "Unsubscribe"; }),
                  2);
    }
    EXPECT_EQ(fake.subscriptions().back().active, refusesUnsubscribe);
    EXPECT_EQ(answered(fake, "CreatePullPointSubscription").size(), 2u);
    // The cut pull holds nothing: the device goes long before the device would have answered the poll (30 s).
    io.reset();
    auto released = std::async(std::launch::async, [&] { grabber.reset(); });
    EXPECT_EQ(released.wait_for(std::chrono::seconds(15)), std::future_status::ready);
}

INSTANTIATE_TEST_SUITE_P(, EventRoadPull,
                         ::testing::Values(PullCase{"UnsubscribeAnswered", false, false},
                                           PullCase{"UnsubscribeRefused", true, false},
                                           PullCase{"ChallengedUnsubscribeAnswered", false, true},
                                           PullCase{"ChallengedUnsubscribeRefused", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Over https (lighttpd in front of the device) a stop while a pull waits in the TLS read cuts it (the device refuses
// the Unsubscribe, so its poll goes on waiting): OpenSSL's alert on the shut socket raises no SIGPIPE, which would
// end this process (it installs no handler) with exit 141.
TEST(EventRoad, PullPointStopOverHttps) {
    Hub hub;
    ASSERT_TRUE(hub.ready());
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(
        eventRoadWorld("rtsp://127.0.0.1:1/none", R"(, "inject": {"Unsubscribe": {"code": "Receiver"}})")));
    OnvifTest::TlsFront front(fake.port());
    boost::shared_ptr<Grabber> grabber =
        hub.connect("https://127.0.0.1:" + std::to_string(front.peer.port()) + ":admin:secret");
    ASSERT_TRUE(grabber) << front.peer.errorLog();
    ASSERT_EQ(applyToDevice(*grabber, "eventSource", 1), 0);
    boost::shared_ptr<IODeviceGeneric> io = grabber->createIODeviceGeneric(0);
    ASSERT_TRUE(io);
    io->start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] {
        const auto subs = fake.subscriptions();
        return !subs.empty() && subs.back().pulling;
    }));
    io->stop();
    io.reset();
    auto released = std::async(std::launch::async, [&] { grabber.reset(); });
    EXPECT_EQ(released.wait_for(std::chrono::seconds(15)), std::future_status::ready);
}

// A Digest-only camera refuses a relay switch above the account's level: the host hears the refusal, and after the
// camera's next nonce expiry the switch goes through by Digest, without a reconnect.
TEST(EventRoad, RefusedRelaySwitchCostsTheDeviceNoScheme) {
    Hub hub;
    ASSERT_TRUE(hub.ready());
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(
        eventRoadWorld("rtsp://127.0.0.1:1/none", R"(, "inject": {"SetRelayOutputState": {"code": "Sender",
            "subcodes": ["ter:NotAuthorized"], "reason": "Sender not authorized", "status": 400, "times": 1}})")));
    boost::shared_ptr<Grabber> grabber = hub.connect(fake);
    ASSERT_TRUE(grabber);
    ASSERT_EQ(applyToDevice(*grabber, "eventSource", 1), 0);
    boost::shared_ptr<IODeviceGeneric> io = grabber->createIODeviceGeneric(0);
    ASSERT_TRUE(io);
    io->start();
    const auto switchOn = [&] {
        std::promise<boost::system::error_code> switched;
        io->actionFinished.connect([&](boost::system::error_code code) { switched.set_value(code); });
        io->setRelayStatus(1, true);
        auto code = switched.get_future();
        return code.wait_for(std::chrono::seconds(20)) == std::future_status::ready ? code.get().value() : -2;
    };
    EXPECT_EQ(switchOn(), QRN8::ERR_AUTHORIZATION_FAILED);
    fake.expireNonces();
    EXPECT_EQ(switchOn(), 0);
    EXPECT_EQ(fake.world().relays[1].state, "active");
    io->stop();
    io.reset();
    grabber.reset();
}

// Metadata stream: the input from the peer's documents; "tcp" restarts the session over TCP; a killed peer is one
// lost signal, and the peer back on its port brings the inputs back.
TEST(EventRoad, MetadataStreamThroughTheHub) {
    Hub hub;
    ASSERT_TRUE(hub.ready());
    std::unique_ptr<GstServer> peer = metadataPeer("input.xml");
    const unsigned short port = peer->port();
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(eventRoadWorld(peer->url())));
    boost::shared_ptr<Grabber> grabber = hub.connect(fake);
    ASSERT_TRUE(grabber);
    ASSERT_EQ(applyToDevice(*grabber, "eventSource", 0), 0);
    boost::shared_ptr<IODeviceGeneric> io = grabber->createIODeviceGeneric(0);
    ASSERT_TRUE(io);
    Heard heard(*io);
    io->start();
    ASSERT_TRUE(heard.waitForInput({0, true}));
    EXPECT_TRUE(hub.log().contains("OnvifUtil: setting transport protocol for metadata stream: udp"));
    EXPECT_TRUE(fake.subscriptions().empty());

    const std::size_t viaTcp = hub.log().count("OnvifUtil: setting transport protocol for metadata stream: tcp");
    ASSERT_EQ(applyToDevice(*grabber, "metadataTransportProtocol", "tcp"), 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] {
        return hub.log().count("OnvifUtil: setting transport protocol for metadata stream: tcp") == viaTcp + 1;
    }));
    // The new session plays: the peer's documents count from one again.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return sessionsPlayed(*peer) == 2; }));
    EXPECT_EQ(heard.lost(), 0);
    peer.reset();
    ASSERT_TRUE(heard.waitForLost(1));
    peer = metadataPeer("input-off.xml", port);
    EXPECT_TRUE(heard.waitForInput({0, false}));
    EXPECT_EQ(heard.lost(), 1);
    EXPECT_GE(hub.log().count("OnvifUtil: setting transport protocol for metadata stream: tcp"), viaTcp + 2);
    EXPECT_EQ(hub.log().count("OnvifUtil: setting transport protocol for metadata stream: udp"), 1u);
    io->stop();
    io.reset();
    grabber.reset();
}

} // namespace
