// The metadata source's parts: the profile preparation against the fake device (both media services), the parser
// on fixture documents, cut and whole, and the session's states with a short retry.
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "DynamicStreamFilter.h"
#include "InputSweeps.h"
#include "RtspPeers.h"
#include "TempFolder.h"
#include "WaitUntil.h"
#include "onvif/MetadataSource.h"
#include "onvif/ModuleSettings.h"
#include "onvif/Requests.h"
#include "onvif/gSoap/Bindings.h"
#include "onvif/tests/EventTestSupport.h"
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "soapH.h"

namespace {

using EventTest::operations;
using OnvifFake::FakeDevice;
using OnvifFake::World;

// Reads from the folder that the build passes in as ONVIF_METADATA_FIXTURES, so the tests don't
// depend on the working directory.
std::string fixture(const std::string& name) {
    return OrlanTest::readFile(std::string(ONVIF_METADATA_FIXTURES) + "/" + name);
}

// Media (ver10 and Media2) world with one profile "P"; extra is JSON members added at the end.
std::string profileWorld(const std::string& profile, const std::string& extra) {
    // Both arguments are pasted as raw JSON text: profile goes inside the object of "P", extra
    // after the closed "profiles" array. Each must therefore be empty or begin with its own comma.
    // With both empty the world holds one profile with a video source and no analytics or metadata
    // configuration.
    return R"({"services": ["device", "media", "media2"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "profiles": [{"token": "P", "videoSourceConfiguration": "vsc0")" +
           profile + R"(}])" + extra + "}";
}

// One row of the table: the world to build, the media service to use, and the requests and device
// state expected afterwards.
struct ProfileCase {
    const char* name;
    bool media2;
    std::string profile, extra;
    // Index into the list of metadata configurations, used when the profile holds none. With the
    // two entries of TWO, 1 takes "m1", while 2 is past the end and falls back to the first, "m0".
    unsigned int videoSource;
    std::vector<std::string> requests; // after the profile read
    std::string metadata;              // the configuration the profile holds afterwards
    bool analytics, events, ptzStatus; // that configuration's switches afterwards
    const char* logged;                // a line the preparation writes, or null
};

// Named only to carry the row type; all set-up is in the test body, so each row gets its own
// device and log.
class ProfilePreparation : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfilePreparation, SendsTheRequestsItNeeds) {
    const ProfileCase& c = GetParam();
    // Declared first so that it is destroyed last: the logger and the bindings below keep using
    // log.log until they are gone.
    EventTest::ModuleLog log;
    FakeDevice fake(World::fromJsonText(profileWorld(c.profile, c.extra)));
    const SoapWrapper::Logger logger(this, &log.log);
    if (c.media2) {
        // Over Media2 the test takes the steps itself: read the profile, then add what is missing
        // or switch on what is there. Analytics comes before metadata, and the expected request
        // lists rely on that order.
        Media2Binding binding(fake.serviceUrl("media2"), nullptr, logger, nullptr);
        ns2__MediaProfile profile = OnvifUtil::requestMedia2Profile(binding, "P");
        if (!profile.Configurations || !profile.Configurations->Analytics)
            OnvifUtil::addVideoAnalyticsConfiguration(binding, "P", &log.log);
        // A configuration the profile already holds is only switched on. The other branch has to
        // choose one, add it and switch it on if needed, which is why "Media2AddsBoth" ends with a
        // SetMetadataConfiguration that the test never calls for directly.
        if (profile.Configurations && profile.Configurations->Metadata)
            OnvifUtil::setMetadataConfiguration(binding, profile.Configurations->Metadata);
        else
            OnvifUtil::addMetadataConfiguration(binding, "P", c.videoSource, &log.log);
    } else {
        MediaBinding binding(fake.mediaServiceUrl(), nullptr, logger, nullptr);
        // Over ver10 this one call does the whole work: it reads the profile, adds the missing
        // configurations and switches the metadata on.
        OnvifUtil::requestMediaProfile(binding, "P", c.videoSource);
    }
    std::vector<std::string> sent = operations(fake);
    // Both branches begin with the profile read, so there is a first entry to drop, and the rows
    // list only what follows it.
    sent.erase(sent.begin());
    EXPECT_EQ(sent, c.requests);
    // Taken after the last request, so it shows what the device holds now and not what the client
    // believes it has set.
    const World w = fake.world();
    EXPECT_EQ(w.profiles[0].metadataConfiguration, c.metadata);
    for (const auto& m : w.metadataConfigurations)
        if (m.token == c.metadata) {
            // The fake keeps this switch as text, unlike the two below, so it is compared with
            // "true" to get a bool.
            EXPECT_EQ(m.analytics == "true", c.analytics);
            EXPECT_EQ(m.events, c.events);
            EXPECT_EQ(m.ptzStatus, c.ptzStatus);
        }
    // Null means that the row makes no claim about the log, not that the log must be empty.
    if (c.logged) {
        EXPECT_TRUE(log.log.contains(c.logged)) << c.logged;
    }
}

// The two entries differ on purpose. "m0" has analytics off and no events, so it needs switching
// on, and its ptzStatus shows whether that request keeps the other switches. "m1" already has
// analytics and events, so choosing it needs no Set request.
const std::string TWO = R"(, "metadataConfigurations": [
        {"token": "m0", "analytics": "false", "ptzStatus": true}, {"token": "m1", "analytics": "true", "events": true}],
    "analyticsConfigurations": [{"token": "va0"}])";

// An empty request list means that the prepared profile is left alone. Ver10 switches "m0" on with
// two Set requests and loses its ptzStatus; Media2 needs one and keeps it. In
// "Ver10IndexBeyondTheList" index 2 meets a list of two: the preparation logs the number, adds
// "m0" and, as that one is switched off, sends both Set requests. "NoAnalyticsConfigurationGoesOn"
// has no analytics configuration to offer, which is logged but does not stop the preparation, as
// "m1" is already on the profile.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfilePreparation,
    ::testing::Values(
        ProfileCase{"Ver10Prepared",
                    false,
                    R"(, "metadataConfiguration": "m1", "videoAnalyticsConfiguration": "va0")",
                    TWO,
                    0,
                    {},
                    "m1",
                    true,
                    true,
                    false,
                    nullptr},
        ProfileCase{"Ver10SwitchesOnTwice",
                    false,
                    R"(, "metadataConfiguration": "m0", "videoAnalyticsConfiguration": "va0")",
                    TWO,
                    0,
                    {"SetMetadataConfiguration", "SetMetadataConfiguration"},
                    "m0",
                    true,
                    true,
                    false,
                    nullptr},
        ProfileCase{"Ver10AddsBoth",
                    false,
                    "",
                    TWO,
                    1,
                    {"GetCompatibleVideoAnalyticsConfigurations", "AddVideoAnalyticsConfiguration",
                     "GetCompatibleMetadataConfigurations", "AddMetadataConfiguration"},
                    "m1",
                    true,
                    true,
                    false,
                    nullptr},
        ProfileCase{"Ver10IndexBeyondTheList",
                    false,
                    R"(, "videoAnalyticsConfiguration": "va0")",
                    TWO,
                    2,
                    {"GetCompatibleMetadataConfigurations", "AddMetadataConfiguration", "SetMetadataConfiguration",
                     "SetMetadataConfiguration"},
                    "m0",
                    true,
                    true,
                    false,
                    "Requested channel number = 2"},
        ProfileCase{"Media2KeepsPtzStatusInOneRequest",
                    true,
                    R"(, "metadataConfiguration": "m0", "videoAnalyticsConfiguration": "va0")",
                    TWO,
                    0,
                    {"media2/SetMetadataConfiguration"},
                    "m0",
                    true,
                    true,
                    true,
                    nullptr},
        ProfileCase{"Media2AddsBoth",
                    true,
                    "",
                    TWO,
                    2,
                    {"media2/GetAnalyticsConfigurations", "media2/AddConfiguration", "media2/GetMetadataConfigurations",
                     "media2/AddConfiguration", "media2/SetMetadataConfiguration"},
                    "m0",
                    true,
                    true,
                    true,
                    "Requested channel number = 2"},
        ProfileCase{"NoAnalyticsConfigurationGoesOn",
                    false,
                    R"(, "metadataConfiguration": "m1")",
                    R"(, "metadataConfigurations": [{"token": "m1", "analytics": "true", "events": true}])",
                    0,
                    {"GetCompatibleVideoAnalyticsConfigurations"},
                    "m1",
                    true,
                    true,
                    false,
                    "Device returns empty configuration list"}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return info.param.name; });

// The world has an analytics configuration but no metadata one, so the search for a compatible
// entry comes back empty. Unlike missing analytics, this ends the preparation with an exception,
// and both media services must give the same code and text.
TEST(ProfilePreparationFailure, AnEmptyMetadataListEndsWith2816) {
    EventTest::ModuleLog log;
    for (const bool media2 : {false, true}) {
        FakeDevice fake(World::fromJsonText(profileWorld(R"(, "videoAnalyticsConfiguration": "va0")",
                                                         R"(, "analyticsConfigurations": [{"token": "va0"}])")));
        const SoapWrapper::Logger logger(this, &log.log);
        try {
            if (media2) {
                Media2Binding binding(fake.serviceUrl("media2"), nullptr, logger, nullptr);
                OnvifUtil::addMetadataConfiguration(binding, "P", 0, &log.log);
            } else {
                MediaBinding binding(fake.mediaServiceUrl(), nullptr, logger, nullptr);
                // The ver10 path reaches the same error from inside the profile request, as the
                // profile has no metadata configuration and the device has none to add.
                OnvifUtil::requestMediaProfile(binding, "P", 0);
            }
            // Without this line a call that returns normally would let the test pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const boost::system::system_error& error) {
            EXPECT_EQ(error.code().value(), 2816);
            // rfind with position 0 matches at the start only, so this is a prefix test. The
            // exception appends the message of its code after the colon, and that part is left
            // open.
            EXPECT_EQ(std::string(error.what()).rfind("Can't find compatible metadata configurations: ", 0), 0u)
                << error.what();
        }
    }
}

// Parser -------------------------------------------------------------------------------------------------------

// Parses documents through a chain whose last link is the parser, publishing on a fake source's signals.
struct ParserBench {
    // Each signal is turned into a short string in one shared list, so a test can compare the
    // order across different kinds of record. The lambdas hold this, so a bench must stay where it
    // was built and can't be copied or moved. The callback given to setOwner counts parsed
    // documents, not records.
    explicit ParserBench(QRN8::ILogger* logger) : chain(logger) {
        parser = chain.pushFilter<OnvifUtil::MetadataParser>();
        parser->setOwner(&source, [this] { ++parsed; });
        // A notification without a topic, or with one that has no text, is recorded with an empty
        // name instead of reading through a null pointer.
        source.notificationSignal.connect([this](const wsnt__NotificationMessageHolderType& m, SoapWrapper&) {
            calls.push_back("notification " +
                            std::string(m.wsnt__Topic && m.wsnt__Topic->__mixed ? m.wsnt__Topic->__mixed : ""));
        });
        // Records the number of frames; a null stream counts as 0.
        source.videoAnalyticsSignal.connect([this](const tt__VideoAnalyticsStream* a, SoapWrapper&) {
            calls.push_back("analytics " + std::to_string(a ? a->Frame.size() : 0));
        });
        source.ptzSignal.connect([this](const tt__PTZStream*, SoapWrapper&) { calls.push_back("ptz"); });
    }
    // Hands over one document as one range. The parser must move the range to its end even when
    // the document is bad, or the rest would be offered to it again. It is the last link, so it
    // passes nothing on.
    void feed(const std::string& document) {
        QRN8::Utility::DynamicStreamFilter::Range range(document.data(), document.data() + document.size());
        const auto out = parser->process(range);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(range.empty()); // consumed whole
    }
    QRN8::Utility::DynamicStreamFilter chain;
    // Plain pointer to the filter inside chain, usable only as long as the chain lives.
    OnvifUtil::MetadataParser* parser = nullptr;
    OnvifUtil::FakeEventSource source;
    std::vector<std::string> calls;
    int parsed = 0;
};

// The fixture gives a notification, an analytics frame and another notification, published in that
// order and not grouped by kind. The extension costs one log line and doesn't stop the records
// around it, and three published records still count as one parsed document.
TEST(MetadataParser, PublishesInDocumentOrderAndDropsExtensions) {
    EventTest::ModuleLog log;
    ParserBench bench(&log.log);
    bench.feed(fixture("mixed.xml"));
    EXPECT_EQ(bench.calls, (std::vector<std::string>{"notification tns1:Device/Trigger/DigitalInput", "analytics 1",
                                                     "notification tns1:Device/Trigger/Relay"}));
    EXPECT_EQ(bench.parsed, 1);
    EXPECT_EQ(log.log.count("Unsupported event extention was dropped"), 1u);
}

TEST(MetadataParser, BadAndCutDocumentsAreLoggedAndDropped) {
    EventTest::ModuleLog log;
    ParserBench bench(&log.log);
    // Empty input, text that is no XML, a foreign root element and a long run of opening brackets.
    // Each must end in a logged fault, with no record published and no call of the parsed
    // callback.
    for (const std::string& bad :
         {std::string(), std::string("not xml"), std::string("<tt:Other xmlns:tt=\"x\"/>"), std::string(100000, '<')}) {
        bench.feed(bad);
    }
    EXPECT_TRUE(bench.calls.empty());
    EXPECT_EQ(bench.parsed, 0);
    // At least one line for each of the four documents; a fault may be logged more than once.
    EXPECT_GE(log.log.count("Failed to parse metadata stream. SOAP Fault: "), 4u);
    EXPECT_TRUE(log.log.contains("unparsed message = not xml"));

    const std::string whole = fixture("input.xml");
    log.log.setLevel(2); // the sweep logs a WARNING per cut, and no DEBUG copy of it
    OrlanTest::forEachPrefix(whole, [&](const std::string& cut) { bench.feed(cut); });
    // A cut after the root's end tag still holds the whole document.
    const std::size_t end = whole.rfind('>') + 1;
    // Only cuts at or after the root's end publish, each of them once. If the text is 500 bytes
    // with one newline after the last '>', end is 499 and just the cut of length 499 counts, so
    // 500 - 499 = 1 call is expected.
    EXPECT_EQ(bench.calls.size(), whole.size() - end);
    // Drops the records of those complete cuts, so that the next check sees the whole document
    // alone.
    bench.calls.clear();
    bench.feed(whole);
    EXPECT_EQ(bench.calls, std::vector<std::string>{"notification tns1:Device/Trigger/DigitalInput"});
}

// The parser keeps one context for the stream: a document's consumers see its records and its text only, whatever
// the documents before it left (a failure, bytes after the root's end).
TEST(MetadataParser, EachDocumentStandsAlone) {
    EventTest::ModuleLog log;
    ParserBench bench(&log.log);
    std::vector<std::string> texts;
    // A second slot beside the bench's own. It stores the text once for each notification, so a
    // document with two notifications appears twice in the list.
    bench.source.notificationSignal.connect([&](const wsnt__NotificationMessageHolderType&, SoapWrapper& wrapper) {
        texts.push_back(wrapper.receivedText());
    });
    const std::string mixed = fixture("mixed.xml"), input = fixture("input.xml");
    // The good documents surround one that fails and one with an unclosed tag after its root. The
    // last repeats the first, so anything left behind by the two in the middle would show as a
    // difference.
    const std::vector<std::string> documents = {mixed, "not xml", input + "<tt:Event>", mixed};
    for (const std::string& document : documents)
        bench.feed(document);
    EXPECT_EQ(bench.calls, (std::vector<std::string>{"notification tns1:Device/Trigger/DigitalInput", "analytics 1",
                                                     "notification tns1:Device/Trigger/Relay",
                                                     "notification tns1:Device/Trigger/DigitalInput",
                                                     "notification tns1:Device/Trigger/DigitalInput", "analytics 1",
                                                     "notification tns1:Device/Trigger/Relay"}));
    // Three of the four: "not xml" fails, while the bytes after the root's end don't make the
    // third document fail.
    EXPECT_EQ(bench.parsed, 3);
    // "mixed" gives its text twice and the input document once, with its trailing bytes included.
    // No entry contains text from a neighbour, and the failed document adds none.
    EXPECT_EQ(texts, (std::vector<std::string>{mixed, mixed, input + "<tt:Event>", mixed, mixed}));
}

// Source --------------------------------------------------------------------------------------------------------

using EventTest::Consumer;
using EventTest::countOf;

const char* const INPUT_TOPIC = "tns1:Device/Trigger/DigitalInput";

// The short delay lets a test sit through several retries. The source gets a plain pointer to the
// device, so the callers declare the device first and it outlives the source.
std::shared_ptr<OnvifUtil::MetadataSource> fastSource(OnvifUtil::ConnectionPolicyBase* device) {
    auto source = std::make_shared<OnvifUtil::MetadataSource>(device, 0);
    source->setRetryDelay(boost::posix_time::milliseconds(20));
    return source;
}

// connect says whether the device is expected to get connected, inject adds JSON members to the
// fake's world, and code is the single error the consumer must receive.
struct FailureCase {
    const char* name;
    bool connect;
    std::string inject;
    long code;
};

class MetadataSourceFailures : public ::testing::TestWithParam<FailureCase> {};

// The first failure is announced and retried at once; the next ones are retried every period without a word.
TEST_P(MetadataSourceFailures, AnnouncedOnceAndRetried) {
    const FailureCase& c = GetParam();
    EventTest::ModuleLog log;
    // The stream address points at a loopback port with no server on it, so even a row that
    // injects nothing fails when it opens the session.
    const unsigned short closed = OrlanTest::freeLoopbackPort();
    FakeDevice fake(
        World::fromJsonText(EventTest::eventWorld("rtsp://127.0.0.1:" + std::to_string(closed) + "/test", c.inject)));
    EventTest::ConnectedDevice device(fake, "udp", c.connect);
    // Also checks the row that must stay unconnected; otherwise it could fail later for another
    // reason.
    ASSERT_EQ(device.connected(), c.connect);
    auto source = fastSource(device.get());
    Consumer consumer(source);
    consumer.subscribe();
    ASSERT_TRUE(consumer.waitForErrors(1));
    // Four logged failures mean the first attempt and three retries. Only then is it meaningful
    // that the consumer has just one error.
    ASSERT_TRUE(log.log.waitFor("OnvifUtil RTSP session finished with error: ", 4));
    // Leaves before the errors are read, so the comparison is made after the consumer has stopped
    // listening.
    consumer.unsubscribe();
    EXPECT_EQ(consumer.errors(), std::vector<long>{c.code});
}

// The rows fail at successive stages: no connected device, a profile request that the fake
// refuses, and an RTSP server that can't be reached. The last two give the consumer the same code.
INSTANTIATE_TEST_SUITE_P(Table, MetadataSourceFailures,
                         ::testing::Values(FailureCase{"NotConnected", false, "", 10},
                                           FailureCase{"ProfileUnreadable", true, R"(, "inject": {"GetProfile": {}})",
                                                       256},
                                           FailureCase{"ServerUnreachable", true, "", 256}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A gst-rtsp-server metadata track on the fake's profile.
struct MetadataPeer {
    // The server sends the input fixture over and over, so a consumer that joins late still gets a
    // document. A port can be given so that a new peer takes the place of an earlier one at the
    // same address.
    explicit MetadataPeer(unsigned short port = 0)
        : server(std::string(), std::string(), false, nullptr, port,
                 {"GST_RTSP_METADATA=" + std::string(ONVIF_METADATA_FIXTURES) + "/input.xml",
                  "GST_RTSP_METADATA_PERIOD=50"}) {}
    GstServer server;
};

TEST(MetadataSourceThreads, DocumentsReachTheConsumersAndATransportChangeRestartsTheSession) {
    EventTest::ModuleLog log;
    MetadataPeer peer;
    FakeDevice fake(World::fromJsonText(EventTest::eventWorld(peer.server.url())));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    // Baseline for the last check of the test, which counts only the requests made by the metadata
    // sessions.
    const std::size_t uris = countOf(fake, "GetStreamUri"); // the connect asks one
    auto source = fastSource(device.get());
    Consumer first(source), second(source);
    first.subscribe();
    ASSERT_TRUE(first.waitForTopics(2));
    EXPECT_EQ(first.topics().front(), INPUT_TOPIC);
    EXPECT_TRUE(first.allOnWorker());
    EXPECT_TRUE(log.log.contains("OnvifUtil: setting transport protocol for metadata stream: udp"));
    // The second consumer joins the running session. One synchronization request in all shows that
    // it didn't start a session of its own.
    second.subscribe();
    ASSERT_TRUE(second.waitForTopics(1));
    EXPECT_EQ(countOf(fake, "SetSynchronizationPoint"), 1u);

    // The value is stored before the signal announces it, so the source finds "tcp" whether it
    // looks at the stored parameters or at the map it is handed.
    device->parametersContainer().setPersistentParam("metadataTransportProtocol", std::string("tcp"));
    device->parametersChanged(QRN8::Utility::ParameterMap{{"metadataTransportProtocol", std::string("tcp")}});
    ASSERT_TRUE(log.log.waitFor("OnvifUtil: setting transport protocol for metadata stream: tcp"));
    // Counted after the new transport was logged, so documents that came over udp before that
    // don't satisfy the wait.
    const std::size_t before = second.topics().size();
    ASSERT_TRUE(second.waitForTopics(before + 2));
    // A restart caused by a settings change is not a failure and must not be reported as one.
    EXPECT_TRUE(first.errors().empty());

    first.unsubscribe();
    second.unsubscribe();
    // The source drops its slot on the device's signal once the last consumer has left. This
    // happens some time after unsubscribe returns, hence the wait.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return device->parametersChanged.num_slots() == 0; }));
    // One request for the udp session and one for the tcp session; the second consumer adds none.
    EXPECT_EQ(countOf(fake, "GetStreamUri"), uris + 2);
}

TEST(MetadataSourceThreads, ALostFeedIsAnnouncedOnceAndComesBack) {
    EventTest::ModuleLog log;
    auto peer = std::make_unique<MetadataPeer>();
    // Read while the server still exists, as its successor must listen on the same port: the fake
    // device goes on giving out the old address.
    const unsigned short port = peer->server.port();
    FakeDevice fake(World::fromJsonText(EventTest::eventWorld(peer->server.url())));
    EventTest::ConnectedDevice device(fake, "tcp");
    ASSERT_TRUE(device.connected());
    auto source = fastSource(device.get());
    Consumer consumer(source);
    consumer.subscribe();
    ASSERT_TRUE(consumer.waitForTopics(1));
    peer.reset();
    ASSERT_TRUE(consumer.waitForErrors(1));
    // Waits through further failed attempts, so that the single error below proves the retries
    // silent and not merely still to come.
    ASSERT_TRUE(log.log.waitFor("OnvifUtil RTSP session finished with error: ", 3));
    EXPECT_EQ(consumer.errors().size(), 1u);
    // Nothing tells the source that the server is back; its own retry has to find it.
    peer = std::make_unique<MetadataPeer>(port);
    const std::size_t before = consumer.topics().size();
    ASSERT_TRUE(consumer.waitForTopics(before + 1));
    consumer.unsubscribe();
    // Checked again after the recovery: coming back must not be announced as an error either.
    EXPECT_EQ(consumer.errors().size(), 1u);
}

// shutdown from a host thread while consumers start and stop on the worker.
TEST(MetadataSourceThreads, ShutdownFromAHostThread) {
    EventTest::ModuleLog log;
    MetadataPeer peer;
    FakeDevice fake(World::fromJsonText(EventTest::eventWorld(peer.server.url())));
    EventTest::ConnectedDevice device(fake);
    ASSERT_TRUE(device.connected());
    for (int round = 0; round < 3; ++round) {
        auto source = fastSource(device.get());
        Consumer consumer(source);
        consumer.subscribe();
        // The consumer has only just subscribed, so shutdown may arrive before, during or after
        // the start of the session. Repeating the round gives different timings a chance.
        std::thread host([&] { source->shutdown(); });
        host.join();
        // Unsubscribing from a source that has already been shut down must still work.
        consumer.unsubscribe();
        source.reset();
    }
    // One check covers all three rounds: a slot left by any of them would keep the count above
    // zero.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return device->parametersChanged.num_slots() == 0; }));
}

} // namespace
