// The records fuzz target's seeds and the inputs once found to crash it,
// replayed through the same entry point under the test build's sanitizers.
#include <gtest/gtest.h>

#include <cstddef>

#include "FuzzReplay.h"
#include "FuzzTargets.h"
#include "TestPaths.h"

namespace {

TEST(NvrFuzzReplay, SeedsAndRegressionsRunClean) {
    const OrlanTest::FuzzTargets targets{{"records", NvrFuzz::records}};
    const std::size_t seeds = OrlanTest::replayFuzzInputs(TestPaths::nvrFuzzSeeds(), targets)["records"];
    OrlanTest::replayFuzzInputs(TestPaths::nvrFuzzRegressions(), targets);
    // The quick fuzz stage starts from these.
    EXPECT_GT(seeds, 0u);
}

} // namespace
