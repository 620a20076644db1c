// Detector events as the host sees them: the calls, phases, arguments and the
// commit or cancel of each event, with a host that refuses as a real one may.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "EventRaising.h"
#include "FakeHost.h"
#include "RecordingLogger.h"
#include "TimeStamp.h"

namespace AnalyticsTest {

using QRN8::Utility::Detector::EventFactory;
using QRN8::Utility::Detector::EventRaiserPtr;
using QRN8::Utility::Detector::VexaEventFactory;

class Events : public testing::Test {
protected:
    Sender sender;
    FakeEventHost host;
    OrlanTest::RecordingLogger log;
    EventFactory factory{&sender, &host, &log};
};

TEST(Uuid, IsARandomVersionFourUuidInLowercase) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = QRN8::Utility::makeUuid();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(Events, MomentaryAndPeriodicalCarryTheGroupAndCommitWhenReleased) {
    EventRaiserPtr momentary = factory.RaiseImmediateEvent("Motion", 1000, "zone");
    ASSERT_TRUE(momentary);
    EXPECT_EQ(momentary->set("Level", 3), 0);
    EXPECT_TRUE(host.events()[0].end.empty());
    momentary.reset();
    factory.RaisePeriodicalEvent("State", 2000, "");

    const auto events = host.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, 3u);
    EXPECT_EQ(events[0].time, 1000u);
    EXPECT_EQ(events[0].sender, &sender);
    EXPECT_EQ(events[0].args, (std::map<std::string, std::string>{{"DetectorsGroup", "zone"}, {"Level", "3"}}));
    EXPECT_EQ(events[0].end, "commit");
    EXPECT_EQ(events[1].phase, 0u);
    EXPECT_TRUE(events[1].args.empty());
    EXPECT_EQ(events[1].end, "commit");
    // Only the momentary event logs, at debug level.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Raising Momentary event 'Motion', time = " +
                                                    QRN8::Utility::timestampToString(1000)});
}

TEST_F(Events, MomentaryLineNeedsADebugLogger) {
    log.setLevel(1);
    factory.RaiseImmediateEvent("Motion", 1000, "");
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(Events, TwoPhaseOccurrencesKeepTheirUuidPerNameAndSubName) {
    factory.RaiseTwoPhaseEvent("Alarm", true, 1, "", "g");
    EXPECT_FALSE(factory.RaiseTwoPhaseEvent("Alarm", true, 2, "", "g")); // already open
    factory.RaiseTwoPhaseEvent("Alarm", true, 3, "left", "");
    factory.RaiseTwoPhaseEvent("Alarm", false, 4, "", "g");
    EXPECT_FALSE(factory.RaiseTwoPhaseEvent("Alarm", false, 5, "", "g")); // not open
    factory.RaiseTwoPhaseEvent("Alarm", true, 6, "", "");

    const auto events = host.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].phase, 1u);
    EXPECT_EQ(events[2].phase, 2u);
    EXPECT_EQ(events[0].args.at("EventUuid"), events[2].args.at("EventUuid"));
    EXPECT_NE(events[0].args.at("EventUuid"), events[1].args.at("EventUuid"));
    EXPECT_NE(events[0].args.at("EventUuid"), events[3].args.at("EventUuid"));
    EXPECT_EQ(events[1].name, "Alarm"); // the sub-name travels as an argument
    EXPECT_EQ(events[1].args.at("EventSubName"), "left");
    EXPECT_EQ(events[0].args.count("EventSubName"), 0u);
    EXPECT_EQ(events[0].args.at("DetectorsGroup"), "g");
    EXPECT_EQ(events[3].args.count("DetectorsGroup"), 0u);
    EXPECT_TRUE(log.contains("Begin TwoPhaseEvent 'Alarm.left', time = "));
    EXPECT_TRUE(log.contains("End TwoPhaseEvent 'Alarm', time = "));
    EXPECT_EQ(log.entries()[0].function, "QRN8::Utility::Detector::EventFactory::RaiseTwoPhaseEvent");
}

TEST_F(Events, ResetEndsEveryOpenOccurrenceInKeyOrderAtOneTime) {
    factory.RaiseTwoPhaseEvent("B", true, 1, "", "g");
    factory.RaiseTwoPhaseEvent("A", true, 1, "y", "g");
    factory.RaiseTwoPhaseEvent("A", true, 1, "x", "g");
    factory.reset();
    factory.reset();

    const auto events = host.events();
    ASSERT_EQ(events.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {{"A", "x"}, {"A", "y"}, {"B", ""}};
    for (std::size_t i = 0; i < 3; ++i) {
        const EventRecord& end = events[3 + i];
        EXPECT_EQ(end.phase, 2u);
        EXPECT_EQ(end.name, expected[i].first);
        EXPECT_EQ(end.args.count("EventSubName") ? end.args.at("EventSubName") : "", expected[i].second);
        EXPECT_EQ(end.args.count("DetectorsGroup"), 0u);
        EXPECT_EQ(end.time, events[3].time);
        EXPECT_EQ(end.end, "commit");
    }
    EXPECT_EQ(events[3].args.at("EventUuid"), events[2].args.at("EventUuid"));
    EXPECT_EQ(log.count(", by reset calling"), 3u);
}

// reset runs in a detector's Stop, so a host's null (or a raiser without adjuster) never leaves it: the other ends
// go, and a later reset repeats only the undelivered one.
TEST_F(Events, RefusedResetEndThrowsNothingAndALaterResetRepeatsOnlyTheUndelivered) {
    factory.RaiseTwoPhaseEvent("A", true, 1, "", "");
    factory.RaiseTwoPhaseEvent("B", true, 1, "", "");
    factory.RaiseTwoPhaseEvent("C", true, 1, "", "");
    host.refuseRaise = {4}; // the end of B
    EXPECT_NO_THROW(factory.reset());
    EXPECT_TRUE(log.contains("End TwoPhaseEvent 'B' not raised: no raiser"));
    host.noAdjuster = true;
    EXPECT_NO_THROW(factory.reset());
    host.noAdjuster = false;
    factory.reset();
    factory.reset();

    std::vector<std::string> ends;
    for (const EventRecord& event : host.events())
        if (event.phase == 2)
            ends.push_back(event.name + ":" + event.end);
    EXPECT_EQ(ends, (std::vector<std::string>{"A:commit", "C:commit", "B:cancel", "B:commit"}));
}

TEST_F(Events, HostRefusalsGiveEmptyPointersAndAnEndStillFollowsARefusedBegin) {
    host.refuseRaise = {0, 1, 2};
    EXPECT_FALSE(factory.RaiseImmediateEvent("M", 1, ""));
    EXPECT_FALSE(factory.RaisePeriodicalEvent("P", 1, ""));
    EXPECT_FALSE(factory.RaiseTwoPhaseEvent("T", true, 1, "", ""));
    EXPECT_FALSE(factory.RaiseTwoPhaseEvent("T", true, 2, "", "")); // counts as open
    EXPECT_TRUE(factory.RaiseTwoPhaseEvent("T", false, 3, "", ""));
    ASSERT_EQ(host.events().size(), 1u);
    EXPECT_EQ(host.events()[0].phase, 2u);

    host.noAdjuster = true;
    EXPECT_FALSE(factory.RaiseImmediateEvent("M", 4, ""));
    EXPECT_EQ(host.events().back().end, "cancel");
}

TEST_F(Events, RefusedArgumentCancelsTheEventButLaterArgumentsStillPass) {
    host.refusedArgs = {"Speed"};
    EventRaiserPtr raiser = factory.RaiseImmediateEvent("M", 1, "");
    EXPECT_EQ(raiser->set("Speed", 2.5), 6);
    EXPECT_EQ(raiser->set("Plate", std::string("AB123")), 0);
    EXPECT_EQ(raiser->set("Lane", "left"), 0);
    raiser.reset();
    const EventRecord event = host.events()[0];
    EXPECT_EQ(event.argOrder, (std::vector<std::string>{"Speed", "Plate", "Lane"}));
    EXPECT_EQ(event.end, "cancel");
}

TEST_F(Events, VisualArgumentsReachTheirSetters) {
    EventRaiserPtr raiser = factory.RaiseImmediateEvent("M", 1, "");
    raiser->set("R", static_cast<IRectangleEnumerator*>(nullptr));
    raiser->set("K", static_cast<IMask*>(nullptr));
    raiser->set("L", static_cast<IPolylineEnumerator*>(nullptr));
    raiser->set("F", true);
    raiser.reset();
    EXPECT_EQ(host.events()[0].args, (std::map<std::string, std::string>{
                                         {"F", "true"}, {"K", "mask"}, {"L", "polylines"}, {"R", "rectangles"}}));
}

TEST_F(Events, RaiserThreadsCommitOnTheReleasingThread) {
    EventRaiserPtr raiser = factory.RaiseImmediateEvent("M", 1, "");
    std::thread other([moved = std::move(raiser)]() mutable {
        moved->set("Where", "other");
        moved.reset();
    });
    other.join();
    EXPECT_EQ(host.events()[0].end, "commit");
}

class VexaEvents : public Events {
protected:
    VexaEventFactory vexa{&sender, &host, &log};
};

TEST_F(VexaEvents, EndRepeatsTheBeginsOfTheOtherOpenOccurrencesAfterIt) {
    vexa.RaiseTwoPhaseEvent("A", true, 1, "", "g");
    vexa.RaiseTwoPhaseEvent("B", true, 2, "s", "g");
    vexa.RaiseTwoPhaseEvent("C", true, 3, "", "g");
    vexa.RaiseTwoPhaseEvent("C", false, 10, "", "g");
    vexa.RaiseTwoPhaseEvent("A", false, 20, "", "g");

    const auto events = host.events();
    ASSERT_EQ(events.size(), 8u);
    // End of C, then begins of A and B with their first UUIDs and the end's time.
    EXPECT_EQ(events[3].name, "C");
    EXPECT_EQ(events[3].phase, 2u);
    EXPECT_EQ(events[4].name, "A");
    EXPECT_EQ(events[4].phase, 1u);
    EXPECT_EQ(events[4].time, 10u);
    EXPECT_EQ(events[4].args.at("EventUuid"), events[0].args.at("EventUuid"));
    EXPECT_EQ(events[4].args.count("DetectorsGroup"), 0u);
    EXPECT_EQ(events[5].name, "B");
    EXPECT_EQ(events[5].args.at("EventSubName"), "s");
    // Ending A repeats B only.
    EXPECT_EQ(events[6].name, "A");
    EXPECT_EQ(events[7].name, "B");
    EXPECT_EQ(events[7].args.at("EventUuid"), events[1].args.at("EventUuid"));
    EXPECT_EQ(host.endOrder()[3], 3u); // the end is committed first
    EXPECT_TRUE(log.contains("[My] Begin TwoPhaseEvent 'B.s'"));
    EXPECT_TRUE(log.contains("Reset TwoPhaseEvent 'B', time = "));
    for (const EventRecord& event : events)
        EXPECT_EQ(event.end, "commit");
}

TEST_F(VexaEvents, ResetEndsAllWithoutRepeatingAndSecondBeginRepeatsNothing) {
    vexa.RaiseTwoPhaseEvent("A", true, 1, "", "");
    EXPECT_FALSE(vexa.RaiseTwoPhaseEvent("A", true, 2, "", ""));
    EXPECT_FALSE(vexa.RaiseTwoPhaseEvent("X", false, 2, "", ""));
    vexa.RaiseTwoPhaseEvent("B", true, 1, "", "");
    vexa.reset();
    const auto events = host.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].phase, 2u);
    EXPECT_EQ(events[3].phase, 2u);
}

TEST_F(VexaEvents, RefusedRepeatDeliversWhatWasMadeAndReturnsEmpty) {
    vexa.RaiseTwoPhaseEvent("A", true, 1, "", "");
    vexa.RaiseTwoPhaseEvent("B", true, 1, "", "");
    vexa.RaiseTwoPhaseEvent("C", true, 1, "", "");
    host.refuseRaise = {5}; // the repeated begin of B
    EXPECT_FALSE(vexa.RaiseTwoPhaseEvent("C", false, 9, "", ""));
    const auto events = host.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3].end, "commit");
    EXPECT_EQ(events[4].name, "A");
    EXPECT_EQ(events[4].end, "commit");
}

} // namespace AnalyticsTest
