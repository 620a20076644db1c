// Inputs once found by the fuzz targets, and their seeds, replayed through the
// same entry points.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "../fuzz/FuzzTargets.h"
#include "MediaPeers.h"
#include "TestPaths.h"

namespace {

TEST(FuzzReplay, SeedsAndRegressionsRunClean) {
    const std::map<std::string, std::function<void(const std::uint8_t*, std::size_t)>> targets{
        {"sdp", RtpFuzz::sdp},   {"rtp", RtpFuzz::rtp},   {"h264", RtpFuzz::h264},
        {"h265", RtpFuzz::h265}, {"jpeg", RtpFuzz::jpeg}, {"annexb", RtpFuzz::annexb}};
    std::size_t replayed = 0;
    for (const char* root : {TestPaths::rtpFuzzSeeds(), TestPaths::rtpFuzzRegressions()}) {
        for (const auto& target : targets) {
            std::filesystem::path folder = std::filesystem::path(root) / target.first;
            if (!std::filesystem::is_directory(folder))
                continue;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                std::string data = RtpTest::readFile(entry.path().string());
                SCOPED_TRACE(entry.path().string());
                target.second(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
                ++replayed;
            }
        }
    }
    EXPECT_GT(replayed, 0u);
}

} // namespace
