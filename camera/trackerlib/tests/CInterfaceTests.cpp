// The flat C interface over the tracker, and the XGTF ground-truth writer.
#include <cstring>
#include <limits>

#include <boost/test/execution_monitor.hpp>
#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "TempFolder.h"
#include "TrackerCInterface.h"
#include "tests/TrackerModels.h"
#include "trackerlib/Xgtf.h"

namespace {

// The struct does not end its tracker: a caller that gets a non-null handle passes it to ntDestroy
// itself.
struct Created {
    qrncvError error = QRNCV_OK;
    ISSDTracker* tracker = nullptr;
};

// Makes a tracker from fixed settings, so that a test varies just the model, the logger or the
// labels: mode 1, rate 100, threshold 0.5, one second of retention, no neural filter. A null path
// means the model is used, so a null model path cannot be tested through this helper.
Created create(const std::wstring& model, QRN8::ILogger* logger, std::vector<std::int32_t> labels = {},
               const wchar_t* path = nullptr) {
    Created c;
    c.tracker = ntCreate(&c.error, logger, 1, 100, 0.5f, 1.0f, static_cast<std::int32_t>(labels.size()), labels.data(),
                         0, path ? path : model.c_str(), L"", false, L"", 1, 0, false, false, 1);
    return c;
}

// Widens byte by byte, which is correct for ASCII paths; a multi-byte character would come out as
// several wide ones.
std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

} // namespace

TEST(TrackerCInterface, CreateReportsItsCodesAndLogsTheReason) {
    OrlanTest::RecordingLogger logger(3);
    auto dash = create(L"-", &logger);
    EXPECT_EQ(nullptr, dash.tracker);
    EXPECT_EQ(7, dash.error);
    EXPECT_TRUE(logger.contains("Invalid ANN path."));
    // The entry carries the name of the exported function, so the refusal can be traced to the
    // call that caused it.
    EXPECT_EQ("ntCreate", logger.entries().back().function);

    // A model whose label file has an empty line.
    const std::string model = TrackerTest::models().file("squares.ann");
    // The label file is found beside the model under the same stem. The model bytes are copied
    // from squares.ann, so the empty second line is the one thing that can fail here, and it gives
    // code 25 rather than the 7 of the path.
    TrackerTest::models().write("badlabels.txt", "1 1 red\n\n2 2 green\n");
    TrackerTest::models().write("badlabels.ann", OrlanTest::readFile(model));
    auto labels = create(wide(TrackerTest::models().file("badlabels.ann")), &logger);
    EXPECT_EQ(nullptr, labels.tracker);
    EXPECT_EQ(25, labels.error);

    // Calls ntCreate directly, since create() would replace a null path by the model's.
    Created null;
    null.tracker = ntCreate(&null.error, &logger, 1, 100, 0.5f, 1.0f, 0, nullptr, 0, nullptr, L"", false, L"", 1, 0,
                            false, false, 1);
    EXPECT_EQ(nullptr, null.tracker);
    EXPECT_EQ(10, null.error);
}

// The module's ranges hold here too: the threshold as a fraction, the retention in seconds.
TEST(TrackerCInterface, CreateRefusesValuesOutsideTheirRangesByName) {
    const std::wstring model = wide(TrackerTest::models().file("squares.ann"));
    // NaN compares false with every number, so a range check written as "below the minimum or
    // above the maximum" would let it through. Both parameters are therefore tried with it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        // The accepted rows sit on or near the limits: 0.0005 passes and 0.0004 is refused, 1.0
        // passes and 1.01 is refused, and a retention of 0 or 3600 seconds passes while 3600.5 is
        // refused. In a refused row the other parameter is valid, so the logged name can come from
        // one value alone.
        float threshold, retention;
        const char* refused; // null: a tracker is made
    } cases[] = {
        {0.0005f, 0.0f, nullptr},
        {1.0f, 3600.0f, nullptr},
        {-0.01f, 1.0f, "threshold"},
        {0.0004f, 1.0f, "threshold"},
        {1.01f, 1.0f, "threshold"},
        {1e30f, 1.0f, "threshold"},
        {nan, 1.0f, "threshold"},
        {0.5f, -1.0f, "trackRetentionTime"},
        {0.5f, 3600.5f, "trackRetentionTime"},
        {0.5f, nan, "trackRetentionTime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.threshold) + " " + std::to_string(c.retention));
        // A fresh logger for each row keeps a message of an earlier row from satisfying the check
        // below.
        OrlanTest::RecordingLogger logger(3);
        Created made;
        made.tracker = ntCreate(&made.error, &logger, 1, 100, c.threshold, c.retention, 0, nullptr, 0, model.c_str(),
                                L"", false, L"", 1, 0, false, false, 1);
        if (!c.refused) {
            EXPECT_NE(nullptr, made.tracker);
            EXPECT_EQ(0, made.error);
            ntDestroy(made.tracker);
            continue;
        }
        EXPECT_EQ(nullptr, made.tracker);
        EXPECT_EQ(10, made.error);
        EXPECT_TRUE(logger.contains(std::string("Parameter \"") + c.refused + "\" out of range"));
    }
}

TEST(TrackerCInterface, FeedsFramesAtTheirUtcTimeAndHandsObjectsOutWithinLimits) {
    // The label file lists green first; the map comes out in label order.
    TrackerTest::models().write("reversed.ann", OrlanTest::readFile(TrackerTest::models().file("squares.ann")));
    // The text file shares the stem of the copied model, which is how the reversed label order
    // reaches this tracker.
    TrackerTest::models().write("reversed.txt", "2 2 green\n1 1 red\n");
    auto c = create(wide(TrackerTest::models().file("reversed.ann")), nullptr);
    ASSERT_NE(nullptr, c.tracker) << c.error;
    // Null for all three sizes is a valid call: it succeeds and writes nothing.
    EXPECT_EQ(QRNCV_OK, ntGetInputGeometry(c.tracker, nullptr, nullptr, nullptr));

    // Label map in ascending order, names cut to their buffers.
    ASSERT_EQ(2u, ntGetLabelMapSize(c.tracker, &c.error));
    std::int32_t ids[2] = {};
    char first[4], second[4];
    char* names[2] = {first, second};
    // A name size of 3 leaves room for two characters and the zero, so "red" becomes "re" and
    // "green" becomes "gr". The buffers are one byte larger than the size passed.
    EXPECT_EQ(2u, ntGetLabelMap(c.tracker, &c.error, ids, names, 3));
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(2, ids[1]);
    EXPECT_STREQ("re", first);
    EXPECT_STREQ("gr", second);

    // Bad time texts never reach the tracker.
    for (const char* bad : {"yesterday", "2020-13-01T00:00:00", ""}) {
        qrncvError error = QRNCV_OK;
        // The frame is null on purpose: the text has to be refused with 10 before anything uses
        // the frame.
        ntFeedFrame(c.tracker, &error, nullptr, bad);
        EXPECT_EQ(10, error) << bad;
    }
    // Three frames of two squares, 40 ms apart from 2020-05-17T10:20:30.5.
    auto frame = TrackerTest::blackFrame(320, 180);
    TrackerTest::paint(*frame, 20, 20, 40, 40, TrackerTest::red);
    TrackerTest::paint(*frame, 200, 100, 40, 40, TrackerTest::green);
    for (const char* time :
         {"2020-05-17T10:20:30.5", "2020-05-17T10:20:30.54", "2020-05-17T10:20:30.58", "2020-05-17T10:20:30.62"}) {
        qrncvError error = QRNCV_OK;
        ntFeedFrame(c.tracker, &error, frame.get(), time);
        EXPECT_EQ(QRNCV_OK, error) << time;
    }
    ASSERT_EQ(2u, ntGetObjectsCount(c.tracker));
    ntObject objects[2] = {};
    // Asking with capacity 0 writes nothing and does not use up the frame's output: the next call
    // still gets a record.
    EXPECT_EQ(0u, ntGetObjects(c.tracker, &c.error, objects, 0));
    EXPECT_EQ(1u, ntGetObjects(c.tracker, &c.error, objects, 1));
    EXPECT_EQ(1, objects[0].label);
    // The left edge is a fraction of the frame width, 20 / 320 = 0.0625. The tolerance of 1/64
    // allows the detector 5 pixels.
    EXPECT_NEAR(20.0 / 320, objects[0].left, 1.0 / 64);
    // Without a re-identification model the length is 0, and null for both the vector and the info
    // is accepted.
    EXPECT_EQ(0u, ntGetVector(c.tracker, &c.error, objects[0].id, nullptr, nullptr));
    ntDestroy(c.tracker);
}

TEST(TrackerCInterface, ReadsTimeTextsAsUtcMilliseconds) {
    // A scripted engine records the stamps it is given.
    struct Stamps : ISSDTracker {
        std::vector<std::int64_t> seen;
        // Keeps the stamp and leaves the error alone, so what ntFeedFrame made of the text can be
        // read afterwards. The frame is not touched and may be null.
        void ProcessFrame(QrnCv::IVideoFrame*, std::int64_t t, qrncvError*) override { seen.push_back(t); }
        std::vector<FrameTracks> ProcessFrame(QrnCv::IVideoFrame*, std::int64_t) override { return {}; }
        std::uint32_t GetObjectsCount() override { return 0; }
        std::uint32_t GetObjects(ntObject*, std::uint32_t, qrncvError*) override { return 0; }
        std::uint32_t GetTrackBoxes(std::int32_t*, float (*)[4], std::uint32_t) override { return 0; }
        std::uint32_t GetVector(std::int32_t, float*, ntModelInfo*, qrncvError*) override { return 0; }
        void SetDetectionArea(std::uint32_t, const std::int32_t*, const ntAreaPoint*, bool, qrncvError*) override {}
        std::map<std::int32_t, std::string> GetLabelMap(qrncvError*) override { return {}; }
        // Does nothing because the object lives on the stack; deleting it here would be undefined
        // behaviour.
        void Destroy() override {}
        qrncvError GetInputGeometry(ntSize*, ntSize*, ntSize*) override { return QRNCV_OK; }
    } stamps;
    qrncvError error = QRNCV_OK;
    ntFeedFrame(&stamps, &error, nullptr, "2020-05-17T10:20:30.5");
    ntFeedFrame(&stamps, &error, nullptr, "1969-12-31T23:59:59.999");
    // The fraction ".5" has to count as 500 ms, not 5. The second text lies one millisecond before
    // the Unix epoch and must give -1, which also catches rounding towards zero and any shift by
    // the local time zone.
    EXPECT_EQ((std::vector<std::int64_t>{1589710830500, -1}), stamps.seen);
}

// Boost.Test's runner ends an empty tree with its setup-error code.
TEST(TrackerCInterface, PerformTestsReturnsTheRunnersCode) {
    EXPECT_EQ(boost::exit_exception_failure, PerformTests());
}

namespace {

// WriteXgtf takes its two templates from the working directory and puts its result there, so this
// fixture moves the process into a temporary folder. The destructor body runs before the members
// are destroyed, so the process has left the folder by the time TempFolder goes.
struct XgtfFolder {
    OrlanTest::TempFolder folder{"xgtf"};
    std::string previous;
    XgtfFolder() {
        char here[4096];
        previous = getcwd(here, sizeof here);
        // The header ends inside the data element while the footer starts by closing sourcefile,
        // so the writer has to open sourcefile itself.
        folder.write("header.gtf", "<?xml version=\"1.0\"?>\n<viper>\n<data>\n");
        folder.write("footer.gtf", "</sourcefile>\n</data>\n</viper>\n");
        EXPECT_EQ(0, chdir(folder.path().c_str()));
    }
    ~XgtfFolder() { EXPECT_EQ(0, chdir(previous.c_str())); }
};

// Ties position to frame number so that a box can be recognised in the output: frame 12 gives x
// 12, y 24, width 10 and height 20.
std::vector<XgtfBox> boxesAt(std::vector<std::int32_t> frames) {
    std::vector<XgtfBox> boxes;
    for (std::int32_t f : frames)
        boxes.push_back({f, f, 2 * f, 10, 20});
    return boxes;
}

// Lists the first frame of each written box: "12:12" yields "12". Searching with the "bbox" prefix
// passes over the object's own framespan.
std::vector<std::string> bboxFrames(const std::string& text) {
    std::vector<std::string> frames;
    for (std::size_t at = text.find("bbox framespan=\""); at != std::string::npos;
         at = text.find("bbox framespan=\"", at + 1)) {
        // 16 is the length of the searched text, including its opening quote.
        const std::size_t start = at + 16;
        frames.push_back(text.substr(start, text.find(':', start) - start));
    }
    return frames;
}

} // namespace

TEST(Xgtf, WritesTheFileBlockAndSelectsBoxesByStep) {
    XgtfFolder f;
    std::string path = "C:\\clips\\cam1.avi";
    // The path is an in-out argument: it comes back as a file URL with forward slashes. Step 2
    // keeps frames 10, 12 and 14, while the object's framespan still covers 10 to 14.
    ASSERT_TRUE(WriteXgtf(path, {{7, boxesAt({10, 11, 12, 13, 14})}}, 100, 1280, 720, 25, 2, {{7, "car"}}));
    EXPECT_EQ("file:/C:/clips/cam1.avi", path);
    const std::string expected = R"(<?xml version="1.0"?>
<viper>
<data>
<sourcefile filename="file:/C:/clips/cam1.avi">
    <file id="0" name="Information">
        <attribute name="SOURCETYPE"/>
        <attribute name="NUMFRAMES">
            <data:dvalue value="100"/>
        </attribute>
        <attribute name="FRAMERATE">
            <data:fvalue value="25"/>
        </attribute>
        <attribute name="H-FRAME-SIZE">
            <data:dvalue value="1280"/>
        </attribute>
        <attribute name="V-FRAME-SIZE">
            <data:dvalue value="720"/>
        </attribute>
    </file>
    <object framespan="10:14" id="7" name="Object">
        <attribute name="Class">
            <data:svalue value="car"/>
        </attribute>
        <attribute name="Position">
            <data:bbox framespan="10:10" height="20"
                width="10" x="10" y="20"/>
            <data:bbox framespan="12:12" height="20"
                width="10" x="12" y="24"/>
            <data:bbox framespan="14:14" height="20"
                width="10" x="14" y="28"/>
        </attribute>
    </object>
</sourcefile>
</data>
</viper>
)";
    EXPECT_EQ(expected, OrlanTest::readFile(f.folder.file("cam1.xgtf")));

    // With gaps between the frames the step is neither a count of boxes nor a least distance: step
    // 2 keeps 1 and 7 out of 1, 3, 5, 7, 9, 11, and step 5 passes over 9 although it lies six
    // after 3. Step 1 keeps everything.
    const struct {
        std::vector<std::int32_t> frames;
        std::int32_t step;
        std::vector<std::string> written;
    } cases[] = {
        {{3, 4, 9, 20}, 5, {"3", "20"}}, {{1, 3, 5, 7, 9, 11}, 2, {"1", "7"}}, {{5, 6, 7}, 1, {"5", "6", "7"}}};
    for (const auto& c : cases) {
        // Set anew for each row, because the call rewrites it. The output's extension follows the
        // video's: clip.mpeg4 becomes clip.xgtf4, as cam1.avi became cam1.xgtf.
        std::string video = "/v/clip.mpeg4";
        ASSERT_TRUE(WriteXgtf(video, {{1, boxesAt(c.frames)}}, 30, 640, 480, 25, c.step, {}));
        const std::string text = OrlanTest::readFile(f.folder.file("clip.xgtf4"));
        EXPECT_EQ(c.written, bboxFrames(text)) << c.step;
        EXPECT_EQ(std::string::npos, text.find("name=\"Class\"")) << "no class name, no Class attribute";
    }
}

TEST(Xgtf, RefusesBadInputAndMissingTemplatesAndEscapesClassNames) {
    XgtfFolder f;
    std::string path = "plain";
    // A step of 0 and an object without boxes are both refused, and the path is left as it was, so
    // a caller can use it again after a refusal.
    EXPECT_FALSE(WriteXgtf(path, {{1, boxesAt({1})}}, 1, 1, 1, 1, 0, {}));
    EXPECT_FALSE(WriteXgtf(path, {{1, {}}}, 1, 1, 1, 1, 1, {}));
    EXPECT_EQ("plain", path);

    ASSERT_TRUE(WriteXgtf(path, {{1, boxesAt({1, 2})}, {2, boxesAt({4})}}, 5, 64, 48, 25, 1, {{2, "a<b&\"c\""}}));
    const std::string written = f.folder.file("plain");
    EXPECT_NE(std::string::npos, OrlanTest::readFile(written).find("value=\"a&lt;b&amp;&quot;c&quot;\""));
    // An outside parser confirms that the two templates and the generated part join into
    // well-formed XML.
    auto lint = OrlanTest::runCommand({"xmllint", "--noout", written});
    EXPECT_EQ(0, lint.status) << "xmllint (Debian package libxml2-utils): " << lint.output;

    std::string empty = "empty.avi";
    // An empty object list is not an error, unlike an object with no boxes: the file is written
    // with its information block alone.
    ASSERT_TRUE(WriteXgtf(empty, {}, 0, 1, 1, 25, 1, {}));
    EXPECT_EQ(std::string::npos, OrlanTest::readFile(f.folder.file("empty.xgtf")).find("<object"));

    // The footer goes first so that its message is seen while the header still opens. Once both
    // are missing just the header is reported, which shows that a failed header ends the call.
    std::remove("footer.gtf");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteXgtf(empty, {}, 0, 1, 1, 25, 1, {}));
    EXPECT_EQ("Error! Couldn't open footer.gtf.\n", testing::internal::GetCapturedStdout());
    std::remove("header.gtf");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteXgtf(empty, {}, 0, 1, 1, 25, 1, {}));
    EXPECT_EQ("Error! Couldn't open header.gtf.\n", testing::internal::GetCapturedStdout());
    // The output is emptied even though the call fails, so the good file written earlier under
    // this name is lost.
    EXPECT_TRUE(OrlanTest::readFile(f.folder.file("empty.xgtf")).empty());
}
