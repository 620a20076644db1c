// Geometry between a host and its detectors. Producers present rectangles and
// polylines with their properties through the enumerator interfaces, a mask
// over the caller's bytes and a float matrix sent like a frame; consumers copy
// a host's enumerator into plain values, keeping exactly the properties the
// driver description declares for the element.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>

#include "AnalyticsContracts.h"

namespace QRN8 {
namespace Utility {

// Property name to value (int, double, bool or std::string); for declared
// properties, name to a description record of the repository.
typedef std::map<std::string, boost::any> VisualPropertyMap;

// Answers 0 read, 5 no such property, 10 another type, 11 text buffer too small.
class LANBASE_API PropertiesHolder : public IPropertiesGetter {
public:
    explicit PropertiesHolder(const VisualPropertyMap& properties) : properties_(properties) {}

    long GetValue(const char* name, char* buffer, unsigned int* size) const override;
    long GetValue(const char* name, int* value) const override;
    long GetValue(const char* name, bool* value) const override;
    long GetValue(const char* name, double* value) const override;

protected:
    const VisualPropertyMap& properties() const { return properties_; }

private:
    template <class T> long read(const char* name, T* value) const;

    VisualPropertyMap properties_;
};

class LANBASE_API RectangleEnumerator : public IRectangleEnumerator {
public:
    class LANBASE_API RectangleImpl : public IRectangle, public PropertiesHolder {
    public:
        RectangleImpl(const RectangleF& rectangle, const VisualPropertyMap& properties)
            : PropertiesHolder(properties), rectangle_(rectangle) {}
        QRN8_QUERY_CONTRACT_FORWARD
        const void* QueryConstContract(const char* typeName) const override;
        RectangleF GetRectangle() const override { return rectangle_; }

    private:
        RectangleF rectangle_;
    };

    RectangleEnumerator() = default;
    explicit RectangleEnumerator(const RectangleF& rectangle);
    explicit RectangleEnumerator(const std::vector<RectangleF>& rectangles);
    explicit RectangleEnumerator(const std::vector<std::pair<RectangleF, VisualPropertyMap>>& rectangles);

    void add(const RectangleF& rectangle, const VisualPropertyMap& properties);

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    bool MoveNext() override;
    IRectangle* GetCurrent() override;
    void Reset() override { position_ = 0; }

private:
    std::vector<RectangleImpl> rectangles_;
    std::size_t position_ = 0; // the current rectangle is the one before it
};

class LANBASE_API PolylineEnumerator : public IPolylineEnumerator {
public:
    class LANBASE_API PolylineImpl : public IPolyline, public PropertiesHolder {
    public:
        PolylineImpl(const std::vector<PointF>& points, const VisualPropertyMap& properties)
            : PropertiesHolder(properties), points_(points) {}
        QRN8_QUERY_CONTRACT_FORWARD
        const void* QueryConstContract(const char* typeName) const override;
        bool MoveNext() override;
        // A zero point when none is current.
        PointF GetCurrent() override;
        void Reset() override { cursor_ = -1; }
        ENormalDirection GetNormalDirection() override { return NORMAL_DIRECTION_NONE; }
        bool IsClosed() override { return false; }

    private:
        std::vector<PointF> points_;
        long cursor_ = -1;
    };

    PolylineEnumerator() = default;
    explicit PolylineEnumerator(const std::vector<std::pair<std::vector<PointF>, VisualPropertyMap>>& polylines);

    void add(const std::vector<PointF>& points, const VisualPropertyMap& properties);

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    bool MoveNext() override;
    IPolyline* GetCurrent() override;
    void Reset() override { index_ = -1; }

private:
    std::vector<PolylineImpl> polylines_;
    long index_ = -1;
};

// Borrows the caller's bytes, which must outlive the mask and its copies. A
// negative size, or one that covers more bytes than the vector holds, throws
// std::runtime_error, so no consumer reads past the caller's bytes.
class LANBASE_API Mask : public IMask {
public:
    Mask(const Size& size, const std::vector<char>& bytes);

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    const unsigned char* GetMask() const override;
    Size GetSize() const override { return size_; }

private:
    const std::vector<char>* bytes_;
    Size size_;
};

// Made by create and released by its Destroy, like a frame.
class LANBASE_API FloatMatrix : public IFloatMatrix {
public:
    static FloatMatrix* create(std::uint64_t timeStamp, const std::vector<float>& data, unsigned int width,
                               unsigned int height);

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    std::uint64_t GetTimeStamp() override { return timeStamp_; }
    const char* GetName() override { return "FloatMatrix"; }
    MFF::BufferTypes GetBufferType() override { return MFF::BUFFER_AUDIO_MPEG; } // 7, as target lists
    void Destroy() override { delete this; }
    const float* GetData() const override { return data_.data(); }
    unsigned int GetWidth() const override { return width_; }
    unsigned int GetHeight() const override { return height_; }

private:
    FloatMatrix(std::uint64_t timeStamp, const std::vector<float>& data, unsigned int width, unsigned int height)
        : timeStamp_(timeStamp), data_(data), width_(width), height_(height) {}
    ~FloatMatrix() override = default;

    std::uint64_t timeStamp_;
    std::vector<float> data_;
    unsigned int width_;
    unsigned int height_;
};

// A copy of what an element offers of its declared properties.
class LANBASE_API VisualElementBase {
public:
    VisualElementBase(const IContract& element, const VisualPropertyMap& declared);
    // Empty when the element has no such property.
    boost::any getProp(const std::string& name) const;
    const VisualPropertyMap& properties() const { return properties_; }

private:
    VisualPropertyMap properties_;
};

class LANBASE_API Rectangle : public VisualElementBase {
public:
    Rectangle(const IRectangle& rectangle, const VisualPropertyMap& declared);
    const RectangleF& getObject() const { return object_; }

private:
    RectangleF object_;
};

class LANBASE_API Polyline : public VisualElementBase {
public:
    Polyline(IPolyline& polyline, const VisualPropertyMap& declared);
    const std::vector<PointF>& getObject() const { return object_; }
    bool isClosed() const { return closed_; }
    ENormalDirection getNormalDirection() const { return direction_; }

private:
    std::vector<PointF> object_;
    bool closed_;
    ENormalDirection direction_;
};

// Null elements are skipped.
LANBASE_API std::vector<Rectangle> createRectArray(IRectangleEnumerator& enumerator, const VisualPropertyMap& declared);
LANBASE_API std::vector<Polyline> createPolylinesArray(IPolylineEnumerator& enumerator,
                                                       const VisualPropertyMap& declared);

// {{{x,y}, {x,y}}, {...}} in the stream's number format.
LANBASE_API std::ostream& operator<<(std::ostream& out, const std::vector<Polyline>& polylines);

} // namespace Utility
} // namespace QRN8
