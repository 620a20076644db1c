#include "ChannelState.h"

#include <ostream>

#include "StatisticsSink.h"

namespace InferenceHub {

GenericChannelState::GenericChannelState(unsigned maxQueueLength, QRN8::Statistics::ISink* sink,
                                         std::chrono::milliseconds period,
                                         std::initializer_list<std::pair<const char*, const char*>> tags)
    : maxQueueLength_(maxQueueLength), sink_(sink) {
    if (!sink_)
        return;
    try {
        const auto periodMs = static_cast<std::uint32_t>(period.count());
        ipsMetric_ = sink_->CreateMetric("ips", periodMs);
        errorsMetric_ = sink_->CreateMetric("errors", periodMs);
        rejectRateMetric_ = sink_->CreateMetric("reject_rate", periodMs);
        queueLengthMetric_ = sink_->CreateMetric("queue_length", periodMs);
        for (const auto& tag : tags)
            for (auto* metric : {ipsMetric_, errorsMetric_, rejectRateMetric_, queueLengthMetric_})
                metric->AddTag(tag.first, tag.second);
    } catch (...) {
        destroyMetrics();
        throw;
    }
}

GenericChannelState::~GenericChannelState() {
    destroyMetrics();
}

void GenericChannelState::destroyMetrics() {
    for (auto** metric : {&queueLengthMetric_, &rejectRateMetric_, &errorsMetric_, &ipsMetric_}) {
        if (*metric)
            (*metric)->Destroy();
        *metric = nullptr;
    }
}

bool GenericChannelState::TryStartInference() {
    std::lock_guard<std::mutex> guard(lock_);
    if (inFlight_ < maxQueueLength_) {
        ++inFlight_;
        return true;
    }
    ++rejected_;
    return false;
}

void GenericChannelState::OnInferenceSucceededLocked() {
    --inFlight_;
    ++succeeded_;
}

void GenericChannelState::OnInferenceFailed() {
    std::lock_guard<std::mutex> guard(lock_);
    ++errors_;
    --inFlight_;
}

void GenericChannelState::CollectStats(double factor) {
    std::lock_guard<std::mutex> guard(lock_);
    CollectStatsLocked(factor);
}

void GenericChannelState::CollectStatsLocked(double factor) {
    rejectRate_ = static_cast<double>(rejected_) * factor;
    ips_ = static_cast<double>(succeeded_) * factor;
    rejected_ = 0;
    succeeded_ = 0;
    reportedErrors_ = errors_;
    reportedQueueLength_ = inFlight_;
}

void GenericChannelState::PushStats() const {
    if (!sink_)
        return;
    ipsMetric_->SetDoubleValue(ips_);
    sink_->PushMetric(ipsMetric_, 1);
    errorsMetric_->SetInt64Value(static_cast<std::int64_t>(reportedErrors_));
    sink_->PushMetric(errorsMetric_, 1);
    rejectRateMetric_->SetDoubleValue(rejectRate_);
    sink_->PushMetric(rejectRateMetric_, 1);
    queueLengthMetric_->SetUInt32Value(reportedQueueLength_);
    sink_->PushMetric(queueLengthMetric_, 1);
}

void GenericChannelState::Print(std::ostream& out) const {
    out << "ips"
        << ": " << ips_ << "; "
        << "reject_rate"
        << ": " << rejectRate_ << "; "
        << "queue_length"
        << ": " << reportedQueueLength_ << " of " << maxQueueLength_ << "; "
        << "errors"
        << ": " << reportedErrors_;
}

} // namespace InferenceHub
