// The brand camera as a host reaches it: Pathmere's access host loads DeviceHub over a driver folder holding the
// plug-in, the camera is the fake device in a namespace of its own (Digest user "camera"). The video channel's
// acquisition gives the catalogue, and the hub's autodetect of brand "Norvane" reports the brand's result.
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include "Grabber.h"
#include "NetworkNamespace.h"
#include "PluginCopy.h"
#include "RepositoryWrapper.h"
#include "TempFolder.h"
#include "WaitUntil.h"
#include "grabber/VideoSource.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

// One constant serves the camera's end of the link, the fake device, the search row and both
// connection strings, so they cannot drift apart. It must stay in the same /24 as the host's end
// given to addVeth.
const char* const CAMERA = "192.0.2.2";

// The tests below depend on these values. The user must match the "camera:secret" part of the
// connection strings, and the tokens must refer to each other for the profile to hold together.
// "H264", the imaging entry's exposureMode and the profile name "Main" are looked for again in the
// catalogue and the detection result.
std::string cameraWorld() {
    return R"({"auth": "digest", "users": [{"name": "camera", "password": "secret"}], "tokenReplayCheck": false,
        "identity": {"manufacturer": "ABILITY"}, "services": ["device", "media2", "imaging"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0", "encoding": "H264"}],
        "encoderOptions": {"encodings": ["H264"], "govLengthRange": "1 100", "profilesSupported": "Main High"},
        "imaging": {"vs0": {"exposureMode": "AUTO", "whiteBalance": "AUTO"}},
        "profiles": [{"token": "main", "name": "Main", "videoSourceConfiguration": "vsc0",
                      "videoEncoderConfiguration": "vec0"}]})";
}

// Text that is not JSON makes the stream operator throw, so a bad answer fails the test here
// rather than as a confusing mismatch later.
Json::Value parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    in >> value;
    return value;
}

// lab_ is declared first because both namespace references are obtained from it during
// initialisation. The fake device is made and destroyed inside camera_.run, while the test body
// runs inside host_.run, so the two meet only over the veth pair.
class NorvaneHub : public ::testing::Test {
protected:
    NorvaneHub() : host_(lab_.addNamespace()), camera_(lab_.addNamespace()), drivers_("norvane-hub-drivers") {
        lab_.addVeth(&host_, "192.0.2.1/24", &camera_, std::string(CAMERA) + "/24");
        camera_.run([this] {
            fake_ = std::make_unique<OnvifFake::FakeDevice>(OnvifFake::World::fromJsonText(cameraWorld()), CAMERA, 80);
        });
        // The plug-in with its description and the SOAP library beside it, as an installation holds them.
        OrlanTest::installPlugin(NORVANE_PLUGIN_FOLDER, "Orlan.Norvane", drivers_.path());
    }
    ~NorvaneHub() override {
        // The device is released explicitly, because the member's own destruction would happen
        // outside the camera's namespace.
        camera_.run([this] { fake_.reset(); });
    }

    OrlanTest::NetworkLab lab_;
    OrlanTest::NetNamespace& host_;
    OrlanTest::NetNamespace& camera_;
    OrlanTest::TempFolder drivers_;
    std::unique_ptr<OnvifFake::FakeDevice> fake_;
};

TEST_F(NorvaneHub, CatalogueAndAutodetectThroughTheHub) {
    // An ASSERT that fails in here leaves only the lambda. Nothing follows the run call, so the
    // test still ends there.
    host_.run([this] {
        RepositoryWrapper wrapper(drivers_.path());
        {
            // The inner block drops the grabber and its source before autodetection starts, while
            // the wrapper lives on for both halves.
            auto row = boost::make_shared<MMD::IpDeviceSearchResultEx>();
            row->driverName = "Orlan.Norvane";
            row->brand = "Norvane";
            row->model = "generic";
            row->ipAddress = CAMERA;
            row->port = 80;
            boost::shared_ptr<Grabber> grabber = wrapper.createDevice(row);
            ASSERT_TRUE(grabber);
            // The slot holds its own share of the promise, so a signal arriving after a failed
            // wait still finds it alive.
            auto connected = std::make_shared<std::promise<void>>();
            grabber->connected.connect([connected] { connected->set_value(); });
            grabber->connect((std::string(CAMERA) + ":80:camera:secret").c_str());
            ASSERT_EQ(connected->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

            boost::shared_ptr<VideoSource> source = grabber->createVideoSource(0, 0);
            ASSERT_TRUE(source);
            EXPECT_TRUE(source->supportsDynamicParameters());
            auto catalogue = std::make_shared<std::promise<std::string>>();
            // An error is folded into the text as "failed: ...", which is not JSON, so parse
            // throws on it. The text is built from pointer and length and needs no terminator.
            source->dynamicParametersReceived.connect(
                [catalogue](boost::system::error_code error, const char* text, unsigned int length) {
                    catalogue->set_value(error ? "failed: " + error.message() : std::string(text, length));
                });
            // The acquisition runs on the channel's thread, which runs while the channel is started.
            source->start();
            ASSERT_TRUE(source->acquireDynamicParameters());
            // Taking the future after the request loses nothing: the promise keeps a value that
            // was set earlier.
            auto answer = catalogue->get_future();
            ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
            const Json::Value document = parse(answer.get());
            // Lookups on a const value give null for a missing key instead of adding it. The array
            // check comes first because indexing by number needs an array or null.
            const Json::Value& stream = document["videoStreamingSettings"];
            ASSERT_TRUE(stream.isArray());
            EXPECT_EQ(stream[0]["name"].asString(), "encoderConfiguration");
            // The name is tested before "current" is read, so items whose current value cannot be
            // turned into a string are not converted.
            bool codec = false;
            for (const Json::Value& item : stream)
                codec = codec || (item["name"].asString() == "codec" && item["current"].asString() == "H264");
            EXPECT_TRUE(codec);
            EXPECT_EQ(document["settings"][0]["name"].asString(), "exposureMode");
            source->stop();
            grabber->disconnect();
        }

        // The result slot writes these strings under the lock, and the checks at the end take the
        // same lock before reading them.
        std::mutex lock;
        std::string brand, model, firmware, description;
        auto finished = std::make_shared<std::promise<void>>();
        wrapper.autodetectedSignal().connect([&](const MMD::IpDeviceSearchResult* result, const char*) {
            // A null result changes nothing. With several results the last one sets brand, model
            // and firmware, but the description of an earlier one stays if the later offers no
            // provider.
            if (!result)
                return;
            std::lock_guard<std::mutex> guard(lock);
            brand = result->brand;
            model = result->model;
            firmware = result->firmware;
            // The contract comes back untyped, so the cast must name the same interface as the
            // key.
            if (auto* provider = static_cast<const GDRV::IDeviceDescriptionProvider*>(
                    result->QueryConstContract(contractKey<GDRV::IDeviceDescriptionProvider>())))
                description = provider->GetDescription();
        });
        wrapper.autodetectFinishedSignal().connect([finished](const char*) { finished->set_value(); });
        wrapper.startAutodetect((std::string(CAMERA) + ":80:camera:secret").c_str(), "Norvane", nullptr);
        ASSERT_EQ(finished->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        std::lock_guard<std::mutex> guard(lock);
        // The brand comes from the plug-in's result: it is neither the "Norvane" asked for nor the
        // "ABILITY" the device gives as manufacturer.
        EXPECT_EQ(brand, "Norvane LuMora");
        EXPECT_EQ(model, "generic");
        EXPECT_EQ(firmware, "auto");
        // Without a description, "null" parses to a null value. The chained lookups then yield
        // empty strings, and the expectations fail plainly instead of the parser throwing.
        const Json::Value detected = parse(description.empty() ? "null" : description);
        EXPECT_EQ(detected["videoSources"]["items"][0]["videoStreamings"]["items"][0]["name"].asString(), "Main");
        EXPECT_EQ(detected["videoSources"]["items"][0]["detectors"]["items"][1]["id"].asString(), "HumanBoneDetector");
    });
}

} // namespace
