// Readers of `detector` and `detectorEngine` definitions and of detector events.
#pragma once

#include "DataReader.h"
#include "DriverInfo.h"
#include "GeometryReaders.h"
#include "PropertyReaders.h"

namespace QRN8 {
namespace GDRV {

class DetectorEventReader : public DataReader<DetectorEvent> {
public:
    DetectorEventReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    virtual void begin(DetectorEvent& record, const xercesc::Attributes& attributes);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    PropertyTypeReader propertyReader_;
};

class DetectorReader : public DataReader<DetectorInfo> {
public:
    DetectorReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    VisualElementReader visualElementReader_;
    DetectorEventReader eventReader_;
    PropertyTypeReader propertyReader_;
};

class DetectorEngineReader : public DataReader<DetectorEngineInfo> {
public:
    DetectorEngineReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    VisualElementReader visualElementReader_;
    PropertyTypeReader propertyReader_;
};

} // namespace GDRV
} // namespace QRN8
