// Units on a root's I/O context: start checks against the driver description,
// stop, settings and dynamic parameters, the tree of holders, and a host that
// stops or destroys a unit while its operations are still queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <optional>
#include <thread>

#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "DriverInfo.h"
#include "FakeHost.h"
#include "RecordingLogger.h"
#include "UnitBase.h"
#include "Utility.h"

namespace AnalyticsTest {

using QRN8::Utility::UnitAnalyticsBase;
using QRN8::Utility::UnitBase;
using QRN8::Utility::UnitParent;

// What a unit reported, in order: "Started", "Stopped", "Failed 3", "SignalLost 5", "Finished 0", "Json ...".
class Reports : public GDRV::IAsyncDeviceChannelHandler,
                public IAsyncActionHandler,
                public IDynamicParametersHandler,
                public Analytics::IEventFactory {
public:
    // The flag decides whether the handler offers IEventFactory when queried. Without it a unit
    // sees a handler that takes reports but no events.
    explicit Reports(bool events = false) : events_(events) {}
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return events_ && isContractKey<Analytics::IEventFactory>(name)
                   ? static_cast<const Analytics::IEventFactory*>(this)
                   : nullptr;
    }
    void Failed(IContract*, long code) override { put("Failed " + std::to_string(code)); }
    void Started(IContract*) override { put("Started"); }
    void Stopped(IContract*) override { put("Stopped"); }
    void SignalLost(IContract*, long code) override { put("SignalLost " + std::to_string(code)); }
    void Finished(IContract*, long code) override { put("Finished " + std::to_string(code)); }
    void Finished(IContract*, const char* text, unsigned int length) override {
        put("Json " + std::string(text, length));
    }
    Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* sender, const char* name,
                                                                 std::uint64_t time, unsigned int phase) override {
        // Passes event calls on to the fake host, where the test can read what was raised.
        return host.BeginOccasionalEventRaising(sender, name, time, phase);
    }
    Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract* sender, const char* name,
                                                                 std::uint64_t time) override {
        return host.BeginPeriodicalEventRaising(sender, name, time);
    }

    // Waits for at least count reports, since some arrive from another thread. After ten seconds
    // it returns false, so a lost report fails the test instead of hanging it.
    bool waitFor(std::size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return values_.size() >= count; });
    }
    // Returns a copy made under the lock, because a unit may still be reporting on another thread.
    std::vector<std::string> values() const {
        std::lock_guard<std::mutex> guard(lock_);
        return values_;
    }

    FakeEventHost host;

private:
    void put(const std::string& value) {
        std::lock_guard<std::mutex> guard(lock_);
        values_.push_back(value);
        changed_.notify_all();
    }
    bool events_;
    // mutable, so that the const values() can lock it.
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> values_;
};

class Root : public UnitParent {
public:
    explicit Root(QRN8::ILogger* logger) : owner_(logger, "device") {}
    QRN8::LoggerOwner* getLoggerOwner() override { return &owner_; }
    const GDRV::DriverInfo* getDriverInfo() override { return &driver; }
    boost::asio::io_context& getService() override { return io; }

    // Runs what is queued, on this thread.
    void run() {
        // After a run that ended for lack of work the context counts as stopped, and a second run
        // would return at once. restart clears that, so the tests can call run repeatedly.
        io.restart();
        io.run();
    }

    GDRV::DriverInfo driver;
    boost::asio::io_context io;

private:
    QRN8::LoggerOwner owner_;
};

class Camera : public UnitBase {
public:
    Camera(Reports* handler, GDRV::IUnit* parent, const std::string& type, const std::string& id, Root& root,
           bool settings = true)
        : UnitBase(handler, parent, type, id, &root) {
        // The flags are set after the base constructor has run and are consulted later, when
        // contracts are queried and settings or parameters requested. With false, those contracts
        // are not offered.
        hasSettings = settings;
        hasDynamicParameters = settings;
    }
    // This is checked against the type of the unit's entry in the driver description. That entry
    // is found by the constructor's type argument, such as cam or dev, so the two names are
    // different things.
    const char* GetDefinitionType() const override { return "camera"; }
    using UnitBase::reportSignalLost;
    using UnitBase::resetSignalLostReported;
};

class Tracker : public UnitAnalyticsBase {
public:
    Tracker(Reports* handler, const std::string& id, Root& root)
        : UnitAnalyticsBase(handler, nullptr, "trk", id, &root) {}
    const char* GetDefinitionType() const override { return "camera"; }
};

class Units : public testing::Test {
protected:
    // root keeps the address of log, so log is declared first and outlives it.
    Units() : root(&log) {
        root.driver.units["cam"].type = "camera";
        root.driver.units["dev"].type = "camera";
        root.driver.units["trk"].type = "camera";
        // The entry exists but its type is not camera, which makes the start check fail on the
        // type and not on the lookup.
        root.driver.units["odd"].type = "sensor";
        GDRV::PropertyIntRange level;
        level.range.maximum = 10;
        root.driver.units["cam"].properties["level"] = level;
    }

    OrlanTest::RecordingLogger log;
    Root root;
    Reports reports;
};

TEST_F(Units, StartChecksTheDefinitionAndTheStateOnce) {
    Camera* missing = new Camera(&reports, nullptr, "tracker", "1", root);
    Camera* odd = new Camera(&reports, nullptr, "odd", "2", root);
    Camera* cam = new Camera(&reports, nullptr, "cam", "3", root);
    // Start just queues the work; nothing is reported until root.run() executes it on this thread.
    missing->Start();
    odd->Start();
    cam->Start();
    cam->Start();
    root.run();
    // 769 answers both a missing definition and one of the wrong type, and the log tells them
    // apart. 3 answers the second Start of a unit that already runs.
    EXPECT_EQ(reports.values(), (std::vector<std::string>{"Failed 769", "Failed 769", "Started", "Failed 3"}));
    EXPECT_TRUE(log.contains(" Can not find unit 'tracker' definition in rep"));
    EXPECT_TRUE(log.contains(" Incorrect type of unit in rep file. Expected: 'camera', actual: 'sensor'."));
    EXPECT_FALSE(missing->isActive());
    EXPECT_TRUE(cam->isActive());

    cam->Stop();
    EXPECT_FALSE(cam->isActive()); // at once
    odd->Stop();                   // never started: Failed 3 before Stop returns
    EXPECT_EQ(reports.values().back(), "Failed 3");
    root.run();
    // Four reports came from the starts and one from the refused Stop, so Stopped is the sixth. It
    // comes from another thread, so root.run() alone does not guarantee that it has arrived.
    ASSERT_TRUE(reports.waitFor(6)); // Stopped comes from the global service
    EXPECT_EQ(reports.values().back(), "Stopped");
    for (UnitBase* unit : {static_cast<UnitBase*>(missing), static_cast<UnitBase*>(odd), static_cast<UnitBase*>(cam)})
        unit->Destroy();
}

TEST_F(Units, AChildNeedsAnActiveParentAndPathsNameTheAncestors) {
    Camera* dev = new Camera(&reports, nullptr, "dev", "7", root);
    Camera* cam = new Camera(&reports, dev, "cam", "2.1", root);
    Camera* other = new Camera(&reports, dev, "cam", "2", root);
    // The numbers in the path come from the child's own id, read from the unit upwards: 2.1 gives
    // cam.2 below dev.1, whatever the parent's own id is. The id 2 has no second part, so the
    // parent's number becomes a question mark.
    EXPECT_EQ(cam->getPath(), "dev.1/cam.2");
    EXPECT_EQ(other->getPath(), "dev.?/cam.2");
    EXPECT_EQ(cam->getDisplayedName(), "2.1.cam");
    EXPECT_TRUE(log.contains(" Unit created, parent path: dev.7"));
    // dev has not been started yet, so this start is answered with 9. The same call succeeds once
    // dev runs.
    cam->Start();
    root.run();
    dev->Start();
    root.run();
    cam->Start();
    root.run();
    EXPECT_EQ(reports.values(), (std::vector<std::string>{"Failed 9", "Started", "Started"}));
    cam->Destroy();
    other->Destroy();
    dev->Destroy();
}

TEST_F(Units, SignalLossIsReportedOncePerStart) {
    Camera* cam = new Camera(&reports, nullptr, "cam", "1", root);
    cam->reportSignalLost(5);
    // The second loss is swallowed even though no start has taken place yet. After the reset a
    // loss is reported again, with its new code.
    cam->reportSignalLost(5);
    cam->resetSignalLostReported();
    cam->reportSignalLost(6);
    cam->Start();
    root.run();
    // This one gets through without an explicit reset, so Start must have cleared the mark. It is
    // expected at once, without another run of the context.
    cam->reportSignalLost(7);
    EXPECT_EQ(reports.values(), (std::vector<std::string>{"SignalLost 5", "SignalLost 6", "Started", "SignalLost 7"}));
    cam->Destroy();
}

TEST_F(Units, SettingsAndDynamicParametersNeedTheUnitsFlags) {
    Camera* cam = new Camera(&reports, nullptr, "cam", "1", root);
    Camera* plain = new Camera(&reports, nullptr, "cam", "2", root, false);
    EXPECT_EQ(plain->QueryConstContract(contractKey<IAsyncAdjuster>()), nullptr);
    EXPECT_EQ(plain->QueryConstContract(contractKey<IDynamicParametersProvider>()), nullptr);
    EXPECT_NE(cam->QueryConstContract(contractKey<IAsyncAdjuster>()), nullptr);

    EXPECT_EQ(cam->SetValue("level", 4), 0);
    // A name the container does not know is refused with 5 right away, before any ApplySettings.
    EXPECT_EQ(cam->SetValue("other", 4), 5);
    cam->ApplySettings(&reports);
    plain->ApplySettings(&reports);
    cam->AcquireDynamicParameters(&reports);
    plain->AcquireDynamicParameters(&reports);
    root.run();
    // The unit without the flags still answers both requests, with code 9, so a waiting host is
    // not left without a reply.
    EXPECT_EQ(reports.values(),
              (std::vector<std::string>{"Finished 0", "Finished 9", "Json {\n\t\"schemaVersion\" : 1\n}", "Failed 9"}));
    EXPECT_EQ(boost::any_cast<int>(cam->params().getPersistentParam("level")), 4);

    // Blocked configuration answers 2817 and keeps the values out.
    EXPECT_EQ(cam->SetValue("blockConfiguration", true), 0);
    cam->ApplySettings(&reports);
    // Setting a value still returns 0 while the configuration is blocked. The refusal comes from
    // ApplySettings, and the stored level stays at 4.
    EXPECT_EQ(cam->SetValue("level", 9), 0);
    cam->ApplySettings(&reports);
    root.run();
    EXPECT_EQ(reports.values().back(), "Finished 2817");
    EXPECT_EQ(boost::any_cast<int>(cam->params().getPersistentParam("level")), 4);
    cam->Destroy();
    plain->Destroy();
}

TEST_F(Units, HolderWalksTwoLevelsAndForgetsDestroyedChildren) {
    Camera* a = new Camera(&reports, nullptr, "dev", "1", root);
    Camera* b = new Camera(&reports, a, "cam", "1.1", root);
    Camera* c = new Camera(&reports, b, "cam", "1.1.1", root);
    Camera* d = new Camera(&reports, c, "cam", "1.1.1.1", root);
    std::vector<std::string> seen;
    // With false the walk covers the direct children and their children and stops there. From the
    // root that is 1 and 1.1; from a it is 1.1 and 1.1.1, so the deepest unit shows up in neither.
    root.enumerateChildUnits([&](UnitBase& unit) { seen.push_back(unit.GetId()); }, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "1.1"}));
    seen.clear();
    a->enumerateChildUnits([&](UnitBase& unit) { seen.push_back(unit.GetId()); }, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"1.1", "1.1.1"}));
    // An empty boost::function throws when called. a has a child, so the walk is bound to call it,
    // and the exception must reach the caller.
    EXPECT_THROW(a->enumerateChildUnits(boost::function<void(UnitBase&)>(), true), boost::bad_function_call);

    d->Destroy();
    seen.clear();
    c->enumerateChildUnits([&](UnitBase& unit) { seen.push_back(unit.GetId()); }, true);
    EXPECT_TRUE(seen.empty());
    // A parent destroyed first: its child answers 9 instead of following the link.
    b->Destroy();
    c->Start();
    root.run();
    EXPECT_EQ(reports.values(), std::vector<std::string>{"Failed 9"});
    // c outlives its parent b here, and destroying it afterwards must work without b.
    c->Destroy();
    a->Destroy();
}

TEST_F(Units, AnalyticsUnitEndsItsOpenEventsWhenStopping) {
    Reports eventful(true);
    Tracker* tracker = new Tracker(&eventful, "1", root);
    ASSERT_TRUE(tracker->hasFactory());
    // The query has to return the address of the IDetector base, because the caller casts the void
    // pointer straight to that type.
    EXPECT_EQ(tracker->QueryConstContract(contractKey<Analytics::IDetector>()),
              static_cast<const Analytics::IDetector*>(tracker));
    tracker->Start();
    root.run();
    // Begins an event that the test does not end. Stop has to close it, which is the second event
    // below, with phase 2.
    tracker->factory().RaiseTwoPhaseEvent("Alarm", true, 1, "", "");
    tracker->Stop();
    root.run();
    ASSERT_TRUE(eventful.waitFor(2));
    const auto events = eventful.host.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].phase, 2u);
    // The expected sender is the contract reached through IDetector. The casts spell out that path
    // because a class with several bases can have several such addresses.
    EXPECT_EQ(events[1].sender, static_cast<IContract*>(static_cast<Analytics::IDetector*>(tracker)));
    static_cast<Analytics::IDetector*>(tracker)->Destroy();

    // A null handler does not prevent construction. The unit logs the problem and has no event
    // factory.
    Tracker* bare = new Tracker(nullptr, "2", root);
    EXPECT_FALSE(bare->hasFactory());
    EXPECT_TRUE(log.contains(" Incorrect handler is passed to unit trk"));
    bare->Destroy();
}

TEST_F(Units, DestroyRightAfterQueuingLeavesTheOperationsWithoutEffect) {
    Camera* cam = new Camera(&reports, nullptr, "cam", "1", root);
    cam->Start();
    cam->ApplySettings(&reports);
    cam->AcquireDynamicParameters(&reports);
    // Runs before the context does, so the three operations are still queued. When they execute
    // they must notice that the unit is gone and report nothing, not even a failure.
    cam->Destroy();
    root.run();
    EXPECT_TRUE(reports.values().empty());
    std::vector<std::string> seen;
    root.enumerateChildUnits([&](UnitBase& unit) { seen.push_back(unit.GetId()); }, true);
    EXPECT_TRUE(seen.empty());
}

// The root's context runs on a thread of its own, as in a driver.
class UnitThreads : public Units {
protected:
    // The guard has to exist before the thread starts: without it run() would find an empty queue,
    // return, and leave later posts unexecuted.
    UnitThreads() : work(root.io.get_executor()), thread([this] { root.io.run(); }) {}
    ~UnitThreads() override {
        // The guard goes first, since join would otherwise wait for a run() that does not end. The
        // destructor body runs before the base members are destroyed, so root outlives the thread.
        work.reset();
        thread.join();
    }
    // Declared before thread because members are initialised in this order, not in the order of
    // the constructor's list.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
};

TEST_F(UnitThreads, HostStopAndDestroyMeetQueuedOperations) {
    // How far the context thread gets before Destroy differs from round to round, and repeating
    // the sequence gives many interleavings a chance to occur.
    for (int round = 0; round < 50; ++round) {
        Camera* cam = new Camera(&reports, nullptr, "cam", std::to_string(round), root);
        cam->Start();
        cam->ApplySettings(&reports);
        cam->Stop();
        cam->AcquireDynamicParameters(&reports);
        cam->Destroy();
    }
    // Whatever ran before each Destroy reported; nothing runs on a gone unit.
    std::promise<void> drained;
    // One thread runs the context and this handler is posted last, so once it has fired the
    // operations queued by the loop are done with.
    boost::asio::post(root.io, [&] { drained.set_value(); });
    drained.get_future().wait();
    // Stopped reports travel through the global service: let them arrive.
    boost::shared_ptr<QRN8::Utility::GlobalService> service = QRN8::Utility::GlobalService::instance();
    std::promise<void> delivered;
    boost::asio::post(QRN8::Utility::GlobalService::get(), [&] { delivered.set_value(); });
    delivered.get_future().wait();
    const auto values = reports.values();
    // Exact counts depend on timing, as a unit destroyed early may report nothing. What must hold
    // is that no unit reports Stopped without having reported Started.
    EXPECT_LE(std::count(values.begin(), values.end(), "Stopped"), std::count(values.begin(), values.end(), "Started"));
}

// A walk's visit destroys a unit while another thread destroys one in the same tree. The other thread is given a
// moment to reach its destruction (it cannot finish before the walk ends, so nothing can be awaited); a deadlock
// ends the child process by the alarm.
TEST_F(Units, WalkThreadsVisitDestroyingAUnitMeetsADestructionElsewhere) {
    // In this style the child process starts the test binary afresh and does not continue from a
    // bare fork, which matters because the statement creates a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The visit destroys one of the three children, so two are seen. The other thread destroys
    // another, so one is left, and the process exits with 0. Other counts exit with 3, and a
    // deadlock ends by the alarm signal, which is not a normal exit.
    EXPECT_EXIT(
        {
            alarm(10);
            Camera* parent = new Camera(&reports, nullptr, "dev", "0", root);
            Camera* first = new Camera(&reports, parent, "cam", "0.1", root);
            Camera* second = new Camera(&reports, parent, "cam", "0.2", root);
            Camera* third = new Camera(&reports, parent, "cam", "0.3", root);
            std::promise<void> walking;
            std::promise<void> destroyed;
            std::thread other([&] {
                // Holds the second thread back until the first visit is under way, so that its
                // Destroy meets a walk in progress.
                walking.get_future().wait();
                second->Destroy();
                destroyed.set_value();
            });
            auto otherDone = destroyed.get_future();
            std::vector<std::string> seen;
            bool once = false;
            parent->enumerateChildUnits(
                [&](UnitBase& unit) {
                    // The id is copied before anything is destroyed, and later visits return after
                    // this step.
                    seen.push_back(unit.GetId());
                    if (once)
                        return;
                    once = true;
                    walking.set_value();
                    // The result is ignored: running into the timeout is the expected case.
                    otherDone.wait_for(std::chrono::milliseconds(300));
                    (&unit == first ? third : first)->Destroy();
                },
                false);
            other.join();
            std::vector<std::string> left;
            parent->enumerateChildUnits([&](UnitBase& unit) { left.push_back(unit.GetId()); }, true);
            parent->Destroy();
            std::exit(seen.size() == 2 && left.size() == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UnitThreads, HoldersTakeChildrenFromSeveralThreads) {
    Camera* parent = new Camera(&reports, nullptr, "dev", "0", root);
    std::vector<std::thread> threads;
    // Atomic because four threads count into it at once.
    std::atomic<int> visits{0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, since the loop changes it while the threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                Camera* child = new Camera(&reports, parent, "cam", std::to_string(t) + "." + std::to_string(i), root);
                // The walk may meet children of other threads that are being added or destroyed at
                // this moment.
                parent->enumerateChildUnits([&](UnitBase&) { ++visits; }, false);
                child->Destroy();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // How many children of other threads a walk meets depends on timing, so no exact number is
    // expected.
    EXPECT_GT(visits.load(), 0);
    std::vector<std::string> left;
    parent->enumerateChildUnits([&](UnitBase& unit) { left.push_back(unit.GetId()); }, true);
    EXPECT_TRUE(left.empty());
    parent->Destroy();
}

} // namespace AnalyticsTest
