// Detector events raised through the host's event factory: momentary,
// periodical and two-phase ones, each handed out as a shared EventRaiser that
// commits the event when its last copy goes (or cancels it when an argument was
// refused). A two-phase occurrence, keyed by (name, sub-name), gets a fresh
// UUID at its begin and keeps it until its end or reset. No locks: one thread
// at a time uses a factory.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>
#include <boost/variant.hpp>

#include "AnalyticsContracts.h"
#include "ILogger.h"

namespace QRN8 {
namespace Utility {

// A version-4 UUID from the system's random source, lowercase 8-4-4-4-12;
// throws std::runtime_error when the source fails.
LANBASE_API std::string makeUuid();

namespace Detector {

class LANBASE_API EventRaiser {
public:
    typedef boost::variant<int, double, bool, const char*, std::string, IRectangleEnumerator*, IMask*,
                           IPolylineEnumerator*, MFF::IMultimediaBuffer*>
        Value;

    // Throws std::runtime_error "no raiser" for null, and "corrupted raiser"
    // (after cancelling it) for a raiser without an argument adjuster.
    explicit EventRaiser(Analytics::IDetectorEventRaiser* raiser);
    EventRaiser(const EventRaiser&) = delete;
    EventRaiser& operator=(const EventRaiser&) = delete;
    // Commit, or Cancel after a refused argument; nothing once finished.
    virtual ~EventRaiser();

    // The host's result; a refusal cancels the event.
    long set(const std::string& name, const Value& value);

protected:
    long validate(long result);
    // For an owner that ends the host raiser itself.
    void finish();
    bool committing() const { return commit_; }
    Analytics::IDetectorEventRaiser* hostRaiser() const { return raiser_; }

private:
    friend class VexaEventRaiserWrapper;

    Analytics::IDetectorEventRaiser* raiser_;
    Analytics::IEventArgsAdjuster* adjuster_;
    bool commit_ = true;
    bool finished_ = false;
};

typedef boost::shared_ptr<EventRaiser> EventRaiserPtr;

class LANBASE_API EventFactory {
public:
    // The host factory is required; the logger may be null.
    EventFactory(Analytics::IDetector* sender, Analytics::IEventFactory* hostFactory, ILogger* logger);
    EventFactory(const EventFactory&) = delete;
    EventFactory& operator=(const EventFactory&) = delete;
    // Ends nothing: call reset first to close open occurrences.
    ~EventFactory();

    ILogger* getLogger() const { return logger_; }

    // Empty when the host gave no event.
    EventRaiserPtr RaiseImmediateEvent(const std::string& name, std::uint64_t time, const std::string& group);
    EventRaiserPtr RaisePeriodicalEvent(const std::string& name, std::uint64_t time, const std::string& group);
    // Empty also for the begin of an open occurrence and the end of one not open.
    EventRaiserPtr RaiseTwoPhaseEvent(const std::string& name, bool begin, std::uint64_t time,
                                      const std::string& subName, const std::string& group);
    // Ends every open occurrence at the current time; never throws. An entry
    // leaves only once its end is committed, so after a refusal (logged) a later
    // reset repeats only the ends not yet delivered.
    void reset();
    // Reaches the host no more: raises give nothing and a reset in progress stops,
    // for a channel the host destroyed from inside one of its raises.
    void detach() { host_ = nullptr; }

protected:
    typedef std::pair<std::string, std::string> Key;
    typedef std::map<Key, std::string> OpenEvents;

    // Records the begin; the UUID, or empty when the key is already open.
    std::string open(const Key& key);
    // Removes the key; its UUID, or empty when it is not open.
    std::string close(const Key& key);
    Analytics::IDetectorEventRaiser* begin(const std::string& name, std::uint64_t time, unsigned int phase);
    static void setIdentity(EventRaiser& raiser, const std::string& uuid, const std::string& subName,
                            const std::string& group);
    static std::string displayName(const Key& key);

    OpenEvents& openEvents() { return open_; }

private:
    Analytics::IDetector* sender_;
    Analytics::IEventFactory* host_;
    OpenEvents open_;
    ILogger* logger_;
};

// The end (or begin) event of a two-phase occurrence and the repeated begins of
// the occurrences still open; on release the main event goes first.
class LANBASE_API VexaEventRaiserWrapper : public EventRaiser {
public:
    explicit VexaEventRaiserWrapper(Analytics::IDetectorEventRaiser* raiser);
    ~VexaEventRaiserWrapper() override;

    void addEvent(EventRaiserPtr event);

private:
    std::set<EventRaiserPtr> further_;
};

// For hosts that need every open occurrence repeated after each end.
class LANBASE_API VexaEventFactory : public EventFactory {
public:
    VexaEventFactory(Analytics::IDetector* sender, Analytics::IEventFactory* hostFactory, ILogger* logger);
    ~VexaEventFactory();

    boost::shared_ptr<VexaEventRaiserWrapper> RaiseTwoPhaseEvent(const std::string& name, bool begin,
                                                                 std::uint64_t time, const std::string& subName,
                                                                 const std::string& group);
};

} // namespace Detector
} // namespace Utility
} // namespace QRN8
