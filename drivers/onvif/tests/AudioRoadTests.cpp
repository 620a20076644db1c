// The audio roads as the desktop program walks them: Pathmere's Grabber over the plug-in from the driver folder,
// the fake device in its Media2 and ver10 worlds, gst-rtsp-server's ONVIF server behind the stream URIs. The
// microphone's G.711 and AAC frames reach the host; µ-law pushed into the back channel arrives in the server's
// file byte for byte, in whole 160-byte RTP packets with consecutive numbers and time stamps 160·n.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "AudioChannels.h"
#include "DeviceHubLoader.h"
#include "DriverInterfaces.h"
#include "Grabber.h"
#include "PeerProcess.h"
#include "PluginCopy.h"
#include "RecordingLogger.h"
#include "RegistryTestTree.h"
#include "RepoLoader.h"
#include "RtspPeers.h"
#include "ScriptedServer.h"
#include "TempFolder.h"
#include "TestClip.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "onvif/tests/WrapperHub.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

// A host frame of µ-law bytes.
class PushedAudio : public MFF::IAudioBuffer {
public:
    explicit PushedAudio(std::string bytes) : bytes_(std::move(bytes)) {}
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    std::uint64_t GetTimeStamp() override { return 0; }
    const char* GetName() override { return "G.711"; }
    MFF::BufferTypes GetBufferType() override { return MFF::BufferTypes(); }
    void Destroy() override { delete this; }
    unsigned char* GetData() override { return reinterpret_cast<unsigned char*>(&bytes_[0]); }
    unsigned int GetSize() override { return static_cast<unsigned int>(bytes_.size()); }

private:
    std::string bytes_;
};

// A host frame of G.711 bytes that names its law.
class PushedG711 : public MFF::IAudioBufferG7xx {
public:
    PushedG711(std::string bytes, MFF::AudioEncoding encoding) : bytes_(std::move(bytes)), encoding_(encoding) {}
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return isContractKey<MFF::IAudioBufferG7xx>(name) ? static_cast<const MFF::IAudioBufferG7xx*>(this) : nullptr;
    }
    std::uint64_t GetTimeStamp() override { return 0; }
    const char* GetName() override { return "G.711"; }
    MFF::BufferTypes GetBufferType() override { return MFF::BUFFER_AUDIO_G7XX; }
    void Destroy() override { delete this; }
    unsigned char* GetData() override { return reinterpret_cast<unsigned char*>(&bytes_[0]); }
    unsigned int GetSize() override { return static_cast<unsigned int>(bytes_.size()); }
    unsigned int GetBitRate() override { return 64000; }
    MFF::AudioEncoding GetEncoding() override { return encoding_; }

private:
    std::string bytes_;
    MFF::AudioEncoding encoding_;
};

std::string audioWorld(const std::string& media, const std::string& streamUri) {
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
        "services": ["device", ")" +
           media + R"(", "deviceio"], "streamUri": ")" + streamUri + R"(",
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "audioSources": ["as0"], "audioOutputs": ["ao0"],
        "audioSourceConfigurations": [{"token": "asc0", "sourceToken": "as0"}],
        "audioEncoderConfigurations": [{"token": "aec0", "encoding": "G711", "bitrate": 64, "sampleRate": 8}],
        "audioEncoderOptions": [{"encoding": "G711", "bitrates": [64], "sampleRates": [8]},
                                {"encoding": "AAC", "bitrates": [32, 64], "sampleRates": [16]}],
        "audioOutputConfigurations": [{"token": "aoc0", "outputToken": "ao0"}],
        "audioDecoderConfigurations": [
            {"token": "adc-aac", "options": [{"encoding": "AAC", "bitrates": [64], "sampleRates": [16]}]},
            {"token": "adc-g711", "options": [{"encoding": "G711", "bitrates": [64], "sampleRates": [8]}]}],
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"}]})";
}

// The plug-in's lines, for a failure message.
std::string linesOf(const OrlanTest::RecordingLogger& log) {
    std::string all;
    for (const std::string& text : log.texts())
        all += text + "\n";
    return all;
}

using OrlanTest::readFile;

struct BackChannelPacket {
    unsigned seq, timestamp, payloadType, size;
};

std::vector<BackChannelPacket> backChannelPackets(const GstServer& server) {
    std::vector<BackChannelPacket> packets;
    std::istringstream printed(server.output());
    for (std::string line; std::getline(printed, line);) {
        std::istringstream words(line);
        std::string word;
        BackChannelPacket p{};
        if (words >> word && word == "backchannel" && words >> p.seq >> p.timestamp >> p.payloadType >> p.size)
            packets.push_back(p);
    }
    return packets;
}

IAsyncAdjuster* adjusterOf(IContract* channel) {
    return static_cast<IAsyncAdjuster*>(channel->QueryContract(contractKey<IAsyncAdjuster>()));
}

// The grabber's speaker, its calls' starts and ends counted, with "codec" g711 and, when given, the transport set (not
// yet applied). The counters outlive the channel, whose Destroy may still end a call.
struct Speaker {
    explicit Speaker(Grabber& grabber, const char* transport = nullptr) : channel(grabber.createAudioDestination(0)) {
        if (!channel)
            return;
        channel->callStarted.connect([this] { ++started; });
        channel->callEnded.connect([this] { ++ended; });
        IAsyncAdjuster* adjuster = adjusterOf(channel->channel().get());
        EXPECT_EQ(adjuster->SetValue("codec", "g711"), 0);
        if (transport) {
            EXPECT_EQ(adjuster->SetValue("transportProtocol", transport), 0);
        }
    }
    AudioDestination* operator->() const { return channel.get(); }
    std::atomic<int> started{0}, ended{0};
    boost::shared_ptr<AudioDestination> channel;
};

struct Road {
    const char* media;
    const char* transport;
};
void PrintTo(const Road& road, std::ostream* out) {
    *out << road.media << " over " << road.transport;
}

class AudioRoad : public ::testing::TestWithParam<Road> {};

TEST_P(AudioRoad, SpeakerGetsThePushedMuLawInWholePackets) {
    const Road road = GetParam();
    OrlanTest::TempFolder folder("onvif-backchannel");
    const std::string input = folder.file("in.ul");
    OrlanTest::runProgram(
        {"sox", "-n", "-r", "8000", "-c", "1", "-e", "mu-law", "-t", "raw", input, "synth", "2", "sine", "440"},
        folder.file("sox.log"));
    const std::string sound = readFile(input);
    ASSERT_EQ(sound.size(), 16000u) << "sox (package sox) made no input";
    const std::string received = folder.file("received.ul");
    OnvifTest::WrapperHub plugin("onvif-audio-drivers");
    {
        GstServer rtsp(std::string(), std::string(), false, nullptr, 0, {"GST_RTSP_BACKCHANNEL=" + received});
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(audioWorld(road.media, rtsp.url())));
        boost::shared_ptr<Grabber> grabber = plugin.connect(fake);
        ASSERT_TRUE(grabber);
        Speaker speaker(*grabber, road.transport);
        ASSERT_TRUE(speaker.channel);
        speaker->applySettings();
        // Should gst-rtsp-server still fail a media (its unused stream's "not-linked" is kept from the source),
        // the back channel hears nothing: such a call is hung up and made again, at most three times.
        bool heard = false;
        for (int attempt = 1; attempt <= 3 && !heard; ++attempt) {
            speaker->call();
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return speaker.started == attempt; }, std::chrono::seconds(20)))
                << rtsp.output();
            if (attempt == 1) {
                // The decoder configuration that decodes G.711 went into the channel's profile, with an output.
                const OnvifFake::World now = fake.world();
                EXPECT_EQ(now.profiles.front().audioDecoderConfiguration, "adc-g711");
                EXPECT_EQ(now.profiles.front().audioOutputConfiguration, "aoc0");
            }
            // 400-byte frames: packets cut across frames.
            for (std::size_t at = 0; at < sound.size(); at += 400)
                EXPECT_EQ(speaker->pushAudioFrame(new PushedAudio(sound.substr(at, 400))), 0);
            heard = OrlanTest::waitUntil([&] { return !backChannelPackets(rtsp).empty(); }, std::chrono::seconds(10));
            if (!heard) {
                speaker->hangUp();
                ASSERT_TRUE(OrlanTest::waitUntil([&] { return speaker.ended == attempt; }, std::chrono::seconds(20)));
            }
        }
        ASSERT_TRUE(heard) << rtsp.output() << linesOf(plugin.log);
        ASSERT_TRUE(
            OrlanTest::waitUntil([&] { return backChannelPackets(rtsp).size() >= 100; }, std::chrono::seconds(20)))
            << rtsp.output() << linesOf(plugin.log);
        const int endedBefore = speaker.ended;
        speaker->hangUp();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return speaker.ended == endedBefore + 1; }, std::chrono::seconds(20)));
        ASSERT_TRUE(
            OrlanTest::waitUntil([&] { return readFile(received).size() >= sound.size(); }, std::chrono::seconds(10)));
        EXPECT_EQ(readFile(received), sound);
        const std::vector<BackChannelPacket> packets = backChannelPackets(rtsp);
        ASSERT_EQ(packets.size(), 100u);
        for (std::size_t n = 0; n < packets.size(); ++n) {
            EXPECT_EQ(packets[n].size, 160u) << n;
            EXPECT_EQ(packets[n].payloadType, 0u) << n;
            EXPECT_EQ(packets[n].timestamp, 160u * (n + 1)) << n;
            EXPECT_EQ(packets[n].seq & 0xFFFF, (packets[0].seq + n) & 0xFFFF) << n;
        }
        EXPECT_NE(rtsp.output().find("teardown"), std::string::npos);
        // Frames after the hang-up fail with 1792.
        EXPECT_EQ(speaker->pushAudioFrame(new PushedAudio(std::string(160, '\x7f'))), 1792);
        speaker.channel.reset();
        grabber.reset();
        // One CallEnded for every call.
        EXPECT_EQ(speaker.ended.load(), speaker.started.load());
    }
}

TEST_P(AudioRoad, MicrophoneFramesReachTheHost) {
    const Road road = GetParam();
    OrlanTest::TempFolder folder("onvif-microphone");
    const struct {
        const char* payloader;
        const char* frameName;
        std::vector<std::string> encode;
        const char* file;
    } cases[] = {{"pcmu", "G.711", {"-c:a", "pcm_mulaw", "-ar", "8000"}, "mulaw.mov"},
                 {"aac", "AAC", {"-c:a", "aac", "-ar", "16000"}, "aac.mp4"}};
    OnvifTest::WrapperHub plugin("onvif-audio-drivers");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameName);
        const std::string file = folder.file(c.file);
        OrlanTest::ClipRecipe recipe;
        recipe.seconds = 10;
        recipe.toneRate = 8000;
        recipe.audio = {"-ac", "1"};
        recipe.audio.insert(recipe.audio.end(), c.encode.begin(), c.encode.end());
        OrlanTest::makeClip(file, recipe);
        // The ONVIF server: its SDP also offers the back channel's "sendonly" track, which the input refuses.
        GstServer rtsp(std::string(), std::string(), false, nullptr, 0,
                       {"GST_RTSP_FILE=" + file, std::string("GST_RTSP_AUDIO=") + c.payloader,
                        "GST_RTSP_BACKCHANNEL=" + folder.file("unused.ul")});
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(audioWorld(road.media, rtsp.url())));
        boost::shared_ptr<Grabber> grabber = plugin.connect(fake);
        ASSERT_TRUE(grabber);
        boost::shared_ptr<AudioSource> microphone = grabber->createAudioSource(0);
        ASSERT_TRUE(microphone);
        std::atomic<int> frames{0}, named{0};
        const std::string expected = c.frameName;
        microphone->frameReceived.connect([&](AudioSourceGeneric::FramePtr frame) {
            ++frames;
            named += expected == frame->GetName();
        });
        IAsyncAdjuster* adjuster = adjusterOf(microphone->channel().get());
        ASSERT_NE(adjuster, nullptr);
        EXPECT_EQ(adjuster->SetValue("transportProtocol", road.transport), 0);
        EXPECT_EQ(adjuster->SetValue("codec", std::string(c.frameName) == "AAC" ? "aac" : "g711"), 0);
        microphone->applySettings();
        microphone->start();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return frames >= 10; }, std::chrono::seconds(20))) << rtsp.output();
        EXPECT_EQ(named.load(), frames.load());
        // The profile carries the input and its encoder, and the codec went to the encoder.
        const OnvifFake::World now = fake.world();
        EXPECT_EQ(now.profiles.front().audioSourceConfiguration, "asc0");
        EXPECT_EQ(now.profiles.front().audioEncoderConfiguration, "aec0");
        EXPECT_EQ(now.audioEncoderConfigurations.front().encoding, std::string(c.frameName) == "AAC" ? "AAC" : "G711");
        microphone->stop();
        microphone.reset();
        grabber.reset();
    }
}

// A set-up step of the microphone cut by Stop or Destroy while the device trickles the step's call, ten times each:
// no cut logs an error or reports a lost signal, a settings batch the cut step carried is answered once, and the
// audio source step, never done when cut, runs whole at the next Start.
TEST(AudioSourceStep, CutStepsLogNoErrorAndRunAtTheNextStart) {
    struct Row {
        const char* name;
        const char* media;
        const char* operation; // the trickled call
        bool batch;            // a codec batch queued before the Start
    };
    const Row rows[] = {
        {"Media10 source", "media", "GetCompatibleAudioSourceConfigurations", false},
        {"Media2 source", "media2", "media2/GetAudioSourceConfigurations", false},
        {"Media10 source with a batch", "media", "GetCompatibleAudioSourceConfigurations", true},
        {"Media10 encoder settings", "media", "SetAudioEncoderConfiguration", true},
        {"Media2 encoder settings", "media2", "media2/SetAudioEncoderConfiguration", true},
    };
    OnvifTest::WrapperHub plugin("onvif-audio-cuts");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string operation = row.operation;
        std::string world = audioWorld(row.media, "rtsp://127.0.0.1:9/none");
        world.insert(world.rfind('}'), R"(, "inject": {")" + operation +
                                           R"(": {"kind": "trickle", "chunk": 1024, "intervalMs": 200,
            "padding": 204800, "times": 10}})");
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world));
        boost::shared_ptr<Grabber> grabber = plugin.connect(fake);
        ASSERT_TRUE(grabber);
        const auto asked = [&] {
            std::size_t n = 0;
            for (const auto& r : fake.requests())
                n += r.operation == operation;
            return n;
        };
        const std::size_t errors = plugin.log.texts(LOG_LEVEL_ERROR).size();
        for (int cut = 0; cut < 10; ++cut) {
            SCOPED_TRACE(cut);
            boost::shared_ptr<AudioSource> microphone = grabber->createAudioSource(0);
            ASSERT_TRUE(microphone);
            std::atomic<int> lost{0}, answered{0}, failed{0};
            microphone->signalLost.connect([&] { ++lost; });
            if (row.batch) {
                microphone->actionFinished.connect([&](const boost::system::error_code& code) {
                    ++answered;
                    failed += code ? 1 : 0;
                });
                IAsyncAdjuster* adjuster = adjusterOf(microphone->channel().get());
                ASSERT_NE(adjuster, nullptr);
                EXPECT_EQ(adjuster->SetValue("codec", cut % 4 < 2 ? "aac" : "g711"), 0);
                microphone->applySettings();
            }
            const std::size_t before = asked();
            microphone->start();
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return asked() > before; })) << linesOf(plugin.log);
            if (cut % 2 == 0)
                microphone->stop();
            microphone.reset();
            EXPECT_EQ(lost.load(), 0);
            if (row.batch) {
                EXPECT_EQ(answered.load(), 1);
                EXPECT_EQ(failed.load(), 1);
            }
        }
        EXPECT_EQ(plugin.log.texts(LOG_LEVEL_ERROR).size(), errors) << linesOf(plugin.log);
        boost::shared_ptr<AudioSource> microphone = grabber->createAudioSource(0);
        ASSERT_TRUE(microphone);
        microphone->start();
        EXPECT_TRUE(OrlanTest::waitUntil([&] {
            const OnvifFake::World now = fake.world();
            return now.profiles.front().audioSourceConfiguration == "asc0" &&
                   now.profiles.front().audioEncoderConfiguration == "aec0";
        })) << linesOf(plugin.log);
        microphone->stop();
        microphone.reset();
        grabber.reset();
    }
}

// The samples of a raw G.711 file of that law ("mu-law", "a-law"), decoded by sox.
std::vector<std::int16_t> samplesOf(OrlanTest::TempFolder& folder, const std::string& file, const char* law) {
    const std::string decoded = file + ".s16";
    OrlanTest::runProgram({"sox", "-r", "8000", "-c", "1", "-e", law, "-t", "raw", file, "-e", "signed", "-b", "16",
                           "-t", "raw", decoded},
                          folder.file("sox-decode.log"));
    const std::string bytes = readFile(decoded);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The camera's track in the other law than the host pushes: the bytes reach it in its own law (as the same sound,
// within a quantisation step), with its payload type, whether the host says its law or pushes plain frames (µ-law).
TEST(AudioBackChannel, TheOtherLawIsConvertedIntoTheCamerasTrack) {
    const struct {
        const char* name;
        const char* track;     // the server's back-channel codec
        const char* pushedLaw; // sox's name of what the host pushes
        const char* trackLaw;  // and of what the camera gets
        bool saysItsLaw;       // frames that name their law
        unsigned payloadType;
    } cases[] = {
        {"plain µ-law frames, PCMA track", "pcma", "mu-law", "a-law", false, 8},
        {"A-law frames, PCMU track", "pcmu", "a-law", "mu-law", true, 0},
        {"µ-law frames, PCMA track", "pcma", "mu-law", "a-law", true, 8},
    };
    OnvifTest::WrapperHub plugin("onvif-audio-drivers");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrlanTest::TempFolder folder("onvif-backchannel-law");
        const std::string input = folder.file("in.raw");
        OrlanTest::runProgram({"sox", "-n", "-r", "8000", "-c", "1", "-e", c.pushedLaw, "-t", "raw", input, "synth",
                               "1", "sine", "440", "vol", "0.8"},
                              folder.file("sox.log"));
        const std::string sound = readFile(input);
        ASSERT_EQ(sound.size(), 8000u) << "sox (package sox) made no input";
        const std::string received = folder.file("received.raw");
        GstServer rtsp(std::string(), std::string(), false, nullptr, 0,
                       {"GST_RTSP_BACKCHANNEL=" + received, std::string("GST_RTSP_BACKCHANNEL_CODEC=") + c.track});
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(audioWorld("media2", rtsp.url())));
        boost::shared_ptr<Grabber> grabber = plugin.connect(fake);
        ASSERT_TRUE(grabber);
        Speaker speaker(*grabber, "tcp");
        ASSERT_TRUE(speaker.channel);
        speaker->applySettings();
        // As above: a call the server's media fails is made again, at most three times.
        bool heard = false;
        for (int attempt = 1; attempt <= 3 && !heard; ++attempt) {
            speaker->call();
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return speaker.started == attempt; }, std::chrono::seconds(20)))
                << rtsp.output();
            for (std::size_t at = 0; at < sound.size(); at += 400) {
                const std::string frame = sound.substr(at, 400);
                EXPECT_EQ(speaker->pushAudioFrame(c.saysItsLaw ? static_cast<MFF::IAudioBuffer*>(new PushedG711(
                                                                     frame, std::string(c.pushedLaw) == "a-law"
                                                                                ? MFF::AUDIO_G7XX_ENCODING_ALAW
                                                                                : MFF::AUDIO_G7XX_ENCODING_ULAW))
                                                               : new PushedAudio(frame)),
                          0);
            }
            heard = OrlanTest::waitUntil([&] { return !backChannelPackets(rtsp).empty(); }, std::chrono::seconds(10));
            if (!heard) {
                speaker->hangUp();
                ASSERT_TRUE(OrlanTest::waitUntil([&] { return speaker.ended == attempt; }, std::chrono::seconds(20)));
            }
        }
        ASSERT_TRUE(heard) << rtsp.output() << linesOf(plugin.log);
        ASSERT_TRUE(
            OrlanTest::waitUntil([&] { return backChannelPackets(rtsp).size() >= 50; }, std::chrono::seconds(20)))
            << rtsp.output();
        const int endedBefore = speaker.ended;
        speaker->hangUp();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return speaker.ended == endedBefore + 1; }, std::chrono::seconds(20)));
        ASSERT_TRUE(
            OrlanTest::waitUntil([&] { return readFile(received).size() >= sound.size(); }, std::chrono::seconds(10)));
        for (const BackChannelPacket& p : backChannelPackets(rtsp))
            EXPECT_EQ(p.payloadType, c.payloadType);
        const std::vector<std::int16_t> sent = samplesOf(folder, input, c.pushedLaw);
        const std::vector<std::int16_t> heardSamples = samplesOf(folder, received, c.trackLaw);
        ASSERT_EQ(heardSamples.size(), sent.size());
        std::size_t off = 0;
        for (std::size_t i = 0; i < sent.size(); ++i)
            off += std::abs(heardSamples[i] - sent[i]) > std::abs(sent[i]) / 8 + 32;
        EXPECT_EQ(off, 0u) << "samples beyond a quantisation step";
        speaker.channel.reset();
        grabber.reset();
    }
}

std::string rtspReply(int cseq, const std::string& status, const std::string& fields, const std::string& body) {
    return "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + fields +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Devices that cannot take a call: it ends with CallEnded and no CallStarted, before any SETUP; a track the host's
// codec cannot be converted into is refused with 8 as well. Only the requests after OPTIONS require the back channel.
// A call hung up, or its channel destroyed, while it waits behind a slow set-up: its session never starts, a
// hang-up gets its CallEnded, and Destroy returns once the set-up ends. (A session started after the teardown would
// read its back channel without end, and the join of Destroy would wait for ever: here the server is stopped after
// 30 s so that the test ends.)
TEST(AudioBackChannel, AHangUpOrDestroyBeforeTheCallsSessionBeganEndsTheCall) {
    OnvifTest::WrapperHub plugin("onvif-audio-drivers");
    for (const bool hangUp : {true, false}) {
        SCOPED_TRACE(hangUp ? "HangUp, then Destroy" : "Destroy");
        OrlanTest::TempFolder folder("onvif-backchannel-destroy");
        auto rtsp =
            std::make_unique<GstServer>(std::string(), std::string(), false, nullptr, 0,
                                        std::vector<std::string>{"GST_RTSP_BACKCHANNEL=" + folder.file("in.raw")});
        // The settings' configurations come back slowly (about 2 s each), so the call queues behind them.
        std::string world = audioWorld("media2", rtsp->url());
        world.insert(world.rfind('}'), R"(, "inject": {"media2/AddConfiguration": )"
                                       R"({"kind": "trickle", "chunk": 512, "intervalMs": 200, "padding": 4096}})");
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world));
        boost::shared_ptr<Grabber> grabber = plugin.connect(fake);
        ASSERT_TRUE(grabber);
        Speaker speaker(*grabber, "tcp");
        ASSERT_TRUE(speaker.channel);
        speaker->applySettings();
        const bool slow = OrlanTest::waitUntil(
            [&] {
                for (const auto& r : fake.requests())
                    if (r.operation == "media2/AddConfiguration")
                        return true;
                return false;
            },
            std::chrono::seconds(20));
        speaker->call();
        bool endedAlone = false;
        if (hangUp) {
            speaker->hangUp();
            endedAlone = OrlanTest::waitUntil([&] { return speaker.ended == 1; }, std::chrono::seconds(20));
        }
        std::atomic<bool> destroyed{false};
        std::thread destroy([&] {
            speaker.channel.reset();
            destroyed = true;
        });
        const bool returned = OrlanTest::waitUntil([&] { return destroyed.load(); }, std::chrono::seconds(30));
        if (!returned)
            rtsp.reset();
        destroy.join();
        EXPECT_TRUE(slow) << "the set-up was not slow";
        EXPECT_TRUE(returned) << "Destroy waited for a call whose session began after the hang-up";
        if (rtsp) {
            EXPECT_TRUE(rtsp->requests().empty()) << rtsp->output();
        }
        EXPECT_EQ(speaker.started.load(), 0);
        if (hangUp) {
            EXPECT_TRUE(endedAlone) << "no CallEnded for the hang-up";
            EXPECT_EQ(speaker.ended.load(), 1);
        }
        grabber.reset();
    }
}

TEST(AudioBackChannel, CallsThatCannotBeUpEndWithCallEndedOnly) {
    using Reply = OrlanTest::ScriptedServer::Reply;
    const std::string describeFields = "Content-Type: application/sdp\r\nContent-Base: rtsp://127.0.0.1/test/\r\n";
    const std::string receiveOnly = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nt=0 0\r\n"
                                    "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:stream=0\r\n"
                                    "a=sendrecv\r\n"
                                    "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:stream=1\r\n";
    // A G.726 track for the host's G.711: no conversion, the call is refused with 8.
    const std::string otherCodec = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nt=0 0\r\n"
                                   "m=audio 0 RTP/AVP 96\r\na=rtpmap:96 G726-32/8000\r\na=control:stream=0\r\n"
                                   "a=sendonly\r\n";
    const struct {
        const char* name;
        std::vector<Reply> replies;
        std::size_t requests; // that reach the device
        long failed;          // the code the host is told, 0: none
    } cases[] = {
        {"refused OPTIONS", {{rtspReply(1, "454 Session Not Found", "", ""), Reply::KeepOpen}}, 1, 0},
        {"DESCRIBE without SDP",
         {{rtspReply(1, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n", ""), Reply::KeepOpen},
          {rtspReply(2, "200 OK", "", ""), Reply::KeepOpen}},
         2,
         0},
        {"no sendonly track",
         {{rtspReply(1, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n", ""), Reply::KeepOpen},
          {rtspReply(2, "200 OK", describeFields, receiveOnly), Reply::KeepOpen}},
         2,
         0},
        {"a track G.711 cannot be converted into",
         {{rtspReply(1, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n", ""), Reply::KeepOpen},
          {rtspReply(2, "200 OK", describeFields, otherCodec), Reply::KeepOpen}},
         2,
         8},
    };
    OnvifTest::WrapperHub plugin("onvif-audio-drivers");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrlanTest::ScriptedServer device(c.replies);
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(
            audioWorld("media2", "rtsp://127.0.0.1:" + std::to_string(device.port()) + "/test")));
        boost::shared_ptr<Grabber> grabber = plugin.connect(fake);
        ASSERT_TRUE(grabber);
        Speaker speaker(*grabber);
        ASSERT_TRUE(speaker.channel);
        std::atomic<long> failed{0};
        speaker->dynamicParametersReceived.connect(
            [&](const boost::system::error_code& code, const char*, unsigned int) { failed = code.value(); });
        speaker->applySettings();
        speaker->call();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return speaker.ended == 1; }, std::chrono::seconds(20)));
        EXPECT_EQ(speaker.started.load(), 0);
        EXPECT_EQ(failed.load(), c.failed);
        // Idle again: a frame fails, and a new call may start.
        EXPECT_EQ(speaker->pushAudioFrame(new PushedAudio(std::string(160, '\x7f'))), 1792);
        const std::vector<std::string> requests = device.requests();
        ASSERT_GE(requests.size(), c.requests);
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                                [](const std::string& r) { return r.rfind("SETUP ", 0) == 0; }),
                  0);
        EXPECT_EQ(requests[0].rfind("OPTIONS ", 0), 0u);
        EXPECT_EQ(requests[0].find("Require:"), std::string::npos);
        if (c.requests > 1) {
            EXPECT_EQ(requests[1].rfind("DESCRIBE ", 0), 0u);
            EXPECT_NE(requests[1].find("Require: www.onvif.org/ver20/backchannel\r\n"), std::string::npos);
        }
        speaker.channel.reset();
        grabber.reset();
        EXPECT_EQ(speaker.ended.load(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(, AudioRoad,
                         ::testing::Values(Road{"media2", "udp"}, Road{"media", "udp"}, Road{"media2", "tcp"},
                                           Road{"media", "tcp"}));

} // namespace
