// Target lists the host hands to its detectors, and the typed property store
// that targets and visual elements share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/variant.hpp>

#include "TargetContracts.h"

namespace QRN8 {
namespace VisualPrimitives {

using PropertyValue = boost::variant<std::string, std::int32_t, bool, double>;
using PropertyMap = std::map<std::string, PropertyValue>;

template <class Base> class PropertiesGetterImpl : public Base {
public:
    PropertiesGetterImpl() = default;
    explicit PropertiesGetterImpl(PropertyMap properties) : properties(std::move(properties)) {}
    PropertiesGetterImpl(const PropertiesGetterImpl&) = delete;
    PropertiesGetterImpl& operator=(const PropertiesGetterImpl&) = delete;

    std::int32_t GetValue(const char* name, char* buffer, std::uint32_t* size) const override {
        if (!size || !name)
            return RESULT_INVALID_PARAMETERS;
        auto found = properties.find(name);
        if (found == properties.end())
            return RESULT_NO_SUCH_PROPERTY;
        const auto* text = boost::get<std::string>(&found->second);
        if (!text)
            return RESULT_WRONG_TYPE;
        std::uint32_t needed = static_cast<std::uint32_t>(text->size()) + 1;
        std::int32_t result = RESULT_BUFFER_TOO_SMALL;
        if (*size >= needed && buffer) {
            text->copy(buffer, text->size());
            buffer[text->size()] = '\0';
            result = RESULT_OK;
        }
        *size = needed;
        return result;
    }
    std::int32_t GetValue(const char* name, std::int32_t* value) const override { return typed(name, value); }
    std::int32_t GetValue(const char* name, bool* value) const override { return typed(name, value); }
    std::int32_t GetValue(const char* name, double* value) const override { return typed(name, value); }

    PropertyMap properties;

private:
    template <class T> std::int32_t typed(const char* name, T* value) const {
        if (!value || !name)
            return RESULT_INVALID_PARAMETERS;
        auto found = properties.find(name);
        if (found == properties.end())
            return RESULT_NO_SUCH_PROPERTY;
        const T* stored = boost::get<T>(&found->second);
        if (!stored)
            return RESULT_WRONG_TYPE;
        *value = *stored;
        return RESULT_OK;
    }
};

// Cursor one past the element last passed; at the start after creation, Reset and add.
template <class Contract, class Element> class EnumeratorImpl : public Contract {
public:
    bool MoveNext() override {
        if (cursor >= items.size())
            return false;
        ++cursor;
        return true;
    }
    Element* current() const { return cursor == 0 ? nullptr : items[cursor - 1].get(); }
    void Reset() override { cursor = 0; }
    void add(std::shared_ptr<Element> item) {
        items.push_back(std::move(item));
        cursor = 0;
    }

    std::vector<std::shared_ptr<Element>> items;
    std::size_t cursor = 0;
};

} // namespace VisualPrimitives

namespace Framework {

class TargetAdjuster : public VisualPrimitives::PropertiesGetterImpl<Analytics::ITargetAdjuster> {
public:
    explicit TargetAdjuster(std::uint32_t id) : id(id) {}

    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    std::uint32_t GetId() override { return id; }
    std::int32_t GetState(Analytics::ETargetState* out) override;
    std::int32_t GetGeometry(RectangleF* out) override;
    std::int32_t SetState(Analytics::ETargetState value) override;
    std::int32_t SetRectangle(const RectangleF* value) override;
    std::int32_t SetValue(const char* name, bool value) override { return store(name, value); }
    std::int32_t SetValue(const char* name, std::int32_t value) override { return store(name, value); }
    std::int32_t SetValue(const char* name, double value) override { return store(name, value); }
    std::int32_t SetValue(const char* name, const char* value) override {
        return value ? store(name, std::string(value)) : RESULT_INVALID_PARAMETERS;
    }

    bool hasState = false;
    Analytics::ETargetState state = Analytics::NORMAL;
    bool hasRectangle = false;
    RectangleF rectangle;
    const std::uint32_t id;

private:
    std::int32_t store(const char* name, VisualPrimitives::PropertyValue value);
};

class TargetEnumeratorAdjuster
    : public VisualPrimitives::EnumeratorImpl<Analytics::ITargetEnumeratorAdjuster, TargetAdjuster> {
public:
    explicit TargetEnumeratorAdjuster(std::uint64_t timeStamp) : timeStamp(timeStamp) {}
    TargetEnumeratorAdjuster(const TargetEnumeratorAdjuster&) = delete;
    TargetEnumeratorAdjuster& operator=(const TargetEnumeratorAdjuster&) = delete;

    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    std::uint64_t GetTimestamp() override { return timeStamp; }
    const char* GetFormatName() override { return "TargetList"; }
    std::int32_t GetBufferType() override { return 7; }
    void Destroy() override { delete this; }
    Analytics::ITarget* GetCurrent() override { return current(); }
    Analytics::ITargetAdjuster* AddTarget(std::uint32_t id) override;

    const std::uint64_t timeStamp;
};

} // namespace Framework

// A value of a rectangle inside [0, 1]; NaN and infinities are refused.
bool inUnitRange(double value);

} // namespace QRN8
