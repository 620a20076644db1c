/*
 * Checks the figures kept about a video stream and how they reach the log and the host. Frame
 * tests set clock and timestamp by hand, so the reports can be compared as whole strings. Packet
 * and connection counters pass name and value pairs to a callback. StatisticReporter stores such
 * pairs and sends them out from a timer on an io_context; the tests run that context one handler
 * at a time, which lets them look at the state between two reports and destroy the reporter at
 * chosen moments.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "RecordingLogger.h"
#include "Statistics.h"

using OrlanTest::RecordingLogger;
using namespace QRN8::Utility;

namespace {

// Bit 56 marks a stamp as relative. The rest is milliseconds, so RELATIVE + 1500 prints as
// 00:00:01.500000, while the raw number in the report still includes the mark.
const std::uint64_t RELATIVE = 0x0100000000000000ull;
// Milliseconds since the Unix epoch: 2020-09-13 12:26:40 UTC.
const std::uint64_t START = 1600000000000ull;

// A frame counter on a hand-driven clock that logs to a recording logger.
class Frames : public FramesStatistic {
public:
    // Both callbacks capture this, so the object has to stay where it was built. The clock returns
    // whatever now holds at the time of the call.
    explicit Frames(QRN8::ILogger* logger) : FramesStatistic("video"), logger_(logger) {
        setClock([this] { return now; });
        setUpdateStatistic(
            [this](const std::string& name, const std::string& value) { updates.emplace_back(name, value); });
    }
    // Plays one frame that arrives at one time and carries another as its stamp. Both are set
    // before onFrame, which reads them.
    void frame(std::uint64_t at, std::uint64_t stamp, unsigned int size = 100, bool key = false) {
        now = at;
        timestamp = stamp;
        onFrame(size, key);
    }
    std::uint32_t periodFrames() const { return reportFramesPeriod; }
    std::uint32_t periodSeconds() const { return reportSecondsPeriod; }
    std::uint32_t frames() const { return frameCounter; }

    std::uint64_t now = 0;
    std::vector<std::pair<std::string, std::string>> updates;

private:
    // May return null; the tests use that to check counting and rate updates without a log.
    QRN8::ILogger* getLogger() override { return logger_; }
    QRN8::ILogger* logger_;
};

// Adds its text to the end of a report, where "pt=96" is then expected.
class Extra : public Frames {
public:
    using Frames::Frames;

private:
    std::string getAdditionalInfo() const override { return "pt=96"; }
};

// Frame numbers (from 1) whose onFrame wrote a report.
std::vector<int> reportedFrames(int count, std::uint64_t interval) {
    RecordingLogger sink;
    Frames frames(&sink);
    std::vector<int> reported;
    for (int i = 1; i <= count; ++i) {
        // A report is noticed by the log growing during the call. Clock and stamp advance
        // together, so either kind of interval sees the same time.
        std::size_t before = sink.entries().size();
        frames.frame(START + (i - 1) * interval, START + (i - 1) * interval);
        if (sink.entries().size() != before)
            reported.push_back(i);
    }
    return reported;
}

// A host that records what it is told. It offers both the handler and the statistic contract,
// through which a reporter given this host can find ReportStatistic.
struct Host : QRN8::GDRV::IAsyncDeviceChannelHandler, QRN8::GDRV::IChannelStatistic {
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::IAsyncDeviceChannelHandler, QRN8::IContract>,
                                     QRN8::GDRV::IChannelStatistic>(this, name);
    }
    void Failed(QRN8::IContract*, long) override {}
    void Started(QRN8::IContract*) override {}
    void Stopped(QRN8::IContract*) override {}
    void SignalLost(QRN8::IContract*, long) override {}
    // The text is copied by its length. onReport comes last, so a report is already recorded when
    // the callback destroys the reporter that is sending it.
    void ReportStatistic(QRN8::IContract* sender, const char* text, unsigned int length) override {
        senders.push_back(sender);
        reports.emplace_back(text, length);
        if (onReport)
            onReport();
    }
    std::vector<QRN8::IContract*> senders;
    std::vector<std::string> reports;
    std::function<void()> onReport;
};

// Takes the LoggerOwner base on purpose: the log prefix shows the address of that part, which can
// differ from the address of the whole object.
std::string prefixOf(const QRN8::LoggerOwner* owner) {
    std::ostringstream out;
    out << "[" << static_cast<const void*>(owner) << "]";
    return out.str();
}

const std::chrono::milliseconds SHORT(1);

} // namespace

// The stamp is 500 ms behind the clock, which gives tT=0.500. The fields d, dT, dF and dFps need
// an earlier report and are missing here.
TEST(FramesStatistic, FirstReportHasNothingToCompareWith) {
    RecordingLogger sink;
    Frames frames(&sink);
    frames.frame(START, START - 500, 1200, true);
    auto entries = sink.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 0);
    EXPECT_EQ(entries[0].function, "QRN8::Utility::FramesStatistic::onFrame");
    EXPECT_EQ(entries[0].text,
              "Reported 1 video frames. t=2020-Sep-13 12:26:39.500000/1599999999500 tT=0.500 size=1200 key ");
}

// Frames 1 and 1001 report. Between them lie 1000 frames at 40 ms, so d and dT are 40 s, dF is
// 1000 and the rate is 1000 / 40 = 25. The last frame has size 0, and its report has no size
// field.
TEST(FramesStatistic, LaterReportsCompareWithTheLastOne) {
    RecordingLogger sink;
    Extra frames(&sink);
    for (int i = 0; i <= 1000; ++i)
        frames.frame(START + i * 40, START + i * 40 - 20, i == 1000 ? 0 : 100);
    auto texts = sink.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Reported 1001 video frames. t=2020-Sep-13 12:27:19.980000/1600000039980 tT=0.020 d=40.000 "
                        "dT=40.000 dF=1000 dFps=25.000000 pt=96");
}

// At 40 ms a thousand frames take 40 s, so the count is reached first. At 200 ms the 90 s are
// reached first, after 450 frames, hence reports at 1, 451 and 901.
TEST(FramesStatistic, ReportsComeEveryThousandFramesOrNinetySeconds) {
    EXPECT_EQ(reportedFrames(2001, 40), (std::vector<int>{1, 1001, 2001}));
    EXPECT_EQ(reportedFrames(901, 200), (std::vector<int>{1, 451, 901}));
}

// The change of stamp kind forces a report on the third frame, long before either period is over.
// The fourth frame is absolute like the third and stays quiet. Relative stamps give no tT, as they
// cannot be compared with the clock.
TEST(FramesStatistic, SwitchFromRelativeToAbsoluteStampsReports) {
    RecordingLogger sink;
    Frames frames(&sink);
    frames.frame(START, RELATIVE + 1500);
    frames.frame(START + 40, RELATIVE + 1540);
    ASSERT_EQ(sink.texts().size(), 1u);
    EXPECT_EQ(sink.texts()[0], "Reported 1 video frames. t=00:00:01.500000/72057594037929436 relative size=100 ");
    frames.frame(START + 80, START + 80);
    ASSERT_EQ(sink.texts().size(), 2u);
    // d compares absolute stamps only.
    EXPECT_EQ(sink.texts()[1].find(" d="), std::string::npos);
    frames.frame(START + 120, START + 120);
    EXPECT_EQ(sink.texts().size(), 2u);
}

// The rate follows the clock, not the stamps, which stand still here. One frame after 11000 ms
// gives 1 / 11 = 0.090909, and 1 ms less gives no update yet.
TEST(FramesStatistic, FrameRateIsMeasuredFromElevenSeconds) {
    const struct {
        std::uint64_t second;
        bool measures;
    } cases[] = {{10999, false}, {11000, true}};
    for (const auto& c : cases) {
        Frames frames(nullptr);
        frames.frame(START, START);
        frames.frame(START + c.second, START);
        if (!c.measures) {
            EXPECT_TRUE(frames.updates.empty());
            continue;
        }
        ASSERT_EQ(frames.updates.size(), 1u);
        EXPECT_EQ(frames.updates[0].first, "drv_fps");
        EXPECT_EQ(frames.updates[0].second, "0.090909");
    }

    Frames steady(nullptr);
    // The last of the 276 frames comes at 275 * 40 = 11000 ms, so 275 frames over 11 s make 25.
    for (int i = 0; i < 276; ++i)
        steady.frame(START + i * 40, START);
    ASSERT_EQ(steady.updates.size(), 1u);
    EXPECT_EQ(steady.updates[0].second, "25.000000");
}

// A zero argument keeps the present period, here the defaults of 1000 frames and 90 s. The counter
// restarts in any case, so the next frame reports as the first one again.
TEST(FramesStatistic, ResetKeepsPeriodsUnlessGiven) {
    RecordingLogger sink;
    Frames frames(&sink);
    frames.frame(START, START);
    frames.frame(START + 40, START + 40);
    frames.resetFrameCounter(0, 0);
    EXPECT_EQ(frames.frames(), 0u);
    EXPECT_EQ(frames.periodFrames(), 1000u);
    EXPECT_EQ(frames.periodSeconds(), 90u);
    // A stamp of 0 leaves both t and tT out of the report.
    frames.frame(START + 80, 0);
    ASSERT_EQ(sink.texts().size(), 2u);
    EXPECT_EQ(sink.texts()[1], "Reported 1 video frames. size=100 ");

    frames.resetFrameCounter(3, 5);
    EXPECT_EQ(frames.periodFrames(), 3u);
    EXPECT_EQ(frames.periodSeconds(), 5u);
}

// The first frame counts as the last report even though nobody could log it. Against it, the fifth
// frame gives d=0.160 and dF=4; the clock has moved 200 ms, so dFps is 4 / 0.2 = 20.
TEST(FramesStatistic, WithoutLoggerTheBookkeepingStillAdvances) {
    Frames frames(nullptr);
    for (int i = 0; i < 5; ++i)
        frames.frame(START + i * 40, START + i * 40);
    // Moves the clock 40 ms past the last frame, which is where tT=0.040 comes from.
    frames.now = START + 200;
    EXPECT_EQ(frames.getFramesStatistic(frames.now, 0, false),
              "Reported 5 video frames. t=2020-Sep-13 12:26:40.160000/1600000000160 tT=0.040 d=0.160 dT=0.200 dF=4 "
              "dFps=20.000000 ");
}

// Lost packets are passed on as given, with equal values repeated and not merged, whereas
// connection starts are counted up by the object itself.
TEST(PacketAndConnectionStatistics, PassTheirFiguresOn) {
    std::vector<std::pair<std::string, std::string>> updates;
    auto record = [&](const std::string& name, const std::string& value) { updates.emplace_back(name, value); };

    PacketsStatistic packets;
    packets.updateLostPackets(7); // no callback yet: dropped
    packets.setUpdateStatistic(record);
    packets.updateLostPackets(3);
    packets.updateLostPackets(3);

    ConnectsStatistic connects(record);
    connects.onConnectionStart();
    connects.onConnectionStart();
    // An empty callback is accepted; the call must not try to invoke it.
    ConnectsStatistic silent{StatisticUpdate()};
    silent.onConnectionStart();

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"drv_lost_packets", "3"}, {"drv_lost_packets", "3"}, {"drv_reconects", "1"}, {"drv_reconects", "2"}};
    EXPECT_EQ(updates, expected);
}

// The latest value of a name wins, names come out sorted, and an empty value is left out. The
// host's text is the same list as the log's, wrapped in braces.
TEST(StatisticReporter, ReportsLatestValuesToLogAndHost) {
    boost::asio::io_context io;
    RecordingLogger sink;
    Host host;
    // The cast settles which base supplies the IContract pointer; the host must get this same
    // pointer back as sender.
    QRN8::IContract* source = static_cast<QRN8::GDRV::IChannelStatistic*>(&host);
    StatisticReporter reporter(&sink, &host, source, io, SHORT);
    reporter.updateStatistic("drv_reconects", "1");
    reporter.updateStatistic("drv_fps", "25.000000");
    reporter.updateStatistic("drv_reconects", "2");
    reporter.updateStatistic("drv_lost_packets", "");
    reporter.updateStatistic("custom", "x");

    // Blocks until the timer's handler has run, so the report is complete on return.
    ASSERT_EQ(io.run_one(), 1u);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0], "{\"custom\"=x, \"drv_fps\"=25.000000, \"drv_reconects\"=2}");
    EXPECT_EQ(host.senders[0], source);
    auto entries = sink.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_EQ(entries[0].function, "QRN8::Utility::StatisticReporter::onTimer");
    EXPECT_EQ(entries[0].text,
              prefixOf(&reporter) + " Statistic: \"custom\"=x, \"drv_fps\"=25.000000, \"drv_reconects\"=2");

    // The frame rate is reported once; the other values stay.
    ASSERT_EQ(io.run_one(), 1u);
    ASSERT_EQ(host.reports.size(), 2u);
    EXPECT_EQ(host.reports[1], "{\"custom\"=x, \"drv_reconects\"=2}");
}

// The second round shows that the timer is armed again after an empty one, and that a name with an
// empty value alone still counts as nothing.
TEST(StatisticReporter, NothingToReportMeansNoLineAndNoHostCall) {
    boost::asio::io_context io;
    RecordingLogger sink;
    Host host;
    StatisticReporter reporter(&sink, &host, nullptr, io, SHORT);
    ASSERT_EQ(io.run_one(), 1u);
    reporter.updateStatistic("drv_lost_packets", "");
    ASSERT_EQ(io.run_one(), 1u);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_TRUE(sink.entries().empty());
}

// The log line does not depend on a host being there.
TEST(StatisticReporter, WithoutHostStatisticsOnlyTheLineIsWritten) {
    boost::asio::io_context io;
    RecordingLogger sink;
    StatisticReporter reporter(&sink, nullptr, nullptr, io, SHORT);
    reporter.updateStatistic("drv_reconects", "1");
    ASSERT_EQ(io.run_one(), 1u);
    EXPECT_EQ(sink.texts().size(), 1u);
}

TEST(StatisticReporter, CompletionQueuedAtDestructionLeavesTheReporterAlone) {
    boost::asio::io_context io;
    RecordingLogger sink;
    Host host;
    // A zero period has the wait complete at once, so its completion is queued
    // behind the posted destruction.
    auto reporter = std::make_unique<StatisticReporter>(&sink, &host, nullptr, io, std::chrono::milliseconds(0));
    reporter->updateStatistic("drv_fps", "1.000000");
    boost::asio::post(io, [&] { reporter.reset(); });
    // Runs the destruction and the completion waiting behind it. The limit of three keeps a timer
    // that went on re-arming itself from holding the loop forever.
    for (int i = 0; i < 3 && io.run_one() == 1;)
        ++i;
    EXPECT_EQ(reporter, nullptr);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_TRUE(sink.entries().empty());
    EXPECT_EQ(io.run_one(), 0u); // nothing re-armed
}

// The reporter is gone when ReportStatistic returns to it, so onTimer may not touch its members
// after that call, nor may a new wait be left behind.
TEST(StatisticReporter, HostMayDestroyTheReporterFromItsReport) {
    boost::asio::io_context io;
    RecordingLogger sink;
    Host host;
    auto reporter = std::make_unique<StatisticReporter>(&sink, &host, nullptr, io, SHORT);
    host.onReport = [&] { reporter.reset(); };
    reporter->updateStatistic("drv_reconects", "1");
    ASSERT_EQ(io.run_one(), 1u);
    EXPECT_EQ(reporter, nullptr);
    EXPECT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(io.run_one(), 0u);
}

TEST(StatisticReporter, DestructionEndsTheReports) {
    boost::asio::io_context io;
    RecordingLogger sink;
    Host host;
    {
        // No period is given, so the default applies. The inner scope destroys the reporter before
        // the context runs.
        StatisticReporter reporter(&sink, &host, nullptr, io);
        reporter.updateStatistic("drv_reconects", "1");
    }
    // The default 30 s wait was cancelled: its completion runs at once and reports nothing.
    EXPECT_EQ(io.run_one(), 1u);
    EXPECT_EQ(io.run_one(), 0u);
    EXPECT_TRUE(host.reports.empty());
}
