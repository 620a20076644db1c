#include "DeviceTypeReader.h"

#include <limits>

#include "ElementNames.h"

namespace QRN8 {
namespace GDRV {

using namespace xercesc;
using namespace names;

namespace {

const std::int32_t UNLIMITED = std::numeric_limits<std::int32_t>::max();

// Counts beyond the signed range mean "as many as possible", not a negative count.
std::int32_t toCount(std::uint32_t value) {
    return value > static_cast<std::uint32_t>(UNLIMITED) ? UNLIMITED : static_cast<std::int32_t>(value);
}

// The reference lists that take nothing but an id.
struct IdList {
    const XMLCh* element;
    std::vector<std::string> DeviceInfo::*list;
};
const IdList ID_LISTS[] = {
    {TELEMETRY_REF, &DeviceInfo::telemetries},
    {AUDIO_SOURCE_REF, &DeviceInfo::audioSources},
    {AUDIO_DESTINATION_REF, &DeviceInfo::audioDestinations},
    {AUDIO_REDIRECTION_REF, &DeviceInfo::audioRedirections},
    {SERIAL_PORT_REF, &DeviceInfo::serialPorts},
    {IO_DEVICE_REF, &DeviceInfo::ioDevices},
};

bool isEmptyReference(const XMLCh* localname) {
    for (const IdList& entry : ID_LISTS)
        if (nameIs(localname, entry.element))
            return true;
    return nameIs(localname, CREDENTIALS_REF) || nameIs(localname, VIDEO_STREAMING_REF) ||
           nameIs(localname, DETECTOR_REF) || nameIs(localname, EMBEDDED_STORAGE_REF) ||
           nameIs(localname, TEXT_EVENT_SOURCE_REF);
}

} // namespace

DeviceTypeReader::DeviceTypeReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), propertyReader_(parser, this), inModel_(false), inVideoSource_(false), unitDepth_(0) {
}

void DeviceTypeReader::characters(const XMLCh* chars, const XMLSize_t length) {
    appendText(text_, chars, length);
}

void DeviceTypeReader::setDocumentLocator(const Locator* documentLocator) {
    DataReader::setDocumentLocator(documentLocator);
    propertyReader_.setDocumentLocator(documentLocator);
}

void DeviceTypeReader::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh*,
                                    const Attributes& attributes) {
    text_.clear();
    if (!isTypesNamespace(uri)) {
        skipper.skip();
        return;
    }
    DeviceInfo& device = *target;
    if (nameIs(localname, MODEL)) {
        ModelInfo model;
        model.obsolete = parseOptionalBoolAttribute(attributes.getValue(OBSOLETE), false);
        device.models.push_back(model);
        inModel_ = true;
    } else if (nameIs(localname, NAME) || nameIs(localname, BRAND) || nameIs(localname, FIRMWARE)) {
        if (!inModel_)
            fail(ERROR_STRUCTURE);
    } else if (nameIs(localname, CREDENTIALS_REF)) {
        device.credentials = getRequiredAttribute(attributes, ID, locator);
    } else if (nameIs(localname, VIDEO_SOURCE_REF)) {
        device.videoSources.emplace_back();
        device.videoSources.back().id = getRequiredAttribute(attributes, ID, locator);
        inVideoSource_ = true;
    } else if (nameIs(localname, VIDEO_STREAMING_REF)) {
        if (!inVideoSource_)
            fail(ERROR_STRUCTURE);
        VideoSourceRef& source = device.videoSources.back();
        std::string id = getRequiredAttribute(attributes, ID, locator);
        source.streamings.push_back(id);
        if (parseOptionalBoolAttribute(attributes.getValue(DEFAULT), false))
            source.defaultStreaming = id;
    } else if (nameIs(localname, DETECTOR_REF)) {
        if (!inVideoSource_)
            fail(ERROR_STRUCTURE);
        VideoSourceRef& source = device.videoSources.back();
        std::string id = getRequiredAttribute(attributes, ID, locator);
        boost::optional<std::uint32_t> maxCount = getOptionalUnsignedAttribute(attributes, MAX_COUNT, locator);
        source.detectors.push_back(id);
        source.detectorMaxCounts.push_back(maxCount);
    } else if (nameIs(localname, EMBEDDED_STORAGE_REF)) {
        device.embeddedStorage = getRequiredAttribute(attributes, ID, locator);
    } else if (nameIs(localname, TEXT_EVENT_SOURCE_REF)) {
        device.textEventSources.push_back(getRequiredAttribute(attributes, ID, locator));
    } else if (nameIs(localname, UNIT_REF)) {
        placeUnitRef(attributes);
    } else if (nameIs(localname, PROPERTY)) {
        propertyReader_.readProperty(device.properties, attributes);
    } else {
        for (const IdList& entry : ID_LISTS) {
            if (nameIs(localname, entry.element)) {
                (device.*entry.list).push_back(getRequiredAttribute(attributes, ID, locator));
                return;
            }
        }
        skipper.skip();
    }
}

void DeviceTypeReader::placeUnitRef(const Attributes& attributes) {
    std::vector<UnitRef>* level = &target->units;
    for (std::int32_t depth = 0; depth < unitDepth_ && !level->empty(); ++depth)
        level = &level->back().children;
    level->emplace_back();
    UnitRef& unit = level->back();
    unit.id = getRequiredAttribute(attributes, ID, locator);
    std::uint32_t maxCount = getUnsignedAttribute(attributes, MAX_COUNT, locator, 0);
    unit.maxCount = maxCount == 0 ? UNLIMITED : toCount(maxCount);
    unit.defCount = toCount(getUnsignedAttribute(attributes, DEF_COUNT, locator, 0));
    ++unitDepth_;
}

void DeviceTypeReader::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    DeviceInfo& device = *target;
    if (nameIs(localname, NAME)) {
        device.models.back().name = textBufferToString(text_);
    } else if (nameIs(localname, BRAND)) {
        device.models.back().brand = textBufferToString(text_);
    } else if (nameIs(localname, FIRMWARE)) {
        device.models.back().firmwares.push_back(textBufferToString(text_));
    } else if (nameIs(localname, MODEL)) {
        inModel_ = false;
    } else if (nameIs(localname, VIDEO_SOURCE_REF)) {
        inVideoSource_ = false;
    } else if (nameIs(localname, UNIT_REF)) {
        --unitDepth_;
    } else if (!isEmptyReference(localname)) {
        handBack(); // the device element's own end tag
    }
}

} // namespace GDRV
} // namespace QRN8
