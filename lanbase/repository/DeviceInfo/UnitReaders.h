// Readers of `unit` and `visualisation` definitions.
#pragma once

#include "DataReader.h"
#include "DriverInfo.h"
#include "PropertyReaders.h"

namespace QRN8 {
namespace GDRV {

class UnitReader : public DataReader<UnitInfo> {
public:
    UnitReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    virtual void begin(UnitInfo& record, const xercesc::Attributes& attributes);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    PropertyTypeReader propertyReader_;
};

class VisualisationReader : public DataReader<VisualisationInfo> {
public:
    VisualisationReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    virtual void begin(VisualisationInfo& record, const xercesc::Attributes& attributes);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    void readStyle(const xercesc::Attributes& attributes, const std::string& event, const std::string& processingType);

    bool defaultSeen_;
};

} // namespace GDRV
} // namespace QRN8
