#include <gtest/gtest.h>

#include "NetModelInfo.h"
#include "PoseDecoding.h"

using namespace InferenceHub;
using PoseData = AnalyzerTraits<QRNCV_POSE_ESTIMATOR>::PoseData;

namespace {

constexpr int W = 8, H = 8;

// A neck at (2, 2) and a right shoulder at (5, 2) joined by a field along +x.
PoseData neckAndShoulder(float peak = 1.0f) {
    PoseData data;
    data.secondOutputTensor.dims = {W, H, 19, 1};
    data.secondOutputTensor.data.assign(W * H * 19, 0.0f);
    data.secondOutputTensor.data[1 * W * H + 2 * W + 2] = peak;
    data.secondOutputTensor.data[2 * W * H + 2 * W + 5] = peak;
    data.firstOutputTensor.dims = {W, H, 38, 1};
    data.firstOutputTensor.data.assign(W * H * 38, 0.0f);
    std::fill_n(data.firstOutputTensor.data.begin() + 12 * W * H, W * H, 1.0f);
    return data;
}

QrnCv::PoseNetworkParams params(float minPeaksDistance = 2) {
    QrnCv::PoseNetworkParams p;
    p.Stride = 8;
    p.upsampleRatio = 1;
    p.minPeaksDistance = minPeaksDistance;
    p.midPointsScoreThreshold = 0.05f;
    p.foundMidPointsRatioThreshold = 0.8f;
    p.minSubsetScore = 0.2f;
    return p;
}

} // namespace

TEST(PoseDecoding, JoinsALimbAndScalesToTheFrame) {
    auto poses = DecodePoses(neckAndShoulder(), {640, 480}, params());
    ASSERT_EQ(poses.size(), 1u);
    const auto& points = poses[0].keypoints;
    ASSERT_EQ(points.size(), 18u);
    // fullWidth 64, fullHeight 64, f = 8: x scale 10, y scale 7.5.
    EXPECT_DOUBLE_EQ(points[1].x, 200);
    EXPECT_DOUBLE_EQ(points[1].y, 150);
    EXPECT_DOUBLE_EQ(points[2].x, 440);
    EXPECT_DOUBLE_EQ(points[2].y, 150);
    for (int k : {0, 3, 4, 5, 8, 17}) {
        EXPECT_EQ(points[k].x, -1) << k;
        EXPECT_EQ(points[k].y, -1) << k;
    }
}

TEST(PoseDecoding, ThresholdsAndCounts) {
    // A heat map below 0.1 has no peak.
    EXPECT_TRUE(DecodePoses(neckAndShoulder(0.09f), {640, 480}, params()).empty());
    // Two key points pass a least count of 2, not of 3.
    EXPECT_EQ(DecodePoses(neckAndShoulder(), {640, 480}, params(2.9f)).size(), 1u);
    EXPECT_TRUE(DecodePoses(neckAndShoulder(), {640, 480}, params(3)).empty());
    // Samples count by their absolute value: a field against the limb joins it too.
    auto against = neckAndShoulder();
    std::fill_n(against.firstOutputTensor.data.begin() + 12 * W * H, W * H, -1.0f);
    EXPECT_EQ(DecodePoses(against, {640, 480}, params(1)).size(), 1u);
    auto weak = neckAndShoulder();
    std::fill_n(weak.firstOutputTensor.data.begin() + 12 * W * H, W * H, 0.01f);
    // Without the limb, each peak becomes its own one-point skeleton.
    EXPECT_EQ(DecodePoses(weak, {640, 480}, params(1)).size(), 2u);
}

TEST(PoseDecoding, MarginsCutTheMaps) {
    auto data = neckAndShoulder();
    data.marginFractionX = 0.25f;
    auto poses = DecodePoses(data, {640, 480}, params());
    ASSERT_EQ(poses.size(), 1u);
    // Six columns remain: fullWidth 48.
    EXPECT_NEAR(poses[0].keypoints[1].x, 2.5 * 8 * (640.0f / 48), 1e-3);
    EXPECT_DOUBLE_EQ(poses[0].keypoints[1].y, 150);
}

TEST(PoseDecoding, RefusesFactorsBelowOne) {
    for (auto change : {+[](QrnCv::PoseNetworkParams& p) { p.upsampleRatio = 0.5f; },
                        +[](QrnCv::PoseNetworkParams& p) { p.Stride = 0; }}) {
        auto p = params();
        change(p);
        try {
            DecodePoses(neckAndShoulder(), {640, 480}, p);
            FAIL();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Pose decoding needs Stride and upsampleRatio of at least 1");
        }
    }
}
