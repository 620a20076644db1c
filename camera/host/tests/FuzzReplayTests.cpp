// The frame fuzz target's seeds and the inputs once found to crash it, replayed
// through the same entry point under the test build's sanitizers.
#include <gtest/gtest.h>

#include <cstddef>

#include "FuzzReplay.h"
#include "FuzzTargets.h"
#include "TestPaths.h"

namespace {

TEST(CameraFuzzReplay, SeedsAndRegressionsRunClean) {
    const OrlanTest::FuzzTargets targets{{"frame", CameraFuzz::frame}};
    const std::size_t seeds = OrlanTest::replayFuzzInputs(TestPaths::cameraFuzzSeeds(), targets)["frame"];
    OrlanTest::replayFuzzInputs(TestPaths::cameraFuzzRegressions(), targets);
    // The quick fuzz stage starts from these.
    EXPECT_GT(seeds, 0u);
}

} // namespace
