// End to end, as the desktop program walks it: DeviceHub loads the built plug-in from a driver folder, Pathmere's
// Grabber drives one simulated camera: a brightness change lands in the camera's world, the audio of the served
// file arrives frame for frame (AAC, then G.726 repacked little-endian), pushed G.711 leaves as paced 64 ms RTP to
// the port the SDP announced, and the audio detector turns the camera's states into one begin and one end.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "DeviceHubLoader.h"
#include "DiscoveryLab.h"
#include "DriverInterfaces.h"
#include "PluginCopy.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "TempFolder.h"
#include "TestClip.h"
#include "TestPaths.h"
#include "WaitUntil.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "dynacolor/tests/TestRepository.h"
#include "grabber/AudioChannels.h"
#include "grabber/Grabber.h"
#include "grabber/VideoAnalytics.h"
#include "grabber/VideoSource.h"

// A namespace of its own: its using-directives reach no other source of a unity batch.
namespace hub_audio_road {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using namespace std::chrono_literals;

struct HubEnd {
    OrlanTest::DeviceHubLibrary& hub;
    ~HubEnd() { hub.finalize(); }
};

const char* const MODEL = "W2S1-6(W6)";
const unsigned short TALKBACK_PORT = 5004;

std::string audioWorld(const std::string& audioState) {
    return R"({"identityRoot": "/cgi-bin",
               "parameters": ["Network.RTSP.Port=8554", "Image.I0.Appearance.Resolution=1080p,1080p,disable"],
               "eventdata": {"Audio": ")" +
           audioState + R"("}})";
}

// Six seconds of H.264 with AAC, and the sizes of its audio packets as ffprobe lists them.
std::string makeMedia(const OrlanTest::TempFolder& folder, std::vector<std::size_t>& audioSizes) {
    const std::string file = folder.file("served.mp4");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = 6;
    recipe.keyInterval = 10;
    recipe.toneRate = 16000;
    recipe.audio = {"-c:a", "aac", "-ac", "1", "-b:a", "32k"};
    OrlanTest::makeClip(file, recipe);
    const std::string out = folder.file("audio.csv");
    OrlanTest::runProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_packets", "-show_entries",
                           "packet=size", "-of", "csv=p=0", "-o", out, file},
                          folder.file("ffprobe.log"));
    std::ifstream in(out);
    for (std::string size; std::getline(in, size);)
        if (!size.empty())
            audioSizes.push_back(std::stoul(size));
    // The same packets' bytes, one after the other.
    OrlanTest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", file, "-map", "0:a", "-c", "copy", "-f",
                           "data", folder.file("audio.raw")},
                          folder.file("ffmpeg-data.log"));
    return file;
}

// The frames of one audio channel: names, sizes and bytes.
struct AudioFrames {
    std::mutex lock;
    std::vector<std::string> names;
    std::vector<std::size_t> sizes;
    std::string bytes;
    void add(const boost::shared_ptr<MFF::IMultimediaBuffer>& frame) {
        std::lock_guard<std::mutex> guard(lock);
        auto* audio = dynamic_cast<MFF::IAudioBuffer*>(frame.get());
        if (!audio)
            return;
        names.push_back(audio->GetName());
        sizes.push_back(audio->GetSize());
        bytes.append(reinterpret_cast<const char*>(audio->GetData()), audio->GetSize());
    }
    std::size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return sizes.size();
    }
};

class G711Frame : public MFF::IAudioBuffer {
public:
    explicit G711Frame(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    std::uint64_t GetTimeStamp() override { return 0; }
    const char* GetName() override { return "G.711"; }
    MFF::BufferTypes GetBufferType() override { return MFF::BufferTypes(); }
    void Destroy() override { delete this; }
    unsigned char* GetData() override { return bytes_.data(); }
    unsigned int GetSize() override { return static_cast<unsigned>(bytes_.size()); }

private:
    std::vector<unsigned char> bytes_;
};

template <class Channel> boost::system::error_code applyAndWait(Channel& channel) {
    std::promise<boost::system::error_code> done;
    channel.actionFinished.connect([&](boost::system::error_code code) { done.set_value(code); });
    channel.applySettings();
    auto result = done.get_future();
    if (result.wait_for(20s) != std::future_status::ready)
        return boost::asio::error::timed_out;
    return result.get();
}

IAsyncAdjuster* adjusterOf(IContract* channel) {
    return static_cast<IAsyncAdjuster*>(channel->QueryContract(contractKey<IAsyncAdjuster>()));
}

TEST(DynacolorHubRoad, SettingsAudioBothWaysAndTheAudioDetector) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("dynacolor-audio-drivers");
    OrlanTest::installPlugin(TestPaths::pluginFolder(), "Orlan.Dynacolor", drivers.path(), {});
    OrlanTest::TempFolder media("dynacolor-audio-media");
    std::vector<std::size_t> aacSizes;
    const std::string file = makeMedia(media, aacSizes);
    ASSERT_GT(aacSizes.size(), 40u);

    DiscoveryTest::DiscoveryLab lab(1);
    DynacolorTest::DynacolorSim sim(*lab.network(0).ns, lab.network(0).deviceAddress);
    sim.startCamera(audioWorld("0"), {{"admin", "secret"}});
    sim.startRtsp(8554, "/h264,/jpeg", file, "aac", TALKBACK_PORT);
    sim.startTalkbackReceiver(TALKBACK_PORT, 120);
    // The talk-back datagrams as they leave the host, with tshark's times.
    DiscoveryTest::Capture talkback(&lab.host(), lab.network(0).hostInterface,
                                    "udp dst port " + std::to_string(TALKBACK_PORT), 10, lab.network(0).deviceAddress,
                                    120);

    OrlanTest::DeviceHubLibrary hub(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(hub.loaded()) << hub.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, drivers.path());
    AudioFrames aac;
    AudioFrames g726;
    std::vector<DetectorEvent> events;
    std::mutex eventsLock;
    std::vector<unsigned char> pushed;
    lab.host().run([&] {
        ASSERT_TRUE(hub.initialize(&settings));
        const HubEnd end{hub};
        GDRV::DriverInfo driver;
        boost::shared_ptr<Grabber> grabber;
        ASSERT_NO_FATAL_FAILURE(
            DynacolorTest::connectOverHub(hub, MODEL, "", sim.address(), log, driver, grabber, 20s));

        // A brightness change lands in the camera's world.
        boost::shared_ptr<VideoSourceGeneric> video = grabber->createVideoSourceGeneric(0, 0);
        ASSERT_TRUE(video);
        IAsyncAdjuster* videoSettings = adjusterOf(video->channel().get());
        ASSERT_NE(videoSettings, nullptr);
        EXPECT_EQ(videoSettings->SetValue("codec", "h264"), 0);
        EXPECT_EQ(videoSettings->SetValue("brightness", 70), 0);
        EXPECT_FALSE(applyAndWait(*video));
        EXPECT_EQ(sim.parameter("ImageSource.I0.Sensor.Brightness"), "70");

        // The served file's AAC frames, one for one.
        boost::shared_ptr<AudioSourceGeneric> audio = grabber->createAudioSourceGeneric(0);
        ASSERT_TRUE(audio);
        audio->frameReceived.connect([&](const AudioSourceGeneric::FramePtr& frame) { aac.add(frame); });
        audio->start();
        video->start();
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return aac.count() >= aacSizes.size() / 2; }, 60s)) << aac.count();
        audio->stop();
        video->stop();

        // Pushed G.711 leaves as 64 ms packets to the announced port, paced.
        boost::shared_ptr<AudioDestinationGeneric> speaker = grabber->createAudioDestinationGeneric(0);
        ASSERT_TRUE(speaker);
        std::promise<void> called;
        speaker->callStarted.connect([&] { called.set_value(); });
        speaker->call();
        ASSERT_EQ(called.get_future().wait_for(20s), std::future_status::ready);
        for (int i = 0; i < 10; ++i) {
            std::vector<unsigned char> bytes(512);
            for (std::size_t b = 0; b < bytes.size(); ++b)
                bytes[b] = static_cast<unsigned char>(i * 7 + b);
            pushed.insert(pushed.end(), bytes.begin(), bytes.end());
            EXPECT_EQ(speaker->pushAudioFrame(new G711Frame(bytes)), 0);
        }
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return sim.talkbackPackets().size() >= 10; }, 20s));
        speaker->hangUp();

        // The audio detector: one begin and one end from the camera's states.
        boost::shared_ptr<VideoAnalyticsGeneric> detector = grabber->createVideoAnalyticsGeneric(0, "audioDetection");
        ASSERT_TRUE(detector);
        detector->eventEnded.connect([&](const DetectorEvent& event) {
            std::lock_guard<std::mutex> guard(eventsLock);
            events.push_back(event);
        });
        detector->start();
        auto eventCount = [&] {
            std::lock_guard<std::mutex> guard(eventsLock);
            return events.size();
        };
        auto polls = [&] {
            const std::vector<std::string> requests = sim.requests();
            return std::count(requests.begin(), requests.end(),
                              "GET /cgi-bin/admin/eventdata.cgi?action=get&group=Audio");
        };
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return polls() >= 1; }, 20s));
        sim.writeWorld(audioWorld("1"));
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return eventCount() >= 1; }, 20s));
        sim.writeWorld(audioWorld("0"));
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return eventCount() >= 2; }, 20s));
        detector->stop();
        detector.reset();
        speaker.reset();

        // The same stream with G.726 audio: the frames arrive packed little-endian.
        sim.startRtsp(8554, "/h264,/jpeg", file, "g726", TALKBACK_PORT);
        audio->frameReceived.disconnect_all_slots();
        audio->frameReceived.connect([&](const AudioSourceGeneric::FramePtr& frame) { g726.add(frame); });
        audio->start();
        video->start();
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return g726.count() >= 50; }, 60s)) << g726.count();
        audio->stop();
        video->stop();
        audio.reset();
        video.reset();
        grabber->disconnect();
        grabber.reset();
    });

    // AAC: the sizes and bytes of the file's packets from its start; the server's demuxer may hold back the encoder's
    // priming packet, the first one ffprobe lists; the last ones may not have come.
    ASSERT_GE(aac.sizes.size(), aacSizes.size() / 2);
    const std::size_t skipped = aac.sizes.front() == aacSizes.front() ? 0 : 1;
    const std::size_t compared = aacSizes.size() / 2;
    EXPECT_TRUE(std::equal(aac.sizes.begin(), aac.sizes.begin() + static_cast<std::ptrdiff_t>(compared),
                           aacSizes.begin() + static_cast<std::ptrdiff_t>(skipped)))
        << ::testing::PrintToString(std::vector<std::size_t>(aac.sizes.begin(), aac.sizes.begin() + 12)) << " "
        << ::testing::PrintToString(std::vector<std::size_t>(aacSizes.begin(), aacSizes.begin() + 12));
    const std::size_t start = skipped ? aacSizes.front() : 0;
    const std::string served = media.read("audio.raw");
    std::size_t length = 0;
    for (std::size_t i = 0; i < compared; ++i)
        length += aac.sizes[i];
    ASSERT_GE(served.size(), start + length);
    EXPECT_TRUE(aac.bytes.compare(0, length, served, start, length) == 0);
    EXPECT_EQ(aac.names.front(), "AAC");

    // G.726: ffmpeg decodes the bytes as little-endian packed code words.
    const std::string raw = media.file("received.g726");
    {
        std::ofstream out(raw, std::ios::binary);
        out << g726.bytes;
    }
    const std::string decoded = media.file("decoded.wav");
    OrlanTest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "g726le", "-code_size", "4", "-ar", "8000",
                           "-i", raw, decoded},
                          media.file("decode.log"));
    EXPECT_GT(std::filesystem::file_size(decoded), 44u + g726.bytes.size());
    EXPECT_EQ(g726.names.front(), "G.726");

    // G.711: payload type 0, 512 bytes each, the pushed bytes unchanged, time stamps 512 apart, paced in real time.
    std::vector<std::string> packets = sim.talkbackPackets();
    ASSERT_GE(packets.size(), 10u);
    std::string payloads;
    double first = 0, last = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        std::istringstream in(packets[i]);
        std::string word, hex;
        double time;
        int type, sequence;
        long long stamp;
        std::size_t size;
        in >> word >> time >> type >> sequence >> stamp >> size >> hex;
        EXPECT_EQ(type, 0);
        EXPECT_EQ(size, 512u);
        EXPECT_EQ(sequence, static_cast<int>(i));
        EXPECT_EQ(stamp, 512 * static_cast<long long>(i));
        payloads += hex;
        (i == 0 ? first : last) = time;
    }
    std::string expected;
    static const char digits[] = "0123456789abcdef";
    for (unsigned char b : pushed) {
        expected.push_back(digits[b >> 4]);
        expected.push_back(digits[b & 15]);
    }
    EXPECT_EQ(payloads, expected);
    EXPECT_GE(last - first, 9 * 0.064 * 0.9);
    // On the wire: ten 524-byte datagrams, never two at once, spread over the nine 64 ms steps (a late send
    // shortens the gap after it, as the due times are absolute).
    talkback.stop();
    std::vector<DiscoveryTest::CapturedDatagram> wire;
    for (const DiscoveryTest::CapturedDatagram& d : talkback.datagrams())
        if (d.destinationPort == TALKBACK_PORT)
            wire.push_back(d);
    ASSERT_EQ(wire.size(), 10u);
    for (std::size_t i = 0; i < wire.size(); ++i) {
        EXPECT_EQ(wire[i].payload.size(), 524u);
        if (i > 0) {
            EXPECT_GE(wire[i].time - wire[i - 1].time, 0.010) << i;
        }
    }
    EXPECT_GE(wire.back().time - wire.front().time, 9 * 0.064 * 0.9);

    std::lock_guard<std::mutex> guard(eventsLock);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "audioDetect");
    EXPECT_EQ(events[0].phase, 1u);
    EXPECT_EQ(events[1].phase, 2u);
}

// A change of only "resolution" or only "codec" keeps the camera's other value in the main-stream entry, on a stopped
// and on a started channel: the codec the channel streams (jpeg unless set), the resolution in the camera's entry at
// that codec's place. The BC24 is an nZH type: jpeg takes the first place, h264 the second; the other places stay
// the camera's.
TEST(DynacolorHubRoad, ResolutionOrCodecAloneKeepsTheCamerasOther) {
    OrlanTest::RegistryTree registry;
    OrlanTest::TempFolder drivers("dynacolor-resolution-drivers");
    OrlanTest::installPlugin(TestPaths::pluginFolder(), "Orlan.Dynacolor", drivers.path(), {});
    OrlanTest::TempFolder media("dynacolor-resolution-media");
    const std::string file = media.file("served.mp4");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = 6;
    OrlanTest::makeClip(file, recipe);
    const char* const ptzModel = "BC24";
    auto world = [](const std::string& entry) {
        return R"({"identityRoot": "/cgi-bin", "parameters": ["Network.RTSP.Port=8554",
                   "Image.I0.Appearance.Resolution=)" +
               entry + R"("]})";
    };

    DiscoveryTest::DiscoveryLab lab(1);
    DynacolorTest::DynacolorSim sim(*lab.network(0).ns, lab.network(0).deviceAddress);
    sim.startCamera(world("sxga,1080p,disable"), {{"admin", "secret"}});
    sim.startRtsp(8554, "/h264,/jpeg", file);
    OrlanTest::DeviceHubLibrary hub(TestPaths::deviceHubLibrary());
    ASSERT_TRUE(hub.loaded()) << hub.error;
    OrlanTest::RecordingLogger log;
    OrlanTest::HubSettings settings(&log, drivers.path());
    lab.host().run([&] {
        ASSERT_TRUE(hub.initialize(&settings));
        const HubEnd end{hub};
        GDRV::DriverInfo driver;
        boost::shared_ptr<Grabber> grabber;
        ASSERT_NO_FATAL_FAILURE(
            DynacolorTest::connectOverHub(hub, ptzModel, "V1", sim.address(), log, driver, grabber, 20s));

        const struct Case {
            bool started;
            const char* name;
            const char* value;
            const char* camera;
            const char* expected;
        } cases[] = {
            {false, "codec", "h264", "sxga,720p,disable", "sxga,720p,disable"},
            {false, "resolution", "720p", "sxga,1080p,disable", "720p,1080p,disable"},
            {true, "codec", "jpeg", "vga,1080p,disable", "vga,1080p,disable"},
            {true, "resolution", "sxga", "vga,1080p,disable", "sxga,1080p,disable"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.started ? "started, " : "stopped, ") + c.name + " " + c.value);
            sim.writeWorld(world(c.camera));
            boost::shared_ptr<VideoSourceGeneric> video = grabber->createVideoSourceGeneric(0, 0);
            ASSERT_TRUE(video);
            if (c.started)
                video->start();
            IAsyncAdjuster* videoSettings = adjusterOf(video->channel().get());
            ASSERT_NE(videoSettings, nullptr);
            EXPECT_EQ(videoSettings->SetValue(c.name, c.value), 0);
            EXPECT_FALSE(applyAndWait(*video));
            EXPECT_EQ(sim.parameter("Image.I0.Appearance.Resolution"), c.expected);
            video->stop();
        }
        grabber->disconnect();
        grabber.reset();
    });
}

} // namespace hub_audio_road
