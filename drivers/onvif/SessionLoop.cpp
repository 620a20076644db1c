/*
 * A worker thread runs the RTSP client and a timer, and the timer starts each session. When a
 * session ends or its set-up fails, the timer is armed again, so sessions follow one another until
 * the channel is stopped. Calls from host threads are serialised by hostCalls_, while stateLock_
 * guards the flags that tell running, ending and shut down apart. Jobs on the worker hold life_
 * weakly and do nothing once the channel is gone. Stopping sets the flag first, then posts the
 * teardown and waits for the thread.
 */
#include "onvif/SessionLoop.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/lock_guard.hpp>

#include "BufferSender.h"
#include "ErrorCodes.h"
#include "RTSPClient.h"
#include "RtspConstants.h"
#include "Url.h"
#include "Worker.h"
#include "onvif/gSoap/DigestSession.h"

namespace OnvifUtil {

// Shared: jobs hold it weakly, so a job that never runs keeps nothing alive.
struct SessionLoop::Loop {
    explicit Loop(QRN8::ILogger* logger)
        : timer(worker.context()), client(new QRN8::Utility::RTSPClient(worker.context(), logger)) {}

    // Declared first and so destroyed last: the timer and the client both use its context.
    QRN8::Utility::Worker worker;
    boost::asio::steady_timer timer;
    std::unique_ptr<QRN8::Utility::RTSPClient> client;
};

namespace {

// Holds the host calls' lock unless on the channel's own thread, whose handlers never wait for it.
class HostCall {
public:
    // A handler on the channel's thread must not wait here, since end and shutDown hold this lock
    // while they wait for that very thread; the two would block each other.
    HostCall(const std::shared_ptr<boost::recursive_mutex>& lock, bool onItsThread)
        : lock_(onItsThread ? nullptr : lock) {
        if (lock_)
            lock_->lock();
    }
    ~HostCall() {
        if (lock_)
            lock_->unlock();
    }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

private:
    // Shared ownership keeps the mutex alive until it is unlocked, even if the channel is
    // destroyed in the meantime.
    const std::shared_ptr<boost::recursive_mutex> lock_;
};

} // namespace

// life_ carries no data; jobs only test whether it has expired.
SessionLoop::SessionLoop(QRN8::ILogger* logger, Hooks hooks)
    : hooks_(std::move(hooks)), hostCalls_(std::make_shared<boost::recursive_mutex>()),
      loop_(std::make_shared<Loop>(logger)), calls_(std::make_shared<CallGroup>()),
      frames_(std::make_shared<QRN8::Utility::SinkGate>()), life_(std::make_shared<char>()) {}

SessionLoop::~SessionLoop() {
    shutDown();
}

QRN8::Utility::RTSPClient& SessionLoop::client() {
    return *loop_->client;
}

// False means the channel was already running, still ending or shut down. True is also returned
// when the announce handler stopped or destroyed the channel.
bool SessionLoop::start(const std::function<void()>& announce) {
    const bool here = loop_->worker.isCurrent();
    {
        const HostCall serial(hostCalls_, here);
        boost::lock_guard<boost::mutex> lock(stateLock_);
        // ending_ matters to a handler on the worker's thread: it skips the host lock and could
        // otherwise restart the channel while end still waits for that thread.
        if (!stopped_ || ending_ || shut_)
            return false;
        stopped_ = false;
    }
    calls_->allow();
    signalPresent_ = true;
    // The report comes with no lock held: its handler may stop or destroy the channel, on this thread or another.
    const std::weak_ptr<char> life = life_;
    // Copied to a local because the channel may be gone after the report; no member may be touched
    // until life has been checked.
    const std::shared_ptr<boost::recursive_mutex> hostCalls = hostCalls_;
    announce();
    if (life.expired())
        return true;
    const HostCall serial(hostCalls, here);
    if (stopped())
        return true;
    // Armed before the thread starts, so the loop finds work waiting and the first session begins
    // at once.
    scheduleSessionStart(std::chrono::milliseconds::min());
    try {
        loop_->worker.start();
    } catch (...) {
        {
            // Undone so that a later start is not refused as already running.
            boost::lock_guard<boost::mutex> lock(stateLock_);
            stopped_ = true;
        }
        loop_->timer.cancel();
        throw;
    }
    return true;
}

bool SessionLoop::end() {
    const bool here = loop_->worker.isCurrent();
    const HostCall serial(hostCalls_, here);
    {
        boost::lock_guard<boost::mutex> lock(stateLock_);
        if (stopped_)
            return false;
        stopped_ = true;
        ending_ = !here;
    }
    calls_->abort();
    // The posted job runs only after the current handler returns. By then stopped_ is set, so that
    // handler can't schedule another session.
    wind();
    if (here) {
        // The thread ends once the wound session has; the next start or the Destroy joins it.
        loop_->worker.finish();
        // The caller gets an exception although the stop has taken effect; only the join is left
        // undone.
        throw boost::thread_resource_error(static_cast<int>(boost::system::errc::resource_deadlock_would_occur),
                                           "boost thread: trying joining itself");
    }
    loop_->worker.stop();
    // Cleared only after the thread has been waited for, which is what makes a new start possible.
    boost::lock_guard<boost::mutex> lock(stateLock_);
    ending_ = false;
    return true;
}

void SessionLoop::shutDown() {
    const bool here = loop_->worker.isCurrent();
    const HostCall serial(hostCalls_, here);
    bool started = false;
    {
        boost::lock_guard<boost::mutex> lock(stateLock_);
        if (shut_)
            return;
        shut_ = true;
        // Remembered before the flag is overwritten: a channel that was not running has no session
        // to wind down.
        started = !stopped_;
        stopped_ = true;
    }
    calls_->abort();
    frames_->close();
    if (here) {
        // Inside one of its own handlers, whose channel goes once it returns: the session ends right behind it and
        // the loop runs out what is left, holding the loop alone; the reaper joins the thread.
        loop_->worker.post([loop = loop_] {
            // Works through the captured loop alone, because the channel no longer exists when
            // this runs.
            loop->timer.cancel();
            if (loop->client)
                loop->client->teardown(boost::system::error_code());
            loop->client.reset();
        });
        loop_->worker.stop(QRN8::Utility::Worker::RunOut::Always);
        return;
    }
    if (started)
        wind();
    // Needed even when end came first, since end on the worker's own thread leaves the join open.
    // Afterwards no handler can be using the client, so it can be destroyed from this thread.
    loop_->worker.stop();
    loop_->client.reset();
}

bool SessionLoop::stopped() const {
    boost::lock_guard<boost::mutex> lock(stateLock_);
    return stopped_;
}

// The step runs under the lock, so a stop can't slip in between test and step. The mutex is not
// recursive: a step must not call stopped or scheduleSessionStart.
void SessionLoop::unlessStopped(const std::function<void()>& step) {
    boost::lock_guard<boost::mutex> lock(stateLock_);
    if (!stopped_)
        step();
}

void SessionLoop::scheduleSessionStart(std::chrono::milliseconds delay) {
    boost::lock_guard<boost::mutex> lock(stateLock_);
    if (stopped_)
        return;
    // The minimum stands for "at once" and gets a fixed past time, as adding it to the current
    // time would overflow.
    if (delay == std::chrono::milliseconds::min())
        loop_->timer.expires_at(boost::asio::steady_timer::time_point::min());
    else
        loop_->timer.expires_after(delay);
    // Setting the expiry cancels a wait still pending, whose handler runs with an error;
    // startSession therefore also receives cancelled waits. Hook and call group are captured as
    // copies, so the handler never touches the channel.
    loop_->timer.async_wait([start = hooks_.startSession, calls = calls_,
                             life = std::weak_ptr<char>(life_)](const boost::system::error_code& error) {
        if (life.expired())
            return;
        CallGroup::Scope scope(calls);
        start(error);
    });
}

void SessionLoop::startClient(const QRN8::Utility::UrlInfo& url) {
    QRN8::Utility::RTSPClient& client = *loop_->client;
    client.setKeepAliveCommand(QRN8::http::RTSP_METHOD_SET_PARAMETER);
    // Either the client starts before stopped_ is set, and the teardown posted afterwards ends it,
    // or it does not start at all.
    unlessStopped([&] {
        client.start(QRN8::Utility::genConnectionInfo(url), url.path,
                     [this, life = std::weak_ptr<char>(life_)](const boost::system::error_code& ended) {
                         if (!life.expired())
                             onSessionEnded(ended);
                     });
    });
}

void SessionLoop::onSessionEnded(const boost::system::error_code& error) {
    if (stopped())
        return;
    // A clean end or the first error restarts at once; a further error while the signal is still
    // lost waits for restartDelay. The choice must precede the report, which clears signalPresent_
    // and may destroy the channel.
    scheduleSessionStart(!error || signalPresent_ ? std::chrono::milliseconds::min() : restartDelay());
    if (error)
        reportSignalLost(QRN8::Utility::translateSystemError(error));
}

void SessionLoop::setUpFailed(long code) {
    if (stopped())
        return;
    // Armed first: the report may destroy the channel.
    scheduleSessionStart(restartDelay());
    reportSignalLost(code);
}

void SessionLoop::reportSignalLost(long code) {
    if (!signalPresent_)
        return;
    // Cleared before the hook runs, so one loss is reported once and nothing is touched after a
    // hook that destroys the channel.
    signalPresent_ = false;
    hooks_.signalLost(code);
}

void SessionLoop::restartSession(std::function<void()> before) {
    std::weak_ptr<Loop> weak = loop_;
    loop_->worker.post([weak, life = std::weak_ptr<char>(life_), calls = calls_, before = std::move(before)] {
        // Held for the whole job, so the loop outlasts a "before" step that destroys the channel.
        auto loop = weak.lock();
        if (!loop || life.expired())
            return;
        if (before) {
            CallGroup::Scope scope(calls);
            before();
        }
        if (loop->client)
            loop->client->teardown(boost::system::error_code());
    });
}

void SessionLoop::post(std::function<void()> job) {
    loop_->worker.post([life = std::weak_ptr<char>(life_), calls = calls_, job = std::move(job)] {
        if (life.expired())
            return;
        // Uses the captured call group, which stays valid even if the job destroys the channel.
        CallGroup::Scope scope(calls);
        job();
    });
}

// Timer and client are used on the worker's thread, so they are wound down there. This only posts
// the job; the wait is left to the caller's worker.stop.
void SessionLoop::wind() {
    std::weak_ptr<Loop> weak = loop_;
    loop_->worker.post([weak] {
        if (auto loop = weak.lock()) {
            loop->timer.cancel();
            if (loop->client)
                loop->client->teardown(boost::system::error_code());
        }
    });
}

} // namespace OnvifUtil
