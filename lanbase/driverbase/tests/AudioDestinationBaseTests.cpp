// The back-channel base over a small test device: call states, frame ownership, the log lines, the watchdog, and
// host threads against the worker.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioDestinationBase.h"
#include "ErrorCodes.h"
#include "RecordingLogger.h"
#include "TestHandlers.h"

namespace {

using QRN8::Utility::AudioDestinationBase;

// Owns the logger binding the channels are built on; lines they log through it end up in the
// fixture's RecordingLogger.
class SpeakerDevice : public QRN8::LoggerOwner {
public:
    explicit SpeakerDevice(QRN8::ILogger* logger) : QRN8::LoggerOwner(logger, "dev") {}
};

// Keeps each report with its source and code in arrival order. Reports come from the worker as
// well as from the calling thread, so tests block in waitFor before they look at the result of a
// queued step.
class DestinationHandler : public DriverTest::ContractOf<QRN8::GDRV::IAudioDestinationHandler>,
                           public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void CallStarted(QRN8::IContract* source) override { add("CallStarted", source); }
    void CallEnded(QRN8::IContract* source) override { add("CallEnded", source); }
};

// A one-byte frame that counts its own destruction. The counter is held by reference and must
// outlive the frame; it is atomic because a frame may be released on the worker or on the pushing
// thread.
class PushedFrame : public QRN8::MFF::IAudioBuffer {
public:
    PushedFrame(std::atomic<int>& destroyed, unsigned char value) : destroyed_(destroyed), byte_(value) {}
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    std::uint64_t GetTimeStamp() override { return 0; }
    const char* GetName() override { return "G.711"; }
    QRN8::MFF::BufferTypes GetBufferType() override { return QRN8::MFF::BufferTypes(); }
    // Counting before the delete matters, since destroyed_ is a member and is gone afterwards. A
    // frame released twice or never shows up as a wrong total in the tests.
    void Destroy() override {
        ++destroyed_;
        delete this;
    }
    unsigned char* GetData() override { return &byte_; }
    unsigned int GetSize() override { return 1; }

private:
    std::atomic<int>& destroyed_;
    unsigned char byte_;
};

// Records the hooks on the worker; a pushed frame arms the watchdog, which only the test's write completion
// would cancel.
class SpeakerChannel : public AudioDestinationBase<SpeakerDevice> {
public:
    // armOnPush is off by default, so ordinary tests never start the watchdog from a pushed frame.
    SpeakerChannel(DestinationHandler* handler, unsigned int index, SpeakerDevice* device, bool armOnPush = false)
        : AudioDestinationBase<SpeakerDevice>(handler, index, device), armOnPush_(armOnPush) {}
    ~SpeakerChannel() override {
        // The join has to come first, in the most derived destructor. The worker calls the hooks
        // overridden here and writes hooks_ and bytes_, which are destroyed as soon as this body
        // ends.
        joinThread();
        if (destroyed)
            *destroyed = true;
    }

    void applySettings() override {
        // Takes the pending batch away from the parameters, so it is answered once. Both the batch
        // and its handler, the second member, may be absent.
        QRN8::Utility::ParameterBatch batch = params().popParameters();
        record("applySettings");
        if (batch && batch->second)
            batch->second->Finished(source(), 0);
    }
    void call() override {
        // Recorded before the report, so a test woken by CallStarted already finds the hook in the
        // list. teardownSession keeps the same order.
        record("call");
        if (handler())
            handler()->CallStarted(source());
    }
    void teardownSession() override {
        record("teardownSession");
        if (handler())
            handler()->CallEnded(source());
    }
    void pushAudioFrame(boost::shared_ptr<QRN8::MFF::IAudioBuffer> frame) override {
        {
            // The guard covers just the list and is released before the watchdog is armed, so the
            // base is not entered with lock_ held.
            std::lock_guard<std::mutex> guard(lock_);
            bytes_.push_back(frame->GetData()[0]);
        }
        // Nothing in this class cancels the watchdog again, so with armOnPush set the call is
        // bound to time out unless it ends first.
        if (armOnPush_)
            armWatchdog();
    }

    using AudioDestinationBase<SpeakerDevice>::worker;

    std::vector<std::string> hooks() const {
        std::lock_guard<std::mutex> guard(lock_);
        return hooks_;
    }
    std::vector<unsigned char> bytes() const {
        std::lock_guard<std::mutex> guard(lock_);
        return bytes_;
    }
    // Optional flag set at the end of the destructor body, after the join. The bool it points to
    // must outlive the channel.
    bool* destroyed = nullptr;

private:
    void record(const std::string& hook) {
        std::lock_guard<std::mutex> guard(lock_);
        hooks_.push_back(hook);
    }

    bool armOnPush_;
    // Guards hooks_ and bytes_, which the worker fills while the test thread copies them out.
    mutable std::mutex lock_;
    std::vector<std::string> hooks_;
    std::vector<unsigned char> bytes_;
};

// The device takes the address of log, so log is declared before it. Channels point at the device
// and the handler, therefore each test destroys its channel before the fixture goes.
class AudioDestinationBaseTest : public ::testing::Test {
protected:
    OrlanTest::RecordingLogger log{0};
    SpeakerDevice device{&log};
    DestinationHandler handler;
    std::atomic<int> destroyed{0};

    // Ownership of the new frame passes with the call whatever the code returned: a refused frame
    // is destroyed by the channel, so callers must not delete it.
    long push(SpeakerChannel& channel, unsigned char value = 0) {
        return channel.PushAudioFrame(new PushedFrame(destroyed, value));
    }
};

// Three pushes: before the call (1792), during it (0) and after the hang-up (1792). That leaves
// four reports in order: Failed, CallStarted, CallEnded, Failed.
TEST_F(AudioDestinationBaseTest, FramesWithoutACallFailWith1792AndAreDestroyedOnce) {
    auto* channel = new SpeakerChannel(&handler, 0, &device);
    EXPECT_EQ(QRN8::Utility::ERR_AUDIO_DESTINATION_IDLE, push(*channel));
    // A refused frame is already gone when the push returns, with no wait for the worker.
    EXPECT_EQ(1, destroyed.load());
    channel->Call();
    ASSERT_TRUE(handler.waitFor("CallStarted"));
    EXPECT_EQ(0, push(*channel));
    channel->HangUp();
    ASSERT_TRUE(handler.waitFor("CallEnded"));
    EXPECT_EQ(1792, push(*channel));
    channel->Destroy();
    EXPECT_EQ(3, destroyed.load());
    const auto reports = handler.reports();
    ASSERT_EQ(4u, reports.size());
    EXPECT_EQ("Failed", reports[0].what);
    EXPECT_EQ(1792, reports[0].code);
    EXPECT_EQ("Failed", reports[3].what);
    EXPECT_EQ(static_cast<QRN8::GDRV::IAudioDestination*>(channel), reports[3].source);
}

// The idle HangUp, the second Call and the second HangUp leave no hook and no log line. Two real
// calls remain, one with a single frame and one with none.
TEST_F(AudioDestinationBaseTest, SecondCallAndIdleHangUpDoNothing) {
    auto* channel = new SpeakerChannel(&handler, 0, &device);
    channel->HangUp();
    channel->Call();
    channel->Call();
    push(*channel);
    channel->HangUp();
    channel->HangUp();
    ASSERT_TRUE(handler.waitFor("CallEnded"));
    channel->Call();
    ASSERT_TRUE(handler.waitFor("CallStarted", 2));
    channel->HangUp();
    ASSERT_TRUE(handler.waitFor("CallEnded", 2));
    // Copied before Destroy, because the channel is deleted there.
    const std::vector<std::string> hooks = channel->hooks();
    channel->Destroy();
    EXPECT_EQ((std::vector<std::string>{"call", "teardownSession", "call", "teardownSession"}), hooks);
    EXPECT_EQ(2u, log.count(" Call"));
    EXPECT_EQ(2u, log.count(" HangUp, sent: "));
    // The sent counter starts again with each call: 1 for the first, 0 for the second.
    EXPECT_EQ(1u, log.count(" HangUp, sent: 1"));
    EXPECT_EQ(1u, log.count(" HangUp, sent: 0"));
}

// The log line comes with frames 1, 1001 and 2001, so 2001 frames are the smallest number that
// gives three lines.
TEST_F(AudioDestinationBaseTest, EveryThousandthFrameIsLoggedAndFramesKeepTheirOrder) {
    auto* channel = new SpeakerChannel(&handler, 2, &device);
    channel->Call();
    for (int i = 0; i < 2001; ++i)
        ASSERT_EQ(0, push(*channel, static_cast<unsigned char>(i)));
    channel->HangUp();
    // HangUp is queued behind the frames, so once CallEnded arrives every accepted frame has
    // passed the hook and bytes() is complete.
    ASSERT_TRUE(handler.waitFor("CallEnded"));
    const std::vector<unsigned char> bytes = channel->bytes();
    channel->Destroy();
    EXPECT_EQ(2001, destroyed.load());
    ASSERT_EQ(2001u, bytes.size());
    for (int i = 0; i < 2001; ++i)
        ASSERT_EQ(static_cast<unsigned char>(i), bytes[i]);
    std::vector<std::string> lines;
    for (const std::string& text : log.texts())
        if (text.find("sending frame") != std::string::npos)
            lines.push_back(text);
    ASSERT_EQ(3u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("ad 2")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find(" sending frame 1")) << lines[0];
    EXPECT_NE(std::string::npos, lines[1].find(" sending frame 1001"));
    EXPECT_NE(std::string::npos, lines[2].find(" sending frame 2001"));
    EXPECT_TRUE(log.contains(" HangUp, sent: 2001"));
}

TEST_F(AudioDestinationBaseTest, ContractsAndName) {
    auto* channel = new SpeakerChannel(nullptr, 2, &device);
    QRN8::IContract* contract = static_cast<QRN8::GDRV::IAudioDestination*>(channel);
    // An audio destination does not answer to IDeviceChannel, and a null name gives null instead
    // of being read.
    EXPECT_EQ(nullptr, contract->QueryContract(QRN8::contractKey<QRN8::GDRV::IDeviceChannel>()));
    EXPECT_EQ(nullptr, contract->QueryContract(nullptr));
    EXPECT_EQ(static_cast<QRN8::IAsyncAdjuster*>(channel),
              contract->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
    EXPECT_EQ(static_cast<QRN8::GDRV::IAudioDestination*>(channel),
              contract->QueryContract(QRN8::contractKey<QRN8::GDRV::IAudioDestination>()));
    // Asking for IContract must give back the very pointer reached through IAudioDestination;
    // handlers compare sources by address.
    EXPECT_EQ(contract, contract->QueryContract(QRN8::contractKey<QRN8::IContract>()));
    EXPECT_EQ(2u, channel->GetChannelId());
    EXPECT_EQ("ad 2", QRN8::Utility::formatAudioDestinationName(2));
    // Without a handler nothing is reported, yet the frame is still taken.
    EXPECT_EQ(1792, push(*channel));
    EXPECT_EQ(1, destroyed.load());
    channel->Destroy();
}

TEST_F(AudioDestinationBaseTest, ApplySettingsRunsTheHookWithTheSealedBatch) {
    auto* channel = new SpeakerChannel(&handler, 0, &device);
    DriverTest::ActionHandler done;
    channel->ApplySettings(&done);
    ASSERT_TRUE(done.waitFor("Finished"));
    EXPECT_EQ(static_cast<QRN8::GDRV::IAudioDestination*>(channel), done.reports()[0].source);
    // Destroyed from a host thread at once: the join runs the queued hook first, which answers.
    DriverTest::ActionHandler last;
    channel->ApplySettings(&last);
    channel->Destroy();
    EXPECT_EQ(last.count("Finished"), 1u);
    EXPECT_EQ(last.reports()[0].code, 0);
}

// No HangUp is called here. The pushed frame arms the watchdog, no completion cancels it, and
// after 50 ms the base ends the call itself and refuses further frames.
TEST_F(AudioDestinationBaseTest, AWriteThatNeverCompletesHangsTheCallUp) {
    auto* channel = new SpeakerChannel(&handler, 0, &device, true);
    // Set before the call, so the timeout is in force when the first frame arms the watchdog.
    channel->worker().setWatchdogTimeout(std::chrono::milliseconds(50));
    channel->Call();
    push(*channel);
    ASSERT_TRUE(handler.waitFor("CallEnded"));
    EXPECT_TRUE(channel->idle());
    EXPECT_EQ(1792, push(*channel));
    channel->Destroy();
}

// From a host thread Destroy returns after the worker is joined and the object deleted, so the
// flag, the single CallEnded and all 50 frames can be checked without waiting.
TEST_F(AudioDestinationBaseTest, DestroyDuringACallEndsItBeforeTheChannelGoes) {
    bool gone = false;
    auto* channel = new SpeakerChannel(&handler, 0, &device);
    channel->destroyed = &gone;
    channel->Call();
    for (int i = 0; i < 50; ++i)
        push(*channel);
    channel->Destroy();
    EXPECT_TRUE(gone);
    EXPECT_EQ(1u, handler.count("CallEnded"));
    EXPECT_EQ(50, destroyed.load());
}

// The worker cannot join itself, so the channel is deleted at once while the thread is finished
// elsewhere. The promises fix the order: the first job waits until everything else is queued, and
// the token tells when the last queued job has been released.
TEST_F(AudioDestinationBaseTest, DestroyOnTheWorkerLeavesTheJoinToTheReaperAndRunsNothingQueued) {
    bool gone = false;
    auto* channel = new SpeakerChannel(&handler, 0, &device);
    channel->destroyed = &gone;
    std::promise<void> queued;
    std::promise<void> released;
    auto ranBehind = std::make_shared<std::atomic<bool>>(false);
    // The deleter runs when the last copy of the token goes. After token.reset() below, that copy
    // sits in the queued job, so released fires exactly when the job is destroyed.
    std::shared_ptr<int> token(new int(0), [&released](int* p) {
        delete p;
        released.set_value();
    });
    // Blocks the worker until queued is set; without it Destroy could run before the job and the
    // apply step are behind it, and the test would post to a deleted channel.
    channel->worker().post([channel, behind = queued.get_future().share()] {
        behind.wait();
        channel->Destroy();
    });
    channel->worker().post([ranBehind, token] { *ranBehind = true; });
    // An apply step queued behind does not run either; its batch is answered 9 as the channel goes.
    DriverTest::ActionHandler behindApply;
    channel->ApplySettings(&behindApply);
    // Must happen before the worker is let go, or the test's own copy would keep released from
    // ever firing.
    token.reset();
    queued.set_value();
    // The job queued behind goes with the context once the reaper has joined the worker.
    released.get_future().wait();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(ranBehind->load());
    ASSERT_TRUE(behindApply.waitFor("Finished", 1, std::chrono::seconds(10)));
    EXPECT_EQ(behindApply.reports()[0].code, QRN8::ERR_INVALID_STATE);
    EXPECT_EQ(behindApply.count("Finished"), 1u);
    // The attempt to join from the worker itself is caught and logged, once.
    EXPECT_EQ(1u, log.count(" std::exception:boost thread: trying joining itself"));
}

// Host threads call, push and hang up against the worker; the channel goes while they may still be racing.
TEST_F(AudioDestinationBaseTest, HostThreadsAgainstTheWorker) {
    // Odd rounds arm the watchdog on each accepted frame, even rounds do not.
    for (int round = 0; round < 20; ++round) {
        auto* channel = new SpeakerChannel(&handler, 0, &device, round % 2 == 1);
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([this, channel, t] {
                for (int i = 0; i < 100; ++i) {
                    // Each thread t calls at i % 10 == t and hangs up five frames later: thread 1
                    // calls at 1, 11, 21 and hangs up at 6, 16, 26. The threads overlap, so one
                    // may end a call another has started.
                    if (i % 10 == t)
                        channel->Call();
                    push(*channel);
                    if (i % 10 == t + 5)
                        channel->HangUp();
                }
            });
        // The host threads are joined before Destroy, because a push on a deleted channel would be
        // invalid; what may still be running then is the worker's queue.
        for (std::thread& thread : threads)
            thread.join();
        channel->Destroy();
    }
    // 20 rounds of 3 threads with 100 pushes each make 6000 frames, and each is destroyed once
    // whether it was accepted or refused.
    EXPECT_EQ(20 * 300, destroyed.load());
    // Every call that started ended, Destroy included.
    EXPECT_EQ(handler.count("CallStarted"), handler.count("CallEnded"));
}

} // namespace
