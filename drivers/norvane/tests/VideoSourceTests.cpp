// The brand video channel against the fake device's brand world (Media2 and Imaging ver20): the catalogue of its
// dynamic parameters with the camera's variations, the contract lookup, the codec default an acquisition leaves,
// and a multicast TTL set by the host reaching the camera. Nothing answers the stream URI, so the channel's
// sessions fail and retry while the acquisitions run on its thread.
#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/any.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include "CertificateFingerprint.h"
#include "DriverInfo.h"
#include "HttpPeers.h"
#include "NetworkNamespace.h"
#include "RTSPClient.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "TlsCertificates.h"
#include "WaitUntil.h"
#include "norvane/Device.h"
#include "norvane/VideoSource.h"
#include "onvif/ModuleSettings.h"
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "onvif/tests/fakedevice/tests/Certificate.h"

namespace {

using namespace QRN8;

// Takes the channel's reports on whatever thread brings them. The base class logs them for the
// waiting test; the two overrides add the release of frames and a hook for the moment of stopping.
class VideoHandler : public DriverTest::ChannelHandlerOf<GDRV::IVideoSourceHandler> {
public:
    // The buffer is this handler's to release. Nothing looks at the picture, so it is given back
    // at once, and a null buffer is ignored.
    void MultimediaFrameReceived(IContract*, MFF::IMultimediaBuffer* buffer) override {
        if (buffer)
            buffer->Destroy();
    }
    // The report is logged before the hook runs, because the hook may destroy the channel behind
    // `source`. The exchange empties `inStopped` first, so one hook runs for one Stopped only and
    // later reports find none.
    void Stopped(IContract* source) override {
        add("Stopped", source);
        if (auto hook = std::exchange(inStopped, nullptr))
            hook();
    }
    // Set before the Stop whose report runs it.
    std::function<void()> inStopped;
};

// Keeps the last catalogue beside the log of reports. `lock_` guards only the text, which a
// channel thread writes and the test thread reads.
class CatalogueHandler : public DriverTest::ContractOf<IDynamicParametersHandler>, public DriverTest::ReportLog {
public:
    void Failed(IContract* source, long code) override { add("Failed", source, code); }
    // The text is stored before "Finished" is logged, so a test that has seen the report also
    // finds the document. The inner block gives up `lock_` before the log is entered. The copy
    // goes by `length` and needs no terminating NUL.
    void Finished(IContract* source, const char* text, unsigned int length) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            document_ = std::string(text, length);
        }
        add("Finished", source);
    }
    // Parses afresh at each call and returns an independent value. Malformed text makes the stream
    // operator throw, so a broken catalogue cannot pass as a partly filled one.
    Json::Value document() {
        std::lock_guard<std::mutex> guard(lock_);
        Json::Value value;
        std::istringstream in(document_);
        in >> value;
        return value;
    }

private:
    std::mutex lock_;
    std::string document_;
};

// The brand camera: H.264 main profile with multicast, a JPEG configuration beside it, AUTO exposure, WDR off,
// white balance AUTO.
Json::Value brandWorld() {
    // Several values sit off the plain case and the expectations rest on them: fractions in the
    // quality and the frame rates, a tab among the profiles, and a brightness of 120 beyond its
    // range of 0 to 100. A change here has to be followed in the catalogue test and in the
    // variations.
    const char* const text = R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
        "tokenReplayCheck": false, "identity": {"manufacturer": "ABILITY"},
        "services": ["device", "media2", "imaging"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [
            {"token": "vec0", "encoding": "H264", "quality": 50.9, "frameRateLimit": 25, "bitrateLimit": 4096,
             "govLength": 50, "h264Profile": "Main", "width": 1280, "height": 720,
             "multicast": {"address": "239.0.0.5", "port": 5004, "ttl": 4}},
            {"token": "vec1", "encoding": "JPEG"}],
        "encoderOptions": {"encodings": ["JPEG", "H264"], "media2Quality": [0.5, 100.7], "bitrate": [64, 8192],
            "frameRatesSupported": "25 12.5 6", "govLengthRange": "1 255", "profilesSupported": "Baseline Main\tHigh",
            "resolutions": [[1920, 1080], [1280, 720]]},
        "imaging": {"vs0": {"exposureMode": "AUTO", "exposurePriority": "LowNoise", "minExposureTime": 10,
            "maxExposureTime": 40, "minGain": 0, "maxGain": 80, "exposureTime": 20, "gain": 10,
            "wideDynamicRange": "OFF", "wdrLevel": 30, "whiteBalance": "AUTO", "crGain": 10, "cbGain": 20,
            "focusMode": "AUTO", "defaultSpeed": 0.5, "nearLimit": 1, "farLimit": 100,
            "irCutFilter": "AUTO", "irCutFilterModes": ["AUTO", "ON"], "brightness": 120,
            "ranges": {"minExposureTime": [1, 1000], "maxExposureTime": [1, 1000], "minGain": [0, 100],
                       "maxGain": [0, 100], "exposureTime": [1, 1000], "gain": [0, 100], "wdrLevel": [0, 100],
                       "crGain": [0, 255], "cbGain": [0, 255], "defaultSpeed": [0, 1], "nearLimit": [0, 10],
                       "farLimit": [10, 1000], "brightness": [0, 100]}}},
        "profiles": [{"token": "main", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0"}]})";
    Json::Value world;
    std::istringstream in(text);
    in >> world;
    return world;
}

// Turns a world that a test has edited back into text, the form from which the fake device is
// built.
std::string textOf(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    return Json::writeString(writer, value);
}

// The entry of that name in a catalogue array, null when it is left out.
Json::Value entry(const Json::Value& array, const std::string& name) {
    // Takes the first match. Reading a member of the null result gives null again, so a missing
    // entry shows up as a failed comparison with "" or 0 and not as a crash.
    for (const Json::Value& item : array)
        if (item["name"].asString() == name)
            return item;
    return Json::Value();
}

// Keeps the order of the array, so comparing the whole list checks which entries exist and also
// their sequence.
std::vector<std::string> names(const Json::Value& array) {
    std::vector<std::string> out;
    for (const Json::Value& item : array)
        out.push_back(item["name"].asString());
    return out;
}

// A null array gives an empty list. An item that cannot be converted to T makes jsoncpp throw,
// which fails the test.
template <class T> std::vector<T> listOf(const Json::Value& array) {
    std::vector<T> out;
    for (const Json::Value& item : array)
        out.push_back(item.as<T>());
    return out;
}

// Serves the failure messages, so that a failed wait shows what the device logged.
std::string linesOf(const OrlanTest::RecordingLogger& log) {
    std::string all;
    for (const std::string& text : log.texts())
        all += text + "\n";
    return all;
}

// The brand's one device type as the repository has it: the generic device variant, one video source with the main
// stream.
GDRV::DriverInfo brandChannelDriver() {
    GDRV::DeviceInfo type;
    type.models.resize(1);
    type.models[0].name = "generic";
    GDRV::PropertyBool generic;
    generic.value = true;
    type.properties["generic"] = generic;
    GDRV::VideoSourceRef source;
    // The name "main" is also the token of the profile in brandWorld; the two have to change
    // together.
    source.streamings = {"main"};
    type.videoSources.push_back(source);
    GDRV::DriverInfo driver;
    driver.devices = {type};
    return driver;
}

// A brand device connected to the fake with one started channel of the main stream.
class BrandChannel {
public:
    // values: the channel's, set before its Start.
    explicit BrandChannel(const Json::Value& world, const std::string& scheme = "",
                          const std::vector<std::pair<std::string, std::string>>& values = {})
        : fake_(OnvifFake::World::fromJsonText(textOf(world))), driver_(brandChannelDriver()) {
        // The device works through pointers to the handler, the driver description and the log,
        // all members declared before it.
        device_ = std::make_unique<Norvane::Device>(&deviceHandler_, &driver_.devices[0], "generic", nullptr, &driver_,
                                                    &log_);
        // The string is scheme, host, port, user and password. The port is the one the fake device
        // got, and the user has to match the one in the world.
        device_->Connect((scheme + "127.0.0.1:" + std::to_string(fake_.port()) + ":admin:secret").c_str());
        // A wait that runs out leaves `connected_` false and no channel. A constructor cannot use
        // ASSERT, so each test asks ready() before it touches the channel.
        connected_ = deviceHandler_.waitFor("Connected");
        if (!connected_)
            return;
        // The device returns a general video source. If it is not the brand's type the cast gives
        // null, ready() is false and the destructor skips the stop.
        channel_ = dynamic_cast<Norvane::VideoSource*>(device_->CreateVideoSource(&handler_, 0, 0, &frames_));
        if (!channel_)
            return;
        // Nothing answers the stream URI, so sessions fail again and again. A delay of 100 ms
        // keeps the retries frequent enough for tests that wait for a session.
        channel_->setRestartDelay(std::chrono::milliseconds(100));
        // Set and applied before Start, so the first session already runs with these values. No
        // one waits for the result, hence the null handler.
        for (const auto& value : values)
            channel_->SetValue(value.first.c_str(), value.second.c_str());
        if (!values.empty())
            channel_->ApplySettings(nullptr);
        channel_->Start();
    }
    // Takes things down in dependency order: the channel is stopped, its last report awaited, then
    // it is destroyed, and only then is its device disconnected and deleted. After release() the
    // channel part is skipped.
    ~BrandChannel() {
        if (channel_) {
            // Stopped comes through the process-wide service: the handler waits for this stop's, not
            // for one a test's own Stop already brought.
            const size_t stopped = handler_.count("Stopped");
            // The count was read just before this call. If a test has already stopped the channel
            // once, the wait asks for a second report; waiting for one would return at once and
            // destroy the channel while its Stopped is still on the way.
            channel_->Stop();
            handler_.waitFor("Stopped", stopped + 1);
            channel_->Destroy();
        }
        device_->Disconnect();
        device_.reset();
    }
    bool ready() const { return connected_ && channel_; }
    // The channel is the test's from here: the fixture neither stops nor destroys it.
    Norvane::VideoSource* release() { return std::exchange(channel_, nullptr); }
    VideoHandler& handler() { return handler_; }

    // One acquisition: the document, or null after a failure.
    Json::Value acquire() {
        // The handler is local, so the function may not return before the answer. It waits for a
        // report of either kind, since a failure brings no "Finished" and would otherwise cost the
        // full wait.
        CatalogueHandler handler;
        channel_->AcquireDynamicParameters(&handler);
        EXPECT_TRUE(OrlanTest::waitUntil([&handler] { return !handler.reports().empty(); }));
        return handler.count("Finished") ? handler.document() : Json::Value();
    }

    Norvane::VideoSource& channel() { return *channel_; }
    OnvifFake::FakeDevice& fake() { return fake_; }
    OrlanTest::RecordingLogger& log() { return log_; }
    std::string lines() const { return linesOf(log_); }

private:
    // The fake camera is declared first and so is destroyed last, after the device that talks to
    // it. The handlers, the log and the frame factory likewise outlive `device_`.
    OnvifFake::FakeDevice fake_;
    GDRV::DriverInfo driver_;
    DriverTest::DeviceHandler deviceHandler_;
    OrlanTest::RecordingLogger log_;
    OrlanTest::RecordingFrameFactory frames_;
    VideoHandler handler_;
    std::unique_ptr<Norvane::Device> device_;
    // Not owned by a smart pointer: a channel ends through its own Destroy, called by the
    // destructor here or by the test that took it with release().
    Norvane::VideoSource* channel_ = nullptr;
    bool connected_ = false;
};

TEST(NorvaneVideoSource, CatalogueReportsTheCamerasStreamAndImage) {
    BrandChannel brand(brandWorld());
    ASSERT_TRUE(brand.ready());
    EXPECT_EQ(brand.channel().getCodecName(), "") << "no stored codec, no acquisition yet";

    const Json::Value document = brand.acquire();
    EXPECT_EQ(document["schemaVersion"].asInt(), 1);
    const Json::Value& stream = document["videoStreamingSettings"];
    // An exact list: a new, missing or moved entry fails here. The number of streaming entries,
    // 12, is used again by the variation without imaging.
    EXPECT_EQ(names(stream), (std::vector<std::string>{"encoderConfiguration", "useRtpReorderer", "quality", "bitRate",
                                                       "resolution", "profile", "fps", "keyFrameInterval", "codec",
                                                       "multicastAddress", "multicastTTL", "transportProtocol"}));
    EXPECT_EQ(listOf<std::string>(entry(stream, "encoderConfiguration")["enum"]),
              (std::vector<std::string>{"vec0", "vec1"}));
    EXPECT_EQ(entry(stream, "useRtpReorderer")["keep"].asBool(), true);
    EXPECT_EQ(entry(stream, "useRtpReorderer")["current"].asBool(), false);
    const Json::Value quality = entry(stream, "quality");
    EXPECT_EQ(quality["current"].asInt(), 50) << "floors of 50.9, 0.5 and 100.7";
    EXPECT_EQ(quality["minimum"].asInt(), 0);
    EXPECT_EQ(quality["maximum"].asInt(), 100);
    EXPECT_EQ(entry(stream, "bitRate")["maximum"].asInt(), 8192);
    EXPECT_EQ(entry(stream, "resolution")["current"].asString(), "1280x720");
    EXPECT_EQ(listOf<std::string>(entry(stream, "resolution")["enum"]),
              (std::vector<std::string>{"1920x1080", "1280x720"}));
    // The camera's list separates the last two names by a tab, so splitting at spaces alone would
    // give "Main\tHigh" as one profile.
    EXPECT_EQ(listOf<std::string>(entry(stream, "profile")["enum"]),
              (std::vector<std::string>{"Baseline", "Main", "High"}));
    // The list "25 12.5 6" is turned into whole numbers by cutting the fraction, so 12.5 is
    // offered as 12.
    EXPECT_EQ(listOf<int>(entry(stream, "fps")["enum"]), (std::vector<int>{25, 12, 6}));
    // The camera sends both bounds in one string, "1 255"; the first number becomes the minimum
    // and the second the maximum.
    EXPECT_EQ(entry(stream, "keyFrameInterval")["minimum"].asInt(), 1);
    EXPECT_EQ(entry(stream, "keyFrameInterval")["maximum"].asInt(), 255);
    EXPECT_EQ(entry(stream, "codec")["current"].asString(), "H264");
    EXPECT_EQ(listOf<std::string>(entry(stream, "codec")["enum"]), (std::vector<std::string>{"JPEG", "H264"}));
    // Address and port of the camera's multicast part are joined into one value.
    EXPECT_EQ(entry(stream, "multicastAddress")["current"].asString(), "239.0.0.5:5004");
    EXPECT_EQ(entry(stream, "multicastTTL")["current"].asInt(), 4);
    EXPECT_EQ(entry(stream, "multicastTTL")["maximum"].asInt(), 255);
    // No transport was set on this channel, so "tcp" is what it reports by default.
    EXPECT_EQ(entry(stream, "transportProtocol")["current"].asString(), "tcp");
    EXPECT_EQ(listOf<std::string>(entry(stream, "transportProtocol")["enum"]),
              (std::vector<std::string>{"tcp", "udp", "multicast", "rtspoverhttp"}));

    const Json::Value& image = document["settings"];
    EXPECT_EQ(names(image),
              (std::vector<std::string>{"exposureMode", "exposurePriority", "exposureMinTime", "exposureMaxTime",
                                        "exposureMinGain", "exposureMaxGain", "focus", "focusDefaultSpeed",
                                        "focusNearLimit", "focusFarLimit", "irCutFilterMode", "wdrMode", "wbMode",
                                        "brightness", "saturation", "contrast", "sharpness"}))
        << "AUTO exposure without the manual values, WDR off without its level, white balance AUTO without gains";
    // The catalogue has its own spelling: the camera's "AUTO" becomes "auto" and its "LowNoise"
    // becomes "lowNoise".
    EXPECT_EQ(entry(image, "exposureMode")["current"].asString(), "auto");
    EXPECT_EQ(listOf<std::string>(entry(image, "exposureMode")["enum"]), (std::vector<std::string>{"auto", "manual"}));
    EXPECT_EQ(entry(image, "exposurePriority")["current"].asString(), "lowNoise");
    // Only the modes the camera lists are offered; it names AUTO and ON, so there is no "off".
    EXPECT_EQ(listOf<std::string>(entry(image, "irCutFilterMode")["enum"]), (std::vector<std::string>{"auto", "on"}));
    EXPECT_EQ(entry(image, "wdrMode")["current"].asString(), "off");
    const Json::Value brightness = entry(image, "brightness");
    EXPECT_EQ(brightness["type"].asString(), "double");
    EXPECT_DOUBLE_EQ(brightness["current"].asDouble(), 120);
    EXPECT_DOUBLE_EQ(brightness["maximum"].asDouble(), 100) << "the camera's bounds in the document";

    // The recorded descriptions: the current value widened into the range, the codec default from the camera.
    const boost::any recorded = brand.channel().params().getConstantParam("brightness");
    // The pointer form of any_cast gives null for another type, where the value form would throw,
    // so a wrong description type fails the check below.
    const auto* range = boost::any_cast<GDRV::PropertyDoubleRange>(&recorded);
    ASSERT_NE(range, nullptr);
    EXPECT_DOUBLE_EQ(range->range.maximum, 120);
    EXPECT_EQ(brand.channel().getCodecName(), "H264");
    // A stored codec wins over the default that the acquisition left. A stored value that is no
    // string is not converted: the 5 set next makes the getter throw.
    brand.channel().params().setPersistentParam("codec", std::string("JPEG"));
    EXPECT_EQ(brand.channel().getCodecName(), "JPEG");
    brand.channel().params().setPersistentParam("codec", 5);
    EXPECT_THROW(brand.channel().getCodecName(), boost::bad_any_cast);
}

// One row of the table: `change` edits the world before the fake device is built from it, and
// `check` gets the acquired document together with the fixture, for the log and the recorded
// descriptions.
struct Variation {
    const char* name;
    std::function<void(Json::Value&)> change;
    std::function<void(const Json::Value&, BrandChannel&)> check;
};
// GoogleTest finds this by argument type when it prints the parameter; without it the raw bytes of
// the struct would be shown.
void PrintTo(const Variation& variation, std::ostream* out) {
    *out << variation.name;
}

class NorvaneVideoSourceCatalogue : public ::testing::TestWithParam<Variation> {};

TEST_P(NorvaneVideoSourceCatalogue, FollowsTheCamera) {
    // Each case starts from a fresh world, so edits do not add up between cases. The document
    // given to `check` is null when the acquisition failed, and one case relies on that.
    Json::Value world = brandWorld();
    GetParam().change(world);
    BrandChannel brand(world);
    ASSERT_TRUE(brand.ready());
    GetParam().check(brand.acquire(), brand);
}

// Returns a reference into the world, so writing through it changes what the camera will report.
// Index 0 is the encoder configuration that the "main" profile uses.
Json::Value& vec0(Json::Value& world) {
    return world["videoEncoderConfigurations"][0];
}
Json::Value& imaging(Json::Value& world) {
    return world["imaging"]["vs0"];
}

// The function at the end makes `name` part of the test's name, so names must be unique and
// consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, NorvaneVideoSourceCatalogue,
    ::testing::Values(
        Variation{"ReversedQualityRangeIsLeftOut",
                  [](Json::Value& w) {
                      w["encoderOptions"]["media2Quality"][0] = 100.7;
                      w["encoderOptions"]["media2Quality"][1] = 0.5;
                  },
                  [](const Json::Value& d, BrandChannel& brand) {
                      // A range whose minimum is above its maximum costs only its own entry:
                      // quality disappears, bitRate stays, and the acquisition still finishes.
                      EXPECT_TRUE(entry(d["videoStreamingSettings"], "quality").isNull());
                      EXPECT_FALSE(entry(d["videoStreamingSettings"], "bitRate").isNull());
                      EXPECT_TRUE(brand.log().contains("Incorrect range for quality property Min = 100.7, Max = 0.5"));
                  }},
        Variation{"SingleGovNumberGivesEqualBounds",
                  [](Json::Value& w) { w["encoderOptions"]["govLengthRange"] = "30"; },
                  [](const Json::Value& d, BrandChannel&) {
                      // A single number serves as both bounds. The current interval of 50 lies
                      // outside 30 to 30 and is still reported as the camera gave it.
                      const Json::Value gov = entry(d["videoStreamingSettings"], "keyFrameInterval");
                      EXPECT_EQ(gov["minimum"].asInt(), 30);
                      EXPECT_EQ(gov["maximum"].asInt(), 30);
                      EXPECT_EQ(gov["current"].asInt(), 50);
                  }},
        Variation{"ManualModesReportTheirValues",
                  [](Json::Value& w) {
                      imaging(w)["exposureMode"] = "MANUAL";
                      imaging(w)["wideDynamicRange"] = "ON";
                      imaging(w)["whiteBalance"] = "MANUAL";
                  },
                  [](const Json::Value& d, BrandChannel&) {
                      // Manual exposure swaps the entries: the automatic limits go, the fixed time
                      // and gain come. In the same way WDR that is on brings its level and manual
                      // white balance its two gains.
                      const Json::Value& image = d["settings"];
                      EXPECT_TRUE(entry(image, "exposureMinTime").isNull());
                      EXPECT_TRUE(entry(image, "exposureMaxGain").isNull());
                      EXPECT_DOUBLE_EQ(entry(image, "exposureTime")["current"].asDouble(), 20);
                      EXPECT_DOUBLE_EQ(entry(image, "exposureGain")["current"].asDouble(), 10);
                      EXPECT_TRUE(entry(image, "exposureIris").isNull()) << "no iris on this camera";
                      EXPECT_DOUBLE_EQ(entry(image, "wdrLevel")["current"].asDouble(), 30);
                      EXPECT_DOUBLE_EQ(entry(image, "wbCrGain")["current"].asDouble(), 10);
                      EXPECT_DOUBLE_EQ(entry(image, "wbCbGain")["maximum"].asDouble(), 255);
                  }},
        Variation{"NoImagingServiceNoSettings",
                  [](Json::Value& w) {
                      // The whole list is written anew with only the two services that remain, so
                      // the camera no longer announces imaging.
                      w["services"] = Json::Value(Json::arrayValue);
                      w["services"].append("device");
                      w["services"].append("media2");
                  },
                  [](const Json::Value& d, BrandChannel&) {
                      EXPECT_FALSE(d.isMember("settings"));
                      // All the streaming entries of the full catalogue are still there; only the
                      // "settings" member is absent.
                      EXPECT_EQ(d["videoStreamingSettings"].size(), 12u);
                  }},
        Variation{"ValueBeyondTheBoundsWidensTheDescription", [](Json::Value& w) { vec0(w)["bitrateLimit"] = 99999; },
                  [](const Json::Value& d, BrandChannel& brand) {
                      // The document shows the camera's own numbers, 99999 against a maximum of
                      // 8192. The recorded description is stretched to 64..99999, so the current
                      // value lies inside its own range.
                      const Json::Value rate = entry(d["videoStreamingSettings"], "bitRate");
                      EXPECT_EQ(rate["current"].asInt(), 99999);
                      EXPECT_EQ(rate["maximum"].asInt(), 8192);
                      const boost::any recorded = brand.channel().params().getConstantParam("bitRate");
                      const auto* range = boost::any_cast<GDRV::PropertyIntRange>(&recorded);
                      ASSERT_NE(range, nullptr);
                      EXPECT_EQ(range->range.minimum, 64);
                      EXPECT_EQ(range->range.maximum, 99999);
                  }},
        Variation{"NumbersBeyondIntSaturate",
                  [](Json::Value& w) {
                      // 99999999999 does not fit an int and becomes 2147483647, its negative
                      // becomes -2147483648, and 7.9 is cut to 7. The quality maximum of 1e20
                      // takes the same upper limit.
                      w["encoderOptions"]["frameRatesSupported"] = "99999999999 -99999999999 7.9";
                      w["encoderOptions"]["media2Quality"][1] = 1e20;
                  },
                  [](const Json::Value& d, BrandChannel&) {
                      EXPECT_EQ(listOf<int>(entry(d["videoStreamingSettings"], "fps")["enum"]),
                                (std::vector<int>{2147483647, -2147483648, 7}));
                      EXPECT_EQ(entry(d["videoStreamingSettings"], "quality")["maximum"].asInt(), 2147483647);
                  }},
        // NaN is a float of the schema's list, but no frame rate.
        Variation{"FrameRateThatIsNoNumberFailsTheAcquisition",
                  [](Json::Value& w) { w["encoderOptions"]["frameRatesSupported"] = "25 NaN"; },
                  [](const Json::Value& d, BrandChannel& brand) {
                      // Unlike a reversed range, an entry that is no number ends the whole
                      // acquisition: the handler hears Failed, so acquire() returns null.
                      EXPECT_TRUE(d.isNull());
                      EXPECT_TRUE(brand.log().contains("An exception occured while acquiring dynamic parameters: "));
                  }},
        Variation{"NoMulticastPartNoMulticastEntries", [](Json::Value& w) { vec0(w).removeMember("multicast"); },
                  [](const Json::Value& d, BrandChannel&) {
                      // Address and TTL come from the same part of the configuration, so both
                      // entries go when it is missing.
                      EXPECT_TRUE(entry(d["videoStreamingSettings"], "multicastAddress").isNull());
                      EXPECT_TRUE(entry(d["videoStreamingSettings"], "multicastTTL").isNull());
                  }}),
    [](const ::testing::TestParamInfo<Variation>& info) { return std::string(info.param.name); });

TEST(NorvaneVideoSource, FailedAcquisitionReportsOne) {
    Json::Value world = brandWorld();
    // The fault hits one operation only, so connecting and creating the channel still work and the
    // failure belongs to the acquisition.
    world["inject"]["media2/GetVideoEncoderConfigurationOptions"]["kind"] = "fault";
    BrandChannel brand(world);
    ASSERT_TRUE(brand.ready());
    CatalogueHandler handler;
    brand.channel().AcquireDynamicParameters(&handler);
    ASSERT_TRUE(handler.waitFor("Failed"));
    EXPECT_EQ(handler.reports().front().code, 1);
    EXPECT_TRUE(brand.log().contains("Can't get video encoder configuration options"));
}

// A stopped channel runs no acquisition: it answers Failed 9 at once, and again after a new Start it acquires.
TEST(NorvaneVideoSource, StoppedChannelAnswersItsAcquisitionAtOnce) {
    BrandChannel brand(brandWorld());
    ASSERT_TRUE(brand.ready());
    // The fixture will stop the channel again at the end. Its destructor counts the reports
    // already there, so this extra Stop does not confuse it.
    brand.channel().Stop();
    CatalogueHandler refused;
    brand.channel().AcquireDynamicParameters(&refused);
    ASSERT_TRUE(refused.waitFor("Failed", 1, std::chrono::seconds(5)));
    EXPECT_EQ(refused.reports().front().code, 9);
    brand.channel().Start();
    EXPECT_FALSE(brand.acquire().isNull());
    // The later acquisition has its own handler; the refused one must not be answered a second
    // time after the restart.
    EXPECT_EQ(refused.reports().size(), 1u);
}

// A Stop that cuts an acquisition's imaging call while the device trickles it: the acquisition fails once, and
// the cut is no error in the log.
TEST(NorvaneVideoSource, AStopThatCutsAnAcquisitionLogsNoError) {
    Json::Value world = brandWorld();
    Json::Value& trickle = world["inject"]["imaging/GetOptions"];
    // The padding of 204800 bytes in chunks of 1024 makes 200 chunks, and at 200 ms each the
    // answer takes about 40 s. The Stop below therefore falls in the middle of it.
    trickle["kind"] = "trickle";
    trickle["chunk"] = 1024;
    trickle["intervalMs"] = 200;
    trickle["padding"] = 204800;
    BrandChannel brand(world);
    ASSERT_TRUE(brand.ready());
    // Counts the GetOptions requests that have reached the camera so far, whoever sent them.
    const auto asked = [&] {
        size_t n = 0;
        for (const auto& r : brand.fake().requests())
            n += r.operation == "imaging/GetOptions";
        return n;
    };
    // Session set-up may already have asked for the options, so progress is measured against this
    // number and not against zero. The count of error lines next to it is a starting point of the
    // same kind.
    const size_t before = asked();
    const size_t errors = brand.log().texts(QRN8::LOG_LEVEL_ERROR).size();
    CatalogueHandler cut;
    brand.channel().AcquireDynamicParameters(&cut);
    // The Stop must meet a call in flight. Stopping before the request reaches the camera would
    // only test a queued acquisition.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return asked() > before; })) << brand.lines();
    brand.channel().Stop();
    ASSERT_TRUE(cut.waitFor("Failed"));
    EXPECT_EQ(cut.reports().size(), 1u);
    // The channel's own session set-up may meet the trickling camera and fail for real beside the cut: only the
    // acquisition's line is judged.
    const std::vector<std::string> lines = brand.log().texts(QRN8::LOG_LEVEL_ERROR);
    for (size_t n = errors; n < lines.size(); ++n)
        EXPECT_EQ(lines[n].find("dynamic parameters"), std::string::npos) << lines[n];
}

// Over TLS the HTTP tunnel is offered as its TLS form.
TEST(NorvaneVideoSource, HttpsConnectionOffersTheTlsTunnel) {
    // Declared before the fixture, so the certificate outlives the fake device that uses its file.
    OnvifFakeTest::Certificate certificate;
    Json::Value world = brandWorld();
    world["tls"]["keyFile"] = certificate.pem;
    BrandChannel brand(world, "https://");
    ASSERT_TRUE(brand.ready());
    const Json::Value transport = entry(brand.acquire()["videoStreamingSettings"], "transportProtocol");
    EXPECT_EQ(listOf<std::string>(transport["enum"]),
              (std::vector<std::string>{"tcp", "udp", "multicast", "rtspoverhttps"}));
}

// The SOAP and RTSP lines of the module, recorded while it lives.
struct ModuleLog {
    // The settings are shared by the whole process. Only one such object may be in use at a time,
    // as a second one would take over the lines of the first.
    ModuleLog() { OnvifUtil::ModuleSettings::instance().assign(nullptr, &log, nullptr); }
    // Takes the pointer out of the shared settings before `log` is destroyed; otherwise the module
    // would go on writing to a dead object. Tests declare this object first so that it outlives
    // their devices.
    ~ModuleLog() { OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }
    OrlanTest::RecordingLogger log;
};

// The fake device's key and certificate: the CA's "good" one.
std::string devicePem(const OrlanTest::Certificates& certificates, const OrlanTest::PeerFolder& files) {
    // The fake device takes one file as its "keyFile", so the key and the certificate are written
    // one after the other. The returned path is valid as long as `files` exists.
    return files.write("device.pem", OrlanTest::readFile(certificates.identity("good").key) +
                                         OrlanTest::readFile(certificates.identity("good").certificate));
}

// The ERROR of a connection that meets the "untrusted" certificate where the device pinned its "good" one.
std::string refusalOfUntrusted(const OrlanTest::Certificates& certificates) {
    // The order matters for the match: first the fingerprint the peer showed, then the pinned one
    // that was expected.
    return "refused: SHA-256 " + OrlanTest::certificateFingerprint(certificates.identity("untrusted").certificate) +
           ", expected " + OrlanTest::certificateFingerprint(certificates.identity("good").certificate);
}

// An https brand device's stream trusts as its SOAP calls: the stream URI names another port of the camera's host,
// where a front with another certificate answers every request with a Basic challenge. RTSP over TLS is refused
// there in the handshake, naming the certificate the SOAP calls pinned, and the front's access log stays empty; the
// device has one WARNING, its pin.
TEST(NorvaneVideoSource, AnHttpsDevicesStreamTrustsAsItsSoapCalls) {
    ModuleLog module;
    OrlanTest::RecordingLogger& moduleLog = module.log;
    const OrlanTest::Certificates certificates;
    OrlanTest::PeerFolder files("norvane-device-trust");
    const std::string accessLog = files.file("access.log");
    // The port is given as 0 and read back through port(), so the stream URI below can name it
    // without a fixed number.
    const OrlanTest::LighttpdPeer intruder({{"admin", "secret"}}, true, OrlanTest::challengeEveryRequest(accessLog),
                                           "127.0.0.1", 0, certificates.identity("untrusted"));
    Json::Value world = brandWorld();
    world["tls"]["keyFile"] = devicePem(certificates, files);
    world["streamUri"] = "rtsp://127.0.0.1:" + std::to_string(intruder.port()) + "/stream";
    // The transport must be in force before the channel's first session, which is why it goes
    // through the fixture's values and not through a later SetValue.
    BrandChannel brand(world, "https://", {{"transportProtocol", "ssl/tcp"}});
    ASSERT_TRUE(brand.ready()) << brand.lines();
    const std::string refusal = refusalOfUntrusted(certificates);
    // The channel keeps retrying and each retry may be refused again, so the test asks for at
    // least one line and not for exactly one.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return moduleLog.count(refusal) >= 1; }, std::chrono::seconds(20)));
    // The pin may be reported to the module's log or to the device's. Only the sum shows that the
    // stream did not pin a certificate of its own.
    EXPECT_EQ(moduleLog.count("pinned on first use") + brand.log().count("pinned on first use"), 1u);
    EXPECT_EQ(OrlanTest::readFile(accessLog), "");
}

// One brand device over https, every connection to one camera address. The SOAP calls pin the device's certificate;
// then fronts with another certificate, answering every request with a Basic challenge, meet the analytics CGI on
// 443, RTSP over TLS to the stream URI (443 as well) and, in the device's place on its own port, the tunnel over
// https. Each is refused in the handshake naming the pinned certificate, the fronts' access logs stay empty (no
// request byte, no password), and the device has one WARNING in all, its first pin.
TEST(NorvaneDeviceTrust, EveryConnectionOfTheDeviceFollowsItsPin) {
    ModuleLog module;
    OrlanTest::RecordingLogger& moduleLog = module.log;
    const OrlanTest::Certificates certificates;
    OrlanTest::PeerFolder files("norvane-one-trust");
    const std::string camera = "192.0.2.2";
    // Separate network namespaces give the camera an address of its own, where port 443 is free
    // and a front can later take over the device's port. The veth pair is the only link between
    // the two sides.
    OrlanTest::NetworkLab lab;
    OrlanTest::NetNamespace& hostSide = lab.addNamespace();
    OrlanTest::NetNamespace& cameraSide = lab.addNamespace();
    lab.addVeth(&hostSide, "192.0.2.1/24", &cameraSide, camera + "/24");
    // The peer is created inside the camera's namespace because a socket belongs to the namespace
    // of the thread that opens it. The access log is named after the port, and the end of the test
    // reads both logs by that name.
    const auto front = [&](unsigned short port) {
        return cameraSide.run([&] {
            return std::make_unique<OrlanTest::LighttpdPeer>(
                std::vector<OrlanTest::HttpUser>{{"admin", "secret"}}, true,
                OrlanTest::challengeEveryRequest(files.file(std::to_string(port) + ".log")), camera, port,
                certificates.identity("untrusted"));
        });
    };
    const std::unique_ptr<OrlanTest::LighttpdPeer> cgi = front(443);
    Json::Value world = brandWorld();
    world["tls"]["keyFile"] = devicePem(certificates, files);
    world["streamUri"] = "rtsp://" + camera + ":443/stream";
    // Held by a pointer so that the test can remove the camera midway and free its port for a
    // front.
    std::unique_ptr<OnvifFake::FakeDevice> fake = cameraSide.run(
        [&] { return std::make_unique<OnvifFake::FakeDevice>(OnvifFake::World::fromJsonText(textOf(world)), camera); });
    // Copied now, because the port is needed again after the fake device is gone.
    const unsigned short devicePort = static_cast<unsigned short>(fake->port());

    GDRV::DriverInfo driver = brandChannelDriver();
    DriverTest::DeviceHandler deviceHandler;
    OrlanTest::RecordingLogger log;
    // Its thread, its channel's and its requests live on the host side.
    const auto disconnect = [&](Norvane::Device* device) {
        // Disconnect runs on the host side, where the camera can still be reached. As a deleter it
        // also runs when an ASSERT leaves the test early.
        hostSide.run([device] { device->Disconnect(); });
        delete device;
    };
    std::unique_ptr<Norvane::Device, decltype(disconnect)> device(
        new Norvane::Device(&deviceHandler, &driver.devices[0], "generic", nullptr, &driver, &log), disconnect);
    // Threads started during Connect inherit the host side's namespace, so the device's later
    // connections start from there too.
    hostSide.run(
        [&] { device->Connect(("https://" + camera + ":" + std::to_string(devicePort) + ":admin:secret").c_str()); });
    ASSERT_TRUE(deviceHandler.waitFor("Connected")) << linesOf(log);
    // A line may go to the module's log or to the device's, depending on which part connects, so
    // the checks use the sum of both.
    const auto count = [&](const std::string& text) { return moduleLog.count(text) + log.count(text); };
    EXPECT_EQ(count("pinned on first use"), 1u);
    const std::string refusal = refusalOfUntrusted(certificates);

    // The analytics CGI: its read fails and nothing is written.
    DriverTest::ReportLog cycle;
    // The first callback hears how the read went, the second how the cycle ended. Although the
    // first answers true, the cycle still has to end with an error, logged as 1.
    device->getSettingsAdapter()->requestConfig(
        [&cycle](int code, Json::Value&) {
            cycle.add("read", nullptr, code);
            return true;
        },
        [&cycle](const boost::system::error_code& error, const std::vector<char>&, const http::HttpResponse&,
                 const std::string&) { cycle.add("written", nullptr, error ? 1 : 0); });
    ASSERT_TRUE(cycle.waitFor("written", 1, std::chrono::seconds(30)));
    EXPECT_NE(cycle.reports().front().code, 0);
    EXPECT_EQ(cycle.reports().back().code, 1);
    // Exactly one refusal so far, which makes two the mark for the channel's step below.
    EXPECT_EQ(count(refusal), 1u) << linesOf(log);

    // The channel's RTSP over TLS to the stream URI.
    VideoHandler handler;
    OrlanTest::RecordingFrameFactory frames;
    const auto destroy = [](Norvane::VideoSource* channel) { channel->Destroy(); };
    // The deleter ends the channel through Destroy. The pointer is declared after the handler, the
    // frames and the device, so the channel goes first.
    std::unique_ptr<Norvane::VideoSource, decltype(destroy)> channel(hostSide.run([&] {
        auto* made = dynamic_cast<Norvane::VideoSource*>(device->CreateVideoSource(&handler, 0, 0, &frames));
        // If the cast fails, null is returned; the deleter is not called for null and the ASSERT
        // below reports it.
        if (made) {
            made->SetValue("transportProtocol", "ssl/tcp");
            made->ApplySettings(nullptr);
            made->Start();
        }
        return made;
    }),
                                                                     destroy);
    ASSERT_TRUE(channel);
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return count(refusal) >= 2; }, std::chrono::seconds(20)))
        << linesOf(moduleLog);
    // The channel has to be silent before the next step, which compares refusal counts; a retry of
    // the channel could otherwise pass for the tunnel's refusal.
    channel->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));

    // The tunnel over https, as the device hands it to its channels, to its own port, a front now in its place.
    device->rtspPortUnreachable = true;
    // The client opens its sockets in this thread, so the whole step runs on the host side. With
    // the RTSP port marked unreachable the device must choose the tunnel, and the URL must carry
    // the device's own port in place of the stream URI's 443.
    hostSide.run([&] {
        // Asking for the stream URI is a SOAP call to the real fake device, so it has to be
        // finished before that device is removed.
        Media2Binding binding(device->serviceAddresses().media2.address, device->getConnectionInfo(),
                              device->soapLogger(), &device->digestSession());
        boost::asio::io_context io;
        QRN8::Utility::RTSPClient client(io, &log);
        QRN8::Utility::UrlInfo url = device->requestProfileRtspUriExt(binding, client, channel->params(), "main");
        EXPECT_EQ(client.getPreferredTransportProtocol(), QRN8::Utility::RTSPClient::RTSP_OVER_HTTPS);
        EXPECT_EQ(url.port.value_or(0), devicePort);
        // The fake device must give up the port first; the front binds the same one on the next
        // line.
        fake.reset();
        const std::unique_ptr<OrlanTest::LighttpdPeer> standIn = front(devicePort);
        const std::size_t before = count(refusal);
        bool ended = false;
        // The callback runs inside run_one_for on this same thread, so the plain bool needs no
        // lock.
        client.start(url, false, [&ended](const boost::system::error_code&) { ended = true; });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Handles events in steps of at most one second, so the deadline of 20 s is looked at even
        // when nothing happens.
        while (!ended && std::chrono::steady_clock::now() < limit)
            io.run_one_for(std::chrono::seconds(1));
        EXPECT_TRUE(ended);
        EXPECT_GT(count(refusal), before) << linesOf(log);
    });

    // Repeated at the end: none of the three refused connections may have pinned the other
    // certificate.
    EXPECT_EQ(count("pinned on first use"), 1u);
    EXPECT_EQ(OrlanTest::readFile(files.file("443.log")), "");
    EXPECT_EQ(OrlanTest::readFile(files.file(std::to_string(devicePort) + ".log")), "");
}

// The ONVIF channel's faces answer through the brand channel too; the brand adds the provider.
TEST(NorvaneVideoSource, LookupAnswersEveryFace) {
    BrandChannel brand(brandWorld());
    ASSERT_TRUE(brand.ready());
    // The channel has several faces, each with its own address inside the object. The lookup has
    // to return the address of the face asked for, because callers cast the result straight to
    // that type.
    IContract* channel = static_cast<GDRV::IVideoSource*>(&brand.channel());
    // Asking for the plain contract gives the same address as asking for the video source, so two
    // lookups can be compared for identity.
    EXPECT_EQ(channel->QueryContract(contractKey<IContract>()), static_cast<GDRV::IVideoSource*>(&brand.channel()));
    EXPECT_EQ(channel->QueryContract(contractKey<GDRV::IVideoSource>()),
              static_cast<GDRV::IVideoSource*>(&brand.channel()));
    EXPECT_EQ(channel->QueryContract(contractKey<IAsyncAdjuster>()), static_cast<IAsyncAdjuster*>(&brand.channel()));
    EXPECT_EQ(channel->QueryContract(contractKey<IDynamicParametersProvider>()),
              static_cast<IDynamicParametersProvider*>(&brand.channel()));
    EXPECT_EQ(channel->QueryContract("QRN8::Nothing"), nullptr);
}

// The offered TTL goes beside the multicast address into the encoder configuration.
TEST(NorvaneVideoSource, MulticastTtlReachesTheCamera) {
    BrandChannel brand(brandWorld());
    ASSERT_TRUE(brand.ready());
    // The result is not needed; the acquisition runs first so that the TTL set below is one the
    // catalogue has offered.
    brand.acquire();
    auto* adjuster = static_cast<IAsyncAdjuster*>(brand.channel().QueryContract(contractKey<IAsyncAdjuster>()));
    ASSERT_NE(adjuster, nullptr);
    // A return of 0 only says that the value was taken. The camera is changed by ApplySettings,
    // and both values go out in that one batch.
    EXPECT_EQ(adjuster->SetValue("multicastTTL", 9), 0);
    EXPECT_EQ(adjuster->SetValue("multicastAddress", "239.0.0.9"), 0);
    DriverTest::ActionHandler applied;
    adjuster->ApplySettings(&applied);
    ASSERT_TRUE(applied.waitFor("Finished"));
    EXPECT_EQ(applied.reports().front().code, 0) << brand.lines();
    // A copy of the camera's state, taken after "Finished". The TTL was 4 before, so the 9 can
    // only come from this batch.
    const OnvifFake::World world = brand.fake().world();
    EXPECT_EQ(world.videoEncoderConfigurations[0].multicastTtl, 9);
    EXPECT_EQ(world.videoEncoderConfigurations[0].multicastAddress, "239.0.0.9");
}

TEST(NorvaneVideoSourceNumbers, CheckRangeAndConversions) {
    // Equal bounds are a valid range. In the next line the minimum is one float step above 100,
    // about 0.0000076, which still passes; 2 against 1 does not.
    EXPECT_TRUE(Norvane::checkRange(1, 1, "x", nullptr));
    EXPECT_TRUE(Norvane::checkRange(100.00001f, 100, "x", nullptr)) << "within single-precision rounding";
    EXPECT_FALSE(Norvane::checkRange(2, 1, "x", nullptr));
    // Reads an optional sign and the digits after it and ignores the rest, so "12.5" gives 12.
    // Without a digit, as in "x1" or "-", it throws instead of returning 0.
    EXPECT_EQ(Norvane::leadingInt("12.5"), 12);
    EXPECT_EQ(Norvane::leadingInt("-3"), -3);
    EXPECT_EQ(Norvane::leadingInt("+7x"), 7);
    EXPECT_THROW(Norvane::leadingInt("x1"), std::invalid_argument);
    EXPECT_THROW(Norvane::leadingInt("-"), std::invalid_argument);
    // Rounds down and not towards zero, so -0.5 gives -1. NaN gives 0, and values beyond the range
    // of int stop at its limit.
    EXPECT_EQ(Norvane::saturatedInt(-0.5), -1);
    EXPECT_EQ(Norvane::saturatedInt(std::nan("")), 0);
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit an
    // int.
    EXPECT_EQ(Norvane::saturatedInt(-1e300), -2147483647 - 1);
}

// Host threads acquire while another sets and applies values: every acquisition and every batch is answered.
// The host destroys the channel from inside the Stopped that the process-wide thread brings while the host's Stop
// may still run; an acquisition queued at Stop is answered once.
TEST(NorvaneVideoSourceThreads, DestroyedFromInsideStopped) {
    // Whether Stopped arrives during or after Stop depends on timing, so the sequence is repeated
    // ten times, each with a new camera, device and channel.
    for (int cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE(cycle);
        BrandChannel brand(brandWorld());
        ASSERT_TRUE(brand.ready());
        ASSERT_TRUE(brand.handler().waitFor("Started"));
        // From here the hook is the one to destroy the channel. Without release() the fixture
        // would stop and destroy it a second time.
        Norvane::VideoSource* channel = brand.release();
        std::promise<void> destroyed;
        // Must be in place before Stop, whose report runs it. The channel pointer is captured by
        // value, and the promise outlives the hook's run because the test waits for it below.
        brand.handler().inStopped = [channel, &destroyed] {
            channel->Destroy();
            destroyed.set_value();
        };
        CatalogueHandler queued;
        channel->AcquireDynamicParameters(&queued);
        // The channel may already be gone when this returns, so the pointer is not used again
        // after this line.
        channel->Stop();
        ASSERT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        // The acquisition may have finished or have been refused by the Stop, so either report
        // will do, as long as there is exactly one.
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return !queued.reports().empty(); }));
        EXPECT_EQ(queued.reports().size(), 1u);
    }
}

TEST(NorvaneVideoSourceThreads, AcquisitionsRaceApplySettings) {
    BrandChannel brand(brandWorld());
    ASSERT_TRUE(brand.ready());
    constexpr int rounds = 4;
    // One handler for each acquiring thread, so that the answers can be counted separately.
    CatalogueHandler catalogues[2];
    DriverTest::ActionHandler applied;
    auto* adjuster = static_cast<IAsyncAdjuster*>(brand.channel().QueryContract(contractKey<IAsyncAdjuster>()));
    std::vector<std::thread> hosts;
    for (CatalogueHandler& handler : catalogues)
        hosts.emplace_back([&brand, &handler] {
            for (int i = 0; i < rounds; ++i)
                brand.channel().AcquireDynamicParameters(&handler);
        });
    // The values run from 12 to 15, one batch each, and all batches report to the same handler.
    hosts.emplace_back([&] {
        for (int i = 0; i < rounds; ++i) {
            adjuster->SetValue("fps", 12 + i);
            adjuster->ApplySettings(&applied);
        }
    });
    // Joining only means that every request was made. The answers come later on the channel's
    // side, so the waits below are still needed.
    for (std::thread& host : hosts)
        host.join();
    for (CatalogueHandler& handler : catalogues)
        EXPECT_TRUE(handler.waitFor("Finished", rounds, std::chrono::seconds(60)));
    EXPECT_TRUE(applied.waitFor("Finished", rounds, std::chrono::seconds(60)));
    // Holds only if the batches are applied in the order they were given: the last one carries 12
    // + 4 - 1 = 15.
    EXPECT_EQ(brand.fake().world().videoEncoderConfigurations[0].frameRateLimit, 12 + rounds - 1);
}

} // namespace
