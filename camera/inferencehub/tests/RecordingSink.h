// A statistics sink that writes down every call made on it and its metrics.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "StatisticsSink.h"

class RecordingSink : public QRN8::Statistics::ISink {
public:
    std::vector<std::string> calls;

    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }

    QRN8::Statistics::IMetric* CreateMetric(const char* name, std::uint32_t periodMs) override {
        calls.push_back("create " + std::string(name) + " " + std::to_string(periodMs));
        metrics_.push_back(std::make_unique<Metric>(this, name));
        return metrics_.back().get();
    }
    void PushMetric(QRN8::Statistics::IMetric* metric, int count) override {
        calls.push_back("push " + static_cast<Metric*>(metric)->name + " " + std::to_string(count));
    }

private:
    struct Metric : QRN8::Statistics::IMetric {
        Metric(RecordingSink* owner, std::string name) : owner(owner), name(std::move(name)) {}
        void Destroy() override { owner->calls.push_back("destroy " + name); }
        void SetDoubleValue(double value) override { owner->calls.push_back(name + " = " + std::to_string(value)); }
        void SetUInt32Value(std::uint32_t value) override {
            owner->calls.push_back(name + " = u32 " + std::to_string(value));
        }
        void SetInt64Value(std::int64_t value) override {
            owner->calls.push_back(name + " = i64 " + std::to_string(value));
        }
        void AddTag(const char* tag, const char* value) override {
            owner->calls.push_back(name + " tag " + tag + "=" + value);
        }
        RecordingSink* owner;
        std::string name;
    };
    std::vector<std::unique_ptr<Metric>> metrics_;
};
