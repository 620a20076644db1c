// The video channel's settings (the mapping table, the request sequence, the TV-standard detour), the audio source's
// settings and tracks, the back channel's packets and the audio detector's states: the tables without a network,
// the rest against the simulated camera in a lab.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include <boost/any.hpp>

#include "AnalyticsHandler.h"
#include "AudioBufferSenders.h"
#include "DiscoveryLab.h"
#include "DynamicStreamFilter.h"
#include "ErrorCodes.h"
#include "FakeHost.h"
#include "PeerProcess.h"
#include "RecordingLogger.h"
#include "Sdp.h"
#include "TempFolder.h"
#include "TestClip.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "dynacolor/AudioDestination.h"
#include "dynacolor/AudioDetection.h"
#include "dynacolor/AudioSource.h"
#include "dynacolor/Device.h"
#include "dynacolor/ModuleSettings.h"
#include "dynacolor/ResolutionSelector.h"
#include "dynacolor/SourceSupport.h"
#include "dynacolor/VideoSource.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "dynacolor/tests/TestRepository.h"

using namespace Dynacolor;
using namespace std::chrono_literals;

namespace {

// Names to values whose exact type counts: the settings code casts to int or std::string. Texts
// are therefore written as std::string, since a plain literal would be held as a const char* and
// fail the cast.
typedef std::map<std::string, boost::any> Values;

QRN8::GDRV::PropertyString text(const std::string& value) {
    QRN8::GDRV::PropertyString property;
    property.value = value;
    return property;
}

QRN8::GDRV::PropertyInt number(int value) {
    QRN8::GDRV::PropertyInt property;
    property.value = value;
    return property;
}

// Builds the simulated camera's JSON world. The parameters are quoted "name=value" texts separated
// by commas. What is passed as more is pasted behind the closed array and must bring its own
// leading comma.
std::string settingsWorld(const std::string& parameters, const std::string& more = "") {
    return R"({"identityRoot": "/cgi-bin", "parameters": [)" + parameters + "]" + more + "}";
}

// The test description with codecs for every group name, an audio input, an audio output and an audio detector.
QRN8::GDRV::DriverInfo description(const std::string& deviceTypeText = "hd-wdr") {
    QRN8::GDRV::DeviceInfo type = DynacolorTest::deviceType({{"Dynacolor", "M1", {}}}, deviceTypeText);
    type.audioSources = {"audio"};
    type.audioDestinations = {"speaker"};
    // The detector id has to be listed at the video source as well as in the driver's detectors
    // below, so that the analytics channel can be asked for by "audio0".
    for (auto& source : type.videoSources)
        source.detectors.push_back("audio0");
    QRN8::GDRV::DriverInfo driver = DynacolorTest::description({type});
    for (const char* codec : {"mjpeg", "h265", "mxpeg"}) {
        driver.videoCodecs[codec].name = codec;
        driver.videoCodecs[codec].properties["value"] = text(codec);
    }
    // Speex is described here although the audio source has no mapping for it. The tests use it to
    // reach the unknown-codec answer with a codec the description does know.
    for (const char* codec : {"G.711", "G.726", "AAC", "PCM", "Speex"}) {
        driver.audioCodecs[codec].name = codec;
        driver.audioCodecs[codec].properties["algorithm"] = text(codec);
    }
    driver.detectors["audio0"].id = "audio0";
    driver.detectors["audio0"].properties["detectionType"] = text("audioDetection");
    return driver;
}

class AudioHandler : public DriverTest::ChannelHandlerOf<QRN8::GDRV::IAudioSourceHandler> {
public:
    // Records only that a frame arrived; the buffer is not read or kept.
    void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer*) override {
        add("Frame", source);
    }
};

class SpeakerHandler : public DriverTest::ContractOf<QRN8::GDRV::IAudioDestinationHandler>,
                       public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void CallStarted(QRN8::IContract* source) override { add("CallStarted", source); }
    void CallEnded(QRN8::IContract* source) override { add("CallEnded", source); }
};

// The event phases in the order the detector raised them.
class AnalyticsHandler : public AnalyticsTest::AnalyticsHandler {
public:
    // Reduces the recorded events to their phases. One complete detection reads {1, 2}, a begin
    // and an end.
    std::vector<unsigned> phases() const {
        std::vector<unsigned> result;
        for (const AnalyticsTest::EventRecord& event : host.events())
            result.push_back(event.phase);
        return result;
    }
};

// One frame of the host's coded audio.
class Frame : public QRN8::MFF::IAudioBuffer {
public:
    explicit Frame(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    std::uint64_t GetTimeStamp() override { return 0; }
    // The name is fixed and also goes out with the frames of the G.711 call.
    const char* GetName() override { return "G.726"; }
    QRN8::MFF::BufferTypes GetBufferType() override { return QRN8::MFF::BufferTypes(); }
    // The frame deletes itself, so it has to be made with new. The tests hand each one to
    // PushAudioFrame and do not touch it again.
    void Destroy() override { delete this; }
    unsigned char* GetData() override { return bytes_.data(); }
    unsigned int GetSize() override { return static_cast<unsigned>(bytes_.size()); }

private:
    std::vector<unsigned char> bytes_;
};

// Counts upwards and wraps at 256: bytesFrom(0xC0, 128) runs from c0 to ff and goes on from 00 to
// 3f. A run of 768 bytes from 0 is the same 256 bytes three times, so packets cut from it differ
// in sequence and stamp but not in payload.
std::vector<unsigned char> bytesFrom(unsigned char first, std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// Two lower-case digits per byte, high half first, to match the payload text the talkback receiver
// prints. 0x4f gives "4f".
std::string hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// One received packet as the receiver's line gives it. The time is in seconds, the stamp in
// samples, and the payload is hexadecimal, so it has twice as many characters as size says.
struct Packet {
    double time;
    int payloadType;
    int sequence;
    long long stamp;
    std::size_t size;
    std::string payload;
};

// Splits each line at its blanks. The first word is read and dropped; the others must come in the
// order of the reads below.
std::vector<Packet> packetsOf(const std::vector<std::string>& lines) {
    std::vector<Packet> packets;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string word;
        Packet p;
        in >> word >> p.time >> p.payloadType >> p.sequence >> p.stamp >> p.size >> p.payload;
        packets.push_back(p);
    }
    return packets;
}

struct SettingsFixture : ::testing::Test {
    SettingsFixture() { ModuleSettings::instance().assign(nullptr, &log, nullptr); }
    // The settings singleton must not keep the pointer to log beyond the fixture, and the members
    // are destroyed only after this body.
    ~SettingsFixture() override { ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }

    // Creates the device from the driver member as it stands at the call, so a test that needs
    // another description changes driver first. The caller owns the device and destroys the
    // channels made from it before letting it go.
    std::unique_ptr<Device> make(const char* firmware = "3.1") {
        return std::unique_ptr<Device>(static_cast<Device*>(
            static_cast<Device::Base*>(Device::create(&handler, "Dynacolor", "M1", firmware, driver, &log))));
    }

    OrlanTest::RecordingLogger log{0};
    QRN8::GDRV::DriverInfo driver = description();
    DriverTest::DeviceHandler handler;
};

// The start of each parameter update. The settings are appended to it as &name=value, several of
// them in one request.
const std::string UPDATE = "/cgi-bin/admin/param.cgi?action=update";

TEST_F(SettingsFixture, VideoSettingsMapTheTableRows) {
    // The expected frame skip is read from the strategy, so the rows do not repeat its table. The
    // test needs a rate that has one.
    const int skip15 = DefaultSettingsStrategy().getFrameSkip(15);
    ASSERT_NE(skip15, -1);
    // Searches upwards from 1 for the first rate without a frame skip; the loop relies on there
    // being one. That rate must yield no request but a log line.
    int noSkip = 1;
    while (DefaultSettingsStrategy().getFrameSkip(noSkip) != -1)
        ++noSkip;
    // One composition per row. The firmware decides the naming: with "3.1" the bit rate goes to
    // the codec's group, as in H264Bitrate, and with "3.1.T2" to the stream's, as in
    // Stream.S1.Bitrate.
    struct Row {
        const char* name;
        const char* firmware;
        unsigned source;
        unsigned stream;
        // Names of description switches, set on the video source unless the loop below treats the
        // name specially.
        std::vector<std::string> flags;
        // What the channel already holds before the change. The composition reads it for what the
        // batch does not say, such as the codec that names the bit rate's group.
        Values stored;
        Values changed;
        // Asks for the streams to be enabled as well, which the TV-standard switch needs
        // afterwards.
        bool allStreams;
        // The complete requests in their order. Several parameters share one update, while the
        // encoding priority and the stabilizer have paths of their own. An empty list means that
        // nothing is to be sent.
        std::vector<std::string> paths;
    } rows[] = {
        {"bit rate on source 1",
         "3.1",
         1,
         0,
         {},
         {{"codec", std::string("h264")}},
         {{"bitRate", 2048}},
         false,
         {UPDATE + "&Image.I1.Appearance.H264Bitrate=2048"}},
        {"bit rate, stream group",
         "3.1.T2",
         1,
         1,
         {},
         {{"codec", std::string("h264")}},
         {{"bitRate", 2048}},
         false,
         {UPDATE + "&Image.I1.Appearance.Stream.S1.Bitrate=2048"}},
        {"quality, merged group",
         "3.1",
         0,
         1,
         {"useH264Compression"},
         {{"codec", std::string("h264_2")}},
         {{"quality", 60}},
         false,
         {UPDATE + "&Image.I0.Appearance.H264Compression=60"}},
        {"quality, own group",
         "3.1",
         0,
         1,
         {},
         {{"codec", std::string("h264_2")}},
         {{"quality", 60}},
         false,
         {UPDATE + "&Image.I0.Appearance.H264_2Compression=60"}},
        {"jpeg quality factor, no key frames",
         "3.1",
         0,
         0,
         {"useQfactor"},
         {{"codec", std::string("jpeg")}},
         {{"quality", 80}, {"keyFrameInterval", 25}},
         false,
         {UPDATE + "&Image.I0.Appearance.MjpegQfactor=80"}},
        {"mjpeg group in lower case",
         "3.1",
         0,
         0,
         {},
         {{"codec", std::string("mjpeg")}},
         {{"bitRate", 512}},
         false,
         {UPDATE + "&Image.I0.Appearance.mjpegBitrate=512"}},
        {"unknown codec group",
         "3.1",
         0,
         0,
         {},
         {{"codec", std::string("mxpeg")}},
         {{"bitRate", 512}},
         false,
         {UPDATE + "&Image.I0.Appearance.MjpegBitrate=512"}},
        {"frame skip",
         "3.1",
         0,
         0,
         {},
         {{"codec", std::string("h264")}},
         {{"fps", 15}},
         false,
         {UPDATE + "&Frameskip.H264=" + std::to_string(skip15)}},
        {"frame rate",
         "3.1",
         0,
         0,
         {"useFramerate"},
         {{"codec", std::string("h264")}},
         {{"fps", 15}},
         false,
         {UPDATE + "&Framerate.H264=15"}},
        {"no frame skip for the rate", "3.1", 0, 0, {}, {{"codec", std::string("h264")}}, {{"fps", noSkip}}, false, {}},
        {"codec change on a stream group re-sends the frame skip",
         "3.1.T2",
         0,
         0,
         {},
         {{"fps", 15}, {"resolution", std::string("720p")}, {"bitrateControl", std::string("cbr")}},
         {{"codec", std::string("h264")}},
         false,
         {UPDATE + "&Image.I0.Appearance.Stream.S0.Resolution=720p&Image.I0.Appearance.Stream.S0.EncodeType=h264" +
          "&Image.I0.Appearance.Stream.S0.RateControl.Mode=cbr&Frameskip.H264=" + std::to_string(skip15)}},
        {"video_source_060, mpeg4 vga",
         "3.1",
         0,
         0,
         {"video_source_060"},
         {{"resolution", std::string("vga")}},
         {{"codec", std::string("mpeg4")}},
         false,
         {UPDATE + "&Image.I0.Appearance.Resolution=vga,vga"}},
        {"video_source_060, mpeg4 sxga",
         "3.1",
         0,
         0,
         {"video_source_060"},
         {{"resolution", std::string("sxga")}},
         {{"codec", std::string("mpeg4")}},
         false,
         {UPDATE + "&Image.I0.Appearance.Resolution=quadvga,sxga"}},
        {"video_source_060, jpeg sxga",
         "3.1",
         0,
         0,
         {"video_source_060"},
         {{"resolution", std::string("sxga")}},
         {{"codec", std::string("jpeg")}},
         false,
         {UPDATE + "&Image.I0.Appearance.Resolution=sxga,vga"}},
        {"video_source_060, jpeg without a resolution takes its stream's default",
         "3.1",
         0,
         0,
         {"video_source_060"},
         {},
         {{"codec", std::string("jpeg")}},
         false,
         {UPDATE + "&Image.I0.Appearance.Resolution=1080p,vga"}},
        // Only the changing channel's place of the camera's entry (sxga,720p,vga here) is replaced.
        {"codec change keeps the camera's other places",
         "3.1",
         0,
         0,
         {},
         {{"resolution", std::string("720p")}},
         {{"codec", std::string("h264")}},
         false,
         {UPDATE + "&Image.I0.Appearance.Resolution=sxga,720p,720p"}},
        {"resolution change keeps the camera's other places",
         "3.1",
         0,
         0,
         {},
         {{"codec", std::string("mpeg4")}},
         {{"resolution", std::string("1080p")}},
         false,
         {UPDATE + "&Image.I0.Appearance.Resolution=sxga,1080p,vga"}},
        {"white balance other than manual",
         "3.1",
         0,
         0,
         {},
         {{"redGain", 120}},
         {{"whiteBalance", std::string("auto")}},
         false,
         {UPDATE + "&ImageSource.I0.Sensor.WhiteBalance=auto"}},
        {"manual white balance with its red gain",
         "3.1",
         0,
         0,
         {},
         {{"redGain", 120}},
         {{"whiteBalance", std::string("manual")}},
         false,
         {UPDATE + "&ImageSource.I0.Sensor.WhiteBalance=manual&ImageSource.I0.Sensor.WhiteBalance.Rgain=120"}},
        {"sensor rows around the white balance",
         "3.1",
         0,
         0,
         {},
         {},
         {{"maxShutterGain", 3},
          {"whiteBalance", std::string("auto")},
          {"brightness", 40},
          {"irMode", std::string("auto")}},
         false,
         {UPDATE + "&ImageSource.I0.Sensor.Brightness=40&ImageSource.I0.Sensor.WhiteBalance=auto" +
          "&ImageSource.I0.Sensor.Exposure.MaxShutterGain=3&IR.Mode=auto"}},
        {"both digital zoom fields, the integer first",
         "3.1",
         0,
         0,
         {},
         {},
         {{"digitalZoomToogle", std::string("on")}, {"digitalZoom", 2}},
         false,
         {UPDATE + "&ImageSource.I0.Sensor.Digitalzoom=2&ImageSource.I0.Sensor.Digitalzoom=on"}},
        {"all streams switched on",
         "3.1",
         1,
         0,
         {},
         {},
         {},
         true,
         {UPDATE + "&Image.I1.Appearance.Stream.S1.Enabled=yes&Image.I1.Appearance.Stream.S2.Enabled=yes" +
          "&Image.I1.Appearance.Stream.S3.Enabled=yes"}},
        {"encoding priority of h264",
         "3.1",
         0,
         0,
         {},
         {{"codec", std::string("h264")}},
         {{"encodingPriority", 3}},
         false,
         {"/cgi-bin/encoding_priority.cgi?stream=1&quality=3"}},
        {"no encoding priority for h265",
         "3.1",
         0,
         0,
         {},
         {{"codec", std::string("h265")}},
         {{"encodingPriority", 3}},
         false,
         {}},
        {"stabilizer", "3.1", 0, 0, {}, {}, {{"stabilizer", 2}}, false, {"/cgi-bin/camctrl.cgi?stabilizer_choice=2"}},
        {"texts are escaped",
         "3.1",
         0,
         0,
         {},
         {},
         {{"fisheyeCorrection", std::string("a&b")}},
         false,
         {UPDATE + "&Fisheye.F0.Correction=a%26b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from a fresh description, as the flags of the row before would otherwise stay
        // set.
        driver = description();
        auto& source = driver.videoSources["video"].properties;
        for (const std::string& flag : row.flags) {
            // useQfactor belongs to the jpeg codec and not to the source. The second special name
            // is no property at all but the id of the video source, which the driver itself looks
            // at.
            if (flag == "useQfactor")
                driver.videoCodecs["jpeg"].properties["useQfactor"] = number(1);
            else if (flag == "video_source_060")
                for (auto& entry : driver.devices.front().videoSources)
                    entry.id = "video_source_060";
            else
                source[flag] = number(1);
        }
        // The renamed source needs its own entry in the driver's table. The copy is made after the
        // flags were set, so it carries them too.
        if (driver.devices.front().videoSources.front().id == "video_source_060")
            driver.videoSources["video_source_060"] = driver.videoSources["video"];
        std::unique_ptr<Device> device = make(row.firmware);
        // The camera's present entry, in which one place is replaced. With 720p stored, the change
        // to h264 gives sxga,720p,720p, so the third place is the one that moved. For mpeg4 a
        // change to 1080p gives sxga,1080p,vga, the second place.
        device->deviceTraits().setCameraResolutions(0, {"sxga", "720p", "vga"});
        auto* channel = static_cast<VideoSource*>(device->CreateVideoSource(nullptr, row.source, row.stream, nullptr));
        ASSERT_NE(channel, nullptr);
        for (const auto& value : row.stored)
            channel->params().setPersistentParam(value.first.c_str(), value.second);
        // The changed values are stored too, as they are when a batch is applied: the composition
        // looks up related values in the container. A change to manual white balance finds the
        // stored red gain 120 there and sends both, while "auto" leaves the gain out.
        for (const auto& value : row.changed)
            channel->params().setPersistentParam(value.first.c_str(), value.second);
        const VideoSource::SettingsPlan plan = channel->composeSettings(row.changed, row.allStreams);
        EXPECT_EQ(plan.paths, row.paths);
        // The plan asks for a new session when the codec or the resolution is among the changes.
        // None of the rows changes the transport, which has the same effect and is checked below.
        EXPECT_EQ(plan.restart, row.changed.count("codec") + row.changed.count("resolution") > 0);
        channel->Destroy();
    }
    // The log is not cleared between the rows, so the line of the row without a frame skip is
    // still there.
    EXPECT_TRUE(log.contains(" Dynacolor: failed to convert fps " + std::to_string(noSkip) + " to frame skip"));

    // A value of another type than its row names ends the composition.
    std::unique_ptr<Device> device = make();
    auto* channel = static_cast<VideoSource*>(device->CreateVideoSource(nullptr, 0, 0, nullptr));
    // The brightness row wants an int; the text "40" is not converted but ends in the exception.
    EXPECT_THROW(channel->composeSettings({{"brightness", std::string("40")}}, false), boost::bad_any_cast);
    EXPECT_TRUE(channel->composeSettings({{"transportProtocol", std::string("udp")}}, false).restart);
    channel->Destroy();
}

TEST_F(SettingsFixture, AudioSourceSettingsAndTracks) {
    std::unique_ptr<Device> device = make();
    AudioHandler audio;
    auto* channel = static_cast<AudioSource*>(device->CreateAudioSource(&audio, 0, nullptr));
    ASSERT_NE(channel, nullptr);
    // The rows share one channel and its stored values, so they build on each other. In the AAC
    // row the bit rate 32000 from the G.726 row is still stored, and the request must say
    // aac_128000 all the same.
    struct Row {
        const char* name;
        Values stored;
        Values changed;
        // One update at most, or an empty text when no changed value has a mapping. For PCM the
        // stored 16000 becomes L16_256000: 16000 samples of 16 bits each second.
        std::string path;
    } rows[] = {
        {"G.711 a-law and the volume",
         {{"codec", std::string("G.711")}, {"encoding", std::string("a-law")}},
         {{"volume", 50}, {"encoding", std::string("a-law")}},
         UPDATE + "&AudioSource.A0.BitRate=alaw&AudioSource.A0.InputGain=50"},
        {"the volume alone",
         {{"codec", std::string("G.711")}},
         {{"volume", 7}},
         UPDATE + "&AudioSource.A0.InputGain=7"},
        {"G.711 mu-law",
         {{"encoding", std::string("mu-law")}},
         {{"codec", std::string("G.711")}},
         UPDATE + "&AudioSource.A0.BitRate=ulaw"},
        {"G.726 bit rate",
         {{"codec", std::string("G.726")}},
         {{"bitRate", 32000}},
         UPDATE + "&AudioSource.A0.BitRate=32000"},
        {"AAC", {}, {{"codec", std::string("AAC")}}, UPDATE + "&AudioSource.A0.BitRate=aac_128000"},
        {"PCM 16 kHz",
         {{"bitRate", 16000}},
         {{"codec", std::string("PCM")}},
         UPDATE + "&AudioSource.A0.BitRate=L16_256000"},
        {"the input type", {}, {{"inputType", std::string("line in")}}, UPDATE + "&AudioSource.A0.InputType=line%20in"},
        {"nothing to write", {}, {{"other", 1}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& value : row.stored)
            channel->params().setPersistentParam(value.first.c_str(), value.second);
        for (const auto& value : row.changed)
            channel->params().setPersistentParam(value.first.c_str(), value.second);
        // Only changed values are sent. In the row with the volume alone, the a-law encoding of
        // the first row is still stored and yet does not appear in the request.
        EXPECT_EQ(channel->composeSettings(row.changed), row.path);
    }
    // No PCM rate belongs to 12345, so the composition throws and does not send a made-up value.
    channel->params().setPersistentParam("bitRate", 12345);
    EXPECT_THROW(channel->composeSettings({{"codec", std::string("PCM")}}), std::invalid_argument);
    channel->params().setPersistentParam("codec", std::string("Speex"));
    EXPECT_THROW(channel->composeSettings({{"codec", std::string("Speex")}}), std::invalid_argument);
    EXPECT_THROW(channel->composeSettings({{"volume", std::string("loud")}}), boost::bad_any_cast);

    // Through the adjuster: an unknown codec answers 10, a wrong type 4, nothing to write 0; no pending batch no
    // report.
    channel->params().enableParamValidation(false);
    // The lines above left Speex stored. A known codec is put back so that the first row below is
    // a real change.
    channel->params().setPersistentParam("codec", std::string("G.711"));
    struct Apply {
        const char* name;
        boost::any value;
        long code;
        const char* line;
    } applies[] = {
        {"codec", std::string("Speex"), 10, " Dynacolor, unknown codec:Speex"},
        {"volume", std::string("loud"), 4, " Dynacolor, failed to apply audio paramters, internal error: "},
        {"other", 2, 0, nullptr},
    };
    for (const Apply& apply : applies) {
        SCOPED_TRACE(apply.name);
        // ApplySettings keeps working with this handler after it returns, so the row waits for
        // Finished before the handler goes out of scope.
        DriverTest::ActionHandler done;
        channel->params().setValue(apply.name, apply.value);
        channel->ApplySettings(&done);
        ASSERT_TRUE(done.waitFor("Finished", 1, 10s));
        EXPECT_EQ(done.reports().back().code, apply.code);
        if (apply.line) {
            EXPECT_TRUE(log.contains(apply.line)) << ::testing::PrintToString(log.texts());
        }
    }

    // A G.726 track has its code words repacked little-endian; other audio tracks are left as they are.
    for (const char* encoding : {"G726-32", "PCMU"}) {
        SCOPED_TRACE(encoding);
        // A minimal audio track as an SDP would describe it: 8000 Hz, payload type 98, and port
        // 5004, which is looked for in the device traits afterwards.
        QRN8::Utility::SDP::MediaTrack track;
        track.media = QRN8::Utility::SDP::AUDIO_MEDIA_DESCRIPTION;
        track.transport = QRN8::Utility::SDP::TRANSPORT_RTP_AVP;
        track.port = 5004;
        track.format.encodingName = encoding;
        track.format.clockRate = 8000;
        track.format.payloadType = 98;
        QRN8::Utility::DynamicStreamFilter chain;
        // Accepting the track also fills the chain with the sender that is looked up next. The
        // chain is new for each encoding, so the sender found belongs to this track.
        ASSERT_TRUE(channel->initializeTrack(track, chain));
        auto* sender = chain.findFilter<QRN8::Utility::AudioBufferG7xxSendingFilter>();
        ASSERT_NE(sender, nullptr);
        // Both sides are bool: the conversion must be on for G726-32 and off for PCMU.
        EXPECT_EQ(sender->getAdditionalInfo().find("convertBEToLE: true") != std::string::npos,
                  std::string(encoding) == "G726-32");
        // The traits keep the track's port for the back channel, which cannot place a call without
        // it.
        EXPECT_EQ(device->deviceTraits().getAudioPort(), 5004);
    }
    QRN8::Utility::SDP::MediaTrack video;
    video.media = QRN8::Utility::SDP::VIDEO_MEDIA_DESCRIPTION;
    QRN8::Utility::DynamicStreamFilter chain;
    // A video track is refused, so the audio channel takes nothing but its own medium.
    EXPECT_FALSE(channel->initializeTrack(video, chain));
    EXPECT_EQ(channel->getConnectionInfo(0, 0), nullptr);
    channel->Destroy();
}

// Two audio channels follow the stream of their own channel's video source.
TEST_F(SettingsFixture, AudioSourcesFollowTheirVideoChannelsStream) {
    std::unique_ptr<Device> device = make();
    DriverTest::VideoFrameHandler video;
    auto* second = static_cast<VideoSource*>(device->CreateVideoSource(&video, 1, 1, nullptr));
    DeviceTraits& traits = device->deviceTraits();
    AudioHandler handler0, handler1;
    // The audio channels are constructed directly with the indices 0 and 1, while the description
    // lists just one audio source.
    auto* audio0 = new AudioSource(&handler0, 0, nullptr, device.get());
    auto* audio1 = new AudioSource(&handler1, 1, nullptr, device.get());
    // getRtspSource leaves this lock held, and the unlock below depends on that, as unlocking a
    // lock that owns nothing throws. It is released before the audio channels and the registration
    // are used. The pointers taken under it serve only for comparison.
    std::unique_lock<std::recursive_mutex> lock;
    QRN8::Utility::RTSPStream* stream00 = &traits.getRtspSource(0, lock)->getStream(0);
    QRN8::Utility::RTSPStream* stream11 = &traits.getRtspSource(1, lock)->getStream(1);
    QRN8::Utility::RTSPStream* stream10 = &traits.getRtspSource(1, lock)->getStream(0);
    lock.unlock();
    EXPECT_EQ(&audio0->getRtspStream(), stream00);
    // As long as no video source is registered, the audio channel uses stream 0 of its own video
    // channel.
    EXPECT_EQ(&audio1->getRtspStream(), stream10);
    traits.registerVideoSource(second);
    // The registered source is stream 1 of channel 1, so only the audio of channel 1 moves over;
    // channel 0 must not follow a foreign channel.
    EXPECT_EQ(&audio0->getRtspStream(), stream00);
    EXPECT_EQ(&audio1->getRtspStream(), stream11);
    // The registration is taken back before the channels are destroyed, so the traits do not keep
    // a pointer to the video source.
    traits.unregisterVideoSource(second);
    audio0->Destroy();
    audio1->Destroy();
    second->Destroy();
}

// The traits' notifications meet the audio channels' Start and Stop on other threads.
TEST_F(SettingsFixture, TraitsNotifyAgainstAudioStartAndStop) {
    std::unique_ptr<Device> device = make();
    DriverTest::VideoFrameHandler video;
    auto* stream1 = static_cast<VideoSource*>(device->CreateVideoSource(&video, 0, 1, nullptr));
    AudioHandler audio;
    auto* channel = static_cast<AudioSource*>(device->CreateAudioSource(&audio, 0, nullptr));
    std::atomic<bool> done{false};
    // Switches the followed stream up to 300 times and stops early once the other loop is through.
    // The flag is atomic because both threads use it.
    std::thread notifier([&] {
        for (int i = 0; i < 300 && !done; ++i) {
            device->deviceTraits().registerVideoSource(stream1);
            device->deviceTraits().unregisterVideoSource(stream1);
        }
    });
    for (int i = 0; i < 100; ++i) {
        channel->Start();
        channel->Stop();
    }
    // The notifier must be joined before the device and the channels it uses are destroyed. No
    // ASSERT stands between its start and the join: leaving the test there would destroy a running
    // thread object and end the process.
    done = true;
    notifier.join();
    // Started is counted without waiting, while Stopped may still be on its way after Stop has
    // returned.
    EXPECT_EQ(audio.count("Started"), 100u);
    EXPECT_TRUE(audio.waitFor("Stopped", 100, 20s));
    channel->Destroy();
    stream1->Destroy();
}

// A failed batch puts back only what is still its own: when a later batch of the channel stored over it and the
// camera took that one, the stored value stays the later one, so applying the earlier value again is sent.
TEST(DynacolorStoredValues, AFailedBatchPutsBackOnlyWhatNoLaterBatchStoredOver) {
    struct Case {
        const char* name;
        bool laterBatch;
        int expected;
    };
    // Alone, the volume goes from 50 to 70 and back to 50. With a later batch it goes from 50 over
    // 70 to 80, and the restore finds 80 where it had stored 70, so it leaves the value alone.
    for (const Case& c : {Case{"alone", false, 50}, Case{"stored over by a later batch", true, 80}}) {
        SCOPED_TRACE(c.name);
        QRN8::Utility::ParametersContainer params;
        params.setPersistentParam("volume", 50);
        QRN8::Utility::ParameterMap first{{"volume", 70}};
        // The returned batch remembers what was there before and what it stored; the restore needs
        // both to tell its own value from a later one.
        const StoredBatch failed = storeBatch(params, first);
        if (c.laterBatch) {
            QRN8::Utility::ParameterMap second{{"volume", 80}};
            storeBatch(params, second);
        }
        restoreValues(params, failed);
        EXPECT_EQ(boost::any_cast<int>(params.getPersistentParam("volume")), c.expected);
    }
}

TEST(DynacolorBackChannel, PacketHeaderAndSizes) {
    const char payload[] = {1, 2, 3};
    const AudioBuffer buffer = makeAudioBuffer(98, 0x1234, 0x01020304, payload, 3);
    // A 12-byte RTP header and the payload: 0x80 is version 2 without extras, 98 the payload type
    // without a marker. Then come the sequence and the time stamp with their high bytes first, and
    // a source identifier of zero. Three bytes of payload make 15 in total.
    EXPECT_EQ(*buffer, (std::vector<unsigned char>{0x80, 98, 0x12, 0x34, 1, 2, 3, 4, 0, 0, 0, 0, 1, 2, 3}));
    struct Row {
        int bitRate;
        unsigned size;
    } rows[] = {{16000, 128}, {24000, 192}, {32000, 256}, {40000, 320}, {64000, 512}, {48000, 0}, {0, 0}};
    // A packet holds 64 ms of audio: 32000 bit/s are 4000 bytes a second, and 0.064 of that is
    // 256. A rate outside the supported ones gives 0, which makes a call fail.
    for (const Row& row : rows)
        EXPECT_EQ(packetSizeOfBitRate(row.bitRate), row.size) << row.bitRate;
}

struct SettingsLab : SettingsFixture {
    SettingsLab() : lab(1), sim(*lab.network(0).ns, lab.network(0).deviceAddress) {}

    // The connection text is address, port, user and password with colons between them. The port
    // can be changed to one on which nobody listens.
    std::string connection(unsigned short port = 80) const {
        return sim.address() + ":" + std::to_string(port) + ":admin:secret";
    }
    // The channel's requests of one application, after the clear.
    std::vector<std::string> settingsRequests() const {
        std::vector<std::string> out;
        // Reads are left out by their action=list, since the device may send them for its own
        // needs. What remains keeps the order in which the camera got it.
        for (const std::string& line : sim.requests())
            if (line.find("action=list") == std::string::npos)
                out.push_back(line);
        return out;
    }
    // The device connected to the camera and its stream-0 video channel, values unchecked.
    VideoSource* connectedVideo(std::unique_ptr<Device>& device, DriverTest::VideoFrameHandler& video) {
        device = make();
        device->Connect(connection().c_str());
        EXPECT_TRUE(handler.waitFor("Connected", 1, 20s));
        auto* channel = static_cast<VideoSource*>(device->CreateVideoSource(&video, 0, 0, nullptr));
        // Without the validation, wrong types and odd values get as far as ApplySettings, where
        // the tests want to see them refused.
        channel->params().enableParamValidation(false);
        return channel;
    }
    // Sets the values as pending ones with setValue, unlike setPersistentParam, which would make
    // them the stored state and leave no change to apply. Returns the code of the Finished report,
    // or -1 when none came within 20 s.
    long apply(VideoSource& channel, const Values& values) {
        for (const auto& value : values)
            channel.params().setValue(value.first.c_str(), value.second);
        DriverTest::ActionHandler done;
        channel.ApplySettings(&done);
        if (!done.waitFor("Finished", 1, 20s))
            return -1;
        // An application must be answered exactly once, whether it succeeded, failed or had
        // nothing to send.
        EXPECT_EQ(done.count("Finished"), 1u);
        return done.reports().back().code;
    }

    // The lab has to stand before the simulated camera: members are built in this order, and sim
    // is constructed from the lab's first network. On the way out the camera goes first.
    DiscoveryTest::DiscoveryLab lab;
    DynacolorTest::DynacolorSim sim;
};

TEST_F(SettingsLab, VideoSettingsReachTheWorldOnce) {
    // The world answers 404 to just one update. The path must equal the composed request character
    // by character, with the bit rate in front of the brightness.
    sim.startCamera(
        settingsWorld(
            R"("Network.RTSP.Port=8554")",
            R"(, "paths": {"/cgi-bin/admin/param.cgi?action=update&Image.I0.Appearance.H264Bitrate=900&ImageSource.I0.Sensor.Brightness=42": {"status": 404}})"),
        {{"admin", "secret"}});
    lab.host().run([&] {
        std::unique_ptr<Device> device;
        DriverTest::VideoFrameHandler video;
        VideoSource* channel = connectedVideo(device, video);
        // The codec is stored directly, without a request. It makes the bit rate go to H264Bitrate
        // and allows an encoding priority, which is not sent for every codec.
        channel->params().setPersistentParam("codec", std::string("h264"));
        sim.clearRequests();

        EXPECT_EQ(apply(*channel, {{"brightness", 40}}), 0);
        EXPECT_EQ(sim.parameter("ImageSource.I0.Sensor.Brightness"), "40");
        EXPECT_EQ(settingsRequests(),
                  (std::vector<std::string>{"GET " + UPDATE + "&ImageSource.I0.Sensor.Brightness=40"}));
        // The same value again: nothing to send.
        sim.clearRequests();
        EXPECT_EQ(apply(*channel, {{"brightness", 40}}), 0);
        EXPECT_TRUE(settingsRequests().empty());

        // Blocked: 2817 and nothing stored, so the unblocked apply of the same value is sent.
        channel->BlockConfiguration(true);
        EXPECT_EQ(apply(*channel, {{"brightness", 41}}), 2817);
        channel->BlockConfiguration(false);
        EXPECT_EQ(apply(*channel, {{"brightness", 41}}), 0);
        EXPECT_EQ(sim.parameter("ImageSource.I0.Sensor.Brightness"), "41");

        // A refused update drops the application's later requests.
        sim.clearRequests();
        // The batch makes two requests: the update with brightness and bit rate, and the encoding
        // priority. The camera refuses the first with 404, so the second is not sent and the whole
        // batch answers 256.
        EXPECT_EQ(apply(*channel, {{"brightness", 42}, {"bitRate", 900}, {"encodingPriority", 3}}), 256);
        EXPECT_EQ(settingsRequests().size(), 1u);
        // The failed batch must not hold up the next one. Both values have paths of their own, so
        // two requests are needed to bring them to the camera.
        EXPECT_EQ(apply(*channel, {{"stabilizer", 2}, {"encodingPriority", 4}}), 0);
        EXPECT_EQ(sim.parameter("Camctrl.Stabilizer"), "2");
        EXPECT_EQ(sim.parameter("EncodingPriority.S1.Quality"), "4");

        // Wrong types: 4, nothing sent.
        sim.clearRequests();
        EXPECT_EQ(apply(*channel, {{"contrast", std::string("high")}}), 4);
        // The TV standard is a text; the int is refused before the detected type is even read from
        // the camera.
        EXPECT_EQ(apply(*channel, {{"tvStandard", 1}}), 4);
        EXPECT_TRUE(settingsRequests().empty());
        EXPECT_EQ(log.count(" Dynacolor, failed to apply parameters, internal error: "), 2u);
        // A change that only needs a new session: no request.
        EXPECT_EQ(apply(*channel, {{"transportProtocol", std::string("udp")}}), 0);
        EXPECT_TRUE(settingsRequests().empty());
        channel->Destroy();
        device->Disconnect();
    });
}

// A change that needs a new session restarts the stream once the camera took the update.
TEST_F(SettingsLab, ACodecChangeRestartsTheStream) {
    OrlanTest::TempFolder media("dynacolor-restart-media");
    const std::string file = media.file("served.mp4");
    OrlanTest::ClipRecipe recipe;
    recipe.seconds = 20;
    recipe.keyInterval = 10;
    OrlanTest::makeClip(file, recipe);
    sim.startCamera(settingsWorld(R"("Network.RTSP.Port=8554", "Image.I0.Appearance.Resolution=1080p,720p,vga")"),
                    {{"admin", "secret"}});
    // Both paths serve the same clip, so after the change of codec the channel finds a stream
    // under the new path as well.
    sim.startRtsp(8554, "/h264,/jpeg", file);
    // Counts the sessions the RTSP server has printed so far. The search goes on one character
    // behind each hit, so it ends when no further one is found.
    auto sessions = [&] {
        const std::string output = sim.rtspOutput();
        std::size_t count = 0;
        for (std::size_t at = output.find("session "); at != std::string::npos; at = output.find("session ", at + 1))
            ++count;
        return count;
    };
    lab.host().run([&] {
        std::unique_ptr<Device> device;
        DriverTest::VideoFrameHandler video;
        VideoSource* channel = connectedVideo(device, video);
        channel->params().setPersistentParam("codec", std::string("h264"));
        channel->Start();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return sessions() >= 1; }, 30s)) << sim.rtspOutput();
        // The restart is measured against this count and not against 1, as the server may have
        // seen more than one session by then.
        const std::size_t before = sessions();
        EXPECT_EQ(apply(*channel, {{"codec", std::string("jpeg")}}), 0);
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return sessions() > before; }, 30s)) << sim.rtspOutput();
        EXPECT_EQ(channel->getStreamPath(0, 0), "/jpeg");
        channel->Stop();
        // Stop reports its end later, so the test waits for it before the channel is destroyed.
        EXPECT_TRUE(video.waitFor("Stopped", 1, 20s));
        channel->Destroy();
        device->Disconnect();
    });
}

// A type whose resolution rule the driver does not know: the change is refused with 8 and nothing is written, and
// the one line above INFO says why.
TEST_F(SettingsLab, AnUnknownTypesResolutionChangeIsRefusedWithOneLine) {
    // The description is replaced before connectedVideo creates the device from it.
    driver = description("other");
    sim.startCamera(settingsWorld(R"("Network.RTSP.Port=8554", "Image.I0.Appearance.Resolution=sxga,720p,vga")"),
                    {{"admin", "secret"}});
    lab.host().run([&] {
        std::unique_ptr<Device> device;
        DriverTest::VideoFrameHandler video;
        VideoSource* channel = connectedVideo(device, video);
        sim.clearRequests();
        // Lines from connecting must not count, because the comparison below is for the complete
        // list of warnings and errors.
        log.clear();
        EXPECT_EQ(apply(*channel, {{"codec", std::string("h264")}}), ERR_UNKNOWN_DEVICE_TYPE);
        EXPECT_TRUE(settingsRequests().empty());
        // texts returns the lines of one level, so warnings and errors are put together before the
        // comparison. Equality with a single line also rules out a second message about the same
        // refusal.
        std::vector<std::string> lines = log.texts(QRN8::LOG_LEVEL_WARNING);
        for (const std::string& line : log.texts(QRN8::LOG_LEVEL_ERROR))
            lines.push_back(line);
        EXPECT_EQ(lines, std::vector<std::string>{" Dynacolor: unknown device type: other"});
        channel->Destroy();
        device->Disconnect();
    });
}

TEST_F(SettingsLab, RefusedConnectionsAreRetriedUpToTheCap) {
    sim.startCamera(settingsWorld(R"("Network.RTSP.Port=8554")"), {{"admin", "secret"}});
    lab.host().run([&] {
        std::unique_ptr<Device> device = make();
        // Nothing listens on port 81: every request is refused.
        device->Connect(connection(81).c_str());
        // The device itself fails to connect as well. The settings channel can be created all the
        // same and makes its own attempts.
        ASSERT_TRUE(handler.waitFor("Failed", 1, 20s));
        DriverTest::VideoFrameHandler video;
        auto* channel = static_cast<VideoSource*>(device->CreateVideoSource(&video, 0, 0, nullptr));
        // The first time is the pause between two attempts on a refused connection, cut to 20 ms
        // here. The second is the wait after a TV-standard switch and plays no part in this test.
        channel->setSettingsTimings(20ms, 30s);
        channel->params().enableParamValidation(false);
        const auto start = std::chrono::steady_clock::now();
        // When the attempts are used up, the batch ends with the last error, so the caller is told
        // about the refused connection and is not left waiting.
        EXPECT_EQ(apply(*channel, {{"brightness", 40}}), QRN8::ERR_CONNECTION_REFUSED);
        // Twelve waits of 20 ms came first.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 240ms);
        channel->Destroy();
        device->Disconnect();
    });
}

TEST_F(SettingsLab, TvStandardSwitchPaths) {
    driver.devices.front().properties["checkTVStandard"] = number(0);
    // If the detected standard is the wanted one, the update follows at once. Otherwise the switch
    // is sent, unless the check finds a maximum of 25 frames, which already fits pal. An unknown
    // standard is logged and skipped, and the rest of the batch still goes out.
    struct Row {
        const char* name;
        bool check;
        const char* detected;
        // Null leaves the parameter out of the world, which gives an empty reply; "unknown" gives
        // a reply without a usable number. Both log their line and lead to the switch.
        const char* maxFps;
        const char* standard;
        // Whether tvsystem=1 must be among the requests. This is true as well for the row in which
        // the camera refuses it.
        bool switched;
        // Whether the final update must enable the streams again. It also goes with the wait of at
        // least 200 ms, even in the row where the check finds the standard already running and no
        // switch is sent.
        bool allStreams;
        const char* line;
        const char* refused = nullptr; // a path the camera answers 500: the batch answers 256, no update goes out
    } rows[] = {
        {"already running, its line ends in CR LF", false, "pal", "25", "pal", false, false, nullptr},
        {"switch and restart", false, "ntsc", "30", "pal", true, true, nullptr},
        {"checked, the device already runs it", true, "ntsc", "25", "pal", false, true, nullptr},
        {"checked, another maximum", true, "ntsc", "30", "pal", true, true, nullptr},
        {"checked, no maximum in the reply", true, "ntsc", "unknown", "pal", true, true,
         " Dynacolor: Unable to get the max fps."},
        {"checked, an empty reply", true, "ntsc", nullptr, "pal", true, true, " Dynacolor: http data is empty"},
        {"an unknown standard", false, "ntsc", "30", "secam", false, false,
         " Dynacolor: tv standard isn't applied. Can't find tv system value for tvStandard: secam"},
        {"a refused detected-type read", false, "ntsc", "30", "pal", false, false,
         " Dynacolor: ", "/cgi-bin/admin/param.cgi?action=list&group=ImageSource.I0.Video.DetectedType"},
        {"a refused switch", false, "ntsc", "30", "pal", true, false,
         " Dynacolor: the TV standard switch failed: ", "/cgi-bin/tvsystem.cgi?tvsystem=1"},
    };
    sim.startCamera(settingsWorld(""), {{"admin", "secret"}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The property is set before the device is made from the description; a later change would
        // not be part of this row.
        driver.devices.front().properties["checkTVStandard"] = number(row.check ? 1 : 0);
        std::string parameters =
            R"("Network.RTSP.Port=8554", "ImageSource.I0.Video.DetectedType=)" + std::string(row.detected) + "\"";
        if (row.maxFps)
            parameters += R"(, "Image.I0.RateControl.MaxFPS=)" + std::string(row.maxFps) + "\"";
        const std::string paths =
            row.refused ? std::string(R"(, "paths": {")") + row.refused + R"(": {"status": 500}})" : std::string();
        // The running camera gets a new world for each row. With CR LF at the line ends, "pal" is
        // only recognised when the comparison ignores them. The names say that tvsystem=1 stands
        // for pal.
        sim.writeWorld(
            settingsWorld(parameters, R"(, "lineEnd": "\r\n", "tvSystemNames": {"0": "ntsc", "1": "pal"})" + paths));
        log.clear();
        lab.host().run([&] {
            std::unique_ptr<Device> device;
            DriverTest::VideoFrameHandler video;
            VideoSource* channel = connectedVideo(device, video);
            // The handler serves all rows. Without the clear, the next row's wait for Connected
            // would be satisfied by this row's report.
            handler.clear();
            // A wait of 200 ms after the switch is short enough for a test and still long enough
            // to be measured below.
            channel->setSettingsTimings(20ms, 200ms);
            sim.clearRequests();
            const auto start = std::chrono::steady_clock::now();
            // The brightness travels in the same batch, so the last request shows whether the rest
            // was sent after the TV standard or held back.
            EXPECT_EQ(apply(*channel, {{"tvStandard", std::string(row.standard)}, {"brightness", 7}}),
                      row.refused ? 256 : 0);
            const auto took = std::chrono::steady_clock::now() - start;
            const std::vector<std::string> requests = sim.requests();
            const bool switched =
                std::find(requests.begin(), requests.end(), "GET /cgi-bin/tvsystem.cgi?tvsystem=1") != requests.end();
            EXPECT_EQ(switched, row.switched) << ::testing::PrintToString(requests);
            // The detected type is read first in each case, even for a standard the driver does
            // not know.
            EXPECT_EQ(requests.front(),
                      "GET /cgi-bin/admin/param.cgi?action=list&group=ImageSource.I0.Video.DetectedType");
            // The update is the last request of a batch that went through. In the two refused rows
            // it is the refused request itself, so the brightness must be missing from it.
            const std::string update = requests.back();
            EXPECT_EQ(update.find("Stream.S1.Enabled=yes") != std::string::npos, row.allStreams) << update;
            EXPECT_EQ(update.find("ImageSource.I0.Sensor.Brightness=7") != std::string::npos, !row.refused) << update;
            if (row.allStreams) {
                // The update may only follow after the restart wait, so the whole application
                // takes at least those 200 ms.
                EXPECT_GE(took, 200ms);
            }
            if (row.line) {
                EXPECT_TRUE(log.contains(row.line)) << ::testing::PrintToString(log.texts());
            }
            channel->Destroy();
            device->Disconnect();
        });
        if (row.switched && !row.refused) {
            // The simulated camera stores the name behind the system number, so the switch is
            // visible in its world and not only in the list of requests.
            EXPECT_EQ(sim.parameter("ImageSource.I0.Video.DetectedType"), "pal");
        }
    }
}

TEST_F(SettingsLab, BackChannelSendsPacedRtpToTheAnnouncedPort) {
    sim.startCamera(settingsWorld(R"("Network.RTSP.Port=8554")"), {{"admin", "secret"}});
    sim.startTalkbackReceiver(5004);
    lab.host().run([&] {
        std::unique_ptr<Device> device = make();
        device->Connect(connection().c_str());
        ASSERT_TRUE(handler.waitFor("Connected", 1, 20s));
        SpeakerHandler speaker;
        auto* channel = static_cast<AudioDestination*>(device->CreateAudioDestination(&speaker, 0));
        ASSERT_NE(channel, nullptr);
        channel->params().setPersistentParam("codec", std::string("G.726"));
        // At 32000 bit/s a packet has 256 bytes, on which the frame sizes below are based.
        channel->params().setPersistentParam("bitRate", 32000);

        // No port from an SDP yet: the call fails with 4 and ends.
        channel->Call();
        ASSERT_TRUE(speaker.waitFor("Failed", 1, 20s));
        EXPECT_TRUE(speaker.waitFor("CallEnded", 1, 20s));
        // The hang-up's CallEnded may already have followed it.
        const std::vector<DriverTest::Report> reports = speaker.reports();
        // The report is searched by its name, as its place in the list is not certain.
        EXPECT_EQ(
            std::find_if(reports.begin(), reports.end(), [](const DriverTest::Report& r) { return r.what == "Failed"; })
                ->code,
            4);
        EXPECT_TRUE(log.contains(" Dynacolor: unable to fetch audio port from SDP"));

        // Takes the place of an SDP: this is where the audio source leaves the port of an accepted
        // track. The receiver listens on the same port.
        device->deviceTraits().setAudioPort(5004);
        // Two calls on one channel show that a hang-up leaves nothing behind: sequence and stamp
        // must start from 0 again in the second.
        for (int call = 0; call < 2; ++call) {
            channel->Call();
            ASSERT_TRUE(speaker.waitFor("CallStarted", call + 1, 20s));
            // Three packets' worth in one frame, then half a packet that stays for the next frame.
            channel->PushAudioFrame(new Frame(bytesFrom(0, 3 * 256)));
            channel->PushAudioFrame(new Frame(bytesFrom(0x40, 128)));
            channel->PushAudioFrame(new Frame(bytesFrom(0xC0, 128)));
            // 768 bytes make three packets and the two halves of 128 a fourth, so each call adds
            // four. The test waits for them before it hangs up, as audio still queued at that
            // moment need not be sent.
            ASSERT_TRUE(OrlanTest::waitUntil([&] { return sim.talkbackPackets().size() >= 4u * (call + 1); }, 20s));
            channel->HangUp();
            // The failed call at the start has already given the first CallEnded, so the two calls
            // here end with the second and the third.
            ASSERT_TRUE(speaker.waitFor("CallEnded", call + 2, 20s));
        }
        // 48000 bit/s has no packet size: Failed 4 and idle again.
        channel->params().setPersistentParam("bitRate", 48000);
        channel->Call();
        ASSERT_TRUE(speaker.waitFor("Failed", 2, 20s));
        EXPECT_TRUE(speaker.waitFor("CallEnded", 4, 20s));
        EXPECT_TRUE(channel->idle());
        EXPECT_TRUE(log.contains(" Dynacolor: unable to calculate audio packet size for bitrate:48000"));

        // G.711 a-law: 512-byte packets of payload type 8; a 1000-byte frame leaves 488 bytes for the next.
        channel->params().setPersistentParam("bitRate", 64000);
        // The stored codec is still G.726. The bit rate of 64000 and the a-law encoding alone lead
        // to payload type 8 and to the value alaw at the camera.
        channel->params().setPersistentParam("encoding", std::string("a-law"));
        channel->Call();
        ASSERT_TRUE(speaker.waitFor("CallStarted", 3, 20s));
        channel->PushAudioFrame(new Frame(bytesFrom(0, 1000)));
        channel->PushAudioFrame(new Frame(bytesFrom(0, 24)));
        // Eight packets came from the two G.726 calls. 1000 bytes give one packet and 488 bytes
        // over, and the 24 bytes that follow fill the second, so ten are expected.
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return sim.talkbackPackets().size() >= 10u; }, 20s));
        channel->HangUp();
        ASSERT_TRUE(speaker.waitFor("CallEnded", 5, 20s));
        channel->Destroy();
        device->Disconnect();
    });
    const std::vector<Packet> packets = packetsOf(sim.talkbackPackets());
    ASSERT_EQ(packets.size(), 10u);
    std::vector<unsigned char> all = bytesFrom(0, 3 * 256);
    // The fourth packet is made of both half frames in the order they were pushed: 40 to bf, then
    // c0 to ff and 00 to 3f.
    const std::vector<unsigned char> last = [] {
        std::vector<unsigned char> bytes = bytesFrom(0x40, 128);
        std::vector<unsigned char> tail = bytesFrom(0xC0, 128);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    }();
    for (int call = 0; call < 2; ++call)
        for (int i = 0; i < 4; ++i) {
            // The packets of the second call follow directly on the first four, so the index is
            // four times the call plus the packet.
            const Packet& p = packets[static_cast<std::size_t>(call * 4 + i)];
            SCOPED_TRACE(call * 4 + i);
            EXPECT_EQ(p.payloadType, 98);
            EXPECT_EQ(p.sequence, i);
            // At 8000 samples a second, 64 ms are 512 samples. G.726 at 32000 bit/s packs each
            // into 4 bits, which is why 256 bytes move the stamp by 512.
            EXPECT_EQ(p.stamp, 512 * i);
            EXPECT_EQ(p.size, 256u);
            EXPECT_EQ(p.payload,
                      i < 3 ? hex(std::vector<unsigned char>(all.begin() + 256 * i, all.begin() + 256 * (i + 1)))
                            : hex(last));
        }
    // Paced: four 64 ms packets are spread over most of their three steps, never sent at once.
    EXPECT_GE(packets[3].time - packets[0].time, 0.1);
    EXPECT_EQ(packets[8].payloadType, 8);
    EXPECT_EQ(packets[8].size, 512u);
    EXPECT_EQ(packets[9].sequence, 1);
    // A-law has one byte per sample, so here 512 bytes are 512 samples and the step is the same 64
    // ms.
    EXPECT_EQ(packets[9].stamp, 512);
    const std::vector<std::string> requests = sim.requests();
    // The camera must be told the format before it can play the audio: the bit rate for G.726, the
    // name of the law for G.711.
    for (const char* value : {"32000", "alaw"})
        EXPECT_NE(std::find(requests.begin(), requests.end(), "GET " + UPDATE + "&AudioSource.A0.BitRate=" + value),
                  requests.end())
            << value;
    EXPECT_NE(std::find(requests.begin(), requests.end(), "GET " + UPDATE + "&Audio.DuplexMode=full"), requests.end());
}

TEST_F(SettingsLab, AudioDetectorTurnsPolledStatesIntoOneEvent) {
    // The state counts as triggered only with "Triggered=1;" including the semicolon. So
    // "Triggered=10;" and a reply cut before the semicolon are not taken for an event.
    EXPECT_TRUE(audioTriggered(std::vector<char>{'T', 'r', 'i', 'g', 'g', 'e', 'r', 'e', 'd', '=', '1', ';'}));
    for (const std::string body : {"Audio.Triggered=1", "Audio.Triggered=10;", "Triggered=0;", "nothing"})
        EXPECT_FALSE(audioTriggered(std::vector<char>(body.begin(), body.end()))) << body;

    sim.startCamera(settingsWorld(R"("Network.RTSP.Port=8554")", R"(, "eventdata": {"Audio": "0"})"),
                    {{"admin", "secret"}});
    lab.host().run([&] {
        std::unique_ptr<Device> device = make();
        device->Connect(connection().c_str());
        ASSERT_TRUE(handler.waitFor("Connected", 1, 20s));
        AnalyticsHandler events;
        QRN8::GDRV::IVideoAnalytics* made = device->CreateVideoAnalytics(&events, 0, "audio0");
        ASSERT_NE(made, nullptr);
        auto* detector = static_cast<AudioDetection*>(made);
        // Short intervals, so that the waits for several polls below take fractions of a second.
        detector->setPollIntervals(50ms, 80ms);
        detector->Start();
        // The second Start is answered like the first but must not switch the event on again: the
        // request list at the end may hold that update just once.
        detector->Start();
        // Both answered once the camera switched the event on.
        EXPECT_TRUE(events.waitFor("Started", 2, 20s));
        // Counts the state requests the camera has received. The test steers by this number, so it
        // does not have to guess at sleeping times.
        auto polls = [&] {
            const std::vector<std::string> requests = sim.requests();
            return std::count(requests.begin(), requests.end(),
                              "GET /cgi-bin/admin/eventdata.cgi?action=get&group=Audio");
        };
        // Two polls with the state 0 come first. An event raised from them would spoil the list of
        // phases compared at the end.
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return polls() >= 2; }, 20s));
        sim.writeWorld(settingsWorld(R"("Network.RTSP.Port=8554")", R"(, "eventdata": {"Audio": "1"})"));
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return events.phases().size() >= 1; }, 20s));
        // Two further polls still see the state 1. They must not raise another begin, as an event
        // lasts until the state goes back to 0.
        const auto seen = polls();
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return polls() >= seen + 2; }, 20s));
        sim.writeWorld(settingsWorld(R"("Network.RTSP.Port=8554")", R"(, "eventdata": {"Audio": "0"})"));
        ASSERT_TRUE(OrlanTest::waitUntil([&] { return events.phases().size() >= 2; }, 20s));

        // Settings: only the changed values of the batch; a text where a number belongs answers 4.
        detector->params().enableParamValidation(false);
        DriverTest::ActionHandler done;
        detector->params().setValue("timeInterval", 5);
        detector->ApplySettings(&done);
        ASSERT_TRUE(done.waitFor("Finished", 1, 20s));
        EXPECT_EQ(done.reports().back().code, 0);
        // The same value once more: it is answered, but no second request may go out, which the
        // count at the end checks.
        detector->params().setValue("timeInterval", 5);
        detector->ApplySettings(&done);
        ASSERT_TRUE(done.waitFor("Finished", 2, 20s));
        detector->params().setValue("detectionLevel", std::string("x"));
        detector->ApplySettings(&done);
        ASSERT_TRUE(done.waitFor("Finished", 3, 20s));
        EXPECT_EQ(done.reports().back().code, 4);

        detector->Stop();
        EXPECT_TRUE(events.waitFor("Stopped", 1, 20s));
        // One more poll is allowed because a request may have been under way when Stop came. In
        // the 200 ms of sleep a detector still running at intervals of 50 or 80 ms would send at
        // least two.
        const auto stopped = polls();
        std::this_thread::sleep_for(200ms);
        EXPECT_LE(polls(), stopped + 1);
        // One begin and one end, and nothing after the stop.
        EXPECT_EQ(events.phases(), (std::vector<unsigned>{1, 2}));
        made->Destroy();
        device->Disconnect();
    });
    const std::vector<std::string> requests = sim.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET " + UPDATE + "&Event.E8.Enabled=yes"), 1);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET " + UPDATE + "&Audio.A0.TimeInterval=5"), 1);
}

} // namespace
