#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChannelState.h"
#include "inferencehub/CreationRecords.h"
#include "inferencehub/tests/RecordingSink.h"

using namespace InferenceHub;
using ::testing::ElementsAre;

namespace {

std::string printed(const IChannelState& state) {
    std::ostringstream out;
    state.Print(out);
    return out.str();
}

} // namespace

TEST(ChannelState, AdmitsUpToTheBoundAndCountsRefusals) {
    auto state = std::make_shared<GenericChannelState>(2, nullptr, std::chrono::milliseconds(1000), StatTags{});
    EXPECT_TRUE(state->TryStartInference());
    EXPECT_TRUE(state->TryStartInference());
    EXPECT_FALSE(state->TryStartInference());
    state->CollectStats(1.0);
    EXPECT_EQ(printed(*state), "ips: 0; reject_rate: 1; queue_length: 2 of 2; errors: 0");
}

TEST(ChannelState, TokensSettleOnceAndErrorsAccumulate) {
    auto state = std::make_shared<GenericChannelState>(10, nullptr, std::chrono::milliseconds(1000), StatTags{});
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(state->TryStartInference());
        InferenceCounter token(state);
        InferenceCounter moved(std::move(token));
        moved.OnInferenceSucceeded<GenericChannelState>();
        EXPECT_FALSE(moved.holdsState());
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(state->TryStartInference());
    {
        // Dropped unsettled: one failure, one place freed.
        InferenceCounter dropped(state);
    }
    state->OnInferenceFailed();
    for (int i = 0; i < 4; ++i) {
        state->TryStartInference();
        state->OnInferenceFailed();
    }
    state->CollectStats(0.5);
    EXPECT_EQ(printed(*state), "ips: 12.5; reject_rate: 0; queue_length: 1 of 10; errors: 6");
    state->CollectStats(0.5);
    EXPECT_EQ(printed(*state), "ips: 0; reject_rate: 0; queue_length: 1 of 10; errors: 6");
}

TEST(ChannelState, ReportsToTheSinkInOrder) {
    RecordingSink sink;
    {
        GenericChannelState state(10, &sink, std::chrono::milliseconds(2000), {{"a", "1"}, {"b", "2"}});
        for (int i = 0; i < 4; ++i)
            state.TryStartInference();
        state.OnInferenceFailed();
        state.CollectStats(0.5);
        state.PushStats();
    }
    EXPECT_THAT(sink.calls,
                ElementsAre("create ips 2000", "create errors 2000", "create reject_rate 2000",
                            "create queue_length 2000", "ips tag a=1", "errors tag a=1", "reject_rate tag a=1",
                            "queue_length tag a=1", "ips tag b=2", "errors tag b=2", "reject_rate tag b=2",
                            "queue_length tag b=2", "ips = 0.000000", "push ips 1", "errors = i64 1", "push errors 1",
                            "reject_rate = 0.000000", "push reject_rate 1", "queue_length = u32 3",
                            "push queue_length 1", "destroy queue_length", "destroy reject_rate", "destroy errors",
                            "destroy ips"));
}

TEST(ChannelState, WithoutASinkNothingIsReported) {
    GenericChannelState state(1, nullptr, std::chrono::milliseconds(10), {{"a", "1"}});
    state.CollectStats(std::numeric_limits<double>::infinity());
    state.PushStats();
    EXPECT_THAT(printed(state), ::testing::StartsWith("ips: "));
}

TEST(CreationRecords, DefaultsCarryTheMaskSizes) {
    EngineCreationParams params;
    EXPECT_EQ(params.maskParamA, 320);
    EXPECT_EQ(params.maskParamB, 640);
    EXPECT_EQ(params.logger, nullptr);
    EXPECT_EQ(params.netModelInfo, nullptr);
    EXPECT_EQ(params.mode, 0);
    EXPECT_EQ(params.colorScheme, 0);
    EXPECT_TRUE(params.weightsPath.empty() && params.modelFilePath.empty() && params.pluginsPath.empty());
}

TEST(CreationRecords, NormalisationByKindAndMode) {
    struct Case {
        int kind;
        qrncvModeType mode;
        float scale;
        std::vector<float> mean;
    };
    const Case cases[] = {
        {0, QRNCV_MODE_GPU, 1.0f, {104, 117, 123}},   {1, QRNCV_MODE_GPU, 0.007843138f, {1, 1, 1}},
        {2, QRNCV_MODE_GPU, 1.0f, {0, 0, 0}},         {3, QRNCV_MODE_GPU, 0.003921569f, {0, 0, 0}},
        {4, QRNCV_MODE_GPU, 0.003921569f, {0, 0, 0}}, {1, QRNCV_MODE_CPU, 1.0f, {0, 0, 0}},
        {0, QRNCV_MODE_INTEL_HDDL, 1.0f, {0, 0, 0}},  {3, QRNCV_MODE_HUAWEI_NPU, 1.0f, {0, 0, 0}},
    };
    EngineCreationParams params;
    params.weightsPath = "/m/w.bin";
    params.gpuDeviceNumber = 2;
    params.colorScheme = 16;
    for (const auto& c : cases) {
        params.mode = c.mode;
        auto record = makeAnalyzerParameters(c.kind, params);
        EXPECT_THAT(record->scaleValues, ElementsAre(c.scale, c.scale, c.scale)) << c.kind << " " << c.mode;
        EXPECT_EQ(record->meanValues, c.mean) << c.kind << " " << c.mode;
        EXPECT_EQ(record->weightsPath, "/m/w.bin");
        EXPECT_EQ(record->gpuDeviceNumber, 2);
        EXPECT_EQ(record->colorScheme, 16);
        // Only mask segmentation carries the mask sizes, B first.
        EXPECT_EQ(record->maskParamB, c.kind == 4 ? 640 : 0);
        EXPECT_EQ(record->maskParamA, c.kind == 4 ? 320 : 0);
    }
}

TEST(CreationRecords, DeviceAndKindNames) {
    const std::pair<int, const char*> devices[] = {
        {0, "GPU1"},        {1, "CPU"},       {2, "Movidius"},   {3, "IntelGPU"},
        {4, "IntelHetero"}, {5, "IntelHDDL"}, {6, "IntelMulti"}, {7, "IntelBalanced"},
        {8, "HuaweiNPU"},   {9, ""},          {-1, ""}};
    for (const auto& d : devices)
        EXPECT_EQ(deviceName(static_cast<qrncvModeType>(d.first), 1), d.second) << d.first;
    EXPECT_EQ(deviceName(QRNCV_MODE_GPU, 0), "GPU0");
    EXPECT_STREQ(kindName(0), "Classification");
    EXPECT_STREQ(kindName(1), "SSD");
    EXPECT_STREQ(kindName(2), "Siamese");
    EXPECT_STREQ(kindName(3), "PoseEstimator");
    EXPECT_STREQ(kindName(4), "MaskSegments");
}
