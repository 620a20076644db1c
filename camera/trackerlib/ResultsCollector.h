// CResultsCollectorWrapper turns each frame's detections into tracks: it keeps
// the live tracks, pairs detections with them by a minimum-cost assignment
// (by overlap, or by appearance with the re-identification engine), starts and
// ends tracks, numbers the tracks it reports and, with the neural filter, lets
// the filter's vote decide what is reported. No thread of its own; only the
// detection area has a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SSDTracker.h"
#include "trackerlib/AssignmentSolver.h"
#include "trackerlib/DetectionArea.h"
#include "trackerlib/TrackedObject.h"

class IANNFilter;

namespace InferenceHub {
template <int T> class IInferenceEngine;
}

namespace CortiqTracker {

// Makes the neural filter (CreateANNFilter's arguments); replaceable in tests.
using FilterFactory = std::function<IANNFilter*(QRN8::ILogger*, const char* modelPath, const char* device,
                                                const char* sdkPath, QRN8::Statistics::ISink*, std::int32_t period)>;

class CResultsCollectorWrapper {
public:
    // Takes labels and the re-identification model path out of the record.
    CResultsCollectorWrapper(CortiqTrackerParams&& params, std::int64_t statisticsPeriod,
                             FilterFactory filterFactory = FilterFactory());
    ~CResultsCollectorWrapper();
    CResultsCollectorWrapper(const CResultsCollectorWrapper&) = delete;
    CResultsCollectorWrapper& operator=(const CResultsCollectorWrapper&) = delete;

    // detections: rows of [image, class, confidence, left, top, right, bottom].
    void ProcessResults(const std::vector<std::vector<float>>& detections, QrnCv::IVideoFrame* frame,
                        std::int64_t timestamp, qrncvError* error);
    void BuildOutput(std::int64_t timestamp);
    std::uint32_t GetObjectsCount() const { return objectCount; }
    // Both write at most count entries, return how many they wrote and hand the
    // frame's output out once.
    std::uint32_t GetObjects(ntObject* records, std::uint32_t count);
    std::uint32_t GetTrackBoxes(std::int32_t* ids, float (*boxes)[4], std::uint32_t count);
    std::uint32_t GetVector(std::int32_t outputId, float* vector, ntModelInfo* info) const;
    qrncvError GetInputGeometry(ntSize* filterSize, ntSize* siameseSize);
    void ReportStatistics(std::int64_t elapsedMs);
    void SetDetectionArea(std::uint32_t polygonCount, const std::int32_t* pointCounts, const ntAreaPoint* points,
                          bool useBoxCentre, qrncvError* error) {
        area.SetDetectionArea(polygonCount, pointCounts, points, useBoxCentre, error);
    }

    // For tests: the live tracks by key.
    const std::map<std::int32_t, SObject>& Tracks() const { return tracks; }
    bool SiameseEnabled() const { return siameseEnabled; }
    bool FilterEnabled() const { return filterEnabled; }
    double MatchThreshold() const { return matchThreshold; }
    const ntModelInfo& ModelInfo() const { return modelInfo; }

private:
    struct Kept {
        Box box;
        float corners[4];
        std::int32_t detectorClass;
        float confidence;
    };

    void Log(int level, const char* function, const std::string& text) const;
    void CreateSiameseEngine(CortiqTrackerParams& params, std::int64_t statisticsPeriod);
    void CreateFilter(const CortiqTrackerParams& params, std::int64_t statisticsPeriod, FilterFactory factory);
    void ReadModelName(const std::string& path);
    std::vector<std::vector<float>> Descriptors(const std::vector<Kept>& kept, QrnCv::IVideoFrame* frame);
    float AppearanceSimilarity(const SObject& track, const Box& box, const std::vector<float>& descriptor) const;
    void AddTrack(const Kept& detection, const std::vector<float>& descriptor, std::int64_t timestamp);
    void SubmitToFilter(QrnCv::IVideoFrame* frame, std::int64_t timestamp);
    void CollectVerdicts(std::int64_t timestamp);

    double matchThreshold = 0.05;
    std::int32_t nextTrackKey = 1;
    std::uint32_t nextTrackId = 1;
    double threshold = 0;
    float trackRetentionTime = 0;
    std::int32_t numOfFramesToAppear = 0;
    std::vector<std::int32_t> labels;
    std::map<std::int32_t, SObject> tracks;
    std::vector<std::uint32_t> outIds;
    std::vector<std::int32_t> outClasses;
    std::vector<bool> outPredicted;
    std::vector<float> outBoxes;
    std::vector<std::int32_t> outVerdicts;
    std::vector<ntObjectState> outStates;
    QRN8::ILogger* logger = nullptr;
    std::uint32_t objectCount = 0;
    bool filterEnabled = false;
    IANNFilter* filter = nullptr;
    bool siameseEnabled = false;
    std::unique_ptr<InferenceHub::IInferenceEngine<2>> siameseEngine;
    ntSize siameseInputSize{0, 0};
    float siameseThreshold = 0.8f;
    ntModelInfo modelInfo{};
    DetectionArea area;
    bool hideStillObjects = false;
    bool trackLongStillObjectsOnly = false;
    AssignmentSolver solver;
};

} // namespace CortiqTracker
