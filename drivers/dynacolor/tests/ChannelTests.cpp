// The device against the simulated camera in a lab: the connection check and the RTSP port it learns, the
// autodetect under either CGI root, and the video channel's access name, paths, tracks and loss reports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <boost/make_shared.hpp>

#include <boost/asio/io_context.hpp>

#include "ConnectionString.h"
#include "DiscoveryLab.h"
#include "DynamicStreamFilter.h"
#include "ManualClock.h"
#include "RecordingLogger.h"
#include "Sdp.h"
#include "ScriptedServer.h"
#include "SearchResults.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "dynacolor/AutodetectTool.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/Device.h"
#include "dynacolor/ModuleSettings.h"
#include "dynacolor/VideoSource.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "dynacolor/tests/TestRepository.h"

using namespace Dynacolor;
using namespace std::chrono_literals;

namespace {

// The pieces are pasted into the JSON unescaped, so parameters must be a comma-separated run of
// quoted strings and paths a whole object. "Network.RTSP.Port=8554" in its quotes gives
// {"identityRoot": "/cgi-bin", "parameters": ["Network.RTSP.Port=8554"], "paths": {}}.
std::string channelWorld(const std::string& parameters, const std::string& paths = "{}",
                  const std::string& identityRoot = "/cgi-bin") {
    return R"({"identityRoot": ")" + identityRoot + R"(", "parameters": [)" + parameters + R"(], "paths": )" + paths +
           "}";
}

// Records the autodetect outcome: the event order and codes go to the ReportLog, the result's
// values to found_, under a lock of its own since the reports may come from another thread than
// the test's.
class Detected : public DriverTest::ContractOf<QRN8::GDRV::IAutodetectHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void Autodetected(QRN8::IContract* source, QRN8::GDRV::IDeviceSearchResult* result) override {
        auto* ip = static_cast<QRN8::GDRV::IIpDeviceSearchResult*>(
            result->QueryContract(QRN8::contractKey<QRN8::GDRV::IIpDeviceSearchResult>()));
        {
            // The values are copied before "Found" is added, so a test that has seen the count can
            // read found(). The inner block releases lock_ before add runs.
            std::lock_guard<std::mutex> guard(lock_);
            found_ = QRN8::MMD::IpDeviceSearchResult(*ip);
        }
        add("Found", source);
    }
    // Returns a copy made under the lock; before a result has come it is a default-constructed
    // one.
    QRN8::MMD::IpDeviceSearchResult found() {
        std::lock_guard<std::mutex> guard(lock_);
        return found_;
    }

private:
    std::mutex lock_;
    QRN8::MMD::IpDeviceSearchResult found_;
};

// One lab network with the simulated camera at its device address. The member order counts: log is
// built first and destroyed last, and lab comes before sim, which is built from the lab's
// namespace.
struct CameraLab : ::testing::Test {
    CameraLab() : lab(1), sim(*lab.network(0).ns, lab.network(0).deviceAddress) {
        // The settings are one instance for the whole process and take a pointer to this fixture's
        // log, so the destructor has to clear it before log goes away.
        ModuleSettings::instance().assign(nullptr, &log, nullptr);
    }
    ~CameraLab() override { ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }

    // Goes from what create returns to Base and from there down to Device. A null from create
    // stays null through both casts and gives an empty pointer.
    std::unique_ptr<Device> make(const char* firmware) {
        return std::unique_ptr<Device>(static_cast<Device*>(
            static_cast<Device::Base*>(Device::create(&handler, "Dynacolor", "M1", firmware, driver, &log))));
    }
    // Address, HTTP port, user and password, parted by colons. The 80 here is the port for the CGI
    // requests; the RTSP port is learned from the camera.
    std::string connection(const std::string& password = "secret") const {
        return sim.address() + ":80:admin:" + password;
    }

    OrlanTest::RecordingLogger log{0};
    DiscoveryTest::DiscoveryLab lab;
    DynacolorTest::DynacolorSim sim;
    QRN8::GDRV::DriverInfo driver =
        DynacolorTest::description({DynacolorTest::deviceType({{"Dynacolor", "M1", {}}}, "hd-wdr")});
    DriverTest::DeviceHandler handler;
};

// Each row gives the camera's parameters, the port the device should end with and the log line
// expected, null for none. A key with a camera prefix is accepted, while the port "x" under Other
// is passed over. A missing key, or 70000, which is above the 16-bit limit of 65535, leaves the
// default 554. In the last row the body of a 302 answer is still read and gives 9000.
TEST_F(CameraLab, ConnectionCheckLearnsTheRtspPort) {
    struct Row {
        const char* parameters;
        const char* paths;
        unsigned short port;
        const char* line;
    } rows[] = {
        {R"("Other.Network.RTSP.Port=x", "Camera.Network.RTSP.Port=8554")", "{}", 8554, nullptr},
        {R"("Brand.Brand=Dynacolor")", "{}", 554, " Dynacolor: Unable to get the port data."},
        {R"("Network.RTSP.Port=70000")", "{}", 554, " Dynacolor: unexpected exception while getting the rtsp port: "},
        {"",
         R"({"/cgi-bin/admin/param.cgi?action=list": {"status": 302, "location": "/", "body": "Network.RTSP.Port=9000\n"}})",
         9000, nullptr},
    };
    // The camera is started once with an empty world; each row then swaps the world under the
    // running camera.
    sim.startCamera(channelWorld(""), {{"admin", "secret"}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.parameters);
        sim.writeWorld(channelWorld(row.parameters, row.paths));
        log.clear();
        handler.clear();
        // An ASSERT inside this lambda leaves only the lambda, so the loop still goes on to the
        // next row.
        lab.host().run([&] {
            std::unique_ptr<Device> device = make(nullptr);
            // There is no record until a connection attempt publishes one, so the reader thread
            // below has to cope with null as well.
            EXPECT_EQ(device->getRtspConnectionInfo(), nullptr);
            // A channel thread reads the record while the attempt publishes it: 554 first, then the answer's.
            std::atomic<bool> done{false};
            // The loop ends on done or after 200000 reads, whichever comes first, so the join
            // below cannot wait forever.
            std::thread reader([&] {
                for (int reads = 0; reads < 200000 && !done; ++reads)
                    if (auto record = device->getRtspConnectionInfo()) {
                        const unsigned short port = record->endpoint.port();
                        EXPECT_TRUE(port == 554 || port == row.port) << port;
                    }
            });
            device->Connect(connection().c_str());
            // The outcome is kept and asserted only after the join: leaving the lambda with the
            // reader still joinable would end the process through std::terminate.
            const bool connected = handler.waitFor("Connected", 1, 20s);
            done = true;
            reader.join();
            ASSERT_TRUE(connected) << ::testing::PrintToString(log.texts());
            ASSERT_NE(device->getRtspConnectionInfo(), nullptr);
            EXPECT_EQ(device->getRtspConnectionInfo()->endpoint.port(), row.port);
            EXPECT_EQ(device->getRtspConnectionInfo()->endpoint.address().to_string(), sim.address());
            if (row.line) {
                // The log was cleared for this row, so the count of one means the line is written
                // once for the attempt.
                EXPECT_EQ(log.count(row.line), 1u) << ::testing::PrintToString(log.texts());
            }
            device->Disconnect();
        });
    }
    // The last row redirects to "/". The parameter request still being the last one shows that the
    // device read the answer's body and did not follow the location.
    EXPECT_EQ(sim.requests().back(), "GET /cgi-bin/admin/param.cgi?action=list");
}

// Takes four failures in turn: a refused password, an empty body, a slow answer that is cancelled
// and a connection string that cannot be parsed. Only the empty body is shown to lead to another
// attempt.
TEST_F(CameraLab, ConnectionFailuresRetriesAndAPromptDisconnect) {
    // The path entry overrides the parameter list, so the device gets status 200 with no body
    // although a port is configured.
    sim.startCamera(channelWorld(R"("Network.RTSP.Port=8554")",
                          R"({"/cgi-bin/admin/param.cgi?action=list": {"status": 200, "body": ""}})"),
                    {{"admin", "secret"}});
    lab.host().run([&] {
        // A refused password ends the attempts.
        auto clock = std::make_shared<DriverTest::ManualClock>();
        std::unique_ptr<Device> refused = make(nullptr);
        // Set before Connect, so that the wait between attempts runs on the manual clock and
        // passes only when the test advances it.
        refused->setReconnectClock(clock);
        refused->Connect(connection("wrong").c_str());
        ASSERT_TRUE(handler.waitFor("Failed", 1, 20s));
        EXPECT_EQ(handler.reports().back().code, QRN8::ERR_AUTHORIZATION_FAILED);
        EXPECT_TRUE(log.contains(" Dynacolor: http response error"));
        // Sixty seconds is six times the step that brings the retry in the next case, so a pending
        // retry would have shown up here.
        clock->advance(boost::posix_time::seconds(60));
        EXPECT_FALSE(handler.waitFor("Failed", 2, 1s));
        refused->Disconnect();

        // An empty answer fails the attempt, and the next comes when the period has passed.
        handler.clear();
        // Drops the requests of the refused device, so the count below covers this device alone.
        sim.clearRequests();
        std::unique_ptr<Device> empty = make(nullptr);
        empty->setReconnectClock(clock);
        empty->Connect(connection().c_str());
        ASSERT_TRUE(handler.waitFor("Failed", 1, 20s));
        EXPECT_EQ(handler.reports().back().code, QRN8::ERR_CONNECTION);
        EXPECT_TRUE(log.contains(" Dynacolor: http data is empty"));
        // The retry must be on the clock before time is advanced; an advance made earlier would
        // not count towards its period.
        ASSERT_TRUE(clock->waitScheduled());
        clock->advance(boost::posix_time::seconds(10));
        EXPECT_TRUE(handler.waitFor("Failed", 2, 20s));
        // The first attempt and the one retry, with a single request each.
        EXPECT_EQ(sim.requests().size(), 2u);
        empty->Disconnect();
    });
    // An answer that takes long: Disconnect cancels it and returns at once.
    sim.writeWorld(channelWorld("", R"({"/cgi-bin/admin/param.cgi?action=list": {"delay": 8}})"));
    lab.host().run([&] {
        handler.clear();
        std::unique_ptr<Device> slow = make(nullptr);
        slow->Connect(connection().c_str());
        // Waits until the camera has seen the request, so that Disconnect meets one in flight and
        // not one still to be sent.
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return !sim.requests().empty(); }, 10s));
        const auto start = std::chrono::steady_clock::now();
        slow->Disconnect();
        // The bound is shorter than the configured delay of the answer, so waiting for the answer
        // would break it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        EXPECT_EQ(handler.count("Connected"), 0u);
    });
    // Not parsable: no request at all.
    handler.clear();
    // Runs outside the lab's host, since the string fails in parsing and no connection is opened.
    std::unique_ptr<Device> bad = make(nullptr);
    bad->Connect("no port here");
    ASSERT_TRUE(handler.waitFor("Failed", 1, 10s));
    EXPECT_TRUE(log.contains(" Dynacolor: bad connection info"));
    bad->Disconnect();
}

// Each row is one camera identity and what the tool should make of it. Short name NH053 becomes
// "W2S1-5(W5)", brand Siqura becomes Optelecom, NH221 without a brand becomes InMotion "HD WDR",
// and "non brand" becomes Dynacolor with a trailing blank in the model. Sentry360 takes its model
// from the full name. NORVANE, or an answer without a firmware version, fails with 769.
TEST_F(CameraLab, AutodetectAnswersUnderEitherRootWithTheBrandRules) {
    struct Row {
        const char* identityRoot;
        const char* parameters;
        const char* brand;
        const char* model;
        // Zero means a result is expected; otherwise it is the code of the one failure, and brand
        // and model are null and not looked at.
        long failure;
    } rows[] = {
        {"/cgi-bin", R"("Brand.Brand=Dynacolor", "Brand.ProdShortName=NH053", "Properties.Firmware.Version=2.1")",
         "Dynacolor", "W2S1-5(W5)", 0},
        {"/siqura-cgi", R"("Brand.Brand=Siqura", "Brand.ProdShortName=S1", "Properties.Firmware.Version=1")",
         "Optelecom", "S1", 0},
        {"/cgi-bin", R"("Brand.ProdShortName=NH221", "Properties.Firmware.Version=1")", "InMotion", "HD WDR", 0},
        {"/cgi-bin", R"("Brand.Brand=x", "Brand.ProdShortName=Nxx", "Properties.Firmware.Version=1")", "x", "BC24", 0},
        {"/cgi-bin", R"("Brand.Brand=non brand", "Brand.ProdShortName=M1", "Properties.Firmware.Version=1")",
         "Dynacolor", "M1 ", 0},
        {"/cgi-bin", R"("Brand.Brand=NORVANE", "Brand.ProdShortName=N1", "Properties.Firmware.Version=1")", nullptr,
         nullptr, 769},
        {"/cgi-bin",
         R"("Brand.Brand=Sentry360", "Brand.ProdShortName=S", "Brand.ProdFullName=FS-IP5000", "Properties.Firmware.Version=1")",
         "Sentry360", "FS-IP5000", 0},
        {"/cgi-bin", R"("Brand.Brand=Dynacolor", "Brand.ProdShortName=M1")", nullptr, nullptr, 769},
    };
    sim.startCamera(channelWorld(""), {{"admin", "secret"}});
    auto shared = boost::make_shared<QRN8::GDRV::DriverInfo>(driver);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.parameters);
        sim.writeWorld(channelWorld(row.parameters, "{}", row.identityRoot));
        // New for each row, so its counts start at zero; declared outside the lambda so that it
        // outlives the tool that reports to it.
        Detected detected;
        lab.host().run([&] {
            AutodetectTool tool(&detected, shared);
            tool.Start(connection().c_str(), nullptr);
            // Either outcome ends the wait, so a row with the wrong result fails at once and not
            // after the full 30 s.
            ASSERT_TRUE(
                OrlanTest::waitUntil([&] { return detected.count("Found") + detected.count("Failed") > 0; }, 30s));
            tool.Stop();
        });
        if (row.failure) {
            ASSERT_EQ(detected.count("Failed"), 1u);
            EXPECT_EQ(detected.reports().back().code, row.failure);
            continue;
        }
        ASSERT_EQ(detected.count("Found"), 1u) << ::testing::PrintToString(log.texts());
        EXPECT_EQ(detected.found().brand, row.brand);
        EXPECT_EQ(detected.found().model, row.model);
        EXPECT_EQ(detected.found().driverName, "Orlan.Dynacolor");
    }
    // The list covers all rows. The Siqura row answers only under its own root, and this request
    // shows that the tool went there, asking for just the two groups it needs.
    const std::vector<std::string> requests = sim.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "GET /siqura-cgi/admin/param.cgi?action=list&group=Brand&group=Properties.Firmware"),
              requests.end());
    Detected refused;
    AutodetectTool tool(&refused, shared);
    // The brand in capitals is answered with 770 before Start returns: at(0) is read without
    // waiting and would throw on an empty list.
    tool.Start("1.2.3.4:80", "DYNACOLOR");
    EXPECT_EQ(refused.reports().at(0).code, 770);
    Detected unparsable;
    AutodetectTool other(&unparsable, shared);
    // With the brand spelled this way the tool gets as far as the connection string, which cannot
    // be parsed and gives 2816.
    other.Start("no port", "Dynacolor");
    ASSERT_TRUE(unparsable.waitFor("Failed", 1, 10s));
    EXPECT_EQ(unparsable.reports().back().code, 2816);
}

// Follows one channel of a device whose firmware, 3.1.T2, makes it ask the camera for the access
// name, then compares a 3.1 device that takes its path from the codec.
TEST_F(CameraLab, VideoChannelAccessNamePathsTracksAndLosses) {
    // Only the access name request gets the 404. The full list is still answered, so Connect
    // succeeds and learns port 8554.
    sim.startCamera(
        channelWorld(R"("Network.RTSP.Port=8554")",
              R"({"/cgi-bin/admin/param.cgi?action=list&group=Network.RTSP.Stream1.Accessname": {"status": 404}})"),
        {{"admin", "secret"}});
    lab.host().run([&] {
        std::unique_ptr<Device> device = make("3.1.T2");
        device->Connect(connection().c_str());
        ASSERT_TRUE(handler.waitFor("Connected", 1, 20s));
        DriverTest::VideoFrameHandler video;
        // Channel 0, stream 0. The camera counts streams from one, so this stream's name is under
        // Stream1.
        auto* channel = static_cast<VideoSource*>(device->CreateVideoSource(&video, 0, 0, nullptr));
        channel->Start();
        // Read without waiting: a Start that has no access name reports its failure within the
        // call and never "Started".
        EXPECT_EQ(video.count("Started"), 0u);
        ASSERT_EQ(video.count("Failed"), 1u);
        EXPECT_EQ(video.reports().back().code, 10);
        EXPECT_TRUE(log.contains(" HTTP request is finished with error: "));
        EXPECT_TRUE(log.contains(" Error while read access name for 0 stream : "));
        EXPECT_TRUE(log.contains(" Streaming access name is empty, unable to start streaming"));

        // The override is gone and the name is now in the parameters, so a second Start on the
        // same channel works; a failed Start leaves it usable.
        sim.writeWorld(channelWorld(R"("Network.RTSP.Port=8554", "Network.RTSP.Stream1.Accessname=live1")"));
        channel->Start();
        EXPECT_EQ(video.count("Started"), 1u);
        // The path is the access name with a slash in front.
        EXPECT_EQ(channel->getStreamPath(0, 0), "/live1");
        // A body that names no usable access name keeps the one read before.
        sim.writeWorld(channelWorld(R"("Network.RTSP.Port=8554", "Network.RTSP.Stream1.Accessname=has blank")"));
        channel->Start();
        EXPECT_EQ(channel->getStreamPath(0, 0), "/live1");
        EXPECT_EQ(channel->getConnectionInfo(0, 0)->endpoint.port(), 8554);
        channel->Stop();
        EXPECT_TRUE(video.waitFor("Stopped", 1, 20s));

        // An SDP with audio and video: the audio port reaches the traits, the audio track is refused.
        QRN8::Utility::SDP::MediaTrack audio;
        audio.media = QRN8::Utility::SDP::AUDIO_MEDIA_DESCRIPTION;
        audio.port = 5006;
        QRN8::Utility::SDP::MediaTrack other;
        other.media = "application";
        QRN8::Utility::DynamicStreamFilter chain;
        // False means the track is not set up. For audio the port is still handed to the traits
        // first, where the next line finds it.
        EXPECT_FALSE(channel->initializeTrack(audio, chain));
        EXPECT_EQ(device->deviceTraits().getAudioPort(), 5006);
        EXPECT_FALSE(channel->initializeTrack(other, chain));

        // One SignalLost a loss, until a frame went out.
        // (The stream itself may have reported the missing RTSP server while the channel was started.)
        const std::size_t before = video.count("SignalLost");
        channel->Start();
        channel->Stop();
        EXPECT_TRUE(video.waitFor("Stopped", 2, 20s));
        EXPECT_TRUE(channel->onSignalLost(256));
        EXPECT_FALSE(channel->onSignalLost(256));
        // Two more are allowed: one the stream may report itself during this Start, and one from
        // the first direct call. The second direct call adds none.
        EXPECT_LE(video.count("SignalLost"), before + 2);
        EXPECT_EQ(video.reports().back().what, "SignalLost");
        channel->Destroy();

        // Other models never ask for an access name: the path is the codec's.
        std::unique_ptr<Device> plain = make("3.1");
        // Stream 1 without a codec set gives "/jpeg". The path follows the parameter at the time
        // of the call, so changing the codec changes it without a Start.
        auto* h264 = static_cast<VideoSource*>(plain->CreateVideoSource(&video, 0, 1, nullptr));
        EXPECT_EQ(h264->getStreamPath(0, 1), "/jpeg");
        h264->params().setPersistentParam("codec", std::string("h264_2"));
        EXPECT_EQ(h264->getStreamPath(0, 1), "/h264_2");
        // Stop on a channel that was never started only logs.
        h264->Stop();
        EXPECT_TRUE(log.contains(" Stopping not started"));
        h264->Destroy();
        device->Disconnect();
    });
    // Every Start of the T2 channel read the access name once.
    const std::vector<std::string> requests = sim.requests();
    // Four Starts: the one answered with 404, the one that read live1, the one that got "has
    // blank" and the one before the losses. The 3.1 channel adds none.
    EXPECT_EQ(std::count(requests.begin(), requests.end(),
                         "GET /cgi-bin/admin/param.cgi?action=list&group=Network.RTSP.Stream1.Accessname"),
              4);
}

// Checks how HTTP outcomes reach the handler as codes: a normal answer and a 302 both give 0, a
// 404 gives ERR_CONNECTION and a wrong password gives ERR_AUTHORIZATION_FAILED.
TEST_F(CameraLab, ActionRequestsAnswerTheirHandlerWithTheTranslatedOutcome) {
    sim.startCamera(channelWorld("", R"({"/cgi-bin/moved.cgi": {"status": 302, "location": "/"},
                                  "/cgi-bin/missing.cgi": {"status": 404}})"),
                    {{"admin", "secret"}});
    for (const char* script : {"cgi-bin/moved.cgi", "cgi-bin/missing.cgi", "cgi-bin/plain.cgi"})
        sim.camera().addDocument(script, "");
    struct Row {
        const char* path;
        const char* password;
        long code;
    } rows[] = {
        {"/cgi-bin/admin/param.cgi?action=update&Image.I0.Appearance.Resolution=720p", "secret", 0},
        {"/cgi-bin/moved.cgi", "secret", 0},
        {"/cgi-bin/missing.cgi", "secret", QRN8::ERR_CONNECTION},
        {"/cgi-bin/plain.cgi", "wrong", QRN8::ERR_AUTHORIZATION_FAILED},
    };
    boost::asio::io_context context;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        DriverTest::ActionHandler done;
        lab.host().run([&] {
            sendActionRequest(QRN8::asio::parseConnectionInfo(connection(row.password).c_str()), row.path, context,
                              &done, nullptr);
            // An io_context that has run out of work stays stopped, and run would return at once;
            // restart makes it usable for the next row. Before the first run it does no harm.
            context.restart();
            context.run();
        });
        // No wait is needed, since run returns only when the request has no work left.
        ASSERT_EQ(done.count("Finished"), 1u);
        EXPECT_EQ(done.reports().back().code, row.code);
    }
    DriverTest::ActionHandler none;
    // Without connection info the failure is not reported from inside the call but through the
    // context, so the caller hears nothing until the context runs.
    sendActionRequest(nullptr, "/cgi-bin/plain.cgi", context, &none, nullptr);
    EXPECT_EQ(none.count("Finished"), 0u);
    context.restart();
    context.run();
    ASSERT_EQ(none.count("Finished"), 1u);
    EXPECT_EQ(none.reports().back().code, QRN8::ERR_CONNECTION);
    const std::vector<std::string> requests = sim.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "GET /cgi-bin/admin/param.cgi?action=update&Image.I0.Appearance.Resolution=720p"),
              requests.end());
}

// A camera that trickles its answer (a chunked body of one byte every 100 ms, 80 s in all) holds a request only for
// the body step's 10 s: the handler hears a failure well before the answer would end.
TEST(DynacolorCgiRequest, ATricklingAnswerEndsWithinTheBodyStep) {
    // 400 chunks of one data byte each, then the zero-length chunk that properly ends the body.
    // The answer is well formed, so only its pace can make the request fail.
    std::string body;
    for (int i = 0; i < 400; ++i)
        body += "1\r\nx\r\n";
    body += "0\r\n\r\n";
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    OrlanTest::ScriptedServer::Reply reply;
    reply.bytes = head + body;
    reply.drip = std::chrono::milliseconds(100);
    // The head goes out at once and the slow sending starts with the body, so it is the body step
    // that is put to the test.
    reply.dripFrom = head.size();
    OrlanTest::ScriptedServer server({reply});
    boost::asio::io_context context;
    DriverTest::ActionHandler done;
    const auto begin = std::chrono::steady_clock::now();
    sendActionRequest(
        QRN8::asio::parseConnectionInfo(("127.0.0.1:" + std::to_string(server.port()) + ":admin:secret").c_str()),
        "/cgi-bin/admin/param.cgi?action=update&Motion.Sensitivity=5", context, &done, nullptr);
    context.run();
    const auto took = std::chrono::steady_clock::now() - begin;
    ASSERT_EQ(done.count("Finished"), 1u);
    EXPECT_NE(done.reports().back().code, 0);
    // Leaves 20 s of slack over the 10 s step for a busy machine and is still far below the time
    // the whole body takes.
    EXPECT_LT(took, std::chrono::seconds(30));
}

} // namespace
