/*
 * Passes a non-null text to the installed hook, or else to stderr when the environment variable is
 * set. One mutex covers both replacing the hook and calling it, so a hook runs under that lock and
 * must not call either function.
 */
#include "DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const char*)>& hook() {
    static std::function<void(const char*)> current;
    return current;
}

} // namespace

void OutputDebugStringA(const char* text) {
    if (text == nullptr)
        return;
    std::lock_guard<std::mutex> lock(hookMutex());
    if (hook()) {
        hook()(text);
        return;
    }
    if (std::getenv("ORLAN_DEBUG_OUTPUT") != nullptr) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

namespace OrlanPlatform {

void setDebugOutputHook(std::function<void(const char*)> newHook) {
    std::lock_guard<std::mutex> lock(hookMutex());
    hook() = std::move(newHook);
}

} // namespace OrlanPlatform
