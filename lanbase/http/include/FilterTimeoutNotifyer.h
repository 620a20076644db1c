// Base of stream filters that report when no data has come for too long.
#pragma once

#include <cstdint>

#include <boost/any.hpp>
#include <boost/function.hpp>

#include "FilterInfo.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API FilterTimeoutNotifyer {
public:
    typedef boost::function<void()> TimeoutHandler;
    // Milliseconds since 1970, as framework time stamps count them.
    typedef boost::function<std::uint64_t()> Clock;

    FilterTimeoutNotifyer();
    FilterTimeoutNotifyer(const FilterTimeoutNotifyer&) = default;
    FilterTimeoutNotifyer(FilterTimeoutNotifyer&&) = default;
    FilterTimeoutNotifyer& operator=(const FilterTimeoutNotifyer&) = default;
    FilterTimeoutNotifyer& operator=(FilterTimeoutNotifyer&&) = default;

    // Passes an information object on to whatever drives the filter.
    virtual void notifyInfo(const boost::any& info) = 0;

    void setTimeoutHandler(TimeoutHandler handler);
    // Calls the time-out handler for a FilterInfo::FilterTimeout.
    void handleInfo(const boost::any& info);

    // The clock and the period default to the framework time stamp and the
    // framework connect time-out (10 s); tests put their own in.
    void setClock(Clock clock);
    void setTimeoutPeriod(std::uint64_t milliseconds);

protected:
    // Destroyed through the derived filter's own type.
    ~FilterTimeoutNotifyer();

    void updateTime();
    // True, after raising FilterTimeout and calling the handler, when more
    // than the period has passed since the last updateTime. The time is not
    // reset: every call reports again until data passes.
    bool proccessTimeout();

private:
    std::uint64_t lastActivity_ = 0;
    TimeoutHandler timeoutHandler_;
    Clock clock_;
    std::uint64_t periodMs_;
};

} // namespace Utility
} // namespace QRN8
