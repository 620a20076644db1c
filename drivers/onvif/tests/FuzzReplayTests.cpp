// The ProbeMatch fuzz target's seeds and the inputs once found to crash it,
// replayed through the same entry point.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "FuzzReplay.h"
#include "TestPaths.h"
#include "onvif/fuzz/FuzzTargets.h"

namespace {

TEST(OnvifFuzzReplay, SeedsAndRegressionsRunClean) {
    const OrlanTest::FuzzTargets targets{{"probematch", OnvifFuzz::probeMatch}};
    const std::size_t seeds = OrlanTest::replayFuzzInputs(TestPaths::onvifFuzzSeeds(), targets)["probematch"];
    OrlanTest::replayFuzzInputs(TestPaths::onvifFuzzRegressions(), targets);
    // The quick fuzz stage starts from these.
    EXPECT_GT(seeds, 0u);
}

} // namespace
