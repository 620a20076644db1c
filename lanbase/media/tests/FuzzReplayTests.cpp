// The fuzz targets' seeds and the inputs once found to crash them, replayed
// through the same entry points.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "../fuzz/FuzzTargets.h"
#include "FuzzReplay.h"
#include "TestPaths.h"

namespace {

TEST(MediaFuzzReplay, SeedsAndRegressionsRunClean) {
    const OrlanTest::FuzzTargets targets{{"ts", MediaFuzz::ts},
                                         {"ps", MediaFuzz::ps},
                                         {"h265", MediaFuzz::h265},
                                         {"j2k", MediaFuzz::j2k},
                                         {"mjpeg", MediaFuzz::mjpeg}};
    std::map<std::string, std::size_t> seeds = OrlanTest::replayFuzzInputs(TestPaths::mediaFuzzSeeds(), targets);
    OrlanTest::replayFuzzInputs(TestPaths::mediaFuzzRegressions(), targets);
    // The quick fuzz stage starts from these: every target has some.
    for (const auto& target : targets)
        EXPECT_GT(seeds[target.first], 0u) << target.first;
}

} // namespace
