#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "PlanarContracts.h"
#include "RecordingLogger.h"
#include "trackermodule/framework/DetectorEvents.h"
#include "trackermodule/framework/VideoFrameAdapter.h"
#include "trackermodule/framework/tests/RecordingEvents.h"

using namespace QRN8;
using namespace QRN8::Framework;
using FrameworkTest::RecordingEventFactory;

namespace {

// A target list that counts its Destroy calls.
struct CountingList : Analytics::ITargetEnumerator {
    explicit CountingList(int& destroyed) : destroyed(destroyed) {}
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void* QueryContract(const char*) override { return nullptr; }
    std::uint64_t GetTimestamp() override { return 1234; }
    const char* GetFormatName() override { return "TargetList"; }
    std::int32_t GetBufferType() override { return 7; }
    void Destroy() override {
        ++destroyed;
        delete this;
    }
    bool MoveNext() override { return false; }
    Analytics::ITarget* GetCurrent() override { return nullptr; }
    void Reset() override {}
    int& destroyed;
};

struct Events {
    OrlanTest::RecordingLogger logger;
    RecordingEventFactory host;
    CDetectorEventFactory factory{nullptr, &host, &logger, "Tracker,AIDetector"};
};

} // namespace

TEST(DetectorEventFactory, AcceptsOnlyGroupsOfKnownNames) {
    const struct {
        const char* group;
        bool valid;
    } cases[] = {{"Tracker,AIDetector", true},   {"NoDetector", true}, {"Tracker, AIDetector", false},
                 {"Tracker,,AIDetector", false}, {"", false},          {"tracker", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.valid, IsValidDetectorsGroup(c.group)) << c.group;
        if (!c.valid) {
            EXPECT_THROW(CDetectorEventFactory(nullptr, nullptr, nullptr, c.group), std::logic_error) << c.group;
        }
    }
}

TEST(DetectorEventFactory, RaisesATargetListUnderItsTimeStampWithTheGroup) {
    Events e;
    int destroyed = 0;
    TargetListHolder list(new CountingList(destroyed));
    EXPECT_TRUE(e.factory.RaiseTargetList(list));
    EXPECT_FALSE(list);
    auto events = e.host.events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("TargetList", events[0].name);
    EXPECT_EQ(1234u, events[0].timestamp);
    EXPECT_TRUE(events[0].committed);
    EXPECT_EQ((std::vector<std::string>{"DetectorsGroup=Tracker,AIDetector", "TargetList=buffer"}), events[0].values);
}

TEST(DetectorEventFactory, EndsTheListWhenTheHostRefusesAndCancelsWhenTheCollectorFails) {
    {
        Events e;
        e.host.refuse = true;
        int destroyed = 0;
        TargetListHolder list(new CountingList(destroyed));
        EXPECT_FALSE(e.factory.RaiseTargetList(list));
        EXPECT_EQ(1, destroyed);
    }
    {
        Events e;
        e.host.failingNames = {"TargetList"};
        int destroyed = 0;
        TargetListHolder list(new CountingList(destroyed));
        EXPECT_FALSE(e.factory.RaiseTargetList(list));
        auto events = e.host.events();
        ASSERT_EQ(1u, events.size());
        EXPECT_TRUE(events[0].cancelled);
        EXPECT_FALSE(events[0].committed);
        EXPECT_TRUE(e.logger.contains("CDetectorEvent: Cannot set multimedia buffer 'TargetList'"));
    }
}

TEST(DetectorEvent, AFailedSetterSkipsTheRestAndCommitCancels) {
    Events e;
    e.host.failingNames = {"a"};
    CDetectorEvent event = e.factory.RaisePeriodicalEvent("x", 5);
    event.SetValue("a", 1.5);
    event.SetValue("b", true);
    EXPECT_FALSE(event.Commit());
    auto events = e.host.events();
    EXPECT_EQ((std::vector<std::string>{"DetectorsGroup=Tracker,AIDetector", "a=1.500000"}), events[0].values);
    EXPECT_TRUE(events[0].cancelled);
    EXPECT_TRUE(e.logger.contains("CDetectorEvent: Cannot set value a=1.5"));
}

TEST(DetectorEvent, WithoutAdjusterSettersDoNothingAndMoveAssignmentCancelsTheTarget) {
    Events e;
    e.host.noAdjuster = true;
    CDetectorEvent first = e.factory.RaisePeriodicalEvent("first", 1);
    EXPECT_TRUE(e.logger.contains("CDetectorEvent: Cannot get event args adjuster"));
    first = e.factory.RaisePeriodicalEvent("second", 2);
    auto events = e.host.events();
    EXPECT_TRUE(events[0].cancelled);
    EXPECT_FALSE(events[1].cancelled);
    EXPECT_TRUE(first.Commit());
    EXPECT_TRUE(e.host.events()[1].committed);
    EXPECT_FALSE(first.Commit());
}

TEST(DetectorEventFactory, LengthyEventsOpenAndCloseTheirNames) {
    Events e;
    // Begin committed; a second begin is refused; the end closes the name.
    CDetectorEvent begin = e.factory.RaiseLengthyEvent("Alarm", true, 10);
    EXPECT_TRUE(begin.Commit());
    EXPECT_FALSE(e.factory.RaiseLengthyEvent("Alarm", true, 11).HasRaiser());
    EXPECT_TRUE(e.logger.contains("CDetectorEventFactory: there is already active event"));
    EXPECT_TRUE(e.factory.RaiseLengthyEvent("Alarm", false, 12).Commit());
    EXPECT_FALSE(e.factory.IsActive("Alarm"));
    EXPECT_FALSE(e.factory.RaiseLengthyEvent("Alarm", false, 13).HasRaiser());
    EXPECT_TRUE(e.logger.contains("CDetectorEventFactory: there is no active event"));
    auto events = e.host.events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(1u, events[0].phase);
    EXPECT_EQ(2u, events[1].phase);
    // Begin and end carry the same UUID.
    ASSERT_EQ(2u, events[0].values.size());
    EXPECT_EQ(events[0].values[1], events[1].values[1]);
    EXPECT_EQ(std::string("EventUuid=").size() + 36, events[0].values[1].size());

    // A begin whose UUID the host refuses is cancelled by Commit and frees the name.
    e.host.failingNames = {"EventUuid"};
    EXPECT_FALSE(e.factory.RaiseLengthyEvent("Other", true, 20).Commit());
    EXPECT_FALSE(e.factory.IsActive("Other"));

    // A raise the host refuses settles as its cancel would: a refused begin
    // leaves the name free, a refused end leaves the event open for the next end.
    e.host.failingNames.clear();
    e.host.refuse = true;
    EXPECT_FALSE(e.factory.RaiseLengthyEvent("Refused", true, 30).HasRaiser());
    EXPECT_FALSE(e.factory.IsActive("Refused"));
    EXPECT_FALSE(e.factory.RaiseLengthyEvent("Refused", true, 31).HasRaiser());
    EXPECT_EQ(1u, e.logger.count("CDetectorEventFactory: there is already active event"));
    const std::size_t warnings = e.logger.count("CDetectorEventFactory:");
    e.host.refuse = false;
    EXPECT_TRUE(e.factory.RaiseLengthyEvent("Open", true, 40).Commit());
    e.host.refuse = true;
    EXPECT_FALSE(e.factory.RaiseLengthyEvent("Open", false, 41).HasRaiser());
    EXPECT_TRUE(e.factory.IsActive("Open"));
    e.host.refuse = false;
    EXPECT_TRUE(e.factory.RaiseLengthyEvent("Open", false, 42).Commit());
    EXPECT_FALSE(e.factory.IsActive("Open"));
    EXPECT_EQ(warnings, e.logger.count("CDetectorEventFactory:"));
}

TEST(LengthyDetectorEventRaiser, CancelsSettleBackAndDestructionEndsAnOpenEvent) {
    Events e;
    {
        CLengthyDetectorEventRaiser raiser(e.factory, "Alarm");
        raiser.RaiseBegin(1); // dropped: cancelled
        EXPECT_EQ(CLengthyDetectorEventRaiser::Idle, raiser.State());
        EXPECT_TRUE(raiser.RaiseBegin(2).Commit());
        EXPECT_EQ(CLengthyDetectorEventRaiser::Begun, raiser.State());
        raiser.RaiseEnd(3);
        EXPECT_EQ(CLengthyDetectorEventRaiser::Begun, raiser.State());
    }
    auto events = e.host.events();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(2u, events[3].phase);
    EXPECT_TRUE(events[3].committed);
    EXPECT_GT(events[3].timestamp, 1600000000000u);
    {
        CLengthyDetectorEventRaiser idle(e.factory, "Quiet");
        CLengthyDetectorEventRaiser moved(std::move(idle));
        EXPECT_EQ(CLengthyDetectorEventRaiser::MovedFrom, idle.State());
        EXPECT_TRUE(moved.RaiseBegin(4).Commit());
        EXPECT_TRUE(moved.RaiseEnd(5).Commit());
        EXPECT_EQ(CLengthyDetectorEventRaiser::Ended, moved.State());
    }
    EXPECT_EQ(6u, e.host.raises()) << "an ended or moved-from raiser raises nothing more";
}

TEST(LengthyDetectorEventRaiser, ARefusedRaiseSettlesAtOnce) {
    Events e;
    e.host.refuse = true;
    CLengthyDetectorEventRaiser raiser(e.factory, "Alarm");
    EXPECT_FALSE(raiser.RaiseBegin(1).HasRaiser());
    EXPECT_EQ(CLengthyDetectorEventRaiser::Idle, raiser.State());
}

TEST(LengthyDetectorEventRaiserThreads, DestructionWaitsForABeginCommittedOnAnotherThread) {
    Events e;
    auto raiser = std::make_unique<CLengthyDetectorEventRaiser>(e.factory, "Alarm");
    CDetectorEvent begin = raiser->RaiseBegin(1);
    std::thread destroyer([&] { raiser.reset(); });
    EXPECT_TRUE(begin.Commit());
    destroyer.join();
    auto events = e.host.events();
    ASSERT_EQ(2u, events.size());
    EXPECT_TRUE(events[0].committed);
    EXPECT_EQ(2u, events[1].phase);
    EXPECT_TRUE(events[1].committed);
}

namespace {

struct Planar : MFF::IPlanarBuffer {
    std::vector<std::uint8_t> y, u, v;
    std::uint32_t stride1, w, h;
    Planar(std::uint32_t w, std::uint32_t h, std::uint32_t uSize, std::uint32_t stride1)
        : y(w * h), u(uSize), v(uSize), stride1(stride1), w(w), h(h) {}
    const void* QueryConstContract(const char* key) const override {
        return std::string(key) == "N4QRN83MFF13IPlanarBufferE" ? this : nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD
    std::uint64_t GetTimestamp() override { return 0x123456789aULL; }
    const char* GetFormatName() override { return "raw"; }
    std::int32_t GetBufferType() override { return 3; }
    void Destroy() override {}
    std::uint8_t* GetPlane0() override { return y.data(); }
    std::uint8_t* GetPlane1() override { return u.empty() ? nullptr : u.data(); }
    std::uint8_t* GetPlane2() override { return v.empty() ? nullptr : v.data(); }
    std::uint32_t GetPlaneSize0() override { return static_cast<std::uint32_t>(y.size()); }
    std::uint32_t GetPlaneSize1() override { return static_cast<std::uint32_t>(u.size()); }
    std::uint32_t GetPlaneSize2() override { return static_cast<std::uint32_t>(v.size()); }
    std::uint32_t GetStride0() override { return w; }
    std::uint32_t GetStride1() override { return stride1; }
    std::uint32_t GetStride2() override { return stride1; }
    std::uint32_t GetWidth() override { return w; }
    std::uint32_t GetHeight() override { return h; }
};

std::string fourcc(const QrnCv::SVideoFormatDescriptor* format) {
    return std::string(reinterpret_cast<const char*>(&format->fourcc), 4);
}

} // namespace

TEST(VideoFrameAdapter, GuessesTheFormatFromThePlaneGeometry) {
    const struct {
        std::uint32_t uSize, stride1;
        const char* format;
        int planes;
    } cases[] = {{640 * 720, 640, "Y42B", 3}, {640 * 360, 640, "I420", 3}, {0, 640, "GREY", 1},
                 {640 * 480, 640, "GREY", 1}, {640 * 240, 640, "GREY", 1}, {640 * 720, 0, "GREY", 1}};
    for (const auto& c : cases) {
        Planar buffer(1280, 720, c.uSize, c.stride1);
        Framework::VideoFrameAdapter frame(&buffer);
        EXPECT_EQ(c.format, fourcc(frame.GetFormat())) << c.uSize << " " << c.stride1;
        EXPECT_EQ(c.planes, frame.GetFormat()->planeCount) << c.format;
        EXPECT_EQ(1280u, frame.GetWidth());
        EXPECT_EQ(720u, frame.GetHeight());
        EXPECT_EQ(buffer.y.data(), frame.GetPlane(0));
        EXPECT_EQ(0x123456789a, frame.GetTimeStamp()) << "the whole 64-bit stamp";
    }
    Planar buffer(1280, 720, 640 * 360, 640);
    Framework::VideoFrameAdapter frame(&buffer);
    EXPECT_EQ(buffer.u.data(), frame.GetPlane(1));
    frame.Destroy();
    EXPECT_EQ(buffer.u.data(), frame.GetPlane(1)) << "Destroy leaves it usable";
}

TEST(VideoFrameAdapter, IsEmptyForABufferThatIsNotPlanar) {
    int destroyed = 0;
    auto* list = new CountingList(destroyed);
    for (MFF::IMultimediaBuffer* buffer :
         {static_cast<MFF::IMultimediaBuffer*>(nullptr), static_cast<MFF::IMultimediaBuffer*>(list)}) {
        Framework::VideoFrameAdapter frame(buffer);
        EXPECT_EQ(0u, frame.GetWidth());
        EXPECT_EQ(0u, frame.GetHeight());
        EXPECT_EQ(nullptr, frame.GetPlane(0));
        EXPECT_EQ(0u, frame.GetFormat()->fourcc);
    }
    list->Destroy();
}
