/*
 * Follows objects from frame to frame and produces the list of objects to report. ProcessResults
 * filters the detector's rows, pairs them with the live tracks, starts tracks for the rest and
 * sends cuts of the frame to the filter. BuildOutput, called afterwards with a timestamp, takes in
 * the filter's answers, ends tracks and fills the parallel out vectors, which GetObjects or
 * GetTrackBoxes then empties. Tracks are stored under an internal key that also identifies filter
 * requests; the id seen outside is given only when a track is first reported.
 */
#include "trackerlib/ResultsCollector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/finder.hpp>
#include <boost/algorithm/string/iter_find.hpp>
#include <boost/algorithm/string/split.hpp>

#include "ANNFilter.h"
#include "ILogger.h"
#include "InferenceEngine.h"
#include "InferenceHubApi.h"
#include "NetModelInfo.h"
#include "VideoFrame.h"
#include "trackerlib/TrackerTables.h"

namespace CortiqTracker {

namespace {

// Lies below any cosine, so the pair costs 1 - (-2) = 3. With the default matchThreshold a pair is
// accepted only below 0.95, so such a pair is refused even if the solver picks it.
constexpr float impossible = -2.0f;
// Sizes the two stack arrays in CollectVerdicts as well as the request made there.
constexpr std::uint32_t filterAnswersPerStep = 100;

const char* const modelNamePattern =
    "Invalid model file name. Should match pattern <subtype>_<type>_<version>_<vector_size>[__<anything>].ann";

struct FrameRelease {
    void operator()(QrnCv::IVideoFrame* frame) const { delete frame; }
};
using FramePtr = std::unique_ptr<QrnCv::IVideoFrame, FrameRelease>;

} // namespace

void CResultsCollectorWrapper::Log(int level, const char* function, const std::string& text) const {
    if (logger && logger->GetLogLevel() <= level)
        logger->Log(level, __FILE__, __LINE__, function, text.c_str());
}

CResultsCollectorWrapper::CResultsCollectorWrapper(CortiqTrackerParams&& params, std::int64_t statisticsPeriod,
                                                   FilterFactory filterFactory)
    : threshold(static_cast<double>(params.threshold)), trackRetentionTime(params.trackRetentionTime),
      numOfFramesToAppear(params.numOfFramesToAppear), labels(std::move(params.labels)), logger(params.logger),
      filterEnabled(params.filterEnabled), siameseEnabled(params.siameseEnabled),
      siameseThreshold(params.siameseThreshold), hideStillObjects(params.hideStillObjects),
      trackLongStillObjectsOnly(params.trackLongStillObjectsOnly) {
    // Geometry matching now needs a similarity above 0.5 instead of 0.05. The appearance path uses
    // siameseThreshold and is not affected.
    if (trackLongStillObjectsOnly)
        matchThreshold = 0.5;
    // Comes before the filter because ReadModelName can throw. The destructor does not run for a
    // half-built object, and at this point the raw filter pointer is still null, so nothing is
    // left undeleted.
    if (siameseEnabled)
        CreateSiameseEngine(params, statisticsPeriod);
    if (filterEnabled)
        CreateFilter(params, statisticsPeriod, filterFactory ? filterFactory : FilterFactory(CreateANNFilter));
}

// filter is an owning raw pointer. It is null when no filter was made or CreateFilter dropped it,
// and delete accepts that.
CResultsCollectorWrapper::~CResultsCollectorWrapper() {
    tracks.clear();
    siameseEngine.reset();
    delete filter;
}

// Moves the model path out of params, so everything after that reads it from record. The input
// size is stored before the engine is made and therefore remains available when creation fails.
void CResultsCollectorWrapper::CreateSiameseEngine(CortiqTrackerParams& params, std::int64_t statisticsPeriod) {
    InferenceHub::EngineCreationParams record;
    record.logger = logger;
    record.analyzerType = QRNCV_SIAMESE;
    record.mode = static_cast<qrncvModeType>(params.siameseMode);
    record.colorScheme = QRNCV_COLOR_SCHEME_16;
    record.gpuDeviceNumber = params.siameseGpu;
    record.weightsPath = std::move(params.siameseModelPath);
    record.netModelInfo = QrnCv::GetNetModelInfo("", record.weightsPath.c_str());
    record.pluginsPath = params.sdkPath;
    record.maskParamA = 320;
    record.maskParamB = 640;
    siameseInputSize = {static_cast<std::uint32_t>(record.netModelInfo->inputWidth),
                        static_cast<std::uint32_t>(record.netModelInfo->inputHeight)};
    InferenceHub::InferenceChannelParams channel;
    channel.maxAsyncQueueLength = 10;
    channel.statisticsSink = params.statisticsSink;
    channel.statisticsPeriod = std::chrono::milliseconds(statisticsPeriod);
    // A channel that cannot be made throws; the tracks are then compared by geometry.
    try {
        qrncvError error = QRNCV_OK;
        siameseEngine = InferenceHub::IInferenceEngine<QRNCV_SIAMESE>::Create(error, record, channel);
        Log(0, "CResultsCollectorWrapper", "#TCortiqTracker: Siamese engine created successfully");
    } catch (const std::exception&) {
        Log(0, "CResultsCollectorWrapper",
            "#TCortiqTracker: Siamese engine not created, using geometry to compare tracks");
        // The code that uses siameseEngine tests this flag first, so clearing it both selects
        // geometry matching and keeps the null pointer from being used.
        siameseEnabled = false;
    }
    // Outside the try block on purpose of control flow: a file name that breaks the pattern throws
    // out of the constructor whether or not the engine could be made.
    ReadModelName(record.weightsPath);
}

// Takes the model's details from its file name. For "/m/person_2_7_128__night.ann" the directory
// and extension go first, "__" then cuts off "night", and the remaining four parts give subtype
// "person", type 2, version 7 and vector size 128.
void CResultsCollectorWrapper::ReadModelName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = fileName.find_last_of('.');
    const std::string name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    std::vector<std::string> pieces;
    boost::algorithm::iter_split(pieces, name, boost::algorithm::first_finder("__"));
    if (pieces.size() > 2)
        throw std::runtime_error(modelNamePattern);
    std::vector<std::string> parts;
    boost::algorithm::split(parts, pieces.empty() ? std::string() : pieces[0], boost::algorithm::is_any_of("_"),
                            boost::algorithm::token_compress_off);
    // The size test uses >= to leave room for the terminating zero in the fixed subtype array.
    if (parts.size() != 4 || parts[0].size() >= sizeof(modelInfo.subtype))
        throw std::runtime_error(modelNamePattern);
    // A part that does not start with a number throws std::stoi's own exception, not the pattern
    // message. The numbers are parsed before modelInfo is touched, so a failure leaves it
    // unchanged.
    const std::int32_t type = std::stoi(parts[1]);
    const std::int32_t version = std::stoi(parts[2]);
    const std::int32_t vectorSize = std::stoi(parts[3]);
    std::memset(modelInfo.subtype, 0, sizeof(modelInfo.subtype));
    std::memcpy(modelInfo.subtype, parts[0].data(), parts[0].size());
    modelInfo.type = type;
    modelInfo.version = version;
    modelInfo.vectorSize = vectorSize;
}

// Turns the filter mode into a device name and makes the filter. Failures found here are logged
// and switch the filter off instead of throwing, after which BuildOutput reports tracks by their
// visible flag.
void CResultsCollectorWrapper::CreateFilter(const CortiqTrackerParams& params, std::int64_t statisticsPeriod,
                                            FilterFactory factory) {
    const auto device = deviceNames().find(params.filterMode);
    if (device == deviceNames().end()) {
        Log(3, "CResultsCollectorWrapper",
            "#TCortiqTracker: neural filter not available: no device for filter mode " +
                std::to_string(params.filterMode));
        filterEnabled = false;
        return;
    }
    std::string name = device->second;
    // Devices in this set are told apart by number: a listed name "GPU" with filterGpu 1 becomes
    // "GPU1".
    if (gpuNamedDevices().count(name))
        name += std::to_string(params.filterGpu);
    filter = factory(logger, params.filterModelPath.c_str(), name.c_str(), params.sdkPath.c_str(),
                     params.statisticsSink, static_cast<std::int32_t>(statisticsPeriod));
    // A filter that stopped at construction would never answer, and so hide every track.
    char reason[1024];
    if (filter && filter->GetLastError(reason, sizeof(reason)) > 0) {
        Log(3, "CResultsCollectorWrapper", std::string("#TCortiqTracker: neural filter not available: ") + reason);
        delete filter;
        filter = nullptr;
    }
    // From here on filterEnabled implies a non-null filter, which the other methods rely on when
    // they call it without a check.
    filterEnabled = filter != nullptr;
}

// Existing tracks that get no detection are left as they are here; BuildOutput decides later, from
// the timestamp, whether they end.
void CResultsCollectorWrapper::ProcessResults(const std::vector<std::vector<float>>& detections,
                                              QrnCv::IVideoFrame* frame, std::int64_t timestamp, qrncvError* error) {
    if (error)
        *error = QRNCV_OK;
    std::vector<Kept> kept;
    for (const auto& d : detections) {
        if (d.size() < 7)
            continue;
        // Image -1 ends the list, so rows behind it are not read.
        if (d[0] == -1.0f)
            break;
        // Written as a negation so that a NaN confidence is dropped too; a value equal to the
        // threshold stays.
        if (!(d[2] >= threshold))
            continue;
        // Classes are compared as floats, the form they have in the row. An empty labels list lets
        // nothing through.
        if (std::none_of(labels.begin(), labels.end(), [&](std::int32_t l) { return static_cast<float>(l) == d[1]; }))
            continue;
        // ContainsPoint takes left, right, top, bottom, hence the swapped middle indices.
        if (!area.ContainsPoint(d[3], d[5], d[4], d[6]))
            continue;
        Kept k;
        // Cuts the box to the frame: left 0.9 and right 1.2 give 0.9 to 1.0. The min and max below
        // keep width and height from going negative when corners arrive swapped.
        for (int i = 0; i < 4; ++i)
            k.corners[i] = std::clamp(d[3 + i], 0.0f, 1.0f);
        k.box.x = std::min(k.corners[0], k.corners[2]);
        k.box.y = std::min(k.corners[1], k.corners[3]);
        k.box.w = std::max(k.corners[0], k.corners[2]) - k.box.x;
        k.box.h = std::max(k.corners[1], k.corners[3]) - k.box.y;
        k.detectorClass = static_cast<std::int32_t>(d[1]);
        k.confidence = d[2];
        kept.push_back(k);
    }

    // One descriptor per kept detection, at the same index. Without the engine they are all zero,
    // so AddTrack and Update receive the same length on either path.
    const std::vector<std::vector<float>> descriptors =
        siameseEnabled && !kept.empty()
            ? Descriptors(kept, frame)
            : std::vector<std::vector<float>>(kept.size(), std::vector<float>(descriptorLength, 0.0f));

    if (tracks.empty()) {
        for (std::size_t j = 0; j < kept.size(); ++j)
            AddTrack(kept[j], descriptors[j], timestamp);
    } else {
        const std::size_t n = kept.size();
        // One row per track and one column per detection. Each cell starts at cost 3, so pairs
        // skipped below, such as those of different classes, cannot be accepted.
        std::vector<std::vector<float>> cost(tracks.size(), std::vector<float>(n, 1.0f - impossible));
        // r counts tracks in map order. The loop that reads assignment walks the map the same way,
        // so the map must not change in between.
        std::size_t r = 0;
        for (auto& [key, track] : tracks) {
            const Box& last = track.lastBox;
            // A track box with practically no area is not compared; together with an empty
            // detection it would lead to 0 / 0.
            if (last.w * last.h >= 1e-10) {
                for (std::size_t j = 0; j < n; ++j) {
                    if (kept[j].detectorClass != track.label)
                        continue;
                    const Box& d = kept[j].box;
                    float similarity;
                    if (!siameseEnabled) {
                        // Intersection over union: two boxes of area 0.04 sharing 0.02 give 0.02 /
                        // 0.06 = 0.33, a cost of 0.67. That passes the default limit of 0.95 but
                        // not the limit of 0.5 used for long-still objects.
                        const double overlap = track.OverlapArea(d, timestamp);
                        similarity = static_cast<float>(overlap / (d.w * d.h + last.w * last.h - overlap));
                        // At equal overlap a reported track wins the detection over one not yet
                        // reported. Halving is left out for long-still tracking because even a
                        // full overlap would drop to 0.5, which the strict test against that limit
                        // refuses.
                        if (!track.reported && !trackLongStillObjectsOnly)
                            similarity /= 2;
                    } else {
                        similarity = AppearanceSimilarity(track, d, descriptors[j]);
                    }
                    cost[r][j] = 1.0f - similarity;
                }
            }
            ++r;
        }
        const std::vector<std::int32_t> assignment = solver.Solve(cost);
        const double acceptance = siameseEnabled ? static_cast<double>(siameseThreshold) : matchThreshold;
        std::vector<bool> matched(n, false);
        r = 0;
        for (auto& [key, track] : tracks) {
            const std::int32_t c = assignment[r];
            // The solver minimises the total and may pair a track with a poor match. Such a
            // detection stays unmatched here and starts a track of its own below.
            if (c >= 0 && static_cast<double>(cost[r][c]) < 1.0 - acceptance) {
                track.Update(kept[c].box, timestamp, descriptors[c], kept[c].confidence);
                matched[c] = true;
            }
            ++r;
        }
        // Tracks may be added only now, since assignment has entries just for those that existed
        // when cost was built.
        for (std::size_t j = 0; j < n; ++j)
            if (!matched[j])
                AddTrack(kept[j], descriptors[j], timestamp);
    }
    if (filterEnabled)
        SubmitToFilter(frame, timestamp);
}

// Gets an appearance vector for each detection and returns them in the order of kept. Where no
// request was made or the engine reported an error, the entry stays all zero.
std::vector<std::vector<float>> CResultsCollectorWrapper::Descriptors(const std::vector<Kept>& kept,
                                                                      QrnCv::IVideoFrame* frame) {
    // Owns the cut region while the engine works through a raw pointer to it. An empty region also
    // marks a detection for which no request was started.
    struct Request {
        FramePtr region;
        InferenceHub::AnalyzerFuture<QRNCV_SIAMESE> result;
    };
    std::vector<Request> requests(kept.size());
    // Without a frame both sizes are 0, so each rectangle comes out empty and no request is made.
    const double width = frame ? frame->GetWidth() : 0;
    const double height = frame ? frame->GetHeight() : 0;
    // All requests start before the first wait, so the engine works on them together.
    for (std::size_t j = 0; j < kept.size(); ++j) {
        // Both edges are rounded before subtracting, so a narrow box can vanish: 0.25 to 0.253 at
        // width 100 is pixel 25 to 25.
        const long left = std::lround(kept[j].corners[0] * width);
        const long top = std::lround(kept[j].corners[1] * height);
        const long right = std::lround(kept[j].corners[2] * width);
        const long bottom = std::lround(kept[j].corners[3] * height);
        // A rectangle without pixels cannot be cut out: it keeps the zero descriptor.
        if (right - left <= 0 || bottom - top <= 0 || left >= width || top >= height)
            continue;
        requests[j].region.reset(frame->Crop(static_cast<unsigned>(left), static_cast<unsigned>(top),
                                             static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top)));
        requests[j].result = siameseEngine->AsyncProcessFrame(requests[j].region.get());
    }
    std::vector<std::vector<float>> descriptors(kept.size(), std::vector<float>(descriptorLength, 0.0f));
    for (std::size_t j = 0; j < kept.size(); ++j) {
        if (!requests[j].region)
            continue;
        auto answer = requests[j].result.get();
        // Frees the pixels as soon as the answer is in, not after the remaining waits.
        requests[j].region.reset();
        if (answer.first != QRNCV_OK) {
            Log(3, "ProcessResults",
                "Couldn't process frame by siamese engine. Error: " + std::to_string(static_cast<int>(answer.first)));
            continue;
        }
        // Pads or cuts to the fixed length, because the comparison reads descriptorLength values
        // whatever the model returned.
        answer.second.resize(descriptorLength, 0.0f);
        descriptors[j] = std::move(answer.second);
    }
    return descriptors;
}

float CResultsCollectorWrapper::AppearanceSimilarity(const SObject& track, const Box& d,
                                                     const std::vector<float>& descriptor) const {
    const Box& last = track.lastBox;
    // Limits matching to the neighbourhood of the last box, three times its width and height
    // around the same centre. With x 0.4 and w 0.1 the window spans 0.3 to 0.6, so a detection
    // starting at 0.65 is impossible however alike it looks.
    Box window{last.x - last.w, last.y - last.h, 3 * last.w, 3 * last.h};
    ClipToFrame(window);
    const double left = std::max(window.x, d.x);
    const double top = std::max(window.y, d.y);
    const double right = std::min(window.x + window.w, d.x + d.w);
    const double bottom = std::min(window.y + window.h, d.y + d.h);
    if (right - left <= 0 || bottom - top <= 0 || (right - left) * (bottom - top) <= 1e-10)
        return impossible;
    const float similarity =
        iwsiameseCompareVectors(track.meanVector.data(), descriptor.data(), static_cast<int>(descriptorLength));
    // A zero descriptor (a failed request) has no cosine: such a pair is impossible.
    return std::isfinite(similarity) ? similarity : impossible;
}

// Keys count up from 1 and are not taken from the reported ids, so a track that ends before it is
// reported leaves no gap in the ids.
void CResultsCollectorWrapper::AddTrack(const Kept& detection, const std::vector<float>& descriptor,
                                        std::int64_t timestamp) {
    const std::int32_t key = nextTrackKey++;
    tracks[key] =
        SObject(key, detection.box, descriptor, detection.detectorClass, timestamp, logger, numOfFramesToAppear,
                hideStillObjects, trackLongStillObjectsOnly, detection.confidence, trackRetentionTime);
}

// Sends a cut of the current frame for each track that is due. Answers arrive later through
// CollectVerdicts, so a request does not affect this frame's matching.
void CResultsCollectorWrapper::SubmitToFilter(QrnCv::IVideoFrame* frame, std::int64_t timestamp) {
    if (!frame)
        return;
    const double width = frame->GetWidth();
    const double height = frame->GetHeight();
    for (auto& [key, track] : tracks) {
        // A track whose last update is not from this frame has an older box, which would cut out
        // pixels the object may have left.
        if (track.numOfPositions < track.minFilterPositions || !track.IsFilterCheckDue(timestamp) ||
            track.lastUpdateTime != timestamp)
            continue;
        Box region = track.lastBox;
        ClipToFrame(region);
        const double x = region.x * width, w = region.w * width;
        const double y = region.y * height, h = region.h * height;
        // A region under one pixel cannot be cut either; it ends the frame's submissions too.
        if (w * h == 0 || static_cast<unsigned>(w) == 0 || static_cast<unsigned>(h) == 0)
            return;
        // Set only after the size test, so a track without a request is not left waiting for an
        // answer.
        track.filterPending = true;
        track.lastFilterTime = timestamp;
        FramePtr cut(frame->Crop(static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<unsigned>(w),
                                 static_cast<unsigned>(h)));
        filter->AsyncProcessFrame(static_cast<std::int64_t>(key), cut.get());
    }
}

// Hands finished filter answers to their tracks, at most 100 per call. An answer may come after
// its track was erased; its key is then not found and the answer is dropped.
void CResultsCollectorWrapper::CollectVerdicts(std::int64_t timestamp) {
    std::int64_t keys[filterAnswersPerStep];
    SBestResult answers[filterAnswersPerStep];
    const std::uint32_t count = filter->ExtractResults(filterAnswersPerStep, keys, answers);
    // The second bound keeps the loop inside the arrays whatever count is returned.
    for (std::uint32_t i = 0; i < count && i < filterAnswersPerStep; ++i) {
        // Undoes the widening to 64 bits done in SubmitToFilter.
        const auto key = static_cast<std::int32_t>(static_cast<std::uint32_t>(keys[i] & 0xffffffff));
        const auto found = tracks.find(key);
        if (found == tracks.end())
            continue;
        found->second.AddFilterResult(answers[i].label, timestamp, answers[i].score);
        found->second.filterPending = false;
    }
}

void CResultsCollectorWrapper::BuildOutput(std::int64_t timestamp) {
    // Tracks ended by the previous call are erased only now, so GetVector can still find an id
    // after its final record was handed out.
    for (auto it = tracks.begin(); it != tracks.end();)
        it = it->second.gone ? tracks.erase(it) : std::next(it);
    // Output that was not fetched is discarded, so frames do not pile up.
    outIds.clear();
    outClasses.clear();
    outPredicted.clear();
    outBoxes.clear();
    outVerdicts.clear();
    outStates.clear();
    objectCount = 0;
    // Verdicts go in before the loop so that they count for this frame's output.
    if (filterEnabled)
        CollectVerdicts(timestamp);
    for (auto& [key, track] : tracks) {
        // With the filter on, this loop only reads reported and does not set it.
        if (!filterEnabled)
            track.reported = track.visible;
        const bool alive = track.GetState(timestamp) != 2;
        const Box& last = track.lastBox;
        // The area is tested with the last stored box, whereas the frame test and the output use
        // the position GetPosition gives for this timestamp.
        const bool inside = area.ContainsPoint(last.x, last.x + last.w, last.y, last.y + last.h);
        Box position;
        track.GetPosition(position, timestamp);
        ClipToFrame(position);
        // Predicted past the frame's edge the box has no area left: the
        // object has left the picture, so its track ends.
        const bool inFrame = position.w * position.h > 0;
        ntObjectState state;
        // A live track is skipped until it is reported, then appears as FIRST once and as
        // CONTINUED after that. A track that ends without ever having had an id is dropped
        // silently, so a FINAL record always refers to an id already sent as FIRST.
        if (alive && inside && inFrame) {
            if (!track.reported)
                continue;
            if (track.outputId == -1) {
                track.outputId = static_cast<std::int32_t>(nextTrackId++);
                state = NT_OBJECT_FIRST;
            } else {
                state = NT_OBJECT_CONTINUED;
            }
        } else {
            track.MarkGone();
            if (track.outputId == -1)
                continue;
            state = NT_OBJECT_FINAL;
        }
        // Turns position and size into left, top, right, bottom: x 0.2 with w 0.1 gives 0.2 and
        // 0.3. Each object adds four floats, so object i starts at 4 * i.
        outBoxes.insert(outBoxes.end(),
                        {static_cast<float>(position.x), static_cast<float>(position.y),
                         static_cast<float>(position.x + position.w), static_cast<float>(position.y + position.h)});
        outPredicted.push_back(track.predicted);
        outClasses.push_back(track.label);
        outIds.push_back(static_cast<std::uint32_t>(track.outputId));
        outVerdicts.push_back(track.filterLabel);
        outStates.push_back(state);
        ++objectCount;
    }
}

// Objects beyond count are lost, because the vectors are emptied afterwards. objectCount is left
// alone, so GetObjectsCount keeps giving the frame's full number and can be used to size the
// buffer first.
std::uint32_t CResultsCollectorWrapper::GetObjects(ntObject* records, std::uint32_t count) {
    const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(outIds.size()));
    for (std::uint32_t i = 0; i < n; ++i) {
        ntObject& o = records[i];
        o.id = static_cast<std::int32_t>(outIds[i]);
        o.label = outClasses[i];
        o.filterLabel = outVerdicts[i];
        o.left = outBoxes[4 * i];
        o.top = outBoxes[4 * i + 1];
        o.right = outBoxes[4 * i + 2];
        o.bottom = outBoxes[4 * i + 3];
        o.state = outStates[i];
        o.predicted = outPredicted[i] ? 1 : 0;
    }
    outIds.clear();
    outClasses.clear();
    outPredicted.clear();
    outBoxes.clear();
    outVerdicts.clear();
    outStates.clear();
    return n;
}

// Draws on the same vectors as GetObjects: whichever is called first takes the frame's output, and
// the other then returns 0.
std::uint32_t CResultsCollectorWrapper::GetTrackBoxes(std::int32_t* ids, float (*boxes)[4], std::uint32_t count) {
    const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(outIds.size()));
    for (std::uint32_t i = 0; i < n; ++i) {
        ids[i] = static_cast<std::int32_t>(outIds[i]);
        std::copy(outBoxes.begin() + 4 * i, outBoxes.begin() + 4 * i + 4, boxes[i]);
    }
    outIds.clear();
    outClasses.clear();
    outPredicted.clear();
    outBoxes.clear();
    outVerdicts.clear();
    outStates.clear();
    return n;
}

// Looks a track up by its reported id, not by its key. A null vector asks for the length only and
// leaves info unfilled; otherwise the buffer needs room for the whole mean vector. Returns 0 when
// the engine is off or no track has the id.
std::uint32_t CResultsCollectorWrapper::GetVector(std::int32_t outputId, float* vector, ntModelInfo* info) const {
    if (!siameseEnabled)
        return 0;
    for (const auto& [key, track] : tracks) {
        if (track.outputId != outputId)
            continue;
        if (vector) {
            std::copy(track.meanVector.begin(), track.meanVector.end(), vector);
            if (info)
                *info = modelInfo;
        }
        return static_cast<std::uint32_t>(track.meanVector.size());
    }
    return 0;
}

// A filter that is off gives 0 x 0. The other size comes from the model's description and is given
// even if its engine could not be made.
qrncvError CResultsCollectorWrapper::GetInputGeometry(ntSize* filterSize, ntSize* siameseSize) {
    if (filterSize)
        *filterSize = filterEnabled ? filter->GetInputGeometry() : ntSize{0, 0};
    if (siameseSize)
        *siameseSize = siameseInputSize;
    return QRNCV_OK;
}

// Both flags are cleared when creation fails, so neither call is made on a null pointer.
void CResultsCollectorWrapper::ReportStatistics(std::int64_t elapsedMs) {
    if (filterEnabled)
        filter->TakeStats(static_cast<std::uint32_t>(static_cast<std::int32_t>(elapsedMs)));
    if (siameseEnabled)
        siameseEngine->TakeStats(std::chrono::milliseconds(elapsedMs));
}

} // namespace CortiqTracker
