#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <boost/dll/runtime_symbol_info.hpp>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/dnn.hpp>

#include "InferenceEngine.h"
#include "InferenceEngineTesting.h"
#include "ModelSeal.h"
#include "NetModelInfo.h"
#include "NetworkNamespace.h"
#include "RecordingLogger.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "VideoFrame.h"

using namespace InferenceHub;

namespace {

struct PlainFrameSource : QrnCv::DefaultVideoFrame {};

std::unique_ptr<QrnCv::DefaultVideoFrame> bgrp(int width, int height, unsigned char fill) {
    PlainFrameSource source;
    auto frame = std::make_unique<QrnCv::DefaultVideoFrame>(
        &source, QrnCv::NVideoFormats::TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), width, height);
    for (unsigned char p = 0; p < 3; ++p)
        std::memset(frame->GetPlane(p), fill, frame->GetSize(p));
    return frame;
}

void paint(QrnCv::IVideoFrame& frame, int x0, int y0, int width, int height, unsigned char value) {
    for (unsigned char p = 0; p < 3; ++p)
        for (int y = y0; y < y0 + height; ++y)
            std::memset(frame.GetPlane(p) + y * frame.GetStride(p) + x0, value, width);
}

// The generated models, written once per run, and a key for sealed ones.
class SealedModels {
public:
    SealedModels() {
        setenv(QrnCv::MODELSEAL_KEY_VARIABLE, folder_.file("model.key").c_str(), 1);
        OrlanTest::checkCommand({TestPaths::modelsealTool(), "keygen", folder_.file("model.key")});
        OrlanTest::checkCommand({"/usr/bin/python3", TestPaths::makeModels(), folder_.path()});
        for (const char* name : {"ssd", "reid"})
            OrlanTest::checkCommand({TestPaths::modelsealTool(), "seal", file(std::string(name) + ".ann"),
                                     file(std::string(name) + ".xml"), file(std::string(name) + ".onnx")});
        // The same network described as fed "RGB", which becomes one grey plane.
        std::string grey = folder_.read("reid.xml");
        grey.replace(grey.find("NV12"), 4, "RGB");
        std::ofstream(file("reid-grey.xml")) << grey;
        std::string yolo = folder_.read("ssd.xml");
        yolo.replace(yolo.find("SSD_MobileNetv2"), 15, "Yolo");
        std::ofstream(file("yolo.xml")) << yolo;
    }
    std::string file(const std::string& name) const { return folder_.file(name); }
    std::string read(const std::string& name) const { return folder_.read(name); }

private:
    OrlanTest::TempFolder folder_{"vino-models"};
};

const SealedModels& sealedModels() {
    static SealedModels instance;
    return instance;
}

struct Shape {
    const char* label;
    std::string description;
    std::string weights;
};

std::vector<Shape> shapes(const std::string& name) {
    return {{"plain", sealedModels().file(name + ".xml"), sealedModels().file(name + ".onnx")},
            {"sealed", "", sealedModels().file(name + ".ann")},
            {"GNA", sealedModels().file(name + "-gna.json"), sealedModels().file(name + ".oiec")},
            {"ABGRP", sealedModels().file(name + "-abgrp.json"), sealedModels().file(name + ".oiec")}};
}

template <int T>
std::unique_ptr<IInferenceEngine<T>> channel(const std::string& description, const std::string& weights,
                                             unsigned queue = 10, QRN8::ILogger* logger = nullptr,
                                             qrncvModeType mode = QRNCV_MODE_CPU) {
    EngineCreationParams params;
    params.logger = logger;
    params.mode = mode;
    params.colorScheme = 16;
    params.modelFilePath = description;
    params.weightsPath = weights;
    params.netModelInfo = QrnCv::GetNetModelInfo(description.c_str(), weights.c_str());
    InferenceChannelParams channelParams;
    channelParams.maxAsyncQueueLength = queue;
    channelParams.statisticsPeriod = std::chrono::milliseconds(1000);
    qrncvError error = QRNCV_FAILURE;
    auto result = IInferenceEngine<T>::Create(error, params, channelParams);
    EXPECT_EQ(error, QRNCV_OK);
    return result;
}

struct EndToEnd : ::testing::Test {
    void SetUp() override { InferenceEngine::Testing::reset(); }
    void TearDown() override { InferenceEngine::Testing::reset(); }
};

TEST_F(EndToEnd, DetectorFindsTheBrightCellInEveryModelShape) {
    auto frame = bgrp(640, 480, 10);
    // Cell (row 4, column 7) of the detector's 10 x 10 grid.
    paint(*frame, 7 * 64, 4 * 48, 64, 48, 250);
    for (const auto& shape : shapes("ssd")) {
        auto detector = channel<1>(shape.description, shape.weights);
        EXPECT_EQ(detector->GetInputGeometry(), cv::Size(300, 300)) << shape.label;
        auto result = detector->AsyncProcessFrame(frame.get()).get();
        ASSERT_EQ(result.first, QRNCV_OK) << shape.label;
        ASSERT_EQ(result.second.size(), 100u) << shape.label;
        std::size_t best = 0;
        for (std::size_t i = 0; i < result.second.size(); ++i)
            if (result.second[i][2] > result.second[best][2])
                best = i;
        EXPECT_EQ(best, 47u) << shape.label;
        EXPECT_FLOAT_EQ(result.second[best][3], 0.7f) << shape.label;
        EXPECT_FLOAT_EQ(result.second[best][4], 0.4f) << shape.label;
    }
    EXPECT_EQ(InferenceEngine::Testing::lastABGraphConfig(), sealedModels().read("ssd.oiec"));
    EXPECT_EQ(InferenceEngine::Testing::lastConfig().at("VPU_AB_LOAD_MODEL_OPTIMIZE"), "NO");
    // One extension per mode-1 analyzer.
    EXPECT_EQ(InferenceEngine::Testing::addExtensionCount(), 4);
}

TEST_F(EndToEnd, ReidentificationMatchesOpenCvBitForBit) {
    auto frame = bgrp(32, 64, 0);
    for (unsigned char p = 0; p < 3; ++p)
        for (int i = 0; i < frame->GetSize(p); ++i)
            frame->GetPlane(p)[i] = static_cast<unsigned char>((i * 7 + p * 31) % 256);
    auto reid = channel<2>(sealedModels().file("reid.xml"), sealedModels().file("reid.onnx"));
    auto result = reid->AsyncProcessFrame(frame.get()).get();
    ASSERT_EQ(result.first, QRNCV_OK);

    const std::string onnx = sealedModels().read("reid.onnx");
    cv::dnn::Net net = cv::dnn::readNetFromONNX(onnx.data(), onnx.size());
    std::vector<unsigned char> packed;
    for (unsigned char p = 0; p < 3; ++p)
        packed.insert(packed.end(), frame->GetPlane(p), frame->GetPlane(p) + frame->GetSize(p));
    const int dims[] = {1, 3, 64, 32};
    cv::Mat blob;
    cv::Mat(4, dims, CV_8U, packed.data()).convertTo(blob, CV_32F);
    net.setInput(blob, "data");
    cv::Mat reference = net.forward("embedding");
    ASSERT_EQ(result.second.size(), 128u);
    EXPECT_EQ(std::memcmp(result.second.data(), reference.ptr<float>(), 128 * sizeof(float)), 0);
}

TEST_F(EndToEnd, ChannelsOnOneModelShareOneNetwork) {
    auto frame = bgrp(32, 64, 5);
    auto first = channel<2>(sealedModels().file("reid.xml"), sealedModels().file("reid.onnx"));
    auto second = channel<2>(sealedModels().file("reid.xml"), sealedModels().file("reid.onnx"));
    EXPECT_EQ(InferenceEngine::Testing::readNetworkCount(), 1);
    EXPECT_EQ(first->AsyncProcessFrame(frame.get()).get().second, second->AsyncProcessFrame(frame.get()).get().second);
}

TEST_F(EndToEnd, HeldEngineFillsTheQueue) {
    auto frame = bgrp(32, 64, 5);
    auto reid = channel<2>(sealedModels().file("reid.xml"), sealedModels().file("reid.onnx"), 10);
    InferenceEngine::Testing::holdCompletions();
    std::vector<AnalyzerFuture<2>> futures;
    for (int i = 0; i < 12; ++i)
        futures.push_back(reid->AsyncProcessFrame(frame.get()));
    EXPECT_EQ(futures[10].get().first, QRNCV_QUEUE_FULL);
    EXPECT_EQ(futures[11].get().first, QRNCV_QUEUE_FULL);
    InferenceEngine::Testing::releaseCompletions();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(futures[i].get().first, QRNCV_OK);
}

TEST_F(EndToEnd, AnalyzerDestroyedWithRequestsInFlight) {
    auto frame = bgrp(32, 64, 5);
    auto reid = channel<2>(sealedModels().file("reid.xml"), sealedModels().file("reid.onnx"), 10);
    InferenceEngine::Testing::holdCompletions();
    std::vector<AnalyzerFuture<2>> futures;
    for (int i = 0; i < 3; ++i)
        futures.push_back(reid->AsyncProcessFrame(frame.get()));
    reid.reset();
    InferenceEngine::Testing::releaseCompletions();
    for (auto& future : futures)
        EXPECT_EQ(future.get().first, QRNCV_OK);
}

TEST_F(EndToEnd, FailedRequestsReportFailure) {
    OrlanTest::RecordingLogger logger(3);
    auto frame = bgrp(32, 64, 5);
    // "RGB" feeds one grey plane where the network wants three: the engine refuses the size.
    {
        // Same weights file, so gone before the next channel takes its analyzer.
        auto grey = channel<2>(sealedModels().file("reid-grey.xml"), sealedModels().file("reid.onnx"), 10, &logger);
        auto refused = grey->AsyncProcessFrame(frame.get()).get();
        EXPECT_EQ(refused.first, QRNCV_FAILURE);
        EXPECT_TRUE(refused.second.empty());
    }

    auto reid = channel<2>(sealedModels().file("reid.xml"), sealedModels().file("reid.onnx"), 10, &logger);
    InferenceEngine::Testing::failNextStart();
    EXPECT_EQ(reid->AsyncProcessFrame(frame.get()).get().first, QRNCV_FAILURE);
    EXPECT_TRUE(logger.contains("Fail in AsyncInfer: error Start refused"));
    InferenceEngine::Testing::setRequestCreation(InferenceEngine::Testing::RequestCreation::ReturnNull);
    EXPECT_EQ(reid->AsyncProcessFrame(frame.get()).get().first, QRNCV_FAILURE);
    EXPECT_TRUE(logger.contains("Doesnt create  inferRequestPtr"));
    InferenceEngine::Testing::setRequestCreation(InferenceEngine::Testing::RequestCreation::Normal);
    EXPECT_EQ(reid->AsyncProcessFrame(frame.get()).get().first, QRNCV_OK);
    logger.setLevel(1);
    reid->TakeStats(std::chrono::milliseconds(1000));
    EXPECT_TRUE(logger.contains("ips: 1; reject_rate: 0; queue_length: 0 of 10; errors: 2"));
}

TEST_F(EndToEnd, RefusedModelsAndModes) {
    OrlanTest::RecordingLogger logger(3);
    EngineCreationParams params;
    params.logger = &logger;
    params.mode = QRNCV_MODE_CPU;
    params.colorScheme = 8;
    params.weightsPath = sealedModels().file("ssd.onnx");
    params.netModelInfo = QrnCv::GetNetModelInfo(sealedModels().file("yolo.xml").c_str(), params.weightsPath.c_str());
    qrncvError error = QRNCV_OK;
    try {
        IInferenceEngine<1>::Create(error, params, {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to create analyzer");
        EXPECT_EQ(error, QRNCV_FAILURE);
    }
    EXPECT_TRUE(logger.contains("Yolo arch is not supported on Openvino"));

    OrlanTest::TempFolder empty("vino-empty");
    empty.write("ssd.onnx", "");
    params.weightsPath = empty.file("ssd.onnx");
    params.netModelInfo = QrnCv::GetNetModelInfo(sealedModels().file("ssd.xml").c_str(), params.weightsPath.c_str());
    error = QRNCV_OK;
    try {
        IInferenceEngine<1>::Create(error, params, {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to create analyzer");
        EXPECT_EQ(error, QRNCV_FAILURE);
    }
    EXPECT_TRUE(logger.contains("Weights file \"" + params.weightsPath + "\" is empty"));
    params.mode = QRNCV_MODE_GPU;
    try {
        IInferenceEngine<1>::Create(error, params, {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "libGpuRtAnalyzer backend is not supported");
    }
}

TEST_F(EndToEnd, CallsFromSeveralThreadsWithTenInFlight) {
    auto frame = bgrp(32, 64, 9);
    auto reid = channel<2>(sealedModels().file("reid.xml"), sealedModels().file("reid.onnx"), 10);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                auto result = reid->AsyncProcessFrame(frame.get()).get();
                if (result.first == QRNCV_OK)
                    ++ok;
            }
        });
    for (int i = 0; i < 20; ++i)
        reid->TakeStats(std::chrono::milliseconds(1000));
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 40);
}

TEST_F(EndToEnd, BackEndIsOpenedFromBesideTheHubOnly) {
    // The loader's own trace, from a run of one end-to-end test in a child.
    const std::string self = boost::filesystem::read_symlink("/proc/self/exe").string();
    const auto run = OrlanTest::runCommand(
        {"env", "LD_DEBUG=files", self, "--gtest_filter=EndToEnd.ReidentificationMatchesOpenCvBitForBit"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string hubFolder =
        boost::filesystem::canonical(boost::dll::symbol_location(InferenceHub::IInferenceEngine<2>::Create))
            .parent_path()
            .string();
    std::istringstream lines(run.output);
    std::string line;
    int opened = 0;
    while (std::getline(lines, line)) {
        const auto at = line.find("file=");
        if (at == std::string::npos || line.find("libVinoAnalyzer.so") == std::string::npos)
            continue;
        ++opened;
        EXPECT_NE(line.find("file=" + hubFolder + "/libVinoAnalyzer.so"), std::string::npos) << line;
    }
    EXPECT_GT(opened, 0) << run.output.substr(0, 2000);
}

TEST_F(EndToEnd, ModeOneNeedsTheCpuExtension) {
    if (std::getenv("ORLAN_TEST_WITHOUT_EXTENSION")) {
        // The child: its camera libraries come from a copy without the extension.
        EngineCreationParams params;
        params.mode = QRNCV_MODE_CPU;
        params.colorScheme = 16;
        params.weightsPath = sealedModels().file("reid.onnx");
        params.netModelInfo = QrnCv::GetNetModelInfo(sealedModels().file("reid.xml").c_str(), params.weightsPath.c_str());
        qrncvError error = QRNCV_OK;
        try {
            IInferenceEngine<2>::Create(error, params, {});
            ADD_FAILURE() << "created without the CPU extension";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("libcpu_extension_avx2.so"), std::string::npos) << e.what();
        }
        return;
    }
    const auto hubFolder =
        boost::filesystem::canonical(boost::dll::symbol_location(InferenceHub::IInferenceEngine<2>::Create))
            .parent_path();
    OrlanTest::TempFolder copy("no-extension");
    for (const auto& entry : boost::filesystem::directory_iterator(hubFolder))
        if (entry.path().filename() != "libcpu_extension_avx2.so")
            boost::filesystem::copy_file(entry.path(), boost::filesystem::path(copy.path()) / entry.path().filename());
    const std::string self = boost::filesystem::read_symlink("/proc/self/exe").string();
    // LD_LIBRARY_PATH comes before the run path, so the copies are the ones loaded.
    const auto run = OrlanTest::runCommand({"env", "ORLAN_TEST_WITHOUT_EXTENSION=1", "LD_LIBRARY_PATH=" + copy.path(),
                                            self, "--gtest_filter=EndToEnd.ModeOneNeedsTheCpuExtension"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

} // namespace
