// A host that records what a detector raises: every event with its name,
// phase, time and arguments, and the order in which events were created and
// ended. It can refuse a raise, hand out a raiser without adjuster, or refuse
// an argument by name. Its target enumerator factory keeps plain lists.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AddOnlyTargets.h"
#include "AnalyticsContracts.h"
#include "DriverModule.h"
#include "FramelessTargetFactory.h"

namespace AnalyticsTest {

using namespace QRN8;

// A detector that stands for the sender of events and lists; it answers no contract.
struct Sender : Analytics::IDetector {
    // Every query is answered with null, so code handed a Sender can use it as an identity but
    // gets no interface from it.
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    // Does nothing, so a Sender may be a local or a member of a test and still be given to code
    // that calls Destroy.
    void Destroy() override {}
};

struct TargetRecord {
    unsigned int id = 0;
    Analytics::ETargetState state = Analytics::TARGET_STATE_NORMAL;
    RectangleF area;
    std::map<std::string, std::string> values; // type letter and text: "i5", "d0.5", "b1", "sabc"
};

// A target list as the host keeps it.
class FakeTargets : public AddOnlyTargetList {
public:
    // Writes straight through to a TargetRecord owned by the list, so records() shows a change as
    // soon as the setter returns.
    class Target : public AddOnlyTarget {
    public:
        explicit Target(TargetRecord& record, bool refuseState) : record_(record), refuseState_(refuseState) {}
        unsigned int GetId() const override { return record_.id; }
        long GetState(Analytics::ETargetState* state) const override {
            *state = record_.state;
            return 0;
        }
        long GetRectangle(RectangleF* rectangle) const override {
            *rectangle = record_.area;
            return 0;
        }
        // A refused state is stored all the same; the caller just gets 6 instead of 0. A test can
        // thus check both what was sent and how the refusal was taken.
        long SetState(Analytics::ETargetState state) override {
            record_.state = state;
            return refuseState_ ? 6 : 0;
        }
        long SetRectangle(const RectangleF& rectangle) override {
            record_.area = rectangle;
            return 0;
        }
        // The first letter tells which overload was called: the int 5 is kept as "i5", the double
        // 0.5 as "d0.500000", since std::to_string prints six decimals. The text must not be null,
        // as a std::string is built from it.
        long SetValue(const char* name, const char* value) override { return put(name, "s" + std::string(value)); }
        long SetValue(const char* name, double value) override { return put(name, "d" + std::to_string(value)); }
        long SetValue(const char* name, int value) override { return put(name, "i" + std::to_string(value)); }
        long SetValue(const char* name, bool value) override { return put(name, value ? "b1" : "b0"); }

    private:
        // A name set twice keeps its last value.
        long put(const char* name, const std::string& value) {
            record_.values[name] = value;
            return 0;
        }
        TargetRecord& record_;
        bool refuseState_;
    };

    // `alive` belongs to the factory and is written again in the destructor, so it must outlive
    // the list. The refused ids are a copy: changing the factory's set later does not affect a
    // list already made.
    FakeTargets(std::uint64_t time, int* alive, std::set<unsigned int> refused)
        : AddOnlyTargetList(time), alive_(alive), refused_(std::move(refused)) {
        ++*alive_;
    }
    ~FakeTargets() override { --*alive_; }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return answerContracts<
            ContractsAs<Analytics::ITargetEnumerator, Analytics::ITargetEnumerator, MFF::IMultimediaBuffer>>(this,
                                                                                                             name);
    }
    const char* GetName() override { return "FakeTargets"; }
    // Adds a new record on each call, even for an id already in the list. The pointer returned
    // stays owned by the list and is valid as long as the list is.
    Analytics::ITargetAdjuster* AddTarget(unsigned int id) override {
        records_.emplace_back(new TargetRecord);
        records_.back()->id = id;
        targets_.emplace_back(new Target(*records_.back(), refused_.count(id) != 0));
        return targets_.back().get();
    }

    // Copies the records themselves, so the result outlives the list and does not follow later
    // changes to it.
    std::vector<TargetRecord> records() const {
        std::vector<TargetRecord> out;
        for (const auto& record : records_)
            out.push_back(*record);
        return out;
    }

private:
    int* alive_;
    std::set<unsigned int> refused_;
    // Held by pointer so that a record keeps its address when the vector grows: each Target refers
    // to its record.
    std::vector<std::unique_ptr<TargetRecord>> records_;
    std::vector<std::unique_ptr<Target>> targets_;
};

// Makes FakeTargets lists and offers itself as a service. A list goes out through
// AllocateTargetEnumerator and comes back, filled, through take(), which keeps it for the
// destructor to destroy. `alive` counts the lists that exist, so a test can tell whether a list
// was dropped without being destroyed.
class FakeTargetFactory : public Analytics::FramelessTargetFactory, public PLUGIN::IServiceProvider {
public:
    // The lists lower `alive` as they go, which works here because members outlive the
    // destructor's body.
    ~FakeTargetFactory() override {
        for (FakeTargets* list : kept)
            list->Destroy();
    }
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    Analytics::ITargetEnumeratorAdjuster* AllocateTargetEnumerator(std::uint64_t time) override {
        if (refuse)
            return nullptr;
        return new FakeTargets(time, &alive, refusedStates);
    }
    void* GetService(const char* name) override {
        // The cast picks the interface's own base before the pointer becomes void*. With several
        // bases, `this` alone could give an address that the caller would misread.
        return offer && isContractKey<Analytics::ITargetEnumeratorFactory>(name)
                   ? static_cast<Analytics::ITargetEnumeratorFactory*>(this)
                   : nullptr;
    }

    // A report as the list built it; the list is kept until the factory goes.
    std::vector<TargetRecord> take(Analytics::ITargetEnumerator* list) {
        if (list == nullptr)
            return {};
        // The cast is unchecked: the list must be one this factory allocated. Hand over each list
        // once, as each entry in `kept` gets its own Destroy.
        auto* targets = static_cast<FakeTargets*>(list);
        kept.push_back(targets);
        return targets->records();
    }

    // Makes AllocateTargetEnumerator return null, while GetService still offers the factory;
    // clearing `offer` withholds the factory itself.
    bool refuse = false;
    bool offer = true;
    std::set<unsigned int> refusedStates;
    int alive = 0;
    std::vector<FakeTargets*> kept;
};

struct EventRecord {
    std::string name;
    unsigned int phase = 0; // 1 begin, 2 end, 3 momentary, 0 periodical
    std::uint64_t time = 0;
    // Kept for comparing addresses; the host does not call it.
    const IContract* sender = nullptr;
    std::map<std::string, std::string> args;
    // Every set in turn, repeats included, while `args` holds one value for each name.
    std::vector<std::string> argOrder;
    // Stays empty while the event is open.
    std::string end; // "commit" or "cancel"
    MFF::IMultimediaBuffer* buffer = nullptr;
};

// Each raise appends an EventRecord and returns a Raiser that knows its index. The raiser fills in
// the arguments, and its Commit or Cancel notes the end and deletes it. One mutex guards the
// records, so events may be raised on one thread and read on another.
class FakeEventHost : public Analytics::IEventFactory {
public:
    class Raiser : public Analytics::IDetectorEventRaiser, public Analytics::IEventArgsAdjuster {
    public:
        // An index, not a reference to the record: events_ may move its elements when another
        // event begins.
        Raiser(FakeEventHost& host, std::size_t index) : host_(host), index_(index) {}
        QRN8_QUERY_CONTRACT_FORWARD
        const void* QueryConstContract(const char*) const override { return nullptr; }
        std::uint64_t GetTimestamp() override { return 0; }
        // The raiser is deleted inside this call, as in Cancel, so neither it nor its adjuster may
        // be used afterwards.
        void Commit() override { host_.finish(index_, "commit", this); }
        void Cancel() override { host_.finish(index_, "cancel", this); }
        // The adjuster is the raiser itself under another interface, so it needs no release of its
        // own.
        Analytics::IEventArgsAdjuster* GetEventArgsAdjuster() override {
            return host_.noAdjuster ? nullptr : static_cast<Analytics::IEventArgsAdjuster*>(this);
        }
        long SetValue(const char* name, const char* value) override { return put(name, value); }
        long SetValue(const char* name, double value) override { return put(name, std::to_string(value)); }
        long SetValue(const char* name, int value) override { return put(name, std::to_string(value)); }
        long SetValue(const char* name, bool value) override { return put(name, value ? "true" : "false"); }
        // Notes just that rectangles were given; the enumerator is not read. Masks and polylines
        // are treated alike.
        long SetRectangleArray(const char* name, IRectangleEnumerator*) override { return put(name, "rectangles"); }
        long SetMask(const char* name, IMask*) override { return put(name, "mask"); }
        long SetPolylineArray(const char* name, IPolylineEnumerator*) override { return put(name, "polylines"); }
        long SetMultimediaBuffer(const char* name, MFF::IMultimediaBuffer* buffer) override {
            std::lock_guard<std::mutex> guard(host_.lock_);
            host_.events_[index_].buffer = buffer;
            // The lock is already held for the buffer pointer, and std::mutex cannot be taken
            // twice by one thread, so put() would not do here.
            return putLocked(name, "buffer");
        }
        long SetTargetList(const char*, Analytics::ITargetEnumerator*) override { return 0; }

    private:
        long put(const char* name, const std::string& value) {
            std::lock_guard<std::mutex> guard(host_.lock_);
            return putLocked(name, value);
        }
        // The caller holds the lock. A refused argument is recorded too and differs just in the
        // result, 6 instead of 0.
        long putLocked(const char* name, const std::string& value) {
            EventRecord& event = host_.events_[index_];
            event.args[name] = value;
            event.argOrder.push_back(name);
            return host_.refusedArgs.count(name) ? 6 : 0;
        }
        FakeEventHost& host_;
        std::size_t index_;
    };

    // The host takes over the buffers recorded in its events, so a test must not destroy them
    // itself.
    ~FakeEventHost() override {
        for (MFF::IMultimediaBuffer* buffer : buffers())
            buffer->Destroy();
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return isContractKey<Analytics::IEventFactory>(name) ? static_cast<const Analytics::IEventFactory*>(this)
                                                             : nullptr;
    }
    Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* sender, const char* name,
                                                                 std::uint64_t time, unsigned int phase) override {
        return make(sender, name, time, phase);
    }
    Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract* sender, const char* name,
                                                                 std::uint64_t time) override {
        return make(sender, name, time, 0);
    }

    std::vector<EventRecord> events() const {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }
    // Indexes of the events in the order they were committed or cancelled.
    std::vector<std::size_t> endOrder() const {
        std::lock_guard<std::mutex> guard(lock_);
        return endOrder_;
    }
    // Works on a copy of the records, but the pointers are the host's own and are valid until it
    // is destroyed.
    std::vector<MFF::IMultimediaBuffer*> buffers() const {
        std::vector<MFF::IMultimediaBuffer*> out;
        for (const EventRecord& event : events())
            if (event.buffer)
                out.push_back(event.buffer);
        return out;
    }

    // The raise with this index (0 based) gets no raiser.
    std::set<std::size_t> refuseRaise;
    // Read without the lock, so set it before other threads raise events.
    bool noAdjuster = false;
    std::set<std::string> refusedArgs;

private:
    Analytics::IDetectorEventRaiser* make(IContract* sender, const char* name, std::uint64_t time, unsigned int phase) {
        std::lock_guard<std::mutex> guard(lock_);
        // Refused raises are counted too, so attempts and event indexes drift apart: with raise 0
        // refused, the next raise is attempt 1 but its event has index 0.
        const std::size_t attempt = attempts_++;
        if (refuseRaise.count(attempt))
            return nullptr;
        EventRecord event;
        event.name = name;
        event.phase = phase;
        event.time = time;
        event.sender = sender;
        events_.push_back(event);
        return new Raiser(*this, events_.size() - 1);
    }
    void finish(std::size_t index, const char* how, Raiser* raiser) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Appended, not assigned, so the text shows every end that was reported.
            events_[index].end += how;
            endOrder_.push_back(index);
        }
        delete raiser;
    }

    // Mutable because the const readers lock it too.
    mutable std::mutex lock_;
    std::size_t attempts_ = 0;
    std::vector<EventRecord> events_;
    std::vector<std::size_t> endOrder_;
};

} // namespace AnalyticsTest
