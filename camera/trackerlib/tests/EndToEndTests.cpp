/*
 * Loads the tracker library at run time, creates trackers through its exported C++ function and
 * feeds them a generated clip of two moving squares. The clip measures the squares from its own
 * pixels, and reported boxes are held to those measurements. The queued runs gather records that
 * may belong to earlier stamps, while the blocking run reads the objects after each call; both end
 * in the same track checks. The other tests cover a failed construction and harvesting while
 * another thread releases held requests. A tracker has to be destroyed before its library is
 * unloaded.
 */
#include <dlfcn.h>

#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "InferenceEngineTesting.h"
#include "NetworkNamespace.h"
#include "SSDTracker.h"
#include "TestPaths.h"
#include "WaitUntil.h"
#include "tests/TrackerModels.h"

namespace {

constexpr int width = 320;
constexpr int height = 180;
constexpr int frameCount = 60;
constexpr std::int64_t spacing = 40;
// Tolerance for box edges, in fractions of the frame: one cell of the 64 x 64 input, so 5 of the
// 320 pixels across and about 2.8 of the 180 down.
constexpr double cell = 1.0 / 64;

struct Square {
    bool present = false;
    double left = 0, top = 0, right = 0, bottom = 0;
};

// 60 frames of 320 x 180 from ffmpeg: a red square moving right out of the
// frame and a green one moving left, read in gbrp's plane order (G, B, R).
struct Clip {
    Clip() {
        const std::string raw = folder.file("squares.raw");
        // Red gains 6 pixels per frame: at frame 51 it starts at 316 with 4 columns showing, and
        // at frame 52 it would start at 322, past the edge. Green goes from 260 to 83 at frame 59
        // and stays in view. The track checks rest on these numbers.
        const std::string graph =
            "color=c=black:s=320x180:r=25:d=2.4,format=gbrp[bg];color=c=0xFF0000:s=40x40:r=25,format=gbrp[r];"
            "color=c=0x00FF00:s=40x40:r=25,format=gbrp[g];"
            "[bg][r]overlay=x='10+6*n':y=30:eval=frame:shortest=1:format=gbrp[a];"
            "[a][g]overlay=x='260-3*n':y=110:eval=frame:shortest=1:format=gbrp";
        const auto result =
            OrlanTest::runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", graph, "-frames:v",
                                   std::to_string(frameCount), "-pix_fmt", "gbrp", "-f", "rawvideo", "-y", raw});
        if (result.status != 0)
            throw std::runtime_error("ffmpeg (package ffmpeg) failed: " + result.output);
        const std::string bytes = OrlanTest::readFile(raw);
        const std::size_t plane = width * height;
        if (bytes.size() != frameCount * 3 * plane)
            throw std::runtime_error("ffmpeg wrote " + std::to_string(bytes.size()) + " bytes");
        for (int n = 0; n < frameCount; ++n) {
            // The raw file puts G first while the frame keeps B, G, R in planes 0, 1, 2, hence the
            // crossed offsets. Copying a plane in one go relies on rows of exactly width bytes, as
            // the indexing in find does.
            auto frame = TrackerTest::blackFrame(width, height);
            const char* base = bytes.data() + n * 3 * plane;
            std::memcpy(frame->GetPlane(0), base + plane, plane);     // B
            std::memcpy(frame->GetPlane(1), base, plane);             // G
            std::memcpy(frame->GetPlane(2), base + 2 * plane, plane); // R
            redSquares.push_back(find(*frame, 2, 1));
            greenSquares.push_back(find(*frame, 1, 2));
            frames.push_back(std::move(frame));
        }
    }

    // Bounds the pixels that are strong in plane on and weak in plane off. The maxima start at -1,
    // which survives when nothing matches and gives an absent square. Red in frame 0 covers
    // columns 10 to 49, so left is 10 / 320 = 0.03125 and right, one past the last pixel, is 50 /
    // 320 = 0.15625.
    static Square find(QrnCv::IVideoFrame& frame, unsigned char on, unsigned char off) {
        Square s;
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (frame.GetPlane(on)[y * width + x] > 128 && frame.GetPlane(off)[y * width + x] < 128) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        if (x1 >= 0)
            s = {true, double(x0) / width, double(y0) / height, double(x1 + 1) / width, double(y1 + 1) / height};
        return s;
    }

    OrlanTest::TempFolder folder{"tracker-clip"};
    std::vector<std::unique_ptr<QrnCv::DefaultVideoFrame>> frames;
    std::vector<Square> redSquares, greenSquares;
};

// Built on first use, so ffmpeg runs once for all the tests. If the constructor throws, the next
// call tries again.
const Clip& clip() {
    static Clip instance;
    return instance;
}

// CreateTracker as the deliverable exports it (a C++ function: its mangled name).
using CreateTrackerFunction = ISSDTracker*(qrncvError*, CortiqTrackerParams&&);

// The create pointer and the trackers made through it run code from the loaded library, so they
// must be done with before this object goes out of scope.
class Library {
public:
    Library() : handle_(dlopen(TestPaths::trackerLibrary(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            throw std::runtime_error(dlerror());
        // The mangled name encodes the parameter types: if they change, the symbol is not found
        // and construction throws, instead of a call going through with mismatched arguments. The
        // return type is not part of the name.
        create = reinterpret_cast<CreateTrackerFunction*>(
            dlsym(handle_, "_Z13CreateTrackerP10qrncvErrorO19CortiqTrackerParams"));
        if (!create)
            throw std::runtime_error("CreateTracker is not exported");
    }
    ~Library() { dlclose(handle_); }
    CreateTrackerFunction* create = nullptr;

private:
    void* handle_;
};

struct Seen {
    std::int64_t timestamp;
    int frame; // -1 for a stamp fed without pixels
    ntObject object;
};

CortiqTrackerParams params(bool filter) {
    CortiqTrackerParams p;
    p.modelPath = TrackerTest::models().file("squares.ann");
    p.processingRate = 100;
    p.threshold = 0.5f;
    p.trackRetentionTime = 1.0f;
    p.numOfFramesToAppear = 3;
    p.filterEnabled = filter;
    p.filterModelPath = TrackerTest::models().file("colours.ann");
    return p;
}

// Reported objects by detector class: their ids, and each final report's stamp.
void checkTracks(const std::vector<Seen>& seen, bool greenReported) {
    std::map<std::int32_t, std::set<std::int32_t>> ids;
    std::map<std::int32_t, std::vector<std::int64_t>> finals;
    int compared = 0;
    for (const auto& s : seen) {
        ids[s.object.label].insert(s.object.id);
        if (s.object.state == NT_OBJECT_FINAL)
            finals[s.object.label].push_back(s.timestamp);
        // A stamp without pixels has no measured square to compare with, and a predicted or final
        // report need not lie on one.
        if (s.frame < 0 || s.object.predicted || s.object.state == NT_OBJECT_FINAL)
            continue;
        const Square& square =
            (s.object.label == 1 ? clip().redSquares : clip().greenSquares)[static_cast<std::size_t>(s.frame)];
        // An absent square has all its edges at zero, so this comes before the edge checks. A
        // failure leaves checkTracks only, not its caller.
        ASSERT_TRUE(square.present) << "frame " << s.frame;
        EXPECT_NEAR(s.object.left, square.left, cell) << "frame " << s.frame << " class " << s.object.label;
        EXPECT_NEAR(s.object.top, square.top, cell) << "frame " << s.frame << " class " << s.object.label;
        EXPECT_NEAR(s.object.right, square.right, cell) << "frame " << s.frame << " class " << s.object.label;
        EXPECT_NEAR(s.object.bottom, square.bottom, cell) << "frame " << s.frame << " class " << s.object.label;
        ++compared;
    }
    // With the filter, red shows only after three answers of the classifier.
    EXPECT_GT(compared, greenReported ? 30 : 10);
    ASSERT_EQ(ids[1].size(), 1u) << "the red square keeps one id";
    ASSERT_EQ(finals[1].size(), 1u) << "the red square leaves and is reported final once";
    // Stamp 1000 + 51 * 40 = 3040 belongs to the last frame that shows red, so the final report
    // must come later.
    EXPECT_GT(finals[1][0], 1000 + 51 * spacing);
    if (greenReported) {
        ASSERT_EQ(ids[2].size(), 1u) << "the green square keeps one id";
        EXPECT_NE(*ids[1].begin(), *ids[2].begin());
        EXPECT_LE(finals[2].size(), 1u);
    } else {
        EXPECT_TRUE(ids[2].empty()) << "the filter refuses green";
        for (const auto& s : seen)
            EXPECT_EQ(+s.object.filterLabel, 1) << "the filter's class for red";
    }
}

// inStep: each frame follows its own record and the classifier answers it asked for, so what the classifier has
// answered at each frame does not hang on the machine's speed; otherwise up to five frames are in flight.
void runQueued(bool filter, bool inStep) {
    Library library;
    qrncvError error = QRNCV_OK;
    ISSDTracker* tracker = library.create(&error, params(filter));
    ASSERT_NE(tracker, nullptr);
    std::vector<std::int64_t> fed, returned;
    std::map<std::int64_t, int> frameOf;
    std::vector<Seen> seen;
    std::int64_t stamp = 0;
    // frameOf is filled before the call because the record of this very stamp may come back from
    // it. Records may also belong to earlier stamps, so objects are filed under the record's
    // timestamp and not under t.
    const auto feed = [&](QrnCv::IVideoFrame* frame, std::int64_t t, int n) {
        fed.push_back(t);
        frameOf[t] = n;
        for (const auto& record : tracker->ProcessFrame(frame, t)) {
            EXPECT_EQ(record.error, QRNCV_OK);
            returned.push_back(record.timestamp);
            for (const auto& o : record.objects)
                seen.push_back({record.timestamp, frameOf[record.timestamp], o});
        }
    };
    for (int n = 0; n < frameCount; ++n) {
        stamp = 1000 + n * spacing;
        feed(clip().frames[static_cast<std::size_t>(n)].get(), stamp, n);
        if (inStep) {
            // A stamp without pixels harvests once the engine has answered everything asked so far.
            for (std::int64_t between = stamp + 1; returned.empty() || returned.back() != fed.back(); ++between) {
                // Every pass feeds a new empty stamp, so the loop ends only when the newest one is
                // back. There is room for 39 of them, stamp + 1 to stamp + 39, before the next
                // frame's stamp would be reached.
                ASSERT_LT(between, stamp + spacing) << "frame " << n << " is not back";
                ASSERT_TRUE(InferenceEngine::Testing::waitSettled(std::chrono::seconds(30))) << "frame " << n;
                feed(nullptr, between, -1);
            }
            continue;
        }
        // At most five frames in flight: stamps without pixels harvest meanwhile.
        std::int64_t between = stamp;
        // The result is left unchecked: when time or stamps run out, the next frame simply goes in
        // with more in flight, and the order check below tolerates a refused frame. Empty stamps
        // count towards the five as well.
        OrlanTest::waitUntil(
            [&] {
                // Gives up when the next empty stamp would equal the next frame's, which keeps the
                // fed stamps strictly increasing.
                if (between + 1 >= stamp + spacing)
                    return true;
                feed(nullptr, ++between, -1);
                return returned.size() + 5 >= fed.size();
            },
            std::chrono::seconds(5));
    }
    // Time goes on without pixels until the tracks have run out and every record is back.
    const std::int64_t lastFrameStamp = stamp;
    // Starts at 3400, one spacing after the last frame at 3360. The bound takes 50 feeds, up to
    // stamp 5360, even if every record is back sooner.
    std::int64_t drain = 1000 + frameCount * spacing;
    EXPECT_TRUE(OrlanTest::waitUntil(
        [&] {
            feed(nullptr, drain, -1);
            drain += spacing;
            return drain > lastFrameStamp + 2000 && returned.back() == fed.back();
        },
        std::chrono::seconds(30)));
    // Every stamp once and in order; only frames the full channel refused may be missing.
    std::size_t at = 0;
    for (const auto t : fed) {
        // With 1000, 1040, 1041 fed and 1000, 1041 returned, 1040 is passed over and must have
        // been a frame. A repeated or misplaced record is never matched, so the index stops short
        // of the end.
        if (at < returned.size() && returned[at] == t)
            ++at;
        else
            EXPECT_GE(frameOf[t], 0) << "a stamp without pixels always comes back: " << t;
    }
    EXPECT_EQ(at, returned.size()) << "records out of order or repeated";
    checkTracks(seen, !filter);
    tracker->Destroy();
}

} // namespace

TEST(EndToEnd, QueuedTrackerFollowsTwoSquares) {
    runQueued(false, false);
}

TEST(EndToEnd, QueuedTrackerWithTheFilterReportsWhatTheClassifierAllows) {
    runQueued(true, true);
}

TEST(EndToEnd, BlockingTrackerFollowsTwoSquares) {
    Library library;
    qrncvError error = QRNCV_OK;
    ISSDTracker* tracker = library.create(&error, params(false));
    ASSERT_NE(tracker, nullptr);
    ntSize input{0, 0};
    tracker->GetInputGeometry(&input, nullptr, nullptr);
    EXPECT_EQ(input, ntSize(64, 64));
    std::vector<Seen> seen;
    std::int64_t stamp = 0;
    // Twenty calls without a frame follow the clip, up to stamp 4160, to let the red track end
    // after its last sight at 3040.
    for (int n = 0; n < frameCount + 20; ++n) {
        stamp = 1000 + n * spacing;
        QrnCv::IVideoFrame* frame = n < frameCount ? clip().frames[static_cast<std::size_t>(n)].get() : nullptr;
        error = QRNCV_OK;
        tracker->ProcessFrame(frame, stamp, &error);
        ASSERT_EQ(error, QRNCV_OK) << "frame " << n;
        std::vector<ntObject> objects(tracker->GetObjectsCount());
        objects.resize(tracker->GetObjects(objects.data(), static_cast<std::uint32_t>(objects.size()), &error));
        for (const auto& o : objects)
            seen.push_back({stamp, n < frameCount ? n : -1, o});
    }
    checkTracks(seen, true);
    tracker->Destroy();
}

TEST(EndToEnd, ConstructionFailureThrowsWithItsCode) {
    Library library;
    CortiqTrackerParams p = params(false);
    p.modelPath = "-";
    qrncvError error = QRNCV_OK;
    EXPECT_THROW(library.create(&error, std::move(p)), std::runtime_error);
    // The exception takes the place of a returned tracker, so the code can be read only from the
    // error argument, which has to be written before the throw.
    EXPECT_EQ(error, 7);
}

TEST(EndToEnd, QueuedThreadsHarvestWhileWorkersComplete) {
    Library library;
    qrncvError error = QRNCV_OK;
    ISSDTracker* tracker = library.create(&error, params(false));
    ASSERT_NE(tracker, nullptr);
    // Eight frames go in while completions are held; a second thread then lets them go while this
    // one harvests, so that the two can overlap.
    InferenceEngine::Testing::holdCompletions();
    std::vector<std::int64_t> returned;
    for (int n = 0; n < 8; ++n)
        for (const auto& r : tracker->ProcessFrame(clip().frames[static_cast<std::size_t>(n)].get(), 1000 + 40 * n))
            returned.push_back(r.timestamp);
    EXPECT_TRUE(returned.empty()) << "nothing is finished while the engine holds its requests";
    std::thread release([] { InferenceEngine::Testing::releaseCompletions(); });
    std::int64_t stamp = 1000 + 7 * 40;
    EXPECT_TRUE(OrlanTest::waitUntil([&] {
        stamp += 40;
        for (const auto& r : tracker->ProcessFrame(nullptr, stamp)) {
            EXPECT_EQ(r.error, QRNCV_OK);
            returned.push_back(r.timestamp);
        }
        return !returned.empty() && returned.back() == stamp;
    }));
    release.join();
    // Empty stamps go on from the last frame at the same spacing, so the index gives the stamp:
    // returned[8] is 1320, the first empty one. A lost, doubled or swapped record breaks the
    // sequence.
    for (std::size_t i = 0; i < returned.size(); ++i)
        EXPECT_EQ(returned[i], 1000 + 40 * static_cast<std::int64_t>(i));
    tracker->Destroy();
    InferenceEngine::Testing::reset();
}
