// The host's target lists: a driver fills one through the analytics contracts
// (AddTarget, then state, rectangle and named properties) and hands it on as a
// media buffer; whoever ends up holding it releases it, targets included, with
// Destroy. One thread at a time uses a list.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include <boost/optional.hpp>
#include <boost/variant.hpp>

#include "AnalyticsContracts.h"

namespace QRN8 {
namespace Grabber_3_0 {

class TargetAdjuster : public Analytics::ITargetAdjuster {
public:
    explicit TargetAdjuster(unsigned int id) : id_(id) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    long GetValue(const char* name, char* buffer, unsigned int* size) const override;
    long GetValue(const char* name, int* value) const override;
    long GetValue(const char* name, bool* value) const override;
    long GetValue(const char* name, double* value) const override;
    unsigned int GetId() const override { return id_; }
    long GetState(Analytics::ETargetState* state) const override;
    long GetRectangle(RectangleF* rectangle) const override;
    long SetState(Analytics::ETargetState state) override;
    long SetRectangle(const RectangleF& rectangle) override;

    // A name keeps its first value, whatever the type of a later one.
    long SetValue(const char* name, const char* value) override;
    long SetValue(const char* name, double value) override;
    long SetValue(const char* name, int value) override;
    long SetValue(const char* name, bool value) override;

private:
    typedef boost::variant<int, double, bool, std::string> Value;

    template <class T> long read(const char* name, T* value) const;
    long add(const char* name, const Value& value);

    unsigned int id_;
    Analytics::ETargetState state_ = Analytics::TARGET_STATE_NORMAL;
    boost::optional<RectangleF> rectangle_;
    std::map<std::string, Value> properties_;
};

class TargetEnumeratorAdjuster : public Analytics::ITargetEnumeratorAdjuster {
public:
    explicit TargetEnumeratorAdjuster(std::uint64_t timeStamp) : timeStamp_(timeStamp) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    std::uint64_t GetTimeStamp() override { return timeStamp_; }
    const char* GetName() override { return "TargetEnumeratorAdjuster"; }
    MFF::BufferTypes GetBufferType() override { return MFF::BUFFER_AUDIO_MPEG; }
    void Destroy() override { delete this; }
    bool MoveNext() override;
    Analytics::ITarget* GetCurrent() override;
    void Reset() override { passed_ = 0; }
    Analytics::ITargetAdjuster* AddTarget(unsigned int id) override;

private:
    std::uint64_t timeStamp_;
    std::deque<TargetAdjuster> targets_; // records never move once added
    std::size_t passed_ = 0;
};

} // namespace Grabber_3_0
} // namespace QRN8
