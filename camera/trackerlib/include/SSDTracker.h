// The tracker engine of libTCortiqTrackerLib: its parameter record, the packed
// object record it reports, the engine contract and its factory. Record layouts
// and slot order are shared with the detector module, which is built apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QrnCvExport.h"
#include "QrnCvTypes.h"

namespace QRN8 {
struct ILogger;
namespace Statistics {
struct ISink;
}
} // namespace QRN8

namespace QrnCv {
class IVideoFrame;
}

// The detector code the blocking ProcessFrame returns without logging it.
constexpr qrncvError ntQuietDetectorError = static_cast<qrncvError>(28);

enum ntObjectState : std::int32_t {
    NT_OBJECT_FIRST = 0,
    NT_OBJECT_CONTINUED = 1,
    NT_OBJECT_FINAL = 2,
};

#pragma pack(push, 1)
struct ntObject {
    std::int32_t id;
    std::int32_t label;
    std::int32_t filterLabel;
    float left;
    float top;
    float right;
    float bottom;
    std::int32_t state;
    std::uint8_t predicted;
};
#pragma pack(pop)
static_assert(sizeof(ntObject) == 33, "ntObject is a 33-byte packed record");
static_assert(offsetof(ntObject, label) == 4 && offsetof(ntObject, filterLabel) == 8 &&
                  offsetof(ntObject, left) == 12 && offsetof(ntObject, top) == 16 && offsetof(ntObject, right) == 20 &&
                  offsetof(ntObject, bottom) == 24 && offsetof(ntObject, state) == 28 &&
                  offsetof(ntObject, predicted) == 32,
              "ntObject field offsets are part of the C interface");

// The re-identification model's name, as GetVector reports it.
struct ntModelInfo {
    char subtype[512];
    std::int32_t type;
    std::int32_t version;
    std::int32_t vectorSize;
};
static_assert(sizeof(ntModelInfo) == 524, "the model-name record is 524 bytes");

struct ntAreaPoint {
    double x;
    double y;
};

using ntSize = std::pair<std::uint32_t, std::uint32_t>;

struct CortiqTrackerParams {
    QRN8::ILogger* logger = nullptr;
    QRN8::Statistics::ISink* statisticsSink = nullptr;
    std::string modelPath;
    std::uint32_t processingRate = 0;
    float threshold = 0;
    std::vector<std::int32_t> labels;
    float trackRetentionTime = 0;
    std::int32_t numOfFramesToAppear = 0;
    std::int32_t mode = 1;
    std::int32_t gpu = 0;
    bool filterEnabled = false;
    std::string filterModelPath;
    std::int32_t filterMode = 1;
    std::int32_t filterGpu = 0;
    bool siameseEnabled = false;
    float siameseThreshold = 0.8f;
    std::int32_t siameseMode = 1;
    std::int32_t siameseGpu = 0;
    std::string siameseModelPath;
    std::string sdkPath;
    bool hideStillObjects = false;
    bool trackLongStillObjectsOnly = false;
};

class QRNCV_API ISSDTracker {
public:
    struct FrameTracks {
        explicit FrameTracks(std::int64_t stamp) : timestamp(stamp) {}
        FrameTracks(std::int64_t stamp, qrncvError code) : error(code), timestamp(stamp) {}

        qrncvError error = QRNCV_OK;
        std::int64_t timestamp = 0;
        std::vector<ntObject> objects;
    };

    virtual ~ISSDTracker() = default;
    // Blocking: a due frame is detected and tracked before the call returns.
    virtual void ProcessFrame(QrnCv::IVideoFrame* frame, std::int64_t timestamp, qrncvError* error) = 0;
    // Queued: never waits; returns the records of earlier frames whose detection
    // has finished, oldest first. Each frame must stay valid until its record is back.
    virtual std::vector<FrameTracks> ProcessFrame(QrnCv::IVideoFrame* frame, std::int64_t timestamp) = 0;
    virtual std::uint32_t GetObjectsCount() = 0;
    // Both write at most count records and return how many they wrote; the
    // output of a frame is handed out once.
    virtual std::uint32_t GetObjects(ntObject* objects, std::uint32_t count, qrncvError* error) = 0;
    virtual std::uint32_t GetTrackBoxes(std::int32_t* ids, float (*boxes)[4], std::uint32_t count) = 0;
    // The length of the track's re-identification vector (0 without one); a
    // given buffer receives its 512 values and info the model's name.
    virtual std::uint32_t GetVector(std::int32_t trackId, float* vector, ntModelInfo* info, qrncvError* error) = 0;
    virtual void SetDetectionArea(std::uint32_t polygonCount, const std::int32_t* pointCounts,
                                  const ntAreaPoint* points, bool useBoxCentre, qrncvError* error) = 0;
    virtual std::map<std::int32_t, std::string> GetLabelMap(qrncvError* error) = 0;
    virtual void Destroy() = 0;
    // Detector, neural filter and re-identification input sizes; each may be null.
    virtual qrncvError GetInputGeometry(ntSize* input, ntSize* filter, ntSize* reid) = 0;
};

// Throws on failure, with *error set where the failure has a code; on success
// *error is not written.
QRNCV_API ISSDTracker* CreateTracker(qrncvError* error, CortiqTrackerParams&& params);
