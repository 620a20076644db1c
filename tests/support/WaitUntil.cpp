/*
 * Polls by sleeping between checks against a steady-clock deadline, so a condition that already
 * holds returns at once, even with a zero limit.
 */
#include "WaitUntil.h"

#include <thread>

namespace OrlanTest {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds period) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(period);
    }
    return true;
}

} // namespace OrlanTest
