// A host event factory for tests: it records every event raised through it,
// with the arguments set and the target list handed over, and can refuse.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "EventContracts.h"

namespace FrameworkTest {

struct RaisedEvent {
    std::string name;
    std::uint64_t timestamp = 0;
    std::uint32_t phase = 0;         // 0 for periodical
    std::vector<std::string> values; // "name=value"
    std::shared_ptr<QRN8::Analytics::ITargetEnumerator> list;
    bool committed = false;
    bool cancelled = false;
};

class RecordingEventFactory : public QRN8::Analytics::IEventFactory {
public:
    bool refuse = false;                // every raise gets no raiser
    bool noAdjuster = false;            // raisers give no adjuster
    std::set<std::string> failingNames; // setters of these names return 1

    const void* QueryConstContract(const char* typeName) const override {
        return QRN8::isContractKey<QRN8::IContract>(typeName) ||
                       QRN8::isContractKey<QRN8::Analytics::IEventFactory>(typeName)
                   ? this
                   : nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD

    QRN8::Analytics::IDetectorEventRaiser*
    BeginOccasionalEventRaising(IContract*, const char* name, std::uint64_t timestamp, std::uint32_t phase) override {
        return start(name, timestamp, phase);
    }
    QRN8::Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract*, const char* name,
                                                                       std::uint64_t timestamp) override {
        return start(name, timestamp, 0);
    }

    std::vector<RaisedEvent> events() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<RaisedEvent> copy;
        for (const auto& e : raised)
            copy.push_back(*e);
        return copy;
    }
    std::size_t raises() {
        std::lock_guard<std::mutex> guard(lock);
        return raised.size();
    }

private:
    struct Raiser : QRN8::Analytics::IDetectorEventRaiser, QRN8::Analytics::IEventArgsAdjuster {
        Raiser(RecordingEventFactory& owner, RaisedEvent& event) : owner(owner), event(event) {}
        const void* QueryConstContract(const char*) const override { return nullptr; }
        void* QueryContract(const char*) override { return nullptr; }
        std::uint64_t GetTimeStamp() override { return event.timestamp; }
        void Commit() override {
            {
                std::lock_guard<std::mutex> guard(owner.lock);
                event.committed = true;
            }
            delete this;
        }
        void Cancel() override {
            {
                std::lock_guard<std::mutex> guard(owner.lock);
                event.cancelled = true;
            }
            delete this;
        }
        QRN8::Analytics::IEventArgsAdjuster* GetEventArgsAdjuster() override {
            return owner.noAdjuster ? nullptr : this;
        }
        std::int32_t note(const char* name, const std::string& value) {
            std::lock_guard<std::mutex> guard(owner.lock);
            event.values.push_back(std::string(name) + "=" + value);
            return owner.failingNames.count(name) ? 1 : 0;
        }
        std::int32_t SetValue(const char* n, bool v) override { return note(n, v ? "true" : "false"); }
        std::int32_t SetValue(const char* n, std::int32_t v) override { return note(n, std::to_string(v)); }
        std::int32_t SetValue(const char* n, double v) override { return note(n, std::to_string(v)); }
        std::int32_t SetValue(const char* n, const char* v) override { return note(n, v); }
        std::int32_t SetRectangleArray(const char* n, QRN8::IRectangleEnumerator*) override { return note(n, ""); }
        std::int32_t SetMask(const char* n, QRN8::IMask*) override { return note(n, ""); }
        std::int32_t SetPolylineArray(const char* n, QRN8::IPolylineEnumerator*) override { return note(n, ""); }
        std::int32_t SetMultimediaBuffer(const char* n, QRN8::MFF::IMultimediaBuffer* buffer) override {
            {
                std::lock_guard<std::mutex> guard(owner.lock);
                event.list.reset(static_cast<QRN8::Analytics::ITargetEnumerator*>(buffer),
                                 [](QRN8::Analytics::ITargetEnumerator* b) { b->Destroy(); });
            }
            return note(n, "buffer");
        }
        std::int32_t SetUInt64Value(std::uint64_t v) override { return note("uint64", std::to_string(v)); }

        RecordingEventFactory& owner;
        RaisedEvent& event;
    };

    QRN8::Analytics::IDetectorEventRaiser* start(const char* name, std::uint64_t timestamp, std::uint32_t phase) {
        std::lock_guard<std::mutex> guard(lock);
        raised.push_back(std::make_unique<RaisedEvent>());
        raised.back()->name = name ? name : "";
        raised.back()->timestamp = timestamp;
        raised.back()->phase = phase;
        if (refuse)
            return nullptr;
        return new Raiser(*this, *raised.back());
    }

    std::mutex lock;
    std::vector<std::unique_ptr<RaisedEvent>> raised;
};

} // namespace FrameworkTest
