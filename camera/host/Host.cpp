#include "host/Host.h"

#include <json/json.h>

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

#include "host/CameraHostAPI.h"
#include "host/DetectorConfiguration.h"
#include "host/EventCollectors.h"
#include "host/PluginFiles.h"
#include "host/VideoFrames.h"

std::list<std::unique_ptr<ITracker>> trackers;
std::map<std::uint64_t, std::list<TrackerResult>> trackerResults;
std::atomic_flag isStoppedFlag = ATOMIC_FLAG_INIT;

namespace {

std::atomic<int> receivedSignal{0};

bool isEmptyResult(const Json::Value& value) {
    return value.isNull() || ((value.isObject() || value.isArray()) && value.empty());
}

std::shared_ptr<BGRPVideoFrame> GetFrame(bool& popFailed) {
    FramePopRecord record{};
    popFailed = CameraHostAPI::StreamIn_FramePop(&record) != 0;
    if (popFailed)
        LogIn(GetLogger(), QRN8::LOG_LEVEL_ERROR, "GetFrame", "CameraHostAPI::StreamIn_FramePop Fail");
    return std::make_shared<BGRPVideoFrame>(reinterpret_cast<unsigned char*>(record.pixels), 0, CAMERA_FRAME_WIDTH,
                                            CAMERA_FRAME_HEIGHT, record.timeStampMicroseconds / 1000);
}

} // namespace

HostTiming& Timing() {
    // The steady clock: a wall clock set by NTP or by hand would step the failure intervals.
    static HostTiming timing{
        [] {
            return static_cast<std::int64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
                    .count());
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }};
    return timing;
}

void SignalHandler(int signal) {
    receivedSignal.store(signal);
    isStoppedFlag.clear();
}

void OnOutOfMemory() {
    // A failing allocation in here must end the process, not recurse.
    std::set_new_handler(nullptr);
    std::printf("ERROR: bad allocation\n");
    std::fflush(stdout);
    StopWithError("bad allocation", 1);
}

void StopCamera() {
    SetStage("STOPPED");
    CloseLog();
    CameraHost_StreamIn_Deinit();
    CameraHost_StreamOut_Stop();
    ab_cv_interface_deinit();
    ab_host_deinit();
}

namespace {

// The detectors end before the process does: exit destroys the statics of their modules, loaded after ours, first,
// and a detector may still use them as it goes.
void EndDetectors() {
    trackers.clear();
}

} // namespace

void StopWithError(const std::string& message, int code) {
    GetLogger()->Log(QRN8::LOG_LEVEL_ERROR, message.c_str());
    SetStatus(message);
    EndDetectors();
    StopCamera();
    std::fflush(stdout);
    std::exit(code);
}

bool InitializeCamera() {
    OpenLog(CameraPath("/mnt/resource/plugin/plugin.log"));
    LoadStatusFile();
    SetStage("INIT");
    if (ab_host_init() != 0) {
        std::printf("ab_host_init fail\n");
        return false;
    }
    if (CameraHost_StreamIn_Init() != 0) {
        std::printf("CameraHost_StreamIn_Init fail\n");
        return false;
    }
    if (CameraHost_StreamOut_Init() != 0) {
        std::printf("CameraHost_StreamOut_Init fail\n");
        return false;
    }
    if (ab_cv_interface_init() != 0) {
        std::printf("camera_cv_api_init fail\n");
        return false;
    }
    return true;
}

Json::Value ReadConfiguration() {
    std::ifstream in(CameraPath("/mnt/resource/plugin/VantaDetector.conf"));
    if (!in)
        StopWithError("ERROR: Configuration file not exist", 0);
    Json::CharReaderBuilder builder;
    Json::Value document;
    if (!Json::parseFromStream(builder, in, &document, nullptr))
        StopWithError("ERROR: Error parsing configuration", 0);
    return document;
}

void LoadDetectors() {
    Json::Value configuration = ReadConfiguration();
    try {
        for (const std::string& key : configuration.getMemberNames()) {
            if (key == "version")
                continue;
            const Json::Value& entry = configuration[key];
            if (!entry.get("enabled", false).asBool()) {
                SetDetectorStage(key, "DISABLED");
                continue;
            }
            SetDetectorStage(key, "INIT");
            std::string driver = entry.get("driver", "").asString();
            std::string name = entry.get("detector", "").asString();
            if (!QRN8::IsPlainFileStem(driver)) {
                std::string message = "ERROR: " + key + ": Invalid driver name \"" + driver + "\"";
                GetLogger()->Log(QRN8::LOG_LEVEL_ERROR, message.c_str());
                SetDetectorStatus(key, message);
                continue;
            }
            std::string path = CameraPath("/mnt/resource/plugin/lib/") + driver + ".so";
            if (!boost::filesystem::exists(boost::filesystem::status(path))) {
                std::string message = "ERROR: " + key + ": \"" + path + "\" Module not found";
                GetLogger()->Log(QRN8::LOG_LEVEL_ERROR, message.c_str());
                SetDetectorStatus(key, message);
                continue;
            }
            try {
                Json::Value parameters = entry["params"];
                Json::Value visualElements = entry["visualElements"];
                trackers.push_back(std::make_unique<Tracker>(key, name, path, parameters, visualElements));
                SetDetectorStage(key, "RUNNING");
            } catch (const std::exception& error) {
                std::string message = "ERROR: " + key + ": " + error.what();
                GetLogger()->Log(QRN8::LOG_LEVEL_ERROR, message.c_str());
                SetDetectorStatus(key, message);
            }
        }
    } catch (const std::exception& error) {
        std::string message = std::string("ERROR: Error parsing json configuration: ") + error.what();
        GetLogger()->Log(QRN8::LOG_LEVEL_ERROR, message.c_str());
        SetStatus(message);
        EndDetectors();
        StopCamera();
        std::exit(0);
    }
}

void HandleTrackerException(std::list<std::unique_ptr<ITracker>>::iterator& position, const std::exception& error) {
    ITracker& tracker = **position;
    std::string id = tracker.GetDetectorId();
    std::int64_t now = Timing().nowSeconds();
    // The first failure only starts the clock: measuring it from zero would
    // make the mean interval huge and the rule would never fire.
    if (tracker.failureCount > 0)
        tracker.failureSeconds += static_cast<std::uint64_t>(now - tracker.lastFailureTime);
    tracker.failureCount += 1;
    std::string message = "ERROR: " + id + ": " + error.what();
    if (tracker.failureCount >= 11 && tracker.failureSeconds / tracker.failureCount < 120) {
        position = trackers.erase(position);
        GetLogger()->Log(QRN8::LOG_LEVEL_ERROR, message.c_str());
        SetDetectorStatus(id, message);
        SetDetectorStage(id, "STOPPED");
        LogIn(GetLogger(), QRN8::LOG_LEVEL_ERROR, "HandleTrackerException",
              "STOPPING DETECTOR " + id + " DUE TO MANY FAILURES");
        return;
    }
    LogIn(GetLogger(), QRN8::LOG_LEVEL_ERROR, "HandleTrackerException", message);
    SetDetectorStatus(id, message);
    tracker.okReported = false;
    tracker.lastFailureTime = now;
    ++position;
}

void SendRTPMetadata(const Json::Value& document, std::uint64_t timeStamp) {
    if (isEmptyResult(document))
        return;
    std::string text = WriteMetadata(document);
    MetadataRecord record{};
    record.length = static_cast<std::uint32_t>(text.size());
    record.timeStampMicroseconds = timeStamp * 1000;
    record.text = reinterpret_cast<std::uintptr_t>(text.c_str());
    int result = CameraHost_StreamOut_SendMetadata(&record);
    if (result != 0)
        LogIn(GetLogger(), QRN8::LOG_LEVEL_ERROR, "SendRTPMetadata",
              "Metadata update error: " + std::to_string(static_cast<unsigned int>(result)));
}

void SendTrackerResults(const std::list<TrackerResult>& results) {
    if (results.empty())
        return;
    Json::Value document(Json::objectValue);
    for (const auto& result : results)
        document[result.detectorId] = result.result;
    SendRTPMetadata(document, results.front().timeStamp);
}

namespace {

void Collect(std::vector<TrackerResult> results) {
    for (auto& result : results)
        if (!isEmptyResult(result.result))
            trackerResults[result.timeStamp].push_back(std::move(result));
}

// Every group leaves in its pass, oldest first: one a pass would keep the delay of every stall for good.
void SendWaitingGroups() {
    while (!trackerResults.empty()) {
        auto oldest = trackerResults.begin();
        SendTrackerResults(oldest->second);
        trackerResults.erase(oldest);
    }
}

} // namespace

void RunTrackers() {
    SetStage("RUNNING");
    std::uint64_t passCount = 0;
    // A stream that never opens fails every pop, and one that delivers records without pixels gives no frame: the
    // log alone would leave the status "OK" or without a reason. The first frame after puts it back to "OK".
    std::string streamFault;
    while (isStoppedFlag.test_and_set()) {
        bool popFailed = false;
        std::shared_ptr<BGRPVideoFrame> frame = GetFrame(popFailed);
        if (!frame->GetPlane(0)) {
            const std::string fault =
                popFailed ? "ERROR: Camera stream unavailable" : "ERROR: Camera delivers empty frames";
            if (fault != streamFault) {
                streamFault = fault;
                SetStatus(fault);
            }
            Timing().backOff();
            continue;
        }
        if (trackers.empty())
            StopWithError("ERROR: All detectors was stopped", 1);
        std::fflush(stdout);
        for (auto position = trackers.begin(); position != trackers.end();) {
            try {
                std::string id = (*position)->GetDetectorId();
                Collect((*position)->Process(frame));
                if (!(*position)->okReported) {
                    (*position)->okReported = true;
                    SetDetectorStatus(id, "OK");
                }
                ++position;
            } catch (const std::exception& error) {
                HandleTrackerException(position, error);
            }
        }
        if (passCount % 10 == 0 || !streamFault.empty()) {
            SetStatus("OK");
            streamFault.clear();
        }
        SendWaitingGroups();
        ++passCount;
    }
    // What detectors committed since the last pass (from threads of their own) still leaves.
    for (const auto& tracker : trackers)
        Collect(tracker->TakeWaiting());
    SendWaitingGroups();
}

int HostMain() {
    std::set_new_handler(OnOutOfMemory);
    isStoppedFlag.test_and_set();
    std::signal(SIGTERM, SignalHandler);
    if (!InitializeCamera())
        StopWithError("ERROR: Camera initializing failed", 1);
    LoadDetectors();
    if (trackers.empty())
        StopWithError("ERROR: Detectors are not initialized", 0);
    try {
        RunTrackers();
    } catch (const std::exception& error) {
        StopWithError(std::string("ERROR: Error running trackers:") + error.what(), 1);
    }
    if (int signal = receivedSignal.load()) {
        std::printf("Interrupt signal (%d) received\n", signal);
        GetLogger()->Log(QRN8::LOG_LEVEL_INFO, ("Interrupt signal received: " + std::to_string(signal)).c_str());
    }
    EndDetectors();
    StopCamera();
    return 0;
}
