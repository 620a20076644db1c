/*
 * Checks where a debug text ends up, using gtest's stderr capture and a hook that fills a vector.
 * The variable and the hook are process-wide, so a test undoes what it set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DebugOutput.h"

namespace {

TEST(DebugOutput, WritesToStderrOnlyWhenTheVariableIsSet) {
    unsetenv("ORLAN_DEBUG_OUTPUT");
    testing::internal::CaptureStderr();
    OutputDebugStringA("silent\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    setenv("ORLAN_DEBUG_OUTPUT", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugStringA("[DETECTOR] Event committed.\n");
    // A null text adds nothing, so the captured output still equals the single line.
    OutputDebugStringA(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[DETECTOR] Event committed.\n");
    unsetenv("ORLAN_DEBUG_OUTPUT");
}

TEST(DebugOutput, HookCapturesTextsInsteadOfStderr) {
    setenv("ORLAN_DEBUG_OUTPUT", "1", 1);
    std::vector<std::string> texts;
    OrlanPlatform::setDebugOutputHook([&](const char* text) { texts.push_back(text); });
    testing::internal::CaptureStderr();
    OutputDebugStringA("one");
    OutputDebugStringA("two");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    unsetenv("ORLAN_DEBUG_OUTPUT");
    // The hook refers to the local vector, so it has to be removed before the test returns.
    OrlanPlatform::setDebugOutputHook({});
    OutputDebugStringA("after");
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
}

} // namespace
