// Rectangles, polylines and masks parsed from their configuration texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VisualContracts.h"
#include "host/Targets.h"

namespace QRN8 {
namespace VisualPrimitives {

class Rectangle : public IRectangle, public PropertiesGetterImpl<IPropertiesGetter> {
public:
    Rectangle(PropertyMap properties, RectangleF rectangle)
        : PropertiesGetterImpl(std::move(properties)), rectangle(rectangle) {}
    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    RectangleF GetRectangle() override { return rectangle; }

    const RectangleF rectangle;
};

class Polyline : public IPolyline, public PropertiesGetterImpl<IPropertiesGetter> {
public:
    Polyline(PropertyMap properties, ENormalDirection direction, bool closed, std::vector<PointF> points)
        : PropertiesGetterImpl(std::move(properties)), direction(direction), closed(closed), points(std::move(points)) {
    }
    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    bool MoveNext() override;
    PointF GetCurrent() override;
    void Reset() override { cursor = 0; }
    ENormalDirection GetNormalDirection() override { return direction; }
    bool IsClosed() override { return closed; }

    const ENormalDirection direction;
    const bool closed;
    const std::vector<PointF> points;
    std::size_t cursor = 0;
};

class Mask : public IMask, public PropertiesGetterImpl<IPropertiesGetter> {
public:
    Mask(PropertyMap properties, std::int32_t width, std::int32_t height, std::vector<std::uint8_t> bytes)
        : PropertiesGetterImpl(std::move(properties)), width(width), height(height), bytes(std::move(bytes)) {}
    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    const std::uint8_t* GetMask() override { return bytes.empty() ? nullptr : bytes.data(); }
    Size GetSize() override { return Size{width, height}; }

    const std::int32_t width;
    const std::int32_t height;
    const std::vector<std::uint8_t> bytes;
};

class RectangleEnumerator : public EnumeratorImpl<IRectangleEnumerator, Rectangle> {
public:
    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    IRectangle* GetCurrent() override { return current(); }
};

class PolylineEnumerator : public EnumeratorImpl<IPolylineEnumerator, Polyline> {
public:
    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    IPolyline* GetCurrent() override { return current(); }
};

// Empty for an empty text.
std::shared_ptr<Rectangle> ParseRectangle(const std::string& text, const PropertyMap& properties);
std::shared_ptr<Polyline> ParsePolyline(const std::string& text, const PropertyMap& properties);
std::shared_ptr<Mask> ParseMask(const std::string& text, const PropertyMap& properties);

} // namespace VisualPrimitives
} // namespace QRN8
