#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "InferenceEngine.h"
#include "NetModelInfo.h"
#include "RecordingLogger.h"
#include "VideoConverter.h"
#include "VideoFrame.h"
#include "inferencehub/ResizeFunctions.h"
#include "inferencehub/tests/FakeAnalyzer.h"
#include "inferencehub/tests/RecordingSink.h"

using namespace InferenceHub;
using ::testing::HasSubstr;

namespace {

// An empty frame that lends only its time stamp.
struct StampSource : QrnCv::DefaultVideoFrame {};

QrnCv::DefaultVideoFrame* bgrp(int width, int height) {
    StampSource source;
    return new QrnCv::DefaultVideoFrame(&source, QrnCv::NVideoFormats::TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(),
                                        width, height);
}

struct ChannelFixture : ::testing::Test {
    void SetUp() override { FakeBackEnd::reset({}); }
    void TearDown() override { FakeBackEnd::completeHeld(true); }

    EngineCreationParams params(const std::string& weights, qrncvModeType mode = QRNCV_MODE_CPU) {
        EngineCreationParams p;
        p.logger = &logger;
        p.mode = mode;
        p.colorScheme = 16;
        p.weightsPath = weights;
        p.netModelInfo = model;
        return p;
    }
    InferenceChannelParams queue(unsigned length, QRN8::Statistics::ISink* sink = nullptr) {
        InferenceChannelParams c;
        c.maxAsyncQueueLength = length;
        c.statisticsSink = sink;
        c.statisticsPeriod = std::chrono::milliseconds(2000);
        return c;
    }

    OrlanTest::RecordingLogger logger{0};
    std::shared_ptr<QrnCv::NetModelInfo> model = std::make_shared<QrnCv::NetModelInfo>();
    std::unique_ptr<QrnCv::DefaultVideoFrame> ownedFrame{bgrp(8, 8)};
    QrnCv::IVideoFrame& frame = *ownedFrame;
};

TEST_F(ChannelFixture, CreateRefusalsReportTheirCodes) {
    qrncvError error = QRNCV_FAILURE;
    for (int scheme : {0, 24, 9}) {
        auto p = params("/m/refusals.bin");
        p.colorScheme = scheme;
        EXPECT_THROW(
            {
                try {
                    IInferenceEngine<1>::Create(error, p, queue(2));
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "Invalid color scheme");
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_EQ(error, QRNCV_INVALID_COLOR_SCHEME);
    }
    model->resizePolicy = 3;
    try {
        IInferenceEngine<0>::Create(error, params("/m/refusals.bin"), queue(2));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown resize policy");
        EXPECT_EQ(error, QRNCV_OK);
    }
    // The policy only counts for classification.
    EXPECT_NE(IInferenceEngine<1>::Create(error, params("/m/refusals.bin"), queue(2)), nullptr);
    EXPECT_EQ(FakeBackEnd::createCount(), 1);

    error = QRNCV_FAILURE;
    try {
        IInferenceEngine<1>::Create(error, params("/m/refusals.bin", QRNCV_MODE_GPU), queue(2));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "libGpuRtAnalyzer backend is not supported");
        EXPECT_EQ(error, QRNCV_OK);
    }
    try {
        IInferenceEngine<1>::Create(error, params("/m/refusals.bin", QRNCV_MODE_HUAWEI_NPU), queue(2));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "libNpuAnalyzer backend is not supported");
    }
    try {
        IInferenceEngine<1>::Create(error, params("/m/refusals.bin", static_cast<qrncvModeType>(9)), queue(2));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unexpected analyzer backed specified: 9");
    }
    auto p = params("/m/refusals.bin");
    p.netModelInfo.reset();
    error = QRNCV_FAILURE;
    EXPECT_THROW(IInferenceEngine<1>::Create(error, p, queue(2)), std::invalid_argument);
    EXPECT_EQ(error, QRNCV_OK);
}

TEST_F(ChannelFixture, BackEndFailuresReachTheCaller) {
    qrncvError error = QRNCV_OK;
    FakeBackEnd::reset({QRNCV_FAILURE});
    try {
        IInferenceEngine<2>::Create(error, params("/m/half-made.bin"), queue(2));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to create analyzer");
        EXPECT_EQ(error, QRNCV_FAILURE);
    }
    // The half-made analyzer died with its slot.
    EXPECT_EQ(FakeBackEnd::liveAnalyzers(), 0);
    FakeBackEnd::Script throws;
    throws.createThrows = true;
    FakeBackEnd::reset(throws);
    EXPECT_THROW(IInferenceEngine<2>::Create(error, params("/m/half-made.bin"), queue(2)), std::runtime_error);
}

TEST_F(ChannelFixture, ChannelsOnOneModelShareTheAnalyzer) {
    qrncvError error;
    auto first = IInferenceEngine<2>::Create(error, params("/m/reid.bin", QRNCV_MODE_INTEL_HDDL), queue(2));
    auto second = IInferenceEngine<2>::Create(error, params("/m/reid.bin", QRNCV_MODE_INTEL_HDDL), queue(2));
    EXPECT_EQ(FakeBackEnd::createCount(), 1);
    EXPECT_EQ(FakeBackEnd::lastKind(), 2);
    EXPECT_EQ(first->GetInputGeometry(), cv::Size(300, 200));
    first.reset();
    second.reset();
    EXPECT_EQ(FakeBackEnd::liveAnalyzers(), 0);
    auto third = IInferenceEngine<2>::Create(error, params("/m/reid.bin", QRNCV_MODE_INTEL_HDDL), queue(2));
    EXPECT_EQ(FakeBackEnd::createCount(), 2);
}

TEST_F(ChannelFixture, AdmissionRefusalsAndStatistics) {
    FakeBackEnd::Script hold;
    hold.holdCompletions = true;
    FakeBackEnd::reset(hold);
    RecordingSink sink;
    qrncvError error;
    auto channel = IInferenceEngine<1>::Create(error, params("/models/ssd.ann"), queue(2, &sink));
    EXPECT_THAT(sink.calls, ::testing::Contains("ips tag weights_path=/models/ssd.ann"));
    EXPECT_THAT(sink.calls, ::testing::Contains("queue_length tag analyzer_type=SSD"));
    EXPECT_THAT(sink.calls, ::testing::Contains("errors tag device=CPU"));

    auto a = channel->AsyncProcessFrame(&frame);
    auto b = channel->AsyncProcessFrame(&frame);
    auto full = channel->AsyncProcessFrame(&frame);
    ASSERT_TRUE(full.is_ready());
    EXPECT_EQ(full.get().first, QRNCV_QUEUE_FULL);
    EXPECT_EQ(FakeBackEnd::heldRequests(), 2u);
    FakeBackEnd::completeHeld(true);
    EXPECT_EQ(a.get().first, QRNCV_OK);
    EXPECT_EQ(b.get().first, QRNCV_OK);

    auto none = channel->AsyncProcessFrame(nullptr);
    ASSERT_TRUE(none.is_ready());
    EXPECT_EQ(none.get().first, QRNCV_NO_FRAME);

    auto c = channel->AsyncProcessFrame(&frame);
    FakeBackEnd::completeHeld(false);
    EXPECT_EQ(c.get().first, QRNCV_FAILURE);

    FakeBackEnd::Script throws;
    throws.inferThrows = true;
    FakeBackEnd::reset(throws);
    auto thrown = channel->AsyncProcessFrame(&frame);
    EXPECT_EQ(thrown.get().first, QRNCV_FAILURE);
    EXPECT_TRUE(logger.contains("; Fail in AsyncInfer: error boom"));

    logger.clear();
    channel->TakeStats(std::chrono::milliseconds(2000));
    const auto lines = logger.texts(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("; inference statistics for /models/ssd.ann [ ips: 1; reject_rate: 0.5; "
                                    "queue_length: 0 of 2; errors: 3 ]"));
    EXPECT_EQ(logger.entries()[0].file, "InferenceHub/src/Channel");
    EXPECT_EQ(logger.entries()[0].function, "TakeStats");
}

TEST_F(ChannelFixture, ZeroBoundRefusesEverything) {
    qrncvError error;
    auto channel = IInferenceEngine<4>::Create(error, params("/m/mask.bin"), queue(0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(channel->AsyncProcessFrame(&frame).get().first, QRNCV_QUEUE_FULL);
    logger.clear();
    channel->TakeStats(std::chrono::milliseconds(1000));
    EXPECT_THAT(logger.texts(1).at(0), HasSubstr("reject_rate: 3;"));
    // A zero period only makes the rates infinite.
    channel->TakeStats(std::chrono::milliseconds(0));
}

TEST_F(ChannelFixture, HeldRequestsOutliveTheirChannel) {
    FakeBackEnd::Script hold;
    hold.holdCompletions = true;
    FakeBackEnd::reset(hold);
    qrncvError error;
    auto channel = IInferenceEngine<0>::Create(error, params("/m/outlive.bin"), queue(4));
    auto pending = channel->AsyncProcessFrame(&frame);
    channel.reset();
    FakeBackEnd::completeHeld(true);
    EXPECT_EQ(pending.get().first, QRNCV_OK);
}

TEST_F(ChannelFixture, CallsFromSeveralThreadsKeepTheCounts) {
    qrncvError error;
    RecordingSink sink;
    auto channel = IInferenceEngine<1>::Create(error, params("/m/threads.bin"), queue(10, &sink));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                EXPECT_EQ(channel->AsyncProcessFrame(&frame).get().first, QRNCV_OK);
        });
    for (auto& t : threads)
        t.join();
    logger.clear();
    channel->TakeStats(std::chrono::milliseconds(1000));
    EXPECT_THAT(logger.texts(1).at(0), HasSubstr("ips: 200; reject_rate: 0; queue_length: 0 of 10; errors: 0"));
}

TEST(ResizeFunctions, PoseKeepsTheAspectOnlyWhenItMatches) {
    QrnCv::DefaultVideoConverter converter;
    std::unique_ptr<QrnCv::DefaultVideoFrame> owned{bgrp(1280, 720)};
    QrnCv::IVideoFrame& frame = *owned;
    struct Case {
        cv::Size target;
        cv::Size result;
        bool marginsWritten;
    };
    const Case cases[] = {{{456, 256}, {456, 256}, false}, {{640, 360}, {640, 360}, true}};
    for (const auto& c : cases) {
        PreprocessContext context;
        context.marginFractionX = context.marginFractionY = 0.25f;
        QrnCv::IVideoFrame* out = poseResize(&frame, c.target, context, &converter);
        EXPECT_EQ(cv::Size(out->GetWidth(), out->GetHeight()), c.result);
        EXPECT_EQ(context.marginFractionX, c.marginsWritten ? 0.0f : 0.25f);
        EXPECT_EQ(context.marginFractionY, c.marginsWritten ? 0.0f : 0.25f);
        if (out != &frame)
            delete out;
    }
    PreprocessContext context;
    QrnCv::IVideoFrame* square = squareResize(&frame, {300, 300}, context, &converter);
    EXPECT_EQ(cv::Size(square->GetWidth(), square->GetHeight()), cv::Size(300, 300));
    delete square;
}

TEST_F(ChannelFixture, CreateOnOneKeyFromSeveralThreads) {
    std::vector<std::unique_ptr<IInferenceEngine<2>>> channels(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < channels.size(); ++i)
        threads.emplace_back([&, i] {
            qrncvError error = QRNCV_FAILURE;
            channels[i] = IInferenceEngine<2>::Create(error, params("/m/threads-create.bin"), queue(2));
            EXPECT_EQ(error, QRNCV_OK);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(FakeBackEnd::createCount(), 1);
    for (auto& channel : channels)
        EXPECT_EQ(channel->AsyncProcessFrame(&frame).get().first, QRNCV_OK);
}

} // namespace
