#include "DetectorReaders.h"

#include "ElementNames.h"

namespace QRN8 {
namespace GDRV {

using namespace xercesc;
using namespace names;

DetectorEventReader::DetectorEventReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), propertyReader_(parser, this) {}

void DetectorEventReader::begin(DetectorEvent& record, const Attributes& attributes) {
    record.id = getRequiredAttribute(attributes, ID, locator);
    record.name = getRequiredAttribute(attributes, NAME, locator);
    record.type = getRequiredTypeAttribute(attributes, locator);
    startReading(&record);
}

void DetectorEventReader::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    if (!nameIs(localname, EVENT))
        fail(ERROR_STRUCTURE);
    handBack();
}

void DetectorEventReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, propertyReader_);
}

void DetectorEventReader::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                       const Attributes& attributes) {
    if (!nameIs(localname, PROPERTY))
        fail(ERROR_STRUCTURE);
    propertyReader_.readProperty(target->properties, attributes);
}

DetectorReader::DetectorReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), visualElementReader_(parser, this), eventReader_(parser, this),
      propertyReader_(parser, this) {}

void DetectorReader::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    if (nameIs(localname, DETECTOR_EVENT) || nameIs(localname, EVENT) || nameIs(localname, INPUT))
        return;
    if (!nameIs(localname, DETECTOR))
        fail(ERROR_INCONSISTENT);
    handBack();
}

void DetectorReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, visualElementReader_, eventReader_, propertyReader_);
}

void DetectorReader::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*, const Attributes& attributes) {
    if (nameIs(localname, DETECTOR_EVENT) || nameIs(localname, INPUT))
        return; // transparent containers
    if (nameIs(localname, VISUAL_ELEMENT)) {
        std::string id = getRequiredAttribute(attributes, ID, locator);
        visualElementReader_.begin(target->visualElements[id], attributes);
    } else if (nameIs(localname, EVENT)) {
        std::string id = getRequiredAttribute(attributes, ID, locator);
        eventReader_.begin(target->events[id], attributes);
    } else if (nameIs(localname, PROPERTY)) {
        propertyReader_.readProperty(target->properties, attributes);
    } else {
        skipper.skip();
    }
}

DetectorEngineReader::DetectorEngineReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), visualElementReader_(parser, this), propertyReader_(parser, this) {}

void DetectorEngineReader::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    if (nameIs(localname, DETECTOR_REF))
        return;
    if (!nameIs(localname, DETECTOR_ENGINE))
        fail(ERROR_INCONSISTENT);
    handBack();
}

void DetectorEngineReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, visualElementReader_, propertyReader_);
}

void DetectorEngineReader::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                        const Attributes& attributes) {
    if (nameIs(localname, VISUAL_ELEMENT)) {
        std::string id = getRequiredAttribute(attributes, ID, locator);
        visualElementReader_.begin(target->visualElements[id], attributes);
    } else if (nameIs(localname, PROPERTY)) {
        propertyReader_.readProperty(target->properties, attributes);
    } else if (nameIs(localname, DETECTOR_REF)) {
        target->detectorRefs.push_back(getRequiredAttribute(attributes, ID, locator));
    } else {
        skipper.skip();
    }
}

} // namespace GDRV
} // namespace QRN8
