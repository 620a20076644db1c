#include "UnitReaders.h"

#include "ElementNames.h"

namespace QRN8 {
namespace GDRV {

using namespace xercesc;
using namespace names;

UnitReader::UnitReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), propertyReader_(parser, this) {}

void UnitReader::begin(UnitInfo& record, const Attributes& attributes) {
    record.name = getRequiredAttribute(attributes, NAME, locator);
    record.image = getRequiredAttribute(attributes, IMAGE, locator);
    startReading(&record);
}

void UnitReader::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    if (nameIs(localname, OPERATION) || nameIs(localname, EVENT) || nameIs(localname, VISUALISATION_REF))
        return;
    if (!nameIs(localname, UNIT))
        fail(ERROR_STRUCTURE);
    UnitInfo& unit = *target;
    if (unit.defaultVisualisationRef.empty() && unit.visualisationRefs.size() == 1)
        unit.defaultVisualisationRef = unit.visualisationRefs.front();
    handBack();
}

void UnitReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, propertyReader_);
}

void UnitReader::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*, const Attributes& attributes) {
    UnitInfo& unit = *target;
    if (nameIs(localname, PROPERTY)) {
        propertyReader_.readProperty(unit.properties, attributes);
    } else if (nameIs(localname, OPERATION)) {
        std::string id = getRequiredAttribute(attributes, ID, locator);
        Operation& operation = unit.operations[id];
        operation.id = id;
        operation.name = getRequiredAttribute(attributes, NAME, locator);
    } else if (nameIs(localname, EVENT)) {
        std::string id = getRequiredAttribute(attributes, ID, locator);
        UnitEvent& event = unit.events[id];
        event.id = id;
        event.name = getRequiredAttribute(attributes, NAME, locator);
        event.type = getRequiredTypeAttribute(attributes, locator);
    } else if (nameIs(localname, VISUALISATION_REF)) {
        readReference(attributes, locator, unit.visualisationRefs, unit.defaultVisualisationRef);
    } else {
        fail(ERROR_STRUCTURE);
    }
}

VisualisationReader::VisualisationReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), defaultSeen_(false) {}

void VisualisationReader::begin(VisualisationInfo& record, const Attributes& attributes) {
    record.name = getRequiredAttribute(attributes, NAME, locator);
    record.type = getRequiredAttribute(attributes, TYPE, locator);
    defaultSeen_ = false;
    startReading(&record);
}

void VisualisationReader::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    if (nameIs(localname, DEFAULT_VISUALISATION) || nameIs(localname, EVENT_VISUALISATION))
        return;
    if (!nameIs(localname, VISUALISATION))
        fail(ERROR_STRUCTURE);
    handBack();
}

void VisualisationReader::setDocumentLocator(const Locator* documentLocator) {
    DataReader::setDocumentLocator(documentLocator);
}

void VisualisationReader::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                       const Attributes& attributes) {
    if (nameIs(localname, DEFAULT_VISUALISATION)) {
        readStyle(attributes, std::string(), std::string());
    } else if (nameIs(localname, EVENT_VISUALISATION)) {
        std::string event = getRequiredAttribute(attributes, EVENT, locator);
        if (event.empty())
            fail(ERROR_VALUE);
        std::string processingType = getRequiredAttribute(attributes, PROCESSING_TYPE, locator);
        readStyle(attributes, event, processingType);
    } else {
        fail(ERROR_STRUCTURE);
    }
}

void VisualisationReader::readStyle(const Attributes& attributes, const std::string& event,
                                    const std::string& processingType) {
    VisualisationInfo& visualisation = *target;
    DefaultVisualisation* style = nullptr;
    if (!event.empty()) {
        if (visualisation.eventVisualisations.count(event) != 0)
            fail(ERROR_STRUCTURE);
        EventVisualisation& entry = visualisation.eventVisualisations[event];
        entry.event = event;
        entry.processingType = processingType;
        style = &entry;
    } else {
        if (defaultSeen_)
            fail(ERROR_STRUCTURE);
        defaultSeen_ = true;
        style = &visualisation.defaultVisualisation;
    }
    if (visualisation.type == "image") {
        style->image = getRequiredAttribute(attributes, IMAGE, locator);
    } else if (visualisation.type == "polyline") {
        style->color = getRequiredAttribute(attributes, COLOR, locator);
        style->width = getRequiredUnsignedAttribute(attributes, WIDTH, locator);
        style->style = getRequiredAttribute(attributes, STYLE, locator);
    }
}

} // namespace GDRV
} // namespace QRN8
