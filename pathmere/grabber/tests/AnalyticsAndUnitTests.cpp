// The video analytics channel and the generic units, played by fake drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <sstream>

#include <boost/make_shared.hpp>

#include "Fakes.h"
#include "GrabberFixture.h"
#include "Grabber.h"
#include "TargetAdjuster.h"
#include "Unit.h"
#include "grabber/VideoAnalytics.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using namespace GrabberTest;

// Plays fake drivers against the host-side detector and unit objects that a grabber creates, and
// compares what comes out with what went in. A test puts a fake channel or factory into the
// fixture's device, lets the grabber create the host object, then acts as the driver by calling
// handler interfaces, directly or from a DriverThread. The fakes write driver calls to a shared
// log, while slots collect the emitted signals in local vectors. Tests that let a wait run out
// shorten it first through ShortWaits.
class FakeAnalytics : public FakeChannelBase<GDRV::IVideoAnalytics> {
public:
    using FakeChannelBase::FakeChannelBase;
    // Frees the fake itself, because tests hand it over as a raw pointer from new. The log entry
    // comes first, as it needs the object's members; a test's own pointer to the fake dangles
    // afterwards.
    void Destroy() override {
        record("Destroy");
        delete this;
    }
    void Start() override {
        record("Start");
        // The hook runs inside Start, on the thread that called it, so a test can launch a
        // reporter while the host is still starting. The check is needed because calling an empty
        // std::function throws.
        if (onStart)
            onStart();
    }
    // Records and reports nothing, so a host waiting for Stopped has to run to its limit unless
    // the test sends that report itself.
    void Stop() override { record("Stop"); }
    std::function<void()> onStart;
};

class FakeUnit : public FakeChannelBase<GDRV::IUnit> {
public:
    // Keeps the handler so that a test can send driver reports through it. The id goes into the
    // log name: unit "0" logs its stop as "unit 0.Stop".
    FakeUnit(CallLog& log, GDRV::IAsyncDeviceChannelHandler* handler, const std::string& type, const std::string& id)
        : FakeChannelBase(log, "unit " + id), handler(handler), type_(type), id_(id) {}
    void Start() override { record("Start"); }
    void Stop() override { record("Stop"); }
    void Destroy() override {
        record("Destroy");
        delete this;
    }
    // The pointer refers to the string held by the fake, so it is valid until Destroy.
    const char* GetType() const override { return type_.c_str(); }
    const char* GetId() const override { return id_.c_str(); }
    const char* GetDefinitionType() const override { return type_.c_str(); }

    GDRV::IAsyncDeviceChannelHandler* handler;

private:
    std::string type_;
    std::string id_;
};

class AnalyticsTest : public GrabberFixture {
protected:
    AnalyticsTest() {
        // Installed before a test creates a unit, since createUnit gets its driver object from
        // here. The new fake belongs to the caller; the map merely remembers where it is.
        device->unitFactory = [this](GDRV::IAsyncDeviceChannelHandler* handler, const char* type, const char* id) {
            auto* unit = new FakeUnit(log, handler, type, id);
            units[id] = unit;
            return unit;
        };
    }

    // Keyed by id without the type, so a lamp "1" replaces a zone "1". Entries are not removed on
    // Destroy: use one only while its unit lives.
    std::map<std::string, FakeUnit*> units;
};

TEST_F(AnalyticsTest, TracesEventsAndPublishesTargetLists) {
    device->analytics = new FakeAnalytics(log, "motion");
    auto detector = grabber->createVideoAnalytics(0, "motion");
    ASSERT_TRUE(detector);
    // Compared by address: the detector refers to the entry of the driver description and not to a
    // copy.
    EXPECT_EQ(detector->getDetectorInfo(), &driver.detectors["motion"]);
    GDRV::IVideoAnalyticsHandler* handler = device->analyticsHandler;
    // The event factory is not offered as a contract, though the handler is one; line by line
    // below it is reached by plain C++ conversion instead.
    EXPECT_EQ(handler->QueryContract(contractKey<Analytics::IEventFactory>()), nullptr);
    EXPECT_EQ(handler->QueryContract(contractKey<GDRV::IVideoAnalyticsHandler>()), handler);

    DebugCapture debug;
    Analytics::IEventFactory* factory = handler;
    // The last argument is the phase. The expected trace shows 7 as MOMENTARY and the 2 of the
    // next event as END.
    Analytics::IDetectorEventRaiser* raiser = factory->BeginOccasionalEventRaising(nullptr, "Alarm", 1234, 7);
    ASSERT_NE(raiser, nullptr);
    // The same thread may begin again while its event is open. It gets the same raiser, and the
    // trace shows no cancel line for the first event.
    EXPECT_EQ(factory->BeginOccasionalEventRaising(nullptr, "Alarm", 5, 2), raiser);
    factory->BeginPeriodicalEventRaising(nullptr, "Tracks", 9);
    Analytics::IEventArgsAdjuster* arguments = raiser->GetEventArgsAdjuster();
    // A null buffer is refused with 1 and leaves no line in the trace; the real list below is
    // accepted with 0.
    EXPECT_EQ(arguments->SetMultimediaBuffer("TargetList", nullptr), 1);

    std::vector<VideoAnalyticsGeneric::BufferPtr> buffers;
    detector->bufferReceived.connect([&](VideoAnalyticsGeneric::BufferPtr buffer) { buffers.push_back(buffer); });
    auto* list = new TargetEnumeratorAdjuster(77);
    list->AddTarget(1)->SetState(Analytics::TARGET_STATE_APPEARED);
    // The value 9 is cast in to reach the trace's fallback, which prints !!!ABNORMAL!!! in place
    // of a state name.
    list->AddTarget(2)->SetState(static_cast<Analytics::ETargetState>(9));
    EXPECT_EQ(arguments->SetMultimediaBuffer("TargetList", list), 0);
    raiser->Commit();
    // Cancelling after the commit still writes its own trace line, so the expected texts end with
    // both.
    raiser->Cancel();
    ASSERT_EQ(buffers.size(), 1u);
    buffers.clear(); // the list goes with its last owner

    // Standard libraries print a null pointer differently, so the expected text is built with the
    // same kind of stream output and not written out.
    std::ostringstream address;
    address << static_cast<const void*>(nullptr);
    EXPECT_EQ(
        debug.texts(),
        (std::vector<std::string>{
            "[DETECTOR] Detector occasional event:\n\tAddress: " + address.str() +
                "\n\tName: Alarm\n\tTime: 1234\n\tPhase: MOMENTARY\n",
            "[DETECTOR] Detector occasional event:\n\tAddress: " + address.str() +
                "\n\tName: Alarm\n\tTime: 5\n\tPhase: END\n",
            "[DETECTOR] Detector periodical event:\n\tAddress: " + address.str() + "\n\tName: Tracks\n\tTime: 9\n",
            "[DETECTOR] Multimedia buffer for property: \"TargetList\"\n\tName: \"TargetEnumeratorAdjuster\"\n"
            "\tTimestamp: 77\n\tNumber of targets: 2\n\t\tID: 1; State: APPEARED\n"
            "\t\tID: 2; State: !!!ABNORMAL!!!\n",
            "[DETECTOR] Event committed.\n", "[DETECTOR] Event cancelled.\n"}));
}

// Two driver threads raise through the one raiser: each event ends with its own name and arguments. The second
// thread is given a moment to raise into the first one's event (it cannot finish before that event ends, so
// nothing can be awaited).
TEST_F(AnalyticsTest, AnalyticsThreadsEventsRaisedOnTwoThreadsKeepTheirArguments) {
    device->analytics = new FakeAnalytics(log, "motion");
    auto detector = grabber->createVideoAnalytics(0, "motion");
    ASSERT_TRUE(detector);
    // The slot can run on either raising thread, so the vector is guarded.
    std::mutex endedLock;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> ended;
    detector->eventEnded.connect([&](const DetectorEvent& event) {
        std::lock_guard<std::mutex> guard(endedLock);
        ended.emplace_back(event.name, event.arguments);
    });
    Analytics::IEventFactory* factory = device->analyticsHandler;
    Analytics::IDetectorEventRaiser* first = factory->BeginOccasionalEventRaising(nullptr, "Alarm", 1, 3);
    // Set before the other thread exists and completed by "level" after it has had its chance.
    // Were the arguments shared between events, "camera" would show up under Alarm or "level"
    // under Tamper.
    first->GetEventArgsAdjuster()->SetValue("zone", 1);
    std::promise<void> raised;
    auto secondDone = raised.get_future();
    DriverThread other([&] {
        Analytics::IDetectorEventRaiser* second = factory->BeginOccasionalEventRaising(nullptr, "Tamper", 2, 3);
        second->GetEventArgsAdjuster()->SetValue("camera", "lens");
        second->Commit();
        raised.set_value();
    });
    secondDone.wait_for(std::chrono::milliseconds(300));
    first->GetEventArgsAdjuster()->SetValue("level", 4);
    first->Commit();
    // The thread uses locals by reference, so it has to end before they go out of scope, and
    // before the results are read.
    other.join();
    std::lock_guard<std::mutex> guard(endedLock);
    ASSERT_EQ(ended.size(), 2u);
    // Sorting by name keeps the check independent of which event ended first. Numbers arrive as
    // text: 4 becomes "4".
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended[0].first, "Alarm");
    EXPECT_EQ(ended[0].second, (std::map<std::string, std::string>{{"level", "4"}, {"zone", "1"}}));
    EXPECT_EQ(ended[1].first, "Tamper");
    EXPECT_EQ(ended[1].second, (std::map<std::string, std::string>{{"camera", "lens"}}));
}

// An event begun and never ended holds the raiser only for the wait limit: another thread's event goes through,
// with a line naming both, and the stale thread's late end changes nothing.
TEST_F(AnalyticsTest, AnalyticsThreadsAnEventLeftOpenHoldsOtherThreadsOnlyForTheLimit) {
    // The same 100 ms appears in the message expected at the end, so the two have to change
    // together.
    ShortWaits waits(std::chrono::milliseconds(100));
    device->analytics = new FakeAnalytics(log, "motion");
    auto detector = grabber->createVideoAnalytics(0, "motion");
    ASSERT_TRUE(detector);
    std::mutex endedLock;
    std::vector<std::pair<std::string, bool>> ended;
    detector->eventEnded.connect([&](const DetectorEvent& event) {
        std::lock_guard<std::mutex> guard(endedLock);
        ended.emplace_back(event.name, event.committed);
    });
    DebugCapture debug;
    Analytics::IEventFactory* factory = device->analyticsHandler;
    // Left open on the test's thread, so the other thread's begin has to wait for the limit.
    Analytics::IDetectorEventRaiser* stale = factory->BeginOccasionalEventRaising(nullptr, "Alarm", 1, 1);
    std::promise<void> raised;
    auto secondDone = raised.get_future();
    DriverThread other([&] {
        Analytics::IDetectorEventRaiser* second = factory->BeginOccasionalEventRaising(nullptr, "Tamper", 2, 1);
        second->GetEventArgsAdjuster()->SetValue("camera", "lens");
        second->Commit();
        raised.set_value();
    });
    // Kept in a variable and not asserted, because an early return would skip the join below. Five
    // seconds leaves ample room over the 100 ms limit.
    const bool through = secondDone.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(through);
    stale->GetEventArgsAdjuster()->SetValue("zone", 1);
    stale->Commit();
    other.join();
    std::lock_guard<std::mutex> guard(endedLock);
    if (through) {
        // One entry is expected: the dropped "Alarm" is not reported as ended, neither when it is
        // dropped nor on its late commit.
        EXPECT_EQ(ended, (std::vector<std::pair<std::string, bool>>{{"Tamper", true}}));
    }
    EXPECT_TRUE(debug.contains("[DETECTOR] Event \"Alarm\" of another thread still open after 100 ms; dropped for "
                               "\"Tamper\".\n"));
}

TEST_F(AnalyticsTest, AnalyticsThreadsStartWaitEndsWithStartedFailedOrTheLimit) {
    ShortWaits waits;
    device->analytics = new FakeAnalytics(log, "motion");
    auto* channel = static_cast<FakeAnalytics*>(device->analytics);
    auto detector = grabber->createVideoAnalytics(0, "motion");
    ASSERT_TRUE(detector);
    std::vector<std::string> heard;
    detector->started.connect([&] { heard.push_back("started"); });
    detector->stopped.connect([&] { heard.push_back("stopped"); });
    // A failure report comes out of this signal, with the reported code as the value of the error
    // code: 257 is heard as "failed 257".
    detector->dynamicParametersReceived.connect([&](const boost::system::error_code& code, const char*, unsigned int) {
        heard.push_back("failed " + std::to_string(code.value()));
    });

    // A failure report ends the start wait; the detector stays stopped.
    std::unique_ptr<DriverThread> reporter;
    // The report comes from a second thread, as start() is still waiting on this one. Resetting
    // the reporter afterwards is meant to finish that thread before the state is checked.
    channel->onStart = [&] { reporter.reset(new DriverThread([&] { detector->Failed(channel, 257); })); };
    detector->start();
    reporter.reset();
    EXPECT_FALSE(detector->isStarted());

    // A silent driver: the wait ends within the limit.
    channel->onStart = nullptr;
    // A steady clock does not jump when the system time is set. The bound is loose, so a slow
    // machine does not fail the test.
    const auto begin = std::chrono::steady_clock::now();
    detector->start();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));

    channel->onStart = [&] { reporter.reset(new DriverThread([&] { detector->Started(channel); })); };
    detector->start();
    reporter.reset();
    EXPECT_TRUE(detector->isStarted());
    detector->start(); // running: no driver call
    // A repeated Started while running emits nothing, which is why "started" is heard once.
    detector->Started(channel);
    detector.reset(); // stop with a silent driver, bounded
    EXPECT_EQ(heard, (std::vector<std::string>{"failed 257", "started"}));
    // Three driver starts: the failed one, the silent one and the successful one. The fourth
    // start() found the detector running.
    EXPECT_EQ(log.count("motion.Start"), 3);
    EXPECT_EQ(log.count("motion.Stop"), 1);
    EXPECT_EQ(log.count("motion.Destroy"), 1);
}

TEST_F(AnalyticsTest, UnitsTakeTheLowestFreeIndexOfTheirType) {
    // Both references point into the driver description: a zone that may hold a lamp, and a lamp
    // of its own at the top level.
    const GDRV::UnitRef& zoneRef = driver.devices[0].units[0];
    const GDRV::UnitRef& lampRef = driver.devices[0].units[1];
    auto zone0 = grabber->createUnit(zoneRef, nullptr);
    auto zone1 = grabber->createUnit(zoneRef, nullptr);
    ASSERT_TRUE(zone0 && zone1);
    EXPECT_EQ(zone0->getId(), "0");
    EXPECT_EQ(zone1->getId(), "1");
    // A child's id is the parent's id, a dot and its own index, here "1" and "0".
    auto lamp = grabber->createUnit(zoneRef.children[0], zone1);
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->getId(), "1.0");
    auto topLamp = grabber->createUnit(lampRef, nullptr);
    EXPECT_EQ(topLamp->getId(), "1"); // indexes are unique per type over the device
    // Releasing a unit frees its index. With "1" still in use, the next zone gets "0" and not "2".
    zone0.reset();
    auto again = grabber->createUnit(zoneRef, nullptr);
    EXPECT_EQ(again->getId(), "0");

    // The query runs while two zones, the child lamp and the top lamp are alive; the expected
    // counts belong to that state.
    std::vector<std::pair<const GDRV::UnitRef*, unsigned int>> top;
    EXPECT_TRUE(grabber->unitsInfo(top));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].second, 2u);
    EXPECT_EQ(top[1].second, 1u);
    std::vector<std::pair<const GDRV::UnitRef*, unsigned int>> children;
    EXPECT_TRUE(zone1->listAvailableChildUnits(children));
    EXPECT_EQ(children.at(0).second, 1u);
    // The search covers one level: the children of the given parent, or the top-level units for
    // null. "zone" exists at the top but is not found under zone1.
    EXPECT_EQ(grabber->findUnitRef(zone1, "lamp"), &zoneRef.children[0]);
    EXPECT_EQ(grabber->findUnitRef(nullptr, "lamp"), &lampRef);
    EXPECT_EQ(grabber->findUnitRef(zone1, "zone"), nullptr);
    EXPECT_TRUE(log.count("CreateUnit lamp 1.0 child") == 1);

    // A parent destroyed before its child leaves the child alive without parent.
    zone1.reset();
    EXPECT_EQ(lamp->parent(), nullptr);
    lamp.reset();
    // A reference that is not part of the description yields an empty pointer.
    GDRV::UnitRef unknown;
    unknown.id = "fan";
    EXPECT_FALSE(grabber->createUnit(unknown, nullptr));
}

TEST_F(AnalyticsTest, UnitEventsCollectTheirArguments) {
    auto zone = grabber->createUnit(driver.devices[0].units[0], nullptr);
    ASSERT_TRUE(zone);
    std::vector<std::string> events;
    zone->eventRaised.connect([&](const char* name, unsigned int phase, const char* arguments) {
        // The texts are copied at once, so the check does not depend on the pointers outliving the
        // emission.
        events.push_back(std::string(name) + " " + std::to_string(phase) + " " + arguments);
    });
    Analytics::IEventFactory* factory = zone.get();
    auto* raiser = factory->BeginOccasionalEventRaising(nullptr, "entered", 0, 1);
    Analytics::IEventArgsAdjuster* arguments = raiser->GetEventArgsAdjuster();
    // Accepted values are joined as "name=value; " in the order of the calls, so 0.5 and true end
    // up as "ratio=0.5; armed=1; ".
    EXPECT_EQ(arguments->SetValue("zone", "A"), 0);
    EXPECT_EQ(arguments->SetValue("count", 3), 0);
    EXPECT_EQ(arguments->SetValue("ratio", 0.5), 0);
    EXPECT_EQ(arguments->SetValue("armed", true), 0);
    // A null mask is refused with 1 and adds nothing to the argument text.
    EXPECT_EQ(arguments->SetMask("mask", nullptr), 1);
    raiser->Commit();
    // A periodical event comes out with phase 3. Its arguments are empty, so nothing is carried
    // over from "entered"; the trailing blank in "tick 3 " is added by the slot.
    factory->BeginPeriodicalEventRaising(nullptr, "tick", 0)->Commit();
    // A cancelled event is not emitted, so "dropped" is absent from the list.
    factory->BeginOccasionalEventRaising(nullptr, "dropped", 0, 2)->Cancel();
    EXPECT_EQ(events, (std::vector<std::string>{"entered 1 zone=A; count=3; ratio=0.5; armed=1; ", "tick 3 "}));
}

// An operation that reports from its own thread, at once or after a while.
class FakeOperation : public GDRV::IOperation {
public:
    explicit FakeOperation(std::function<void(IAsyncActionHandler*)> run) : run_(std::move(run)) {}
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void Execute(IAsyncActionHandler* handler) override { run_(handler); }

private:
    std::function<void(IAsyncActionHandler*)> run_;
};

struct FakeProcessor : GDRV::IOperationProcessor {
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    // Knows one name and answers null for others, which the unit reports as result 9. A test must
    // set make before it asks for "calibrate", since an empty function throws.
    GDRV::IOperation* CreateOperation(const char* name) override {
        return std::string(name) == "calibrate" ? make() : nullptr;
    }
    std::function<GDRV::IOperation*()> make;
};

TEST_F(AnalyticsTest, UnitThreadsOperationsEmitExactlyOneResult) {
    ShortWaits waits;
    auto zone = grabber->createUnit(driver.devices[0].units[0], nullptr);
    ASSERT_TRUE(zone);
    std::vector<long> results;
    std::mutex resultsMutex;
    zone->operationFinished.connect([&](long code) {
        // Guards the vector in case the signal is emitted on the reporting thread.
        std::lock_guard<std::mutex> lock(resultsMutex);
        results.push_back(code);
    });
    zone->executeOperation("calibrate"); // no processor yet: nothing
    EXPECT_FALSE(zone->supportsOperations());
    FakeProcessor processor;
    // Offered after the unit was created, yet supportsOperations changes to true: the contract is
    // looked up when asked for.
    units["0"]->table.offer<GDRV::IOperationProcessor>(&processor);
    EXPECT_TRUE(zone->supportsOperations());
    zone->executeOperation("unknown");

    std::unique_ptr<DriverThread> reporter;
    processor.make = [&] {
        return new FakeOperation([&](IAsyncActionHandler* handler) {
            // The handler is captured by value, because the parameter is gone once Execute has
            // returned while the thread may still need it.
            reporter.reset(new DriverThread([handler] { handler->Finished(nullptr, 0); }));
        });
    };
    setWaitLimit(std::chrono::seconds(10)); // a loaded machine may start the reporter late
    zone->executeOperation("calibrate");
    reporter.reset();
    // Back to a short limit, since the next operation is meant to time out.
    setWaitLimit(std::chrono::milliseconds(50));

    // Reports only after the wait gave up: 65536, and the late report emits nothing.
    std::mutex lateMutex;
    std::condition_variable lateCondition;
    bool release = false;
    IAsyncActionHandler* late = nullptr;
    // Stores the handler and does not report, so executeOperation has to give up at the limit.
    processor.make = [&] { return new FakeOperation([&](IAsyncActionHandler* handler) { late = handler; }); };
    zone->executeOperation("calibrate");
    ASSERT_NE(late, nullptr);
    // This report uses the handler after executeOperation has returned, so a handler given to an
    // operation must stay usable beyond the timeout.
    reporter.reset(new DriverThread([&] {
        std::unique_lock<std::mutex> lock(lateMutex);
        lateCondition.wait(lock, [&] { return release; });
        late->Finished(nullptr, 4);
    }));
    {
        // The flag is set under the mutex and tested by the wait's predicate, so a notification
        // sent before the thread waits is not lost.
        std::lock_guard<std::mutex> lock(lateMutex);
        release = true;
    }
    lateCondition.notify_all();
    reporter.reset();
    std::lock_guard<std::mutex> lock(resultsMutex);
    // In order: 9 for the unknown name, 0 for the reported success, then the timeout. The first
    // call without a processor and the late 4 leave no entry.
    EXPECT_EQ(results, (std::vector<long>{9, 0, Unit::OPERATION_TIMED_OUT}));
}

TEST_F(AnalyticsTest, UnitThreadsStopEndsWithFailedOrTheLimit) {
    ShortWaits waits;
    auto zone = grabber->createUnit(driver.devices[0].units[0], nullptr);
    ASSERT_TRUE(zone);
    FakeUnit* unit = units["0"];
    std::vector<std::string> heard;
    zone->failed.connect([&](long code) { heard.push_back("failed " + std::to_string(code)); });
    zone->signalLost.connect([&] { heard.push_back("signalLost"); });
    // The thread object is a temporary that ends with this statement; the steps after it count on
    // the three reports having been delivered.
    DriverThread([&] {
        unit->handler->Started(unit);
        // The code 99 is not passed on, as the signal carries no argument.
        unit->handler->SignalLost(unit, 99);
        unit->handler->Failed(unit, 3);
    });
    zone->stop(); // flag already clear
    // Sets the running state again, so that the destruction below has a stop to wait for.
    DriverThread([&] { unit->handler->Started(unit); });
    const auto begin = std::chrono::steady_clock::now();
    zone.reset(); // silent driver
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_EQ(heard, (std::vector<std::string>{"signalLost", "failed 3"}));
    // One stop from the explicit call, which reaches the driver even though the unit had failed,
    // and one from the destruction.
    EXPECT_EQ(log.count("unit 0.Stop"), 2);
    EXPECT_EQ(log.count("unit 0.Destroy"), 1);
}

} // namespace
