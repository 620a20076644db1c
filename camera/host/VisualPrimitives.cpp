#include "host/VisualPrimitives.h"

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <stdexcept>

#include "host/VideoFrames.h"

namespace QRN8 {
namespace VisualPrimitives {
namespace {

// Fields at every single separator: adjacent separators give empty fields.
std::vector<std::string> cut(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

double readReal(const std::string& field) {
    return static_cast<double>(boost::lexical_cast<float>(field));
}

std::int32_t readInteger(const std::string& field) {
    return boost::lexical_cast<std::int32_t>(field);
}

} // namespace

const void* Rectangle::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IRectangle, IContract, IRectangle>, IPropertiesGetter>(this, typeName);
}

const void* Polyline::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IPolyline, IContract, IPolyline>, IPropertiesGetter>(this, typeName);
}

const void* Mask::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IMask, IContract, IMask>, IPropertiesGetter>(this, typeName);
}

const void* RectangleEnumerator::QueryConstContract(const char* typeName) const {
    if (isContractKey<IContract>(typeName) || isContractKey<IRectangleEnumerator>(typeName))
        return this;
    return nullptr;
}

const void* PolylineEnumerator::QueryConstContract(const char* typeName) const {
    if (isContractKey<IContract>(typeName) || isContractKey<IPolylineEnumerator>(typeName))
        return this;
    return nullptr;
}

bool Polyline::MoveNext() {
    if (cursor >= points.size())
        return false;
    ++cursor;
    return true;
}

PointF Polyline::GetCurrent() {
    if (cursor == 0)
        return PointF{-1.0, -1.0};
    return points[cursor - 1];
}

std::shared_ptr<Rectangle> ParseRectangle(const std::string& text, const PropertyMap& properties) {
    if (text.empty())
        return nullptr;
    auto fields = cut(text, ' ');
    auto fail = [&] {
        return std::runtime_error(
            (boost::format("Invalid rectangle format \"%1%\". Should be %2%") % text % "\"0.0 0.0 0.9 0.9\"").str());
    };
    if (fields.size() != 4)
        throw fail();
    RectangleF rectangle;
    try {
        rectangle = RectangleF{readReal(fields[0]), readReal(fields[1]), readReal(fields[2]), readReal(fields[3])};
    } catch (const boost::bad_lexical_cast&) {
        throw fail();
    }
    return std::make_shared<Rectangle>(properties, rectangle);
}

std::shared_ptr<Polyline> ParsePolyline(const std::string& text, const PropertyMap& properties) {
    auto fail = [&] {
        return std::runtime_error(
            (boost::format("Invalid polyline format \"%1%\". Should be %2%") % text % "\"BC 0.0,0.0 0.9,0.9\"").str());
    };
    if (text.empty())
        throw fail();
    auto fields = cut(text, ' ');
    const std::string& kind = fields[0];
    if (kind.empty())
        throw fail();
    ENormalDirection direction;
    switch (kind[0]) {
    case 'L':
        direction = NORMAL_DIRECTION_LEFT;
        break;
    case 'R':
        direction = NORMAL_DIRECTION_RIGHT;
        break;
    case 'B':
        direction = NORMAL_DIRECTION_BOTH;
        break;
    default:
        throw fail();
    }
    bool closed = kind.find('C') != std::string::npos;
    std::vector<PointF> points;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        auto parts = cut(fields[i], ',');
        if (parts.size() != 2)
            throw fail();
        points.push_back(PointF{readReal(parts[0]), readReal(parts[1])});
    }
    return std::make_shared<Polyline>(properties, direction, closed, std::move(points));
}

std::shared_ptr<Mask> ParseMask(const std::string& text, const PropertyMap& properties) {
    auto bad = [] { return std::runtime_error("bad RLE string"); };
    auto fields = cut(text, ' ');
    if (fields.size() < 4 || fields[0] != "RLE")
        throw bad();
    auto size = cut(fields[1], ',');
    if (size.size() < 2)
        throw bad();
    std::int32_t width = readInteger(size[0]);
    std::int32_t height = readInteger(size[1]);
    // A mask covers the frame; a larger one could only exhaust memory.
    if (width < 0 || height < 0 || width > CAMERA_FRAME_WIDTH || height > CAMERA_FRAME_HEIGHT)
        throw bad();
    std::uint8_t value = readInteger(fields[2]) != 0 ? 1 : 0;
    std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> bytes(total, 0);
    std::size_t position = 0;
    for (std::size_t i = 3; i < fields.size(); ++i) {
        std::int32_t run = readInteger(fields[i]);
        if (run > 0) {
            if (static_cast<std::size_t>(run) > total - position)
                throw bad();
            std::fill(bytes.begin() + position, bytes.begin() + position + run, value);
            position += run;
        }
        value = value ? 0 : 1;
    }
    return std::make_shared<Mask>(properties, width, height, std::move(bytes));
}

} // namespace VisualPrimitives
} // namespace QRN8
