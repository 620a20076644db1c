#include "GeometryReaders.h"

#include <map>

#include "ElementNames.h"

namespace QRN8 {
namespace GDRV {

using namespace xercesc;
using namespace names;

namespace {

const std::map<std::string, std::int32_t> POLYLINE_TYPES = {
    {"polyline", POLYLINE_OPEN},
    {"closedPolyline", POLYLINE_CLOSED},
    {"polygon", POLYLINE_POLYGON},
};

bool isGeometry(const XMLCh* localname) {
    return nameIs(localname, RECTANGLES) || nameIs(localname, POLYLINES) || nameIs(localname, MASK);
}

template <class Reader>
std::unique_ptr<Reader> makeGeometryReader(SAX2XMLReader* parser, ContentHandler* parent, const Locator* locator) {
    auto reader = std::make_unique<Reader>(parser, parent);
    reader->setDocumentLocator(locator);
    return reader;
}

// Reads the geometry element named by localname into the record that
// makeRecord returns for the chosen alternative.
template <class MakeRecord>
std::unique_ptr<DefaultHandler> readGeometry(SAX2XMLReader* parser, ContentHandler* parent, const Locator* locator,
                                             const XMLCh* localname, const Attributes& attributes,
                                             MakeRecord&& makeRecord) {
    if (nameIs(localname, RECTANGLES)) {
        auto reader = makeGeometryReader<RectanglesReader>(parser, parent, locator);
        reader->readRectangles(makeRecord(Rectangles()), attributes);
        return reader;
    }
    if (nameIs(localname, POLYLINES)) {
        auto reader = makeGeometryReader<PolylinesReader>(parser, parent, locator);
        reader->readPolylines(makeRecord(Polylines()), attributes);
        return reader;
    }
    auto reader = makeGeometryReader<MaskReader>(parser, parent, locator);
    reader->readMask(makeRecord(Mask()), attributes);
    return reader;
}

// The count attributes, which rectangles and polylines share.
template <class Record> void readCounts(Record& record, const Attributes& attributes, const Locator* locator) {
    if (boost::optional<std::uint32_t> minCount = getOptionalUnsignedAttribute(attributes, MIN_COUNT, locator))
        record.minCount = *minCount;
    if (boost::optional<std::uint32_t> maxCount = getOptionalUnsignedAttribute(attributes, MAX_COUNT, locator))
        record.maxCount = maxCount;
}

template <class Geometry> struct PropertyRecordOf;
template <> struct PropertyRecordOf<Rectangles> { using type = PropertyRectangles; };
template <> struct PropertyRecordOf<Polylines> { using type = PropertyPolylines; };
template <> struct PropertyRecordOf<Mask> { using type = PropertyMask; };

} // namespace

void RectanglesReader::readRectangles(Rectangles& record, const Attributes& attributes) {
    readCounts(record, attributes, locator);
}

void PolylinesReader::readPolylines(Polylines& record, const Attributes& attributes) {
    readCounts(record, attributes, locator);
    if (const XMLCh* type = attributes.getValue(TYPE)) {
        auto known = POLYLINE_TYPES.find(transcodeToString(type));
        record.type = known != POLYLINE_TYPES.end() ? known->second : POLYLINE_UNKNOWN;
    }
    if (const XMLCh* requiresNormal = attributes.getValue(REQUIRES_NORMAL))
        record.requiresNormal = parseBoolAttribute(requiresNormal, locator);
}

void MaskReader::readMask(Mask& record, const Attributes& attributes) {
    record.width = getRequiredUnsignedAttribute(attributes, WIDTH, locator);
    record.height = getRequiredUnsignedAttribute(attributes, HEIGHT, locator);
    if (const XMLCh* required = attributes.getValue(REQUIRED))
        record.required = parseBoolAttribute(required, locator);
}

VisualElementReader::VisualElementReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), propertyReader_(parser, this) {}

VisualElementReader::~VisualElementReader() = default;

void VisualElementReader::begin(VisualElement& record, const Attributes& attributes) {
    getOptionalAttribute(attributes, NAME, locator, record.name);
    startReading(&record);
}

void VisualElementReader::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    if (isGeometry(localname))
        return;
    if (!nameIs(localname, VISUAL_ELEMENT))
        fail(ERROR_STRUCTURE);
    handBack();
}

void VisualElementReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, propertyReader_);
}

void VisualElementReader::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                       const Attributes& attributes) {
    if (nameIs(localname, PROPERTY)) {
        propertyReader_.readProperty(target->properties, attributes);
        return;
    }
    if (!isGeometry(localname))
        fail(ERROR_STRUCTURE);
    Geometry& geometry = target->geometry;
    geometryReader_ = readGeometry(
        parser, this, locator, localname, attributes, [&geometry](auto fresh) -> auto& {
            geometry = fresh;
            return boost::get<decltype(fresh)>(geometry);
        });
}

PropertyGeometryElementReader::PropertyGeometryElementReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent) {}

PropertyGeometryElementReader::~PropertyGeometryElementReader() = default;

void PropertyGeometryElementReader::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    if (isGeometry(localname))
        return;
    if (!nameIs(localname, PROPERTY))
        fail(ERROR_STRUCTURE);
    handBack();
}

void PropertyGeometryElementReader::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                                 const Attributes& attributes) {
    if (!isGeometry(localname)) {
        skipper.skip();
        return;
    }
    boost::any& entry = *target;
    geometryReader_ = readGeometry(
        parser, this, locator, localname, attributes, [&entry](auto fresh) -> auto& {
            using Record = typename PropertyRecordOf<decltype(fresh)>::type;
            entry = Record();
            return boost::any_cast<Record&>(entry).geometry;
        });
}

} // namespace GDRV
} // namespace QRN8
