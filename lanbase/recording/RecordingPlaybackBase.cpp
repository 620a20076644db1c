/*
 * Runs the calls made on a recording playback one after another on an io_context and keeps its
 * state. Play, Seek, Step and Teardown append an operation to a list; the front one is posted,
 * runs a hook of the derived class and ends in complete, which answers the host, pops it and
 * starts the next. The list, the state, the worker thread id and the restore timer sit in a block
 * held by shared_ptr, so a late callback can find out that the object is gone. A session that ends
 * while playing is resumed by an operation the object queues itself.
 */
#include "RecordingPlaybackBase.h"

#include <condition_variable>
#include <list>
#include <locale>
#include <mutex>
#include <sstream>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

// Six fixed decimals in the classic locale, so 1.5 gives "1.500000" even where the global locale
// writes a decimal comma. The RTSP binding sends this text as a header value too, so the format is
// more than a matter of logging.
std::string speedText(double speed) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.setf(std::ios::fixed);
    text.precision(6);
    text << speed;
    return text.str();
}

namespace {
std::string threadText(std::thread::id id) {
    std::ostringstream text;
    text << id;
    return text.str();
}
} // namespace

// Everything a posted job or a timer handler may touch after the playback is
// gone; `dead` is set by Destroy under the lock and then nothing reaches `self`.
struct RecordingPlaybackBase::Shared {
    Shared(RecordingPlaybackBase* owner, boost::asio::io_context& context)
        : self(owner), service(context), restoreTimer(context) {}

    RecordingPlaybackBase* self;
    boost::asio::io_context& service;
    std::mutex lock;
    // The front element stays in the list while it runs, so an empty list means idle and Destroy
    // can wait for that.
    std::list<OperationData> queue;
    std::condition_variable drained;
    // Atomic because Teardown may set Terminated on a host thread while the worker is finishing an
    // operation.
    std::atomic<int> state{InitState};
    std::atomic<bool> dead{false};
    // Holds the default id until a first job has run. The thread of that job is then taken as the
    // worker, and later callbacks are compared with it.
    std::atomic<std::thread::id> worker{std::thread::id()};
    // Armed and cancelled on the worker thread only.
    boost::asio::steady_timer restoreTimer;
};

RecordingPlaybackBase::RecordingPlaybackBase(const std::string& recordingId, LoggerOwner* parent,
                                             boost::asio::io_context& service, MFF::IMultimediaFrameFactory* factory,
                                             GDRV::Storage::ITrackIdEnumerator& tracks,
                                             GDRV::IRecordingPlaybackHandler* handler, const PlaybackPeriods& periods)
    : LoggerOwner(parent, "rP " + recordingId), recordingId_(recordingId), factory_(factory), mediaHandler_(handler),
      service_(service), periods_(periods), shared_(std::make_shared<Shared>(this, service)) {
    // Rewinds first, so the list is complete wherever the caller left the enumerator. A null id is
    // kept as an empty string.
    tracks.Reset();
    while (tracks.MoveNext()) {
        const char* id = tracks.GetCurrent();
        trackIds_.push_back(id ? std::string(id) : std::string());
    }
    QRN8_LOG_DEBUG(logger()) << " Creating storage for '" << recordingId_ << "'"
                             << ", tracks: "
                             << "{" <<
        [this] {
            std::string joined;
            for (const std::string& id : trackIds_)
                joined += (joined.empty() ? "" : ", ") + id;
            return joined;
        }() << "}";
}

// Also covers a deletion that does not come through Destroy: pending callbacks hold Shared and see
// the flag.
RecordingPlaybackBase::~RecordingPlaybackBase() {
    shared_->dead = true;
}

const void* RecordingPlaybackBase::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IRecordingPlayback, IContract, IDestroyable, GDRV::IRecordingPlayback>>(
        this, typeName);
}

RecordingPlaybackBase::EState RecordingPlaybackBase::state() const {
    return static_cast<EState>(shared_->state.load());
}

// Returns true when the state was Terminated already, so of several callers only the first gets
// false.
bool RecordingPlaybackBase::setTerminated() {
    return shared_->state.exchange(Terminated) == Terminated;
}

bool RecordingPlaybackBase::isMediaRequested(const std::string& trackId) const {
    for (const std::string& id : trackIds_)
        if (id == trackId)
            return true;
    return false;
}

// The returned check owns Shared and not the object, so it may be called after the object is
// deleted and then answers false.
std::function<bool()> RecordingPlaybackBase::lifeToken() const {
    std::shared_ptr<Shared> s = shared_;
    return [s] { return !s->dead; };
}

namespace {
// Terminated is final: a late success never leaves it.
void enterState(std::atomic<int>& state, int target) {
    // A failed exchange reloads `current`, so Terminated is tested again. If Teardown comes
    // between the load and the exchange, a target such as Playing is not written over it.
    int current = state.load();
    while (current != RecordingPlaybackBase::Terminated && !state.compare_exchange_weak(current, target)) {
    }
}
} // namespace

// Public calls ------------------------------------------------------------------

void RecordingPlaybackBase::Play(double speed, IAsyncActionHandler* handler) {
    // Speed 0 is a pause. Both branches use playAction and differ in title and target state; a
    // negative speed is passed on for the derived class to judge.
    if (speed != 0)
        addOperation("Play(" + speedText(speed) + ")", handler, Playing,
                     [this, speed](const Done& done) { playAction(speed, done); });
    else
        addOperation("Pause()", handler, Paused, [this](const Done& done) { playAction(0, done); });
}

void RecordingPlaybackBase::Seek(std::uint64_t time, IAsyncActionHandler* handler) {
    // The time is stored when the operation runs, not when it is queued, so a waiting Seek does
    // not move the position under the operation before it. A pending restore is dropped because it
    // would resume from an older time.
    addOperation("Seek(" + timestampToString(time) + ")", handler, SeekDone, [this, time](const Done& done) {
        cancelScheduledReconnect();
        seekTime_ = time;
        doSeek(done);
    });
}

void RecordingPlaybackBase::Step(int frames, IAsyncActionHandler* handler) {
    addOperation("Step(" + std::to_string(frames) + ")", handler, Paused, [this, frames](const Done& done) {
        cancelScheduledReconnect();
        stepDirection_ = frames;
        doStep(done);
    });
}

void RecordingPlaybackBase::Teardown() {
    // The state changes at once, ahead of the list: operations that have not started are then
    // cancelled with 12, and the exchange lets one teardown through. Its empty action is not
    // called, as startOperation looks at the Terminated target first.
    if (shared_->state.exchange(Terminated) == Terminated) {
        QRN8_LOG_ERROR(logger()) << " Already terminated";
        return;
    }
    addOperation("Terminating", nullptr, Terminated, std::function<void(const Done&)>());
}

// On a host thread this blocks until the list is empty. The worker thread cannot wait here, since
// it must empty the list itself, and with no worker known there is no wait either; setting `dead`
// then makes the jobs still posted return early.
void RecordingPlaybackBase::Destroy() {
    std::unique_lock<std::mutex> lock(shared_->lock);
    if (!shared_->queue.empty()) {
        const std::thread::id worker = shared_->worker.load();
        if (worker == std::thread::id()) {
            QRN8_LOG_ERROR(logger()) << " Destroy before start of first operation";
        } else if (worker == std::this_thread::get_id()) {
            QRN8_LOG_ERROR(logger()) << " Destroy from object thread";
        } else {
            QRN8_LOG_DEBUG(logger()) << " Waiting all operations are finished";
            shared_->drained.wait(lock, [this] { return shared_->queue.empty(); });
        }
    }
    QRN8_LOG_DEBUG(logger()) << " Destroying";
    shared_->dead = true;
    // Unlocked before the delete, which may drop the last reference to Shared and the mutex with
    // it.
    lock.unlock();
    delete this;
}

// The queue ---------------------------------------------------------------------

void RecordingPlaybackBase::addOperation(const std::string& title, IAsyncActionHandler* handler, EState state,
                                         std::function<void(const Done&)> action) {
    // A Terminated target passes, because Teardown has set the state before it queues its own
    // operation.
    if (state != Terminated && isTerminated()) {
        QRN8_LOG_ERROR(logger()) << " Cannot add operation '" << title << "' for terminated object";
        // Answered at once, or a Play racing a Teardown waits for ever.
        if (handler)
            handler->Finished(static_cast<GDRV::IRecordingPlayback*>(this), 9);
        return;
    }
    std::lock_guard<std::mutex> lock(shared_->lock);
    const bool wasEmpty = shared_->queue.empty();
    shared_->queue.push_back(OperationData{title, handler, state, std::move(action)});
    QRN8_LOG_DEBUG(logger()) << " " << title << " scheduled";
    // If the list had entries, nothing is posted: the end of the current operation starts the
    // next. This keeps one operation running at a time.
    if (wasEmpty)
        startOperation();
}

// Queue lock held.
void RecordingPlaybackBase::startOperation() {
    const OperationData& front = shared_->queue.front();
    if (front.state == Terminated) {
        startTeardownOperation();
        return;
    }
    // The job works on copies, because an action that finishes at once makes complete pop the list
    // element while that action is still executing.
    std::shared_ptr<Shared> s = shared_;
    boost::asio::post(
        service_, [s, action = front.action, title = front.title, handler = front.handler, target = front.state] {
            {
                std::lock_guard<std::mutex> lock(s->lock);
                if (s->dead)
                    return;
                if (s->worker.load() == std::thread::id()) {
                    s->worker = std::this_thread::get_id();
                    QRN8_LOG_DEBUG(s->self->logger()) << " Object use thread " << threadText(s->worker.load());
                }
            }
            RecordingPlaybackBase* self = s->self;
            // Reached by operations queued before Teardown. Each is answered with 12, and complete
            // moves on until the teardown entry is at the front.
            if (self->isTerminated()) {
                QRN8_LOG_DEBUG(self->logger()) << " " << title << " canceled";
                self->complete(handler, title, target, 12);
                return;
            }
            QRN8_LOG_DEBUG(self->logger()) << " " << title << " started";
            // An action has to call this once. A second call would pop the next operation; no call
            // would leave this one at the front and hold up everything behind it.
            action([s, handler, title, target](long code) {
                if (!s->dead)
                    s->self->complete(handler, title, target, code);
            });
        });
}

void RecordingPlaybackBase::complete(IAsyncActionHandler* handler, const std::string& title, EState target, long code) {
    // Finished may call Destroy and delete this object, so Shared is kept alive locally and `dead`
    // is tested before a member is used again.
    std::shared_ptr<Shared> s = shared_;
    // The state changes before Finished, so the handler sees the new one. A failure leaves it
    // alone: a failed restore stays in Restore, by which restorePlayback tells a repeated error
    // from a first one.
    if (code == 0)
        enterState(s->state, target);
    const std::thread::id current = std::this_thread::get_id();
    if (current != s->worker.load()) {
        QRN8_LOG_ERROR(logger()) << " Callback thread is not RecordingPlayback tread, "
                                 << " title=" << title << " thread=" << threadText(current)
                                 << " expected thread=" << threadText(s->worker.load());
    }
    // An action's 65537 reaches the host as 264, and 264 brings an EndOfStream after Finished.
    if (code == 65537)
        code = 264;
    QRN8_LOG_DEBUG(logger()) << " " << title << " finished: " << code;
    // The host hears of the end before the queue lets Destroy go on, so
    // nothing of this object is used after Destroy returned.
    if (handler)
        handler->Finished(static_cast<GDRV::IRecordingPlayback*>(this), code);
    if (code == 264 && !s->dead && mediaHandler_)
        mediaHandler_->EndOfStream(264);
    // Popped after the callbacks: a Play made from inside Finished finds the list in use and is
    // appended, not started in the middle of this operation. The lock is not held during the
    // callbacks, or that Play would deadlock.
    std::lock_guard<std::mutex> lock(s->lock);
    s->queue.pop_front();
    if (s->dead)
        s->drained.notify_all();
    else if (!s->queue.empty())
        startOperation();
    else
        s->drained.notify_all();
}

// Queue lock held.
void RecordingPlaybackBase::startTeardownOperation() {
    if (!isTerminated()) {
        QRN8_LOG_ERROR(logger()) << " Incorrect state before terminating";
    }
    std::shared_ptr<Shared> s = shared_;
    // The restore timer belongs to the worker thread; this may be a host thread.
    boost::asio::post(service_, [s] {
        if (!s->dead)
            s->self->cancelScheduledReconnect();
    });
    boost::asio::post(service_, [s] {
        RecordingPlaybackBase* self;
        {
            std::lock_guard<std::mutex> lock(s->lock);
            if (s->dead)
                return;
            // A teardown can be the first operation to run, so it also has to record the worker
            // thread.
            if (s->worker.load() == std::thread::id())
                s->worker = std::this_thread::get_id();
            self = s->self;
            QRN8_LOG_DEBUG(self->logger()) << " Terminating started";
            // The teardown entry counts as one, so a size of 3 means two more operations were
            // queued behind it.
            if (s->queue.size() > 1) {
                QRN8_LOG_ERROR(self->logger()) << " " << s->queue.size() << " operations in queue when terminating";
            }
        }
        self->doTeardown([s](long code) {
            if (!s->dead)
                s->self->completeTeardown(code);
        });
    });
}

void RecordingPlaybackBase::completeTeardown(long code) {
    std::shared_ptr<Shared> s = shared_;
    QRN8_LOG_DEBUG(logger()) << " Terminating finished. result=" << code;
    {
        std::lock_guard<std::mutex> lock(s->lock);
        if (s->queue.size() > 1) {
            QRN8_LOG_ERROR(logger()) << " " << s->queue.size() - 1 << " operations in queue after terminating";
        }
    }
    // Destroy waits for the queue, so Torndown is called before it returns.
    if (mediaHandler_)
        mediaHandler_->Torndown();
    std::lock_guard<std::mutex> lock(s->lock);
    // Torndown may have led to Destroy on this thread, so from here on only `s` is used.
    s->queue.clear();
    s->drained.notify_all();
}

// Actions -----------------------------------------------------------------------

void RecordingPlaybackBase::playAction(double speed, const Done& done) {
    cancelScheduledReconnect();
    // Skips requests that change nothing. A restore at the old speed still gets through: with
    // speed and playSpeed_ both 2.0 the state is Restore, so isPlaying is false and doPlay runs.
    if (speed == 0 && isPaused()) {
        QRN8_LOG_DEBUG(logger()) << " already paused, skip operation";
        done(0);
    } else if (speed != playSpeed_ || !isPlaying()) {
        // Stored before the hook is called, because doPlay takes the speed from there and not as
        // an argument.
        playSpeed_ = speed;
        doPlay(done);
    } else {
        QRN8_LOG_DEBUG(logger()) << " already playing with " << speed << ", skip operation";
        done(0);
    }
}

void RecordingPlaybackBase::cancelScheduledReconnect() {
    if (shared_->restoreTimer.cancel() > 0) {
        QRN8_LOG_DEBUG(logger()) << " Cancel scheduled playback restoring";
    }
}

void RecordingPlaybackBase::reportEndOfStream(long code) {
    // Leaving Playing matters for the next call: playSpeed_ keeps its value, and a Play with the
    // same speed would otherwise be skipped as already playing.
    enterState(shared_->state, SeekDone);
    if (mediaHandler_)
        mediaHandler_->EndOfStream(code);
}

// Restore -----------------------------------------------------------------------

void RecordingPlaybackBase::restorePlayback(long error, std::uint64_t time) {
    // Paused, SeekDone and Terminated sessions are left ended. Error 0 continues at once with the
    // next fragment, while other errors are retried after restoreDelay.
    const EState current = state();
    if (current != Playing && current != Restore) {
        QRN8_LOG_DEBUG(logger()) << " Do not restore playback, as state=" << static_cast<int>(current);
        return;
    }
    if (error == 0) {
        QRN8_LOG_DEBUG(logger()) << " Restore playback(new fragment) from " << timestampToString(time);
        addRestorePlaybackOperations(time);
        return;
    }
    // These codes end the attempts once a restore is already under way; 65537 is passed on as 0.
    // Another error in Restore falls through and schedules one more try.
    if (current == Restore && (error == 1 || error == 9 || error == 12 || error == 65537)) {
        QRN8_LOG_ERROR(logger()) << " Cannot restore playback, report end of stream because of " << error;
        reportEndOfStream(error == 65537 ? 0 : error);
        return;
    }
    if (time == 0) {
        time = seekTime_;
        QRN8_LOG_DEBUG(logger()) << " Nothing received in last session, use seek time (" << timestampToString(seekTime_)
                                 << ") for restore";
    }
    QRN8_LOG_DEBUG(logger()) << " Schedule restore playback after error " << error << " from "
                             << timestampToString(time);
    // Held weakly because the timer lives inside Shared: a strong reference in its own handler
    // would keep Shared alive until the timer fires.
    std::weak_ptr<Shared> weak = shared_;
    shared_->restoreTimer.expires_after(periods_.restoreDelay);
    shared_->restoreTimer.async_wait([weak, time](const boost::system::error_code& error) {
        std::shared_ptr<Shared> s = weak.lock();
        if (error || !s || s->dead || s->state.load() == Terminated)
            return;
        s->self->addRestorePlaybackOperations(time);
    });
}

void RecordingPlaybackBase::addRestorePlaybackOperations(std::uint64_t time) {
    const std::thread::id current = std::this_thread::get_id();
    if (current != shared_->worker.load()) {
        QRN8_LOG_ERROR(logger()) << " Thread is not RecordingPlayback tread when restoring"
                                 << " thread=" << threadText(current)
                                 << " expected thread=" << threadText(shared_->worker.load());
    }
    bool busy = false;
    {
        std::lock_guard<std::mutex> lock(shared_->lock);
        busy = !shared_->queue.empty();
    }
    // An operation the host has queued takes precedence over the restore. The host gets
    // EndOfStream(12), and SeekDone keeps the playback from passing as still playing.
    if (busy) {
        QRN8_LOG_DEBUG(logger()) << " Do not restore playback as some other operation is scheduled";
        enterState(shared_->state, SeekDone);
        // Without the queue lock: the host may call Play, Seek, Teardown or
        // Destroy from inside it.
        if (mediaHandler_)
            mediaHandler_->EndOfStream(12);
        return;
    }
    // Restore state and seek time are set before queuing, since playAction and the session set-up
    // read them. There is no handler, as no host call is waiting for an answer.
    enterState(shared_->state, Restore);
    seekTime_ = time;
    const double speed = playSpeed_;
    addOperation("Play for restore from " + timestampToString(time) + " with " + speedText(speed), nullptr,
                 speed == 0 ? Paused : Playing, [this, speed](const Done& done) { playAction(speed, done); });
}

} // namespace Utility
} // namespace QRN8
