// The playback base on a manual I/O context: the order of operations, skips,
// teardown, result translation, the restore and its give-up paths, Destroy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <locale>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "PlaybackTestKit.h"
#include "TimeStamp.h"

using namespace QRN8::Utility;
using PlaybackTest::Host;

namespace {

// Hooks note their call and keep done for the test.
class FakePlayback : public RecordingPlaybackBase {
public:
    FakePlayback(QRN8::LoggerOwner* parent, boost::asio::io_context& io, PlaybackTest::Tracks& tracks, Host* host)
        : RecordingPlaybackBase("rec1", parent, io, nullptr, tracks.enumerator, host, periods()) {}

    // Cuts the restore delay to 30 ms, so a test that waits for a real restore timer stays short,
    // while a play made right after scheduling still comes before it.
    static PlaybackPeriods periods() {
        PlaybackPeriods p;
        p.restoreDelay = std::chrono::milliseconds(30);
        return p;
    }

    std::vector<std::string> calls;
    // One slot is enough because the base starts the next operation only after the running one has
    // called its completion.
    Done pending;
    // Finished at once with this code when set.
    long autoCode = -1;
    // Finished later on the worker, as a device answer is.
    bool answerLater = false;
    std::uint64_t restoreSeekTime = 0;

    // Needs an operation that waits in `pending`. The completion is moved out and the slot emptied
    // before the call, so a hook that runs from inside it can store its own completion without
    // losing it afterwards.
    void finish(long code) {
        Done done = std::move(pending);
        pending = Done();
        done(code);
    }
    using RecordingPlaybackBase::isMediaRequested;
    using RecordingPlaybackBase::isPaused;
    using RecordingPlaybackBase::isPlaying;
    using RecordingPlaybackBase::isRestore;
    using RecordingPlaybackBase::isSeekDone;
    using RecordingPlaybackBase::restorePlayback;
    using RecordingPlaybackBase::seekTime;
    using RecordingPlaybackBase::setSeekTime;

protected:
    // `answerLater` wins over `autoCode`: the completion is posted with code 0, so the hook
    // returns before the operation ends. Otherwise any `autoCode` from 0 up finishes inside the
    // hook, and the default -1 leaves the operation running until `finish()`.
    void hook(const std::string& name, const Done& done) {
        calls.push_back(name);
        if (answerLater)
            boost::asio::post(service(), [done] { done(0); });
        else if (autoCode >= 0)
            done(autoCode);
        else
            pending = done;
    }
    void doPlay(const Done& done) override {
        if (isRestore())
            restoreSeekTime = seekTime();
        // The suffix tells a restore from a host's play: after a break at speed 1.5 the note reads
        // "play 1.500000 restore".
        hook("play " + speedText(playSpeed()) + (isRestore() ? " restore" : ""), done);
    }
    void doSeek(const Done& done) override { hook("seek " + std::to_string(seekTime()), done); }
    void doStep(const Done& done) override { hook("step " + std::to_string(stepDirection()), done); }
    void doTeardown(const Done& done) override { hook("teardown", done); }
};

// `playback` comes last because its initialiser takes the context, log, tracks and host declared
// above it. It is a raw pointer, released through `Destroy()` while those members still live.
struct BaseFixture : ::testing::Test {
    boost::asio::io_context io;
    PlaybackTest::LogRoot root;
    PlaybackTest::Tracks tracks{{"video", "audio"}};
    Host host;
    FakePlayback* playback = new FakePlayback(&root.owner, io, tracks, &host);

    // `poll()` runs what is ready and then leaves the context stopped, so without `restart()` the
    // next call would run nothing. It never waits, so a restore timer that is not yet due stays
    // pending.
    void run() {
        io.restart();
        io.poll();
    }
    // Plays at a speed and finishes it with success.
    void playAt(double speed) {
        // The null handler keeps this play out of `host.seen()`. The speed must change something:
        // a skipped play never reaches `doPlay()`, and `finish()` below would have no completion
        // to call.
        playback->Play(speed, nullptr);
        run();
        playback->finish(0);
        run();
    }
    void TearDown() override {
        if (playback) {
            // Lets `doTeardown()` complete inside its hook, so one `run()` brings the playback to
            // its end before `Destroy()`. A test that destroyed the playback itself sets the
            // pointer to null to skip this.
            playback->autoCode = 0;
            playback->Teardown();
            run();
            playback->Destroy();
        }
    }
};

TEST(PlaybackSpeedText, IgnoresTheHostLocale) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale owns the facet, so nothing deletes it here. The global locale is shared by
    // the whole process, hence the saved copy; the checks are EXPECT, not ASSERT, so a failed one
    // still reaches the line that puts it back.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Comma));
    EXPECT_EQ(speedText(1.0), "1.000000");
    EXPECT_EQ(speedText(4.0), "4.000000");
    EXPECT_EQ(speedText(0.5), "0.500000");
    std::locale::global(saved);
}

TEST_F(BaseFixture, ReadsTracksAndAnswersItsContracts) {
    EXPECT_TRUE(playback->isMediaRequested("video"));
    EXPECT_TRUE(playback->isMediaRequested("audio"));
    // A prefix of a requested id must not match; ids are compared whole.
    EXPECT_FALSE(playback->isMediaRequested("vide"));
    EXPECT_TRUE(root.log.contains(" Creating storage for 'rec1', tracks: {video, audio}"));
    QRN8::IContract* contract = playback;
    EXPECT_EQ(QRN8::queryContract<QRN8::GDRV::IRecordingPlayback>(contract),
              static_cast<QRN8::GDRV::IRecordingPlayback*>(playback));
    EXPECT_NE(QRN8::queryContract<QRN8::IDestroyable>(contract), nullptr);
    EXPECT_EQ(QRN8::queryContract<QRN8::GDRV::IRecordingPlaybackHandler>(contract), nullptr);
}

TEST_F(BaseFixture, SkipsPlayThatChangesNothing) {
    playAt(1.0);
    ASSERT_TRUE(playback->isPlaying());
    playback->calls.clear();

    // Same speed as the running play: the host is answered with 0, but no hook is called. The
    // later change to 2.0 does reach `doPlay()`.
    playback->Play(1.0, host.handler("same"));
    run();
    EXPECT_TRUE(playback->calls.empty());
    EXPECT_TRUE(root.log.contains(" already playing with 1, skip operation"));

    playback->Play(2.0, host.handler("faster"));
    run();
    EXPECT_EQ(playback->calls, std::vector<std::string>({"play 2.000000"}));
    playback->finish(0);
    run();

    // Speed 0 is the pause; it passes through `doPlay()` like other speeds but is logged as
    // Pause(). A second pause is skipped like a repeated speed.
    playAt(0);
    playback->calls.clear();
    playback->Play(0, host.handler("pause again"));
    run();
    EXPECT_TRUE(playback->calls.empty());
    EXPECT_TRUE(playback->isPaused());
    EXPECT_EQ(host.seen(), std::vector<std::string>({"same=0", "faster=0", "pause again=0"}));
    EXPECT_TRUE(root.log.contains(" Play(2.000000) scheduled"));
    EXPECT_TRUE(root.log.contains(" Pause() finished: 0"));
}

TEST_F(BaseFixture, RunsQueuedOperationsOneAfterAnother) {
    playback->Seek(QRN8::Utility::timeStamp(1633441501, 250), host.handler("seek"));
    playback->Play(1.0, host.handler("play"));
    playback->Step(-3, host.handler("step"));
    run();
    // Three operations are queued, yet only the seek has started; each `finish()` below lets
    // exactly one more begin.
    ASSERT_EQ(playback->calls.size(), 1u);
    EXPECT_EQ(playback->calls[0], "seek " + std::to_string(QRN8::Utility::timeStamp(1633441501, 250)));
    EXPECT_TRUE(root.log.contains(" Seek(2021-Oct-05 13:45:01.250000) started"));
    playback->finish(0);
    run();
    EXPECT_TRUE(playback->isSeekDone());
    EXPECT_EQ(playback->calls.back(), "play 1.000000");
    // A failed play neither stops the queue nor changes the state: the step starts next, and the
    // playback still counts as having finished its seek.
    playback->finish(7);
    run();
    // A failure leaves the state as it was.
    EXPECT_TRUE(playback->isSeekDone());
    EXPECT_EQ(playback->calls.back(), "step -3");
    playback->finish(0);
    run();
    EXPECT_EQ(host.seen(), std::vector<std::string>({"seek=0", "play=7", "step=0"}));
    EXPECT_TRUE(root.log.contains(" Step(-3) finished: 0"));
}

TEST_F(BaseFixture, TeardownCancelsWhatWaitsAndRefusesWhatFollows) {
    playback->Play(1.0, host.handler("play"));
    // Starts the play before anything else is queued, so the teardown meets one running operation
    // and one waiting seek, which end differently.
    run();
    playback->Seek(5, host.handler("queued seek"));
    playback->Teardown();
    playback->Seek(6, host.handler("late seek"));
    playback->Teardown();
    EXPECT_TRUE(root.log.contains(" Cannot add operation 'Seek(" + timestampToString(6) + ")' for terminated object"));
    EXPECT_EQ(root.log.count(" Already terminated"), 1u);
    // The refused one is answered at once: its caller must not wait for ever.
    EXPECT_EQ(host.seen(), std::vector<std::string>({"late seek=9"}));

    // The running play goes on to its own end.
    playback->finish(0);
    run();
    // The queued seek never reaches its hook. Its handler gets 12 after the play's own 0 and
    // before Torndown, while the seek made after the teardown was refused with 9 ahead of both.
    EXPECT_EQ(playback->calls, std::vector<std::string>({"play 1.000000", "teardown"}));
    playback->finish(0);
    run();
    EXPECT_EQ(host.seen(), std::vector<std::string>({"late seek=9", "play=0", "queued seek=12", "Torndown"}));
    EXPECT_TRUE(root.log.contains(" Seek(" + timestampToString(5) + ") canceled"));
    EXPECT_TRUE(root.log.contains(" Terminating finished. result=0"));
    playback->Destroy();
    playback = nullptr;
}

TEST_F(BaseFixture, EndOfRecordingReachesHostAsEndOfStream) {
    playAt(1.0);
    playback->Seek(100, host.handler("seek"));
    run();
    // Code 65537 is translated for the host: the seek's handler gets 264 first, then EndOfStream
    // carries the same 264. The playback still counts as playing, as it did before the seek.
    playback->finish(65537);
    run();
    EXPECT_EQ(host.seen(), std::vector<std::string>({"seek=264", "EndOfStream=264"}));
    EXPECT_TRUE(playback->isPlaying());
}

TEST_F(BaseFixture, RestoresABrokenSessionAfterTheDelay) {
    playAt(1.5);
    playback->setSeekTime(777);
    playback->calls.clear();
    // Posted so that it runs on the playback's context. The second argument is the time to
    // continue from; 0 means nothing arrived, so the restore falls back to the seek time 777.
    boost::asio::post(io, [this] { playback->restorePlayback(5, 0); });
    run();
    EXPECT_TRUE(root.log.contains(" Nothing received in last session, use seek time ("));
    EXPECT_TRUE(playback->calls.empty());
    // The restore plays from the seek time at the speed it had.
    io.restart();
    // Waits for the timer handler itself, up to 5 s on a slow machine; the `run()` after it
    // handles whatever the timer set off.
    io.run_one_for(std::chrono::seconds(5));
    run();
    ASSERT_EQ(playback->calls, std::vector<std::string>({"play 1.500000 restore"}));
    EXPECT_EQ(playback->restoreSeekTime, 777u);
    EXPECT_TRUE(root.log.contains(" Play for restore from " + timestampToString(777) + " with 1.500000 scheduled"));
    playback->finish(0);
    run();
    EXPECT_TRUE(playback->isPlaying());

    // A play that starts in between cancels a scheduled restore.
    boost::asio::post(io, [this] { playback->restorePlayback(5, 900); });
    run();
    playback->Play(3.0, nullptr);
    run();
    EXPECT_TRUE(root.log.contains(" Cancel scheduled playback restoring"));
    playback->finish(0);
    io.restart();
    // Runs for more than three times the 30 ms delay. Were the cancelled timer still alive, a
    // restore would follow "play 3.000000" in `calls`.
    io.run_for(std::chrono::milliseconds(100));
    EXPECT_EQ(playback->calls.back(), "play 3.000000");
}

TEST_F(BaseFixture, GivesUpARestoreThatFails) {
    struct Case {
        long error;
        std::string report;
    };
    // The codes a second break reports when it hits a restore already under way: 9 and 12 pass
    // unchanged, 65537 becomes 0. That differs from a failed seek, where 65537 becomes 264.
    for (const Case& c : {Case{9, "EndOfStream=9"}, Case{65537, "EndOfStream=0"}, Case{12, "EndOfStream=12"}}) {
        SCOPED_TRACE(c.error);
        playAt(1.0);
        // With error 0 the restore starts without the delay, so a `run()` that does not wait is
        // enough to get it going.
        boost::asio::post(io, [this] { playback->restorePlayback(0, 50); });
        run();
        ASSERT_TRUE(playback->isRestore());
        boost::asio::post(io, [this, c] { playback->restorePlayback(c.error, 60); });
        run();
        EXPECT_TRUE(playback->isSeekDone());
        EXPECT_EQ(host.seen().back(), c.report);
        // Ends the abandoned restore play so the queue is free for the next case. The failure code
        // keeps the state away from playing; otherwise the next `playAt(1.0)` would be skipped as
        // a repeat.
        playback->finish(1);
        run();
    }
    // Paused: nothing to restore.
    playAt(0);
    boost::asio::post(io, [this] { playback->restorePlayback(5, 60); });
    run();
    EXPECT_TRUE(root.log.contains(" Do not restore playback, as state=3"));
}

TEST_F(BaseFixture, RestoreDueWhileAnotherOperationWaitsEndsTheStream) {
    playAt(1.0);
    playback->Play(2.0, host.handler("play"));
    run();
    // The old session's end arrives while the new play runs; a step waits behind it.
    boost::asio::post(io, [this] { playback->restorePlayback(5, 60); });
    run();
    playback->Step(1, host.handler("step"));
    io.restart();
    // The one handler run here is the restore timer. It finds the step waiting and ends the stream
    // with 12 instead of queueing a play of its own; the running play and the step then finish
    // normally.
    io.run_one_for(std::chrono::seconds(5));
    EXPECT_EQ(host.seen(), std::vector<std::string>({"EndOfStream=12"}));
    EXPECT_TRUE(playback->isSeekDone());
    EXPECT_TRUE(root.log.contains(" Do not restore playback as some other operation is scheduled"));
    playback->finish(0);
    run();
    playback->finish(0);
    run();
    EXPECT_EQ(host.seen(), std::vector<std::string>({"EndOfStream=12", "play=0", "step=0"}));
}

// Returns once the context ran what was posted before: the first operation job
// has recorded the worker, so Destroy waits.
static void ranBefore(boost::asio::io_context& io) {
    // Call it only from outside the worker: the wait blocks its thread, and the worker is the only
    // one that could fulfil the promise.
    std::promise<void> reached;
    boost::asio::post(io, [&] { reached.set_value(); });
    reached.get_future().wait();
}

// Operations from host threads while a worker runs the context; the playback
// answers later, from the worker.
class PlaybackBaseThreads : public ::testing::Test {
protected:
    // The work guard keeps `io.run()` from returning while no handler is queued. The thread starts
    // before the members declared after it exist, which holds only because nothing is posted until
    // the body has built the playback.
    PlaybackBaseThreads() : work(boost::asio::make_work_guard(io)), worker([this] { io.run(); }) {
        playback = new FakePlayback(&root.owner, io, tracks, &host);
        playback->answerLater = true;
    }
    ~PlaybackBaseThreads() override {
        // Dropping the guard lets `io.run()` return once its handlers are done. The join must come
        // before the members go, as the worker uses them and destroying a joinable thread ends the
        // process.
        work.reset();
        worker.join();
    }

    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    std::thread worker;
    PlaybackTest::LogRoot root;
    PlaybackTest::Tracks tracks{{"video"}};
    Host host;
    FakePlayback* playback = nullptr;
};

TEST_F(PlaybackBaseThreads, ServesHostThreadsInOrderAndDestroyWaitsForTorndown) {
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t)
        hosts.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                playback->Play(1.0 + t, host.handler("play"));
                playback->Step(1, host.handler("step"));
            }
        });
    for (std::thread& t : hosts)
        t.join();
    ranBefore(io);
    playback->Teardown();
    playback->Destroy();
    EXPECT_EQ(host.seen().back(), "Torndown");
    // 4 threads × 25 rounds × 2 operations give 200 answers, plus Torndown. Operations cancelled
    // by the teardown count too, since each handler is still answered once.
    EXPECT_EQ(host.seen().size(), 201u);
}

TEST_F(PlaybackBaseThreads, TeardownRacesARunningOperation) {
    for (int round = 0; round < 20; ++round)
        playback->Seek(round, host.handler("seek"));
    ranBefore(io);
    std::thread racer([&] { playback->Teardown(); });
    racer.join();
    // Destroy from a host thread returns only after Torndown.
    playback->Destroy();
    const std::vector<std::string> seen = host.seen();
    ASSERT_EQ(seen.size(), 21u);
    EXPECT_EQ(seen.back(), "Torndown");
    // Where the teardown lands is open, but once a seek is cancelled, all later ones must be:
    // "seek=0" may only follow "seek=0". The first entry has no predecessor, and the last is
    // Torndown, so both stay out of the loop.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_TRUE(seen[i] == "seek=12" || seen[i - 1] == "seek=0") << seen[i];
}

// A host that answers the end of the stream from inside EndOfStream, on the
// worker, with a seek and a teardown: a restore given up while another
// operation runs reports it without holding the queue.
TEST_F(PlaybackBaseThreads, HostCallsBackFromInsideEndOfStream) {
    // Both calls need the operation queue, so reporting EndOfStream with it held would block the
    // worker here for good. The seek waits behind the second play, and the teardown then cancels
    // it with 12.
    host.onEndOfStream = [this](long) {
        playback->Seek(7, host.handler("seek from EndOfStream"));
        playback->Teardown();
    };
    playback->Play(1.0, host.handler("play"));
    ASSERT_TRUE(host.waitFor("play=0"));
    boost::asio::post(io, [this] {
        // The next play waits for the test; the old session's end comes meanwhile.
        playback->answerLater = false;
        playback->Play(2.0, host.handler("second play"));
        // After the play's job, whose start would cancel the restore.
        boost::asio::post(io, [this] { playback->restorePlayback(5, 60); });
    });
    ASSERT_TRUE(host.waitFor("EndOfStream=12"));
    // Changes the fake on the worker, the thread that also runs its hooks. `answerLater` is set
    // before `finish()` so that the teardown started next completes without the test.
    boost::asio::post(io, [this] {
        playback->answerLater = true;
        playback->finish(0);
    });
    ASSERT_TRUE(host.waitFor("Torndown"));
    playback->Destroy();
    EXPECT_EQ(host.seen(), std::vector<std::string>(
                               {"play=0", "EndOfStream=12", "second play=0", "seek from EndOfStream=12", "Torndown"}));
}

TEST(PlaybackBaseDestroy, JobsOfADestroyedPlaybackTouchNothing) {
    boost::asio::io_context io;
    PlaybackTest::LogRoot root;
    PlaybackTest::Tracks tracks{{"video"}};
    Host host;
    auto* playback = new FakePlayback(&root.owner, io, tracks, &host);
    playback->Play(1.0, host.handler("play"));
    // No thread runs the context, so the play's job is still queued and `Destroy()` must return
    // without waiting for it. `io.run()` then executes that job after the playback is gone; the
    // play's handler is never answered.
    playback->Destroy();
    EXPECT_TRUE(root.log.contains(" Destroy before start of first operation"));
    io.run();
    EXPECT_TRUE(host.seen().empty());
}

} // namespace
