#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "ScopedEnvironment.h"
#include "host/EventCollectors.h"
#include "host/tests/HostTestSupport.h"

namespace {

const char* const targetsPlan = R"({"events": [{"targets": [
    {"id": 12, "state": 1, "rect": [0.125, 0.5, 0.1, 0.3]},
    {"id": 15, "state": 0, "rect": [0.7, 0.0, 0.25, 1.0]},
    {"id": 16, "state": 2, "rect": [0.1, 0.1, 0.1, 0.1]}]}]})";

// LumoraHost below a camera root of its own, over the fake camera.
struct HostRun {
    OrlanTest::TempFolder root{"lumora"};
    std::string plugin = root.path() + "/mnt/resource/plugin";
    OrlanTest::ScopedEnvironment cameraRoot{"ORLAN_CAMERA_ROOT", root.path()};
    OrlanTest::ScopedEnvironment fakeCamera{"ORLAN_FAKE_CAMERA", root.file("scenario.json")};

    HostRun(const std::string& configuration, const Json::Value& detectors) {
        Json::Value script;
        script["detectors"] = detectors;
        HostTest::installDetector(plugin + "/lib", "TestDetector", script);
        root.write("mnt/resource/plugin/VantaDetector.conf", configuration);
    }

    OrlanTest::CommandResult run(Json::Value scenario) {
        scenario["record"] = root.file("camera.jsonl");
        root.write("scenario.json", HostTest::jsonText(scenario));
        return OrlanTest::runCommand({TestPaths::lumoraHost()});
    }

    std::vector<Json::Value> record() const { return HostTest::readJsonLines(root.file("camera.jsonl")); }
    std::vector<Json::Value> moduleCalls() const { return HostTest::readJsonLines(plugin + "/lib/module-calls.jsonl"); }
    std::string log() const { return OrlanTest::readFile(plugin + "/plugin.log"); }

    std::string status() const {
        auto result = OrlanTest::runCommand(
            {"jq", "-r",
             R"jq(.stage, ((.detectors // {}) | to_entries[] | "\(.key) \(.value.stage) \(.value.status // "")"))jq",
             plugin + "/status.json"},
            OrlanTest::CommandOutput::StandardOutputOnly);
        EXPECT_EQ(0, result.status) << "jq (Debian package jq) failed: " << result.output;
        return result.output;
    }
};

Json::Value zeroFrames(int count) {
    Json::Value scenario;
    scenario["frames"]["source"] = "/dev/zero";
    scenario["frames"]["count"] = count;
    scenario["frames"]["firstTimeStamp"] = 1000000;
    scenario["afterLast"] = "sigterm";
    return scenario;
}

std::vector<std::string> calls(const std::vector<Json::Value>& record) {
    std::vector<std::string> names;
    for (const auto& line : record)
        names.push_back(line["call"].asString() == "ab_host_msg_send" ? line["code"].asString()
                                                                      : line["call"].asString());
    return names;
}

std::string expectedDocument(const std::vector<std::string>& ids) {
    Json::Value document(Json::objectValue);
    for (const auto& id : ids) {
        Json::Value result;
        result["detectorId"] = id;
        Json::Value first, second;
        first["id"] = 12;
        for (double v : {0.125, 0.5, 0.1, 0.3})
            first["rect"].append(v);
        second["id"] = 15;
        for (double v : {0.7, 0.0, 0.25, 1.0})
            second["rect"].append(v);
        result["objects"].append(first);
        result["objects"].append(second);
        document[id] = result;
    }
    return WriteMetadata(document);
}

} // namespace

TEST(LumoraHost, RunsItsDetectorsOverCameraFramesUntilSigterm) {
    Json::Value detectors;
    detectors["det"] = HostTest::parseJson(targetsPlan);
    HostRun host(R"({"version": 2,
        "b": {"enabled": true, "driver": "TestDetector", "detector": "det"},
        "a": {"enabled": 1, "driver": "TestDetector", "detector": "det", "params": {"frameRate": 25}},
        "c": {"enabled": false, "driver": "TestDetector", "detector": "det"},
        "d": {"enabled": true, "driver": "Missing", "detector": "det"},
        "e": {"enabled": true, "driver": "../x", "detector": "det"}})",
                 detectors);
    std::string fifo = host.root.file("frames.fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    OrlanTest::PeerProcess ffmpeg({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                                   "testsrc2=size=1280x720:rate=25", "-frames:v", "30", "-pix_fmt", "gbrp", "-f",
                                   "rawvideo", "-y", fifo},
                                  "ffmpeg");
    Json::Value scenario;
    scenario["frames"]["source"] = fifo;
    scenario["frames"]["planeOrder"] = "GBR";
    scenario["frames"]["firstTimeStamp"] = 1000000;
    scenario["frames"]["step"] = 40000;
    scenario["afterLast"] = "sigterm";
    auto result = host.run(scenario);
    ASSERT_EQ(0, result.status) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Interrupt signal (15) received"));

    auto record = host.record();
    auto names = calls(record);
    ASSERT_GE(names.size(), 8u);
    EXPECT_EQ((std::vector<std::string>{"ab_host_init", "CameraHostAPI_EventCallback", "0x05020000", "0x05020100",
                                        "ab_cv_interface_init"}),
              std::vector<std::string>(names.begin(), names.begin() + 5));
    EXPECT_TRUE(record[1]["found"].asBool());
    EXPECT_EQ(0u, record[1]["answer"][0].asUInt());
    EXPECT_EQ(0u, record[1]["answer"][2].asUInt());
    EXPECT_EQ(1280u, record[2]["width"].asUInt());
    EXPECT_EQ(720u, record[2]["height"].asUInt());
    EXPECT_EQ((std::vector<std::string>{"0x05020001", "0x05020101", "ab_cv_interface_deinit", "ab_host_deinit"}),
              std::vector<std::string>(names.end() - 4, names.end()));

    std::string document = expectedDocument({"a", "b"});
    int pops = 0, metadata = 0;
    for (const auto& line : record) {
        if (line["code"] == "0x05020002" && line["pixels"].asBool())
            ++pops;
        if (line["code"] == "0x05020110") {
            EXPECT_EQ(1000000u + 40000u * metadata, line["timeStamp"].asUInt64());
            EXPECT_EQ(document, line["text"].asString());
            ++metadata;
        }
    }
    EXPECT_EQ(30, pops);
    EXPECT_EQ(30, metadata);
    // The recorded document the brand driver's parser tests read.
    EXPECT_EQ(document + "\n",
              OrlanTest::readFile(TestPaths::dataFolder() + std::string("/metadata-two-detectors.json")));

    std::string libFolder = host.plugin + "/lib/";
    EXPECT_EQ("STOPPED\n"
              "a RUNNING OK\n"
              "b RUNNING OK\n"
              "c DISABLED \n"
              "d INIT ERROR: d: \"" +
                  libFolder +
                  "Missing.so\" Module not found\n"
                  "e INIT ERROR: e: Invalid driver name \"../x\"\n",
              host.status());
    EXPECT_NE(std::string::npos, host.log().find("INFO: Interrupt signal received: 15"));
    EXPECT_NE(std::string::npos, host.log().find("INFO: InitializeModule test detector initialised"));

    // a then b, each through the whole module life, then 30 frames each; the
    // detectors are ended before the process exits, while the module's own
    // statics are still there.
    auto moduleCalls = host.moduleCalls();
    int frames = 0, destroyed = 0;
    for (const auto& call : moduleCalls) {
        frames += call["call"] == "OnMediaBuffer";
        if (call["call"] == "Destroy") {
            ++destroyed;
            EXPECT_TRUE(call["registered"].asBool());
        }
    }
    EXPECT_EQ(60, frames);
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ("frameRate", moduleCalls[4]["name"].asString());
}

TEST(LumoraHost, FailingCameraBindingStillRunsTheWholeStop) {
    HostRun host(R"({"a": {"enabled": true, "driver": "TestDetector", "detector": "det"}})", Json::Value());
    Json::Value scenario = zeroFrames(1);
    scenario["initResult"] = 3;
    auto result = host.run(scenario);
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.output.find("ab_host_init fail"));
    EXPECT_EQ((std::vector<std::string>{"ab_host_init", "0x05020001", "0x05020101", "ab_cv_interface_deinit",
                                        "ab_host_deinit"}),
              calls(host.record()));
    EXPECT_EQ("STOPPED\n", host.status());
    EXPECT_NE(std::string::npos, host.log().find("ERROR: ERROR: Camera initializing failed"));
}

TEST(LumoraHost, StopsADetectorAtItsEleventhQuickFailure) {
    Json::Value detectors;
    detectors["bad"]["throw"] = "no luck";
    HostRun host(R"({"t": {"enabled": true, "driver": "TestDetector", "detector": "bad"}})", detectors);
    auto result = host.run(zeroFrames(30));
    EXPECT_EQ(1, result.status) << result.output;
    int frames = 0;
    for (const auto& call : host.moduleCalls())
        frames += call["call"] == "OnMediaBuffer";
    EXPECT_EQ(11, frames);
    EXPECT_EQ("STOPPED\nt STOPPED ERROR: t: Detector error: no luck\n", host.status());
    std::string log = host.log();
    EXPECT_NE(std::string::npos, log.find("HandleTrackerException STOPPING DETECTOR t DUE TO MANY FAILURES"));
    EXPECT_NE(std::string::npos, log.find("ERROR: ERROR: All detectors was stopped"));
}

TEST(LumoraHost, MaskLargerThanTheFrameRefusesItsDetectorOnly) {
    Json::Value detectors;
    detectors["det"] = HostTest::parseJson(targetsPlan);
    HostRun host(R"({"a": {"enabled": true, "driver": "TestDetector", "detector": "det"},
        "big": {"enabled": true, "driver": "TestDetector", "detector": "det",
                "visualElements": {"area": [{"type": "imagemask", "value": "RLE 1281,720 0 1"}]}}})",
                 detectors);
    auto result = host.run(zeroFrames(3));
    EXPECT_EQ(0, result.status) << result.output;
    EXPECT_EQ("STOPPED\n"
              "a RUNNING OK\n"
              "big INIT ERROR: big: Error during detector v2 adjusting. Reason: bad RLE string\n",
              host.status());
}

TEST(LumoraHost, LogsRefusedMetadataWithItsCode) {
    Json::Value detectors;
    detectors["det"] = HostTest::parseJson(targetsPlan);
    HostRun host(R"({"a": {"enabled": true, "driver": "TestDetector", "detector": "det"}})", detectors);
    Json::Value scenario = zeroFrames(3);
    scenario["refuseMetadata"]["code"] = 7;
    scenario["refuseMetadata"]["at"].append(1);
    auto result = host.run(scenario);
    EXPECT_EQ(0, result.status) << result.output;
    EXPECT_NE(std::string::npos, host.log().find("ERROR: SendRTPMetadata Metadata update error: 7"));
}

TEST(LumoraHost, EndsWithoutDetectorsOrConfiguration) {
    {
        HostRun host(R"({"version": 1})", Json::Value());
        EXPECT_EQ(0, host.run(zeroFrames(1)).status);
        EXPECT_NE(std::string::npos, host.status().find("STOPPED"));
        EXPECT_NE(std::string::npos, host.log().find("ERROR: Detectors are not initialized"));
    }
    {
        HostRun host(R"({"a": {"enabled": "yes"}})", Json::Value());
        EXPECT_EQ(0, host.run(zeroFrames(1)).status);
        EXPECT_NE(std::string::npos, host.log().find("ERROR: Error parsing json configuration: "));
    }
    {
        HostRun host("{}", Json::Value());
        boost::filesystem::remove(host.plugin + "/VantaDetector.conf");
        EXPECT_EQ(0, host.run(zeroFrames(1)).status);
        Json::Value status = HostTest::parseJson(OrlanTest::readFile(host.plugin + "/status.json"));
        EXPECT_EQ("STOPPED", status["stage"].asString());
        EXPECT_EQ("ERROR: Configuration file not exist", status["status"].asString());
    }
    {
        HostRun host("{ not json", Json::Value());
        EXPECT_EQ(0, host.run(zeroFrames(1)).status);
        EXPECT_EQ("ERROR: Error parsing configuration",
                  HostTest::parseJson(OrlanTest::readFile(host.plugin + "/status.json"))["status"].asString());
    }
}
