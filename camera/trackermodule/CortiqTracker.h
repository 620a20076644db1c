// The detector "CortiqTracker": frames in, the tracker engine's tracks out as
// target lists, configured by named parameters and an area of polylines.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ModuleContracts.h"
#include "SSDTracker.h"
#include "VideoFrame.h"
#include "trackermodule/GeometryCollection.h"
#include "trackermodule/framework/DetectorEvents.h"

namespace CortiqTracker {

struct TrackRecord {
    std::uint32_t id = 0;
    double x = 0, y = 0, width = 0, height = 0;
    double colorH = 0, colorS = 0, colorV = 0;
    std::uint32_t state = 0;
};

struct FrameResult {
    std::uint64_t timestamp = 0;
    std::vector<TrackRecord> tracks;
};

// The engine's object state as a target state; false for a state it does not know.
bool MapObjectState(std::int32_t objectState, std::uint32_t& targetState);

// A path between double quotes, with '"' and '&' escaped by '&'.
std::string QuotedPath(const std::string& path);

class CortiqTracker : public QRN8::Analytics::IDetector,
                      public QRN8::Analytics::IMediaReceiver,
                      public QRN8::Analytics::IVisualSyncAdjuster,
                      public QRN8::Analytics::IAdvisingDetector {
public:
    CortiqTracker(QRN8::ILogger* logger, const std::string& moduleFolder, QRN8::Analytics::IEventFactory* eventFactory,
                  QRN8::Analytics::ITargetEnumeratorFactory* targetFactory);
    ~CortiqTracker() override;
    CortiqTracker(const CortiqTracker&) = delete;
    CortiqTracker& operator=(const CortiqTracker&) = delete;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override { delete this; }

    std::int32_t OnMediaBuffer(QRN8::MFF::IMultimediaBuffer* buffer) override;

    std::int32_t SetValue(const char* name, bool value) override;
    std::int32_t SetValue(const char* name, std::int32_t value) override;
    std::int32_t SetValue(const char* name, double value) override;
    std::int32_t SetValue(const char* name, const char* value) override;
    std::int32_t SetRectangleArray(const char*, QRN8::IRectangleEnumerator*) override {
        return QRN8::RESULT_NO_SUCH_PROPERTY;
    }
    std::int32_t SetMask(const char*, QRN8::IMask*) override { return QRN8::RESULT_NO_SUCH_PROPERTY; }
    std::int32_t SetPolylineArray(const char* name, QRN8::IPolylineEnumerator* polylines) override;

    void SetAdviceReceiver(QRN8::Analytics::IAdviceReceiver* receiver) override;

    // "trackRetentionTime" in seconds is refused outside [0, this].
    static constexpr double maxTrackRetentionTime = 3600.0;
    // "threshold" in percent is refused outside [min, max].
    static constexpr double minThreshold = 0.05;
    static constexpr double maxThreshold = 100.0;

    // What the parameters hold, for tests and the log.
    struct Settings {
        double samplingInterval = 0.0;
        std::int32_t numOfFramesToAppear = 6;
        // The brand's driver defaults to 30 (percent).
        double threshold = 0.3;
        double trackRetentionTime = 0.7;
        bool filterEnable = false;
        bool hideStillObjects = false;
        bool trackLongStillObjectsOnly = false;
        std::string ANNModelFile;
        std::int32_t mode = 1;
        std::int32_t gpu = 0;
        std::int32_t cameraPosition = 0;
        std::string filterANNModelFile;
        std::int32_t filterMode = 1;
        std::int32_t filterGpu = 0;
    };
    Settings CurrentSettings();
    bool ParamsChanged();
    std::vector<double> AreaPoints();
    std::vector<std::uint32_t> AreaSizes();
    std::size_t HeldFrames() const { return heldFrames.size(); }

    // Where engines come from; tests put a scripted engine here.
    using EngineFactory = ISSDTracker* (*)(qrncvError*, CortiqTrackerParams&&);
    EngineFactory engineFactory = &CreateTracker;

private:
    std::int32_t InitTracker();
    void StartTracker();
    bool ReadModelLabels(std::vector<std::int32_t>& labels);
    std::vector<FrameResult> ProcessFrame(const std::shared_ptr<QrnCv::IVideoFrame>& frame);
    void CheckError(qrncvError code, const char* operation);
    bool ReportTracks(const std::vector<FrameResult>& results);
    void UpdateOpenTargets(const std::vector<TrackRecord>& tracks, QRN8::Analytics::ITargetEnumeratorAdjuster& list);
    void ReportTarget(QRN8::Analytics::ITargetEnumeratorAdjuster& list, const TrackRecord& record,
                      std::int32_t cameraPosition);
    void CloseOpenTargets();
    void UpdateDetectionArea(QRN8::CollectionUtils::GeometryCollection& collection);
    void ApplyDetectionArea();
    void ReplaceEngine(ISSDTracker* next);
    void log(int level, const char* function, const std::string& text);

    QRN8::ILogger* logger;
    std::string moduleFolder;
    QRN8::Framework::CDetectorEventFactory events;
    QRN8::Statistics::ISink* statisticsSink = nullptr;
    QRN8::Analytics::ITargetEnumeratorFactory* targetFactory;
    QRN8::Analytics::IAdviceReceiver* adviceReceiver = nullptr;
    std::mutex lock;
    bool paramsChanged = true;
    std::uint64_t lastFrameTimestamp = 0;
    std::uint64_t lastProcessedTimestamp = 0;
    std::uint32_t frameWidth = 0;
    std::uint32_t frameHeight = 0;
    ISSDTracker* engine = nullptr;
    std::shared_ptr<QrnCv::IVideoFrame> frame;
    // Frames the engine got with pixels, by time stamp, until their record is back:
    // the engine reads them after ProcessFrame returns.
    std::deque<std::pair<std::uint64_t, std::shared_ptr<QrnCv::IVideoFrame>>> heldFrames;
    std::map<std::uint32_t, TrackRecord> openTargets;
    Settings settings;
    std::unordered_map<std::string, QRN8::CollectionUtils::GeometryCollection> visualElements;
    std::vector<double> areaPoints;
    std::vector<std::uint32_t> areaSizes;
};

} // namespace CortiqTracker
