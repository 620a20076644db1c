// The statistics sink a host may give to the components it runs: they create
// metrics on it, tag and set them, and push them once per period. No component
// of the system implements it; what the sink does with the values is its own.
#pragma once

#include <cstdint>

#include "Contract.h"

namespace QRN8 {
namespace Statistics {

// One named series; created by the sink, destroyed by its user.
struct IMetric {
    virtual void Destroy() = 0;
    virtual void SetDoubleValue(double value) = 0;
    virtual void SetUInt32Value(std::uint32_t value) = 0;
    virtual void SetInt64Value(std::int64_t value) = 0;
    virtual void AddTag(const char* name, const char* value) = 0;

protected:
    ~IMetric() = default;
};

struct ISink : IContract {
    // periodMs is how often the user intends to push the metric.
    virtual IMetric* CreateMetric(const char* name, std::uint32_t periodMs) = 0;
    virtual void PushMetric(IMetric* metric, int count) = 0;
};

} // namespace Statistics
} // namespace QRN8
