#include "GrabberSupport.h"

#include <atomic>

#include "DebugOutput.h"

namespace QRN8 {
namespace Grabber_3_0 {

namespace {
std::atomic<long long> g_waitLimit{10000};
} // namespace

void diagnostic(const std::string& text) {
    OutputDebugStringA(text.c_str());
}

std::chrono::milliseconds waitLimit() {
    return std::chrono::milliseconds(g_waitLimit.load());
}

void setWaitLimit(std::chrono::milliseconds limit) {
    g_waitLimit.store(limit.count());
}

} // namespace Grabber_3_0
} // namespace QRN8
