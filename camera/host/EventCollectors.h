// Collectors of an event's arguments: they read the target list a detector
// hands over and keep the metadata objects made from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "EventContracts.h"

class BaseEventArgsAdjuster : public QRN8::Analytics::IEventArgsAdjuster {
public:
    BaseEventArgsAdjuster(std::string eventName, std::uint64_t timeStamp)
        : eventName(std::move(eventName)), timeStamp(timeStamp) {}

    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    std::int32_t SetValue(const char*, bool) override { return QRN8::RESULT_OK; }
    std::int32_t SetValue(const char*, std::int32_t) override { return QRN8::RESULT_OK; }
    std::int32_t SetValue(const char*, double) override { return QRN8::RESULT_OK; }
    std::int32_t SetValue(const char*, const char*) override { return QRN8::RESULT_OK; }
    std::int32_t SetRectangleArray(const char*, QRN8::IRectangleEnumerator*) override {
        return QRN8::RESULT_INVALID_PARAMETERS;
    }
    std::int32_t SetMask(const char*, QRN8::IMask*) override { return QRN8::RESULT_INVALID_PARAMETERS; }
    std::int32_t SetPolylineArray(const char*, QRN8::IPolylineEnumerator*) override {
        return QRN8::RESULT_INVALID_PARAMETERS;
    }
    std::int32_t SetMultimediaBuffer(const char* name, QRN8::MFF::IMultimediaBuffer* buffer) override;
    std::int32_t SetUInt64Value(std::uint64_t) override { return QRN8::RESULT_INVALID_PARAMETERS; }

    virtual std::int32_t processTarget(QRN8::Analytics::ITarget* target) = 0;

    const std::string eventName;
    std::vector<Json::Value> objects;
    const std::uint64_t timeStamp;

private:
    std::int32_t walk(QRN8::Analytics::ITargetEnumerator* targets);
};

class AppDataArgsAdjuster : public BaseEventArgsAdjuster {
public:
    using BaseEventArgsAdjuster::BaseEventArgsAdjuster;
    std::int32_t processTarget(QRN8::Analytics::ITarget* target) override;

private:
    std::int32_t setRectangle(std::uint32_t id, const QRN8::RectangleF& rectangle);
};

class BoneEventArgsAdjuster : public BaseEventArgsAdjuster {
public:
    BoneEventArgsAdjuster(std::string eventName, std::uint64_t timeStamp);
    std::int32_t processTarget(QRN8::Analytics::ITarget* target) override;

    const std::vector<std::string> keyPointNames;
};

// The metadata text of a document: one line, reals with 3 significant digits.
std::string WriteMetadata(const Json::Value& document);
