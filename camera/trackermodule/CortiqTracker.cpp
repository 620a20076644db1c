/*
 * Turns camera frames into target lists for the analytics framework. OnMediaBuffer drives
 * everything: it takes the frame, restarts the engine if a setter raised paramsChanged, passes
 * frame and time to the engine, and raises one event per finished record. The parameter setters
 * only store values under the lock, while a new detection area goes to a running engine at once.
 * Engine records carry their own time stamps and may belong to earlier frames, so sampled frames
 * are held until their record arrives. Targets still open are reported as disappeared before a
 * restart and on destruction.
 */
#include "trackermodule/CortiqTracker.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <boost/filesystem.hpp>

#include "FrameContainers.h"
#include "trackermodule/framework/VideoFrameAdapter.h"

namespace CortiqTracker {

using namespace QRN8;

namespace {

// Parses a device text into (mode, index); false for a text the camera does not know.
bool parseDevice(const char* text, std::int32_t& mode, std::int32_t& gpu) {
    if (text == nullptr)
        return false;
    const std::string device = text;
    if (device == "CPU") {
        mode = QRNCV_MODE_CPU;
        return true;
    }
    if (device.compare(0, 3, "GPU") == 0) {
        // The index is one digit after "GPU"; anything else is refused.
        if (device.size() < 4 || device[3] < '0' || device[3] > '9')
            return false;
        mode = QRNCV_MODE_GPU;
        gpu = device[3] - '0';
        return true;
    }
    static const std::pair<const char*, std::int32_t> others[] = {{"Movidius", QRNCV_MODE_MOVIDIUS},
                                                                  {"IntelGPU", QRNCV_MODE_INTEL_GPU},
                                                                  {"HDDL", QRNCV_MODE_INTEL_HDDL},
                                                                  {"HuaweiNPU", QRNCV_MODE_HUAWEI_NPU}};
    for (const auto& other : others)
        if (device == other.first) {
            mode = other.second;
            return true;
        }
    return false;
}

bool isModelFile(const std::string& path) {
    // The error_code overload makes a missing or unreadable path a plain false instead of an
    // exception; the extension must be lower case.
    boost::system::error_code error;
    return boost::filesystem::is_regular_file(path, error) && boost::filesystem::path(path).extension() == ".ann";
}

template <class T> std::string text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

// An unknown state leaves targetState untouched and returns false, on which ProcessFrame skips
// that one object and keeps the rest of the record.
bool MapObjectState(std::int32_t objectState, std::uint32_t& targetState) {
    switch (objectState) {
    case NT_OBJECT_FIRST:
        targetState = Analytics::APPEARED;
        return true;
    case NT_OBJECT_CONTINUED:
        targetState = Analytics::NORMAL;
        return true;
    case NT_OBJECT_FINAL:
        targetState = Analytics::DISAPPEARED;
        return true;
    default:
        return false;
    }
}

// Puts the path in quotes and marks each inner quote or ampersand with a leading ampersand, so the
// end of the path stays recognizable: a&b"c becomes "a&&b&"c".
std::string QuotedPath(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '&')
            quoted += '&';
        quoted += c;
    }
    return quoted + "\"";
}

CortiqTracker::CortiqTracker(ILogger* logger, const std::string& moduleFolder, Analytics::IEventFactory* eventFactory,
                             Analytics::ITargetEnumeratorFactory* targetFactory)
    : logger(logger), moduleFolder(moduleFolder),
      events(static_cast<Analytics::IDetector*>(this), eventFactory, logger, "Tracker,AIDetector"),
      statisticsSink(eventFactory
                         ? static_cast<Statistics::ISink*>(eventFactory->QueryContract("N4QRN810Statistics5ISinkE"))
                         : nullptr),
      targetFactory(targetFactory) {}

CortiqTracker::~CortiqTracker() {
    // Must come first: it still raises an event and reads the settings. The engine goes before the
    // last frame is released.
    CloseOpenTargets();
    visualElements.clear();
    areaPoints.clear();
    areaSizes.clear();
    ReplaceEngine(nullptr);
    frame.reset();
}

// The names are mangled type names. The result is a void pointer, so each branch must first cast
// to the interface asked for: with several bases, each may sit at a different address, and
// returning plain this would hand out the wrong one.
const void* CortiqTracker::QueryConstContract(const char* typeName) const {
    if (typeName == nullptr)
        return nullptr;
    if (!std::strcmp(typeName, "N4QRN89IContractE") || !std::strcmp(typeName, "N4QRN812IDestroyableE") ||
        !std::strcmp(typeName, "N4QRN89Analytics9IDetectorE"))
        return static_cast<const Analytics::IDetector*>(this);
    if (!std::strcmp(typeName, "N4QRN89Analytics14IMediaReceiverE"))
        return static_cast<const Analytics::IMediaReceiver*>(this);
    if (!std::strcmp(typeName, "N4QRN813ISyncAdjusterE") ||
        !std::strcmp(typeName, "N4QRN89Analytics19IVisualSyncAdjusterE"))
        return static_cast<const Analytics::IVisualSyncAdjuster*>(this);
    if (!std::strcmp(typeName, "N4QRN89Analytics17IAdvisingDetectorE"))
        return static_cast<const Analytics::IAdvisingDetector*>(this);
    return nullptr;
}

void CortiqTracker::log(int level, const char* function, const std::string& message) {
    // Higher levels are more severe: a logger set to 2 drops messages of level 0 and 1 and gets
    // those of 2 and 3.
    if (logger && logger->GetLogLevel() <= level)
        logger->Log(level, __FILE__, __LINE__, function, message.c_str());
}

// ---- frames

std::int32_t CortiqTracker::OnMediaBuffer(MFF::IMultimediaBuffer* buffer) {
    // Gives the buffer back on every way out of the function, early returns and exceptions
    // included.
    struct DestroyAtEnd {
        MFF::IMultimediaBuffer* buffer;
        ~DestroyAtEnd() {
            if (buffer)
                buffer->Destroy();
        }
    } destroyAtEnd{buffer};

    auto* container = buffer ? static_cast<Framework::MultimediaContainer*>(
                                   buffer->QueryContract("N4QRN89Framework19MultimediaContainerE"))
                             : nullptr;
    // The member shares ownership of the container's frame, so the frame outlives the buffer.
    // make_shared never yields null, so the check below can fail only for a container that holds
    // no frame.
    if (container)
        frame = container->frame;
    else
        frame = std::make_shared<Framework::VideoFrameAdapter>(buffer);
    if (!frame)
        return RESULT_INVALID_PARAMETERS;
    // Set before InitTracker, because a restart closes the open targets with this time stamp.
    lastFrameTimestamp = static_cast<std::uint64_t>(frame->GetTimeStamp());
    InitTracker();
    // There is no engine after a failed start. Frames then end here until a setter raises
    // paramsChanged and the next frame tries again.
    if (!engine)
        return RESULT_INTERNAL_ERROR;
    const std::vector<FrameResult> results = ProcessFrame(frame);
    return ReportTracks(results) ? RESULT_OK : RESULT_FAILURE;
}

// The engine is called for every frame, but gets pixels only when the sampling interval has
// passed; otherwise it receives null and just the time. What it returns may concern earlier
// frames, so results take their time from the record and not from the current frame.
std::vector<FrameResult> CortiqTracker::ProcessFrame(const std::shared_ptr<QrnCv::IVideoFrame>& current) {
    const auto t = static_cast<std::uint64_t>(current->GetTimeStamp());
    const std::uint32_t width = current->GetWidth();
    const std::uint32_t height = current->GetHeight();
    const bool sizeChanged = width != frameWidth || height != frameHeight;
    frameWidth = width;
    frameHeight = height;

    QrnCv::IVideoFrame* pixels = nullptr;
    // The interval counts from the last sampled frame, not from a fixed grid: with 100 ms and a
    // frame every 40 ms, samples fall at 0, 120 and 240. The subtraction is unsigned, so a time
    // stamp that jumps back wraps to a huge distance and the frame is sampled.
    if (!(static_cast<double>(t - lastProcessedTimestamp) < settings.samplingInterval)) {
        lastProcessedTimestamp = t;
        std::shared_ptr<QrnCv::IVideoFrame> held = current;
        // The camera reuses its buffers a few frames later, while the filter
        // still crops this frame when its record comes back.
        if (settings.filterEnable)
            held.reset(current->Clone());
        // The engine gets a bare pointer; the entry in heldFrames is what keeps the pixels alive
        // until the record for this time stamp is back.
        pixels = held.get();
        heldFrames.emplace_back(t, std::move(held));
    }
    // The area is sent again before the engine gets the first frame of the new size.
    if (sizeChanged)
        ApplyDetectionArea();

    const std::vector<ISSDTracker::FrameTracks> records = engine->ProcessFrame(pixels, static_cast<std::int64_t>(t));
    std::vector<FrameResult> results;
    for (const auto& record : records) {
        const auto stamp = static_cast<std::uint64_t>(record.timestamp);
        // Releases everything up to the record's time: with 100, 200 and 300 held, a record for
        // 200 leaves only 300. This stands before the error check so that failed records free
        // their frames too.
        while (!heldFrames.empty() && heldFrames.front().first <= stamp)
            heldFrames.pop_front();
        if (record.error != QRNCV_OK) {
            // The quiet error is dropped without a message. Either way a failed record gives no
            // result and so no event, while a record without objects still gives an empty target
            // list.
            if (record.error != ntQuietDetectorError)
                log(3, "ProcessFrame",
                    "Tracker couldn't process frame with timestamp: " + text(record.timestamp) +
                        ". Got error: " + text(static_cast<int>(record.error)));
            continue;
        }
        FrameResult result;
        result.timestamp = stamp;
        for (const auto& object : record.objects) {
            TrackRecord track;
            if (!MapObjectState(object.state, track.state)) {
                log(3, "ProcessFrame", "Object with unknown state");
                continue;
            }
            track.id = static_cast<std::uint32_t>(object.id);
            track.x = object.left;
            track.y = object.top;
            // The cast makes the subtraction run in double; the engine's edges become an origin
            // with width and height.
            track.width = static_cast<double>(object.right) - object.left;
            track.height = static_cast<double>(object.bottom) - object.top;
            result.tracks.push_back(track);
        }
        results.push_back(std::move(result));
    }
    return results;
}

void CortiqTracker::CheckError(qrncvError code, const char* operation) {
    if (code != QRNCV_OK && code != ntQuietDetectorError)
        log(3, "CheckError", std::string(operation) + " returned an error: " + text(static_cast<int>(code)));
}

// The receiver is asked once, here, whether it wants advice; afterwards a non-null pointer means
// yes. Advice is sent only during an engine start, so a receiver set later hears nothing before
// the next one.
void CortiqTracker::SetAdviceReceiver(Analytics::IAdviceReceiver* receiver) {
    adviceReceiver = receiver && receiver->WantsAdvice() ? receiver : nullptr;
}

// ---- parameters

std::int32_t CortiqTracker::SetValue(const char* name, bool value) {
    std::lock_guard<std::mutex> guard(lock);
    const std::string key = name ? name : "";
    // Picks the setting by name; null means the name is unknown and nothing has changed.
    bool* target = key == "filterEnable"                ? &settings.filterEnable
                   : key == "hideStillObjects"          ? &settings.hideStillObjects
                   : key == "trackLongStillObjectsOnly" ? &settings.trackLongStillObjectsOnly
                                                        : nullptr;
    if (!target)
        return RESULT_NO_SUCH_PROPERTY;
    *target = value;
    // Raised even if the value is the same as before, so each accepted call leads to a restart on
    // the next frame.
    paramsChanged = true;
    return RESULT_OK;
}

std::int32_t CortiqTracker::SetValue(const char* name, std::int32_t value) {
    std::lock_guard<std::mutex> guard(lock);
    const std::string key = name ? name : "";
    // Stored as milliseconds between samples: a rate of 10 becomes 100. The constant is a double,
    // so a rate of 0 is no integer division by zero.
    if (key == "frameRate")
        // 0 gives an infinite interval, a negative rate lets every frame through.
        settings.samplingInterval = 1000.0 / value;
    else if (key == "numOfFramesToAppear")
        settings.numOfFramesToAppear = value;
    else
        return RESULT_NO_SUCH_PROPERTY;
    paramsChanged = true;
    return RESULT_OK;
}

std::int32_t CortiqTracker::SetValue(const char* name, double value) {
    std::lock_guard<std::mutex> guard(lock);
    const std::string key = name ? name : "";
    // The value is a percentage with both limits allowed, stored as a fraction: 45 becomes 0.45. A
    // refused value returns before paramsChanged is set, so the old setting stays and the engine
    // keeps running.
    if (key == "threshold") {
        // Below the range every box of the frame passes, above it none ever does; NaN fails both comparisons.
        if (!(value >= minThreshold && value <= maxThreshold))
            return RESULT_OUT_OF_RANGE;
        settings.threshold = value / 100.0;
    } else if (key == "trackRetentionTime") {
        // A negative time would lose every track at once and the detector would report nothing while its status
        // says OK; NaN fails both comparisons.
        if (!(value >= 0.0 && value <= maxTrackRetentionTime))
            return RESULT_OUT_OF_RANGE;
        settings.trackRetentionTime = value;
    } else
        return RESULT_NO_SUCH_PROPERTY;
    paramsChanged = true;
    return RESULT_OK;
}

std::int32_t CortiqTracker::SetValue(const char* name, const char* value) {
    std::lock_guard<std::mutex> guard(lock);
    const std::string key = name ? name : "";
    // A null path is stored as empty; the file itself is checked only in StartTracker.
    if (key == "ANNModelFile") {
        settings.ANNModelFile = value ? value : "";
    } else if (key == "mode" || key == "filterMode") {
        std::int32_t& mode = key == "mode" ? settings.mode : settings.filterMode;
        std::int32_t& gpu = key == "mode" ? settings.gpu : settings.filterGpu;
        // Starting from the current values keeps the old index when the new text names no index,
        // and a refused text changes neither setting.
        std::int32_t nextMode = mode, nextGpu = gpu;
        if (!parseDevice(value, nextMode, nextGpu))
            return RESULT_INVALID_PARAMETERS;
        mode = nextMode;
        gpu = nextGpu;
    } else if (key == "CameraPosition") {
        // Only the exact text "Ceiling" selects 1; any other text or null means 0 and is not
        // refused. The value decides where ReportTarget puts CenterY and is also passed on with
        // the detection area.
        settings.cameraPosition = value && std::strcmp(value, "Ceiling") == 0 ? 1 : 0;
    } else if (key == "filterANNModelFile") {
        settings.filterANNModelFile = value ? value : "";
    } else {
        return RESULT_NO_SUCH_PROPERTY;
    }
    paramsChanged = true;
    return RESULT_OK;
}

// Returns a copy made under the lock, so the caller sees one consistent set even while setters
// run.
CortiqTracker::Settings CortiqTracker::CurrentSettings() {
    std::lock_guard<std::mutex> guard(lock);
    return settings;
}

bool CortiqTracker::ParamsChanged() {
    std::lock_guard<std::mutex> guard(lock);
    return paramsChanged;
}

std::vector<double> CortiqTracker::AreaPoints() {
    std::lock_guard<std::mutex> guard(lock);
    return areaPoints;
}

std::vector<std::uint32_t> CortiqTracker::AreaSizes() {
    std::lock_guard<std::mutex> guard(lock);
    return areaSizes;
}

// ---- detection area

std::int32_t CortiqTracker::SetPolylineArray(const char* name, IPolylineEnumerator* polylines) {
    if (name == nullptr || polylines == nullptr)
        return RESULT_INVALID_PARAMETERS;
    std::lock_guard<std::mutex> guard(lock);
    // The first use of a name creates its collection. The area is then rebuilt from this
    // collection alone and needs no engine restart.
    CollectionUtils::GeometryCollection& collection = visualElements[name];
    collection.Merge(*polylines);
    UpdateDetectionArea(collection);
    return RESULT_OK;
}

// Flattens the polylines into x, y, x, y and keeps the number of points of each: a triangle and a
// square give 14 values and the sizes 3 and 4. The sizes are the only mark of where one polyline
// ends, so both vectors must change together.
void CortiqTracker::UpdateDetectionArea(CollectionUtils::GeometryCollection& collection) {
    areaPoints.clear();
    areaSizes.clear();
    collection.Reset();
    while (collection.MoveNext()) {
        IPolyline* polyline = collection.GetCurrent();
        std::vector<double> points;
        polyline->Reset();
        while (polyline->MoveNext()) {
            const PointF point = polyline->GetCurrent();
            points.push_back(point.x);
            points.push_back(point.y);
        }
        // An empty polyline is left out, so no size is ever 0.
        if (!points.empty()) {
            areaPoints.insert(areaPoints.end(), points.begin(), points.end());
            areaSizes.push_back(static_cast<std::uint32_t>(points.size() / 2));
        }
    }
    ApplyDetectionArea();
}

void CortiqTracker::ApplyDetectionArea() {
    // An area set before the engine exists is not lost: it stays in the members, and StartTracker
    // calls this again.
    if (!engine)
        return;
    std::vector<std::int32_t> counts(areaSizes.begin(), areaSizes.end());
    std::vector<ntAreaPoint> points;
    // Written as i + 1 < size because size - 1 would wrap around for an empty vector.
    for (std::size_t i = 0; i + 1 < areaPoints.size(); i += 2)
        points.push_back({areaPoints[i], areaPoints[i + 1]});
    qrncvError error = QRNCV_OK;
    engine->SetDetectionArea(static_cast<std::uint32_t>(counts.size()), counts.data(), points.data(),
                             settings.cameraPosition == 1, &error);
    CheckError(error, "ntSetDetectionArea");
}

// ---- engine start

void CortiqTracker::ReplaceEngine(ISSDTracker* next) {
    if (engine)
        engine->Destroy();
    engine = next;
    // The old engine's frames are no longer read.
    heldFrames.clear();
}

std::int32_t CortiqTracker::InitTracker() {
    // Held during the whole start, so setters wait and the settings cannot change halfway. The
    // mutex is not recursive: code reached from here must read settings directly, as StartTracker
    // does, and not call CurrentSettings.
    std::lock_guard<std::mutex> guard(lock);
    if (paramsChanged) {
        log(1, "InitTracker", "(Re)starting tracker. The reason is: the tracker's parameters were changed");
        // The open targets belong to the old engine, so they are ended before a new one can report
        // its own ids.
        CloseOpenTargets();
        StartTracker();
        // Cleared even if the start failed, so a bad model file is not tried again with every
        // frame.
        paramsChanged = false;
    }
    return 0;
}

// Reads three 4-byte values, the version, a word and the count, followed by that many 4-byte
// labels. False means the file has no usable list; true may still come with an empty one, so the
// caller checks for that too.
bool CortiqTracker::ReadModelLabels(std::vector<std::int32_t>& labels) {
    std::ifstream in(settings.ANNModelFile, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
    in.seekg(0);
    float version = 0;
    // Written as a negated comparison so that a NaN version is refused as well.
    if (!in.read(reinterpret_cast<char*>(&version), sizeof version) || !(version >= 2.0f))
        return false;
    std::uint32_t word = 0;
    if (!in.read(reinterpret_cast<char*>(&word), sizeof word) || word <= 8)
        return false;
    std::uint32_t count = 0;
    if (!in.read(reinterpret_cast<char*>(&count), sizeof count))
        return false;
    // A count the file cannot hold is no list.
    if (count > (fileSize - 12) / 4)
        return false;
    labels.assign(count, 0);
    if (count > 0)
        in.read(reinterpret_cast<char*>(labels.data()), static_cast<std::streamsize>(count * sizeof(std::int32_t)));
    return true;
}

// Builds the engine from the current settings and leaves it null on failure, which OnMediaBuffer
// reports as an internal error.
void CortiqTracker::StartTracker() {
    if (!isModelFile(settings.ANNModelFile)) {
        log(3, "StartTracker", "File is not correct or doesn't exist: " + QuotedPath(settings.ANNModelFile));
        ReplaceEngine(nullptr);
        log(3, "StartTracker", "Failed to (re)start tracker engine");
        return;
    }
    std::vector<std::int32_t> labels;
    // A label file next to the model, such as a.lbl for a.ann, takes precedence; the list inside
    // the model is read only when there is none.
    const std::string labelPath = boost::filesystem::path(settings.ANNModelFile).replace_extension(".lbl").string();
    boost::system::error_code ignored;
    if (!boost::filesystem::exists(labelPath, ignored)) {
        if (!ReadModelLabels(labels) || labels.empty())
            log(2, "StartTracker",
                "File with required labels was not found and there is no labels in model file. Using all labels");
    } else {
        std::ifstream in(labelPath);
        std::int32_t label = 0;
        // Stops at the first text that is not a number: "1 2 x 3" gives the labels 1 and 2.
        while (in >> label)
            labels.push_back(label);
    }
    for (std::int32_t label : labels)
        log(2, "StartTracker", "Using label: " + text(label));

    if (settings.filterEnable && !isModelFile(settings.filterANNModelFile)) {
        log(3, "StartTracker",
            "Cortiqfilter file is not correct or doesn't exist: " + QuotedPath(settings.filterANNModelFile));
        // A missing filter model does not stop the tracker, it only turns the filter off. This
        // changes the setting itself, so ProcessFrame stops cloning frames, and the filter stays
        // off in later starts until filterEnable is set again.
        settings.filterEnable = false;
    }

    CortiqTrackerParams params;
    params.logger = logger;
    params.statisticsSink = statisticsSink;
    params.modelPath = settings.ANNModelFile;
    params.processingRate = 100;
    params.threshold = static_cast<float>(settings.threshold);
    params.labels = labels;
    params.trackRetentionTime = static_cast<float>(settings.trackRetentionTime);
    params.numOfFramesToAppear = settings.numOfFramesToAppear;
    params.mode = settings.mode;
    params.gpu = settings.gpu;
    params.filterEnabled = settings.filterEnable;
    params.filterModelPath = settings.filterANNModelFile;
    params.filterMode = settings.filterMode;
    params.filterGpu = settings.filterGpu;
    params.siameseEnabled = false;
    params.siameseThreshold = 0.8f;
    params.siameseMode = 1;
    params.siameseGpu = 0;
    params.sdkPath = moduleFolder + "/CortiqSDK";
    params.hideStillObjects = settings.hideStillObjects;
    params.trackLongStillObjectsOnly = settings.trackLongStillObjectsOnly;

    qrncvError error = QRNCV_OK;
    ISSDTracker* created = engineFactory(&error, std::move(params));
    // Comes before the error check, so an engine returned together with an error is owned at once
    // and can be destroyed below.
    ReplaceEngine(created);
    log(0, "StartTracker",
        "sampling interval " + text(settings.samplingInterval) + " thrsh " + text(settings.threshold) + " mode " +
            text(settings.mode) + " gpu " + text(settings.gpu));
    if (engine && error == QRNCV_OK) {
        log(1, "StartTracker", "Tracker engine was (re)started");
        if (adviceReceiver) {
            ntSize input{0, 0}, reid{0, 0};
            const qrncvError geometry = engine->GetInputGeometry(&input, nullptr, &reid);
            // Stays 0 x 0 if the geometry is unknown, if the engine names a reid size or if the
            // filter is on. Only otherwise is the input size advised; the receiver is called in
            // all these cases.
            Analytics::InputSize advice{0, 0};
            if (geometry != QRNCV_OK)
                log(3, "StartTracker",
                    "Failed to get input geometry from tracker engine: " + text(static_cast<int>(geometry)));
            else if (reid == ntSize{0, 0} && !settings.filterEnable)
                advice = {input.first, input.second};
            adviceReceiver->AdviseInputSize(&advice);
        }
        // A new engine does not know the area that was set before it existed.
        ApplyDetectionArea();
        return;
    }
    log(3, "StartTracker", "Failed to (re)start tracker engine");
    if (error != QRNCV_OK) {
        log(3, "StartTracker", "Engine returned an error: " + text(static_cast<int>(error)));
        ReplaceEngine(nullptr);
    }
}

// ---- reporting

bool CortiqTracker::ReportTracks(const std::vector<FrameResult>& results) {
    // False if any event failed. A failed allocation ends the loop, and the results after it are
    // not reported.
    bool ok = true;
    for (const auto& result : results) {
        Analytics::ITargetEnumeratorAdjuster* list =
            targetFactory ? targetFactory->AllocateTargetEnumerator(result.timestamp) : nullptr;
        if (!list) {
            log(3, "ReportTracks", "Can't allocate ITargetEnumeratorAdjuster");
            return false;
        }
        Framework::TargetListHolder holder(list);
        UpdateOpenTargets(result.tracks, *list);
        // The call stands on the left of && so that it still runs after an earlier failure.
        ok = events.RaiseTargetList(holder) && ok;
    }
    return ok;
}

void CortiqTracker::UpdateOpenTargets(const std::vector<TrackRecord>& tracks,
                                      Analytics::ITargetEnumeratorAdjuster& list) {
    for (const auto& record : tracks) {
        openTargets.emplace(record.id, record);
        // A target that has ended leaves the map at once, so CloseOpenTargets does not end it a
        // second time. It is still reported below with its final state.
        if (record.state == Analytics::DISAPPEARED)
            openTargets.erase(record.id);
        ReportTarget(list, record, settings.cameraPosition);
    }
}

void CortiqTracker::ReportTarget(Analytics::ITargetEnumeratorAdjuster& list, const TrackRecord& record,
                                 std::int32_t cameraPosition) {
    Analytics::ITargetAdjuster* target = list.AddTarget(record.id);
    if (!target)
        return;
    target->SetState(static_cast<Analytics::ETargetState>(record.state));
    const RectangleF rectangle{record.x, record.y, record.width, record.height};
    target->SetRectangle(&rectangle);
    ISyncAdjuster& values = *target;
    values.SetValue("ColorH", record.colorH);
    values.SetValue("ColorS", record.colorS);
    values.SetValue("ColorV", record.colorV);
    values.SetValue("CenterX", record.x + 0.5 * record.width);
    // With camera position 1 the point is the middle of the box, otherwise its lower edge: y = 0.2
    // and height 0.4 give 0.4 or 0.6.
    values.SetValue("CenterY", cameraPosition == 1 ? record.y + 0.5 * record.height : record.y + record.height);
}

// Reports all open targets as disappeared in one list, stamped with the last frame's time. Without
// open targets or before the first frame it raises nothing.
void CortiqTracker::CloseOpenTargets() {
    if (openTargets.empty() || lastFrameTimestamp == 0)
        return;
    Analytics::ITargetEnumeratorAdjuster* list =
        targetFactory ? targetFactory->AllocateTargetEnumerator(lastFrameTimestamp) : nullptr;
    if (!list) {
        // Forgotten even though nobody could be told; otherwise ids of the old engine would mix
        // with those of the next.
        openTargets.clear();
        return;
    }
    Framework::TargetListHolder holder(list);
    for (auto& entry : openTargets) {
        // ReportTarget takes the state from the record, so it has to be changed there first.
        entry.second.state = Analytics::DISAPPEARED;
        ReportTarget(*list, entry.second, settings.cameraPosition);
    }
    openTargets.clear();
    events.RaiseTargetList(holder);
}

} // namespace CortiqTracker
