// Readers of visual elements and of geometry: `rectangles`, `polylines` and
// `mask` inside a `visualElement` or a geometry-typed `property`.
#pragma once

#include <memory>

#include "DataReader.h"
#include "DriverInfo.h"
#include "PropertyReaders.h"

namespace QRN8 {
namespace GDRV {

// The geometry readers read attributes only; they are never the content
// handler, so any element reaching them is out of place.
template <class Record> class GeometryAttributesReader : public DataReader<Record> {
public:
    using DataReader<Record>::DataReader;

    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override { this->fail(ERROR_STRUCTURE); }
    void startElement(const XMLCh*, const XMLCh*, const XMLCh*, const xercesc::Attributes&) override {
        this->fail(ERROR_STRUCTURE);
    }
};

class RectanglesReader : public GeometryAttributesReader<Rectangles> {
public:
    using GeometryAttributesReader::GeometryAttributesReader;
    void readRectangles(Rectangles& record, const xercesc::Attributes& attributes);
};

class PolylinesReader : public GeometryAttributesReader<Polylines> {
public:
    using GeometryAttributesReader::GeometryAttributesReader;
    void readPolylines(Polylines& record, const xercesc::Attributes& attributes);
};

class MaskReader : public GeometryAttributesReader<Mask> {
public:
    using GeometryAttributesReader::GeometryAttributesReader;
    void readMask(Mask& record, const xercesc::Attributes& attributes);
};

class VisualElementReader : public DataReader<VisualElement> {
public:
    VisualElementReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);
    ~VisualElementReader() override;

    virtual void begin(VisualElement& record, const xercesc::Attributes& attributes);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    std::unique_ptr<xercesc::DefaultHandler> geometryReader_;
    PropertyTypeReader propertyReader_;
};

// The content of a "PropertyGeometryElementType" property: the last geometry
// child becomes the entry's record.
class PropertyGeometryElementReader : public DataReader<boost::any> {
public:
    PropertyGeometryElementReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);
    ~PropertyGeometryElementReader() override;

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    std::unique_ptr<xercesc::DefaultHandler> geometryReader_;
};

} // namespace GDRV
} // namespace QRN8
