// CSSDTracker: sends due frames to the SSD detector channel, keeps the
// requests still running in feeding order, hands finished results to the
// results collection and forwards its read-outs. No thread and no lock of its
// own: one caller at a time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "InferenceEngine.h"
#include "SSDTracker.h"
#include "trackerlib/LabelMaps.h"
#include "trackerlib/ResultsCollector.h"

namespace CortiqTracker {

using DetectorEngine = InferenceHub::IInferenceEngine<QRNCV_SSD_DETECTOR>;

// What tests replace: the monotonic clock, the detector channel's factory and
// the neural filter's.
struct TrackerHooks {
    // An empty clock falls back to steady_clock::now, an empty detectorFactory to
    // DetectorEngine::Create. filterFactory is handed to the collector as it is, empty or not.
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::function<std::unique_ptr<DetectorEngine>(qrncvError&, const InferenceHub::EngineCreationParams&,
                                                  const InferenceHub::InferenceChannelParams&)>
        detectorFactory;
    FilterFactory filterFactory;
};

class CSSDTracker : public ISSDTracker {
public:
    // Takes params over and throws std::runtime_error for a blank or "-" model path or when no
    // engine can be had; error, if given, is set before either throw.
    CSSDTracker(CortiqTrackerParams&& params, qrncvError* error, TrackerHooks hooks = TrackerHooks());
    ~CSSDTracker() override;

    void ProcessFrame(QrnCv::IVideoFrame* frame, std::int64_t timestamp, qrncvError* error) override;
    std::vector<FrameTracks> ProcessFrame(QrnCv::IVideoFrame* frame, std::int64_t timestamp) override;
    std::uint32_t GetObjectsCount() override { return collector->GetObjectsCount(); }
    std::uint32_t GetObjects(ntObject* objects, std::uint32_t count, qrncvError* error) override;
    std::uint32_t GetTrackBoxes(std::int32_t* ids, float (*boxes)[4], std::uint32_t count) override {
        return collector->GetTrackBoxes(ids, boxes, count);
    }
    // error is left untouched here; the return value is the collector's.
    std::uint32_t GetVector(std::int32_t trackId, float* vector, ntModelInfo* info, qrncvError* error) override {
        return collector->GetVector(trackId, vector, info);
    }
    void SetDetectionArea(std::uint32_t polygonCount, const std::int32_t* pointCounts, const ntAreaPoint* points,
                          bool useBoxCentre, qrncvError* error) override {
        collector->SetDetectionArea(polygonCount, pointCounts, points, useBoxCentre, error);
    }
    // Returns a copy, so the caller may keep or change it freely.
    std::map<std::int32_t, std::string> GetLabelMap(qrncvError* error) override { return labelMaps.labelNames; }
    // Needs an object made with new, as CreateTracker does; no member may be used afterwards.
    void Destroy() override { delete this; }
    qrncvError GetInputGeometry(ntSize* input, ntSize* filter, ntSize* reid) override;

    // For tests.
    CResultsCollectorWrapper& Collector() { return *collector; }
    const LabelMaps& Labels() const { return labelMaps; }

private:
    // One fed frame that has not been harvested yet. The frame is not owned, and a frame that
    // skipped the detector carries a ready, empty result.
    struct PendingFrame {
        std::int64_t timestamp;
        QrnCv::IVideoFrame* frame;
        InferenceHub::AnalyzerFuture<QRNCV_SSD_DETECTOR> result;
    };

    void Log(int level, const char* function, const char* text) const;
    void FlushStatistics();
    bool IsDue(QrnCv::IVideoFrame* frame, std::int64_t timestamp) const;

    std::unique_ptr<DetectorEngine> engine;
    std::uint32_t inputWidth = 0;
    std::uint32_t inputHeight = 0;
    // Not owned; may be null, and then Log drops its messages.
    QRN8::ILogger* logger = nullptr;
    std::unique_ptr<CResultsCollectorWrapper> collector;
    double processInterval = 0;
    // The last accepted frame, against which repeats are checked. It moves on with frames that
    // skip the detector too, while lastProcessedTimestamp marks the last one the detector got.
    std::int64_t lastTimestamp = 0;
    std::int64_t lastProcessedTimestamp = 0;
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::chrono::steady_clock::time_point lastStatisticsTime;
    LabelMaps labelMaps;
    // Oldest request first. Results are taken from the front, so the list grows while the oldest
    // one is still running.
    std::vector<PendingFrame> pending;
};

} // namespace CortiqTracker
