// The life cycle the live RTSP channels share: a worker thread with the session's restart timer and RTSP client,
// the stopped flag host threads and that thread both read, and the signal-present flag with its one report per
// loss. A channel holds one and gives it two hooks: the session set-up the timer runs and the host's SignalLost.
//
// Threading: start, end and shutDown come from host threads, which they serialise (a Stop on one thread while
// another starts waits for neither's work), and from the channel's own thread, where they never wait (end throws
// there); startClient, onSessionEnded, setUpFailed and reportSignalLost, like both hooks, run on the channel's
// thread; the other calls come from any thread. The state mutex guards only the stopped flag and what the calls
// below do under it. Neither lock is held while a report runs or while the thread is joined, and nothing the thread
// runs takes the host calls' lock.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <boost/system/error_code.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "ILogger.h"

namespace QRN8 {
namespace Utility {
class RTSPClient;
class SinkGate;
struct UrlInfo;
} // namespace Utility
} // namespace QRN8

namespace OnvifUtil {

class CallGroup;

class SessionLoop {
public:
    struct Hooks {
        // The restart timer's end with the wait's error code: sets up a session and starts the client.
        std::function<void(const boost::system::error_code&)> startSession;
        // The host's SignalLost with the code.
        std::function<void(long)> signalLost;
    };

    SessionLoop(QRN8::ILogger* logger, Hooks hooks);
    // Shuts down.
    ~SessionLoop();
    SessionLoop(const SessionLoop&) = delete;
    SessionLoop& operator=(const SessionLoop&) = delete;

    QRN8::Utility::RTSPClient& client();

    // Clears the stopped flag, counts the signal as present and announces the start; then, unless the announcement
    // stopped or destroyed the channel, arms a session at once and starts the thread. False when started already
    // (or, on the channel's own thread, while another thread's end joins it). When the thread cannot start, the
    // loop is stopped again and the error thrown.
    bool start(const std::function<void()>& announce);
    // Sets the stopped flag, cuts the thread's SOAP call in progress, winds the session and joins the thread; false
    // when stopped already. On the channel's own thread it lets the loop run out instead and throws
    // boost::thread_resource_error (resource_deadlock_would_occur) after the wind.
    bool end();
    // For good: the frame gate closes, a started session ends and the thread with it, and the client is dropped;
    // again does nothing. On the channel's own thread (a handler destroying its channel) the session's end and the
    // loop's run-out come after the running handler, touching only the loop, and the process-wide reaper joins.
    void shutDown();

    bool stopped() const;
    // The level of a failed step's line: a step the Stop or Destroy cut is no failure.
    QRN8::LogLevel failureLevel() const { return stopped() ? QRN8::LOG_LEVEL_DEBUG : QRN8::LOG_LEVEL_ERROR; }
    // Runs the step under the state lock unless stopped, so a Stop cannot slip in between.
    void unlessStopped(const std::function<void()>& step);
    // Arms the restart timer for the session hook unless stopped; milliseconds::min() fires at once.
    void scheduleSessionStart(std::chrono::milliseconds delay);
    // A session's last step: SET_PARAMETER keeps it alive and, unless stopped, the client starts on the URI with
    // onSessionEnded as its completion.
    void startClient(const QRN8::Utility::UrlInfo& url);
    // The client's completion: unless stopped, the next session at once after a clean end or when frames had
    // flowed, else after the restart delay; an error is also reported as a lost signal.
    void onSessionEnded(const boost::system::error_code& error);
    // A set-up that threw: the loss is reported and the next try waits the restart delay; one a Stop cut reports
    // nothing.
    void setUpFailed(long code);
    // The signalLost hook, only while the signal counts as present: once per loss.
    void reportSignalLost(long code);
    // Raised by the frame sinks whenever a frame is processed.
    bool* signalPresentFlag() { return &signalPresent_; }
    // The sinks deliver through it: shutDown closes it, so a channel destroyed from its own frame hears no more.
    const std::shared_ptr<QRN8::Utility::SinkGate>& frameGate() const { return frames_; }
    // The wait before a retry that followed no frames (3 s).
    void setRestartDelay(std::chrono::milliseconds delay) { restartDelay_ = delay.count(); }
    std::chrono::milliseconds restartDelay() const { return std::chrono::milliseconds(restartDelay_.load()); }
    // On the thread behind what is queued: the step, then the running session is torn down, so its end
    // restarts it. Neither runs once the channel is gone.
    void restartSession(std::function<void()> before = std::function<void()>());
    // Runs the job on the thread after what is queued there, unless the channel is gone; while stopped it waits for
    // the next start.
    void post(std::function<void()> job);

private:
    struct Loop;

    // Cancels the timer and ends the session on the thread, behind what is queued there.
    void wind();

    const Hooks hooks_;
    // Serialises the host threads' start, end and shutDown; shared, so a call the channel's Destroy ended from
    // inside a report still holds it.
    const std::shared_ptr<boost::recursive_mutex> hostCalls_;
    bool stopped_ = true;
    // Another thread's end joins the thread: a start on the thread itself must not wait for its own end.
    bool ending_ = false;
    bool shut_ = false;
    bool signalPresent_ = true;
    std::atomic<std::chrono::milliseconds::rep> restartDelay_{3000};
    mutable boost::mutex stateLock_;
    std::shared_ptr<Loop> loop_;
    // The SOAP calls of the thread's jobs (profile, settings, stream URI): end and shutDown cut them.
    std::shared_ptr<CallGroup> calls_;
    std::shared_ptr<QRN8::Utility::SinkGate> frames_;
    // Handlers and jobs hold it weakly: expired, the channel is gone and they touch nothing of it.
    std::shared_ptr<char> life_;
};

} // namespace OnvifUtil
