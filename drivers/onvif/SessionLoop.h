// The life cycle the live RTSP channels share: a worker thread with the session's restart timer and RTSP client,
// and the stopped flag host threads and that thread both read. A channel holds one and keeps its own steps.
//
// Threading: begin, run, end and shutDown come from host threads (end also from the channel's own, where it
// throws); the other calls from any thread. The state mutex guards only the flag and what the calls below do
// under it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <boost/system/error_code.hpp>
#include <boost/thread/mutex.hpp>

namespace QRN8 {
struct ILogger;
namespace Utility {
class RTSPClient;
} // namespace Utility
} // namespace QRN8

namespace OnvifUtil {

class SessionLoop {
public:
    typedef std::function<void(const boost::system::error_code&)> TimerHandler;

    explicit SessionLoop(QRN8::ILogger* logger);
    // Shuts down.
    ~SessionLoop();
    SessionLoop(const SessionLoop&) = delete;
    SessionLoop& operator=(const SessionLoop&) = delete;

    QRN8::Utility::RTSPClient& client();

    // Clears the stopped flag; false when it was clear already (started).
    bool begin();
    // Starts the thread after begin; when it cannot start, the loop is stopped again and the error thrown.
    void run();
    // Sets the stopped flag, winds the session and joins the thread; false when stopped already. On the
    // channel's own thread it throws boost::thread_resource_error (resource_deadlock_would_occur) after the wind.
    bool end();
    // For good: a started session is wound, the thread ended (on its own thread: by the process-wide reaper)
    // and the client dropped; again does nothing.
    void shutDown();

    bool stopped() const;
    // Runs the step under the state lock unless stopped, so a Stop cannot slip in between.
    void unlessStopped(const std::function<void()>& step);
    // Arms the restart timer unless stopped; milliseconds::min() fires at once.
    void schedule(std::chrono::milliseconds delay, TimerHandler handler);
    // On the thread behind what is queued: the step, then the running session is torn down, so its end
    // restarts it. Neither runs once the channel is gone.
    void restartSession(std::function<void()> before = std::function<void()>());
    // Runs the job on the thread after what is queued there; while stopped it waits for the next start.
    void post(std::function<void()> job);

private:
    struct Loop;

    // Cancels the timer and ends the session on the thread, behind what is queued there.
    void wind();

    bool stopped_ = true;
    mutable boost::mutex stateLock_;
    std::shared_ptr<Loop> loop_;
};

} // namespace OnvifUtil
