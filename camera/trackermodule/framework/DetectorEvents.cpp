/*
 * Starts events through the host's factory and wraps each raise in a CDetectorEvent that takes
 * values until it is committed or cancelled. CDetectorEventFactory starts single events, target
 * lists and begin/end pairs that it tracks by name. CLengthyDetectorEventRaiser guards one
 * begin/end pair with a state machine that several threads may use. Both kinds of pair learn the
 * outcome through the two actions given to the event, one run after the host's Commit and one
 * after its Cancel. When the host gives no raiser, the caller gets an event whose setters do
 * nothing and whose Commit returns false.
 */
#include "trackermodule/framework/DetectorEvents.h"

#include <uuid/uuid.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <boost/algorithm/string/split.hpp>
#include <boost/format.hpp>

namespace QRN8 {
namespace Framework {

namespace {

// Built on the first call and shared afterwards. The spelling has to match exactly, including
// upper and lower case.
const std::vector<std::string>& groupNames() {
    static const std::vector<std::string> names{"MotionDetector",
                                                "Tracker",
                                                "FaceDetector",
                                                "SituationDetector",
                                                "LprDetector",
                                                "AudioDetector",
                                                "FireDetector",
                                                "VideoQualityDetector",
                                                "Counter",
                                                "SceneChangeDetector",
                                                "TemperatureDetector",
                                                "GeoPosition",
                                                "Mask",
                                                "AIDetector",
                                                "Segmentation",
                                                "FeatureExtractor",
                                                "PoseEstimation",
                                                "NoDetector"};
    return names;
}

template <class T> std::string streamed(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

// Every piece between commas has to be a known name. "Tracker,Mask" passes; "Tracker, Mask" fails
// because the second piece starts with a space. An empty text splits into one empty piece and
// fails, as does a trailing comma.
bool IsValidDetectorsGroup(const std::string& group) {
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, group, [](char c) { return c == ','; });
    for (const auto& piece : pieces) {
        bool known = false;
        for (const auto& name : groupNames())
            known = known || piece == name;
        if (!known)
            return false;
    }
    return true;
}

// ---- CDetectorEvent

CDetectorEvent::CDetectorEvent(Analytics::IDetectorEventRaiser* raiser, ILogger* logger,
                               const std::string& detectorsGroup, Action onCommit, Action onCancel)
    : raiser(raiser), logger(logger), onCommit(std::move(onCommit)), onCancel(std::move(onCancel)) {
    // The group goes in before the caller can set anything. If the host refuses it, the event is
    // failed from the start, later setters are skipped and Commit cancels.
    if (raiser)
        SetValue("DetectorsGroup", detectorsGroup.c_str());
}

CDetectorEvent::CDetectorEvent(CDetectorEvent&& other) noexcept
    : raiser(other.raiser), adjuster(other.adjuster), failed(other.failed), logger(other.logger),
      onCommit(std::move(other.onCommit)), onCancel(std::move(other.onCancel)) {
    // A non-null raiser marks the event that still has to settle the raise. Clearing it here keeps
    // the source's destructor from cancelling what this event now holds.
    other.raiser = nullptr;
    other.adjuster = nullptr;
}

CDetectorEvent& CDetectorEvent::operator=(CDetectorEvent&& other) noexcept {
    if (this != &other) {
        cancel();
        raiser = other.raiser;
        adjuster = other.adjuster;
        failed = other.failed;
        logger = other.logger;
        onCommit = std::move(other.onCommit);
        onCancel = std::move(other.onCancel);
        other.raiser = nullptr;
        other.adjuster = nullptr;
    }
    return *this;
}

CDetectorEvent::~CDetectorEvent() {
    cancel();
}

// Does nothing once the event is committed, cancelled or moved from, which is why the destructor
// can call it every time. The raiser is cleared before onCancel runs, so the raise already counts
// as settled inside the action.
void CDetectorEvent::cancel() {
    if (!raiser)
        return;
    raiser->Cancel();
    raiser = nullptr;
    adjuster = nullptr;
    if (onCancel)
        onCancel();
}

void CDetectorEvent::warn(const std::string& text) {
    if (logger && logger->GetLogLevel() <= 2)
        logger->Log(2, text.c_str());
}

Analytics::IEventArgsAdjuster* CDetectorEvent::getAdjuster() {
    // Fetched on first use and kept. A null answer is not remembered, so the next setter asks the
    // host again.
    if (!adjuster)
        adjuster = raiser->GetEventArgsAdjuster();
    if (!adjuster)
        warn("CDetectorEvent: Cannot get event args adjuster");
    return adjuster;
}

// The common path of the setters. The first value the host refuses marks the event failed, and
// later setters return before reaching the host, so the log shows one refusal per event. The
// message is a callable so that its text is only formatted when a value is refused.
template <class Call> void CDetectorEvent::set(Call call, const std::function<std::string()>& message) {
    if (!raiser || failed)
        return;
    Analytics::IEventArgsAdjuster* target = getAdjuster();
    if (!target)
        return;
    if (call(*target) != 0) {
        failed = true;
        warn(message());
    }
}

// Generates one SetValue overload per type, identical except for the argument. A further type
// needs a line here and a declaration in the header.
#define QRN8_EVENT_SET_VALUE(Type)                                                                                     \
    void CDetectorEvent::SetValue(const char* name, Type value) {                                                      \
        set([&](Analytics::IEventArgsAdjuster& a) { return a.SetValue(name, value); },                                 \
            [&] { return (boost::format("CDetectorEvent: Cannot set value %1%=%2%") % name % value).str(); });         \
    }
QRN8_EVENT_SET_VALUE(bool)
QRN8_EVENT_SET_VALUE(std::int32_t)
QRN8_EVENT_SET_VALUE(double)
QRN8_EVENT_SET_VALUE(const char*)
#undef QRN8_EVENT_SET_VALUE

void CDetectorEvent::SetPolylineArray(const char* name, IPolylineEnumerator* polylines) {
    set([&](Analytics::IEventArgsAdjuster& a) { return a.SetPolylineArray(name, polylines); },
        [&] { return (boost::format("CDetectorEvent: Cannot set polyline array '%1%'") % name).str(); });
}

// The release sits inside the callable, so the holder gives up its buffer only when the host's
// adjuster is really called. With no raiser, an earlier failure or no adjuster, the buffer stays
// with the caller's holder.
void CDetectorEvent::SetMultimediaBuffer(const char* name, BufferHolder& buffer) {
    set([&](Analytics::IEventArgsAdjuster& a) { return a.SetMultimediaBuffer(name, buffer.release()); },
        [&] { return (boost::format("CDetectorEvent: Cannot set multimedia buffer '%1%'") % name).str(); });
}

void CDetectorEvent::SetUInt64Value(std::uint64_t value) {
    set([&](Analytics::IEventArgsAdjuster& a) { return a.SetUInt64Value(value); },
        [&] { return (boost::format("CDetectorEvent: Cannot set value %1%") % value).str(); });
}

// An event with a refused value is cancelled instead, so the host does not get it incomplete;
// onCancel then runs rather than onCommit.
bool CDetectorEvent::Commit() {
    if (!raiser)
        return false;
    if (failed) {
        cancel();
        return false;
    }
    Analytics::IDetectorEventRaiser* committed = raiser;
    // Cleared before the host is called, so that neither the action nor the destructor can cancel
    // a raise that is being committed.
    raiser = nullptr;
    adjuster = nullptr;
    committed->Commit();
    if (onCommit)
        onCommit();
    return true;
}

// ---- CDetectorEventFactory

CDetectorEventFactory::CDetectorEventFactory(Analytics::IDetector* sender, Analytics::IEventFactory* hostFactory,
                                             ILogger* logger, const std::string& detectorsGroup)
    : hostFactory(hostFactory), sender(sender), logger(logger), detectorsGroup(detectorsGroup) {
    if (!IsValidDetectorsGroup(detectorsGroup))
        throw std::logic_error("Incorrect detector group");
}

std::string CDetectorEventFactory::NewUuid() {
    uuid_t value;
    uuid_generate_random(value);
    // 36 characters and the terminating zero.
    char text[37];
    uuid_unparse_lower(value, text);
    return text;
}

// The caller passes its own line and function, so the log entry points at the place of the problem
// and not at this helper.
void CDetectorEventFactory::warn(unsigned line, const char* function, const char* text) {
    if (logger && logger->GetLogLevel() <= 2)
        logger->Log(2, __FILE__, line, function, text);
}

CDetectorEvent CDetectorEventFactory::RaiseMomentaryEvent(const char* name, std::uint64_t timestamp) {
    auto* raiser = hostFactory
                       ? hostFactory->BeginOccasionalEventRaising(sender, name, timestamp, Analytics::PHASE_MOMENTARY)
                       : nullptr;
    return CDetectorEvent(raiser, logger, detectorsGroup);
}

CDetectorEvent CDetectorEventFactory::RaisePeriodicalEvent(const char* name, std::uint64_t timestamp) {
    auto* raiser = hostFactory ? hostFactory->BeginPeriodicalEventRaising(sender, name, timestamp) : nullptr;
    return CDetectorEvent(raiser, logger, detectorsGroup);
}

// Takes the list out of the caller's holder whatever the outcome; an empty holder gives false and
// raises nothing. The event and the argument that carries the list share one name.
bool CDetectorEventFactory::raiseList(const char* eventName, TargetListHolder& targets) {
    BufferHolder list(targets.release());
    if (!list)
        return false;
    // The time stamp has to be read while the list is still held here, before SetMultimediaBuffer
    // hands it over.
    CDetectorEvent event = RaisePeriodicalEvent(eventName, list->GetTimestamp());
    event.SetMultimediaBuffer(eventName, list);
    // Frees the list if it was not handed over; otherwise the holder is already empty and this
    // does nothing.
    list.reset();
    return event.Commit();
}

bool CDetectorEventFactory::RaiseTargetList(TargetListHolder& targets) {
    return raiseList("TargetList", targets);
}

bool CDetectorEventFactory::RaiseHumanBoneTargetList(TargetListHolder& targets) {
    return raiseList("HumanBoneTargetList", targets);
}

// Builds what an event runs when it settles. The name is copied, but the factory is captured by
// its address, so it has to stay in place until its lengthy events are settled.
CDetectorEvent::Action CDetectorEventFactory::action(const std::string& name, bool begin, bool commit) {
    return [this, name, begin, commit] {
        auto found = activeEvents.find(name);
        if (found == activeEvents.end()) {
            warn(__LINE__, "RaiseLengthyEvent",
                 begin ? (commit ? "CDetectorEventFactory: there is no active event after successful begin commit"
                                 : "CDetectorEventFactory: there is no active event after begin cancel")
                       : (commit ? "CDetectorEventFactory: there is no active event after end commit"
                                 : "CDetectorEventFactory: there is no active event after end cancel"));
            return;
        }
        // RaiseLengthyEvent clears this flag for each begin and each end, so finding it set means
        // that the raise was settled before.
        if (found->second.committed)
            warn(__LINE__, "RaiseLengthyEvent",
                 begin ? (commit ? "CDetectorEventFactory: active event begin has been commited twice"
                                 : "CDetectorEventFactory: canceled begin of already commited event")
                       : (commit ? "CDetectorEventFactory: active event end has been commited twice"
                                 : "CDetectorEventFactory: canceled end of already commited event"));
        // A committed begin or a cancelled end leaves the event open; the others close it.
        if (begin == commit)
            found->second.committed = true;
        else
            activeEvents.erase(found);
    };
}

// Allows one open event per name. A name counts as active from the moment its begin is raised,
// even before the commit, so a second begin is refused until an end commits or the first begin is
// cancelled. A refused call warns and returns an event without a raiser. A null name is tracked
// under the empty key.
CDetectorEvent CDetectorEventFactory::RaiseLengthyEvent(const char* name, bool begin, std::uint64_t timestamp) {
    const std::string key = name ? name : "";
    auto found = activeEvents.find(key);
    if (found != activeEvents.end() && begin) {
        warn(__LINE__, "RaiseLengthyEvent", "CDetectorEventFactory: there is already active event");
        return CDetectorEvent(nullptr, nullptr, detectorsGroup);
    }
    if (found == activeEvents.end() && !begin) {
        warn(__LINE__, "RaiseLengthyEvent", "CDetectorEventFactory: there is no active event");
        return CDetectorEvent(nullptr, nullptr, detectorsGroup);
    }
    auto* raiser = hostFactory ? hostFactory->BeginOccasionalEventRaising(
                                     sender, name, timestamp, begin ? Analytics::PHASE_BEGIN : Analytics::PHASE_END)
                               : nullptr;
    // A raise the host refuses changes nothing, as its cancel would: a refused
    // begin registers no name, a refused end leaves the event open.
    if (!raiser)
        return CDetectorEvent(nullptr, logger, detectorsGroup);
    std::string uuid;
    // The entry has to exist before the event does, because the event's commit or cancel action
    // looks it up by name. An end reuses the UUID stored at the begin, so both phases carry the
    // same EventUuid.
    if (begin) {
        uuid = NewUuid();
        activeEvents[key] = {false, uuid};
    } else {
        found->second.committed = false;
        uuid = found->second.uuid;
    }
    CDetectorEvent event(raiser, logger, detectorsGroup, action(key, begin, true), action(key, begin, false));
    if (event.HasRaiser() && !event.Failed())
        event.SetValue("EventUuid", uuid.c_str());
    return event;
}

// ---- CLengthyDetectorEventRaiser

CLengthyDetectorEventRaiser::CLengthyDetectorEventRaiser(CDetectorEventFactory& factory, const char* eventName)
    : factory(&factory), eventName(eventName ? eventName : ""), uuid(CDetectorEventFactory::NewUuid()),
      detectorsGroup(factory.DetectorsGroup()) {}

CLengthyDetectorEventRaiser::CLengthyDetectorEventRaiser(CLengthyDetectorEventRaiser&& other)
    : factory(other.factory), eventName(other.eventName), uuid(other.uuid), detectorsGroup(other.detectorsGroup) {
    // Read only after the wait, so a begin committed meanwhile on another thread arrives here as
    // Begun and this object takes over the duty to end it. The source is left as MovedFrom and
    // raises nothing when it is destroyed.
    state = other.exchangeState(MovedFrom);
}

// Ends the whole process. It is reached only when calls come in an order the state machine
// forbids, not when the host refuses an event.
void CLengthyDetectorEventRaiser::fail(const std::string& text) {
    ILogger* logger = factory->Logger();
    if (logger && logger->GetLogLevel() <= 3)
        logger->Log(3, __FILE__, __LINE__, "CLengthyDetectorEventRaiser", text.c_str());
    std::abort();
}

// Moves on only from the expected state. On a mismatch the exchange stores the real state in found
// for the message: RaiseEnd on a fresh raiser reports a transition from 0 to 3 during raising
// 'end' and aborts.
void CLengthyDetectorEventRaiser::setState(LengthyState expected, LengthyState next, const char* during) {
    LengthyState found = expected;
    {
        // Notified under the lock: a destroyer woken by it may end this object
        // as soon as the lock is released.
        std::lock_guard<std::mutex> guard(settler->lock);
        if (state.compare_exchange_strong(found, next)) {
            settler->settled.notify_all();
            return;
        }
    }
    fail((boost::format("CLengthyDetectorEventRaiser: Unexpected state transition from %1% to %2% during %3%") % found %
          next % during)
             .str());
}

// Waits, without a time limit, until no raise is in flight, then swaps the state under the same
// lock, so no new raise can slip in between. A thread that still holds the unsettled event itself
// must commit or cancel it first, or it waits for itself.
CLengthyDetectorEventRaiser::LengthyState CLengthyDetectorEventRaiser::exchangeState(LengthyState next) {
    std::unique_lock<std::mutex> guard(settler->lock);
    settler->settled.wait(guard, [this] {
        LengthyState now = state.load();
        return now != RaisingBegin && now != RaisingEnd;
    });
    return state.exchange(next);
}

// A begin goes from Idle through RaisingBegin to Begun on commit, or back to Idle on cancel. An
// end goes from Begun through RaisingEnd to Ended, or back to Begun. Nothing leads out of Ended,
// so one raiser serves one pair, while a cancelled phase can be tried again. The state changes
// before the host is called, so a second raise at the same time aborts instead of reaching the
// host.
CDetectorEvent CLengthyDetectorEventRaiser::raise(std::uint64_t timestamp, bool begin) {
    setState(begin ? Idle : Begun, begin ? RaisingBegin : RaisingEnd, begin ? "raising 'begin'" : "raising 'end'");
    Analytics::IEventFactory* host = factory->HostFactory();
    auto* raiser = host ? host->BeginOccasionalEventRaising(factory->Sender(), eventName.c_str(), timestamp,
                                                            begin ? Analytics::PHASE_BEGIN : Analytics::PHASE_END)
                        : nullptr;
    if (!raiser) {
        // A refused raise settles at once, as its cancel would.
        setState(begin ? RaisingBegin : RaisingEnd, begin ? Idle : Begun, begin ? "'begin' cancel" : "'end' cancel");
        return CDetectorEvent(nullptr, factory->Logger(), detectorsGroup);
    }
    // The actions keep the address of this object. That holds because the destructor and the move
    // constructor both wait in exchangeState until one of the actions has run.
    auto onCommit = [this, begin] {
        setState(begin ? RaisingBegin : RaisingEnd, begin ? Begun : Ended, begin ? "'begin' commit" : "'end' commit");
    };
    auto onCancel = [this, begin] {
        setState(begin ? RaisingBegin : RaisingEnd, begin ? Idle : Begun, begin ? "'begin' cancel" : "'end' cancel");
    };
    CDetectorEvent event(raiser, factory->Logger(), detectorsGroup, onCommit, onCancel);
    if (!uuid.empty() && event.HasRaiser() && !event.Failed())
        event.SetValue("EventUuid", uuid.c_str());
    return event;
}

CDetectorEvent CLengthyDetectorEventRaiser::RaiseBegin(std::uint64_t timestamp) {
    return raise(timestamp, true);
}

CDetectorEvent CLengthyDetectorEventRaiser::RaiseEnd(std::uint64_t timestamp) {
    return raise(timestamp, false);
}

CLengthyDetectorEventRaiser::~CLengthyDetectorEventRaiser() {
    const LengthyState old = exchangeState(Destroyed);
    if (old == Destroyed)
        fail("CLengthyDetectorEventRaiser: Unexpected state during destruction: " + streamed(static_cast<int>(old)));
    // Only a committed begin still needs an end. Idle, Ended and MovedFrom have nothing open at
    // the host.
    if (old != Begun)
        return;
    // No frame time is at hand here, so the end is stamped with the system clock in milliseconds
    // since the epoch.
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    Analytics::IEventFactory* host = factory->HostFactory();
    auto* raiser = host ? host->BeginOccasionalEventRaising(factory->Sender(), eventName.c_str(),
                                                            static_cast<std::uint64_t>(now), Analytics::PHASE_END)
                        : nullptr;
    // Created without actions: the state is already Destroyed, and a further transition would
    // abort.
    CDetectorEvent event(raiser, factory->Logger(), detectorsGroup);
    if (!uuid.empty() && event.HasRaiser() && !event.Failed())
        event.SetValue("EventUuid", uuid.c_str());
    event.Commit();
}

} // namespace Framework
} // namespace QRN8
