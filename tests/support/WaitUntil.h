// Waiting on state that no event announces.
#pragma once

#include <chrono>
#include <functional>

namespace OrlanTest {

// Polls the condition every period until it holds or the limit passes (then
// checks it once more); for a condition with nothing to wait on. A longer
// period suits a condition that acts, such as one that sends a marker each
// time it is asked. A Qt test that must keep its events moving uses
// GuiTest::waitFor instead.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10),
               std::chrono::milliseconds period = std::chrono::milliseconds(2));

} // namespace OrlanTest
