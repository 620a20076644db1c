// The brand autodetect against the fake device: the description of an accepted camera (its sources, their
// streams' codecs, the detectors), the manufacturer test, and each refusal with its code; a Stop or Destroy that
// meets a run.
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "DriverInfo.h"
#include "NetworkNamespace.h"
#include "SearchResults.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "norvane/NorvaneAutodetect.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

using namespace QRN8;

class AutodetectHandler : public DriverTest::ContractOf<GDRV::IAutodetectHandler>, public DriverTest::ReportLog {
public:
    void Failed(IContract* source, long code) override { add("Failed", source, code); }
    void Autodetected(IContract* source, GDRV::IDeviceSearchResult* result) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            const auto* ip = static_cast<const GDRV::IIpDeviceSearchResult*>(
                result->QueryConstContract(contractKey<GDRV::IIpDeviceSearchResult>()));
            const auto* provider = static_cast<const GDRV::IDeviceDescriptionProvider*>(
                result->QueryConstContract(contractKey<GDRV::IDeviceDescriptionProvider>()));
            if (ip)
                record_ = MMD::IpDeviceSearchResult(*ip);
            if (provider)
                description_ = provider->GetDescription();
        }
        add("Autodetected", source);
    }
    MMD::IpDeviceSearchResult record() {
        std::lock_guard<std::mutex> guard(lock_);
        return record_;
    }
    Json::Value description() {
        std::lock_guard<std::mutex> guard(lock_);
        Json::Value value;
        if (description_.empty())
            return value;
        std::istringstream in(description_);
        in >> value;
        return value;
    }
    // The code of the one report: 0 for a result, -1 for none.
    long outcome() {
        if (!OrlanTest::waitUntil([this] { return !reports().empty(); }, std::chrono::seconds(30)))
            return -1;
        const DriverTest::Report first = reports().front();
        return first.what == "Autodetected" ? 0 : first.code;
    }

private:
    std::mutex lock_;
    MMD::IpDeviceSearchResult record_;
    std::string description_;
};

Utility::DriverInfoPtr brandDriver() {
    auto driver = boost::make_shared<GDRV::DriverInfo>();
    driver->name = "Orlan.Norvane";
    GDRV::DeviceInfo type;
    type.models.resize(1);
    type.models[0].brand = "Norvane";
    type.models[0].name = "generic";
    driver->devices = {type};
    return driver;
}

// Two physical sources: vs0 with two configurations (its profiles share the input) and an encoder-less profile,
// vs1 with no profile at all.
std::string world(const std::string& manufacturer = "ABILITY", const std::string& inject = "{}") {
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}], "tokenReplayCheck": false,
        "identity": {"manufacturer": ")" +
           manufacturer + R"("}, "services": ["device", "media2", "imaging"],
        "videoSources": [{"token": "vs0"}, {"token": "vs1"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}, {"token": "vsc1", "sourceToken": "vs1"},
                                      {"token": "vsc0b", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0", "encoding": "H264"}, {"token": "vec1", "encoding": "JPEG"}],
        "profiles": [
            {"token": "main", "name": "Main", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0"},
            {"token": "sub", "name": "Sub", "videoSourceConfiguration": "vsc0b", "videoEncoderConfiguration": "vec1"},
            {"token": "bare", "name": "Bare", "videoSourceConfiguration": "vsc0"}],
        "inject": )" +
           inject + "}";
}

struct Outcome {
    long code;
    MMD::IpDeviceSearchResult record;
    Json::Value description;
};

Outcome detect(const std::string& address) {
    AutodetectHandler handler;
    auto* job = new Norvane::Autodetect(&handler, brandDriver());
    job->Start(address.c_str(), "Norvane");
    Outcome run{handler.outcome(), handler.record(), handler.description()};
    job->Destroy();
    return run;
}

std::string at(const OnvifFake::FakeDevice& fake, const std::string& credentials = "admin:secret") {
    return "127.0.0.1:" + std::to_string(fake.port()) + ":" + credentials;
}

TEST(NorvaneAutodetect, DescribesTheCamerasSourcesStreamsAndDetectors) {
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world()));
    const Outcome run = detect(at(fake));
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.record.brand, "Norvane LuMora");
    EXPECT_EQ(run.record.model, "generic");
    EXPECT_EQ(run.record.firmware, "auto");
    EXPECT_EQ(run.record.driverName, "Orlan.Norvane");
    EXPECT_EQ(run.record.ipAddress, "");
    EXPECT_EQ(run.record.macAddress, "");
    EXPECT_EQ(run.record.port, 0);

    const Json::Value& d = run.description;
    EXPECT_EQ(d["schemaVersion"].asInt(), 1);
    const Json::Value& sources = d["videoSources"]["items"];
    ASSERT_EQ(sources.size(), 3u) << "one item per configuration";
    // vsc0 and vsc0b both hold the three vs0 profiles: the match is on the physical source.
    for (Json::ArrayIndex i : {0u, 2u}) {
        const Json::Value& streams = sources[i]["videoStreamings"];
        ASSERT_EQ(streams["count"].asUInt(), 3u) << i;
        EXPECT_EQ(streams["items"][0]["name"].asString(), "Main");
        const Json::Value& codec = streams["items"][0]["settings"][0];
        EXPECT_EQ(codec["name"].asString(), "codec");
        EXPECT_EQ(codec["type"].asString(), "string");
        EXPECT_EQ(codec["keep"].asBool(), false);
        EXPECT_EQ(codec["current"].asString(), "H264");
        EXPECT_EQ(codec["enum"].size(), 1u);
        EXPECT_EQ(streams["items"][1]["settings"][0]["current"].asString(), "JPEG");
        EXPECT_EQ(streams["items"][2]["name"].asString(), "Bare");
        EXPECT_FALSE(streams["items"][2].isMember("settings")) << "a profile without an encoder";
    }
    EXPECT_TRUE(sources[1]["videoStreamings"]["items"].isNull()) << "an unused source";
    EXPECT_EQ(sources[1]["videoStreamings"]["count"].asUInt(), 0u);
    const Json::Value& detectors = sources[1]["detectors"]["items"];
    ASSERT_EQ(detectors.size(), 2u);
    EXPECT_EQ(detectors[0]["id"].asString(), "EmbeddedTracker");
    EXPECT_EQ(detectors[0]["maxCount"].asInt(), 1);
    EXPECT_EQ(detectors[0]["events"][0]["id"].asString(), "TargetList");
    EXPECT_EQ(detectors[0]["events"][0]["type"].asString(), "periodical");
    EXPECT_EQ(detectors[0]["visualElements"][0]["id"].asString(), "regionOfInterest");
    EXPECT_EQ(detectors[0]["visualElements"][0]["type"].asString(), "polyline");
    EXPECT_EQ(detectors[0]["settings"][0]["current"].asString(), "Tracker");
    EXPECT_EQ(detectors[0]["settings"][0]["ancillary"].asBool(), true);
    EXPECT_EQ(detectors[1]["id"].asString(), "HumanBoneDetector");
    EXPECT_EQ(detectors[1]["events"][0]["id"].asString(), "HumanBoneTargetList");
    EXPECT_EQ(detectors[1]["settings"][0]["current"].asString(), "PoseEstimation,AIDetector");
}

// The code of the one report (0: a result); a fault's code is its translation (2 for the HTTP 500 it comes with).
struct Refusal {
    const char* name;
    std::string manufacturer, inject, credentials;
    long code;
};
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class NorvaneAutodetectOutcome : public ::testing::TestWithParam<Refusal> {};

TEST_P(NorvaneAutodetectOutcome, EndsWithItsCode) {
    const Refusal& c = GetParam();
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world(c.manufacturer, c.inject)));
    const Outcome run = detect(at(fake, c.credentials));
    EXPECT_EQ(run.code, c.code);
    if (c.code == 0) {
        EXPECT_TRUE(run.description["videoSources"]["items"].isNull()) << "a fault that is no login failure";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NorvaneAutodetectOutcome,
    ::testing::Values(
        Refusal{"ManufacturerInAnotherCase", "Ability", "{}", "admin:secret", 769},
        Refusal{"ManufacturerWithATrailingBlank", "ABILITY ", "{}", "admin:secret", 769},
        Refusal{"WrongPassword", "ABILITY", "{}", "admin:wrong", 265},
        Refusal{"NoServicesAnswer", "ABILITY", R"({"GetServices": {"kind": "fault"}})", "admin:secret", 1},
        Refusal{"SourcesRefusedWithoutALoginFault", "ABILITY",
                R"({"media2/GetVideoSourceConfigurations": {"kind": "fault", "code": "Receiver",
                    "subcodes": ["ter:ActionNotSupported"]}})",
                "admin:secret", 0},
        Refusal{"SourcesRefusedForTheLogin", "ABILITY",
                R"({"media2/GetVideoSourceConfigurations": {"kind": "fault", "subcodes": ["ter:NotAuthorized"]}})",
                "admin:secret", 265},
        Refusal{
            "ProfilesRefused", "ABILITY",
            R"({"media2/GetProfiles": {"kind": "fault", "code": "Receiver", "subcodes": ["ter:ActionNotSupported"]}})",
            "admin:secret", 2}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(NorvaneAutodetect, UnparsableAddressAndPortZero) {
    EXPECT_EQ(detect("no address here").code, 2816);
    // Port 0 leaves the port out of the device service address, so the request goes to 80 (in a namespace of
    // its own: tests run side by side).
    OrlanTest::NetworkLab lab;
    lab.addNamespace().run([] {
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world()), "127.0.0.1", 80);
        EXPECT_EQ(detect("127.0.0.1:0:admin:secret").code, 0);
    });
}

// A second Start before Stop is refused; Stop and Destroy from another thread meet runs at every stage.
TEST(NorvaneAutodetectThreads, StopAndDestroyMeetARun) {
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world()));
    AutodetectHandler handler;
    auto* job = new Norvane::Autodetect(&handler, brandDriver());
    job->Start(at(fake).c_str(), nullptr);
    job->Start(at(fake).c_str(), nullptr);
    EXPECT_TRUE(handler.waitFor("Failed"));
    EXPECT_EQ(handler.reports().front().code, 3);
    job->Stop();
    job->Start(at(fake).c_str(), "Other");
    EXPECT_TRUE(handler.waitFor("Failed", 2));
    EXPECT_EQ(handler.reports().back().code, 770);
    for (int round = 0; round < 8; ++round) {
        job->Start(at(fake).c_str(), "Norvane");
        std::thread host([job, round] {
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
            job->Stop();
        });
        host.join();
    }
    job->Start(at(fake).c_str(), "Norvane");
    std::thread host([job] { job->Destroy(); });
    host.join();
}

} // namespace
