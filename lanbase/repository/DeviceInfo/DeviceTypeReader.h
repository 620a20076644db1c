// Reader of a `device` element's content: models, references and properties.
#pragma once

#include "DataReader.h"
#include "DriverInfo.h"
#include "PropertyReaders.h"

namespace QRN8 {
namespace GDRV {

class DeviceTypeReader : public DataReader<DeviceInfo> {
public:
    DeviceTypeReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    void characters(const XMLCh* chars, const XMLSize_t length) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    void placeUnitRef(const xercesc::Attributes& attributes);

    PropertyTypeReader propertyReader_;
    std::vector<XMLCh> text_;
    bool inModel_;
    bool inVideoSource_;
    std::int32_t unitDepth_;
};

} // namespace GDRV
} // namespace QRN8
