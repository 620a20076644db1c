// The parts of a host's target list that a detector only writes to: the list
// enumerates nothing, and its targets answer every read with 5.
#pragma once

#include <cstdint>

#include "AnalyticsContracts.h"

namespace AnalyticsTest {

class AddOnlyTarget : public QRN8::Analytics::ITargetAdjuster {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    long GetValue(const char*, char*, unsigned int*) const override { return 5; }
    long GetValue(const char*, int*) const override { return 5; }
    long GetValue(const char*, bool*) const override { return 5; }
    long GetValue(const char*, double*) const override { return 5; }
};

class AddOnlyTargetList : public QRN8::Analytics::ITargetEnumeratorAdjuster {
public:
    explicit AddOnlyTargetList(std::uint64_t time) : time_(time) {}
    std::uint64_t GetTimeStamp() override { return time_; }
    QRN8::MFF::BufferTypes GetBufferType() override { return QRN8::MFF::BUFFER_AUDIO_MPEG; }
    void Destroy() override { delete this; }
    bool MoveNext() override { return false; }
    QRN8::Analytics::ITarget* GetCurrent() override { return nullptr; }
    void Reset() override {}

private:
    std::uint64_t time_;
};

} // namespace AnalyticsTest
