// The I/O device against the fake device and a test event source that publishes notifications gSOAP parsed from
// fixture XML: relay initialisation and its retry, switching relays, and the input and relay topic tables.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "ThreadState.h"
#include "Utility.h"
#include "WaitUntil.h"
#include "onvif/BaseEventSource.h"
#include "onvif/IODevice.h"
#include "onvif/gSoap/SoapWrapper.h"
#include "onvif/tests/PtzFixture.h"
#include "onvif/tests/SourceEndWatch.h"
#include "soapH.h"

namespace {

using OnvifFake::Command;
using OnvifUtil::IODevice;

class TestSource : public OnvifUtil::BaseEventSource {
public:
    ~TestSource() override { stopThread(); }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void shutdown() override {}
    // Parses the notification on the worker, as a real source does, and publishes it there.
    void publish(const std::string& xml) {
        std::promise<void> done;
        boost::asio::post(ioContext(), [&] {
            emit(xml);
            done.set_value();
        });
        done.get_future().wait();
    }
    // Publishes the notifications in one job on the worker, as a pull answer's batch comes, and returns at once.
    void publishBatch(std::vector<std::string> xmls) {
        boost::asio::post(ioContext(), [this, xmls = std::move(xmls)] {
            for (const std::string& xml : xmls)
                emit(xml);
        });
    }
    // Returns once what was posted to the worker before has run.
    void drain() {
        std::promise<void> done;
        boost::asio::post(ioContext(), [&] { done.set_value(); });
        done.get_future().wait();
    }
    void lose(long code) {
        std::promise<void> done;
        boost::asio::post(ioContext(), [&] {
            errorSignal(code);
            done.set_value();
        });
        done.get_future().wait();
    }
    std::atomic<int> starts{0}, stops{0};

private:
    void emit(const std::string& xml) {
        SoapWrapper wrapper(nullptr, SoapWrapper::Logger(nullptr, OnvifUtil::ModuleSettings::instance().logger()), "",
                            nullptr, false, false);
        soap_set_imode(wrapper.soap(), SOAP_DOM_NODE);
        std::istringstream in(xml);
        wrapper.soap()->is = &in;
        wsnt__NotificationMessageHolderType message;
        message.soap_default(wrapper.soap());
        if (soap_read_wsnt__NotificationMessageHolderType(wrapper.soap(), &message) == SOAP_OK)
            notificationSignal(message, wrapper);
        else
            ADD_FAILURE() << "fixture does not parse: " << xml;
    }
};

class Handler : public DriverTest::IODeviceHandler, public QRN8::GDRV::IDigitalOutputHandler {
public:
    void* QueryContract(const char* typeName) override {
        if (QRN8::isContractKey<QRN8::GDRV::IDigitalOutputHandler>(typeName))
            return static_cast<QRN8::GDRV::IDigitalOutputHandler*>(this);
        return DriverTest::IODeviceHandler::QueryContract(typeName);
    }
    const void* QueryConstContract(const char* typeName) const override {
        return const_cast<Handler*>(this)->QueryContract(typeName);
    }
    void OutputStateChanged(QRN8::IContract* source, int relay, bool state) override {
        add("Relay" + std::to_string(relay) + (state ? "=1" : "=0"), source, relay);
    }
};

using IoChannel = std::unique_ptr<IODevice, Destroying>;

using Items = std::vector<std::pair<std::string, std::string>>;

std::string notification(const std::string& topic, const Items& source, const Items& data) {
    auto items = [](const char* list, const Items& values) {
        std::string text = std::string("<tt:") + list + ">";
        for (const auto& v : values)
            text += R"(<tt:SimpleItem Name=")" + v.first + R"(" Value=")" + v.second + R"("/>)";
        return text + "</tt:" + list + ">";
    };
    return R"(<wsnt:NotificationMessage xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2"
        xmlns:tt="http://www.onvif.org/ver10/schema"><wsnt:Topic
        Dialect="http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet">)" +
           topic + R"(</wsnt:Topic><wsnt:Message><tt:Message UtcTime="2026-01-01T00:00:00Z">)" +
           items("Source", source) + items("Data", data) + "</tt:Message></wsnt:Message></wsnt:NotificationMessage>";
}

std::string ioWorld(const std::string& inputs, const std::string& extra = std::string()) {
    std::string w = world(2, R"(, "relays": ["R1", "R2"], "digitalInputs": )" + inputs + extra);
    w.replace(w.find(R"("imaging"])"), 10, R"("imaging", "deviceio"])");
    return w;
}

std::vector<Command> relayCommands(const FakeDevice& fake, const std::string& operation) {
    std::vector<Command> found;
    for (const Command& c : fake.commands())
        if (c.operation == operation)
            found.push_back(c);
    return found;
}

struct IoHost : PtzHost {
    // The process's I/O service held as a hub holds it: a report a channel posts at its Stop runs there, and starts
    // no service of its own that could still be ending as the test process exits.
    boost::shared_ptr<QRN8::Utility::GlobalService> global = QRN8::Utility::GlobalService::instance();
    Device connectWith(const FakeDevice& fake, const std::shared_ptr<TestSource>& source) {
        Device device = connect(fake);
        device->setEventSourceFactory(
            [source](OnvifUtil::EventSourceKind, OnvifUtil::ConnectionPolicyBase&, int, bool) { return source; });
        return device;
    }
};

// Start writes the fixed mode to every relay, then a relay switches and reports through Finished.
TEST(IODeviceRelays, StartInitialisesAndSetRelayStatusSwitches) {
    IoHost host;
    auto source = std::make_shared<TestSource>();
    FakeDevice fake(World::fromJsonText(ioWorld(R"(["DI_1", "DI_2"])")));
    Device device = host.connectWith(fake, source);
    Handler handler;
    IoChannel io(static_cast<IODevice*>(device->CreateIODevice(&handler, 0)));
    ASSERT_TRUE(io);
    EXPECT_EQ(io->rayCount(), 4);
    EXPECT_EQ(io->rayStartNumber(), 1);
    EXPECT_EQ(io->QueryContract(QRN8::contractKey<QRN8::GDRV::IDeviceChannel>()), nullptr);
    // Stopped, the channel refuses at once: a relay never switches at a later, unrelated Start.
    DriverTest::ActionHandler early;
    io->SetRelayStatus(&early, 0, true);
    ASSERT_EQ(early.reports().size(), 1u);
    EXPECT_EQ(early.reports()[0].code, QRN8::ERR_INVALID_STATE);
    io->Start();
    ASSERT_TRUE(handler.waitFor("Started"));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return relayCommands(fake, "SetRelayOutputSettings").size() == 2; }));
    for (const Command& c : relayCommands(fake, "SetRelayOutputSettings")) {
        EXPECT_EQ(c.texts.at("mode"), "Bistable");
        EXPECT_EQ(c.texts.at("delay"), "PT1S");
        EXPECT_EQ(c.texts.at("idle"), "open");
    }
    DriverTest::ActionHandler done;
    io->SetRelayStatus(&done, 1, true);
    io->SetRelayStatus(&done, 5, true);
    ASSERT_TRUE(done.waitFor("Finished", 2));
    EXPECT_EQ(done.reports()[0].code, 0);
    EXPECT_EQ(done.reports()[0].source, static_cast<QRN8::GDRV::IIODevice*>(io.get()));
    EXPECT_EQ(done.reports()[1].code, QRN8::ERR_OUT_OF_RANGE);
    EXPECT_EQ(fake.world().relays[1].state, "active");
    EXPECT_EQ(io->relayStates(), (std::vector<int>{IODevice::Unknown, IODevice::On}));
    EXPECT_EQ(relayCommands(fake, "SetRelayOutputState").size(), 1u);
    EXPECT_EQ(handler.count("Relay1=1"), 0u); // the channel's own switching is not reported
    EXPECT_EQ(source->starts.load(), 1);
    io->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
    EXPECT_EQ(source->stops.load(), 1);
}

// Two injected failures: the third attempt, 20 ms later each, succeeds. Stop during a pending retry runs one more
// attempt and arms none.
TEST(IODeviceRelays, InitialisationRetriesAndStopEndsThem) {
    IoHost host;
    auto source = std::make_shared<TestSource>();
    FakeDevice fake(
        World::fromJsonText(ioWorld("[]", R"(, "inject": {"GetRelayOutputs": {"kind": "fault", "times": 2}})")));
    Device device = host.connectWith(fake, source);
    Handler handler;
    IoChannel io(new IODevice(&handler, 0, device.get(), std::chrono::milliseconds(20)));
    io->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return relayCommands(fake, "SetRelayOutputSettings").size() == 2; }));
    EXPECT_EQ(requestsOf(fake, "GetRelayOutputs"), 3u);
    io->Stop();

    FakeDevice broken(World::fromJsonText(ioWorld("[]", R"(, "inject": {"GetRelayOutputs": {"kind": "fault"}})")));
    Device second = host.connectWith(broken, source);
    IoChannel waiting(new IODevice(&handler, 0, second.get(), std::chrono::seconds(30)));
    waiting->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return requestsOf(broken, "GetRelayOutputs") >= 1; }));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return host.log.contains("Failed to initialize relays"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the retry is armed right after the line
    waiting->Stop();                                             // cancels the 30 s wait and sends nothing more
    EXPECT_EQ(requestsOf(broken, "GetRelayOutputs"), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(requestsOf(broken, "GetRelayOutputs"), 1u);
    ASSERT_TRUE(handler.waitFor("Stopped", 2));
}

// A device that trickles the relay list (1 KiB every 0.2 s for 40 s) holds neither Stop nor Destroy: both cut the
// channel's call in progress, and a relay queued behind it answers 9 unsent.
TEST(IODeviceRelays, StopAndDestroyCutATrickledRelayList) {
    IoHost host;
    auto source = std::make_shared<TestSource>();
    FakeDevice fake(World::fromJsonText(
        ioWorld("[]", R"(, "inject": {"GetRelayOutputs": {"kind": "trickle", "chunk": 1024, "intervalMs": 200,
                                                  "padding": 204800}})")));
    Device device = host.connectWith(fake, source);
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "Destroy" : "Stop");
        Handler handler;
        IoChannel io(static_cast<IODevice*>(device->CreateIODevice(&handler, 0)));
        const std::size_t asked = requestsOf(fake, "GetRelayOutputs");
        io->Start();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return requestsOf(fake, "GetRelayOutputs") > asked; }));
        DriverTest::ActionHandler queued;
        io->SetRelayStatus(&queued, 0, true);
        const auto begun = std::chrono::steady_clock::now();
        if (destroy)
            io.reset();
        else
            io->Stop();
        EXPECT_LT(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count(),
            1000);
        ASSERT_TRUE(queued.waitFor("Finished"));
        EXPECT_EQ(queued.reports()[0].code, QRN8::ERR_INVALID_STATE);
        EXPECT_TRUE(relayCommands(fake, "SetRelayOutputSettings").empty());
        // Nothing reaches the host after Destroy.
        if (!destroy) {
            ASSERT_TRUE(handler.waitFor("Stopped"));
        }
    }
}

struct TopicCase {
    const char* name;
    const char* inputs; // the device's digital input tokens
    std::string topic;
    Items source, data;
    std::vector<std::string> reports; // in order; empty: nothing
};

void PrintTo(const TopicCase& t, std::ostream* out) {
    *out << t.name;
}

class IODeviceTopics : public ::testing::TestWithParam<TopicCase> {};

// Four inputs numbered from 1, relays R1 and R2.
TEST_P(IODeviceTopics, Reports) {
    const TopicCase& t = GetParam();
    IoHost host;
    auto source = std::make_shared<TestSource>();
    FakeDevice fake(World::fromJsonText(ioWorld(t.inputs)));
    Device device = host.connectWith(fake, source);
    Handler handler;
    IoChannel io(static_cast<IODevice*>(device->CreateIODevice(&handler, 0)));
    io->Start();
    ASSERT_TRUE(handler.waitFor("Started"));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return relayCommands(fake, "SetRelayOutputSettings").size() == 2; }));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return requestsOf(fake, "deviceio/GetDigitalInputs") == 1; }));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return !io->tokensPending(); }));
    const std::string xml = notification(t.topic, t.source, t.data);
    source->publish(xml);
    source->publish(xml); // the same state again is not reported
    std::vector<std::string> seen;
    for (const std::string& name : handler.names())
        if (name.rfind("Ray", 0) == 0 || name.rfind("Relay", 0) == 0)
            seen.push_back(name);
    EXPECT_EQ(seen, t.reports);
    io->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
}

const char* const STANDARD = "tns1:Device/Trigger/DigitalInput";

INSTANTIATE_TEST_SUITE_P(
    Io, IODeviceTopics,
    ::testing::Values(
        TopicCase{"StandardToken",
                  R"(["DI_1", "DI_2"])",
                  STANDARD,
                  {{"InputToken", "DI_2"}},
                  {{"LogicalState", "false"}},
                  {"Ray1=0"}},
        // Unknown to the standard path: the trailing digits give port 3, input 2.
        TopicCase{"TrailingDigits",
                  R"(["DI_1", "DI_2"])",
                  STANDARD,
                  {{"InputToken", "DigitalInput_3"}},
                  {{"LogicalState", "true"}},
                  {"Ray2=1"}},
        TopicCase{"OneTokenDevice",
                  R"(["only"])",
                  STANDARD,
                  {{"InputToken", "whatever"}},
                  {{"LogicalState", "1"}},
                  {"Ray0=1"}},
        TopicCase{"GenericPort", "[]", "tns1:Device/tnsaxis:IO/Port", {{"port", "1"}}, {{"state", "true"}}, {"Ray0=1"}},
        TopicCase{"PortZero",
                  "[]",
                  "tns1:Device/Trigger/tnshik:AlarmIn",
                  {{"AlarmInToken", "0"}},
                  {{"State", "1"}},
                  {"Ray0=1"}},
        TopicCase{"PortPastTheInputs", "[]", "tns1:Device/tnsaxis:IO/Port", {{"port", "4"}}, {{"state", "true"}}, {}},
        TopicCase{"GenericActiveWord",
                  "[]",
                  "tns1:UserAlarm/tnsidis:AlarmIn",
                  {{"Index", "x2"}},
                  {{"Level", "active"}},
                  {"Ray1=1"}},
        TopicCase{"UnknownTopic", "[]", "tns1:Device/Other", {{"port", "2"}}, {{"state", "true"}}, {}},
        TopicCase{"UnparsableState", "[]", "tns1:Device/tnsaxis:IO/Port", {{"port", "2"}}, {{"state", "maybe"}}, {}},
        TopicCase{"RelayOne",
                  "[]",
                  "tns1:Device/Trigger/Relay",
                  {{"RelayToken", "R2"}},
                  {{"LogicalState", "1"}},
                  {"Relay1=1"}},
        TopicCase{"RelayZero",
                  "[]",
                  "tns1:Device/Trigger/Relay",
                  {{"RelayToken", "R1"}},
                  {{"LogicalState", "0"}},
                  {"Relay0=0"}},
        TopicCase{"RelayOn", "[]", "tns1:Device/Trigger/Relay", {{"RelayToken", "R1"}}, {{"LogicalState", "ON"}}, {}},
        TopicCase{"RelayUnknownToken",
                  "[]",
                  "tns1:Device/Trigger/Relay",
                  {{"RelayToken", "R9"}},
                  {{"LogicalState", "active"}},
                  {}},
        TopicCase{"NoDataItems", "[]", "tns1:Device/tnsaxis:IO/Port", {{"port", "2"}}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Port 0 of a device numbered from 1 is input 0; a port below the first number is dropped; a lost feed is
// SignalLost.
// A connected device with no relays and the handler of the I/O channel a test creates on it.
struct IoRig {
    IoHost host;
    std::shared_ptr<TestSource> source = std::make_shared<TestSource>();
    FakeDevice fake{World::fromJsonText(ioWorld("[]"))};
    Device device = host.connectWith(fake, source);
    Handler handler;
};

TEST(IODeviceInputs, BelowTheFirstNumberAndSignalLost) {
    IoHost host;
    host.driver.ioDevices.begin()->second.properties["rayStartNumber"] = [] {
        QRN8::GDRV::PropertyInt p;
        p.value = 3;
        return p;
    }();
    auto source = std::make_shared<TestSource>();
    FakeDevice fake(World::fromJsonText(ioWorld("[]")));
    Device device = host.connectWith(fake, source);
    Handler handler;
    IoChannel io(static_cast<IODevice*>(device->CreateIODevice(&handler, 0)));
    ASSERT_EQ(io->rayStartNumber(), 3);
    io->Start();
    ASSERT_TRUE(handler.waitFor("Started"));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return requestsOf(fake, "deviceio/GetDigitalInputs") == 1; }));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return !io->tokensPending(); }));
    source->publish(notification("tns1:Device/tnsaxis:IO/Port", {{"port", "2"}}, {{"state", "true"}}));
    source->publish(notification("tns1:Device/tnsaxis:IO/Port", {{"port", "3"}}, {{"state", "true"}}));
    EXPECT_TRUE(host.log.contains("Port number 2 is below the first input number 3"));
    EXPECT_EQ(handler.count("Ray0=1"), 1u);
    source->lose(263);
    ASSERT_TRUE(handler.waitFor("SignalLost"));
    EXPECT_EQ(handler.reports().back().code, 263);
    // Destroyed while started: nothing reaches the host after, as it frees its handler then.
    io.reset();
}

// Start and Stop race notifications and relay switching; Destroy of a started channel ends its subscription.
TEST(IODeviceThreads, StartStopRaceNotificationsAndSwitching) {
    IoRig rig;
    auto& [host, source, fake, device, handler] = rig;
    IoChannel io(static_cast<IODevice*>(device->CreateIODevice(&handler, 0)));
    std::atomic<bool> running{true};
    std::thread publisher([&] {
        for (int i = 0; i < 40 && running; ++i)
            source->publish(notification("tns1:Device/tnsaxis:IO/Port", {{"port", std::to_string(1 + i % 4)}},
                                         {{"state", i % 2 ? "true" : "false"}}));
    });
    DriverTest::ActionHandler done;
    for (int round = 0; round < 5; ++round) {
        io->Start();
        io->SetRelayStatus(&done, round % 2, true);
        io->Stop();
    }
    running = false;
    publisher.join();
    ASSERT_TRUE(handler.waitFor("Stopped", 5));
    io->Start();
    io.reset(); // started: Destroy stops it and waits for the unsubscription; no Stopped after it
    EXPECT_EQ(source->starts.load(), source->stops.load());
}

// Stop comes while the source's worker is inside the first input change of a batch of 200: it waits for that report,
// and neither the rest of the batch nor a later one reaches the handler once it has returned; SignalLost neither.
// Stopped still comes, and a Start after it reports again.
TEST(IODeviceThreads, NothingReachesTheHandlerOnceStopReturned) {
    IoRig rig;
    auto& [host, source, fake, device, handler] = rig;
    struct Holding : Handler {
        void RayStateChanged(QRN8::IContract* source, unsigned int ray, bool state) override {
            if (stopReturned)
                ++late;
            if (armed.exchange(false)) {
                held.set_value();
                release.wait_for(std::chrono::seconds(20));
            }
            Handler::RayStateChanged(source, ray, state);
        }
        void SignalLost(QRN8::IContract* source, long code) override {
            if (stopReturned)
                ++late;
            Handler::SignalLost(source, code);
        }
        std::atomic<bool> armed{false}, stopReturned{false};
        std::atomic<int> late{0};
        std::promise<void> held;
        std::shared_future<void> release;
    } holding;
    IoChannel io(static_cast<IODevice*>(device->CreateIODevice(&holding, 0)));
    std::vector<std::string> batch;
    for (int i = 0; i < 200; ++i)
        batch.push_back(notification("tns1:Device/tnsaxis:IO/Port", {{"port", std::to_string(1 + i % 2)}},
                                     {{"state", i % 4 < 2 ? "true" : "false"}}));
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        holding.stopReturned = false;
        holding.held = std::promise<void>();
        std::promise<void> releasing;
        holding.release = releasing.get_future().share();
        holding.armed = true;
        io->Start();
        ASSERT_TRUE(holding.waitFor("Started", static_cast<size_t>(cycle) + 1));
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return !io->tokensPending(); }));
        source->publishBatch(batch);
        ASSERT_EQ(holding.held.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        auto stopping = std::async(std::launch::async, [&] {
            io->Stop();
            holding.stopReturned = true;
        });
        // A Stop that only posts returns meanwhile; one that closes the deliveries waits for the held report.
        stopping.wait_for(std::chrono::milliseconds(300));
        releasing.set_value();
        stopping.wait();
        source->publishBatch(batch);
        source->lose(263);
        source->drain();
        ASSERT_TRUE(holding.waitFor("Stopped", static_cast<size_t>(cycle) + 1));
        EXPECT_EQ(holding.late.load(), 0);
    }
}

// The host ends the channel inside its Started and the device right after from its own thread, while the
// unsubscription waits on the source's worker: the source ends on a thread the host waits for.
TEST(IODeviceThreads, TheSourceEndsOnAThreadTheHostWaitsFor) {
    struct DestroyingInStarted : Handler {
        void Started(QRN8::IContract* source) override {
            Handler::Started(source);
            channel->Destroy();
            destroyed.set_value();
            watch->holdWorker();
        }
        QRN8::GDRV::IIODevice* channel = nullptr;
        std::shared_ptr<SourceEndWatch::Watch> watch = std::make_shared<SourceEndWatch::Watch>();
        std::promise<void> destroyed;
    } handler;
    IoHost host;
    FakeDevice fake(World::fromJsonText(ioWorld("[]")));
    std::weak_ptr<TestSource> watched;
    {
        Device device = host.connect(fake);
        {
            // The factory holds the source, as the device holds those it makes; the test only watches it.
            auto source = std::make_shared<SourceEndWatch::Watched<TestSource>>(handler.watch);
            watched = source;
            device->setEventSourceFactory(
                [source](OnvifUtil::EventSourceKind, OnvifUtil::ConnectionPolicyBase&, int, bool) { return source; });
        }
        handler.channel = device->CreateIODevice(&handler, 0);
        ASSERT_TRUE(handler.channel);
        handler.channel->Start();
        ASSERT_EQ(handler.destroyed.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    handler.watch->hostMovedOn();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return watched.expired(); }));
    ASSERT_TRUE(QRN8::Utility::drainDeferredWork(std::chrono::seconds(10)));
    EXPECT_FALSE(handler.watch->endedLate());
}

// A switch answer that runs a step of the host's on the channel's worker before it is recorded.
struct SwitchAnswer : DriverTest::ActionHandler {
    std::function<void()> then;
    void Finished(QRN8::IContract* source, long code) override {
        then();
        ActionHandler::Finished(source, code);
    }
};

// A switch's answer comes on the channel's worker, and the host may stop or destroy the channel there. The stop
// answers what was queued before it with 9 and sends nothing of it; the next Start, from another thread, gets a
// worker again; the Destroy ends the channel without waiting for its own thread.
TEST(IODeviceThreads, StopAndDestroyInASwitchAnswer) {
    IoRig rig;
    auto& [host, source, fake, device, handler] = rig;
    IODevice* io = static_cast<IODevice*>(device->CreateIODevice(&handler, 0));
    ASSERT_TRUE(io);
    io->Start();
    ASSERT_TRUE(handler.waitFor("Started"));

    DriverTest::ActionHandler queued;
    SwitchAnswer stopping;
    stopping.then = [&] {
        io->SetRelayStatus(&queued, 1, true);
        io->Stop();
    };
    io->SetRelayStatus(&stopping, 0, true);
    ASSERT_TRUE(queued.waitFor("Finished"));
    EXPECT_EQ(queued.reports()[0].code, QRN8::ERR_INVALID_STATE);
    ASSERT_TRUE(handler.waitFor("Stopped"));
    EXPECT_EQ(fake.world().relays[1].state, "inactive");
    EXPECT_EQ(relayCommands(fake, "SetRelayOutputState").size(), 1u);

    io->Start();
    ASSERT_TRUE(handler.waitFor("Started", 2));
    SwitchAnswer destroying;
    destroying.then = [&] { io->Destroy(); };
    io->SetRelayStatus(&destroying, 1, false);
    ASSERT_TRUE(destroying.waitFor("Finished"));
    EXPECT_EQ(destroying.reports()[0].code, 0);
    // The Destroy's own stop reports nothing after it.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return source->stops.load() == 2; }));
    EXPECT_EQ(fake.world().relays[1].state, "inactive");
    EXPECT_EQ(source->starts.load(), 2);
    EXPECT_EQ(source->stops.load(), 2);
}

// The host may also stop and start the channel again inside a switch answer: the channel keeps its worker, and a
// switch asked for later is still answered.
TEST(IODeviceThreads, StopAndStartInASwitchAnswer) {
    IoRig rig;
    auto& [host, source, fake, device, handler] = rig;
    IoChannel io(static_cast<IODevice*>(device->CreateIODevice(&handler, 0)));
    ASSERT_TRUE(io);
    io->Start();
    ASSERT_TRUE(handler.waitFor("Started"));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return relayCommands(fake, "SetRelayOutputSettings").size() == 2; }));

    SwitchAnswer restarting;
    std::atomic<long> worker{0};
    restarting.then = [&] {
        worker = OrlanTest::currentThreadId();
        io->Stop();
        io->Start();
    };
    io->SetRelayStatus(&restarting, 0, true);
    ASSERT_TRUE(restarting.waitFor("Finished"));
    ASSERT_TRUE(handler.waitFor("Stopped"));
    ASSERT_TRUE(handler.waitFor("Started", 2));
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return relayCommands(fake, "SetRelayOutputSettings").size() == 4; }));
    // Once the worker's thread rests, what the restart queued has run: a loop left to run out has returned.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::threadRests(worker); }));

    DriverTest::ActionHandler later;
    io->SetRelayStatus(&later, 1, true);
    ASSERT_TRUE(later.waitFor("Finished", 1, std::chrono::seconds(5)));
    EXPECT_EQ(later.reports()[0].code, 0);
    EXPECT_EQ(fake.world().relays[1].state, "active");
    io.reset();
}

} // namespace
