#include "grabber/VideoAnalytics.h"

#include <chrono>
#include <sstream>
#include <string>

namespace QRN8 {
namespace Grabber_3_0 {

namespace {

const char* stateName(Analytics::ETargetState state) {
    switch (state) {
    case Analytics::TARGET_STATE_NORMAL:
        return "NORMAL";
    case Analytics::TARGET_STATE_APPEARED:
        return "APPEARED";
    case Analytics::TARGET_STATE_DISAPPEARED:
        return "DISAPPEARED";
    case Analytics::TARGET_STATE_REVOKED:
        return "REVOKED";
    }
    return "!!!ABNORMAL!!!";
}

const char* phaseName(unsigned int phase) {
    if (phase == 1)
        return "BEGIN";
    if (phase == 2)
        return "END";
    return "MOMENTARY";
}

void traceEvent(std::ostringstream& trace, IContract* sender, const char* name, std::uint64_t timeStamp) {
    trace << "\tAddress: " << static_cast<const void*>(sender) << "\n"
          << "\tName: " << (name ? name : "") << "\n"
          << "\tTime: " << timeStamp << "\n";
}

} // namespace

VideoAnalyticsGeneric::VideoAnalyticsGeneric(int videoSource) : videoSource_(videoSource) {}

VideoAnalyticsGeneric::~VideoAnalyticsGeneric() {
    stop();
    channel_.reset();
}

void VideoAnalyticsGeneric::start() {
    if (!channel_ || running_.isSet())
        return;
    running_.underLock([this] { startFailed_ = false; });
    channel_->Start();
    running_.waitUntilSetOr(startFailed_);
}

void VideoAnalyticsGeneric::stop() {
    if (!channel_ || !running_.isSet())
        return;
    channel_->Stop();
    running_.waitUntilClear();
}

void VideoAnalyticsGeneric::applySettings() {
    applySettingsOf(channel_.get(), this);
}

bool VideoAnalyticsGeneric::acquireDynamicParameters() {
    return acquireDynamicParametersOf(channel_.get(), this);
}

const void* VideoAnalyticsGeneric::QueryConstContract(const char* typeName) const {
    return answerContracts<GDRV::IVideoAnalyticsHandler, IAsyncActionHandler, IDynamicParametersHandler>(this,
                                                                                                         typeName);
}

void VideoAnalyticsGeneric::Failed(IContract*, long code) {
    // A failure also ends a start that waits; the flag stays as it is.
    running_.underLock([this] { startFailed_ = true; });
    guarded("VideoAnalytics::Failed", [&] { dynamicParametersReceived(errorCode(code), nullptr, 0); });
}

void VideoAnalyticsGeneric::Started(IContract*) {
    if (running_.set())
        guarded("VideoAnalytics::Started", [&] { started(); });
}

void VideoAnalyticsGeneric::Stopped(IContract*) {
    if (!running_.isSet())
        return;
    guarded("VideoAnalytics::Stopped", [&] { stopped(); });
    running_.clear();
}

void VideoAnalyticsGeneric::SignalLost(IContract*, long) {
    guarded("VideoAnalytics::SignalLost", [&] { signalLost(); });
}

void VideoAnalyticsGeneric::Finished(IContract*, long code) {
    guarded("VideoAnalytics::Finished", [&] { actionFinished(errorCode(code)); });
}

void VideoAnalyticsGeneric::Finished(IContract*, const char* text, unsigned int length) {
    guarded("VideoAnalytics::Finished", [&] { dynamicParametersReceived(errorCode(0), text, length); });
}

Analytics::IDetectorEventRaiser* VideoAnalyticsGeneric::BeginOccasionalEventRaising(IContract* sender,
                                                                                    const char* eventName,
                                                                                    std::uint64_t timeStamp,
                                                                                    unsigned int phase) {
    guarded("VideoAnalytics::BeginOccasionalEventRaising", [&] {
        std::ostringstream trace;
        trace << "[DETECTOR] Detector occasional event:\n";
        traceEvent(trace, sender, eventName, timeStamp);
        trace << "\tPhase: " << phaseName(phase) << "\n";
        diagnostic(trace.str());
    });
    begin(eventName, phase, timeStamp);
    return this;
}

Analytics::IDetectorEventRaiser*
VideoAnalyticsGeneric::BeginPeriodicalEventRaising(IContract* sender, const char* eventName, std::uint64_t timeStamp) {
    guarded("VideoAnalytics::BeginPeriodicalEventRaising", [&] {
        std::ostringstream trace;
        trace << "[DETECTOR] Detector periodical event:\n";
        traceEvent(trace, sender, eventName, timeStamp);
        diagnostic(trace.str());
    });
    begin(eventName, 0, timeStamp);
    return this;
}

void VideoAnalyticsGeneric::Commit() {
    guarded("VideoAnalytics::Commit", [] { diagnostic("[DETECTOR] Event committed.\n"); });
    end(true);
}

void VideoAnalyticsGeneric::Cancel() {
    guarded("VideoAnalytics::Cancel", [] { diagnostic("[DETECTOR] Event cancelled.\n"); });
    end(false);
}

void VideoAnalyticsGeneric::begin(const char* name, unsigned int phase, std::uint64_t time) {
    std::unique_lock<std::mutex> guard(eventLock_);
    // One event at a time through the one raiser: another thread's event is raised once this one has ended. The
    // thread that opened the event may begin anew, which replaces it, as before. An event left open longer than the
    // wait limit is dropped, so one driver thread that never ends its event cannot hang every other.
    const std::chrono::milliseconds limit = waitLimit();
    std::string dropped;
    if (!eventFree_.wait_for(guard, limit,
                             [this] { return !eventOpen_ || eventThread_ == std::this_thread::get_id(); })) {
        dropped = "[DETECTOR] Event \"" + event_.name + "\" of another thread still open after " +
                  std::to_string(limit.count()) + " ms; dropped for \"" + (name ? name : "") + "\".\n";
        droppedThread_ = eventThread_;
    }
    if (droppedThread_ == std::this_thread::get_id())
        droppedThread_ = std::thread::id();
    eventOpen_ = true;
    eventThread_ = std::this_thread::get_id();
    event_ = DetectorEvent();
    event_.name = name ? name : "";
    event_.phase = phase;
    event_.time = time;
    guard.unlock();
    if (!dropped.empty())
        guarded("VideoAnalytics::begin", [&] { diagnostic(dropped); });
}

bool VideoAnalyticsGeneric::fromDroppedEvent() const {
    const std::thread::id self = std::this_thread::get_id();
    return droppedThread_ == self && eventThread_ != self;
}

long VideoAnalyticsGeneric::argument(const char* name, const std::string& value) {
    std::lock_guard<std::mutex> guard(eventLock_);
    if (fromDroppedEvent())
        return 0;
    event_.arguments[name ? name : ""] = value;
    return 0;
}

void VideoAnalyticsGeneric::end(bool committed) {
    DetectorEvent event;
    {
        std::lock_guard<std::mutex> guard(eventLock_);
        // The late end of a dropped event ends nothing of the event that replaced it.
        if (fromDroppedEvent()) {
            droppedThread_ = std::thread::id();
            return;
        }
        event = event_;
        event_ = DetectorEvent();
        eventOpen_ = false;
        eventThread_ = std::thread::id();
    }
    eventFree_.notify_all();
    event.committed = committed;
    guarded("VideoAnalytics::eventEnded", [&] { eventEnded(event); });
}

long VideoAnalyticsGeneric::SetMultimediaBuffer(const char* name, MFF::IMultimediaBuffer* buffer) {
    if (buffer == nullptr)
        return 1;
    BufferPtr owner = driverOwner(buffer);
    argument(name, "buffer");
    guarded("VideoAnalytics::SetMultimediaBuffer", [&] {
        bufferReceived(owner);
        std::ostringstream trace;
        trace << "[DETECTOR] Multimedia buffer for property: \"" << (name ? name : "") << "\"\n"
              << "\tName: \"" << (buffer->GetName() ? buffer->GetName() : "") << "\"\n"
              << "\tTimestamp: " << buffer->GetTimeStamp() << "\n";
        if (auto* targets = queryContract<Analytics::ITargetEnumerator>(buffer)) {
            std::ostringstream lines;
            unsigned int count = 0;
            targets->Reset();
            while (targets->MoveNext()) {
                const Analytics::ITarget* target = targets->GetCurrent();
                if (target == nullptr)
                    continue;
                Analytics::ETargetState state = Analytics::TARGET_STATE_NORMAL;
                const bool known = target->GetState(&state) == 0;
                lines << "\t\tID: " << target->GetId() << "; State: " << (known ? stateName(state) : "!!!ABNORMAL!!!")
                      << "\n";
                ++count;
            }
            trace << "\tNumber of targets: " << count << "\n" << lines.str();
        }
        diagnostic(trace.str());
    });
    return 0;
}

} // namespace Grabber_3_0
} // namespace QRN8
