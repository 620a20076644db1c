// The root SAX2 handler of a repository load: checks the root element, stores
// the driver's identity and hands every definition to the reader of its kind.
#pragma once

#include "DataReader.h"
#include "DetectorReaders.h"
#include "DeviceTypeReader.h"
#include "DriverInfo.h"
#include "MediaReaders.h"
#include "PropertyReaders.h"
#include "UnitReaders.h"

namespace QRN8 {
namespace GDRV {

class DriverReader : public xercesc::DefaultHandler {
public:
    DriverReader(xercesc::SAX2XMLReader* parser, DriverInfo* target);

    // The parser's position source once the parse has started; null before.
    const xercesc::Locator* documentLocator() const { return locator_; }

    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;
    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;

private:
    void readRepository(const XMLCh* uri, const xercesc::Attributes& attributes);
    void readDriver(const xercesc::Attributes& attributes);
    bool readDefinition(const XMLCh* localname, const xercesc::Attributes& attributes);
    [[noreturn]] void fail(const XMLCh* message) const { throwSchemaError(message, locator_); }

    const xercesc::Locator* locator_;
    DriverInfo* target_;

    PropertyContainerTypeReader propertyContainerReader_;
    VideoStreamingTypeReader videoStreamingReader_;
    VideoCodecTypeReader videoCodecReader_;
    AudioStreamTypeReader audioStreamReader_;
    DeviceTypeReader deviceTypeReader_;
    DetectorReader detectorReader_;
    DetectorEngineReader detectorEngineReader_;
    UnitReader unitReader_;
    VisualisationReader visualisationReader_;
    Skipper skipper_;
};

} // namespace GDRV
} // namespace QRN8
