// The ProbeMatch fuzz target's seeds and the inputs once found to crash it,
// replayed through the same entry point.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TestPaths.h"
#include "onvif/fuzz/FuzzTargets.h"

namespace {

TEST(OnvifFuzzReplay, SeedsAndRegressionsRunClean) {
    std::size_t seeds = 0;
    for (const std::string root : {TestPaths::onvifFuzzSeeds(), TestPaths::onvifFuzzRegressions()}) {
        const std::filesystem::path folder = std::filesystem::path(root) / "probematch";
        if (!std::filesystem::is_directory(folder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            OnvifFuzz::probeMatch(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
            if (root == TestPaths::onvifFuzzSeeds())
                ++seeds;
        }
    }
    // The quick fuzz stage starts from these.
    EXPECT_GT(seeds, 0u);
}

} // namespace
