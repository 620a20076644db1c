// Channels against plain OpenCV DNN on the same detector-sized network and the
// same 300 x 300 "BGRP" frames (already of input size, so neither side resizes):
// one at a time, then ours with 10 in flight beside two threads with a Net each.
// Each comparison alternates short rounds of the two sides (which goes first
// alternates too) and takes the median of the rounds' ratios: on a shared
// machine a load that comes and goes moves a whole round, and the best round
// of each side alone would compare two different moments.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/dnn.hpp>

#include "InferenceEngine.h"
#include "NetModelInfo.h"
#include "PeerProcess.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "VideoFrame.h"

namespace {

// Has to stay a multiple of kRoundFrames. The slices start at 0, 60, 120, 180 and 240 and then
// wrap; with 310 frames a slice could start at 300 and run past the end.
constexpr int kFrames = 300;
constexpr int kRoundFrames = 60;
// Fifteen rounds go through the five slices three times, and an odd number gives the median a
// single middle ratio.
constexpr int kRounds = 15;
constexpr int kSide = 300;

struct StampSource : QrnCv::DefaultVideoFrame {};

using Clock = std::chrono::steady_clock;

double msPerFrame(Clock::time_point start, int frames) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

} // namespace

int main() {
    const OrlanTest::TempFolder folder("inference-bench");
    try {
        // The models are generated afresh into the temporary folder, so the benchmark ends here if
        // the script cannot run.
        OrlanTest::runProgram({"/usr/bin/python3", TestPaths::makeModels(), folder.path()},
                              folder.file("make-models.log"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n(make_models.py needs python3-onnx and python3-numpy)\n", error.what());
        return 1;
    }
    const std::string xml = folder.file("bench.xml"), onnx = folder.file("bench.onnx");

    std::vector<std::unique_ptr<QrnCv::DefaultVideoFrame>> frames;
    StampSource source;
    for (int i = 0; i < kFrames; ++i) {
        frames.push_back(std::make_unique<QrnCv::DefaultVideoFrame>(
            &source, QrnCv::NVideoFormats::TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), kSide, kSide));
        // The pattern depends on frame, position and plane, and wraps at 256: byte 40 of plane 2
        // in frame 1 is 1 + 280 + 2 = 283, stored as 27. Neighbouring frames therefore differ.
        for (unsigned char p = 0; p < 3; ++p)
            for (int j = 0; j < frames.back()->GetSize(p); ++j)
                frames.back()->GetPlane(p)[j] = static_cast<unsigned char>(i + j * 7 + p);
    }

    InferenceHub::EngineCreationParams params;
    params.mode = QRNCV_MODE_CPU;
    params.colorScheme = 16;
    params.modelFilePath = xml;
    params.weightsPath = onnx;
    params.netModelInfo = QrnCv::GetNetModelInfo(xml.c_str(), onnx.c_str());
    InferenceHub::InferenceChannelParams channelParams;
    // Matches the ten futures that oursMany keeps in flight; change the two together.
    channelParams.maxAsyncQueueLength = 10;
    qrncvError error = QRNCV_OK;
    auto channel = InferenceHub::IInferenceEngine<QRNCV_SIAMESE>::Create(error, params, channelParams);
    // Warm the engine's workers.
    for (int i = 0; i < 4; ++i)
        channel->AsyncProcessFrame(frames[0].get()).get();

    // The reference under the same OpenCV threading as the engine's workers.
    cv::setNumThreads(0);
    // Read once, so that both reference networks are parsed from the same bytes in memory.
    const std::string bytes = OrlanTest::readFile(onnx);
    auto makeNet = [&bytes] {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return net;
    };
    // Handles every step-th frame from from up to, but not including, to, so that two threads can
    // share a slice by starting one apart.
    auto run = [&frames](cv::dnn::Net& net, int from, int to, int step) {
        const int dims[] = {1, 3, kSide, kSide};
        std::vector<unsigned char> packed(3 * kSide * kSide);
        for (int i = from; i < to; i += step) {
            for (unsigned char p = 0; p < 3; ++p)
                std::copy_n(frames[i]->GetPlane(p), kSide * kSide, packed.data() + p * kSide * kSide);
            cv::Mat blob;
            // The 8-bit matrix only wraps packed; convertTo makes the float copy that goes to the
            // network. Packing and conversion are part of the measured time.
            cv::Mat(4, dims, CV_8U, packed.data()).convertTo(blob, CV_32F);
            net.setInput(blob, "data");
            net.forward("scores");
        }
    };
    // Two separate networks, because a Net keeps the state of its forward pass and cannot serve
    // two threads at once.
    cv::dnn::Net one = makeNet(), second = makeNet();
    // A step of 300 / 4 + 1 = 76 visits frames 0, 76, 152 and 228, four warm-up passes as the
    // channel had above.
    run(one, 0, kFrames, kFrames / 4 + 1);
    run(second, 0, kFrames, kFrames / 4 + 1);

    // A round: kRoundFrames frames, the next slice of the 300 each time.
    bool failed = false;
    // Waits for each result before sending the next frame, so this measures latency without any
    // overlap.
    auto oursOne = [&](int from) {
        for (int i = from; i < from + kRoundFrames; ++i)
            failed = failed || channel->AsyncProcessFrame(frames[i].get()).get().first != QRNCV_OK;
    };
    auto refOne = [&](int from) { run(one, from, from + kRoundFrames, 1); };
    auto oursMany = [&](int from) {
        std::deque<InferenceHub::AnalyzerFuture<QRNCV_SIAMESE>> pending;
        for (int i = from; i < from + kRoundFrames; ++i) {
            // When ten are pending, the oldest is awaited before another frame is sent, which
            // keeps the channel busy without exceeding its queue.
            if (pending.size() == 10) {
                failed = failed || pending.front().get().first != QRNCV_OK;
                pending.pop_front();
            }
            pending.push_back(channel->AsyncProcessFrame(frames[i].get()));
        }
        // The rest are awaited inside the round, so its time covers all 60 frames and no work
        // spills over into the other side's turn.
        for (auto& future : pending)
            failed = failed || future.get().first != QRNCV_OK;
    };
    auto refMany = [&](int from) {
        // The second thread takes the odd positions of the slice and this one the even, 30 frames
        // each. The join keeps both within the measured time.
        std::thread other([&] { run(second, from + 1, from + kRoundFrames, 2); });
        run(one, from, from + kRoundFrames, 2);
        other.join();
    };
    struct Figures {
        // The two best times start far above any real figure, so the first round replaces them.
        double ours = 1e9, reference = 1e9, low = 0, median = 0, high = 0;
    };
    auto compare = [&](const std::function<void(int)>& ours, const std::function<void(int)>& reference) {
        Figures f;
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; ++round) {
            // Both sides of a round get the same slice, so their ratio compares equal work.
            const int from = (round * kRoundFrames) % kFrames;
            const auto timed = [&](const std::function<void(int)>& side) {
                const auto start = Clock::now();
                side(from);
                return msPerFrame(start, kRoundFrames);
            };
            double a = 0, b = 0;
            if (round % 2 == 0) {
                a = timed(ours);
                b = timed(reference);
            } else {
                b = timed(reference);
                a = timed(ours);
            }
            f.ours = std::min(f.ours, a);
            f.reference = std::min(f.reference, b);
            // Below 1 means the channel was faster in this round.
            ratios.push_back(a / b);
        }
        std::sort(ratios.begin(), ratios.end());
        // With 15 sorted ratios the quartiles and the median are elements 3, 7 and 11, the outer
        // two equally far from the ends.
        f.low = ratios[kRounds / 4];
        f.median = ratios[kRounds / 2];
        f.high = ratios[kRounds - 1 - kRounds / 4];
        return f;
    };
    const Figures single = compare(oursOne, refOne);
    const Figures many = compare(oursMany, refMany);
    // Figures from a run with a failed frame would mean nothing, so none are printed.
    if (failed)
        return 1;

    std::printf("%d alternating rounds of %d frames; ms/frame the best round of each side, the ratio the median of "
                "the rounds' ratios [quartiles]\n",
                kRounds, kRoundFrames);
    std::printf("one at a time : ours %.3f ms/frame, reference %.3f ms/frame, ratio %.3f [%.3f, %.3f] (goal <= 1.05)\n",
                single.ours, single.reference, single.median, single.low, single.high);
    std::printf("throughput    : ours %.3f ms/frame (10 in flight), reference %.3f ms/frame (2 threads), ratio %.3f "
                "[%.3f, %.3f] (goal <= 1)\n",
                many.ours, many.reference, many.median, many.low, many.high);
    channel.reset();
    return 0;
}
