// The fuzz targets' seeds and the inputs once found to crash them, replayed
// through the same entry points.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "../fuzz/FuzzTargets.h"
#include "MediaPeers.h"
#include "TestPaths.h"

namespace {

TEST(MediaFuzzReplay, SeedsAndRegressionsRunClean) {
    const std::map<std::string, std::function<void(const std::uint8_t*, std::size_t)>> targets{
        {"ts", MediaFuzz::ts},
        {"ps", MediaFuzz::ps},
        {"h265", MediaFuzz::h265},
        {"j2k", MediaFuzz::j2k},
        {"mjpeg", MediaFuzz::mjpeg}};
    std::map<std::string, std::size_t> seeds;
    for (const char* root : {TestPaths::mediaFuzzSeeds(), TestPaths::mediaFuzzRegressions()}) {
        for (const auto& target : targets) {
            std::filesystem::path folder = std::filesystem::path(root) / target.first;
            if (!std::filesystem::is_directory(folder))
                continue;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                std::string data = RtpTest::readFile(entry.path().string());
                SCOPED_TRACE(entry.path().string());
                target.second(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
                if (std::string(root) == TestPaths::mediaFuzzSeeds())
                    ++seeds[target.first];
            }
        }
    }
    // The quick fuzz stage starts from these: every target has some.
    for (const auto& target : targets)
        EXPECT_GT(seeds[target.first], 0u) << target.first;
}

} // namespace
