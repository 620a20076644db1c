// The event sources of a device: the base every source derives from (signals, io_context, worker thread) and the
// source that stands where event receiving is off.
//
// Threading: every signal is raised on the worker. Consumers post their subscribe and unsubscribe routines to
// ioContext() and connect, disconnect, start and stop there, so no emission meets a connection change.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <boost/signals2/signal.hpp>

#include "Worker.h"

class SoapWrapper;
class tt__VideoAnalyticsStream;
class tt__PTZStream;
class wsnt__NotificationMessageHolderType;
class _tt__Message;

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace OnvifUtil {

class CallGroup;

// How long a consumer's end waits for its jobs on the worker (an unsubscription's SOAP call, as a rule done in
// milliseconds) before it cuts their calls and the source's own: it sends what a device answers, and waits for
// none that holds its answer.
constexpr std::chrono::milliseconds LEAVING_GRACE{300};

// The notification's topic without the white space around it; empty when it has none.
std::string topicOf(const wsnt__NotificationMessageHolderType& message);
// The tt:Message the notification carries; null when none.
const _tt__Message* messageOf(const wsnt__NotificationMessageHolderType& message);

class BaseEventSource {
public:
    // The objects passed to a slot belong to the wrapper passed with them and live until the slot returns.
    boost::signals2::signal<void(const tt__VideoAnalyticsStream*, SoapWrapper&)> videoAnalyticsSignal;
    boost::signals2::signal<void(const tt__PTZStream*, SoapWrapper&)> ptzSignal;
    boost::signals2::signal<void(const wsnt__NotificationMessageHolderType&, SoapWrapper&)> notificationSignal;
    // The feed was lost (a framework error code); the source keeps recovering on its own.
    boost::signals2::signal<void(long)> errorSignal;

    // Starts the worker; throws boost::thread_resource_error when it cannot, with nothing left running.
    BaseEventSource();
    BaseEventSource(const BaseEventSource&) = delete;
    BaseEventSource& operator=(const BaseEventSource&) = delete;
    virtual ~BaseEventSource();

    // A consumer needs data; each start is matched by one stop.
    virtual void start() = 0;
    virtual void stop() = 0;
    // The device drops the source: end all activity at once; later stop calls are accepted.
    virtual void shutdown() = 0;

    boost::asio::io_context& ioContext();
    // True on the worker thread.
    bool onWorker() const;
    // Cuts the source's own SOAP call in progress on the worker (a subscription's creation, a profile's set-up),
    // for a consumer that must wait for the worker; the calls after what is queued now go out again.
    void cutCalls();

protected:
    // The group of the worker's own jobs (not those of its consumers, which carry theirs).
    const std::shared_ptr<CallGroup>& calls() const { return calls_; }
    // Lets the run loop end once no work is pending and joins the worker; a second call does nothing. Called first
    // by every destructor of the hierarchy, after the class has cancelled its own timers. On the worker itself
    // (the last holder let go inside a handler) the loop stops at once and the process-wide reaper joins it.
    void stopThread();

private:
    std::shared_ptr<CallGroup> calls_;
    QRN8::Utility::Worker worker_;
};

// Where event receiving is off: accepts consumers and never publishes.
class FakeEventSource : public BaseEventSource {
public:
    ~FakeEventSource() override;
    void start() override {}
    void stop() override {}
    void shutdown() override {}
};

} // namespace OnvifUtil
