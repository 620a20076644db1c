// The analytics channel without a camera stream: the cell mask against libtiff's PackBits and the golden packets,
// construction from data/analytics.rep, the event and object-list parsing over documents a test source publishes,
// start, stop and signal loss, and the camera configuration against the fake device.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "Base64.h"
#include "TempFolder.h"
#include "ThreadState.h"
#include "Utility.h"
#include "VisualElements.h"
#include "WaitUntil.h"
#include "onvif/VideoAnalytics/VideoAnalytics.h"
#include "onvif/tests/AnalyticsTestSupport.h"
#include "onvif/tests/EventTestSupport.h"
#include "onvif/tests/SourceEndWatch.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace std::chrono_literals;
using namespace AnalyticsTest;
using OnvifUtil::VideoAnalytics;

std::vector<Utility::Rectangle> rectanglesOf(const std::vector<RectangleF>& areas) {
    Utility::RectangleEnumerator enumerator(areas);
    return Utility::createRectArray(enumerator, {});
}

// The mask as the grid defines it: cell j set when its centre lies in a rectangle, first cell the top bit.
std::string expectedMask(int cells, int rows, const std::vector<RectangleF>& areas) {
    std::string mask(static_cast<std::size_t>((cells * rows + 7) / 8), '\0');
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < cells; ++column) {
            const double x = (column + 0.5) / cells, y = (row + 0.5) / rows;
            for (const RectangleF& a : areas)
                if (a.x <= x && x <= a.x + a.width && a.y <= y && y <= a.y + a.height) {
                    const int j = row * cells + column;
                    mask[static_cast<std::size_t>(j / 8)] |= static_cast<char>(0x80 >> (j % 8));
                }
        }
    return mask;
}

// The packets decoded by libtiff's PackBits: a one-row bilevel image whose one strip is the packets.
std::string decodeWithLibtiff(const std::string& packets, std::size_t bytes) {
    OrlanTest::TempFolder folder("onvif-active-cells");
    const std::string path = folder.path() + "/mask.tif";
    TIFFSetWarningHandler(nullptr);
    TIFF* out = TIFFOpen(path.c_str(), "w");
    if (!out)
        return "open failed";
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bytes * 8));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 1u);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::string raw = packets;
    TIFFWriteRawStrip(out, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(out);
    TIFF* in = TIFFOpen(path.c_str(), "r");
    if (!in)
        return "reopen failed";
    std::string decoded(bytes, '\x55');
    const tmsize_t read = TIFFReadEncodedStrip(in, 0, decoded.data(), static_cast<tmsize_t>(bytes));
    TIFFClose(in);
    return read == static_cast<tmsize_t>(bytes) ? decoded : "short strip";
}

std::string hex(const std::string& bytes) {
    std::string out;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", c);
        out += (out.empty() ? "" : " ") + std::string(buffer);
    }
    return out;
}

TEST(OnvifActiveCells, GoldenPacketsAndLibtiffReadsTheMask) {
    EXPECT_EQ(hex(VideoAnalytics::encodeActiveCells(4, 2, rectanglesOf({{0, 0, 0.5, 1}}))), "00 CC");
    EXPECT_EQ(hex(VideoAnalytics::encodeActiveCells(22, 18, {})), "CF 00"); // 50 zero bytes, one run
    EXPECT_EQ(VideoAnalytics::encodeActiveCells(0, 18, rectanglesOf({{0, 0, 1, 1}})), "");
    EXPECT_EQ(VideoAnalytics::encodeActiveCells(22, -1, rectanglesOf({{0, 0, 1, 1}})), "");
    // An edge through a cell centre takes the cell: the first column's centres lie at x 0.125.
    EXPECT_EQ(hex(VideoAnalytics::encodeActiveCells(4, 2, rectanglesOf({{0.125, 0, 0, 1}}))), "00 88");

    struct Case {
        const char* name;
        int cells, rows;
        std::vector<RectangleF> areas;
    };
    const std::vector<Case> cases{
        {"a run longer than one packet", 64, 48, {{0, 0, 1, 0.5}}},
        {"literals between runs", 22, 18, {{0.1, 0.1, 0.3, 0.2}, {0.6, 0.5, 0.35, 0.45}}},
        {"every other cell of a row", 33, 7, {{0.02, 0, 0.01, 1}, {0.5, 0, 0.1, 1}, {0.9, 0.3, 0.1, 0.2}}},
        {"a long literal", 1200, 1, {}},
        {"one bit", 3, 3, {{0.4, 0.4, 0.2, 0.2}}},
    };
    for (const Case& c : cases) {
        std::vector<RectangleF> areas = c.areas;
        if (std::string(c.name) == "a long literal")
            for (int i = 0; i < 150; ++i)
                areas.push_back({(i * 8 + (i % 5)) / 1200.0 + 0.0001, 0, 0, 1});
        const std::string packets = VideoAnalytics::encodeActiveCells(c.cells, c.rows, rectanglesOf(areas));
        const std::string mask = expectedMask(c.cells, c.rows, areas);
        EXPECT_EQ(hex(decodeWithLibtiff(packets, mask.size())), hex(mask)) << c.name;
        // No packet covers more than 128 bytes.
        for (std::size_t at = 0; at < packets.size();) {
            const int count = static_cast<signed char>(packets[at]);
            ASSERT_NE(count, -128) << c.name;
            at += count >= 0 ? static_cast<std::size_t>(count) + 2 : 2;
        }
    }
}

// An unconnected device whose every channel uses one test source.
struct SourceRig {
    SourceRig() : source(std::make_shared<DocumentSource>(&module.log)) { device.useSource(source); }
    HostSettings host;
    Module module{&host};
    AnalyticsDevice device;
    std::shared_ptr<DocumentSource> source;
};

// A channel of the detector on an unconnected device whose every channel uses one test source.
class ChannelOnSource {
public:
    explicit ChannelOnSource(const char* detector, HostSettings* host = nullptr)
        : module_(host ? host : &host_), source_(std::make_shared<DocumentSource>(&module_.log)) {
        device_.useSource(source_);
        channel_ = device_->CreateVideoAnalytics(&handler, 0, detector);
    }
    ~ChannelOnSource() {
        if (channel_)
            channel_->Destroy();
    }
    GDRV::IVideoAnalytics* channel() { return channel_; }
    DocumentSource& source() { return *source_; }
    OrlanTest::RecordingLogger& log() { return module_.log; }
    void started() {
        channel_->Start();
        ASSERT_TRUE(handler.waitFor("Started"));
    }
    // The events without their identity arguments, as "name/phase k=v …" and the target lists as "[targets]".
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const EventRecord& e : handler.host.events()) {
            std::string line = e.name + "/" + std::to_string(e.phase);
            for (const std::string& name : e.argOrder)
                if (name != "EventUuid" && name != "EventSubName" && name != "DetectorsGroup")
                    line += " " + name + "=" + e.args.at(name);
            if (e.buffer) {
                line += " [";
                const auto targets = targetsOf(e);
                for (std::size_t i = 0; i < targets.size(); ++i)
                    line += (i ? " " : "") + targets[i];
                line += "]";
            }
            out.push_back(line);
        }
        return out;
    }
    AnalyticsHandler handler;

private:
    HostSettings host_;
    Module module_;
    AnalyticsDevice device_;
    std::shared_ptr<DocumentSource> source_;
    GDRV::IVideoAnalytics* channel_ = nullptr;
};

const char* const CELL_MOTION = "tns1:RuleEngine/CellMotionDetector/Motion";

struct EventCase {
    const char* name;
    const char* detector;
    std::vector<std::string> documents;
    std::vector<std::string> events;
    const char* logLine; // a DEBUG line the drop writes; empty: none checked
};

class OnvifAnalyticsEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(OnvifAnalyticsEvents, TopicsItemNamesAndPhases) {
    const EventCase& c = GetParam();
    ChannelOnSource fixture(c.detector);
    fixture.started();
    for (const std::string& document : c.documents)
        fixture.source().feed(document);
    EXPECT_EQ(fixture.events(), c.events);
    if (*c.logLine) {
        EXPECT_TRUE(fixture.log().contains(c.logLine)) << c.logLine;
    }
}

const std::string LOWER_ID = "tns1:ruleengine/cellmotiondetector/motion";

INSTANTIATE_TEST_SUITE_P(
    , OnvifAnalyticsEvents,
    ::testing::Values(
        // Filtered: the detector's own topic begins and ends (any letter case); another is dropped silently.
        EventCase{"FilteredCellMotion",
                  "CellMotion",
                  {notification(CELL_MOTION, {{"IsMotion", "true"}}, {{"Rule", "zoneA"}}),
                   notification("tns1:RuleEngine/TamperDetector/Tamper", {{"IsTamper", "true"}}),
                   notification(CELL_MOTION, {{"IsMotion", "FALSE"}})},
                  {std::string(CELL_MOTION) + "/1 Rule=zoneA", std::string(CELL_MOTION) + "/2"},
                  ""},
        // Unfiltered: the lower-case id names the event; "yes" is no boolean, so the event is momentary.
        EventCase{"IdMatchedWithoutCase",
                  "Motion",
                  {notification(CELL_MOTION, {{"IsMotion", "1"}}),
                   notification(CELL_MOTION, {{"IsMotion", "yes"}, {"Cells", "4"}})},
                  {LOWER_ID + "/1", LOWER_ID + "/3 Cells=4"},
                  ""},
        // The first item lends its value and is still passed; the event is named by its topic.
        EventCase{"MotionDetectionFirstItem",
                  "Motion",
                  {notification("tns1:VideoSource/MotionDetection", {{"Level", "true"}, {"Region", "r1"}})},
                  {"tns1:VideoSource/MotionDetection/1 Level=true Region=r1"},
                  ""},
        EventCase{"VideoSourcePrefix",
                  "Motion",
                  {notification("tns1:VideoSource/GlobalSceneChange/ImagingService", {{"State", "true"}},
                                {{"Source", "vs0"}})},
                  {"tns1:VideoSource/GlobalSceneChange/ImagingService/1 Source=vs0"},
                  ""},
        // The empty event id of the description matches nothing.
        EventCase{"TamperNamedByTopic",
                  "Motion",
                  {notification("tns1:RuleEngine/TamperDetector/Tamper", {{"IsTamper", "true"}, {"Level", "3"}})},
                  {"tns1:RuleEngine/TamperDetector/Tamper/1 Level=3"},
                  ""},
        EventCase{"DigitalInputIsNeedless",
                  "Motion",
                  {notification("tns1:Device/Trigger/DigitalInput", {{"LogicalState", "true"}})},
                  {},
                  "OnvifUtil: Dropped needless message from metadata stream. Message topic: "
                  "tns1:Device/Trigger/DigitalInput"},
        EventCase{"StateTopicWithoutData",
                  "Motion",
                  {notification(CELL_MOTION, {}, {{"Rule", "zoneA"}})},
                  {},
                  "OnvifUtil: Dropped tt::Message with unknown payload from metadata stream. Message topic: "
                  "tns1:RuleEngine/CellMotionDetector/Motion"}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

struct TargetCase {
    const char* name;
    std::vector<std::string> documents;
    std::vector<std::string> events;
    const char* logLine;
};

class OnvifAnalyticsTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OnvifAnalyticsTargets, ObjectFormsAndCoordinates) {
    const TargetCase& c = GetParam();
    ChannelOnSource fixture("Objects");
    fixture.started();
    for (const std::string& document : c.documents)
        fixture.source().feed(document);
    EXPECT_EQ(fixture.events(), c.events);
    if (*c.logLine) {
        EXPECT_TRUE(fixture.log().contains(c.logLine)) << c.logLine;
    }
}

std::string objectMotion(const std::string& id, const std::string& box, const std::string& operation = "Initialized") {
    return notification("tnsx:ObjectMotion", {{"BoundingBox", box}}, {{"ObjectId", id}}, operation);
}

std::string frame(const std::string& objects, const std::string& transformation = "") {
    return analytics("<tt:Frame UtcTime=\"2026-12-17T21:00:01Z\">" + transformation + objects + "</tt:Frame>");
}

std::string boxObject(int id, const char* left, const char* top, const char* right, const char* bottom) {
    return "<tt:Object ObjectId=\"" + std::to_string(id) + "\"><tt:Appearance><tt:Shape><tt:BoundingBox left=\"" +
           left + "\" top=\"" + top + "\" right=\"" + right + "\" bottom=\"" + bottom +
           "\"/><tt:CenterOfGravity x=\"0\" y=\"0\"/></tt:Shape></tt:Appearance>"
           "</tt:Object>";
}

std::string tracker(const std::string& objects, bool withFrame = true) {
    const std::string content = withFrame ? "<tt:Frame>" + objects + "</tt:Frame>" : "<tt:Other/>";
    return notification("tns1:CameraApplicationPlatform/AnalyticVideoTracker/Objects", {}, {}, "Changed",
                        "2026-12-17T21:00:02Z",
                        "<tt:ElementItem Name=\"VideoAnalytics\">" + content + "</tt:ElementItem>");
}

std::string trackedObject(int id, const char* behaviour) {
    return "<tt:Object ObjectId=\"" + std::to_string(id) +
           "\"><tt:Appearance><tt:Shape><tt:BoundingBox left=\"-1\" top=\"1\" right=\"0\" bottom=\"0\"/>"
           "<tt:CenterOfGravity x=\"0\" y=\"0\"/></tt:Shape></tt:Appearance><tt:Behaviour><tt:Extension><tt:State>" +
           behaviour + "</tt:State></tt:Extension></tt:Behaviour></tt:Object>";
}

// States: 0 normal, 1 appeared, 2 disappeared.
INSTANTIATE_TEST_SUITE_P(
    , OnvifAnalyticsTargets,
    ::testing::Values(
        TargetCase{"BoundingBoxItems",
                   {objectMotion("5", "(-1,1,1,-1)"), objectMotion("6", "(-1,1,1)"), objectMotion("7", "( -1,1,1,-1)"),
                    objectMotion("8", "(inf,1,1,-1)"), objectMotion("9", "-0.5,0.5,0.5,-0.5)")},
                   {"TargetList/0 TargetList=buffer [5:1@0,0,1,1]",
                    "TargetList/0 TargetList=buffer [5:0@0,0,1,1 6:1@0,0,0,0]",
                    "TargetList/0 TargetList=buffer [5:0@0,0,1,1 6:0@0,0,0,0 7:1@0,0,0,0]",
                    "TargetList/0 TargetList=buffer [5:0@0,0,1,1 6:0@0,0,0,0 7:0@0,0,0,0 8:1@0,0,0,0]",
                    "TargetList/0 TargetList=buffer [5:0@0,0,1,1 6:0@0,0,0,0 7:0@0,0,0,0 8:0@0,0,0,0 "
                    "9:1@0.25,0.25,0.5,0.5]"},
                   ""},
        TargetCase{"DeletedOnceAndNeverAnnounced",
                   {objectMotion("5", "(-1,1,1,-1)"), objectMotion("9", "(-1,1,1,-1)", "Deleted"),
                    objectMotion("5", "(-1,1,1,-1)", "Deleted"), objectMotion("5", "(-1,1,1,-1)", "Deleted")},
                   {"TargetList/0 TargetList=buffer [5:1@0,0,1,1]", "TargetList/0 TargetList=buffer [5:0@0,0,1,1]",
                    "TargetList/0 TargetList=buffer [5:2@0,0,1,1]", "TargetList/0 TargetList=buffer []"},
                   ""},
        TargetCase{"ObjectIdNotAnInteger",
                   {objectMotion("x7", "(-1,1,1,-1)")},
                   {},
                   "OnvifUtil: Dropped tt::Message with non-integer ObjectId from metadata stream. Message topic: "
                   "tnsx:ObjectMotion. ObjectId = x7"},
        // Scale (2, 2) then Translate (-1, 1): edges -1, 1, 0, 0. An object without shape is listed with the empty
        // rectangle; one without ObjectId is dropped.
        TargetCase{"FrameTransformation",
                   {frame(boxObject(3, "0", "0", "0.5", "-0.5") + "<tt:Object ObjectId=\"4\"/>" +
                              "<tt:Object><tt:Appearance/></tt:Object>",
                          "<tt:Transformation><tt:Translate x=\"-1\" y=\"1\"/><tt:Scale x=\"2\" y=\"2\"/>"
                          "</tt:Transformation>"),
                    frame(boxObject(4, "-2", "2", "0", "0"))},
                   {"TargetList/0 TargetList=buffer [3:1@0,0,0.5,0.5 4:1@0,0,0,0]",
                    "TargetList/0 TargetList=buffer [3:2@0,0,0.5,0.5 4:0@0,0,0.5,0.5]"},
                   " Invalid ObjectId. Object was dropped"},
        // The tracker form shares the frame list: created and changed objects count, others are skipped.
        TargetCase{"TrackerFrames",
                   {tracker(trackedObject(1, "Created") + trackedObject(2, "Idle")),
                    tracker(trackedObject(1, "Changed") + trackedObject(3, "Created")), tracker("")},
                   {"TargetList/0 TargetList=buffer [1:1@0,0,0.5,0.5]",
                    "TargetList/0 TargetList=buffer [1:0@0,0,0.5,0.5 3:1@0,0,0.5,0.5]",
                    "TargetList/0 TargetList=buffer [1:2@0,0,0.5,0.5 3:2@0,0,0.5,0.5]"},
                   ""},
        TargetCase{"TrackerWithoutFrame",
                   {tracker("", false)},
                   {},
                   "OnvifUtil: Dropped tt::Message without tt::Frame from metadata stream. Message topic: "
                   "tns1:CameraApplicationPlatform/AnalyticVideoTracker/Objects"}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST(OnvifAnalyticsChannel, StartStopLossAndTheHostWithoutTargets) {
    {
        ChannelOnSource fixture("Objects");
        GDRV::IVideoAnalytics* channel = fixture.channel();
        ASSERT_NE(channel, nullptr);
        channel->Stop(); // before any start: nothing posted
        channel->Start();
        channel->Start();
        ASSERT_TRUE(fixture.handler.waitFor("Started"));
        fixture.source().drain();
        EXPECT_EQ(fixture.source().starts, 1);
        fixture.source().feed(objectMotion("5", "(-1,1,1,-1)"));
        fixture.source().lose(4);
        fixture.source().lose(4); // no data in between: reported once
        EXPECT_EQ(fixture.handler.count("SignalLost"), 1u);
        fixture.source().feed(objectMotion("6", "(-1,1,1,-1)"));
        fixture.source().lose(4);
        EXPECT_EQ(fixture.handler.count("SignalLost"), 2u);
        fixture.source().feed(objectMotion("7", "(-1,1,1,-1)"));
        channel->Stop();
        ASSERT_TRUE(fixture.handler.waitFor("Stopped"));
        EXPECT_EQ(fixture.source().stops, 1);
        // Each loss and the stop end the announced objects in one list.
        const auto events = fixture.events();
        ASSERT_EQ(events.size(), 6u);
        EXPECT_EQ(events[1], "TargetList/0 TargetList=buffer [5:2@0,0,1,1]");
        EXPECT_EQ(events[3], "TargetList/0 TargetList=buffer [6:2@0,0,1,1]");
        EXPECT_EQ(events[5], "TargetList/0 TargetList=buffer [7:2@0,0,1,1]");
        EXPECT_EQ(fixture.log().count(" Starting Video Analytics channel = 0 detector_id = Objects"), 2u);
        EXPECT_EQ(fixture.log().count(" Stopping Video Analytics channel = 0 detedtor_id = Objects"), 2u);
    }
    {
        HostSettings noProvider;
        noProvider.provider = false;
        ChannelOnSource fixture("Objects", &noProvider);
        EXPECT_TRUE(fixture.log().contains("OnvifUtil: failed to obtain IServiceProvider"));
        fixture.started();
        fixture.source().feed(objectMotion("5", "(-1,1,1,-1)"));
        EXPECT_TRUE(fixture.events().empty());
    }
    {
        HostSettings noFactory;
        noFactory.targets.offer = false;
        ChannelOnSource fixture("Objects", &noFactory);
        EXPECT_TRUE(fixture.log().contains("OnvifUtil: failed to obtain ITargetEnumeratorFactory"));
    }
}

// A host may answer null for the end that Stop raises for an open event: Stop throws nothing into the host.
TEST(OnvifAnalyticsChannel, AHostsNullForTheEndAtStopThrowsNothing) {
    ChannelOnSource fixture("CellMotion");
    fixture.started();
    fixture.source().feed(notification(CELL_MOTION, {{"IsMotion", "true"}}));
    ASSERT_EQ(fixture.events().size(), 1u);
    fixture.handler.host.refuseRaise = {1, 2};
    EXPECT_NO_THROW(fixture.channel()->Stop());
    ASSERT_TRUE(fixture.handler.waitFor("Stopped"));
    EXPECT_TRUE(fixture.log().contains("End TwoPhaseEvent '" + std::string(CELL_MOTION) + "' not raised: no raiser"))
        << ::testing::PrintToString(fixture.log().texts());
}

// The host destroys the channel from inside the end that its own Stop raises for an open event, on the Stop's thread:
// Stop and Destroy return, the source is stopped, and nothing reaches the handler after.
TEST(OnvifAnalyticsChannel, DestroyedFromInsideTheEndItsStopRaisesReturns) {
    class DestroyingAtTheEnd : public AnalyticsHandler {
    public:
        Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* sender, const char* name,
                                                                     std::uint64_t time, unsigned int phase) override {
            if (phase == 2 && channel) {
                atTheEnd.set_value();
                std::exchange(channel, nullptr)->Destroy();
                destroyedOn = std::this_thread::get_id();
                eventsAtDestroy = host.events().size();
                return nullptr;
            }
            return AnalyticsHandler::BeginOccasionalEventRaising(sender, name, time, phase);
        }
        GDRV::IVideoAnalytics* channel = nullptr;
        std::thread::id destroyedOn;
        std::size_t eventsAtDestroy = 0;
        std::promise<void> atTheEnd;
    };
    SourceRig rig;
    AnalyticsDevice& device = rig.device;
    const std::shared_ptr<DocumentSource>& source = rig.source;
    DestroyingAtTheEnd handler;
    handler.channel = device->CreateVideoAnalytics(&handler, 0, "Motion");
    ASSERT_NE(handler.channel, nullptr);
    handler.channel->Start();
    ASSERT_TRUE(handler.waitFor("Started"));
    // Two open events: the end of the second would come after the Destroy.
    source->feed(notification(CELL_MOTION, {{"IsMotion", "true"}}));
    source->feed(notification("tns1:RuleEngine/TamperDetector/Tamper", {{"IsTamper", "true"}}));
    ASSERT_EQ(handler.host.events().size(), 2u);
    // Whichever takes the records' gate first raises the ends: the stop Stop posts waits behind a job of the source's
    // worker until the Stop's own thread has taken it.
    boost::asio::post(source->ioContext(), [reached = handler.atTheEnd.get_future().share()] {
        reached.wait_for(std::chrono::seconds(10));
    });
    handler.channel->Stop();
    EXPECT_EQ(handler.destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(source->stops, 1);
    source->feed(notification(CELL_MOTION, {{"IsMotion", "false"}}));
    source->drain();
    EXPECT_EQ(handler.host.events().size(), handler.eventsAtDestroy);
    EXPECT_EQ(handler.count("Stopped"), 0u);
}

// Destroyed while subscribed: the source is stopped on its worker before the channel goes, and no later document
// reaches it.
TEST(OnvifAnalyticsChannel, DestroyedWhileStartedUnsubscribesFirst) {
    SourceRig rig;
    AnalyticsDevice& device = rig.device;
    const std::shared_ptr<DocumentSource>& source = rig.source;
    AnalyticsHandler handler;
    GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(&handler, 0, "Motion");
    ASSERT_NE(channel, nullptr);
    channel->Start();
    channel->Destroy();
    EXPECT_EQ(source->starts, 1);
    EXPECT_EQ(source->stops, 1);
    source->feed(notification(CELL_MOTION, {{"IsMotion", "true"}}));
    // Only the stop's list of ended targets, none from the document.
    for (const EventRecord& e : handler.host.events())
        EXPECT_EQ(e.name, "TargetList");
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return handler.count("Stopped") == 1; }));
}

// The camera's analytics on the fake device.
std::string analyticsWorld(const std::string& extra = "") {
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}], "tokenReplayCheck": false,
        "services": ["device", "media", "events", "analytics"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "profiles": [{"token": "main", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0",
                      "streamUri": "rtsp://127.0.0.1:1/none"}],
        "analytics": {
          "modules": [{"name": "CellMotionEngine", "type": "tt:CellMotionEngine",
                       "parameters": {"Sensitivity": "10"}},
                      {"name": "MotionEngine", "type": "tt:MotionEngine"}],
          "rules": [{"name": "zoneA", "type": "tt:CellMotionDetector", "parameters": {"MinCount": "5"}},
                    {"name": "zoneB", "type": "tt:LineDetector"}],
          "moduleDescriptions": [{"name": "tt:CellMotionEngine", "parameters": {"Sensitivity": "xsd:integer",
                                                                                 "Label": "xsd:string"}},
                                 {"name": "tt:MotionEngine", "parameters": {"Level": "xsd:integer"}}],
          "ruleDescriptions": [{"name": "tt:CellMotionDetector",
                                "parameters": {"MinCount": "xsd:integer", "ActiveCells": "xsd:base64Binary"}},
                               {"name": "tt:LineDetector", "parameters": {"Segments": "xsd:string"}}]
        })" +
           extra + "}";
}

// A source rig whose device is connected to a fake of the camera's analytics.
struct ConnectedSourceRig : SourceRig {
    OnvifFake::FakeDevice fake{OnvifFake::World::fromJsonText(analyticsWorld())};
    const bool connected = device.connect(fake.port());
};

std::vector<OnvifFake::Command> named(const OnvifFake::FakeDevice& fake, const std::string& operation) {
    std::vector<OnvifFake::Command> out;
    for (const OnvifFake::Command& c : fake.commands())
        if (c.operation == operation)
            out.push_back(c);
    return out;
}

// Applies one batch and waits for its answer.
long apply(GDRV::IVideoAnalytics* channel) {
    DriverTest::ActionHandler done;
    adjusterOf(channel)->ApplySettings(&done);
    if (!done.waitFor("Finished"))
        return -1;
    return done.reports().front().code;
}

TEST(OnvifAnalyticsConfiguration, ModulesRulesAndTheCellGridReachTheCamera) {
    HostSettings host;
    Module module(&host);
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(analyticsWorld()));
    AnalyticsDevice device;
    ASSERT_TRUE(device.connect(fake.port()));
    AnalyticsHandler handler;
    GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(&handler, 0, "CellMotion");
    ASSERT_NE(channel, nullptr);
    Analytics::IVisualAsyncAdjuster* adjuster = adjusterOf(channel);

    // A batch before any rectangles: the module only, with the supported key; discovery runs once.
    EXPECT_EQ(adjuster->SetValue("Sensitivity", 80), 0);
    EXPECT_EQ(adjuster->SetValue("filterEvent", false), 0);
    EXPECT_EQ(apply(channel), 0);
    auto modules = named(fake, "analytics/ModifyAnalyticsModules");
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].token, "vs0");
    EXPECT_EQ(modules[0].texts.at("name"), "CellMotionEngine");
    EXPECT_EQ(modules[0].texts.at("type"), "tt:CellMotionEngine");
    EXPECT_EQ(modules[0].texts.at("Sensitivity"), "80");
    EXPECT_EQ(modules[0].numbers.at("items"), 1.f);
    EXPECT_TRUE(named(fake, "analytics/ModifyRules").empty());

    // Rectangles of another element are kept nowhere; the rule's element gives the grid at the next batch.
    Utility::RectangleEnumerator left({RectangleF{0, 0, 0.5, 1}});
    EXPECT_EQ(adjuster->SetRectangleArray("zoneB", &left), 0);
    EXPECT_EQ(adjuster->SetRectangleArray("nowhere", &left), 1);
    EXPECT_EQ(adjuster->SetRectangleArray(nullptr, &left), 5);
    EXPECT_EQ(apply(channel), 0);
    EXPECT_TRUE(named(fake, "analytics/ModifyRules").empty());
    // The host's rectangle carries the element's properties, ActiveCells among them.
    Utility::RectangleEnumerator zone(std::vector<std::pair<RectangleF, Utility::VisualPropertyMap>>{
        {RectangleF{0, 0, 0.5, 1}, {{"MinCount", 3}, {"ActiveCells", std::string("AA==")}}}});
    EXPECT_EQ(adjuster->SetRectangleArray("zoneA", &zone), 0);
    EXPECT_EQ(adjuster->SetValue("Label", "north"), 0);
    EXPECT_EQ(apply(channel), 0);
    const auto rules = named(fake, "analytics/ModifyRules");
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].token, "vs0");
    EXPECT_EQ(rules[0].texts.at("name"), "zoneA");
    EXPECT_EQ(rules[0].texts.at("type"), "tt:CellMotionDetector");
    EXPECT_EQ(rules[0].texts.at("MinCount"), "3"); // the first rectangle's property the rule takes
    // One ActiveCells item: the computed one, not the element's property of that name.
    EXPECT_EQ(rules[0].numbers.at("items"), 2.f);
    Utility::RectangleEnumerator again({RectangleF{0, 0, 0.5, 1}});
    const std::string mask = VideoAnalytics::encodeActiveCells(22, 18, Utility::createRectArray(again, {}));
    EXPECT_EQ(rules[0].texts.at("ActiveCells"), Base64::Encode(mask));
    EXPECT_EQ(fake.world().analytics.modules[0].parameters[0].second, "80");
    modules = named(fake, "analytics/ModifyAnalyticsModules");
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[2].texts.at("Label"), "north");
    // The rule was written: the next batch sends the module alone again.
    EXPECT_EQ(apply(channel), 0);
    EXPECT_EQ(named(fake, "analytics/ModifyRules").size(), 1u);
    EXPECT_EQ(EventTest::countOf(fake, "GetRules"), 1u);
    EXPECT_EQ(EventTest::countOf(fake, "GetSupportedAnalyticsModules"), 1u);
    channel->Destroy();
}

// The rule's failures and a detector whose rule has no grid: the module is still written.
TEST(OnvifAnalyticsConfiguration, FailuresAndRulesWithoutGrid) {
    HostSettings host;
    Module module(&host);
    {
        // GetRules fails once, at the first batch: no rule update for the channel's life.
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(
            analyticsWorld(R"(, "inject": {"GetRules": {"code": "Receiver", "times": 1}})")));
        AnalyticsDevice device;
        ASSERT_TRUE(device.connect(fake.port()));
        AnalyticsHandler handler;
        GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(&handler, 0, "CellMotion");
        Utility::RectangleEnumerator all({RectangleF{0, 0, 1, 1}});
        EXPECT_EQ(adjusterOf(channel)->SetRectangleArray("zoneA", &all), 0);
        EXPECT_EQ(apply(channel), 0);
        EXPECT_EQ(apply(channel), 0);
        EXPECT_TRUE(named(fake, "analytics/ModifyRules").empty());
        EXPECT_EQ(named(fake, "analytics/ModifyAnalyticsModules").size(), 2u);
        EXPECT_TRUE(module.log.contains("OnvifUtil SOAP Fault: "));
        channel->Destroy();
    }
    {
        // ModifyRules fails: 1, and the rectangles go again with the next batch.
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(
            analyticsWorld(R"(, "inject": {"ModifyRules": {"code": "Receiver", "times": 1}})")));
        AnalyticsDevice device;
        ASSERT_TRUE(device.connect(fake.port()));
        AnalyticsHandler handler;
        GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(&handler, 0, "CellMotion");
        Utility::RectangleEnumerator all({RectangleF{0, 0, 1, 1}});
        EXPECT_EQ(adjusterOf(channel)->SetRectangleArray("zoneA", &all), 0);
        EXPECT_EQ(apply(channel), 1);
        EXPECT_EQ(apply(channel), 0);
        EXPECT_EQ(EventTest::countOf(fake, "ModifyRules"), 2u);
        EXPECT_EQ(named(fake, "analytics/ModifyRules").size(), 1u);
        channel->Destroy();
    }
    {
        // No visual element: no rule name, no rule; a batch without supported keys still writes the module.
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(analyticsWorld()));
        AnalyticsDevice device;
        ASSERT_TRUE(device.connect(fake.port()));
        AnalyticsHandler handler;
        GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(&handler, 0, "Motion");
        EXPECT_EQ(apply(channel), 0);
        const auto modules = named(fake, "analytics/ModifyAnalyticsModules");
        ASSERT_EQ(modules.size(), 1u);
        EXPECT_EQ(modules[0].texts.at("name"), "MotionEngine");
        EXPECT_EQ(modules[0].numbers.at("items"), 0.f);
        EXPECT_EQ(adjusterOf(channel)->SetRectangleArray("zoneA", nullptr), 1);
        channel->Destroy();
    }
    {
        // "cells" of another type than an integer counts 0: the grid is the empty mask, sent as the empty text.
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(analyticsWorld()));
        AnalyticsDevice device;
        ASSERT_TRUE(device.connect(fake.port()));
        AnalyticsHandler handler;
        GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(&handler, 0, "Grid");
        Utility::RectangleEnumerator all({RectangleF{0, 0, 1, 1}});
        EXPECT_EQ(adjusterOf(channel)->SetRectangleArray("zoneA", &all), 0);
        EXPECT_EQ(apply(channel), 0);
        const auto rules = named(fake, "analytics/ModifyRules");
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].texts.at("ActiveCells"), "");
        channel->Destroy();
    }
    {
        // The video source has no profile: the batch fails with 2816 and the worker goes on.
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(analyticsWorld()));
        AnalyticsDevice device;
        ASSERT_TRUE(device.connect(fake.port()));
        AnalyticsHandler handler;
        GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(&handler, 3, "CellMotion");
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(apply(channel), 2816);
        EXPECT_EQ(apply(channel), 2816);
        EXPECT_TRUE(named(fake, "analytics/ModifyAnalyticsModules").empty());
        channel->Destroy();
    }
    {
        // No analytics service: nothing is sent.
        std::string world = analyticsWorld();
        world.replace(world.find(R"(, "analytics"])"), 14, "]");
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world));
        AnalyticsDevice device;
        ASSERT_TRUE(device.connect(fake.port()));
        AnalyticsHandler handler;
        GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(&handler, 0, "CellMotion");
        EXPECT_EQ(apply(channel), 0);
        EXPECT_EQ(EventTest::countOf(fake, "GetAnalyticsModules"), 0u);
        channel->Destroy();
    }
}

// Host threads start, stop and apply settings at once; the channel ends stopped or started, never in between, and
// each Started has its source start.
TEST(OnvifAnalyticsThreads, StartStopAndSettingsFromHostThreads) {
    ConnectedSourceRig rig;
    ASSERT_TRUE(rig.connected);
    AnalyticsDevice& device = rig.device;
    const std::shared_ptr<DocumentSource>& source = rig.source;
    AnalyticsHandler handler;
    GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(&handler, 0, "CellMotion");
    ASSERT_NE(channel, nullptr);
    Analytics::IVisualAsyncAdjuster* adjuster = adjusterOf(channel);
    DriverTest::ActionHandler done;
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                if (t == 0) {
                    channel->Start();
                    channel->Stop();
                } else if (t == 4) {
                    channel->Start(); // against the other thread's Stop
                } else if (t == 1) {
                    Utility::RectangleEnumerator area({RectangleF{0.1 * (i % 5), 0, 0.5, 0.5}});
                    adjuster->SetRectangleArray("zoneA", &area);
                } else if (t == 2 && i % 4 == 0) {
                    adjuster->SetValue("Sensitivity", i);
                    adjuster->ApplySettings(&done);
                } else {
                    source->feed(notification(CELL_MOTION, {{"IsMotion", i % 2 ? "true" : "false"}}));
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    channel->Stop();
    ASSERT_TRUE(done.waitFor("Finished", 5));
    source->drain();
    EXPECT_EQ(source->starts.load(), source->stops.load());
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return handler.count("Stopped") == handler.count("Started"); }));
    channel->Destroy();
}

// The host ends the channel inside its Started and the device right after from its own thread: the source ends on
// a thread the host waits for.
TEST(OnvifAnalyticsThreads, TheSourceEndsOnAThreadTheHostWaitsFor) {
    struct DestroyingInStarted : AnalyticsHandler {
        void Started(IContract* source) override {
            AnalyticsHandler::Started(source);
            channel->Destroy();
            destroyed.set_value();
            watch->holdWorker();
        }
        GDRV::IVideoAnalytics* channel = nullptr;
        std::shared_ptr<SourceEndWatch::Watch> watch = std::make_shared<SourceEndWatch::Watch>();
        std::promise<void> destroyed;
    } handler;
    HostSettings host;
    Module module(&host);
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(analyticsWorld()));
    std::weak_ptr<DocumentSource> watched;
    {
        AnalyticsDevice device;
        ASSERT_TRUE(device.connect(fake.port()));
        {
            // The factory holds the source, as the device holds those it makes; the test only watches it.
            auto source = std::make_shared<SourceEndWatch::Watched<DocumentSource>>(handler.watch, &module.log);
            watched = source;
            device.useSource(source);
        }
        handler.channel = device->CreateVideoAnalytics(&handler, 0, "CellMotion");
        ASSERT_NE(handler.channel, nullptr);
        handler.channel->Start();
        ASSERT_EQ(handler.destroyed.get_future().wait_for(20s), std::future_status::ready);
    }
    handler.watch->hostMovedOn();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return watched.expired(); }));
    ASSERT_TRUE(Utility::drainDeferredWork(10s));
    EXPECT_FALSE(handler.watch->endedLate());
}

// The host destroys the channel inside the Stopped of its own Stop, which has not returned yet: once the stop it
// posted may have run, the Stop touches nothing of the channel. On one core with the Stop's thread in the idle
// class, the posted stop, its Stopped and the Destroy all run before the Stop goes on.
TEST(OnvifAnalyticsThreads, AStopWhoseStoppedDestroyedTheChannelTouchesItNoMore) {
    struct DestroyingInStopped : AnalyticsHandler {
        void Stopped(IContract* source) override {
            AnalyticsHandler::Stopped(source);
            channel->Destroy();
            destroyed.set_value();
        }
        GDRV::IVideoAnalytics* channel = nullptr;
        std::promise<void> destroyed;
    } handler;
    ConnectedSourceRig rig;
    ASSERT_TRUE(rig.connected);
    handler.channel = rig.device->CreateVideoAnalytics(&handler, 0, "CellMotion");
    ASSERT_NE(handler.channel, nullptr);
    handler.channel->Start();
    ASSERT_TRUE(handler.waitFor("Started"));
    OrlanTest::callLosingEveryRace([&] { handler.channel->Stop(); });
    ASSERT_EQ(handler.destroyed.get_future().wait_for(20s), std::future_status::ready)
        << handler.count("Stopped") << " Stopped; " << ::testing::PrintToString(rig.module.log.texts());
    EXPECT_EQ(handler.count("Stopped"), 1u);
}

// A host thread stops the channel while a record is with the handler, which stops or starts the channel from inside
// it: neither call waits for the other (each returns within its bound), and the channel ends stopped.
TEST(OnvifAnalyticsThreads, HandlerStopOrStartInARecordMeetsAHostStop) {
    class RecordHandler : public AnalyticsHandler {
    public:
        std::function<void()> inRecord;
        Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* sender, const char* name,
                                                                     std::uint64_t time, unsigned int phase) override {
            if (auto hook = std::exchange(inRecord, nullptr))
                hook();
            return AnalyticsHandler::BeginOccasionalEventRaising(sender, name, time, phase);
        }
    };
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "Start in the record" : "Stop in the record");
        SourceRig rig;
        AnalyticsDevice& device = rig.device;
        const std::shared_ptr<DocumentSource>& source = rig.source;
        RecordHandler handler;
        GDRV::IVideoAnalytics* channel = device->CreateVideoAnalytics(&handler, 0, "CellMotion");
        ASSERT_NE(channel, nullptr);
        channel->Start();
        ASSERT_TRUE(handler.waitFor("Started"));
        std::atomic<long> stopper{0};
        std::atomic<bool> entered{false};
        std::promise<void> stopReturned, recordEnded;
        handler.inRecord = [&] {
            entered = true;
            // The host's Stop has come and waits for this record.
            EXPECT_TRUE(OrlanTest::waitUntil([&] { return stopper != 0 && OrlanTest::threadRests(stopper); }));
            restart ? channel->Start() : channel->Stop();
        };
        std::thread camera([&] {
            source->feed(notification(CELL_MOTION, {{"IsMotion", "true"}}));
            recordEnded.set_value();
        });
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return entered.load(); }));
        std::thread hostThread([&] {
            stopper = OrlanTest::currentThreadId();
            channel->Stop();
            stopReturned.set_value();
        });
        const bool returned = stopReturned.get_future().wait_for(20s) == std::future_status::ready &&
                              recordEnded.get_future().wait_for(20s) == std::future_status::ready;
        if (!returned) {
            std::fprintf(stderr, "the host's Stop and the record wait for each other\n");
            std::abort();
        }
        hostThread.join();
        camera.join();
        channel->Stop();
        // The handler's Start, when it made one, reports before the Stop behind it.
        EXPECT_TRUE(handler.waitFor("Stopped", restart ? 2u : 1u));
        EXPECT_EQ(handler.count("Started"), restart ? 2u : 1u);
        source->drain();
        EXPECT_EQ(source->starts.load(), source->stops.load());
        channel->Destroy();
    }
}

} // namespace
