// End to end as the desktop program walks it: DeviceHub loads Orlan.Dynacolor from a driver folder, and the
// Grabber's channels of one simulated camera hear its motion stream, its tamper state and its alarm input, switch its
// relay, recall a preset and download a range of its edge recordings; all inside namespaces of the test.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "DebugOutput.h"
#include "DeviceHubLoader.h"
#include "DiscoveryLab.h"
#include "PluginCopy.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "TestPaths.h"
#include "VisualElements.h"
#include "WaitUntil.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "dynacolor/tests/TestRepository.h"
#include "grabber/AudioChannels.h"
#include "grabber/Grabber.h"
#include "grabber/IODevice.h"
#include "grabber/Recording.h"
#include "grabber/TelemetryChannel.h"
#include "grabber/VideoAnalytics.h"
#include "grabber/VideoSource.h"

// A namespace of its own: its using-directives reach no other source of a unity batch.
namespace grabber_road {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using namespace std::chrono_literals;

const char* const MODEL = "Apix-Bullet/M23312";

// What the host heard, in order: "motion begin", "tamper end", "input 0 on", the download's result line.
class Heard {
public:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(line);
        changed_.notify_all();
    }
    bool waitFor(const std::string& line, std::size_t times = 1) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, 30s, [&] { return countLocked(line) >= times; });
    }
    std::size_t count(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock_);
        return countLocked(line);
    }
    std::string all() {
        std::lock_guard<std::mutex> guard(lock_);
        std::string out;
        for (const std::string& line : lines_)
            out += line + "; ";
        return out;
    }

private:
    std::size_t countLocked(const std::string& line) const {
        return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

void hearDetector(VideoAnalyticsGeneric& detector, const std::string& kind, Heard& heard) {
    detector.eventEnded.connect([&heard, kind](const DetectorEvent& event) {
        if (event.phase == 1 || event.phase == 2)
            heard.add(kind + (event.phase == 1 ? " begin" : " end"));
    });
}

std::string world(const std::string& extra) {
    return R"({"identityRoot": "/cgi-bin", "parameters": ["Brand.Brand=Dynacolor", "Brand.ProdShortName=NH063",
        "Properties.Firmware.Version=V1", "Network.RTSP.Port=8554", "Time.TimeZone=GMT+8",
        "Output.O1.Active=open"], "paths": {"/cgi-bin/admin/param.cgi?action=list&group=Output": {"delay": 0.5}}, )" +
           extra + "}";
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(engine() & 0xFF);
    return bytes;
}

using OrlanTest::readFile;

IAsyncAdjuster* adjusterOf(IContract* channel) {
    return static_cast<IAsyncAdjuster*>(channel->QueryContract(contractKey<IAsyncAdjuster>()));
}
IAsyncAdjuster* contractOf(GDRV::IVideoAnalytics* channel) {
    return adjusterOf(channel);
}
IAsyncAdjuster* contractOf(GDRV::ITelemetry* channel) {
    return adjusterOf(static_cast<GDRV::IDeviceChannel*>(channel));
}
IAsyncAdjuster* contractOf(GDRV::IVideoSource* channel) {
    return adjusterOf(channel);
}
IAsyncAdjuster* contractOf(GDRV::IAudioSource* channel) {
    return adjusterOf(channel);
}

// The outcome of one apply, or timed_out when none came within the limit.
template <class Channel> boost::system::error_code applyAndWait(Channel& channel, std::chrono::seconds limit) {
    auto done = std::make_shared<std::promise<boost::system::error_code>>();
    channel.actionFinished.connect([done](boost::system::error_code code) { done->set_value(code); });
    channel.applySettings();
    auto result = done->get_future();
    if (result.wait_for(limit) != std::future_status::ready)
        return boost::asio::error::timed_out;
    return result.get();
}

TEST(DynacolorGrabberRoad, EventsInputsRelayPresetAndDownloadThroughTheHub) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("dynacolor-grabber-drivers");
    OrlanTest::installPlugin(TestPaths::pluginFolder(), "Orlan.Dynacolor", drivers.path(), {});

    DiscoveryTest::DiscoveryLab lab(1);
    DynacolorTest::DynacolorSim sim(*lab.network(0).ns, lab.network(0).deviceAddress);
    // Camera time GMT+8: the range 04:30-05:30 UTC takes the first two files.
    const std::string first = randomBytes(900 * 1024, 1), second = randomBytes(5000, 2);
    const std::string storage = R"("storage": [{"name": "20190101_120000.avi", "end": "2019-01-01 04:45:00"},
        {"name": "20190101_130000.avi", "end": "2019-01-01 06:00:00"},
        {"name": "20190102_000000.avi", "end": "2019-01-01 16:30:00"}])";
    const auto state = [&](int tamper, int input) {
        return world(storage + R"(, "eventdata": {"T0": )" + std::to_string(tamper) + R"(}, "inputs": [)" +
                     std::to_string(input) + "]");
    };
    sim.startCamera(state(0, 0), {{"admin", "secret"}});
    sim.addRecording("20190101_120000.avi", first);
    sim.addRecording("20190101_130000.avi", second);
    sim.addRecording("20190102_000000.avi", randomBytes(10, 3));
    // Motion: threshold, a value above it (begin), one below it split over two reads (end); then the stream idles.
    sim.startMotionStream(R"([[{"send": "$78$$5a$"}, {"sleep": 0.5}, {"send": "$1"}, {"sleep": 0.3},
                              {"send": "0$"}, {"sleep": 50}]])",
                          60);

    OrlanTest::DeviceHubLibrary hub(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(hub.loaded()) << hub.error;
    OrlanTest::RecordingLogger log{0};
    OrlanTest::HubSettings settings(&log, drivers.path());
    OrlanTest::TempFolder target("dynacolor-grabber-download");
    Heard heard;
    OrlanPlatform::setDebugOutputHook([&](const char* text) {
        const std::string line(text);
        if (line.rfind("RecordingDownload operation completed.", 0) == 0)
            heard.add(line.substr(0, line.find('\n')));
    });
    DynacolorTest::runOverHub(lab, hub, settings, MODEL, sim.address(), log, [&](Grabber& grabber) {
        boost::shared_ptr<VideoAnalyticsGeneric> motion = grabber.createVideoAnalyticsGeneric(0, "motion");
        boost::shared_ptr<VideoAnalyticsGeneric> tamper = grabber.createVideoAnalyticsGeneric(0, "tamper");
        boost::shared_ptr<IODeviceGeneric> io = grabber.createIODeviceGeneric(0);
        boost::shared_ptr<Grabber_3_0::TelemetryChannel> ptz = grabber.createTelemetry(0);
        ASSERT_TRUE(motion && tamper && io && ptz);
        hearDetector(*motion, "motion", heard);
        hearDetector(*tamper, "tamper", heard);
        io->inputStateChanged.connect(
            [&](int ray, bool on) { heard.add("input " + std::to_string(ray) + (on ? " on" : " off")); });
        // A relay switched while the channel is stopped is refused at once and never sent.
        std::promise<long> refused;
        io->actionFinished.connect([&](boost::system::error_code code) { refused.set_value(code.value()); });
        io->setRelayStatus(0, true);
        auto refusal = refused.get_future();
        EXPECT_EQ(refusal.wait_for(0s), std::future_status::ready);
        if (refusal.wait_for(0s) == std::future_status::ready) {
            EXPECT_EQ(refusal.get(), 9);
        }
        motion->start();
        tamper->start();
        io->start();
        // Switched at once after Start, the relay waits for the type read (slowed by the camera): its active state
        // is "open", so on is written "\", once.
        std::promise<long> switched;
        io->actionFinished.connect([&](boost::system::error_code code) { switched.set_value(code.value()); });
        io->setRelayStatus(0, true);
        auto relay = switched.get_future();
        ASSERT_EQ(relay.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(relay.get(), 0);
        EXPECT_NE(sim.world().find(R"("relays": {"1": "\\"})"), std::string::npos) << sim.world();
        const std::vector<std::string> requests = sim.requests();
        EXPECT_EQ(
            std::count_if(requests.begin(), requests.end(),
                          [](const std::string& line) { return line.find("/io/output.cgi") != std::string::npos; }),
            1)
            << ::testing::PrintToString(requests);

        // Motion and tamper: one begin and one end each.
        EXPECT_TRUE(heard.waitFor("motion end")) << heard.all() << sim.motionOutput();
        sim.writeWorld(state(1, 0));
        EXPECT_TRUE(heard.waitFor("tamper begin")) << heard.all();
        sim.writeWorld(state(0, 1));
        EXPECT_TRUE(heard.waitFor("tamper end")) << heard.all();
        // The input change is reported.
        EXPECT_TRUE(heard.waitFor("input 0 on")) << heard.all();

        // A preset recall is journaled.
        EXPECT_EQ(ptz->goPreset(4, 3), 0);
        EXPECT_TRUE(OrlanTest::waitUntil(
            [&] {
                const std::vector<std::string> lines = sim.requests();
                return std::find(lines.begin(), lines.end(), "GET /cgi-bin/com/ptz.cgi?gotoserverpresetno=5&speed=3") !=
                       lines.end();
            },
            20s));

        // A range download writes the overlapping files, byte-equal, with the result 0.
        boost::shared_ptr<Grabber_3_0::RecordingDownload> download = grabber.createRecordingDownload("0");
        ASSERT_TRUE(download);
        const GDRV::DateTimeRange range{1546317000000ull, 1546320600000ull};
        download->startDownloading(&range, target.path() + "/");
        EXPECT_TRUE(heard.waitFor("RecordingDownload operation completed. Result: 0")) << heard.all();
        EXPECT_TRUE(readFile(target.file("20190101_120000.avi")) == first);
        EXPECT_TRUE(readFile(target.file("20190101_130000.avi")) == second);
        EXPECT_FALSE(std::filesystem::exists(target.file("20190102_000000.avi")));

        motion->stop();
        tamper->stop();
        io->stop();
        EXPECT_EQ(heard.count("motion begin"), 1u) << heard.all();
        EXPECT_EQ(heard.count("motion end"), 1u);
        EXPECT_EQ(heard.count("tamper begin"), 1u);
        EXPECT_EQ(heard.count("tamper end"), 1u);
        download.reset();
        ptz.reset();
        io.reset();
        tamper.reset();
        motion.reset();
    });
    OrlanPlatform::setDebugOutputHook({});
}

// Requests of stopped channels are answered at once; a motion value the host did not set keeps the camera's (the
// description's default where the camera has none); windows beyond the picture are held on the camera's grid; a
// Stop during the relay-type read is no error.
TEST(DynacolorGrabberRoad, StoppedChannelsAnswerAtOnceAndUnsetMotionValuesKeepTheCameras) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("dynacolor-grabber-settings");
    OrlanTest::installPlugin(TestPaths::pluginFolder(), "Orlan.Dynacolor", drivers.path(), {});
    DiscoveryTest::DiscoveryLab lab(1);
    DynacolorTest::DynacolorSim sim(*lab.network(0).ns, lab.network(0).deviceAddress);
    sim.startCamera(R"({"identityRoot": "/cgi-bin", "parameters": ["Brand.Brand=Dynacolor",
        "Properties.Firmware.Version=V1", "Network.RTSP.Port=8554", "Output.O1.Active=open", "Motion.Sensitivity=33"],
        "paths": {"/cgi-bin/admin/param.cgi?action=list&group=Output": {"delay": 3}}})",
                    {{"admin", "secret"}});
    sim.startMotionStream(R"([[{"sleep": 50}]])", 60);

    OrlanTest::DeviceHubLibrary hub(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(hub.loaded()) << hub.error;
    OrlanTest::RecordingLogger log{0};
    OrlanTest::HubSettings settings(&log, drivers.path());
    DynacolorTest::runOverHub(lab, hub, settings, MODEL, sim.address(), log, [&](Grabber& grabber) {
        boost::shared_ptr<VideoAnalyticsGeneric> motion = grabber.createVideoAnalyticsGeneric(0, "motion");
        boost::shared_ptr<IODeviceGeneric> io = grabber.createIODeviceGeneric(0);
        ASSERT_TRUE(motion && io);
        IAsyncAdjuster* motionSettings = adjusterOf(motion->channel().get());
        ASSERT_NE(motionSettings, nullptr);

        // Stopped: the motion batch is refused (9) and sends nothing; the I/O batch, which only stores, is done (0).
        sim.clearRequests();
        EXPECT_EQ(motionSettings->SetValue("detectionLevel", 42), 0);
        EXPECT_EQ(applyAndWait(*motion, 10s).value(), 9);
        EXPECT_EQ(applyAndWait(*io, 10s).value(), 0);
        EXPECT_EQ(sim.requests(), std::vector<std::string>{});

        // A Stop while the relay types are being read.
        io->start();
        ASSERT_TRUE(OrlanTest::waitUntil(
            [&] {
                const std::vector<std::string> lines = sim.requests();
                return std::find(lines.begin(), lines.end(), "GET /cgi-bin/admin/param.cgi?action=list&group=Output") !=
                       lines.end();
            },
            20s));
        io->stop();
        EXPECT_FALSE(log.contains("Error while reading IO types")) << ::testing::PrintToString(log.texts());

        // Started: only "detectionLevel" set; a window reaching past the picture and one with no number for x.
        motion->start();
        EXPECT_EQ(motionSettings->SetValue("detectionLevel", 42), 0);
        auto* visual = static_cast<Analytics::IVisualAsyncAdjuster*>(
            motion->channel()->QueryContract(contractKey<Analytics::IVisualAsyncAdjuster>()));
        ASSERT_NE(visual, nullptr);
        Utility::RectangleEnumerator windows(std::vector<RectangleF>{
            {-0.5, 0.5, 2.0, 1e300}, {std::numeric_limits<double>::quiet_NaN(), 0.2, 0.1, 0.1}});
        EXPECT_EQ(visual->SetRectangleArray("window", &windows), 0);
        EXPECT_EQ(applyAndWait(*motion, 20s).value(), 0);
        const std::vector<std::string> requests = sim.requests();
        EXPECT_NE(std::find(requests.begin(), requests.end(),
                            "GET /cgi-bin/admin/param.cgi?action=update&Motion.M0.Enabled=yes&Motion.M0.Left=0"
                            "&Motion.M0.Top=15&Motion.M0.Right=40&Motion.M0.Bottom=30&Motion.M1.Enabled=yes"
                            "&Motion.M1.Left=0&Motion.M1.Top=6&Motion.M1.Right=0&Motion.M1.Bottom=9"
                            "&Motion.M2.Enabled=no&Motion.M3.Enabled=no&Motion.M4.Enabled=no&Motion.M5.Enabled=no"
                            "&Motion.M6.Enabled=no&Motion.M7.Enabled=no&Motion.M8.Enabled=no&Motion.M9.Enabled=no"
                            "&Motion.SamplingInterval=1&Motion.DetectionLevel=42&Motion.Sensitivity=33"
                            "&Motion.TimeInterval=1"),
                  requests.end())
            << ::testing::PrintToString(requests);
        motion->stop();
        io.reset();
        motion.reset();
    });
}

// Settings batches of the detectors, the PTZ channel and the live video and audio channels: refused (9) at once and
// nothing sent while a detector is stopped; one taken while started and still waiting for the camera's reply is
// answered (9) by the Stop or the Destroy at the latest, and only once. The PTZ channel and the live channels, whose
// settings do not wait for a Start, answer by their Destroy at the latest.
TEST(DynacolorGrabberRoad, SettingsBatchesAreAnsweredOnceByStopOrDestroyAtTheLatest) {
    const std::string update = "/cgi-bin/admin/param.cgi?action=update";
    const struct {
        const char* model;
        const char* channel; // a detector id, "ptz", "video" or "audio"
        const char* parameter;
        // The request the value sends; the values 5 to 8 of the detectors, 0 and 1 of the live channels, false for
        // the PTZ channel.
        std::function<std::string(int)> target;
    } rows[] = {
        {"W2S1-6(W6)", "tamper", "duration",
         [&](int value) { return update + "&Tampering.T0.MinDuration=" + std::to_string(value); }},
        {"W2S1-6(W6)", "audioDetection", "detectionLevel",
         [&](int value) { return update + "&Audio.A0.DetectionLevel=" + std::to_string(value); }},
        {MODEL, "ptz", "autoFocus", [](int) { return std::string("/cgi-bin/com/ptz.cgi?autofocus=off"); }},
        {"W2S1-6(W6)", "video", "brightness",
         [&](int value) { return update + "&ImageSource.I0.Sensor.Brightness=" + std::to_string(value); }},
        {"W2S1-6(W6)", "audio", "volume",
         [&](int value) { return update + "&AudioSource.A0.InputGain=" + std::to_string(value); }},
    };

    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("dynacolor-grabber-batches");
    OrlanTest::installPlugin(TestPaths::pluginFolder(), "Orlan.Dynacolor", drivers.path(), {});
    DiscoveryTest::DiscoveryLab lab(1);
    DynacolorTest::DynacolorSim sim(*lab.network(0).ns, lab.network(0).deviceAddress);
    // Every update of these rows is held 3 s by the camera, so a Stop or Destroy finds it waiting for its reply.
    std::string slow;
    for (const auto& row : rows)
        for (int value = 0; value <= 8; ++value)
            slow += std::string(slow.empty() ? "" : ", ") + "\"" + row.target(value) + "\": {\"delay\": 3}";
    sim.startCamera(R"({"identityRoot": "/cgi-bin", "parameters": ["Brand.Brand=Dynacolor",
        "Properties.Firmware.Version=V1", "Network.RTSP.Port=8554"], "eventdata": {"T0": 0, "Audio": "0"},
        "paths": {)" + slow +
                        "}}",
                    {{"admin", "secret"}});

    OrlanTest::DeviceHubLibrary hub(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(hub.loaded()) << hub.error;
    OrlanTest::RecordingLogger log{0};
    OrlanTest::HubSettings settings(&log, drivers.path());
    // Outlive the devices: whatever one still completes after its channels went must find them.
    std::vector<std::unique_ptr<DriverTest::ActionHandler>> answers;
    lab.host().run([&] {
        ASSERT_TRUE(hub.initialize(&settings));
        std::unique_ptr<OrlanTest::DeviceHubLibrary, void (*)(OrlanTest::DeviceHubLibrary*)> finalizer(
            &hub, [](OrlanTest::DeviceHubLibrary* h) { h->finalize(); });
        for (const auto& entry : rows) {
            SCOPED_TRACE(entry.channel);
            GDRV::DriverInfo driver;
            boost::shared_ptr<Grabber> grabber;
            ASSERT_NO_FATAL_FAILURE(
                DynacolorTest::connectOverHub(hub, entry.model, "V1", sim.address(), log, driver, grabber));

            const auto sent = [&](int value) {
                const std::vector<std::string> lines = sim.requests();
                return std::find(lines.begin(), lines.end(), "GET " + entry.target(value)) != lines.end();
            };
            // Sets the value and applies it with a handler of its own.
            const auto apply = [&](auto& host, int value) {
                IAsyncAdjuster* adjuster = contractOf(host.channel().get());
                EXPECT_EQ(std::string(entry.channel) == "ptz" ? adjuster->SetValue(entry.parameter, false)
                                                              : adjuster->SetValue(entry.parameter, value),
                          0);
                answers.push_back(std::make_unique<DriverTest::ActionHandler>());
                adjuster->ApplySettings(answers.back().get());
                return answers.back().get();
            };
            const auto destroy = [](auto& host) {
                auto channel = host.channel();
                host.setChannel(nullptr);
                channel.reset();
            };
            const auto answered = [](DriverTest::ActionHandler* handler) {
                const std::vector<DriverTest::Report> reports = handler->reports();
                return reports.size() == 1 ? reports[0].code : -1;
            };

            // Waiting for the reply, then at once: the Destroy answers.
            const auto destroyedWhileApplying = [&](auto create) {
                for (int waiting : {1, 0}) {
                    auto host = create();
                    ASSERT_TRUE(host);
                    sim.clearRequests();
                    DriverTest::ActionHandler* byDestroy = apply(*host, waiting);
                    if (waiting) {
                        ASSERT_TRUE(OrlanTest::waitUntil([&] { return sent(waiting); }, 20s));
                    }
                    destroy(*host);
                    EXPECT_EQ(answered(byDestroy), 9) << waiting;
                }
            };
            if (std::string(entry.channel) == "ptz") {
                destroyedWhileApplying([&] { return grabber->createTelemetry(0); });
            } else if (std::string(entry.channel) == "video") {
                destroyedWhileApplying([&] { return grabber->createVideoSourceGeneric(0, 0); });
            } else if (std::string(entry.channel) == "audio") {
                destroyedWhileApplying([&] { return grabber->createAudioSourceGeneric(0); });
            } else {
                boost::shared_ptr<VideoAnalyticsGeneric> detector =
                    grabber->createVideoAnalyticsGeneric(0, entry.channel);
                ASSERT_TRUE(detector);

                // Stopped: 9 at once, nothing sent.
                DriverTest::ActionHandler* stopped = apply(*detector, 5);
                ASSERT_TRUE(stopped->waitFor("Finished", 1, 20s));
                EXPECT_EQ(answered(stopped), 9);

                // Started, its update waiting for the reply: the Stop answers it.
                detector->start();
                DriverTest::ActionHandler* byStop = apply(*detector, 6);
                ASSERT_TRUE(OrlanTest::waitUntil([&] { return sent(6); }, 20s));
                detector->stop();
                EXPECT_EQ(answered(byStop), 9);

                // Started again, waiting for the reply: the Destroy answers it.
                detector->start();
                DriverTest::ActionHandler* byDestroy = apply(*detector, 7);
                ASSERT_TRUE(OrlanTest::waitUntil([&] { return sent(7); }, 20s));
                destroy(*detector);
                EXPECT_EQ(answered(byDestroy), 9);
                detector.reset();

                // Destroyed at once, whether or not the device thread took the batch yet.
                detector = grabber->createVideoAnalyticsGeneric(0, entry.channel);
                ASSERT_TRUE(detector);
                detector->start();
                DriverTest::ActionHandler* atOnce = apply(*detector, 8);
                destroy(*detector);
                EXPECT_EQ(answered(atOnce), 9);
                detector.reset();
                EXPECT_FALSE(sent(5));
            }
            grabber->disconnect();
            grabber.reset();
        }
    });
    // The devices are gone with every reply they were still waiting for: no batch heard a second answer.
    for (const auto& handler : answers)
        EXPECT_EQ(handler->count("Finished"), 1u);
}

// Over https through a TLS front, the device's certificate is pinned at the connect. A man in the middle on the same
// address and port, with a certificate of its own, that answers every request with a Basic challenge: the next
// connect is refused in the handshake with one ERROR naming both fingerprints, and the front never sees a request,
// let alone the password.
TEST(DynacolorGrabberRoad, AFrontWithAnotherCertificateNeverReceivesThePassword) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("dynacolor-tls-drivers");
    OrlanTest::installPlugin(TestPaths::pluginFolder(), "Orlan.Dynacolor", drivers.path(), {});
    DiscoveryTest::DiscoveryLab lab(1);
    const DiscoveryTest::DeviceNetwork& network = lab.network(0);
    DynacolorTest::DynacolorSim sim(*network.ns, network.deviceAddress);
    sim.startCamera(world(R"("storage": [])"), {{"admin", "secret"}});
    OrlanTest::PeerFolder records("dynacolor-tls-front");
    const std::string accessLog = records.file("access.log");
    const auto front = [&](const std::string& config) {
        std::unique_ptr<OrlanTest::LighttpdPeer> peer;
        network.ns->run([&] {
            peer = std::make_unique<OrlanTest::LighttpdPeer>(std::vector<OrlanTest::HttpUser>{{"admin", "secret"}},
                                                             true, config, network.deviceAddress, 443);
        });
        return peer;
    };
    std::unique_ptr<OrlanTest::LighttpdPeer> genuine =
        front("server.modules += ( \"mod_proxy\" )\nproxy.server = ( \"\" => (( \"host\" => \"" +
              network.deviceAddress + "\", \"port\" => 80 )) )\n");

    OrlanTest::DeviceHubLibrary hub(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(hub.loaded()) << hub.error;
    OrlanTest::RecordingLogger log{0};
    OrlanTest::HubSettings settings(&log, drivers.path());
    DynacolorTest::runOverHub(
        lab, hub, settings, MODEL, "https://" + network.deviceAddress + ":443:admin:secret", log,
        [&](Grabber& grabber) {
            EXPECT_EQ(log.count("does not verify; pinned on first use"), 1u);
            grabber.disconnect();
            ASSERT_FALSE(sim.requests().empty());

            genuine.reset();
            std::unique_ptr<OrlanTest::LighttpdPeer> intruder = front(OrlanTest::challengeEveryRequest(accessLog));
            sim.clearRequests();
            grabber.connect(("https://" + network.deviceAddress + ":443:admin:secret").c_str());
            EXPECT_TRUE(OrlanTest::waitUntil([&] { return log.count("refused: SHA-256") >= 1; }, 20s));
            grabber.disconnect();
            intruder.reset();
            EXPECT_EQ(log.count("refused: SHA-256"), 1u);
            EXPECT_EQ(OrlanTest::readFile(accessLog), "");
            EXPECT_TRUE(sim.requests().empty());
        });
}
} // namespace grabber_road
