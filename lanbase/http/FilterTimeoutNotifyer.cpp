/*
 * Reports inactivity: updateTime stamps the last activity, and proccessTimeout compares that stamp
 * with the clock and, past the period, sends a FilterTimeout info and calls the handler.
 * handleInfo calls the same handler when a FilterTimeout info reaches it.
 */
#include "FilterTimeoutNotifyer.h"

#include "ConnectionInfo.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

namespace {

std::uint64_t nowMs() {
    return timeStamp();
}

} // namespace

FilterTimeoutNotifyer::FilterTimeoutNotifyer()
    : clock_(&nowMs), periodMs_(static_cast<std::uint64_t>(std::chrono::milliseconds(asio::DEFAULT_CONNECT_TIMEOUT).count())) {}

FilterTimeoutNotifyer::~FilterTimeoutNotifyer() = default;

void FilterTimeoutNotifyer::setTimeoutHandler(TimeoutHandler handler) {
    timeoutHandler_ = handler;
}

void FilterTimeoutNotifyer::handleInfo(const boost::any& info) {
    if (boost::any_cast<FilterInfo::FilterTimeout>(&info) != nullptr && timeoutHandler_)
        timeoutHandler_();
}

void FilterTimeoutNotifyer::setClock(Clock clock) {
    // An empty clock brings back nowMs, so clock_ stays callable.
    clock_ = clock ? clock : Clock(&nowMs);
}

void FilterTimeoutNotifyer::setTimeoutPeriod(std::uint64_t milliseconds) {
    periodMs_ = milliseconds;
}

void FilterTimeoutNotifyer::updateTime() {
    lastActivity_ = clock_();
}

bool FilterTimeoutNotifyer::proccessTimeout() {
    // A zero stamp means no activity to measure from.
    if (lastActivity_ == 0)
        return false;
    std::uint64_t elapsed = clock_() - lastActivity_;
    // With a period of 5000, 5000 elapsed returns false and 5001 reports.
    if (elapsed <= periodMs_)
        return false;
    notifyInfo(boost::any(FilterInfo::FilterTimeout()));
    if (timeoutHandler_)
        timeoutHandler_();
    return true;
}

} // namespace Utility
} // namespace QRN8
