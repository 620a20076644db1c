#include <gtest/gtest.h>
#include <json/json.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "host/PluginFiles.h"
#include "host/tests/HostTestSupport.h"

namespace {

struct CameraRoot {
    OrlanTest::TempFolder root{"camera-root"};
    OrlanTest::ScopedEnvironment environment{"ORLAN_CAMERA_ROOT", root.path()};
    std::string plugin = root.path() + "/mnt/resource/plugin";
    CameraRoot() { boost::filesystem::create_directories(plugin); }
};

std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> result;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

} // namespace

TEST(StatusFile, ReloadsEarlierEntriesAndRewritesWhole) {
    CameraRoot camera;
    std::ofstream(camera.plugin + "/status.json")
        << R"({"detectors": {"A": {"stage": "RUNNING"}}, "stage": "STOPPED"})";
    LoadStatusFile();
    SetStage("INIT");
    SetDetectorStatus("B", "ERROR: B: \"quoted\"\n");
    Json::Value expected = HostTest::parseJson(
        R"({"detectors": {"A": {"stage": "RUNNING"}, "B": {"status": "ERROR: B: \"quoted\"\n"}}, "stage": "INIT"})");
    Json::StreamWriterBuilder defaults;
    EXPECT_EQ(Json::writeString(defaults, expected), OrlanTest::readFile(camera.plugin + "/status.json"));
    EXPECT_FALSE(boost::filesystem::exists(camera.plugin + "/status.json.tmp"));
}

TEST(StatusFile, KeepsItsLastCompleteContentWhenAWriteFails) {
    CameraRoot camera;
    SetStage("RUNNING");
    std::string before = OrlanTest::readFile(camera.plugin + "/status.json");
    // A folder in the place of the temporary file makes every write fail.
    boost::filesystem::create_directory(camera.plugin + "/status.json.tmp");
    SetStage("STOPPED");
    EXPECT_EQ(before, OrlanTest::readFile(camera.plugin + "/status.json"));
    EXPECT_EQ("STOPPED", StatusDocument()["stage"].asString());
}

TEST(PluginLog, WritesTaggedLinesAndRotatesPastTheLimit) {
    CameraRoot camera;
    std::string path = camera.plugin + "/plugin.log";
    std::ofstream(path) << std::string(logRotationBytes, 'x');
    OpenLog(path);
    g_logger.Log(QRN8::LOG_LEVEL_INFO, "still in the old file");
    g_logger.Log(QRN8::LOG_LEVEL_ERROR, "file.cpp", 7, "Function", "fresh file");
    g_logger.Log(4, "never written");
    g_logger.Log(-1, "never written");
    CloseLog();
    g_logger.Log(QRN8::LOG_LEVEL_ERROR, "after close");

    auto rotated = lines(path + ".rotate");
    ASSERT_EQ(1u, rotated.size());
    EXPECT_NE(std::string::npos, rotated[0].find(" INFO: still in the old file"));
    auto fresh = lines(path);
    ASSERT_EQ(1u, fresh.size());
    // dd-mm-YYYY HH-MM-SS, the tag, the function, the text.
    EXPECT_EQ(20u, fresh[0].find("ERROR: Function fresh file"));
    EXPECT_EQ('-', fresh[0][2]);
    EXPECT_EQ('-', fresh[0][13]);
    EXPECT_EQ(nullptr, g_logger.QueryContract("N4QRN86PLUGIN16IServiceProviderE"));
    EXPECT_EQ(&g_logger, g_logger.QueryContract("N4QRN87ILoggerE"));

    // A log left beyond the limit by an earlier run is rotated at the first line.
    std::ofstream(path, std::ios::trunc) << std::string(logRotationBytes + 1, 'y');
    OpenLog(path);
    g_logger.Log(QRN8::LOG_LEVEL_WARNING, "first line of this run");
    CloseLog();
    EXPECT_EQ(logRotationBytes + 1, OrlanTest::readFile(path + ".rotate").size());
    ASSERT_EQ(1u, lines(path).size());
    EXPECT_NE(std::string::npos, lines(path)[0].find(" WARNING: first line of this run"));
}

TEST(PluginLogThreads, FourWritersThroughARotationNeverInterleave) {
    CameraRoot camera;
    std::string path = camera.plugin + "/plugin.log";
    std::ofstream(path) << std::string(logRotationBytes - 2000, 'x') << '\n';
    OpenLog(path);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([w] {
            std::string text = "writer " + std::to_string(w) + " " + std::string(50, 'a' + w);
            for (int i = 0; i < 100; ++i)
                g_logger.Log(QRN8::LOG_LEVEL_INFO, text.c_str());
        });
    for (auto& writer : writers)
        writer.join();
    CloseLog();
    int written = 0;
    for (const std::string& file : {path + ".rotate", path})
        for (const std::string& line : lines(file)) {
            if (line.find("writer ") == std::string::npos)
                continue;
            ++written;
            auto at = line.find("INFO: writer ");
            ASSERT_NE(std::string::npos, at) << line;
            char w = line[at + 13];
            EXPECT_EQ(std::string(50, 'a' + (w - '0')), line.substr(at + 15)) << line;
        }
    EXPECT_EQ(400, written);
    EXPECT_TRUE(boost::filesystem::exists(path + ".rotate"));
}
