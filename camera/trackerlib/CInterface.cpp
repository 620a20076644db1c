#include "TrackerCInterface.h"

#include <algorithm>
#include <cstring>
#include <exception>

#define BOOST_TEST_DYN_LINK
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/test/unit_test.hpp>

#include "Environment.h"
#include "ILogger.h"

namespace {

// The module's ranges: the threshold as a fraction (0.05 to 100 percent there), the retention in seconds. Outside
// them a tracker reports every box of a frame, or nothing ever, or loses every track at once; NaN fails both tests.
const float MIN_THRESHOLD = 0.0005f;
const float MAX_THRESHOLD = 1.0f;
const float MAX_TRACK_RETENTION_TIME = 3600.0f;

// The name of the first argument outside its range, else null.
const char* outOfRange(float threshold, float trackRetentionTime) {
    if (!(threshold >= MIN_THRESHOLD && threshold <= MAX_THRESHOLD))
        return "threshold";
    if (!(trackRetentionTime >= 0.0f && trackRetentionTime <= MAX_TRACK_RETENTION_TIME))
        return "trackRetentionTime";
    return nullptr;
}

} // namespace

ISSDTracker* ntCreate(qrncvError* error, QRN8::ILogger* logger, std::int32_t mode, std::uint32_t processingRate,
                      float threshold, float trackRetentionTime, std::int32_t labelCount, const std::int32_t* labels,
                      std::int32_t gpu, const wchar_t* modelPath, const wchar_t* sdkPath, bool filterEnabled,
                      const wchar_t* filterModelPath, std::int32_t filterMode, std::int32_t filterGpu,
                      bool hideStillObjects, bool trackLongStillObjectsOnly, std::int32_t numOfFramesToAppear) {
    // Nothing may leave a C function: the whole body is guarded.
    std::string message;
    try {
        if (modelPath == nullptr || sdkPath == nullptr || filterModelPath == nullptr ||
            (labelCount > 0 && labels == nullptr)) {
            if (error)
                *error = static_cast<qrncvError>(10);
            return nullptr;
        }
        if (const char* name = outOfRange(threshold, trackRetentionTime)) {
            if (error)
                *error = static_cast<qrncvError>(10);
            if (logger && logger->GetLogLevel() <= 3)
                logger->Log(3, __FILE__, __LINE__, "ntCreate",
                            ("Parameter \"" + std::string(name) + "\" out of range").c_str());
            return nullptr;
        }
        CortiqTrackerParams params;
        params.logger = logger;
        params.mode = mode;
        params.processingRate = processingRate;
        params.threshold = threshold;
        params.trackRetentionTime = trackRetentionTime;
        if (labelCount > 0)
            params.labels.assign(labels, labels + labelCount);
        params.gpu = gpu;
        params.modelPath = QrnCv::Utils::ToUtf8(modelPath);
        params.sdkPath = QrnCv::Utils::ToUtf8(sdkPath);
        params.filterEnabled = filterEnabled;
        params.filterModelPath = QrnCv::Utils::ToUtf8(filterModelPath);
        params.filterMode = filterMode;
        params.filterGpu = filterGpu;
        params.hideStillObjects = hideStillObjects;
        params.trackLongStillObjectsOnly = trackLongStillObjectsOnly;
        params.numOfFramesToAppear = numOfFramesToAppear;
        return CreateTracker(error, std::move(params));
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown exception";
    }
    if (error && *error == QRNCV_OK)
        *error = QRNCV_FAILURE;
    if (logger && logger->GetLogLevel() <= 3)
        logger->Log(3, __FILE__, __LINE__, "ntCreate", message.c_str());
    return nullptr;
}

void ntFeedFrame(ISSDTracker* tracker, qrncvError* error, QrnCv::IVideoFrame* frame, const char* time) {
    using namespace boost::posix_time;
    std::int64_t milliseconds = 0;
    try {
        if (time == nullptr)
            throw std::invalid_argument("no time");
        const ptime at = from_iso_extended_string(time);
        if (at.is_special())
            throw std::invalid_argument("not a time");
        milliseconds = (at - ptime(boost::gregorian::date(1970, 1, 1))).total_microseconds() / 1000;
    } catch (...) {
        // The time text's exception must not cross a C function.
        *error = static_cast<qrncvError>(10);
        return;
    }
    tracker->ProcessFrame(frame, milliseconds, error);
}

std::uint32_t ntGetObjectsCount(ISSDTracker* tracker) {
    return tracker->GetObjectsCount();
}

std::uint32_t ntGetObjects(ISSDTracker* tracker, qrncvError* error, ntObject* objects, std::int32_t capacity) {
    if (capacity <= 0 || objects == nullptr)
        return 0;
    return tracker->GetObjects(objects, static_cast<std::uint32_t>(capacity), error);
}

std::uint32_t ntGetVector(ISSDTracker* tracker, qrncvError* error, std::int32_t trackId, float* vector,
                          ntModelInfo* info) {
    return tracker->GetVector(trackId, vector, info, error);
}

void ntSetDetectionArea(ISSDTracker* tracker, qrncvError* error, std::uint32_t polygonCount,
                        const std::int32_t* pointCounts, const ntAreaPoint* points, bool useBoxCentre) {
    tracker->SetDetectionArea(polygonCount, pointCounts, points, useBoxCentre, error);
}

void ntDestroy(ISSDTracker* tracker) {
    if (tracker)
        tracker->Destroy();
}

qrncvError ntGetInputGeometry(ISSDTracker* tracker, ntSize* detector, ntSize* filter, ntSize* reid) {
    return tracker->GetInputGeometry(detector, filter, reid);
}

std::uint32_t ntGetLabelMapSize(ISSDTracker* tracker, qrncvError* error) {
    return static_cast<std::uint32_t>(tracker->GetLabelMap(error).size());
}

std::uint32_t ntGetLabelMap(ISSDTracker* tracker, qrncvError* error, std::int32_t* ids, char** names,
                            std::uint32_t nameSize) {
    const auto labels = tracker->GetLabelMap(error);
    std::uint32_t index = 0;
    for (const auto& entry : labels) {
        ids[index] = entry.first;
        if (nameSize > 0) {
            const std::size_t length = std::min<std::size_t>(entry.second.size(), nameSize - 1);
            std::memcpy(names[index], entry.second.data(), length);
            names[index][length] = '\0';
        }
        ++index;
    }
    return index;
}

namespace {

// The library registers no test cases: the runner reports an empty run.
bool initNoTests() {
    return true;
}

} // namespace

std::int32_t PerformTests() {
    char name[] = "TCortiqTrackerLib.dll";
    char* argv[] = {name, nullptr};
    return boost::unit_test::unit_test_main(&initNoTests, 1, argv);
}
