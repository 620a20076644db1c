// The readers' fuzz seeds and the inputs once found to crash them, replayed
// through the same entry points under the test build's sanitizers.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FuzzReplay.h"
#include "TestPaths.h"
#include "dynacolor/fuzz/FuzzTargets.h"

namespace {

TEST(DynacolorFuzzReplay, SeedsAndRegressionsRunClean) {
    const OrlanTest::FuzzTargets targets{{"motion", DynacolorFuzz::motion}, {"cgi_lists", DynacolorFuzz::cgiLists}};
    std::map<std::string, std::size_t> seeds = OrlanTest::replayFuzzInputs(TestPaths::dynacolorFuzzSeeds(), targets);
    OrlanTest::replayFuzzInputs(TestPaths::dynacolorFuzzRegressions(), targets);
    // The quick fuzz stage starts from these: every target has some.
    for (const auto& target : targets)
        EXPECT_GT(seeds[target.first], 0u) << target.first;
}

} // namespace
