// Recordings of an ONVIF storage device: the conversions without a network, the event search against the fake
// device's scripted history, and the replay against the fake device with gst-rtsp-server's ONVIF replay peer.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include <boost/any.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "DynamicStreamFilter.h"
#include "ErrorCodes.h"
#include "FilterInfo.h"
#include "HttpMessages.h"
#include "PlaybackTestKit.h"
#include "RecordingLogger.h"
#include "RtpReceptionStats.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "TimeStamp.h"
#include "WaitUntil.h"
#include "onvif/ModuleSettings.h"
#include "onvif/RecordingPlayback.h"
#include "onvif/RecordingSearch.h"
#include "onvif/ReplayTracks.h"
#include "onvif/generic/Device.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

#include "PeerProcess.h"
#include "RecordingFrameFactory.h"
#include "RtspPeers.h"

using OnvifFake::FakeDevice;
using OnvifFake::World;

namespace {

// Ranges as the host copies them: recording, track, begin, end.
struct FoundRange {
    std::string recording, track;
    std::uint64_t begin, end;
    // Compares all four fields, so a whole list of ranges can be checked in one expectation.
    bool operator==(const FoundRange& o) const {
        return recording == o.recording && track == o.track && begin == o.begin && end == o.end;
    }
};
// Lets a failed expectation print a range as "R1/VIDEO001 [begin, end]".
std::ostream& operator<<(std::ostream& out, const FoundRange& r) {
    return out << r.recording << "/" << r.track << " [" << r.begin << ", " << r.end << "]";
}

// Keeps what a search reports so that the test thread can wait for it. The order of the reports
// goes to the report log, while the contents of the ranges are held here under a mutex of their
// own, since the callbacks may come from another thread.
class SearchHandler : public DriverTest::ContractOf<QRN8::GDRV::IRecordingSearchHandler>, public DriverTest::ReportLog {
public:
    void Finished(QRN8::IContract* source, long code) override { add("Finished", source, code); }
    void RecordingRangeFound(QRN8::IContract* source, QRN8::GDRV::Storage::IRecordingRange* range) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // The texts and times are copied out of the tracks during the call, and the range
            // pointer itself is not kept.
            auto* tracks = range->GetTracks();
            // The walk is reset first, and MoveNext has to succeed before GetCurrent is used for
            // the first track.
            tracks->Reset();
            while (tracks->MoveNext())
                ranges_.push_back({range->GetRecordingId(), tracks->GetCurrent()->GetTrackId(),
                                   tracks->GetCurrent()->GetTimeRange()->start,
                                   tracks->GetCurrent()->GetTimeRange()->end});
        }
        // Reported only after the range is stored and the lock released: a test woken by the log
        // finds the range in ranges(), and the two locks are not held together.
        add("Range", source);
    }
    // Returns a copy made under the lock, so a test can read it while the search still reports.
    std::vector<FoundRange> ranges() const {
        std::lock_guard<std::mutex> guard(lock_);
        return ranges_;
    }

private:
    mutable std::mutex lock_;
    std::vector<FoundRange> ranges_;
};

// The model name and the version have to agree with the "FC-G" and "1.0" that Lab gives to the
// device.
QRN8::GDRV::DeviceInfo deviceType() {
    QRN8::GDRV::DeviceInfo type;
    type.models.push_back({"Orlan", "FC-G", {"1.0"}, false});
    QRN8::GDRV::VideoSourceRef source;
    source.streamings = {"main"};
    type.videoSources.push_back(source);
    type.properties["generic"] = QRN8::GDRV::PropertyBool();
    type.properties["overrideServiceAddress"] = QRN8::GDRV::PropertyBool();
    return type;
}

// The module logger, a generic device connected to a fake device with search and replay services.
struct Lab {
    // The fake device exists before this body runs, so its port is known. The logger is assigned
    // before the device is made, because the device is given the module's logger in its
    // constructor. Connecting is asynchronous; a test must check `connected` before it uses the
    // device.
    explicit Lab(const std::string& extra) : fake(World::fromJsonText(world(extra))) {
        OnvifUtil::ModuleSettings::instance().assign(nullptr, &log, nullptr);
        driver.devices.push_back(deviceType());
        // The device gets the address of this vector element. A later push_back could move the
        // element, so the list is filled before this line and left alone afterwards.
        const auto& t = driver.devices[0];
        device.reset(new OnvifUtil::Generic::Device(&deviceHandler, &t, "FC-G", "1.0", &driver,
                                                    OnvifUtil::ModuleSettings::instance().logger()));
        // Host, port, user and password in one text, separated by colons; the user is the one that
        // world() sets up.
        device->Connect(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
        connected = deviceHandler.waitFor("Connected");
    }
    // The device goes first, while the fake device and the log still exist. It is ended by
    // Destroy, so the pointer is released rather than left to the delete of unique_ptr. The module
    // settings let go of the log last, before the member itself is destroyed.
    ~Lab() {
        if (device) {
            device->Disconnect();
            device.release()->Destroy();
        }
        OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr);
    }
    // The closing brace is added after `extra`, so an addition has to begin with a comma, as
    // history() does, or be empty.
    static std::string world(const std::string& extra) {
        return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
            "services": ["device", "media2", "deviceio", "search", "replay"],
            "videoSources": [{"token": "vs0"}],
            "videoSourceConfigurations": [{"token": "vsc0", "name": "VSC0", "sourceToken": "vs0"}],
            "videoEncoderConfigurations": [{"token": "vec0", "name": "E0"}],
            "profiles": [{"token": "A", "name": "A", "videoSourceConfiguration": "vsc0",
                          "videoEncoderConfiguration": "vec0", "streamUri": "rtsp://127.0.0.1:1/a"}])" +
               extra + "}";
    }
    // Commands are filtered by a name with its service in front, such as "search/FindEvents";
    // details() below takes the bare operation name.
    std::vector<OnvifFake::Command> commands(const std::string& operation) const {
        std::vector<OnvifFake::Command> out;
        for (const auto& c : fake.commands())
            if (c.operation == operation)
                out.push_back(c);
        return out;
    }
    // Only requests answered with 200 count. A refused attempt leaves no entry, which is how a
    // test sees the transport that was accepted and not the one tried before it.
    std::vector<std::string> details(const std::string& operation) const {
        std::vector<std::string> out;
        for (const auto& r : fake.requests())
            if (r.operation == operation && r.status == 200)
                out.push_back(r.detail);
        return out;
    }

    // Declared first and so destroyed last: the other members can still log while they end.
    OrlanTest::RecordingLogger log{0};
    QRN8::GDRV::DriverInfo driver;
    DriverTest::DeviceHandler deviceHandler;
    FakeDevice fake;
    std::unique_ptr<OnvifUtil::Generic::Device> device;
    bool connected = false;
};

const std::uint64_t T0 = 1767225600000ULL; // 2026-01-01T00:00:00Z

// Gives the history and the number of result pages it is spread over, with the leading comma that
// Lab's world needs.
std::string history(const std::string& entries, int pages) {
    return R"(, "eventPages": )" + std::to_string(pages) + R"(, "recordingHistory": [)" + entries + "]";
}

// The offset is in milliseconds from T0: event("VIDEO001", 1000, "true") is stamped 1767225601000
// for recording R1. The value is sent as text, which lets a test send "FALSE", "1" or something
// unreadable. Without a topic the field is left out.
std::string event(const char* track, long long offset, const char* value, const char* recording = "R1",
                  const char* topic = nullptr) {
    std::string e = std::string(R"({"recording": ")") + recording + R"(", "track": ")" + track + R"(", "time": )" +
                    std::to_string(T0 + offset) + R"(, "value": ")" + value + "\"";
    if (topic)
        e += std::string(R"(, "topic": ")") + topic + "\"";
    return e + "}";
}

} // namespace

TEST(RecordingSearchTables, StateChangesBecomeRanges) {
    // The present is passed in, so a range that is still open has a fixed end the table can name.
    const std::uint64_t now = 1000;
    // In the case with two opens, the false at 20 closes only the latest one: 15 gives [15, 20],
    // and 10 stays open until 1000. A further false replaces the end set before, so 10, 20, 30
    // gives the single range [10, 30].
    struct Case {
        const char* what;
        std::set<OnvifUtil::TrackStateChange> changes;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    } cases[] = {
        {"nothing", {}, {}},
        {"true then false", {{true, 10}, {false, 20}}, {{10, 20}}},
        {"true alone ends now", {{true, 10}}, {{10, now}}},
        {"false before any data is ignored", {{false, 5}, {true, 10}, {false, 20}}, {{10, 20}}},
        {"two opens in a row", {{true, 10}, {true, 15}, {false, 20}}, {{10, now}, {15, 20}}},
        {"a second false moves the end", {{true, 10}, {false, 20}, {false, 30}}, {{10, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const auto& r : OnvifUtil::rangesOf(c.changes, now))
            got.emplace_back(r.start, r.end);
        EXPECT_EQ(got, c.ranges);
    }
    // One change per time: the first one read counts.
    std::set<OnvifUtil::TrackStateChange> changes{{true, 10}};
    // The set takes two changes with the same time as equal, whatever their state, so this insert
    // is refused and the change read first stays.
    changes.insert({false, 10});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes.begin()->dataPresent);
}

// A stamp in milliseconds becomes seconds and microseconds, and one before 2001 is raised to that
// limit. So 2001 plus 1500 ms gives 978307201 s and 500000 µs, while the millisecond just before
// the limit gives the limit itself.
TEST(RecordingSearchTables, TimesAreSentFrom2001WithMilliseconds) {
    const std::uint64_t y2001 = 978307200000ULL;
    struct Case {
        std::uint64_t stamp;
        long seconds, microseconds;
    } cases[] = {
        {0, 978307200, 0}, {y2001 - 1, 978307200, 0}, {y2001 + 1500, 978307201, 500000}, {T0 + 7, 1767225600, 7000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const timeval t = OnvifUtil::searchTime(c.stamp);
        EXPECT_EQ(t.tv_sec, c.seconds);
        EXPECT_EQ(t.tv_usec, c.microseconds);
    }
}

// Ordinary speeds go out as a Scale with six decimals. At 1000 there is no Scale, only
// Rate-Control "no"; at -1000 a Scale of -1 stays beside it, since the direction still has to be
// told.
TEST(RecordingPlaybackTables, SpeedGivesScaleAndRateControl) {
    struct Case {
        double speed;
        const char* scale;
        const char* rateControl;
    } cases[] = {{1, "1.000000", ""}, {-1, "-1.000000", ""}, {0.5, "0.500000", ""},
                 {4, "4.000000", ""}, {1000, "", "no"},      {-1000, "-1.000000", "no"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        // Fresh headers for each case, so that none left by the case before can satisfy an
        // expectation.
        QRN8::http::HttpHeaders headers;
        OnvifUtil::addSpeedHeaders(headers, c.speed);
        EXPECT_EQ(headers.get("Scale"), c.scale);
        EXPECT_EQ(headers.get("Rate-Control"), c.rateControl);
    }
}

// Case, the hyphen and the space do not count: "V 1" is compared as "v1", which begins "v1x". The
// empty token needs a rule of its own, because every id begins with an empty text.
TEST(ReplayTracks, OnvifTrackMatchesNormalisedTexts) {
    struct Case {
        const char* token;
        const char* id;
        bool match;
    } cases[] = {
        {"Video-001", "VIDEO001", true}, // both video001
        {"VIDEO001", "video", true},     // the token contains the id
        {"video", "VIDEO001", true},     // the id begins with the token
        {"", "VIDEO001", false},         // no token never matches
        {"AUDIO001", "VIDEO001", false}, {"audio", "VIDEO001", false}, {"V 1", "v1x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " ~ " + c.id);
        EXPECT_EQ(OnvifUtil::onvifTrackMatches(c.token, c.id), c.match);
    }
}

namespace {
// The end of a chain that keeps the time stamps the chain hears of.
struct StampCollector {
    using Range = boost::iterator_range<const char*>;
    Range process(Range& input) { return input; }
    void consume(Range) {}
    // The pointer form of any_cast gives null for another type, so infos other than time stamps
    // are passed over without an exception.
    void handleInfo(const boost::any& info) {
        if (const auto* stamp = boost::any_cast<QRN8::Utility::FilterInfo::SetTimeStamp>(&info))
            stamps.push_back(stamp->value);
    }
    std::vector<std::uint64_t> stamps;
};
} // namespace

// Feeds header extensions straight into the parser. A replay extension becomes a time stamp for
// the chain, one of the wrong size is logged and dropped, and one of another profile goes to the
// next handler.
TEST(ReplayTracks, ReplayExtensionGivesTheChainItsTime) {
    OrlanTest::RecordingLogger log{0};
    OnvifUtil::ModuleSettings::instance().assign(nullptr, &log, nullptr);
    QRN8::Utility::DynamicStreamFilter chain;
    StampCollector* collector = chain.pushFilter<StampCollector>();
    // The parser is given the chain itself, because that is where it reports the time; the
    // collector pushed before it hears the stamp from there.
    OnvifUtil::RecordingsTimestampParser* parser = chain.pushFilter<OnvifUtil::RecordingsTimestampParser>(&chain);
    std::vector<std::uint16_t> passed;
    // Records which extensions the parser hands on instead of using them itself.
    parser->setNextHandler([&](const QRN8::Utility::RTPHeaderExtension& e) { passed.push_back(e.profile); });

    // 2026-01-01T00:00:04.5Z in NTP: seconds since 1900, half a second in the fraction; flag, CSeq and padding.
    const std::uint32_t seconds = 1767225604u + 2208988800u;
    QRN8::Utility::RTPHeaderExtension replay;
    replay.profile = 0xABAC;
    // Both words are written with the high byte first, as network order requires: eight bytes for
    // the time.
    for (std::uint32_t word : {seconds, 0x80000000u})
        for (int shift = 24; shift >= 0; shift -= 8)
            replay.data.push_back(static_cast<char>((word >> shift) & 0xFF));
    // Four more bytes complete the extension at twelve.
    replay.data.insert(replay.data.end(), {'\x80', '\x01', 0, 0});
    parser->handleHeaderExtention(replay);
    ASSERT_EQ(collector->stamps.size(), 1u);
    EXPECT_EQ(collector->stamps[0], T0 + 4500);
    // The same two words through the library's own conversion have to give the same stamp as the
    // parser.
    EXPECT_EQ(collector->stamps[0], QRN8::Utility::ntp2OrLanTime(seconds, 0x80000000u));

    QRN8::Utility::RTPHeaderExtension shortOne = replay;
    // Eight bytes still hold the whole time, yet the extension is refused for its size: the number
    // of stamps stays at one.
    shortOne.data.resize(8);
    parser->handleHeaderExtention(shortOne);
    EXPECT_EQ(collector->stamps.size(), 1u);
    EXPECT_TRUE(log.contains("OnvifUtil Unexpected RTP extention size received: 8"));

    QRN8::Utility::RTPHeaderExtension other;
    other.profile = 0x1234;
    parser->handleHeaderExtention(other);
    // A good extension after the refused and the foreign one is still used. Only 0x1234 was passed
    // on, so the parser keeps its own profile to itself, even when the size is wrong.
    parser->handleHeaderExtention(replay);
    EXPECT_EQ(passed, std::vector<std::uint16_t>{0x1234});
    EXPECT_EQ(collector->stamps.size(), 2u);
    // The log is a local of this test, so the settings must let go of it before it ends.
    OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr);
}

TEST(RecordingSearch, ScriptedHistoryGivesRangesTrackByTrackThenFinished) {
    // Two pages; tracks listed out of order; one result of another recording, one irrelevant topic, one without
    // a readable value, a repeated time.
    Lab lab(history(event("VIDEO001", 1000, "true") + "," + event("AUDIO001", 2000, "1") + "," +
                        event("VIDEO001", 3000, "FALSE") + "," + event("VIDEO001", 3000, "true") + "," +
                        event("VIDEO001", 5000, "true", "R2") + "," +
                        event("VIDEO001", 6000, "true", "R1", "tns1:VideoSource/MotionAlarm") + "," +
                        event("VIDEO001", 7000, "maybe") + "," + event("AUDIO001", 8000, "0") + "," +
                        event("VIDEO001", 9000, "true"),
                    2));
    ASSERT_TRUE(lab.connected);
    OnvifUtil::RecordingSearch search("R1", *lab.device, std::chrono::milliseconds(10));
    SearchHandler handler, second;
    const QRN8::GDRV::DateTimeRange window{T0, T0 + 60000};
    // Taken before the search starts. The last range is still open and gets the current time as
    // its end, which therefore cannot lie before this.
    const std::uint64_t before = QRN8::Utility::timeStamp();
    // This returns while the search goes on, so the next call meets a running search.
    search.FindRecordings(&window, &handler);
    search.FindRecordings(&window, &second); // a search runs: 9 to the second caller only
    ASSERT_TRUE(second.waitFor("Finished"));
    EXPECT_EQ(second.reports()[0].code, QRN8::ERR_INVALID_STATE);
    ASSERT_TRUE(handler.waitFor("Finished"));
    // The last report is Finished, so the ranges checked below are complete.
    EXPECT_EQ(handler.reports().back().code, 0);
    EXPECT_EQ(handler.reports().back().source, static_cast<QRN8::IContract*>(&search));
    const std::vector<FoundRange> ranges = handler.ranges();
    ASSERT_EQ(ranges.size(), 3u);
    // The ranges come track by track, audio first, although the history begins with video.
    // VIDEO001 opens at 1000 and closes at 3000 with "FALSE". The "true" repeated at 3000 is
    // dropped as a second change at that time, and 9000 opens the last range. AUDIO001 shows that
    // "1" and "0" are read as states too.
    EXPECT_EQ(ranges[0], (FoundRange{"R1", "AUDIO001", T0 + 2000, T0 + 8000}));
    EXPECT_EQ(ranges[1], (FoundRange{"R1", "VIDEO001", T0 + 1000, T0 + 3000}));
    EXPECT_EQ(ranges[2].track, "VIDEO001");
    EXPECT_EQ(ranges[2].begin, T0 + 9000);
    EXPECT_GE(ranges[2].end, before); // still open: ends now
    EXPECT_EQ(second.count("Range"), 0u);

    const auto find = lab.commands("search/FindEvents");
    // One request for two calls: the refused search sent nothing to the device.
    ASSERT_EQ(find.size(), 1u);
    EXPECT_EQ(find[0].texts.at("start"), std::to_string(T0));
    EXPECT_EQ(find[0].texts.at("end"), std::to_string(T0 + 60000));
    EXPECT_EQ(find[0].texts.at("recordings"), "R1");
    EXPECT_EQ(find[0].texts.at("otherScope"), "no");
    EXPECT_EQ(find[0].texts.at("topics"),
              "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet tns1:RecordingHistory/Track/State");
    // The expression is text: its prefix means something only through the message's own declaration.
    EXPECT_EQ(find[0].texts.at("topicNamespaces"), "http://www.onvif.org/ver10/topics");
    EXPECT_EQ(find[0].texts.at("includeStartState"), "false");
    EXPECT_EQ(find[0].texts.at("maxMatches"), "none");
    EXPECT_EQ(find[0].texts.at("keepAlive"), "PT10S");
    // One request for each of the two pages. A search that reads its results to the end sends no
    // EndSearch.
    EXPECT_EQ(lab.details("GetEventSearchResults"), (std::vector<std::string>{"PT1S", "PT1S"}));
    EXPECT_TRUE(lab.details("EndSearch").empty());

    EXPECT_TRUE(lab.log.contains("OnvifUtil: Dropping recording event with wrong recording id. Expected recording "
                                 "id = 'R1' event recording id='R2'."));
    // After an accepted result the first rejection is DEBUG with the count 0, the second a WARNING.
    const auto warnings = lab.log.texts(QRN8::LOG_LEVEL_WARNING);
    // The rejection at 6000 is counted as 0 although the event of R2 was dropped just before it: a
    // wrong recording id has its own message and leaves this count alone.
    EXPECT_TRUE(lab.log.contains("OnvifUtil: ignoring irrelevant event with topic : tns1:VideoSource/MotionAlarm, "
                                 "this error occure 0 in a row"));
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "OnvifUtil Could not find isDataPresent field for event: tns1:RecordingHistory/Track/State"),
              warnings.end());

    // The object runs a second search; a begin of 0 goes out as 2001-01-01.
    SearchHandler again;
    const QRN8::GDRV::DateTimeRange all{0, T0};
    search.FindRecordings(&all, &again);
    ASSERT_TRUE(again.waitFor("Finished"));
    // The list now holds the requests of both searches, so the newest one is looked at.
    EXPECT_EQ(lab.commands("search/FindEvents").back().texts.at("start"), "978307200000");
}

TEST(RecordingSearch, FailuresAndCancelEndTheSearchAfterTheRangesSoFar) {
    {
        // Without a search session there is nothing to read: Finished is the only report.
        Lab lab(R"(, "inject": {"FindEvents": {"kind": "fault"}})");
        ASSERT_TRUE(lab.connected);
        OnvifUtil::RecordingSearch search("R1", *lab.device, std::chrono::milliseconds(10));
        SearchHandler handler;
        const QRN8::GDRV::DateTimeRange window{T0, T0 + 1000};
        search.FindRecordings(&window, &handler);
        ASSERT_TRUE(handler.waitFor("Finished"));
        EXPECT_EQ(handler.names(), std::vector<std::string>{"Finished"});
        EXPECT_EQ(handler.reports()[0].code, QRN8::ERR_INTERNAL);
        EXPECT_TRUE(lab.log.contains("OnvifUtil Could not init search session: "));
    }
    {
        // The session is opened but its first page fails. The scripted event is never read, so the
        // first report already carries the failure.
        Lab lab(R"(, "inject": {"GetEventSearchResults": {"kind": "fault"}})" +
                history(event("VIDEO001", 1000, "true"), 1));
        ASSERT_TRUE(lab.connected);
        OnvifUtil::RecordingSearch search("R1", *lab.device, std::chrono::milliseconds(10));
        SearchHandler handler;
        const QRN8::GDRV::DateTimeRange window{T0, T0 + 1000};
        search.FindRecordings(&window, &handler);
        ASSERT_TRUE(handler.waitFor("Finished"));
        EXPECT_NE(handler.reports()[0].code, 0);
        EXPECT_TRUE(lab.log.contains("OnvifUtilGetRecordingSearchResults failed: "));
    }
    {
        // Many pages and a long poll: the cancel ends the pending wait at once, after the range of the first page.
        std::string entries = event("VIDEO001", 1000, "true") + "," + event("VIDEO001", 2000, "false");
        // With the two video events this makes 100 entries on 50 pages, two to a page, so the
        // first page holds the whole video range. The audio entries are all "false" before any
        // data and give no range. The result is therefore the same however many pages were read
        // before the cancel.
        for (int i = 0; i < 98; ++i)
            entries += "," + event("AUDIO001", 3000 + i, "false");
        Lab lab(history(entries, 50));
        ASSERT_TRUE(lab.connected);
        OnvifUtil::RecordingSearch search("R1", *lab.device, std::chrono::milliseconds(300));
        SearchHandler handler;
        // The video range ends after this window does; it is expected whole, not cut to the
        // window.
        const QRN8::GDRV::DateTimeRange window{T0, T0 + 1000};
        search.FindRecordings(&window, &handler);
        // Cancelling before the first page is answered would leave no range to report, so the test
        // waits for that page.
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return lab.details("GetEventSearchResults").size() >= 1; },
                                         std::chrono::seconds(20)));
        search.CancelSearch();
        ASSERT_TRUE(handler.waitFor("Finished", 1, std::chrono::seconds(10)));
        // 12 is the code of a search that was cancelled, as against 0 for one that ran to its end.
        EXPECT_EQ(handler.reports().back().code, 12);
        EXPECT_EQ(handler.ranges(), (std::vector<FoundRange>{{"R1", "VIDEO001", T0 + 1000, T0 + 2000}}));
    }
}

// Cancel from another thread at any point of a search, and Destroy before Finished: exactly one Finished, or none
// after a Destroy, and nothing reaches freed memory.
TEST(RecordingSearchThreads, CancelRacesThePollsAndDestroyLeavesTheWorkInert) {
    std::string entries = event("VIDEO001", 1000, "true");
    // With the first entry these are 21 changes over 20 pages. The state switches at every step:
    // 2000 is "false", 2001 is "true" and so on.
    for (int i = 0; i < 20; ++i)
        entries += "," + event("VIDEO001", 2000 + i, i % 2 ? "true" : "false");
    Lab lab(history(entries, 20));
    ASSERT_TRUE(lab.connected);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Made with new because Destroy ends the object in both branches below.
        auto* search = new OnvifUtil::RecordingSearch("R1", *lab.device, std::chrono::milliseconds(1));
        SearchHandler handler;
        const QRN8::GDRV::DateTimeRange window{T0, T0 + 100000};
        search->FindRecordings(&window, &handler);
        std::thread canceller([&] {
            // The delay grows from 0 to 33 ms over the twelve rounds, so the cancel meets the
            // search at different points.
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
            search->CancelSearch();
        });
        // The thread uses the bare pointer, so it must be finished before either branch destroys
        // the search.
        canceller.join();
        // Rounds 2, 5, 8 and 11 destroy the search without waiting for Finished.
        if (round % 3 == 2) {
            search->Destroy(); // before Finished: the posted work and the timer find the state dead
            // Finished may or may not have come by now; both are allowed. Only a further one after
            // Destroy is wrong, and the pause gives it time to show while the handler is still
            // alive.
            const std::size_t seen = handler.count("Finished");
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(handler.count("Finished"), seen);
            continue;
        }
        ASSERT_TRUE(handler.waitFor("Finished"));
        const long code = handler.reports().back().code;
        // 0 when the search was through before the cancel came, 12 when the cancel came first.
        EXPECT_TRUE(code == 0 || code == 12) << code;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(handler.count("Finished"), 1u);
        search->Destroy();
    }
}

namespace {

// 2021-10-05 13:45:01 UTC, where the peer's recording starts.
const std::uint64_t ORIGIN = QRN8::Utility::timeStamp(1633441501, 0);
// The same instant as ORIGIN in the clock form that the peer takes. The "earliest" of the fake
// recording has to agree with both.
const char ORIGIN_TEXT[] = "20211005T134501Z";

// The fake device lists R1 (earliest at the origin) and answers GetReplayUri with an address of another host
// whose port is the replay peer's; with "overrideServiceAddress" on (the default) the device's address replaces it.
struct ReplayLab {
    // The members are built in the order of their declaration, not in the order of this list: the
    // server is ready when its port is put into the lab's world.
    explicit ReplayLab(const std::string& extra = std::string(), std::vector<std::string> trackIds = {"VIDEO001"})
        : tracks{std::move(trackIds)},
          lab(R"(, "recordings": [{"token": "R1", "earliest": 1633441501, "latest": 1633441511,
                  "tracks": [{"token": "VIDEO001", "type": "Video"}, {"token": "AUDIO001", "type": "Audio"}]}],
                  "replayUri": "rtsp://198.51.100.7:)" +
              std::to_string(server.port()) + R"(/test?session=1")" + extra) {}
    // Shows the peer's output only for a failed test. The body runs before any member is
    // destroyed, so the server can still be asked.
    ~ReplayLab() {
        if (HasFailure())
            std::cerr << server.output();
    }
    static bool HasFailure() { return ::testing::Test::HasFailure(); }

    // Destroyed with the lab when a test stops early, so no worker outlives the host.
    QRN8::GDRV::IRecordingPlayback* create() {
        // The lab keeps the ownership and returns a plain pointer. A test that ends the playback
        // itself must go through release(), or it would be destroyed twice.
        playback.reset(lab.device->CreateRecordingPlayback("R1", &factory, &tracks.enumerator, &host));
        return playback.get();
    }
    QRN8::GDRV::IRecordingPlayback* release() { return playback.release(); }
    // Turns an asynchronous command into its code. Each call has a name of its own, and its answer
    // appears among the host's events as "call3=0". If none comes within 20 seconds the result is
    // -1.
    long call(const std::function<void(QRN8::IAsyncActionHandler*)>& operation) {
        const std::string name = "call" + std::to_string(++calls);
        operation(host.handler(name));
        long code = -1;
        OrlanTest::waitUntil(
            [&] {
                // The equals sign is part of the prefix, so "call1" does not take the answer of
                // "call10".
                for (const std::string& event : host.seen())
                    if (event.rfind(name + "=", 0) == 0) {
                        code = std::stol(event.substr(name.size() + 1));
                        return true;
                    }
                return false;
            },
            std::chrono::seconds(20));
        return code;
    }
    std::vector<OrlanTest::ReceivedFrame> videoFrames() const {
        std::vector<OrlanTest::ReceivedFrame> video;
        for (const OrlanTest::ReceivedFrame& frame : host.frames())
            if (frame.type == QRN8::MFF::BUFFER_COMPRESSED)
                video.push_back(frame);
        return video;
    }
    // Waits until the peer has had `count` requests, then returns all of them, from the first.
    // After five seconds it returns what there is, so the list can be shorter than asked.
    std::vector<std::string> requestsAfter(std::size_t count) const {
        OrlanTest::waitUntil([&] { return server.requests().size() >= count; }, std::chrono::seconds(5));
        return server.requests();
    }

    // The order of these members matters: the recording is written into the folder, the server
    // plays that file, and the lab's world needs the server's port. They are destroyed the other
    // way round.
    OrlanTest::TempFolder folder{"onvif-replay"};
    std::string file = makeRecording(folder);
    GstServer server{"",
                     "",
                     false,
                     nullptr,
                     0,
                     {"GST_RTSP_FILE=" + file, "GST_RTSP_AUDIO=none",
                      "GST_RTSP_CLOCK_ORIGIN=" + std::string(ORIGIN_TEXT), "GST_RTSP_ONVIF=1"}};
    PlaybackTest::Tracks tracks;
    OrlanTest::RecordingFrameFactory factory;
    PlaybackTest::Host host;
    Lab lab;
    int calls = 0;
    // The interface is ended by Destroy, so unique_ptr needs this in place of delete.
    struct Destroy {
        void operator()(QRN8::GDRV::IRecordingPlayback* p) const { p->Destroy(); }
    };
    // Declared last and so destroyed first, while the device, the host and the factory it was made
    // with still exist.
    std::unique_ptr<QRN8::GDRV::IRecordingPlayback, Destroy> playback;
};

} // namespace

namespace {
// tshark on the peer's RTSP port, with every request's headers; marker datagrams to the discard port (a length for
// a mark of its own) tell when it shows what came before.
struct Wire {
    // The server's port is not a fixed one, so "-d" tells tshark to decode it as RTSP, and "-l"
    // flushes the output line by line so that mark() can watch it grow.
    explicit Wire(unsigned short port)
        : tshark({"tshark", "-n", "-l", "-i", "lo", "-O", "rtsp,udp", "-V", "-d",
                  "tcp.port==" + std::to_string(port) + ",rtsp", "-f",
                  "tcp port " + std::to_string(port) + " or udp port 9"},
                 "tshark") {}
    // The UDP length includes the header of 8 bytes: mark(31) looks for "Length: 39". Each mark in
    // a test needs its own size, or the output of an earlier one would satisfy it at once.
    bool mark(std::size_t bytes) {
        boost::asio::io_context context;
        boost::asio::ip::udp::socket marker(context, boost::asio::ip::udp::v4());
        const std::string line = "Length: " + std::to_string(8 + bytes) + "\n";
        const std::string payload(bytes, 'm');
        return OrlanTest::waitUntil(
            [&] {
                // Sent again on every try, because a datagram sent before the capture has started
                // is not seen.
                marker.send_to(boost::asio::buffer(payload), {boost::asio::ip::make_address("127.0.0.1"), 9});
                return tshark.output().find(line) != std::string::npos;
            },
            std::chrono::seconds(10));
    }
    OrlanTest::PeerProcess tshark;
};
} // namespace

TEST(RecordingPlayback, PlaysSeeksPausesAndChangesSpeedUnderTheReplayRules) {
    ReplayLab replay;
    ASSERT_TRUE(replay.lab.connected);
    Wire wire(replay.server.port());
    // The capture must be running before the first RTSP request, or the headers checked at the end
    // could be missing from it.
    ASSERT_TRUE(wire.mark(31)) << wire.tshark.output();
    replay.lab.device->RequestRecordings(nullptr); // the cached list the track selection falls back on
    QRN8::GDRV::IRecordingPlayback* playback = replay.create();
    ASSERT_NE(playback, nullptr);

    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return replay.videoFrames().size() >= 10; }));
    EXPECT_EQ(replay.requestsAfter(1), std::vector<std::string>({"play range=none scale=1.000000 rate-control=none "
                                                                 "immediate=yes require=onvif-replay"}));
    std::vector<OrlanTest::ReceivedFrame> video = replay.videoFrames();
    EXPECT_EQ(video[0].timeStamp, ORIGIN);
    // The host finds the recording's token in this field, not the token of the track.
    EXPECT_EQ(video[0].trackId, "R1");
    // 40 ms a frame, to the millisecond the NTP fraction truncates to.
    for (std::size_t i = 1; i < 10; ++i)
        EXPECT_NEAR(static_cast<double>(video[i].timeStamp - video[i - 1].timeStamp), 40.0, 1.0) << i;
    // The address GetReplayUri gave, on the device's host; RTSP over TCP asked first.
    EXPECT_EQ(replay.lab.details("GetReplayUri"), std::vector<std::string>{"RTSP R1"});

    // A seek ends the session; the next PLAY of a new session carries the Range once.
    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Seek(ORIGIN + 4000, h); }), 0);
    // Counted after the seek has been answered, which ended the old session. The frame at this
    // index is therefore the first one from the new position.
    const std::size_t before = replay.videoFrames().size();
    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return replay.videoFrames().size() >= before + 5; }));
    video = replay.videoFrames();
    EXPECT_EQ(video[before].timeStamp, ORIGIN + 4000);
    // Decoding can only start at a key frame, so the first frame after a seek has to be one.
    EXPECT_TRUE(video[before].key);
    const std::vector<std::string> events = replay.host.seen();
    // The teardown that a seek causes is internal: the host must not take it for the end of the
    // recording.
    EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                             [](const std::string& e) { return e.rfind("EndOfStream", 0) == 0; }));

    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Play(0, h); }), 0);
    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Play(0, h); }), 0); // paused: no request
    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1000, h); }), 0);
    // Step is answered with 8 and leaves no trace in the requests compared below.
    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Step(1, h); }), 8);
    const std::vector<std::string> requests = replay.requestsAfter(6);
    const std::vector<std::string> expected = {
        "play range=none scale=1.000000 rate-control=none immediate=yes require=onvif-replay", "teardown",
        "play range=clock=20211005T134505Z- scale=1.000000 rate-control=none immediate=yes require=onvif-replay",
        "pause", "play range=none scale=none rate-control=no immediate=yes require=onvif-replay"};
    // Only the first five requests are compared. The minimum keeps the end iterator within the
    // list when fewer have arrived.
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + std::min(requests.size(), expected.size())),
              expected);
    EXPECT_TRUE(replay.lab.log.contains("OnvifUtil Using Rate-Control=no playback "));

    // On the wire: the replay headers as the peer read them.
    ASSERT_TRUE(wire.mark(32)) << wire.tshark.output();
    const std::string captured = wire.tshark.output();
    for (const char* header : {"Require: onvif-replay", "Range: clock=20211005T134505Z-", "Scale: 1.000000",
                               "Rate-Control: no", "Immediate: yes"})
        EXPECT_NE(captured.find(header), std::string::npos) << header;
    // The device's address in front of the replay URI's port and path.
    EXPECT_NE(captured.find("DESCRIBE rtsp://127.0.0.1:" + std::to_string(replay.server.port()) + "/test?session=1 "),
              std::string::npos);

    playback->Teardown();
    // The second call must not produce a second Torndown; the count at the end checks that.
    playback->Teardown();
    ASSERT_TRUE(replay.host.waitFor("Torndown"));
    // After the teardown a command is still answered, with 12, and not left without an answer.
    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), 12);
    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Seek(ORIGIN, h); }), 12);
    replay.release()->Destroy();
    // Read after Destroy, so a Torndown repeated during the destruction would be counted too.
    const std::vector<std::string> seen = replay.host.seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Torndown"), 1);
}

TEST(RecordingPlayback, AddressTransportAndSeekToTheBeginning) {
    // `asked` lists the GetReplayUri requests the device answered and `play` the code expected
    // from Play. When neither transport gives an address, `asked` is empty and Play answers 9,
    // although the seek before it succeeded.
    struct Case {
        const char* what;
        const char* extra;
        std::vector<std::string> asked;
        long play;
        bool listed; // the recording list was read before
    } cases[] = {
        {"RTSP refused, UDP answered", R"(, "replayTransports": ["UDP"])", {"UDP R1"}, 0, false},
        {"no address", R"(, "replayTransports": [])", {}, 9, false},
        // A device without GetRecordingInformation: the earliest time of the list read before.
        {"no recording information",
         R"(, "inject": {"GetRecordingInformation": {"kind": "fault"}})",
         {"RTSP R1"},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplayLab replay(c.extra);
        ASSERT_TRUE(replay.lab.connected);
        if (c.listed) {
            replay.lab.device->RequestRecordings(nullptr);
            // The request returns before the list is there. The seek of this case falls back on
            // that list, so R1 must be found first.
            ASSERT_TRUE(
                OrlanTest::waitUntil([&] { return static_cast<bool>(replay.lab.device->findRecording("R1")); }));
        }
        QRN8::GDRV::IRecordingPlayback* playback = replay.create();
        // Seek to 0 asks GetRecordingInformation: the recording's earliest time becomes the position.
        EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Seek(0, h); }), 0);
        EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), c.play);
        // In the first case RTSP is refused and leaves no entry here; only the UDP request that
        // followed is listed.
        EXPECT_EQ(replay.lab.details("GetReplayUri"), c.asked);
        if (c.play == 0) {
            // Position 0 has turned into the recording's earliest time, 13:45:01, in the Range of
            // the first PLAY.
            EXPECT_EQ(replay.requestsAfter(1).at(0), "play range=clock=20211005T134501Z- scale=1.000000 "
                                                     "rate-control=none immediate=yes require=onvif-replay");
            EXPECT_TRUE(replay.lab.log.contains("OnvifUtil seekTime updated to " + std::to_string(ORIGIN)));
            // A seek that found its position is a normal path: nothing of it at ERROR or WARNING.
            for (int level : {QRN8::LOG_LEVEL_ERROR, QRN8::LOG_LEVEL_WARNING})
                for (const std::string& text : replay.lab.log.texts(level))
                    EXPECT_TRUE(text.find("GetRecordingInformation") == std::string::npos &&
                                text.find("seek") == std::string::npos)
                        << text;
        } else {
            EXPECT_TRUE(replay.lab.log.contains("OnvifUtil: Could not process seek command, because playback url is "
                                                "empty or bad connectionInfo."));
            EXPECT_TRUE(replay.lab.log.contains("OnvifUtil: Could not obtain rtsp url for recording playback: "
                                                "Transport=1 "));
        }
        // Destroy without Teardown tears down first and reports Torndown.
        replay.release()->Destroy();
        // The host lives in the lab, so a Torndown that comes during or after Destroy still finds
        // it.
        EXPECT_TRUE(replay.host.waitFor("Torndown"));
    }
}

TEST(RecordingPlayback, TracksAreChosenByTheirOnvifTrackAttribute) {
    // No recordings request: only the SDP's "x-onvif-track" can place the ids; the recording has no audio medium.
    ReplayLab replay(std::string(), {"Video-001", "AUDIO001"});
    ASSERT_TRUE(replay.lab.connected);
    QRN8::GDRV::IRecordingPlayback* playback = replay.create();
    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), 0);
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return replay.videoFrames().size() >= 3; }));
    EXPECT_TRUE(replay.lab.log.contains(
        "OnvifUtil Ignoring track because it is not listed in playback tracks list. TrackToken:AUDIO001"));
    // "Video-001" is not written like the track's VIDEO001, but the two agree once normalised, so
    // it is not reported as ignored.
    EXPECT_FALSE(replay.lab.log.contains("TrackToken:Video-001"));
}

// Commands from several host threads while the playback plays, then Teardown racing them and Destroy: every
// command is answered once, Torndown comes once, and nothing runs after Destroy.
TEST(RecordingPlaybackThreads, CommandsFromSeveralThreadsWithTeardownAndDestroy) {
    ReplayLab replay;
    ASSERT_TRUE(replay.lab.connected);
    QRN8::GDRV::IRecordingPlayback* playback = replay.create();
    EXPECT_EQ(replay.call([&](QRN8::IAsyncActionHandler* h) { playback->Play(1.0, h); }), 0);
    std::vector<std::thread> hosts;
    std::atomic<int> issued{0};
    // Three threads with four commands each, twelve in all.
    for (int t = 0; t < 3; ++t)
        hosts.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                // The names begin with a small "t", by which the answers are told apart from
                // "Torndown" and from the "call" of the first Play when they are counted.
                const std::string name = "t" + std::to_string(t) + "." + std::to_string(i);
                QRN8::IAsyncActionHandler* h = replay.host.handler(name);
                ++issued;
                // The sum makes each thread begin with another command. Thread 0 issues Play(2),
                // Seek to 1 s, Step and Play(0), while thread 1 begins with the Seek.
                switch ((t + i) % 3) {
                case 0:
                    playback->Play(i % 2 ? 0.0 : 2.0, h);
                    break;
                case 1:
                    playback->Seek(ORIGIN + 1000 * i, h);
                    break;
                default:
                    playback->Step(1, h);
                }
            }
        });
    // Started while the commands are still being issued, so some may come before it and some
    // after.
    std::thread teardown([&] { playback->Teardown(); });
    // All the threads use the bare pointer, so they are joined before Destroy.
    for (auto& h : hosts)
        h.join();
    teardown.join();
    ASSERT_TRUE(replay.host.waitFor("Torndown"));
    replay.release()->Destroy();
    const std::vector<std::string> seen = replay.host.seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Torndown"), 1);
    int answered = 0;
    for (const std::string& e : seen)
        answered += e[0] == 't';
    // A lost answer makes the count too small and a doubled one too large. The codes are not
    // checked, because they depend on which side of the teardown a command fell.
    EXPECT_EQ(answered, issued.load());
}

namespace {
// Starts the next search from within Finished, once.
class ChainingHandler : public SearchHandler {
public:
    void Finished(QRN8::IContract* source, long code) override {
        if (next) {
            QRN8::GDRV::IRecordingSearch* search = next;
            // Cleared before the new search starts, so the Finished of that search does not start
            // a third one.
            next = nullptr;
            const QRN8::GDRV::DateTimeRange window{T0, T0 + 60000};
            search->FindRecordings(&window, this);
        }
        SearchHandler::Finished(source, code);
    }
    // Borrowed, not owned; while it is null the class behaves like a plain SearchHandler.
    QRN8::GDRV::IRecordingSearch* next = nullptr;
};

// Destroys the playback from within Torndown, on the playback's worker.
class DestroyingHandler : public OrlanTest::RecordingPlaybackHandler {
public:
    // The call comes from inside the playback that is being destroyed, so Destroy must return
    // without waiting for the thread it runs on. The flag is set only after it has returned, and
    // the pointer is dead from then on.
    void Torndown() override {
        playback->Destroy();
        destroyed = true;
    }
    QRN8::GDRV::IRecordingPlayback* playback = nullptr;
    // Written on the playback's thread and polled by the test, hence atomic.
    std::atomic<bool> destroyed{false};
};
} // namespace

TEST(RecordingSearch, ASearchStartedFromWithinFinishedRuns) {
    Lab lab(history(event("VIDEO001", 1000, "true") + "," + event("VIDEO001", 2000, "false"), 1));
    ASSERT_TRUE(lab.connected);
    OnvifUtil::RecordingSearch search("R1", *lab.device, std::chrono::milliseconds(10));
    ChainingHandler handler;
    // Set before the search starts, since Finished may come at any moment after that.
    handler.next = &search;
    const QRN8::GDRV::DateTimeRange window{T0, T0 + 60000};
    search.FindRecordings(&window, &handler);
    ASSERT_TRUE(handler.waitFor("Finished", 2));
    // Each search gives one range, so the reports are expected in pairs of a range and a Finished;
    // 1 and 3 are the places of the two Finished.
    EXPECT_EQ(handler.reports()[1].code, 0);
    EXPECT_EQ(handler.reports()[3].code, 0);
    EXPECT_EQ(handler.ranges().size(), 2u);
    EXPECT_EQ(lab.commands("search/FindEvents").size(), 2u);
}

TEST(RecordingPlayback, DestroyWithinTorndownLeavesTheJoinToTheReaper) {
    ReplayLab replay;
    ASSERT_TRUE(replay.lab.connected);
    DestroyingHandler handler;
    // Made directly on the device and not through create(), because the handler destroys it; the
    // lab would otherwise destroy it a second time.
    handler.playback =
        replay.lab.device->CreateRecordingPlayback("R1", &replay.factory, &replay.tracks.enumerator, &handler);
    handler.playback->Teardown();
    // The wait also keeps the handler, a local of this test, alive until its callback has gone
    // through Destroy.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return handler.destroyed.load(); }, std::chrono::seconds(20)));
}
