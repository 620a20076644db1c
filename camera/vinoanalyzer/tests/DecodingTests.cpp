#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vinoanalyzer/IntelIEOutput.h"

using namespace InferenceHub;
using namespace InferenceEngine;
using ::testing::ElementsAre;

namespace {

Blob::Ptr floatBlob(const SizeVector& dims, const std::vector<float>& values = {}) {
    auto blob = std::make_shared<Blob>(TensorDesc(Precision::FP32, dims, Layout::ANY));
    blob->allocate();
    float* data = static_cast<float*>(blob->buffer());
    for (std::size_t i = 0; i < blob->size(); ++i)
        data[i] = i < values.size() ? values[i] : static_cast<float>(i);
    return blob;
}

struct BuiltRequest {
    std::map<std::string, Blob::Ptr> blobs;
    Blob::Ptr GetBlob(const std::string& name) {
        auto found = blobs.find(name);
        if (found == blobs.end())
            throw Exception("Failed to find blob with name " + name);
        return found->second;
    }
};

ConstOutputsDataMap outputsOf(const BuiltRequest& request) {
    ConstOutputsDataMap outputs;
    for (const auto& blob : request.blobs)
        outputs[blob.first] = std::make_shared<const Data>(blob.first, blob.second->getTensorDesc());
    return outputs;
}

// Rows of a detection output: each image index, then stride-1 values.
std::vector<float> rows(const std::vector<float>& indexes, std::size_t stride, std::size_t count) {
    std::vector<float> values(count * stride, 0.5f);
    for (std::size_t r = 0; r < count; ++r) {
        values[r * stride] = r < indexes.size() ? indexes[r] : 0.0f;
        values[r * stride + 1] = static_cast<float>(r);
    }
    return values;
}

} // namespace

TEST(OutputDecoding, DetectionRowsGroupByImageIndex) {
    struct Case {
        std::vector<float> indexes;
        std::size_t stride;
        std::vector<std::size_t> groups;
    };
    const Case cases[] = {
        {{0, 0, 0, -1}, 7, {3}},
        {{-1, 0}, 7, {0}},
        {{0, 0, 1, 0, -1}, 7, {2, 1, 1}},
        {{0, 0, -1}, 9, {2}},
    };
    for (const auto& c : cases) {
        BuiltRequest request;
        request.blobs["detection_out"] = floatBlob({1, 1, 100, c.stride}, rows(c.indexes, c.stride, 100));
        auto result = ProcessIntelIEOutput<1>(outputsOf(request), request, 1, {}, nullptr);
        ASSERT_EQ(result.size(), c.groups.size());
        float expectedLabel = 0;
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(result[g].size(), c.groups[g]);
            for (const auto& detection : result[g]) {
                ASSERT_EQ(detection.size(), 7u);
                // Rows start every stride values.
                EXPECT_EQ(detection[1], expectedLabel++);
            }
        }
    }
    BuiltRequest narrow;
    narrow.blobs["out"] = floatBlob({1, 1, 10, 5});
    EXPECT_THROW(ProcessIntelIEOutput<1>(outputsOf(narrow), narrow, 1, {}, nullptr), std::runtime_error);
}

TEST(OutputDecoding, VectorsSplitByBatch) {
    BuiltRequest request;
    request.blobs["embedding"] = floatBlob({1, 256});
    auto one = ProcessIntelIEOutput<2>(outputsOf(request), request, 1, {}, nullptr);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].size(), 256u);
    auto two = ProcessIntelIEOutput<0>(outputsOf(request), request, 2, {}, nullptr);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].size(), 128u);
    EXPECT_EQ(two[1][0], 128.0f);
    EXPECT_TRUE(ProcessIntelIEOutput<2>(outputsOf(request), request, 0, {}, nullptr).empty());
}

TEST(OutputDecoding, PoseAndMaskTensorsPassWhole) {
    BuiltRequest request;
    request.blobs["affinity"] = floatBlob({1, 38, 32, 57});
    request.blobs["heatmaps"] = floatBlob({1, 19, 32, 57});
    PreprocessContext context;
    context.marginFractionX = 0.25f;
    context.marginFractionY = 0.5f;
    auto poses = ProcessIntelIEOutput<3>(outputsOf(request), request, 1, context, nullptr);
    ASSERT_EQ(poses.size(), 1u);
    EXPECT_EQ(poses[0].marginFractionX, 0.25f);
    EXPECT_EQ(poses[0].marginFractionY, 0.5f);
    EXPECT_THAT(poses[0].secondOutputTensor.dims, ElementsAre(57, 32, 19, 1));
    EXPECT_EQ(poses[0].secondOutputTensor.data.size(), 34656u);
    EXPECT_THAT(poses[0].firstOutputTensor.dims, ElementsAre(57, 32, 38, 1));
    EXPECT_EQ(poses[0].firstOutputTensor.data.size(), 69312u);

    BuiltRequest single;
    single.blobs["heatmaps"] = floatBlob({1, 19, 4, 4});
    EXPECT_THROW(ProcessIntelIEOutput<3>(outputsOf(single), single, 1, context, nullptr), std::runtime_error);

    BuiltRequest mask;
    mask.blobs["mask"] = floatBlob({1, 9, 320, 640});
    auto masks = ProcessIntelIEOutput<4>(outputsOf(mask), mask, 3, {}, nullptr);
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_THAT(masks[0].dims, ElementsAre(1, 9, 320, 640));
    EXPECT_EQ(masks[0].data.size(), 1843200u);
}
