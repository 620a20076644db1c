// The pull-point event source: one per device, shared by every channel. It creates a pull-point subscription on the
// device's events service, pulls its notifications in a loop of long polls on a thread of its own, renews the
// subscription in renew mode, re-creates it after repeated failures and unsubscribes when its last user stops.
//
// Threading: creation, the pull watchdog and every emission run on the base worker; the PullMessages and Renew
// calls on the pull thread. A pull step hands its binding (with the parsed answer) to a job on the worker, which
// emits the messages in order, frees the binding and only then lets the next pull go out. Address, reference
// parameters, termination time and the counts live under the state mutex; requests are built from copies.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "onvif/BaseEventSource.h"

struct soap;
class PullPointSubscriptionBinding;
class _tev__PullMessagesResponse;

namespace OnvifUtil {

class ConnectionPolicyBase;

// The periods of a pull point, injectable for tests.
struct PullPointTiming {
    boost::posix_time::time_duration createRetry = boost::posix_time::seconds(3);
    std::chrono::milliseconds watchdogPeriod{100};
    int receiveTimeoutSeconds = 40;
};

// What a blocking call shares with its watchdog: the socket the call has open (published by the hooks
// interruptibleCall puts on the context) and whether the call has finished.
struct InterruptibleCall {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    int socket = -1;
    // Shuts the open socket down when the call has not finished; never closes it, the calling thread owns it.
    // Returns whether a socket was there.
    bool abortLocked();
};

// Runs a blocking SOAP call on the calling thread while a watchdog on the watchdog context checks the abort
// condition every period and, once it holds, shuts the call's socket down. Returns the call's result.
int interruptibleCall(::soap* context, boost::asio::io_context& watchdog, const std::function<int()>& call,
                      const std::function<bool()>& abort, std::chrono::milliseconds period,
                      const std::shared_ptr<InterruptibleCall>& state = std::make_shared<InterruptibleCall>());

class PullPoint : public BaseEventSource {
public:
    // Starts the pull thread; throws boost::thread_resource_error when it cannot. No network traffic.
    PullPoint(ConnectionPolicyBase* device, bool renewMode, PullPointTiming timing = PullPointTiming());
    ~PullPoint() override;

    void start() override;
    void stop() override;
    void shutdown() override;

private:
    struct Subscription {
        std::string address;
        std::vector<std::string> referenceParameters;
    };

    void scheduleCreate(const boost::posix_time::time_duration& delay);
    void createPullPoint();
    void pullMessage(unsigned generation);
    void recreate();
    void destroyPullPoint();
    // With the state mutex held.
    void destroyPullPointLocked();
    Subscription subscription() const;
    void deliver(const std::shared_ptr<PullPointSubscriptionBinding>& binding, _tev__PullMessagesResponse* response);
    void postPull(unsigned generation);
    bool renew(const Subscription& subscription);
    std::string objectTag() const;

    const bool renewMode_;
    ConnectionPolicyBase* device_;
    const PullPointTiming timing_;
    std::string address_;
    int users_ = 0;
    int failures_ = 0;
    mutable std::mutex stateLock_;
    boost::asio::deadline_timer createTimer_;
    std::int32_t terminationTime_ = 0;
    std::vector<std::string> referenceParameters_;
    // Each creation starts a generation; a pull step of an older one ends, so one loop runs at a time.
    unsigned generation_ = 0;
    std::shared_ptr<InterruptibleCall> currentCall_; // the pending pull's abort state, for the destructor
    QRN8::Utility::Worker pull_;
    std::atomic<bool> stopped_{true};
};

} // namespace OnvifUtil
