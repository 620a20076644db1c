// A channel's admission bound and its counts of successes, failures and
// refusals, reported once per statistics period; and the token that settles one
// admitted request exactly once.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <utility>

#include "QrnCvExport.h"

namespace QRN8 {
namespace Statistics {
struct ISink;
struct IMetric;
} // namespace Statistics
} // namespace QRN8

namespace InferenceHub {

using StatTags = std::initializer_list<std::pair<const char*, const char*>>;

class QRNCV_API IChannelState {
public:
    virtual ~IChannelState() = default;
    virtual void CollectStats(double factor) = 0;
    virtual void PushStats() const = 0;
    virtual void Print(std::ostream& out) const = 0;
    virtual void OnInferenceFailed() = 0;
    virtual bool TryStartInference() = 0;
    virtual void CollectStatsLocked(double factor) = 0;
};

class InferenceCounter;

class QRNCV_API GenericChannelState : public IChannelState {
public:
    // The tag texts are read during the call only.
    GenericChannelState(unsigned maxQueueLength, QRN8::Statistics::ISink* sink, std::chrono::milliseconds period,
                        std::initializer_list<std::pair<const char*, const char*>> tags);
    GenericChannelState(const GenericChannelState&) = delete;
    GenericChannelState& operator=(const GenericChannelState&) = delete;
    ~GenericChannelState() override;

    void CollectStats(double factor) override;
    void PushStats() const override;
    void Print(std::ostream& out) const override;
    void OnInferenceFailed() override;
    bool TryStartInference() override;
    void CollectStatsLocked(double factor) override;
    // The caller holds the lock (InferenceCounter::OnInferenceSucceeded does).
    void OnInferenceSucceededLocked();

private:
    friend class InferenceCounter;
    void destroyMetrics();

    std::uint32_t maxQueueLength_;
    std::uint32_t inFlight_ = 0;
    std::uint64_t reportedErrors_ = 0;
    double rejectRate_ = 0;
    double ips_ = 0;
    std::uint32_t reportedQueueLength_ = 0;
    std::uint64_t errors_ = 0;
    std::uint32_t rejected_ = 0;
    std::uint32_t succeeded_ = 0;
    QRN8::Statistics::IMetric* ipsMetric_ = nullptr;
    QRN8::Statistics::IMetric* errorsMetric_ = nullptr;
    QRN8::Statistics::IMetric* rejectRateMetric_ = nullptr;
    QRN8::Statistics::IMetric* queueLengthMetric_ = nullptr;
    std::mutex lock_;
    QRN8::Statistics::ISink* sink_;
};

// One admitted request's claim on its channel state. Dropped unsettled it counts
// a failure; moved from, it holds nothing.
class InferenceCounter {
public:
    InferenceCounter() = default;
    explicit InferenceCounter(std::shared_ptr<IChannelState> state) : state_(std::move(state)) {}
    InferenceCounter(InferenceCounter&& other) noexcept : state_(std::move(other.state_)) {}
    InferenceCounter& operator=(InferenceCounter&& other) noexcept {
        if (this != &other) {
            settleAsFailure();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    InferenceCounter(const InferenceCounter&) = delete;
    InferenceCounter& operator=(const InferenceCounter&) = delete;
    ~InferenceCounter() { settleAsFailure(); }

    bool holdsState() const { return state_ != nullptr; }

    // The token must hold a state; it is empty afterwards.
    template <class State> void OnInferenceSucceeded() {
        std::shared_ptr<IChannelState> state = std::move(state_);
        auto& concrete = static_cast<State&>(*state);
        std::lock_guard<std::mutex> guard(concrete.lock_);
        concrete.OnInferenceSucceededLocked();
    }

private:
    void settleAsFailure() {
        if (auto state = std::move(state_))
            state->OnInferenceFailed();
    }

    std::shared_ptr<IChannelState> state_;
};

} // namespace InferenceHub
