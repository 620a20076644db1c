// Target lists as the host receives them: the states of each report, which
// record a report carries, what a refusing host leaves open, the holder's
// event, and the face and temperature target.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include "FakeHost.h"
#include "JsonHelpers.h"
#include "RecordingLogger.h"
#include "TargetsList.h"
#include "TimeStamp.h"

namespace AnalyticsTest {

using QRN8::Utility::Detector::EventFactory;
using QRN8::Utility::Detector::TargetAdjuster;
using QRN8::Utility::Detector::TargetsList;
using QRN8::Utility::Detector::TargetsListHolder;
using QRN8::Utility::Detector::TargetsListManual;

RectangleF rect(double x, double y, double w, double h) {
    RectangleF r;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    return r;
}

// The tests vary x alone, so area().x tells two records of the same id apart. Passing false keeps
// the area as given, without clamping.
TargetAdjuster target(double x) {
    TargetAdjuster record;
    record.setArea(rect(x, 0, 0.1, 0.1), false);
    return record;
}

// "id:state" for each target of a report, in report order.
std::vector<std::string> states(const std::vector<TargetRecord>& report) {
    // State 1 means appeared, 0 normal and 2 disappeared, so 2:1 reads as target 2 has just
    // appeared.
    std::vector<std::string> out;
    for (const TargetRecord& record : report)
        out.push_back(std::to_string(record.id) + ":" + std::to_string(record.state));
    return out;
}

TEST(TargetAdjuster, CropClampsIntoTheUnitSquare) {
    // Clamping works on the edges and not on the size. In the first row the right edge is -0.2 +
    // 0.5 = 0.3, so x becomes 0 and the width 0.3. A rectangle wholly outside collapses onto the
    // nearest border with no width or height: x 1.5 becomes 1 with width 0. The last row already
    // touches the lower border and stays as it is.
    const struct {
        RectangleF in;
        RectangleF out;
    } cases[] = {
        {rect(-0.2, 0.1, 0.5, 0.5), rect(0, 0.1, 0.3, 0.5)},  {rect(1.5, 0.5, 0.3, 0.3), rect(1, 0.5, 0, 0.3)},
        {rect(0.8, 0.8, 0.5, 0.5), rect(0.8, 0.8, 0.2, 0.2)}, {rect(-2, -2, 1, 1), rect(0, 0, 0, 0)},
        {rect(0.2, 1.2, 0.1, 0.1), rect(0.2, 1, 0.1, 0)},     {rect(0, 1, 1, 0), rect(0, 1, 1, 0)},
    };
    for (const auto& c : cases) {
        TargetAdjuster record;
        record.setArea(c.in, true);
        const RectangleF& r = record.area();
        // A tolerance is needed because sums such as -0.2 + 0.5 are not exact in binary.
        EXPECT_NEAR(r.x, c.out.x, 1e-12);
        EXPECT_NEAR(r.y, c.out.y, 1e-12);
        EXPECT_NEAR(r.width, c.out.width, 1e-12);
        EXPECT_NEAR(r.height, c.out.height, 1e-12);
    }
    TargetAdjuster kept;
    // The same rectangle as in the first row, this time with clamping off: the negative x has to
    // survive.
    kept.setArea(rect(-0.2, 0.1, 0.5, 0.5), false);
    EXPECT_DOUBLE_EQ(kept.area().x, -0.2);
}

TEST(TargetAdjuster, ParamsReplaceByNameAndMovesEmptyTheSource) {
    TargetAdjuster record;
    // setParam returns the record, so calls can be chained. The second speed replaces the first
    // although the type changes from number to text, which leaves two parameters.
    record.setParam("speed", 2.5).setParam("speed", "fast").setParam("count", 3);
    ASSERT_EQ(record.parameters().size(), 2u);
    // boost::get throws if another type is held. A string literal converts to bool more readily
    // than to std::string, so this also shows that text is stored as text.
    EXPECT_EQ(boost::get<std::string>(record.parameters().at("speed")), "fast");
    record.setArea(rect(0.5, 0, 0, 0), false);
    // The source gives up its parameters but keeps its area, and it can still be read afterwards.
    TargetAdjuster moved(std::move(record));
    EXPECT_TRUE(record.parameters().empty());
    EXPECT_DOUBLE_EQ(record.area().x, 0.5);
    EXPECT_EQ(moved.parameters().size(), 2u);
    TargetAdjuster assigned;
    assigned.setParam("old", true);
    // Assignment replaces the parameters and does not merge them: old must be gone.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.parameters().count("old"), 0u);
    EXPECT_TRUE(moved.parameters().empty());
}

// Each createEnumerator call closes a frame. A target's state comes from comparing the frame being
// closed with the one before it, so a target that is not added again counts as gone.
TEST(TargetsList, ReportsAppearedNormalAndDisappearedOncePerTarget) {
    FakeTargetFactory host;
    TargetsList list(&host);
    list.addTarget(2, target(0.2));
    list.addTarget(1, target(0.1)); // reports go in id order
    EXPECT_EQ(states(host.take(list.createEnumerator(1))), (std::vector<std::string>{"1:1", "2:1"}));
    TargetAdjuster moved = target(0.25);
    moved.setParam("label", "door");
    list.addTarget(2, moved);
    list.addTarget(3, target(0.3));
    const auto second = host.take(list.createEnumerator(2));
    // Target 1 was not added again and disappears, 2 is in both frames and is normal, and 3 is
    // new.
    EXPECT_EQ(states(second), (std::vector<std::string>{"1:2", "2:0", "3:1"}));
    EXPECT_DOUBLE_EQ(second[1].area.x, 0.25); // the current frame's record wins
    // The fake host puts a type letter before each value: s marks a text here, and i and d mark
    // the integer and double values in the face test.
    EXPECT_EQ(second[1].values.at("label"), "sdoor");
    // Target 1 is no longer listed: a disappearance is reported once and then forgotten.
    EXPECT_EQ(states(host.take(list.createEnumerator(3))), (std::vector<std::string>{"2:2", "3:2"}));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(host.take(list.createEnumerator(4)).empty());
}

// Inside one frame the first record stands and the second add returns false, unlike the later
// frame above, whose record replaces the older one.
TEST(TargetsList, KeepsTheFirstRecordOfAnIdInOneFrame) {
    FakeTargetFactory host;
    TargetsList list(&host);
    EXPECT_TRUE(list.addTarget(5, target(0.1)));
    EXPECT_FALSE(list.addTarget(5, target(0.9)));
    EXPECT_DOUBLE_EQ(host.take(list.createEnumerator(1))[0].area.x, 0.1);
}

TEST(TargetsList, ARefusingHostLeavesTheCycleOpen) {
    FakeTargetFactory host;
    TargetsList list(&host);
    list.addTarget(1, target(0.1));
    host.take(list.createEnumerator(1));
    list.addTarget(2, target(0.2));
    // Two kinds of refusal follow. First the host gives no list at all; then it gives one but
    // rejects a record with state 2, so the list fails halfway.
    host.refuse = true;
    EXPECT_EQ(list.createEnumerator(2), nullptr);
    host.refuse = false;
    host.refusedStates = {2};
    EXPECT_EQ(list.createEnumerator(3), nullptr);
    EXPECT_EQ(host.alive, 1); // the refused list was destroyed, the first is kept
    host.refusedStates.clear();
    // Neither refusal used up a state: 1 is still due as disappeared and 2 as appeared, exactly as
    // if the two failed calls had not been made.
    EXPECT_EQ(states(host.take(list.createEnumerator(4))), (std::vector<std::string>{"1:2", "2:1"}));
}

TEST(TargetsList, ResetReportsEveryKnownTargetAsDisappearedNow) {
    FakeTargetFactory host;
    TargetsList list(&host);
    list.addTarget(4, target(0.4));
    host.take(list.createEnumerator(1));
    // reset takes no time argument, so the report must carry a time of its own. Reading the clock
    // first gives a lower bound to compare with.
    const std::uint64_t before = QRN8::Utility::timeStamp();
    Analytics::ITargetEnumerator* report = list.reset();
    ASSERT_NE(report, nullptr);
    EXPECT_GE(report->GetTimeStamp(), before);
    EXPECT_EQ(states(host.take(report)), std::vector<std::string>{"4:2"});
    EXPECT_TRUE(list.empty());
}

TEST(TargetsListManual, FollowsAddAndRemoveCalls) {
    FakeTargetFactory host;
    TargetsListManual list(&host);
    list.addTarget(7, target(0.7));
    EXPECT_EQ(states(host.take(list.createEnumerator(1))), std::vector<std::string>{"7:1"});
    // Nothing was added between the two reports, yet 7 stays active as normal. In a TargetsList
    // the same calls would report it as disappeared.
    EXPECT_EQ(states(host.take(list.createEnumerator(2))), std::vector<std::string>{"7:0"});
    // Added again while active: normal with the new record, then the old one.
    list.addTarget(7, target(0.75));
    const auto again = host.take(list.createEnumerator(3));
    EXPECT_EQ(states(again), std::vector<std::string>{"7:0"});
    EXPECT_DOUBLE_EQ(again[0].area.x, 0.75);
    // The newer record at 0.75 served one report; the next returns to the 0.7 with which the
    // target became active.
    EXPECT_DOUBLE_EQ(host.take(list.createEnumerator(4))[0].area.x, 0.7);
    EXPECT_TRUE(list.removeTarget(7, target(0.7)));
    // The second removal returns false because the first has already taken the target out.
    EXPECT_FALSE(list.removeTarget(7, target(0.7)));
    EXPECT_EQ(states(host.take(list.createEnumerator(5))), std::vector<std::string>{"7:2"});
    EXPECT_TRUE(host.take(list.createEnumerator(6)).empty());

    // Added and removed in one cycle: reported once as appeared.
    list.addTarget(8, target(0.8));
    list.removeTarget(8, target(0.8));
    EXPECT_EQ(states(host.take(list.createEnumerator(7))), std::vector<std::string>{"8:1"});
    // The removal leaves nothing behind: no 8:2 follows the single 8:1.
    EXPECT_TRUE(host.take(list.createEnumerator(8)).empty());
}

TEST(TargetsListManual, ResetEndsEveryActiveTargetEvenAfterARefusal) {
    FakeTargetFactory host;
    TargetsListManual list(&host);
    list.addTarget(1, target(0.1));
    list.addTarget(2, target(0.2));
    host.take(list.createEnumerator(1));
    host.refuse = true;
    // The host gives no list, so reset returns null, but the targets are marked as ended all the
    // same. The next ordinary report then lists both as disappeared without a single removeTarget
    // call.
    EXPECT_EQ(list.reset(), nullptr);
    host.refuse = false;
    EXPECT_EQ(states(host.take(list.createEnumerator(2))), (std::vector<std::string>{"1:2", "2:2"}));
    EXPECT_TRUE(host.take(list.createEnumerator(3)).empty());
}

// Fixes the event name to Targets, which raised events carry until setEventID replaces it.
class Holder : public TargetsListHolder {
public:
    Holder(PLUGIN::IServiceProvider* provider, EventFactory& factory, const std::string& group)
        : TargetsListHolder(provider, factory, "Targets", group) {}
};

class Holders : public testing::Test {
protected:
    Sender sender;
    FakeEventHost events;
    FakeTargetFactory targets;
    // Holds pointers to sender and events, so it is declared after them: members are built in
    // order and destroyed in reverse, which keeps both alive for as long as the factory.
    EventFactory factory{&sender, &events, nullptr};
};

TEST_F(Holders, RefuseAMissingProviderOrFactory) {
    // A try block is used so that the message can be compared. ADD_FAILURE records a missing
    // exception and lets the test go on to the second case.
    try {
        Holder holder(nullptr, factory, "");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "QRN8::PLUGIN::IServiceProvider is not provided");
    }
    // The provider exists this time but does not hand out the target factory, which has a message
    // of its own.
    targets.offer = false;
    try {
        Holder holder(&targets, factory, "");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "QRN8::Analytics::ITargetEnumeratorFactory is not provided");
    }
}

TEST_F(Holders, RaiseTheReportAsAMomentaryOrPeriodicalEvent) {
    Holder holder(&targets, factory, "group");
    holder.targetsList().addTarget(1, target(0.1));
    // false raises a momentary event, recorded with phase 0; true below raises a periodical one,
    // recorded with phase 3.
    holder.raiseTargets(10, false);
    holder.setEventID("Tracks");
    holder.raiseTargets(20, true);
    const auto raised = events.events();
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].phase, 0u);
    EXPECT_EQ(raised[0].name, "Targets");
    EXPECT_EQ(raised[0].args.at("DetectorsGroup"), "group");
    EXPECT_EQ(raised[0].args.at("TargetList"), "buffer");
    EXPECT_EQ(raised[1].phase, 3u);
    EXPECT_EQ(raised[1].name, "Tracks");
    // Target 1 was not added again before the second raise, so its report shows it as disappeared.
    EXPECT_EQ(states(static_cast<FakeTargets*>(raised[1].buffer)->records()), std::vector<std::string>{"1:2"});
}

TEST_F(Holders, ARefusedEventKeepsTheStatesForTheNextReport) {
    Holder holder(&targets, factory, "");
    holder.targetsList().addTarget(1, target(0.1));
    holder.raiseTargets(10, false);
    // Makes the second raise fail, while those at 10 and 30 go through.
    events.refuseRaise = {1};
    EXPECT_FALSE(holder.raiseTargets(20, false)); // 1 disappears here
    EXPECT_EQ(targets.alive, 1);                  // the refused report was destroyed
    holder.raiseTargets(30, false);
    const auto raised = events.events();
    // The refused raise leaves no event, so index 1 is the one at time 30. It still carries the
    // disappearance that was due at time 20.
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(states(static_cast<FakeTargets*>(raised[1].buffer)->records()), std::vector<std::string>{"1:2"});
}

TEST_F(Holders, FaceTemperatureBecomesATargetWithItsDocument) {
    Holder holder(&targets, factory, "");
    OrlanTest::RecordingLogger log(1);
    // 31 January 2024, 23:59:59.250 UTC.
    const std::uint64_t time = 1706745599250ull;
    QRN8::Utility::addFaceTemperatureEvent(holder, &log, 9, rect(-0.1, 0.2, 0.3, 0.4), 36.6, time,
                                           Analytics::TEMPERATURE_CELSIUS, Analytics::GENDER_FEMALE, 30, "", "yes", "",
                                           "", "", "", "");
    // The same id in the same frame: the first record is kept, so this hotter reading in another
    // unit must leave no trace in the report.
    QRN8::Utility::addFaceTemperatureEvent(holder, &log, 9, rect(0, 0, 1, 1), 40, time, Analytics::TEMPERATURE_KELVIN,
                                           Analytics::GENDER_MALE, 1, "", "", "", "", "", "", "");
    // At level 1 the log stays empty. The test below uses level 0 and gets a line.
    EXPECT_TRUE(log.entries().empty());
    const auto report = targets.take(holder.targetsList().createEnumerator(time));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_DOUBLE_EQ(report[0].area.x, -0.1); // not clamped
    EXPECT_EQ(report[0].values.at("TemperatureUnit"), "i0");
    // Five characters are enough for the letter and 36.6; the digits that may follow a number that
    // is not exact in binary are left open.
    EXPECT_EQ(report[0].values.at("TemperatureValue").substr(0, 5), "d36.6");

    Json::Value document;
    // substr(1) drops the type letter, which is not part of the JSON text.
    std::istringstream text(report[0].values.at("json").substr(1));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &document, nullptr));
    EXPECT_EQ(document["Id"].asUInt(), 9u);
    EXPECT_EQ(document["EventClass"].asString(), "FaceEvent");
    // The event spans one second on either side of the given time. The end, 23:59:59.250 plus one
    // second, also crosses into the next day and month.
    EXPECT_EQ(document["BeginTime"].asString(), "20240131T235958.250000");
    EXPECT_EQ(document["EndTime"].asString(), "20240201T000000.250000");
    const Json::Value& face = document["Hypotheses"][0];
    // Of the text arguments just yes was not empty, and it became Glasses. Empty ones add no
    // member.
    EXPECT_EQ(face.getMemberNames(), (std::vector<std::string>{"Age", "BestTime", "Gender", "Glasses", "Rectangle",
                                                               "TemperatureUnit", "TemperatureValue"}));
    EXPECT_EQ(face["BestTime"].asString(), "20240131T235959.250000");
    EXPECT_EQ(face["Gender"].asInt(), 2);
    // The array starts with x, unclamped as in the target's area, and ends with the height at
    // index 3.
    EXPECT_DOUBLE_EQ(face["Rectangle"][0].asDouble(), -0.1);
    EXPECT_DOUBLE_EQ(face["Rectangle"][3].asDouble(), 0.4);
}

TEST_F(Holders, FaceLogLineAtDebugLevel) {
    Holder holder(&targets, factory, "");
    OrlanTest::RecordingLogger log(0);
    // The images are given as texts of 4 and 5 bytes, and the line shows faceImg=4 and fullImg=5:
    // lengths are logged, not contents. Sizes and temperature are exact in binary, so they print
    // without stray digits.
    QRN8::Utility::addFaceTemperatureEvent(holder, &log, 3, rect(0.5, 0.25, 0.125, 0.5), 37.5, 1000,
                                           Analytics::TEMPERATURE_CELSIUS, Analytics::GENDER_UNKNOWN, 0, "", "", "", "",
                                           "", "face", "full!");
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].function, "QRN8::Utility::addFaceTemperatureEvent");
    EXPECT_EQ(log.entries()[0].text, " reporting face temp: id=3 ts=" + QRN8::Utility::timestampToString(1000) +
                                         " rect={l=0.5,t=0.25, w=:0.125, h=0.5} temp=37.5 faceImg=4 fullImg=5");
}

} // namespace AnalyticsTest
