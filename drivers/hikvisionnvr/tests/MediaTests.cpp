// Live media of the recorder: the frame analyser's framing, the media source
// over vendor real play (frames against ffprobe), channel numbers, restart
// and loss, the JPEG snapshot with its retries, and the encoder and image
// settings with their records.
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "Digests.h"
#include "EndingHandler.h"
#include "NetworkNamespace.h"
#include "ProgramStreamBuilder.h"
#include "RecordingFrameFactory.h"
#include "RtspPeers.h"
#include "TempFolder.h"
#include "TestClip.h"
#include "ThreadState.h"
#include "WaitUntil.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/HikH264FrameAnalyzer.h"
#include "hikvisionnvr/tests/NvrTestSupport.h"

namespace {

using namespace std::chrono_literals;
using HikvisionNvr::Device;
using NvrTest::recorder;
using NvrTest::worldOf;
using OrlanTest::Bytes;
using OrlanTest::ProgramStreamBuilder;

Bytes readBytes(const std::string& path) {
    const std::string text = OrlanTest::readFile(path);
    return Bytes(text.begin(), text.end());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

unsigned le16(const unsigned char* at) {
    return at[0] | (at[1] << 8);
}

// The elementary bytes of a framed vendor frame: past the prefix, demultiplexed.
Bytes elementaryOf(const std::vector<char>& framed) {
    return ProgramStreamBuilder::videoOf(Bytes(framed.begin() + 10, framed.end()));
}

struct Framed {
    int type;
    Bytes data;
    bool key;
};

TEST(HikH264FrameAnalyzer, FramesEachPacketWithItsPrefixAndTheHeaderOfKeyPackets) {
    // A 40-byte header: pack, system header and an 8-byte padding packet.
    Bytes header = ProgramStreamBuilder::header();
    for (unsigned char b : {0x00, 0x00, 0x01, 0xBE, 0x00, 0x02, 0xFF, 0xFF})
        header.push_back(b);
    ASSERT_EQ(header.size(), 40u);
    ProgramStreamBuilder builder;
    Bytes data;
    // 4972 elementary bytes give a 5000-byte packet: a pack header and one PES.
    for (int i = 0; i < 3; ++i) {
        const Bytes frame = builder.frame(ProgramStreamBuilder::elementary(i != 1, 4972), 3600 * i);
        data.insert(data.end(), frame.begin(), frame.end());
    }
    const Bytes end = ProgramStreamBuilder::programEnd();
    data.insert(data.end(), end.begin(), end.end());

    HikvisionNvr::HikH264FrameAnalyzer analyzer;
    std::vector<Framed> got;
    int infos = 0;
    analyzer.setFrameCallback([&](int type, const unsigned char* bytes, unsigned size, bool key) {
        got.push_back({type, Bytes(bytes, bytes + size), key});
    });
    analyzer.setPacketCallback([&](const _PACKET_INFO_EX&) { ++infos; });
    analyzer.inputData(data.data(), static_cast<unsigned>(data.size()));
    EXPECT_TRUE(got.empty()) << "no data before a header";
    analyzer.updateSysHeader(header.data(), static_cast<unsigned>(header.size()));
    ASSERT_TRUE(analyzer.hasHandle());
    analyzer.inputData(data.data(), static_cast<unsigned>(data.size()));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(infos, 3);
    EXPECT_EQ(got[0].type, 1);
    EXPECT_TRUE(got[0].key);
    ASSERT_EQ(got[0].data.size(), 5050u);
    EXPECT_EQ(Bytes(got[0].data.begin(), got[0].data.begin() + 4), Bytes(4, 0));
    EXPECT_EQ(le16(&got[0].data[4]), 25u);
    EXPECT_EQ(le16(&got[0].data[6]), 5000u);
    EXPECT_EQ(le16(&got[0].data[8]), 40u);
    EXPECT_EQ(Bytes(got[0].data.begin() + 10, got[0].data.begin() + 50), header);
    EXPECT_EQ(got[1].type, 3);
    EXPECT_FALSE(got[1].key);
    EXPECT_EQ(got[1].data.size(), 5010u);
    EXPECT_EQ(le16(&got[1].data[8]), 0u);

    // A failed input drops the handle until the next header.
    got.clear();
    const Bytes garbage = {0x47, 0x11, 0x22, 0x33};
    analyzer.inputData(garbage.data(), 4);
    EXPECT_FALSE(analyzer.hasHandle());
    analyzer.inputData(data.data(), static_cast<unsigned>(data.size()));
    EXPECT_TRUE(got.empty());
    const Bytes shortHeader = ProgramStreamBuilder::header();
    analyzer.updateSysHeader(shortHeader.data(), static_cast<unsigned>(shortHeader.size()));
    analyzer.inputData(data.data(), static_cast<unsigned>(data.size()));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(le16(&got[0].data[8]), 32u) << "the second header replaced the first";
}

class Channels : public NvrTest::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        OrlanTest::ClipRecipe recipe;
        recipe.output = {"-f", "vob"};
        OrlanTest::makeClip(folder.file("ch35.mpg"), recipe);
        Bytes jpeg(120000, 0x33);
        jpeg[0] = 0xFF;
        jpeg[1] = 0xD8;
        writeBytes(folder.file("small.jpg"), jpeg);
        writeBytes(folder.file("large.jpg"), Bytes(500000, 0x44));
        writeWorld(worldWith(Json::Value(Json::objectValue)));
    }
    void TearDown() override {
        device_.reset();
        ModuleFixture::TearDown();
    }

    Json::Value worldWith(const Json::Value& failures, const char* jpeg = "small.jpg") {
        Json::Value nvr = recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11");
        nvr["media"]["35"]["programStream"] = folder.file("ch35.mpg");
        nvr["media"]["1"]["jpeg"] = folder.file(jpeg);
        nvr["media"]["3"]["jpeg"] = folder.file("large.jpg");
        nvr["failures"] = failures;
        return worldOf({nvr});
    }
    Device& connected() {
        handler.clear();
        device_.reset(static_cast<Device*>(module().CreateDevice(&handler, "Hikvision", "DS-7608NI", "V4.30.000")));
        device_->Connect("192.0.2.11:8000:admin:Secret123");
        EXPECT_TRUE(handler.waitFor("Connected", 1, 10s));
        return *device_;
    }
    std::size_t journalCount(const std::string& text) const {
        const std::string journal = world_->journal();
        std::size_t n = 0;
        for (std::size_t at = journal.find(text); at != std::string::npos; at = journal.find(text, at + 1))
            ++n;
        return n;
    }

    struct DeviceDeleter {
        void operator()(Device* d) const {
            if (d)
                d->Destroy();
        }
    };
    DriverTest::DeviceHandler handler;
    std::unique_ptr<Device, DeviceDeleter> device_;
    OrlanTest::NvrWorldFile* world_ = world.get();
};

class VideoHandler : public DriverTest::ChannelHandlerOf<QRN8::GDRV::IVideoSourceHandler>,
                     public OrlanTest::RecordingFrames {
public:
    using DriverTest::ReportLog::count;
    using OrlanTest::RecordingFrames::count;
    void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
        received(source, nullptr, buffer);
    }
};

class AudioHandler : public DriverTest::ChannelHandlerOf<QRN8::GDRV::IAudioSourceHandler>,
                     public OrlanTest::RecordingFrames {
public:
    using DriverTest::ReportLog::count;
    using OrlanTest::RecordingFrames::count;
    void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
        received(source, nullptr, buffer);
    }
};

class SnapshotHandler : public DriverTest::ContractOf<QRN8::GDRV::ISnapshotHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void SnapshotTaken(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* frame) override {
        if (frame) {
            std::lock_guard<std::mutex> guard(lock);
            picture = OrlanTest::describe(frame);
            frame->Destroy();
        }
        add(frame ? "SnapshotTaken" : "SnapshotTakenNull", source);
    }
    std::mutex lock;
    OrlanTest::ReceivedFrame picture;
};

// Vendor real play of source 2 on start channel 33: channel 35; every frame as ffprobe gives it.
TEST_F(Channels, LiveVendorFramesMatchFfprobe) {
    Device& device = connected();
    const auto probed = OrlanTest::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                               "packet=flags,data_hash", "-show_data_hash", "MD5", "-of", "csv=p=0",
                                               folder.file("ch35.mpg")},
                                              OrlanTest::CommandOutput::StandardOutputOnly);
    ASSERT_EQ(probed.status, 0);
    std::vector<std::pair<bool, std::string>> expected;
    std::istringstream lines(probed.output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 4)
            expected.emplace_back(line.find('K') < line.find(','), line.substr(line.find("MD5:") + 4, 32));
    ASSERT_EQ(expected.size(), 50u);

    OrlanTest::RecordingFrameFactory factory;
    VideoHandler video;
    QRN8::GDRV::IVideoSource* channel = device.CreateVideoSource(&video, 2, 0, &factory);
    ASSERT_NE(channel, nullptr);
    channel->Start();
    EXPECT_EQ(video.count("Started"), 1u) << "announced at once";
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return video.count() >= expected.size(); }, 20s)) << video.count();
    channel->Stop();
    ASSERT_TRUE(video.waitFor("Stopped"));
    const auto frames = video.frames();
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].name, "VNDR.0.6");
        EXPECT_EQ(frames[i].key, expected[i].first) << i;
        EXPECT_EQ(OrlanTest::md5Hex(elementaryOf(frames[i].data)), expected[i].second) << i;
    }
    EXPECT_EQ(journalCount(R"("call":"NET_DVR_RealPlay_V30","channel":35)"), 1u);
    EXPECT_EQ(journalCount(R"("call":"NET_DVR_StopRealPlay")"), 1u);
    channel->Destroy();
}

// A real play that fails reports the loss once per Start, with code 0, and is tried again after the delay. The
// audio channel of the same source (no audio in the vendor stream) hears of the loss once as well.
TEST_F(Channels, FailedRealPlayIsALossRetriedAfterTheDelay) {
    Json::Value failures(Json::objectValue);
    failures["NET_DVR_RealPlay_V30/33"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 3; ++i)
        failures["NET_DVR_RealPlay_V30/33"].append(7);
    writeWorld(worldWith(failures));
    Device& device = connected();
    device.mediaRegistry().getMediaSource(0, 0)->setRestartDelay(boost::posix_time::milliseconds(50));
    OrlanTest::RecordingFrameFactory factory;
    VideoHandler video;
    AudioHandler sound;
    QRN8::GDRV::IAudioSource* audio = device.CreateAudioSource(&sound, 0, &factory);
    audio->Start();
    QRN8::GDRV::IVideoSource* channel = device.CreateVideoSource(&video, 0, 0, &factory);
    channel->Start();
    ASSERT_TRUE(video.waitFor("SignalLost"));
    // After three refusals channel 33 has no stream in this world: a loss each time, reported once.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return journalCount(R"("call":"NET_DVR_RealPlay_V30")") >= 5; }, 10s));
    EXPECT_EQ(video.count("SignalLost"), 1u);
    EXPECT_EQ(video.reports()[1].code, 0);
    ASSERT_TRUE(sound.waitFor("SignalLost"));
    EXPECT_EQ(sound.count("SignalLost"), 1u);
    channel->Stop();
    ASSERT_TRUE(video.waitFor("Stopped"));
    channel->Start();
    ASSERT_TRUE(video.waitFor("SignalLost", 2));
    channel->Stop();
    ASSERT_TRUE(video.waitFor("Stopped", 2));
    channel->Destroy();
    audio->Stop();
    ASSERT_TRUE(sound.waitFor("Stopped"));
    audio->Destroy();
}

TEST_F(Channels, SnapshotsAddressIndexPlusOneAndRetryForLargerPictures) {
    const struct {
        const char* name;
        unsigned source;
        const char* failures;
        bool refuse;
        const char* outcome;
        std::size_t size;
        std::size_t captures;
    } cases[] = {
        {"fits", 0, "{}", false, "SnapshotTaken", 120000, 1},
        {"one scripted 43", 0, R"({"NET_DVR_CaptureJPEGPicture_NEW/1": [43]})", false, "SnapshotTaken", 120000, 2},
        {"500000 bytes need a 502000-byte buffer", 2, "{}", false, "SnapshotTaken", 500000, 2},
        {"43 past three retries", 0, R"({"NET_DVR_CaptureJPEGPicture_NEW/1": [43, 43, 43, 43, 43]})", false, "Failed",
         0, 4},
        {"another error", 0, R"({"NET_DVR_CaptureJPEGPicture_NEW/1": 7})", false, "Failed", 0, 1},
        {"no buffer", 0, "{}", true, "SnapshotTakenNull", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeWorld(worldWith(NvrTest::parse(c.failures)));
        std::remove((world_->path() + ".calls").c_str());
        Device& device = connected();
        OrlanTest::RecordingFrameFactory factory;
        factory.refuseAll(c.refuse);
        VideoHandler video;
        QRN8::GDRV::IVideoSource* channel = device.CreateVideoSource(&video, c.source, 0, &factory);
        SnapshotHandler snapshot;
        channel->MakeSnapshot(&snapshot);
        channel->Destroy(); // the job does not need the channel
        ASSERT_TRUE(snapshot.waitFor(c.outcome)) << snapshot.names().size();
        EXPECT_EQ(snapshot.reports().size(), 1u);
        const std::string call =
            std::string(R"("call":"NET_DVR_CaptureJPEGPicture_NEW","channel":)") + std::to_string(c.source + 1);
        EXPECT_EQ(journalCount(call), c.captures);
        if (std::string(c.outcome) == "SnapshotTaken") {
            std::lock_guard<std::mutex> guard(snapshot.lock);
            EXPECT_EQ(snapshot.picture.name, "MJPEG");
            EXPECT_TRUE(snapshot.picture.key);
            const Bytes expected = readBytes(folder.file(c.source == 0 ? "small.jpg" : "large.jpg"));
            EXPECT_EQ(Bytes(snapshot.picture.data.begin(), snapshot.picture.data.end()), expected);
        }
        if (std::string(c.outcome) == "Failed") {
            EXPECT_EQ(snapshot.reports()[0].code, 1);
            EXPECT_TRUE(log.contains("Can`t make snapshot. Error code: "));
        }
        if (c.size == 500000) {
            EXPECT_EQ(journalCount(R"("size":502000)"), 1u);
        }
        device_.reset();
    }
}

class ActionHandler : public DriverTest::ActionHandler {};

NET_DVR_COMPRESSIONCFG_V30 compressionOf(const Json::Value& device, int channel) {
    NET_DVR_COMPRESSIONCFG_V30 record{};
    const std::string text = device["configs"]["1040/" + std::to_string(channel)].asString();
    for (std::size_t i = 0; i + 1 < text.size() && i / 2 < sizeof record; i += 2)
        reinterpret_cast<unsigned char*>(&record)[i / 2] =
            static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return record;
}

TEST_F(Channels, AppliesSettingsToTheRecordsOfTheSettingsChannel) {
    const struct {
        const char* name;
        std::function<void(QRN8::IAsyncAdjuster&)> set;
        unsigned stream;
        const char* failures;
        long code;
        bool writesImage;
        bool writesCompression;
        std::function<void(const NET_DVR_COMPRESSION_INFO&)> check;
    } cases[] = {
        {"brightness alone", [](QRN8::IAsyncAdjuster& a) { a.SetValue("brightness", 70); }, 0, "{}", 0, true, false,
         nullptr},
        {"fps 30", [](QRN8::IAsyncAdjuster& a) { a.SetValue("fps", 30); }, 0, "{}", 0, false, true,
         [](const NET_DVR_COMPRESSION_INFO& s) {
             EXPECT_EQ(s.frameRateCode, 0u);
             EXPECT_EQ(s.frameType, 2);
         }},
        {"fps 24 alone", [](QRN8::IAsyncAdjuster& a) { a.SetValue("fps", 24); }, 0, "{}", 0, false, false, nullptr},
        {"quality 1, codec H264",
         [](QRN8::IAsyncAdjuster& a) {
             a.SetValue("quality", 1);
             a.SetValue("codec", "H264");
         },
         0, "{}", 0, false, true,
         [](const NET_DVR_COMPRESSION_INFO& s) {
             EXPECT_EQ(s.quality, 4);
             EXPECT_EQ(s.videoCodec, 1);
         }},
        {"key frames on stream 1", [](QRN8::IAsyncAdjuster& a) { a.SetValue("keyFrameInterval", 75); }, 1, "{}", 0,
         false, true, [](const NET_DVR_COMPRESSION_INFO& s) { EXPECT_EQ(s.keyFrameInterval, 75); }},
        {"unreadable record", [](QRN8::IAsyncAdjuster& a) { a.SetValue("bitRate", 2048); }, 0,
         R"({"NET_DVR_GetDVRConfig/1040/33": 23})", 512, false, false, nullptr},
        {"failed write", [](QRN8::IAsyncAdjuster& a) { a.SetValue("bitRate", 2048); }, 0,
         R"({"NET_DVR_SetDVRConfig/1041/33": 23})", 1, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeWorld(worldWith(NvrTest::parse(c.failures)));
        std::remove((world_->path() + ".calls").c_str());
        Device& device = connected();
        OrlanTest::RecordingFrameFactory factory;
        VideoHandler video;
        // Stream 1 is not in the description; the channel is made directly. It is never started: the settings
        // still address channel 33.
        auto* channel = new HikvisionNvr::VideoSource(&video, c.stream, 0, &factory, &device);
        auto* adjuster =
            static_cast<QRN8::IAsyncAdjuster*>(channel->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
        ASSERT_NE(adjuster, nullptr);
        c.set(*adjuster);
        DriverTest::ActionHandler done;
        adjuster->ApplySettings(&done);
        ASSERT_TRUE(done.waitFor("Finished"));
        EXPECT_EQ(done.reports()[0].code, c.code);
        EXPECT_EQ(journalCount(R"("call":"NET_DVR_GetDVRConfig","channel":33,"command":1286)"),
                  c.writesImage ? 1u : 0u);
        EXPECT_EQ(journalCount(R"("call":"NET_DVR_SetDVRConfig","channel":33,"command":1287)"),
                  c.writesImage ? 1u : 0u);
        EXPECT_EQ(journalCount(R"("call":"NET_DVR_GetDVRConfig","channel":33,"command":1040)"), 1u);
        const Json::Value stored = device_ ? readWorld()["devices"][0] : Json::Value();
        EXPECT_EQ(stored["configs"].isMember("1040/33"), c.writesCompression);
        if (c.check && c.writesCompression)
            c.check(compressionOf(stored, 33).streams[c.stream == 0 ? 0 : 3]);
        if (c.writesImage) {
            EXPECT_NE(stored["configs"]["1286/33"].asString().find("46000000"), std::string::npos)
                << "brightness 70 at 152";
        }
        channel->Destroy();
        device_.reset();
    }
}

TEST_F(Channels, BlockedConfigurationRefusesVideoBatchesOnly) {
    Device& device = connected();
    OrlanTest::RecordingFrameFactory factory;
    VideoHandler video;
    QRN8::GDRV::IVideoSource* channel = device.CreateVideoSource(&video, 0, 0, &factory);
    channel->BlockConfiguration(true);
    auto* adjuster =
        static_cast<QRN8::IAsyncAdjuster*>(channel->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
    adjuster->SetValue("bitRate", 1024);
    DriverTest::ActionHandler done;
    adjuster->ApplySettings(&done);
    ASSERT_TRUE(done.waitFor("Finished"));
    EXPECT_EQ(done.reports()[0].code, 2817);

    OrlanTest::RecordingAudioHandler audioFrames;
    QRN8::GDRV::IAudioSource* audio = device.CreateAudioSource(&audioFrames, 0, &factory);
    ASSERT_NE(audio, nullptr);
    auto* audioAdjuster =
        static_cast<QRN8::IAsyncAdjuster*>(audio->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
    const struct {
        const char* encoding;
        std::size_t writes;
    } encodings[] = {{"u-law", 1}, {"a-law", 2}};
    for (const auto& e : encodings) {
        EXPECT_EQ(audioAdjuster->SetValue("encoding", e.encoding), 0);
        DriverTest::ActionHandler audioDone;
        audioAdjuster->ApplySettings(&audioDone);
        ASSERT_TRUE(audioDone.waitFor("Finished"));
        EXPECT_EQ(audioDone.reports()[0].code, 0);
        EXPECT_EQ(journalCount(R"("call":"NET_DVR_SetDVRConfig","channel":33,"command":1041)"), e.writes);
    }
    EXPECT_EQ(compressionOf(readWorld()["devices"][0], 33).streams[0].audioCodec, 1);
    audio->Destroy();
    channel->Destroy();
}

// Where threads meet: the stand-in's real-play thread or the RTSP session delivers while the host starts, stops and
// destroys.
class MediaThreads : public Channels {
protected:
    // The device connected to a recorder whose RTSP port is the server's, and its video channel of source 0 set to
    // "H264" (null when the device or the settings failed).
    QRN8::GDRV::IVideoSource* rtspVideo(const GstServer& rtsp, VideoHandler& video,
                                        OrlanTest::RecordingFrameFactory& factory) {
        Json::Value nvr = recorder("HK0001", "44-19-b6-00-00-01", "127.0.0.1");
        nvr["rtspPort"] = rtsp.port();
        writeWorld(worldOf({nvr}));
        handler.clear();
        device_.reset(static_cast<Device*>(module().CreateDevice(&handler, "Hikvision", "DS-7608NI", "V4.30.000")));
        device_->Connect("127.0.0.1:8000:admin:Secret123");
        if (!handler.waitFor("Connected", 1, 10s))
            return nullptr;
        QRN8::GDRV::IVideoSource* channel = device_->CreateVideoSource(&video, 0, 0, &factory);
        auto* adjuster =
            static_cast<QRN8::IAsyncAdjuster*>(channel->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
        DriverTest::ActionHandler applied;
        if (adjuster->SetValue("codec", "h264") != 0)
            return nullptr;
        adjuster->ApplySettings(&applied);
        return applied.waitFor("Finished") ? channel : nullptr;
    }
};

// Over RTSP: the codec "H264" asks for /H264/ch33/main/av_stream on the world's RTSP port; video frames as ffprobe
// gives the file's packets, and the audio channel of the same source gets the PCMA track. The file's end ends the
// session: frames were seen, so the next session is asked for at once, with no loss and no restart delay; so is the
// one that drops the sink of the audio channel when it stops. Stopped follows the last frame of the teardown.
TEST_F(MediaThreads, OverRtspVideoFollowsTheFileAndAudioGetsPcma) {
    const std::string file = folder.file("served.mov");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = 3;
    recipe.toneRate = 8000;
    recipe.audio = {"-ac", "1", "-c:a", "pcm_alaw"};
    OrlanTest::makeClip(file, recipe);
    const auto probed = OrlanTest::runCommand(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=flags", "-of", "csv=p=0", file},
        OrlanTest::CommandOutput::StandardOutputOnly);
    std::vector<bool> keys;
    std::istringstream lines(probed.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            keys.push_back(line[0] == 'K');
    ASSERT_EQ(keys.size(), 75u);
    GstServer rtsp(std::string(), std::string(), false, nullptr, 0,
                   {"GST_RTSP_FILE=" + file, "GST_RTSP_AUDIO=pcma", "GST_RTSP_MOUNTS=/H264/ch33/main/av_stream"});
    OrlanTest::RecordingFrameFactory factory;
    VideoHandler video;
    QRN8::GDRV::IVideoSource* channel = rtspVideo(rtsp, video, factory);
    ASSERT_TRUE(channel);
    AudioHandler sound;
    QRN8::GDRV::IAudioSource* audio = device_->CreateAudioSource(&sound, 0, &factory);
    audio->Start();
    EXPECT_EQ(sound.count(), 0u) << "no stream without video";
    channel->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return video.count() >= keys.size(); }, 30s)) << rtsp.output();
    const auto frames = video.frames();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(frames[i].name, "H264") << i;
        EXPECT_EQ(frames[i].key, keys[i]) << i;
    }
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return sound.count() >= 10; }, 10s));
    for (const auto& frame : sound.frames())
        EXPECT_EQ(frame.name, "G.711");
    EXPECT_EQ(video.count("SignalLost"), 0u);
    // The file's end ends the session; frames were seen, so the source asks again at once, without a loss.
    // (A session without video would have reported SignalLost before its retry.)
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return video.count() >= keys.size() + 25; }, 20s)) << rtsp.output();
    EXPECT_GE(journalCount(R"("call":"NET_DVR_GetRtspConfig")"), 2u);
    EXPECT_EQ(video.count("SignalLost"), 0u);
    EXPECT_TRUE(video.frames()[keys.size()].key) << "the second session starts at the file's first key frame";
    // The audio channel leaves: a new session without its sink, at once and with no loss.
    audio->Stop();
    ASSERT_TRUE(sound.waitFor("Stopped"));
    const std::size_t soundAtStop = sound.count();
    const std::size_t videoAtAudioStop = video.count();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return video.count() >= videoAtAudioStop + 25; }, 20s)) << rtsp.output();
    EXPECT_EQ(video.count("SignalLost"), 0u);
    EXPECT_EQ(sound.count(), soundAtStop);
    EXPECT_GE(journalCount(R"("call":"NET_DVR_GetRtspConfig")"), 3u);
    channel->Stop();
    ASSERT_TRUE(video.waitFor("Stopped"));
    // The teardown's flush came before Stopped: nothing follows it.
    const std::size_t videoAtStop = video.count();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(video.count(), videoAtStop);
    audio->Destroy();
    channel->Destroy();
}

// An audio channel joining a video that already streams over RTSP: the session is rebuilt with the audio sink at
// once (a second session at the server), so audio comes long before the file's end would restart the session.
TEST_F(MediaThreads, OverRtspAnAudioJoiningRunningVideoRebuildsTheSessionAtOnce) {
    const std::string file = folder.file("long.mov");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = 30;
    recipe.toneRate = 8000;
    recipe.audio = {"-ac", "1", "-c:a", "pcm_alaw"};
    OrlanTest::makeClip(file, recipe);
    GstServer rtsp(std::string(), std::string(), false, nullptr, 0,
                   {"GST_RTSP_FILE=" + file, "GST_RTSP_AUDIO=pcma", "GST_RTSP_MOUNTS=/H264/ch33/main/av_stream"});
    const auto sessions = [&] {
        const std::string printed = rtsp.output();
        std::size_t n = 0;
        for (std::size_t at = printed.find("session "); at != std::string::npos; at = printed.find("session ", at + 1))
            ++n;
        return n;
    };
    OrlanTest::RecordingFrameFactory factory;
    VideoHandler video;
    QRN8::GDRV::IVideoSource* channel = rtspVideo(rtsp, video, factory);
    ASSERT_TRUE(channel);
    channel->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return video.count() >= 10; }, 20s)) << rtsp.output();
    const std::size_t before = sessions();
    AudioHandler sound;
    QRN8::GDRV::IAudioSource* audio = device_->CreateAudioSource(&sound, 0, &factory);
    audio->Start();
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return sound.count() >= 5; }, 10s)) << rtsp.output();
    EXPECT_GT(sessions(), before) << rtsp.output();
    EXPECT_EQ(video.count("SignalLost"), 0u);
    audio->Stop();
    channel->Stop();
    EXPECT_TRUE(video.waitFor("Stopped"));
    audio->Destroy();
    channel->Destroy();
}

TEST_F(MediaThreads, RealPlayCallbacksMeetStartStopAndDestroy) {
    Device& device = connected();
    OrlanTest::RecordingFrameFactory factory;
    for (int round = 0; round < 4; ++round) {
        VideoHandler video;
        QRN8::GDRV::IVideoSource* channel = device.CreateVideoSource(&video, 2, 0, &factory);
        channel->Start();
        ASSERT_TRUE(
            OrlanTest::waitUntil([&] { return video.count() >= static_cast<std::size_t>(1 + 5 * round); }, 10s));
        channel->Stop();
        channel->Destroy(); // at once, as a host does: the stop is still pending
        const std::size_t after = video.count();
        const std::size_t reports = video.names().size();
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(video.count(), after) << "no frame after Destroy";
        EXPECT_EQ(video.names().size(), reports)
            << "no report after Destroy: " << ::testing::PrintToString(video.names());
    }
}

TEST_F(MediaThreads, RestartDuringAPendingStopStaysAttached) {
    Device& device = connected();
    OrlanTest::RecordingFrameFactory factory;
    VideoHandler video;
    QRN8::GDRV::IVideoSource* channel = device.CreateVideoSource(&video, 2, 0, &factory);
    channel->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return video.count() >= 1; }, 10s));
    channel->Stop();
    channel->Start();
    EXPECT_EQ(video.count("Started"), 2u);
    const std::size_t before = video.count();
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return video.count() >= before + 10; }, 10s)) << "frames go on";
    channel->Stop();
    EXPECT_TRUE(video.waitFor("Stopped", 2));
    channel->Destroy();
}

// An action handler whose answer holds the thread it comes on (a media source's) until released.
class HoldingAction : public DriverTest::ActionHandler {
public:
    void Finished(QRN8::IContract* source, long code) override {
        DriverTest::ActionHandler::Finished(source, code);
        release_.get_future().wait();
    }
    void release() { release_.set_value(); }

private:
    std::promise<void> release_;
};

// Stop and Destroy from inside Started, a vendor frame and SignalLost, for the video and the audio channel: the call
// returns, a stopped channel's Stopped follows, and nothing reaches the handler, freed once its channel is gone, nor
// once the device has ended.
TEST_F(MediaThreads, AHandlerEndsItsChannelFromInsideItsReports) {
    // Source 2 plays channel 35's stream; source 0's channel 33 has none in this world, so its real play fails.
    using OrlanTest::Report;
    const struct {
        bool audio;
        Report at;
        unsigned source;
    } rows[] = {{false, Report::Started, 2},
                {false, Report::Frame, 2},
                {false, Report::SignalLost, 0},
                {true, Report::Started, 0},
                {true, Report::SignalLost, 0}};
    for (const auto& row : rows)
        for (const bool destroy : {false, true}) {
            SCOPED_TRACE(std::string(row.audio ? "audio " : "video ") + OrlanTest::nameOf(row.at) +
                         (destroy ? " Destroy" : " Stop"));
            Device& device = connected();
            OrlanTest::RecordingFrameFactory factory;
            VideoHandler besideHandler;
            QRN8::GDRV::IVideoSource* beside = nullptr;
            std::promise<void> stopped;
            std::future<void> ended;
            const auto finish = [&](QRN8::GDRV::IDeviceChannel* channel, auto& handler) {
                ASSERT_EQ(ended.wait_for(20s), std::future_status::ready);
                EXPECT_FALSE(handler->refused());
                if (!destroy) {
                    EXPECT_TRUE(handler->waitFor("Stopped"));
                    channel->Destroy();
                }
                handler.reset();
            };
            if (row.audio) {
                auto handler = std::make_unique<OrlanTest::EndingHandler<AudioHandler>>();
                QRN8::GDRV::IAudioSource* channel = device.CreateAudioSource(handler.get(), row.source, &factory);
                handler->arm(row.at, destroy ? OrlanTest::EndBy::Destroy : OrlanTest::EndBy::Stop, channel);
                ended = handler->ended();
                if (row.at == Report::SignalLost) {
                    // The loss of the audio comes from the failing video of its source.
                    beside = device.CreateVideoSource(&besideHandler, row.source, 0, &factory);
                    beside->Start();
                }
                channel->Start();
                finish(channel, handler);
            } else {
                auto handler = std::make_unique<OrlanTest::EndingHandler<VideoHandler>>();
                QRN8::GDRV::IVideoSource* channel = device.CreateVideoSource(handler.get(), row.source, 0, &factory);
                handler->arm(row.at, destroy ? OrlanTest::EndBy::Destroy : OrlanTest::EndBy::Stop, channel);
                ended = handler->ended();
                channel->Start();
                finish(channel, handler);
            }
            if (beside)
                beside->Destroy();
            // The device's end runs what its media sources still held: none of it may reach the freed handler.
            device_.reset();
        }
}

// A host starts a channel from inside a report of its media source's thread (the video's SignalLost there starts the
// audio input of its source), ends it inside that Started and then ends the device from its own thread: the device's
// end joins the media source's thread, as no Start keeps the source through its Started.
TEST_F(MediaThreads, TheDevicesEndJoinsAMediaThreadThatStartedAChannel) {
    Device& device = connected();
    OrlanTest::RecordingFrameFactory factory;
    const long host = OrlanTest::currentThreadId();
    std::atomic<bool> moved{false};
    std::atomic<long> mediaThread{0};
    std::promise<void> ended;
    struct Ending : AudioHandler {
        void Started(QRN8::IContract* source) override {
            AudioHandler::Started(source);
            channel->Destroy();
            (*onEnded)();
        }
        QRN8::GDRV::IAudioSource* channel = nullptr;
        std::function<void()>* onEnded = nullptr;
    } audioHandler;
    std::function<void()> onEnded = [&] {
        mediaThread = OrlanTest::currentThreadId();
        ended.set_value();
        // The host ends the device meanwhile: held until it went on or waits for this thread.
        OrlanTest::waitUntil([&] { return moved.load() || OrlanTest::threadRests(host); }, 10s);
    };
    audioHandler.onEnded = &onEnded;
    struct Starting : VideoHandler {
        void SignalLost(QRN8::IContract* source, long code) override {
            VideoHandler::SignalLost(source, code);
            if (!started.exchange(true)) {
                self->Destroy();
                audio->Start();
            }
        }
        std::atomic<bool> started{false};
        QRN8::GDRV::IVideoSource* self = nullptr;
        QRN8::GDRV::IAudioSource* audio = nullptr;
    } videoHandler;
    // Source 0's real play fails in this world: its SignalLost comes on the media source's thread.
    videoHandler.self = device.CreateVideoSource(&videoHandler, 0, 0, &factory);
    videoHandler.audio = audioHandler.channel = device.CreateAudioSource(&audioHandler, 0, &factory);
    videoHandler.self->Start();
    ASSERT_EQ(ended.get_future().wait_for(20s), std::future_status::ready);
    device_.reset();
    moved = true;
    EXPECT_TRUE(OrlanTest::threadEnded(mediaThread)) << "the media source's thread outlived its device";
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::threadEnded(mediaThread); }, 10s));
}

// Stop on one host thread while another starts the channel or applies its settings, fifty times each: both calls
// return, every Started is followed by one Stopped and every batch is answered once.
TEST_F(MediaThreads, StopOnOneThreadMeetsStartOrApplySettingsOnAnother) {
    Device& device = connected();
    OrlanTest::RecordingFrameFactory factory;
    std::vector<std::unique_ptr<DriverTest::ActionHandler>> batches;
    for (const bool audio : {false, true})
        for (int round = 0; round < 50; ++round) {
            SCOPED_TRACE((audio ? "audio " : "video ") + std::to_string(round));
            VideoHandler video;
            AudioHandler sound;
            QRN8::GDRV::IVideoSource* videoChannel = audio ? nullptr : device.CreateVideoSource(&video, 2, 0, &factory);
            QRN8::GDRV::IAudioSource* audioChannel = audio ? device.CreateAudioSource(&sound, 2, &factory) : nullptr;
            DriverTest::ReportLog& log = audio ? static_cast<DriverTest::ReportLog&>(sound) : video;
            QRN8::GDRV::IDeviceChannel* channel = audio ? static_cast<QRN8::GDRV::IDeviceChannel*>(audioChannel)
                                                        : static_cast<QRN8::GDRV::IDeviceChannel*>(videoChannel);
            const std::function<void()> start = [&] { audio ? audioChannel->Start() : videoChannel->Start(); };
            const std::function<void()> stop = [&] { audio ? audioChannel->Stop() : videoChannel->Stop(); };
            auto* adjuster =
                static_cast<QRN8::IAsyncAdjuster*>(channel->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
            const bool settings = round % 2 == 1;
            if (settings)
                start();
            batches.push_back(std::make_unique<DriverTest::ActionHandler>());
            DriverTest::ActionHandler* batch = batches.back().get();
            std::promise<void> go;
            std::shared_future<void> begun = go.get_future().share();
            // The other thread wakes a few microseconds into this one's call.
            std::thread other([&] {
                begun.wait();
                if (settings)
                    adjuster->ApplySettings(batch);
                else
                    stop();
            });
            go.set_value();
            if (settings)
                stop();
            else
                start();
            other.join();
            stop();
            EXPECT_TRUE(OrlanTest::waitUntil([&] { return log.count("Stopped") == log.count("Started"); }, 20s))
                << ::testing::PrintToString(log.names());
            if (settings) {
                EXPECT_TRUE(batch->waitFor("Finished"));
            }
            channel->Destroy();
        }
    device_.reset();
    for (const auto& batch : batches)
        EXPECT_LE(batch->count("Finished"), 1u);
}

// A settings batch whose step has not run when its channel is destroyed (the media source's thread held by the other
// channel's answer) is answered then, 9, once: a video batch, then an audio one.
TEST_F(MediaThreads, ABatchInFlightAtDestroyIsAnsweredOnce) {
    OrlanTest::RecordingFrameFactory factory;
    const auto adjusterOf = [](QRN8::IContract* of) {
        return static_cast<QRN8::IAsyncAdjuster*>(of->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()));
    };
    for (const bool audioInFlight : {false, true}) {
        SCOPED_TRACE(audioInFlight ? "audio" : "video");
        Device& device = connected();
        VideoHandler video;
        QRN8::GDRV::IVideoSource* channel = device.CreateVideoSource(&video, 2, 0, &factory);
        AudioHandler sound;
        QRN8::GDRV::IAudioSource* audio = device.CreateAudioSource(&sound, 2, &factory);
        QRN8::IContract* holding = audioInFlight ? static_cast<QRN8::IContract*>(channel) : audio;
        QRN8::IContract* inFlight = audioInFlight ? static_cast<QRN8::IContract*>(audio) : channel;
        HoldingAction holder;
        adjusterOf(holding)->ApplySettings(&holder);
        ASSERT_TRUE(holder.waitFor("Finished"));
        DriverTest::ActionHandler batch;
        adjusterOf(inFlight)->ApplySettings(&batch);
        if (audioInFlight)
            audio->Destroy();
        else
            channel->Destroy();
        holder.release();
        ASSERT_TRUE(batch.waitFor("Finished"));
        if (audioInFlight)
            channel->Destroy();
        else
            audio->Destroy();
        // Whatever the media source still had queued has run once the device has ended.
        device_.reset();
        EXPECT_EQ(batch.count("Finished"), 1u);
        EXPECT_EQ(batch.reports()[0].code, QRN8::ERR_INVALID_STATE);
    }
}

// The next channel of a real play starts before the stop step of the one before has run (the media source's thread
// held): the real play goes on for the new channel, and the old one's stop is done at once: Stopped, not at the
// device's end.
TEST_F(MediaThreads, AStartBeforeThePreviousStopsStepKeepsTheRealPlayAndEndsThatStop) {
    Device& device = connected();
    OrlanTest::RecordingFrameFactory factory;
    VideoHandler first;
    QRN8::GDRV::IVideoSource* before = device.CreateVideoSource(&first, 2, 0, &factory);
    before->Start();
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return first.count() >= 1; }, 10s));
    HoldingAction holder;
    static_cast<QRN8::IAsyncAdjuster*>(before->QueryContract(QRN8::contractKey<QRN8::IAsyncAdjuster>()))
        ->ApplySettings(&holder);
    ASSERT_TRUE(holder.waitFor("Finished"));
    before->Stop();
    VideoHandler second;
    QRN8::GDRV::IVideoSource* next = device.CreateVideoSource(&second, 2, 0, &factory);
    next->Start();
    holder.release();
    EXPECT_TRUE(first.waitFor("Stopped", 1, 10s)) << ::testing::PrintToString(first.names());
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return second.count() >= 5; }, 10s));
    EXPECT_EQ(journalCount(R"("call":"NET_DVR_RealPlay_V30")"), 1u);
    // So is the stop of an audio channel beside the real play, which carries no audio: Stopped at once.
    AudioHandler sound;
    QRN8::GDRV::IAudioSource* audio = device.CreateAudioSource(&sound, 2, &factory);
    audio->Start();
    audio->Stop();
    EXPECT_TRUE(sound.waitFor("Stopped", 1, 10s));
    audio->Destroy();
    next->Stop();
    EXPECT_TRUE(second.waitFor("Stopped"));
    next->Destroy();
    before->Destroy();
}

} // namespace
