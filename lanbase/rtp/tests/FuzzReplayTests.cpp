// Inputs once found by the fuzz targets, and their seeds, replayed through the
// same entry points.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "../fuzz/FuzzTargets.h"
#include "FuzzReplay.h"
#include "TestPaths.h"

namespace {

TEST(FuzzReplay, SeedsAndRegressionsRunClean) {
    const OrlanTest::FuzzTargets targets{{"sdp", RtpFuzz::sdp},      {"rtp", RtpFuzz::rtp},   {"rtcp", RtpFuzz::rtcp},
                                         {"h264", RtpFuzz::h264},    {"h265", RtpFuzz::h265}, {"jpeg", RtpFuzz::jpeg},
                                         {"annexb", RtpFuzz::annexb}};
    std::size_t replayed = 0;
    for (const char* root : {TestPaths::rtpFuzzSeeds(), TestPaths::rtpFuzzRegressions()})
        for (const auto& target : OrlanTest::replayFuzzInputs(root, targets))
            replayed += target.second;
    EXPECT_GT(replayed, 0u);
}

} // namespace
