#include "VisualElements.h"

#include <cstring>
#include <ostream>
#include <stdexcept>

#include "DriverInfo.h"
#include "PropertyResults.h"

namespace QRN8 {
namespace Utility {

namespace {

// The getter a declared property's record kind is read with.
enum class Reading { Skip, Int, Double, Bool, Text };

Reading readingOf(const boost::any& record) {
    const std::type_info& type = record.type();
    if (type == typeid(GDRV::PropertyIntRange) || type == typeid(GDRV::PropertyIntEnum))
        return Reading::Int;
    if (type == typeid(GDRV::PropertyDoubleRange) || type == typeid(GDRV::PropertyDoubleEnum))
        return Reading::Double;
    if (type == typeid(GDRV::PropertyBool))
        return Reading::Bool;
    if (type == typeid(GDRV::PropertyStringEnum) || type == typeid(GDRV::PropertyEditableString))
        return Reading::Text;
    return Reading::Skip;
}

template <class T> void take(const IPropertiesGetter& getter, const std::string& name, VisualPropertyMap& out) {
    T value{};
    if (getter.GetValue(name.c_str(), &value) == RESULT_OK)
        out[name] = value;
}

VisualPropertyMap copyProperties(const IContract& element, const VisualPropertyMap& declared) {
    VisualPropertyMap out;
    const auto* getter =
        static_cast<const IPropertiesGetter*>(element.QueryConstContract(contractKey<IPropertiesGetter>()));
    if (getter == nullptr)
        return out;
    for (const auto& entry : declared) {
        const std::string& name = entry.first;
        switch (readingOf(entry.second)) {
        case Reading::Int:
            take<int>(*getter, name, out);
            break;
        case Reading::Double:
            take<double>(*getter, name, out);
            break;
        case Reading::Bool:
            take<bool>(*getter, name, out);
            break;
        case Reading::Text: {
            unsigned int size = 0;
            if (getter->GetValue(name.c_str(), nullptr, &size) != RESULT_BUFFER_TOO_SMALL || size == 0)
                break;
            std::vector<char> buffer(size);
            if (getter->GetValue(name.c_str(), buffer.data(), &size) == RESULT_OK)
                out[name] = std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
            break;
        }
        case Reading::Skip:
            break;
        }
    }
    return out;
}

} // namespace

template <class T> long PropertiesHolder::read(const char* name, T* value) const {
    auto found = name ? properties_.find(name) : properties_.end();
    if (found == properties_.end())
        return RESULT_NO_PROPERTY;
    const T* held = boost::any_cast<T>(&found->second);
    if (held == nullptr)
        return RESULT_OTHER_TYPE;
    *value = *held;
    return RESULT_OK;
}

long PropertiesHolder::GetValue(const char* name, char* buffer, unsigned int* size) const {
    auto found = name ? properties_.find(name) : properties_.end();
    if (found == properties_.end())
        return RESULT_NO_PROPERTY;
    const std::string* held = boost::any_cast<std::string>(&found->second);
    if (held == nullptr)
        return RESULT_OTHER_TYPE;
    const unsigned int needed = static_cast<unsigned int>(held->size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return RESULT_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, held->c_str(), needed);
    return RESULT_OK;
}

long PropertiesHolder::GetValue(const char* name, int* value) const {
    return read(name, value);
}

long PropertiesHolder::GetValue(const char* name, bool* value) const {
    return read(name, value);
}

long PropertiesHolder::GetValue(const char* name, double* value) const {
    return read(name, value);
}

const void* RectangleEnumerator::RectangleImpl::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IRectangle, IRectangle, IContract>, IPropertiesGetter>(this, typeName);
}

RectangleEnumerator::RectangleEnumerator(const RectangleF& rectangle) {
    rectangles_.emplace_back(rectangle, VisualPropertyMap());
}

RectangleEnumerator::RectangleEnumerator(const std::vector<RectangleF>& rectangles) {
    rectangles_.reserve(rectangles.size());
    for (const RectangleF& rectangle : rectangles)
        rectangles_.emplace_back(rectangle, VisualPropertyMap());
}

RectangleEnumerator::RectangleEnumerator(const std::vector<std::pair<RectangleF, VisualPropertyMap>>& rectangles) {
    rectangles_.reserve(rectangles.size());
    for (const auto& entry : rectangles)
        rectangles_.emplace_back(entry.first, entry.second);
}

void RectangleEnumerator::add(const RectangleF& rectangle, const VisualPropertyMap& properties) {
    rectangles_.emplace_back(rectangle, properties);
}

const void* RectangleEnumerator::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IRectangleEnumerator, IRectangleEnumerator, IContract>>(this, typeName);
}

bool RectangleEnumerator::MoveNext() {
    if (position_ == rectangles_.size())
        return false;
    ++position_;
    return true;
}

IRectangle* RectangleEnumerator::GetCurrent() {
    return position_ == 0 ? nullptr : &rectangles_[position_ - 1];
}

const void* PolylineEnumerator::PolylineImpl::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IPolyline, IPolyline, IContract>, IPropertiesGetter>(this, typeName);
}

bool PolylineEnumerator::PolylineImpl::MoveNext() {
    if (cursor_ < static_cast<long>(points_.size()))
        ++cursor_;
    return cursor_ < static_cast<long>(points_.size());
}

PointF PolylineEnumerator::PolylineImpl::GetCurrent() {
    if (cursor_ < 0 || cursor_ >= static_cast<long>(points_.size()))
        return PointF();
    return points_[static_cast<std::size_t>(cursor_)];
}

PolylineEnumerator::PolylineEnumerator(
    const std::vector<std::pair<std::vector<PointF>, VisualPropertyMap>>& polylines) {
    polylines_.reserve(polylines.size());
    for (const auto& entry : polylines)
        polylines_.emplace_back(entry.first, entry.second);
}

void PolylineEnumerator::add(const std::vector<PointF>& points, const VisualPropertyMap& properties) {
    polylines_.emplace_back(points, properties);
}

const void* PolylineEnumerator::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IPolylineEnumerator, IPolylineEnumerator, IContract>>(this, typeName);
}

bool PolylineEnumerator::MoveNext() {
    if (index_ < static_cast<long>(polylines_.size()))
        ++index_;
    return index_ < static_cast<long>(polylines_.size());
}

IPolyline* PolylineEnumerator::GetCurrent() {
    if (index_ < 0 || index_ >= static_cast<long>(polylines_.size()))
        return nullptr;
    return &polylines_[static_cast<std::size_t>(index_)];
}

Mask::Mask(const Size& size, const std::vector<char>& bytes) : bytes_(&bytes), size_(size) {
    if (bytes.empty())
        throw std::runtime_error("Empty buffer passed");
    if (size.width < 0 || size.height < 0 ||
        static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) > bytes.size())
        throw std::runtime_error("Mask size exceeds its buffer");
}

const void* Mask::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IMask, IMask, IContract>>(this, typeName);
}

const unsigned char* Mask::GetMask() const {
    return reinterpret_cast<const unsigned char*>(bytes_->data());
}

FloatMatrix* FloatMatrix::create(std::uint64_t timeStamp, const std::vector<float>& data, unsigned int width,
                                 unsigned int height) {
    return new FloatMatrix(timeStamp, data, width, height);
}

const void* FloatMatrix::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IFloatMatrix, IFloatMatrix, MFF::IMultimediaBuffer, IContract>>(this, typeName);
}

VisualElementBase::VisualElementBase(const IContract& element, const VisualPropertyMap& declared)
    : properties_(copyProperties(element, declared)) {}

boost::any VisualElementBase::getProp(const std::string& name) const {
    auto found = properties_.find(name);
    return found == properties_.end() ? boost::any() : found->second;
}

Rectangle::Rectangle(const IRectangle& rectangle, const VisualPropertyMap& declared)
    : VisualElementBase(rectangle, declared), object_(rectangle.GetRectangle()) {}

Polyline::Polyline(IPolyline& polyline, const VisualPropertyMap& declared)
    : VisualElementBase(polyline, declared), closed_(polyline.IsClosed()), direction_(polyline.GetNormalDirection()) {
    polyline.Reset();
    while (polyline.MoveNext())
        object_.push_back(polyline.GetCurrent());
}

std::vector<Rectangle> createRectArray(IRectangleEnumerator& enumerator, const VisualPropertyMap& declared) {
    std::vector<Rectangle> out;
    enumerator.Reset();
    while (enumerator.MoveNext())
        if (const IRectangle* element = enumerator.GetCurrent())
            out.emplace_back(*element, declared);
    return out;
}

std::vector<Polyline> createPolylinesArray(IPolylineEnumerator& enumerator, const VisualPropertyMap& declared) {
    std::vector<Polyline> out;
    enumerator.Reset();
    while (enumerator.MoveNext())
        if (IPolyline* element = enumerator.GetCurrent())
            out.emplace_back(*element, declared);
    return out;
}

std::ostream& operator<<(std::ostream& out, const std::vector<Polyline>& polylines) {
    out << "{";
    for (std::size_t i = 0; i < polylines.size(); ++i) {
        out << (i ? ", " : "") << "{";
        const std::vector<PointF>& points = polylines[i].getObject();
        for (std::size_t j = 0; j < points.size(); ++j)
            out << (j ? ", " : "") << "{" << points[j].x << "," << points[j].y << "}";
        out << "}";
    }
    return out << "}";
}

} // namespace Utility
} // namespace QRN8
