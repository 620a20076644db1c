// A channel's reports to its host (Started, Stopped, events, losses) from any thread reach the host only while the
// channel lives: the host frees its handler once Destroy returned. The channel's destructor closes the guard first;
// closing takes the lock a report runs under, so a report in progress ends before it and none runs after.
#pragma once

#include <functional>
#include <memory>

#include "AsyncHandlers.h"
#include "DeviceChannels.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API ReportGuard {
public:
    struct State;

    // What a job that may outlive the channel keeps: it delivers while the guard is open.
    class LANBASE_API Pass {
    public:
        explicit Pass(std::shared_ptr<State> state) : state_(std::move(state)) {}
        // Runs report now under the guard's lock unless closed; false when closed.
        bool deliver(const std::function<void()>& report) const;
        // Runs report on the process-wide I/O service's thread unless closed by then.
        void post(std::function<void()> report) const;
        // Stopped(source) to handler (nothing when null) through post.
        void postStopped(GDRV::IAsyncDeviceChannelHandler* handler, IContract* source) const;

    private:
        std::shared_ptr<State> state_;
    };

    ReportGuard();
    ~ReportGuard();
    ReportGuard(const ReportGuard&) = delete;
    ReportGuard& operator=(const ReportGuard&) = delete;

    // Waits for a report in progress on another thread; a report on this thread may close it from within.
    void close();
    bool open() const;
    Pass pass() const { return Pass(state_); }
    bool deliver(const std::function<void()>& report) const { return pass().deliver(report); }
    void post(std::function<void()> report) const { pass().post(std::move(report)); }
    void postStopped(GDRV::IAsyncDeviceChannelHandler* handler, IContract* source) const {
        pass().postStopped(handler, source);
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace Utility
} // namespace QRN8
