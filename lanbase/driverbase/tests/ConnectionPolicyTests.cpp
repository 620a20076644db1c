/*
 * Drives the asynchronous connection policy with scripted outcomes first, then runs the default
 * policy against a TCP listener on the loopback address. Connect is called on the test thread,
 * while attempts and their reports run on the device's own thread. Results travel from tryConnect
 * through handleConnected to the handler, as Connected or Failed. Tests therefore wait for a
 * report, or post a probe job and wait on its promise, before they read what an attempt left
 * behind. Script entries are set while no attempt is running, because tryConnect consumes them on
 * the other thread.
 */
#include <deque>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "ConnectionPolicyDefault.h"
#include "ErrorCodes.h"
#include "ManualClock.h"
#include "PolicyTestSupport.h"
#include "RecordingLogger.h"

namespace {

using namespace QRN8;
using DriverTest::DeviceHandler;
using DriverTest::PolicyDevice;

// Each attempt takes the next scripted outcome; an empty script leaves the
// attempt pending until cancel.
class ScriptedPolicy : public Utility::AsyncConnectionPolicyBase {
public:
    using AsyncConnectionPolicyBase::AsyncConnectionPolicyBase;
    using AsyncConnectionPolicyBase::setConnectionInfo;

    // Outcomes for the coming attempts, taken from the front. A default-constructed error_code
    // means success.
    std::deque<boost::system::error_code> script;
    std::vector<std::string> attempts;
    std::thread::id attemptThread;
    // Set by tryConnect when the script has run out, and read by cancel, which leaves it as it is.
    // It stays true until a test clears it.
    bool pending = false;
    // Stored by the first attempt, as a driver that learns a new address would.
    std::string switchTo;
    // Held by tryConnect and attemptsSoFar, so the test thread can read the attempts while the
    // device thread adds to them.
    std::mutex lock;

    // Returns a copy, so the caller can examine it after the lock is released and further attempts
    // are recorded.
    std::vector<std::string> attemptsSoFar() {
        std::lock_guard<std::mutex> guard(lock);
        return attempts;
    }

protected:
    void tryConnect(const std::string& connectionString) override {
        boost::system::error_code outcome;
        {
            std::lock_guard<std::mutex> guard(lock);
            attempts.push_back(connectionString);
            attemptThread = std::this_thread::get_id();
            // The current string is already in the list, so a size of 1 means the first attempt.
            // That attempt keeps the string it was given; the next one sees the new address.
            if (!switchTo.empty() && attempts.size() == 1)
                setConnectionInfo(switchTo);
            if (script.empty()) {
                pending = true;
                return;
            }
            outcome = script.front();
            script.pop_front();
        }
        // Called after the guard's scope has ended. The mutex is not recursive, so a report or
        // follow-up attempt that came back to this object on the same thread would otherwise block
        // on itself.
        handleConnected(outcome);
    }
    // An attempt left open ends through the same handleConnected as a finished one, with
    // operation_aborted. One that took a scripted outcome has already ended there, so nothing is
    // left to do.
    void cancel() override {
        if (pending)
            handleConnected(boost::asio::error::operation_aborted);
    }
};

typedef PolicyDevice<ScriptedPolicy> ScriptedDevice;

class AsyncConnectionPolicy : public ::testing::Test {
protected:
    OrlanTest::RecordingLogger log;
    DeviceHandler handler;
    // Released through Destroy, not delete. Declared after the log and the handler, so it is
    // destroyed before them and can still use both while it shuts down.
    std::unique_ptr<ScriptedDevice, void (*)(ScriptedDevice*)> device{new ScriptedDevice(&handler, &log),
                                                                      [](ScriptedDevice* d) { d->Destroy(); }};

    // With a zero period a retry is due at once, so tests with several attempts need not sleep.
    void SetUp() override { device->setReconnectPeriod(boost::posix_time::milliseconds(0)); }
};

TEST_F(AsyncConnectionPolicy, RetriesFailedAttemptsWithTheLastStringUntilConnected) {
    // Three attempts: a refused connection is reported as 260, code 256 is reported unchanged, and
    // the empty code connects and ends the retries.
    device->script = {boost::asio::error::connection_refused, Utility::makeErrorCode(256), boost::system::error_code()};
    device->switchTo = "192.0.2.2:80:admin:secret";
    device->Connect("192.0.2.1:80:admin:secret");
    ASSERT_TRUE(handler.waitFor("Connected"));
    auto reports = handler.reports();
    ASSERT_EQ(handler.names(), (std::vector<std::string>{"Failed", "Failed", "Connected"}));
    EXPECT_EQ(reports[0].code, 260);
    EXPECT_EQ(reports[1].code, 256);
    // The cast goes through IDevice to pick the IContract part that the report carries as its
    // source.
    EXPECT_EQ(reports[2].source, static_cast<IContract*>(static_cast<GDRV::IDevice*>(device.get())));
    EXPECT_EQ(reports[2].thread, device->attemptThread);
    EXPECT_NE(reports[2].thread, std::this_thread::get_id());
    auto attempts = device->attemptsSoFar();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0], "192.0.2.1:80:admin:secret");
    EXPECT_EQ(attempts[1], "192.0.2.2:80:admin:secret");
    EXPECT_EQ(attempts[2], "192.0.2.2:80:admin:secret");
    EXPECT_TRUE(log.contains(" Connect attempt failed with error "));
    EXPECT_FALSE(log.contains("secret"));

    device->Disconnect();
    // No wait is needed: Disconnect reports on the calling thread before it returns, unlike the
    // results of attempts.
    ASSERT_EQ(handler.names().back(), "Disconnected");
    EXPECT_EQ(handler.reports().back().thread, std::this_thread::get_id());
}

TEST_F(AsyncConnectionPolicy, FinalCodesStopTheAttempts) {
    // Outcomes that retrying cannot mend. HTTP 401 is reported as 265, while 265 and 268 pass
    // through unchanged.
    const boost::system::error_code finals[] = {boost::system::error_code(401, http::get_http_category()),
                                                Utility::makeErrorCode(265), Utility::makeErrorCode(268)};
    const long reported[] = {265, 265, 268};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        handler.clear();
        device->script = {finals[i]};
        device->attempts.clear();
        device->Connect("192.0.2.1:80");
        ASSERT_TRUE(handler.waitFor("Failed"));
        std::promise<size_t> seen;
        // The probe runs on the device's side behind timers that are already due. As the period is
        // zero, a retry would show up here as a second attempt.
        device->afterDueTimers([&] { seen.set_value(device->attemptsSoFar().size()); });
        EXPECT_EQ(seen.get_future().get(), 1u);
        EXPECT_EQ(handler.reports()[0].code, reported[i]);
        // A final failure does not release the device: until Disconnect, another Connect is
        // skipped and makes no report.
        device->Connect("192.0.2.9:80");
        EXPECT_TRUE(log.contains(" Already connected, skip"));
        device->Disconnect();
        EXPECT_EQ(handler.names(), (std::vector<std::string>{"Failed", "Disconnected"}));
    }
}

TEST_F(AsyncConnectionPolicy, ReconnectWaitsForTheInjectedClock) {
    auto clock = std::make_shared<DriverTest::ManualClock>();
    device->setReconnectClock(clock);
    device->setReconnectPeriod(boost::posix_time::seconds(10));
    device->script = {boost::asio::error::connection_refused, boost::system::error_code()};
    device->Connect("192.0.2.1:80");
    ASSERT_TRUE(handler.waitFor("Failed"));
    // The wait must be registered before the clock moves, or its ten seconds would be counted from
    // the later time.
    ASSERT_TRUE(clock->waitScheduled());
    // Nine of the ten seconds have passed, so the probe below must still count one attempt. The
    // tenth second makes the retry due.
    clock->advance(boost::posix_time::seconds(9));
    std::promise<size_t> early;
    device->afterDueTimers([&] { early.set_value(device->attemptsSoFar().size()); }, 0);
    EXPECT_EQ(early.get_future().get(), 1u);
    clock->advance(boost::posix_time::seconds(1));
    ASSERT_TRUE(handler.waitFor("Connected"));
    EXPECT_EQ(device->attemptsSoFar().size(), 2u);
    device->Disconnect();

    // A wait pending at disconnect never fires.
    handler.clear();
    device->script = {boost::asio::error::connection_refused};
    device->Connect("192.0.2.1:80");
    ASSERT_TRUE(handler.waitFor("Failed"));
    ASSERT_TRUE(clock->waitScheduled());
    device->Disconnect();
    clock->advance(boost::posix_time::seconds(10));
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Failed", "Disconnected"}));
    // Two attempts from the first half and one from the second. Had the cancelled wait fired,
    // there would be a fourth.
    EXPECT_EQ(device->attemptsSoFar().size(), 3u);
}

TEST_F(AsyncConnectionPolicy, ResultsAfterDisconnectAreDroppedAndReconnectWorks) {
    device->Disconnect();
    EXPECT_TRUE(log.contains(" Already disconnected, skip"));
    EXPECT_TRUE(handler.reports().empty());

    device->Connect("192.0.2.1:80");
    // The script is empty, so the attempt stays open. Waiting for this probe makes sure it has
    // begun before Disconnect cancels it.
    std::promise<void> attempted;
    device->afterDueTimers([&] { attempted.set_value(); }, 0);
    attempted.get_future().get();
    device->Disconnect();
    // The attempt cancelled by disconnect reports nothing.
    EXPECT_EQ(handler.names(), std::vector<std::string>{"Disconnected"});

    handler.clear();
    // Cleared by hand because cancel leaves it set; a later cancel would otherwise end an attempt
    // that is no longer open.
    device->pending = false;
    device->script = {boost::system::error_code()};
    device->Connect("192.0.2.1:80");
    ASSERT_TRUE(handler.waitFor("Connected"));
    device->Disconnect();
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Connected", "Disconnected"}));
}

// A host may disconnect from inside a report, on the device thread: the pending attempt is cancelled then too, and
// a later connect starts afresh instead of hearing the end of the old attempt as a failure.
TEST_F(AsyncConnectionPolicy, DisconnectOnTheDeviceThreadCancelsThePendingAttempt) {
    device->Connect("192.0.2.1:80");
    std::promise<void> disconnected;
    device->afterDueTimers(
        [&] {
            device->Disconnect();
            disconnected.set_value();
        },
        0);
    // Keeps the captured promise alive until the job has used it, and holds back the script change
    // below until the disconnect is over.
    disconnected.get_future().get();
    EXPECT_EQ(handler.names(), std::vector<std::string>{"Disconnected"});

    device->script = {boost::system::error_code()};
    device->Connect("192.0.2.1:80");
    ASSERT_TRUE(handler.waitFor("Connected"));
    device->Disconnect();
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Disconnected", "Connected", "Disconnected"}));
}

TEST_F(AsyncConnectionPolicy, ConnectionInfoIsParsedOnEveryCall) {
    device->setConnectionInfo("192.0.2.7:8080:user:pw");
    auto info = device->getConnectionInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->endpoint.port(), 8080);
    EXPECT_EQ(info->login, "user");
    // A string that cannot be parsed still replaces the old one: the parsed form becomes empty
    // while the raw text stays readable.
    device->setConnectionInfo("not a connection string");
    EXPECT_FALSE(device->getConnectionInfo());
    EXPECT_EQ(device->getConnectionInfoString(), "not a connection string");
    EXPECT_FALSE(device->isCalledFromConnectionThread());
}

TEST_F(AsyncConnectionPolicy, DestroyingAnActiveDeviceDoesNotHang) {
    device->Connect("192.0.2.1:80");
    // Destroy runs without a Disconnect before it, while the attempt has no scripted end. The log
    // belongs to the fixture, so it can be read afterwards.
    device.reset();
    EXPECT_TRUE(log.contains(" Destructed"));
}

// The default policy against a real listener.
class CountingPolicy : public Utility::ConnectionPolicyDefault {
public:
    using ConnectionPolicyDefault::ConnectionPolicyDefault;
    std::atomic<int> statusRequests{0};

protected:
    void requestDeviceEquipmentStatus() override { ++statusRequests; }
};

typedef PolicyDevice<CountingPolicy> DefaultDevice;

class DefaultConnectionPolicy : public ::testing::Test {
protected:
    OrlanTest::RecordingLogger log;
    DeviceHandler handler;
    DriverTest::TcpListener listener;
    // A raw pointer, given back through Destroy in TearDown, which runs before the fixture's log,
    // handler and listener are destroyed.
    DefaultDevice* device = new DefaultDevice(&handler, &log);

    void SetUp() override {
        device->setReconnectPeriod(boost::posix_time::milliseconds(10));
        device->setKeepAlivePeriod(boost::posix_time::milliseconds(10));
    }
    void TearDown() override {
        device->Disconnect();
        device->Destroy();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(listener.port()) + ":admin:secret"; }
};

TEST_F(DefaultConnectionPolicy, ReportsLossAndReturnOfTheDeviceOnce) {
    device->Connect(address().c_str());
    ASSERT_TRUE(handler.waitFor("Connected"));
    std::promise<std::string> local;
    // Asked from a job on the device's service; the promise carries the answer back to the test
    // thread.
    boost::asio::post(device->service(), [&] { local.set_value(device->getLocalAddress()); });
    EXPECT_EQ(local.get_future().get(), "127.0.0.1");

    listener.stop();
    ASSERT_TRUE(handler.waitFor("StateChanged"));
    EXPECT_EQ(handler.reports().back().code, 4);
    listener.restart();
    // Waits for the second StateChanged, since the loss reported above is already counted.
    ASSERT_TRUE(handler.waitFor("StateChanged", 2));
    EXPECT_EQ(handler.reports().back().code, 2);
    // Both the failed and the restoring probe asked for the device status.
    std::promise<int> requests;
    // The report can be heard while the probe that caused it is still at work. A job posted to the
    // same service reads the count behind it.
    boost::asio::post(device->service(), [&] { requests.set_value(device->statusRequests.load()); });
    EXPECT_GE(requests.get_future().get(), 2);
    // Probes repeat every 10 ms, yet the exact list allows one report for the loss and one for the
    // return.
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"Connected", "StateChanged", "StateChanged"}));
    EXPECT_TRUE(log.contains(" Connection lost: "));
    EXPECT_TRUE(log.contains(" Connection restored"));
}

TEST_F(DefaultConnectionPolicy, RefusedAttemptsAreRetriedUntilTheListenerReturns) {
    listener.stop();
    device->Connect(address().c_str());
    // A second Failed proves that the first refusal was followed by a retry.
    ASSERT_TRUE(handler.waitFor("Failed", 2));
    EXPECT_EQ(handler.reports()[0].code, 260);
    listener.restart();
    ASSERT_TRUE(handler.waitFor("Connected"));
    EXPECT_TRUE(log.contains(" Connection failed: "));
}

TEST_F(DefaultConnectionPolicy, UnparsableStringIsAFailedAttemptLoggedWithoutCredentials) {
    device->Connect("no such:host:admin:secret:x:y");
    // Unlike the final codes, 256 is retried: the same bad string fails a second time.
    ASSERT_TRUE(handler.waitFor("Failed", 2));
    EXPECT_EQ(handler.reports()[0].code, 256);
    EXPECT_TRUE(log.contains(" Cannot parse address '"));
    EXPECT_FALSE(log.contains("secret"));
}

} // namespace
