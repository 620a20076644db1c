// The module side of event raising: events started through the host's factory,
// stamped with the detector's group, committed or cancelled exactly once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "EventContracts.h"
#include "ILogger.h"
#include "TargetContracts.h"

namespace QRN8 {
namespace Framework {

// Releases a buffer through its own Destroy.
struct BufferDestroyer {
    void operator()(MFF::IMultimediaBuffer* buffer) const {
        if (buffer)
            buffer->Destroy();
    }
};
using BufferHolder = std::unique_ptr<MFF::IMultimediaBuffer, BufferDestroyer>;
using TargetListHolder = std::unique_ptr<Analytics::ITargetEnumerator, BufferDestroyer>;

bool IsValidDetectorsGroup(const std::string& group);

// Owns one raise at the host from its start until it is settled. Leaving a scope without Commit
// cancels it through the destructor, so an early return needs no extra step.
class CDetectorEvent {
public:
    using Action = std::function<void()>;

    CDetectorEvent(Analytics::IDetectorEventRaiser* raiser, ILogger* logger, const std::string& detectorsGroup,
                   Action onCommit = {}, Action onCancel = {});
    CDetectorEvent(CDetectorEvent&& other) noexcept;
    // Cancels an event this one still holds before taking the other's.
    CDetectorEvent& operator=(CDetectorEvent&& other) noexcept;
    // Copies would settle the same raiser twice, so an event can only be moved.
    CDetectorEvent(const CDetectorEvent&) = delete;
    CDetectorEvent& operator=(const CDetectorEvent&) = delete;
    ~CDetectorEvent();

    void SetValue(const char* name, bool value);
    void SetValue(const char* name, std::int32_t value);
    void SetValue(const char* name, double value);
    void SetValue(const char* name, const char* value);
    void SetPolylineArray(const char* name, IPolylineEnumerator* polylines);
    // Takes the holder by reference because it is emptied only if the buffer is passed on; the
    // caller keeps it otherwise.
    void SetMultimediaBuffer(const char* name, BufferHolder& buffer);
    void SetUInt64Value(std::uint64_t value);

    // False when there is no raiser or a value was refused; the second case also cancels the
    // raise.
    bool Commit();
    // Turns false once the event is committed, cancelled or moved from.
    bool HasRaiser() const { return raiser != nullptr; }
    bool Failed() const { return failed; }

private:
    Analytics::IEventArgsAdjuster* getAdjuster();
    void warn(const std::string& text);
    template <class Call> void set(Call call, const std::function<std::string()>& message);
    void cancel();

    Analytics::IDetectorEventRaiser* raiser;
    // Obtained from the raiser and dropped together with it.
    Analytics::IEventArgsAdjuster* adjuster = nullptr;
    bool failed = false;
    ILogger* logger;
    Action onCommit;
    Action onCancel;
};

// Keeps plain pointers to the sender, the host's factory and the logger, which have to outlive it.
// The host's factory and the logger may be null: events then come without a raiser, or warnings
// are not written.
class CDetectorEventFactory {
public:
    // Throws std::logic_error for a group text that is not made of known group names.
    CDetectorEventFactory(Analytics::IDetector* sender, Analytics::IEventFactory* hostFactory, ILogger* logger,
                          const std::string& detectorsGroup);

    CDetectorEvent RaiseMomentaryEvent(const char* name, std::uint64_t timestamp);
    CDetectorEvent RaisePeriodicalEvent(const char* name, std::uint64_t timestamp);
    bool RaiseTargetList(TargetListHolder& targets);
    bool RaiseHumanBoneTargetList(TargetListHolder& targets);
    CDetectorEvent RaiseLengthyEvent(const char* name, bool begin, std::uint64_t timestamp);

    // A random UUID as 36 lower-case characters.
    static std::string NewUuid();
    const std::string& DetectorsGroup() const { return detectorsGroup; }
    ILogger* Logger() const { return logger; }
    Analytics::IEventFactory* HostFactory() const { return hostFactory; }
    Analytics::IDetector* Sender() const { return sender; }
    // True as soon as a begin is raised, even if it is not committed yet.
    bool IsActive(const std::string& name) const { return activeEvents.count(name) != 0; }

private:
    struct ActiveEventInfo {
        // False while a begin or an end is waiting for its outcome, true while the event is open
        // between the two.
        bool committed = false;
        std::string uuid;
    };
    bool raiseList(const char* eventName, TargetListHolder& targets);
    void warn(unsigned line, const char* function, const char* text);
    CDetectorEvent::Action action(const std::string& name, bool begin, bool commit);

    Analytics::IEventFactory* hostFactory;
    Analytics::IDetector* sender;
    ILogger* logger;
    // No lock guards this map, so lengthy raises and the settling of their events must not overlap
    // between threads.
    std::map<std::string, ActiveEventInfo> activeEvents;
    std::string detectorsGroup;
};

// One begin and its end under a single UUID, made once in the constructor. Unlike
// RaiseLengthyEvent it keeps its own state instead of an entry in the factory, and a begin still
// open at destruction is ended there.
class CLengthyDetectorEventRaiser {
public:
    // RaisingBegin and RaisingEnd last only while an event is unsettled, and they are the states
    // exchangeState waits out. Log messages show the numbers, from 0 for Idle to 6 for MovedFrom.
    enum LengthyState : std::int32_t { Idle, RaisingBegin, Begun, RaisingEnd, Ended, Destroyed, MovedFrom };

    CLengthyDetectorEventRaiser(CDetectorEventFactory& factory, const char* eventName);
    // Waits for a raise in flight on another thread to be committed or cancelled.
    CLengthyDetectorEventRaiser(CLengthyDetectorEventRaiser&& other);
    CLengthyDetectorEventRaiser& operator=(CLengthyDetectorEventRaiser&&) = delete;
    ~CLengthyDetectorEventRaiser();

    CDetectorEvent RaiseBegin(std::uint64_t timestamp);
    CDetectorEvent RaiseEnd(std::uint64_t timestamp);
    LengthyState State() const { return state.load(); }

private:
    // The raise settles with either action; the waiting side is woken.
    struct Settler {
        std::mutex lock;
        std::condition_variable settled;
    };
    void setState(LengthyState expected, LengthyState next, const char* during);
    LengthyState exchangeState(LengthyState next);
    CDetectorEvent raise(std::uint64_t timestamp, bool begin);
    [[noreturn]] void fail(const std::string& text);

    // The factory must outlive this object, since even the destructor may ask it for the host's
    // factory and the sender.
    CDetectorEventFactory* factory;
    std::string eventName;
    std::string uuid;
    // Atomic so that State can read it without the lock; setState and exchangeState change it
    // under the settler's lock, so a waiting thread cannot miss the change.
    std::atomic<LengthyState> state{Idle};
    std::string detectorsGroup;
    std::shared_ptr<Settler> settler = std::make_shared<Settler>();
};

} // namespace Framework
} // namespace QRN8
