/*
 * Drives the C functions from creation to destruction with small models that a script generates
 * once per process. Frames with known contents go in, and results are checked through both the
 * callback path and the batch path. The fixture resets the engine's test controls around each
 * test; some tests hold completions back, to decide on which thread a result arrives or how many
 * requests are pending. Callbacks copy what they receive under a lock and wake the test, which
 * waits on a flag or count and not on the wake-up alone.
 */
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "InferenceEngineTesting.h"
#include "InferenceHubApi.h"
#include "ModelSeal.h"
#include "NetworkNamespace.h"
#include "RecordingLogger.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "VideoFrame.h"

namespace {

struct StampSource : QrnCv::DefaultVideoFrame {};

// Fills the planes with a repeating pattern that wraps at 256, so frames with different fill
// values hold different pictures. With fill 90, byte 2 of plane 1 is 90 + 26 + 1 = 117.
std::unique_ptr<QrnCv::DefaultVideoFrame> frameOf(int width, int height, unsigned char fill) {
    StampSource source;
    auto frame = std::make_unique<QrnCv::DefaultVideoFrame>(
        &source, QrnCv::NVideoFormats::TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc(), width, height);
    for (unsigned char p = 0; p < 3; ++p)
        for (int i = 0; i < frame->GetSize(p); ++i)
            frame->GetPlane(p)[i] = static_cast<unsigned char>(fill + i * 13 + p);
    return frame;
}

// A dark frame with one bright cell of a 10 x 10 grid, whose cells measure 64 x 48 pixels. The
// cell is in row 4, column 7, covering x 448 to 511 and y 192 to 239, so counted row by row it is
// number 4 * 10 + 7 = 47.
std::unique_ptr<QrnCv::DefaultVideoFrame> brightCell() {
    auto frame = frameOf(640, 480, 0);
    for (unsigned char p = 0; p < 3; ++p) {
        std::memset(frame->GetPlane(p), 10, frame->GetSize(p));
        for (int y = 4 * 48; y < 5 * 48; ++y)
            std::memset(frame->GetPlane(p) + y * frame->GetStride(p) + 7 * 64, 250, 64);
    }
    return frame;
}

class Models {
public:
    // Runs the generator script with the temporary folder as its target; the folder member lives
    // as long as the paths handed out are needed.
    Models() { OrlanTest::checkCommand({"/usr/bin/python3", TestPaths::makeModels(), folder_.path()}); }
    std::string file(const std::string& name) const { return folder_.file(name); }

private:
    OrlanTest::TempFolder folder_{"iw-models"};
};

// Built on first use and kept until the process ends, so the tests share one run of the generator.
const Models& models() {
    static Models instance;
    return instance;
}

// Builds both model paths from one name and creates the handle in CPU mode. Tests override just
// the arguments they are about, such as the output size or a colour scheme that must be refused.
iwHandle create(qrncvError& error, qrncvAnalyzerType kind, const std::string& name, int outputSize = 0,
                int colorScheme = 16, QRN8::ILogger* logger = nullptr) {
    return iwCreate(&error, logger, kind, QRNCV_MODE_CPU, colorScheme, outputSize, 0,
                    models().file(name + ".xml").c_str(), models().file(name + ".onnx").c_str(), "", 320, 640);
}

// Collects one detection callback. The mutex covers the fields, as the callback may run on an
// engine thread while the test waits.
struct Waiter {
    std::mutex lock;
    std::condition_variable done;
    bool called = false;
    std::thread::id thread;
    std::vector<std::vector<float>> rows;
    std::int32_t perRow = -1;

    void wait() {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate also covers a callback that ran before the wait began, whose notification
        // would otherwise be missed.
        done.wait(guard, [this] { return called; });
    }
    static void onDetections(void* self, const float* const* detections, std::int32_t count, std::int32_t per) {
        auto* w = static_cast<Waiter*>(self);
        std::lock_guard<std::mutex> guard(w->lock);
        for (std::int32_t i = 0; i < count; ++i)
            w->rows.emplace_back(detections[i], detections[i] + per);
        w->perRow = per;
        w->thread = std::this_thread::get_id();
        w->called = true;
        // Notified with the lock still held, so the waiting test cannot move on and destroy this
        // object before notify_all has returned.
        w->done.notify_all();
    }
};

// Index of the row with the highest score, which is in column 2. The first of equal scores wins,
// and an empty list gives 0, so the size has to be known beforehand.
std::size_t mostConfident(const std::vector<std::vector<float>>& rows) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i][2] > rows[best][2])
            best = i;
    return best;
}

struct CInterface : ::testing::Test {
    // Reset before as well as after, so completions held by one test cannot stall the next, even
    // if a test stops at a failed assertion.
    void SetUp() override { InferenceEngine::Testing::reset(); }
    void TearDown() override { InferenceEngine::Testing::reset(); }
};

TEST_F(CInterface, DetectionsThroughCallbackAndBatches) {
    qrncvError error = QRNCV_FAILURE;
    iwHandle handle = create(error, QRNCV_SSD_DETECTOR, "ssd");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(error, QRNCV_OK);
    auto frame = brightCell();

    // Held, so the result arrives on an engine thread.
    InferenceEngine::Testing::holdCompletions();
    Waiter waiter;
    iwssdAsyncProcessFrame(handle, &error, &waiter, &Waiter::onDetections, frame.get());
    EXPECT_EQ(error, QRNCV_OK);
    InferenceEngine::Testing::releaseCompletions();
    waiter.wait();
    // Shows that the callback ran on another thread and not inside the releasing call.
    EXPECT_NE(waiter.thread, std::this_thread::get_id());
    EXPECT_EQ(waiter.perRow, 7);
    ASSERT_EQ(waiter.rows.size(), 100u);
    // The bright cell of the test picture has number 47, so this checks that pixels reach the
    // network in the right place and order.
    EXPECT_EQ(mostConfident(waiter.rows), 47u);

    // Nothing run yet on this path: the second call copies nothing.
    int counts[2] = {0, 0};
    // The value -5 marks slots that have not been written, which lets the checks below see how far
    // the copying went.
    std::vector<std::vector<float>> room(2, std::vector<float>(100 * 7, -5.0f));
    std::vector<float*> rows0, rows1;
    for (int j = 0; j < 100; ++j) {
        rows0.push_back(room[0].data() + 7 * j);
        rows1.push_back(room[1].data() + 7 * j);
    }
    float** detections[2] = {rows0.data(), rows1.data()};
    std::vector<QrnCv::IVideoFrame*> frames{frame.get(), frame.get()};
    // Without detection buffers the call runs the frames and reports how many rows each of them
    // has, so the caller can provide room.
    iwssdProcessFrames(handle, &error, 0, frames, counts, nullptr);
    ASSERT_EQ(error, QRNCV_OK);
    EXPECT_EQ(counts[0], 100);
    EXPECT_EQ(counts[1], 100);
    // On the copying call the counts are limits. The second frame gets room for two rows: row 1,
    // starting at value 7, is written, while row 2, starting at value 14, keeps its -5.
    counts[1] = 2;
    // An empty frame list with buffers copies the results of the previous call, without running
    // the network again.
    iwssdProcessFrames(handle, &error, 0, {}, counts, detections);
    ASSERT_EQ(error, QRNCV_OK);
    std::vector<std::vector<float>> copied;
    for (int j = 0; j < 100; ++j)
        copied.emplace_back(rows0[j], rows0[j] + 7);
    EXPECT_EQ(mostConfident(copied), 47u);
    EXPECT_EQ(room[1][2 * 7], -5.0f);
    EXPECT_NE(room[1][7], -5.0f);

    int size[2] = {0, 0};
    EXPECT_EQ(iwGetInputGeometry(handle, size), 0);
    EXPECT_EQ(size[0], 300);
    EXPECT_EQ(size[1], 300);
    // A null size array is accepted and gives the same return value.
    EXPECT_EQ(iwGetInputGeometry(handle, nullptr), 0);
    iwDestroy(handle);
    // Destroying a null handle must be harmless, so callers can clean up after a failed creation
    // without a check.
    iwDestroy(nullptr);
}

TEST_F(CInterface, ReidentificationVectorsCompare) {
    qrncvError error = QRNCV_OK;
    // The requested output size of 130 is larger than the network's 128 values, so that the
    // padding can be seen.
    iwHandle handle = create(error, QRNCV_SIAMESE, "reid", 130);
    ASSERT_NE(handle, nullptr);
    auto a = frameOf(32, 64, 1), b = frameOf(32, 64, 90);
    // Filled with -1 so that the zeros checked below must have been written by the call.
    std::vector<float> va(130, -1.0f), vb(130, -1.0f);
    float* outputs[2] = {va.data(), vb.data()};
    iwsiameseProcessFrames(handle, &error, {a.get(), b.get()}, outputs);
    ASSERT_EQ(error, QRNCV_OK);
    // 128 values, then zeros up to the output size.
    EXPECT_EQ(va[128], 0.0f);
    EXPECT_EQ(va[129], 0.0f);
    // The comparison covers the 128 real values and leaves out the padding.
    EXPECT_FLOAT_EQ(iwsiameseCompareVectors(va.data(), va.data(), 128), 1.0f);
    EXPECT_LT(iwsiameseCompareVectors(va.data(), vb.data(), 128), 1.0f);
    iwDestroy(handle);

    // Small vectors with known cosines. x and y are at right angles and give 0; p and q point the
    // same way, 10 / (sqrt(5) * sqrt(20)) = 1; x and r are opposed, -3 / (1 * 3) = -1. With length
    // 0 there is no direction, and the result is not a number.
    const float x[] = {1, 0}, y[] = {0, 2}, p[] = {1, 2}, q[] = {2, 4}, r[] = {-3, 0};
    EXPECT_EQ(iwsiameseCompareVectors(x, y, 2), 0.0f);
    EXPECT_FLOAT_EQ(iwsiameseCompareVectors(p, q, 2), 1.0f);
    EXPECT_FLOAT_EQ(iwsiameseCompareVectors(x, r, 2), -1.0f);
    EXPECT_TRUE(std::isnan(iwsiameseCompareVectors(x, y, 0)));
}

TEST_F(CInterface, CreationFailuresReportCodes) {
    OrlanTest::RecordingLogger logger(3);
    // Stale codes are cleared on entry.
    qrncvError error = QRNCV_QUEUE_FULL;
    // An unsupported colour scheme has its own code, unlike the general failure expected further
    // down. The null handle must come with the code.
    EXPECT_EQ(create(error, QRNCV_SSD_DETECTOR, "ssd", 0, 24, &logger), nullptr);
    EXPECT_EQ(error, QRNCV_INVALID_COLOR_SCHEME);
    // A description without labels cannot size a classification output.
    error = QRNCV_OK;
    EXPECT_EQ(create(error, QRNCV_CLASSIFICATION, "reid", 0, 16, &logger), nullptr);
    EXPECT_EQ(error, QRNCV_FAILURE);
    EXPECT_TRUE(logger.contains("Error during creation. Got std::exception: "));
    // The log entry names the library's own source, so the exception was caught and reported there
    // and did not cross the C interface.
    EXPECT_EQ(logger.entries().back().file, "InferenceHub/src/InferenceHubLib");
    error = QRNCV_OK;
    // Creation with this mode fails as well, here with a null logger, so reporting the error must
    // work without one.
    EXPECT_EQ(iwCreate(&error, nullptr, QRNCV_SSD_DETECTOR, QRNCV_MODE_GPU, 16, 0, 0, models().file("ssd.xml").c_str(),
                       models().file("ssd.onnx").c_str(), "", 0, 0),
              nullptr);
    EXPECT_EQ(error, QRNCV_FAILURE);
}

TEST_F(CInterface, AsyncCreationReportsOnAWorker) {
    struct Result {
        std::mutex lock;
        std::condition_variable done;
        bool called = false;
        iwHandle handle = nullptr;
        qrncvError code = QRNCV_FAILURE;
    } result;
    qrncvError error = QRNCV_OK;
    const std::string xml = models().file("reid.xml"), onnx = models().file("reid.onnx");
    // error tells whether the job was accepted; the handle and the outcome of the creation itself
    // come through the callback. The result object is local, so the test must wait for the
    // callback before it returns.
    iwCreateAsync(
        &result,
        [](void* self, iwHandle handle, qrncvError code) {
            auto* r = static_cast<Result*>(self);
            std::lock_guard<std::mutex> guard(r->lock);
            r->handle = handle;
            r->code = code;
            r->called = true;
            r->done.notify_all();
        },
        &error, nullptr, QRNCV_SIAMESE, QRNCV_MODE_CPU, 16, 128, 0, xml.c_str(), onnx.c_str(), "", 0, 0);
    EXPECT_EQ(error, QRNCV_OK);
    {
        std::unique_lock<std::mutex> guard(result.lock);
        result.done.wait(guard, [&] { return result.called; });
    }
    EXPECT_EQ(result.code, QRNCV_OK);
    EXPECT_NE(result.handle, nullptr);
    iwDestroy(result.handle);

    // Without a callback there would be nobody to receive the handle, so the call is refused at
    // once through error.
    iwCreateAsync(nullptr, nullptr, &error, nullptr, QRNCV_SIAMESE, QRNCV_MODE_CPU, 16, 128, 0, xml.c_str(),
                  onnx.c_str(), "", 0, 0);
    EXPECT_EQ(error, QRNCV_FAILURE);
}

TEST_F(CInterface, FullQueueAndHandlesDestroyedInFlight) {
    qrncvError error = QRNCV_OK;
    iwHandle handle = create(error, QRNCV_CLASSIFICATION, "reid", 5);
    ASSERT_NE(handle, nullptr);
    auto frame = frameOf(32, 64, 3);
    struct Count {
        std::mutex lock;
        std::condition_variable done;
        int calls = 0;
        std::int32_t last = -1;
    } count;
    // Captures nothing, so it converts to the plain function pointer that the C interface takes;
    // the counter travels through the user pointer.
    auto callback = [](void* self, const float*, std::int32_t n) {
        auto* c = static_cast<Count*>(self);
        std::lock_guard<std::mutex> guard(c->lock);
        ++c->calls;
        c->last = n;
        c->done.notify_all();
    };
    // With completions held, accepted requests stay pending and the queue fills to a known level
    // whatever the machine's speed.
    InferenceEngine::Testing::holdCompletions();
    for (int i = 0; i < 10; ++i) {
        iwAsyncProcessFrame(handle, &error, &count, callback, frame.get());
        EXPECT_EQ(error, QRNCV_OK);
    }
    // Ten requests are waiting, so the eleventh is refused. It must not call back either, as the
    // final count of exactly ten shows.
    iwAsyncProcessFrame(handle, &error, &count, callback, frame.get());
    EXPECT_EQ(error, QRNCV_QUEUE_FULL);
    // Requests outlive their handle; their callbacks may come after it is gone.
    iwDestroy(handle);
    // Released after the handle is gone, so the ten callbacks run without the object that started
    // them.
    InferenceEngine::Testing::releaseCompletions();
    InferenceEngine::Testing::reset();
    std::unique_lock<std::mutex> guard(count.lock);
    count.done.wait(guard, [&] { return count.calls == 10; });
    // The callback reports the output size requested at creation, which was 5.
    EXPECT_EQ(count.last, 5);
}

TEST_F(CInterface, PosesClassesAndMasks) {
    qrncvError error = QRNCV_OK;
    // 1280 x 720 is stretched to the 120 x 64 input; the skeleton comes back in frame pixels.
    iwHandle poses = create(error, QRNCV_POSE_ESTIMATOR, "pose");
    ASSERT_NE(poses, nullptr) << error;
    auto frame = frameOf(1280, 720, 0);
    struct Received {
        std::mutex lock;
        std::condition_variable done;
        bool called = false;
        std::int32_t count = -1;
        std::vector<std::vector<float>> points;
    } received;
    ihpeAsyncProcessFrame(
        poses, &error, &received,
        [](void* self, const std::int32_t* count, float** keypoints, std::int32_t n) {
            auto* r = static_cast<Received*>(self);
            std::lock_guard<std::mutex> guard(r->lock);
            r->count = *count;
            // Each of the 18 keypoints has its own array of x, y pairs, one pair per person, hence
            // 2 * n values.
            for (int k = 0; k < 18; ++k)
                r->points.emplace_back(keypoints[k], keypoints[k] + 2 * n);
            r->called = true;
            r->done.notify_all();
        },
        frame.get());
    ASSERT_EQ(error, QRNCV_OK);
    {
        std::unique_lock<std::mutex> guard(received.lock);
        received.done.wait(guard, [&] { return received.called; });
    }
    ASSERT_EQ(received.count, 1);
    // Grid position 2.5 times a step of 8 is 20 input pixels. Scaled to the frame, that is 20 *
    // 1280 / 120 = 213.33 across and 20 * 720 / 64 = 225 down. The two axes have different factors
    // because the picture is stretched.
    EXPECT_NEAR(received.points[1][0], 2.5f * 8 * (1280.0f / 120), 1e-3);
    EXPECT_NEAR(received.points[1][1], 2.5f * 8 * (720.0f / 64), 1e-3);
    EXPECT_NEAR(received.points[2][0], 5.5f * 8 * (1280.0f / 120), 1e-3);
    // A keypoint that was not found is reported as -1 and is not scaled.
    EXPECT_EQ(received.points[0][0], -1.0f);

    // The batch path decodes again on every call.
    ihpeProcessFrame(poses, &error, 0, {frame.get()});
    ASSERT_EQ(error, QRNCV_OK);
    // Two rounds show that reading a result does not use it up.
    for (int round = 0; round < 2; ++round) {
        int count = 0;
        // A null keypoint array asks for the number of people alone; the next call passes buffers
        // sized from it, one x, y pair for each keypoint.
        ihpeGetResult(poses, &error, 0, &count, nullptr);
        ASSERT_EQ(count, 1);
        std::vector<std::vector<float>> room(18, std::vector<float>(2, 0.0f));
        std::vector<float*> keypoints;
        for (auto& r : room)
            keypoints.push_back(r.data());
        ihpeGetResult(poses, &error, 0, &count, keypoints.data());
        EXPECT_NEAR(room[2][1], 2.5f * 8 * (720.0f / 64), 1e-3);
    }
    iwDestroy(poses);

    iwHandle classes = create(error, QRNCV_CLASSIFICATION, "classifier");
    ASSERT_NE(classes, nullptr);
    auto small = frameOf(32, 32, 40);
    std::vector<float> scores(3, -1.0f);
    float* outputs[] = {scores.data()};
    iwProcessFrames(classes, &error, {small.get()}, outputs);
    ASSERT_EQ(error, QRNCV_OK);
    // The scores add up to 1, so they can be read as probabilities; which class wins is not
    // checked.
    EXPECT_NEAR(scores[0] + scores[1] + scores[2], 1.0f, 1e-5);
    iwDestroy(classes);

    iwHandle masks = create(error, QRNCV_MASK_SEGMENTATION, "mask");
    ASSERT_NE(masks, nullptr);
    auto wide = frameOf(64, 32, 7);
    struct MaskSeen {
        std::mutex lock;
        std::condition_variable done;
        bool called = false;
        std::vector<std::int32_t> dims;
        // Starts as a failure, so the check for QRNCV_OK passes only if the callback stored that
        // code.
        qrncvError code = QRNCV_FAILURE;
    } seen;
    iwmaskAsyncProcessFrame(
        masks, &error, &seen,
        [](void* self, const std::int32_t* dims, const float*, const qrncvError* code) {
            auto* s = static_cast<MaskSeen*>(self);
            std::lock_guard<std::mutex> guard(s->lock);
            // The dimensions pointer may be null, so it is tested before four values are copied
            // from it.
            if (dims)
                s->dims.assign(dims, dims + 4);
            s->code = *code;
            s->called = true;
            s->done.notify_all();
        },
        wide.get());
    ASSERT_EQ(error, QRNCV_OK);
    {
        std::unique_lock<std::mutex> guard(seen.lock);
        seen.done.wait(guard, [&] { return seen.called; });
    }
    EXPECT_EQ(seen.code, QRNCV_OK);
    // The dimensions arrive in the output blob's own order, ending in a height of 32 and a width
    // of 64, as in the frame that was passed in.
    EXPECT_EQ(seen.dims, (std::vector<std::int32_t>{1, 9, 32, 64}));
    iwDestroy(masks);
}

} // namespace
