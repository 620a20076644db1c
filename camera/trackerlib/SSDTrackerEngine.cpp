/*
 * Feeds video frames to the detector engine at a limited rate and passes the detections to the
 * results collector, from which the caller reads the tracks. The ProcessFrame with an error
 * argument waits for the detector; the one that returns records queues its request in pending and
 * hands back what has finished, oldest first. Both turn away a repeated timestamp, then flush
 * statistics, then ask IsDue whether the detector gets this frame. They share lastTimestamp and
 * lastProcessedTimestamp, so both see the frames fed through either.
 */
#include "trackerlib/SSDTrackerEngine.h"

#include <stdexcept>

#include <boost/algorithm/string/trim.hpp>

#include "ILogger.h"
#include "NetModelInfo.h"

namespace CortiqTracker {

namespace {

constexpr qrncvError invalidModelPath = static_cast<qrncvError>(7);
constexpr std::int64_t statisticsPeriodMs = 31000;
constexpr std::int64_t statisticsFlushMs = 30000;

} // namespace

void CSSDTracker::Log(int level, const char* function, const char* text) const {
    if (logger && logger->GetLogLevel() <= level)
        logger->Log(level, __FILE__, __LINE__, function, text);
}

CSSDTracker::CSSDTracker(CortiqTrackerParams&& params, qrncvError* error, TrackerHooks hooks)
    : logger(params.logger), clock(hooks.clock ? hooks.clock : [] { return std::chrono::steady_clock::now(); }) {
    // The first statistics period starts at construction, so nothing is flushed during the first
    // 30 seconds.
    lastStatisticsTime = clock();
    // Trimming serves this test alone; the path goes on untrimmed to the code below.
    if (boost::algorithm::trim_copy(params.modelPath).empty() || boost::algorithm::trim_copy(params.modelPath) == "-") {
        if (error)
            *error = invalidModelPath;
        throw std::runtime_error("Invalid ANN path.");
    }
    // Least gap between two detector frames in milliseconds: a rate of 25 gives 40. A rate of 0
    // gives infinity, and then no frame is due.
    processInterval = 1000.0 / static_cast<double>(params.processingRate);
    labelMaps.Read(params.modelPath, params.labels, error);

    InferenceHub::EngineCreationParams record;
    record.logger = logger;
    record.analyzerType = QRNCV_SSD_DETECTOR;
    record.mode = static_cast<qrncvModeType>(params.mode);
    record.colorScheme = QRNCV_COLOR_SCHEME_16;
    record.gpuDeviceNumber = params.gpu;
    record.weightsPath = params.modelPath;
    record.netModelInfo = QrnCv::GetNetModelInfo("", params.modelPath.c_str());
    record.pluginsPath = params.sdkPath;
    record.maskParamA = 320;
    record.maskParamB = 640;
    InferenceHub::InferenceChannelParams channel;
    channel.maxAsyncQueueLength = 10;
    channel.statisticsSink = params.statisticsSink;
    channel.statisticsPeriod = std::chrono::milliseconds(statisticsPeriodMs);
    qrncvError code = QRNCV_OK;
    try {
        engine = hooks.detectorFactory ? hooks.detectorFactory(code, record, channel)
                                       : DetectorEngine::Create(code, record, channel);
    } catch (const std::exception&) {
        // A channel that fails throws; the code it left, if any, is the reason.
        if (code == QRNCV_OK)
            code = QRNCV_FAILURE;
    }
    // An OK code without an engine counts as a failure too, because the methods below use the
    // engine without a null check.
    if (code == QRNCV_OK && !engine)
        code = QRNCV_FAILURE;
    if (code != QRNCV_OK) {
        if (error)
            *error = code;
        throw std::runtime_error("#CSSD Tracker: Cannot get SSD engine handle");
    }
    inputWidth = static_cast<std::uint32_t>(record.netModelInfo->inputWidth);
    inputHeight = static_cast<std::uint32_t>(record.netModelInfo->inputHeight);

    // params is moved from here, so any read of it has to stand above this line.
    collector = std::make_unique<CResultsCollectorWrapper>(std::move(params), statisticsPeriodMs, hooks.filterFactory);
    Log(1, "CSSDTracker", "#CSSD Tracker created successfully");
}

CSSDTracker::~CSSDTracker() {
    // Unfinished detector requests are dropped without waiting.
    pending.clear();
    labelMaps = LabelMaps();
    collector.reset();
    // The engine goes last, after the futures it issued and after the collector.
    engine.reset();
}

void CSSDTracker::FlushStatistics() {
    const auto now = clock();
    const std::int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - lastStatisticsTime).count();
    if (elapsed < statisticsFlushMs)
        return;
    engine->TakeStats(std::chrono::milliseconds(elapsed));
    collector->ReportStatistics(elapsed);
    lastStatisticsTime = now;
}

bool CSSDTracker::IsDue(QrnCv::IVideoFrame* frame, std::int64_t timestamp) const {
    // The difference is unsigned, so a timestamp that jumps back wraps to a huge value and the
    // frame is due. With an interval of 100 and the last processed frame at 1000, 1050 is not due,
    // while 1100 and 900 are.
    const std::uint64_t delta =
        static_cast<std::uint64_t>(timestamp) - static_cast<std::uint64_t>(lastProcessedTimestamp);
    return frame != nullptr && static_cast<double>(delta) >= processInterval;
}

std::vector<ISSDTracker::FrameTracks> CSSDTracker::ProcessFrame(QrnCv::IVideoFrame* frame, std::int64_t timestamp) {
    std::vector<FrameTracks> records;
    if (timestamp == lastTimestamp) {
        Log(2, "ProcessFrame", "#CSSD Tracker processDelta <= 0");
        records.emplace_back(timestamp, QRNCV_FAILURE);
        return records;
    }
    FlushStatistics();
    if (IsDue(frame, timestamp)) {
        // The raw frame pointer stays queued until the result is harvested and then goes to the
        // collector, so the frame has to outlive this call.
        pending.push_back({timestamp, frame, engine->AsyncProcessFrame(frame)});
        // Set when the request is sent, not when it finishes, so a slow detector does not change
        // the spacing of the frames it gets.
        lastProcessedTimestamp = timestamp;
    } else {
        // A frame that is not due, or is null, queues an empty result that is ready at once. It
        // keeps its place in the order and still yields a record for its timestamp.
        pending.push_back({timestamp, frame,
                           boost::make_ready_future(InferenceHub::AnalyzerResult<QRNCV_SSD_DETECTOR>{QRNCV_OK, {}})});
    }

    std::size_t harvested = 0;
    // Stops at the first unfinished request to keep the feeding order: with A ready, B running and
    // C ready, A comes back now and C waits for B.
    for (; harvested < pending.size() && pending[harvested].result.is_ready(); ++harvested) {
        PendingFrame& element = pending[harvested];
        // A result that carries an exception is thrown by a call of its own, so
        // the records before it still come back.
        if (element.result.has_exception()) {
            if (!records.empty())
                break;
            // The failed request leaves the queue before get() throws, so its exception is thrown
            // once and the next call goes on with the frames behind it. lastTimestamp is set here
            // as well, because the throw skips the end of the method.
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(harvested));
            auto failed = std::move(pending.front().result);
            pending.erase(pending.begin());
            lastTimestamp = timestamp;
            failed.get();
        }
        auto result = element.result.get();
        if (result.first != QRNCV_OK)
            continue;
        qrncvError code = QRNCV_OK;
        collector->ProcessResults(result.second, element.frame, element.timestamp, &code);
        if (code != QRNCV_OK) {
            records.emplace_back(element.timestamp, code);
            continue;
        }
        collector->BuildOutput(element.timestamp);
        FrameTracks& record = records.emplace_back(element.timestamp);
        // Sized for the current count first, then cut to the number GetObjects wrote.
        record.objects.resize(collector->GetObjectsCount());
        record.objects.resize(
            collector->GetObjects(record.objects.data(), static_cast<std::uint32_t>(record.objects.size())));
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(harvested));
    lastTimestamp = timestamp;
    return records;
}

// Blocks until the detector answers. A frame that is not due skips the detector and ProcessResults
// but still gets its output built. On a repeated timestamp or a frame that is not due, error is
// not written, so the caller has to initialise it.
void CSSDTracker::ProcessFrame(QrnCv::IVideoFrame* frame, std::int64_t timestamp, qrncvError* error) {
    if (timestamp == lastTimestamp) {
        Log(2, "ProcessFrame", "#CSSD Tracker processDelta <= 0");
        return;
    }
    FlushStatistics();
    if (IsDue(frame, timestamp)) {
        auto result = engine->AsyncProcessFrame(frame).get();
        if (result.first != QRNCV_OK) {
            if (result.first != ntQuietDetectorError)
                Log(1, "ProcessFrame", "#CSSD Tracker: Error in AsyncProcessWait");
            if (error)
                *error = result.first;
            // Both timestamps stay as they were, so the same frame can be fed again.
            return;
        }
        lastProcessedTimestamp = timestamp;
        collector->ProcessResults(result.second, frame, timestamp, error);
    }
    collector->BuildOutput(timestamp);
    lastTimestamp = timestamp;
}

std::uint32_t CSSDTracker::GetObjects(ntObject* objects, std::uint32_t count, qrncvError* error) {
    const std::uint32_t written = collector->GetObjects(objects, count);
    // Replaces the label in just the entries written, in the caller's own array.
    for (std::uint32_t i = 0; i < written; ++i)
        objects[i].label = labelMaps.LabelOf(objects[i].label);
    return written;
}

qrncvError CSSDTracker::GetInputGeometry(ntSize* input, ntSize* filter, ntSize* reid) {
    if (input)
        *input = {inputWidth, inputHeight};
    if (filter || reid)
        collector->GetInputGeometry(filter, reid);
    return QRNCV_OK;
}

} // namespace CortiqTracker

ISSDTracker* CreateTracker(qrncvError* error, CortiqTrackerParams&& params) {
    // The caller owns the tracker and ends it with Destroy(). A failed construction arrives as an
    // exception, not as a null pointer.
    return new CortiqTracker::CSSDTracker(std::move(params), error);
}
