#include "ReportGuard.h"

#include <mutex>

#include "Utility.h"

namespace QRN8 {
namespace Utility {

// Recursive: a host may destroy the channel from within one of its reports.
struct ReportGuard::State {
    std::recursive_mutex lock;
    bool open = true;
};

ReportGuard::ReportGuard() : state_(std::make_shared<State>()) {}

ReportGuard::~ReportGuard() {
    close();
}

void ReportGuard::close() {
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    state_->open = false;
}

bool ReportGuard::open() const {
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    return state_->open;
}

bool ReportGuard::Pass::deliver(const std::function<void()>& report) const {
    // The report may destroy the channel and with it this pass: the lock stays ours until it is released.
    std::shared_ptr<State> state = state_;
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    if (!state->open)
        return false;
    report();
    return true;
}

void ReportGuard::Pass::post(std::function<void()> report) const {
    GlobalService::post([self = *this, report = std::move(report)] { self.deliver(report); });
}

void ReportGuard::Pass::postStopped(GDRV::IAsyncDeviceChannelHandler* handler, IContract* source) const {
    if (handler)
        post([handler, source] { handler->Stopped(source); });
}

} // namespace Utility
} // namespace QRN8
