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

// The children of a device element. One look-up per tag: the first letter
// is checked before a whole name is compared.
enum class Child {
    Model,
    Name,
    Brand,
    Firmware,
    CredentialsRef,
    VideoSourceRef,
    VideoStreamingRef,
    DetectorRef,
    EmbeddedStorageRef,
    TextEventSourceRef,
    UnitRef,
    Property,
    IdList, // a reference list that takes nothing but an id
    Other,
};

struct ChildName {
    const XMLCh* element;
    Child child;
    std::vector<std::string> DeviceInfo::*list;
};
const ChildName CHILDREN[] = {
    {MODEL, Child::Model, nullptr},
    {NAME, Child::Name, nullptr},
    {BRAND, Child::Brand, nullptr},
    {FIRMWARE, Child::Firmware, nullptr},
    {PROPERTY, Child::Property, nullptr},
    {UNIT_REF, Child::UnitRef, nullptr},
    {VIDEO_SOURCE_REF, Child::VideoSourceRef, nullptr},
    {VIDEO_STREAMING_REF, Child::VideoStreamingRef, nullptr},
    {DETECTOR_REF, Child::DetectorRef, nullptr},
    {CREDENTIALS_REF, Child::CredentialsRef, nullptr},
    {EMBEDDED_STORAGE_REF, Child::EmbeddedStorageRef, nullptr},
    {TEXT_EVENT_SOURCE_REF, Child::TextEventSourceRef, nullptr},
    {TELEMETRY_REF, Child::IdList, &DeviceInfo::telemetries},
    {AUDIO_SOURCE_REF, Child::IdList, &DeviceInfo::audioSources},
    {AUDIO_DESTINATION_REF, Child::IdList, &DeviceInfo::audioDestinations},
    {AUDIO_REDIRECTION_REF, Child::IdList, &DeviceInfo::audioRedirections},
    {SERIAL_PORT_REF, Child::IdList, &DeviceInfo::serialPorts},
    {IO_DEVICE_REF, Child::IdList, &DeviceInfo::ioDevices},
};
const ChildName OTHER = {nullptr, Child::Other, nullptr};

const ChildName& childOf(const XMLCh* localname) {
    for (const ChildName& entry : CHILDREN)
        if (entry.element[0] == localname[0] && nameIs(localname, entry.element))
            return entry;
    return OTHER;
}

// The references without content, whose end tags are not the device's.
bool isEmptyReference(Child child) {
    switch (child) {
    case Child::IdList:
    case Child::CredentialsRef:
    case Child::VideoStreamingRef:
    case Child::DetectorRef:
    case Child::EmbeddedStorageRef:
    case Child::TextEventSourceRef:
        return true;
    default:
        return false;
    }
}

} // namespace

DeviceTypeReader::DeviceTypeReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), propertyReader_(parser, this), inModel_(false), inVideoSource_(false), unitDepth_(0) {
}

void DeviceTypeReader::characters(const XMLCh* chars, const XMLSize_t length) {
    appendText(text_, chars, length);
}

void DeviceTypeReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, propertyReader_);
}

void DeviceTypeReader::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh*,
                                    const Attributes& attributes) {
    text_.clear();
    if (!isTypesNamespace(uri)) {
        skipper.skip();
        return;
    }
    DeviceInfo& device = *target;
    const ChildName& child = childOf(localname);
    switch (child.child) {
    case Child::Model: {
        ModelInfo model;
        model.obsolete = parseOptionalBoolAttribute(attributes.getValue(OBSOLETE), false);
        device.models.push_back(model);
        inModel_ = true;
        break;
    }
    case Child::Name:
    case Child::Brand:
    case Child::Firmware:
        if (!inModel_)
            fail(ERROR_STRUCTURE);
        break;
    case Child::CredentialsRef:
        device.credentials = getRequiredAttribute(attributes, ID, locator);
        break;
    case Child::VideoSourceRef:
        device.videoSources.emplace_back();
        device.videoSources.back().id = getRequiredAttribute(attributes, ID, locator);
        inVideoSource_ = true;
        break;
    case Child::VideoStreamingRef: {
        if (!inVideoSource_)
            fail(ERROR_STRUCTURE);
        VideoSourceRef& source = device.videoSources.back();
        std::string id = getRequiredAttribute(attributes, ID, locator);
        source.streamings.push_back(id);
        if (parseOptionalBoolAttribute(attributes.getValue(DEFAULT), false))
            source.defaultStreaming = id;
        break;
    }
    case Child::DetectorRef: {
        if (!inVideoSource_)
            fail(ERROR_STRUCTURE);
        VideoSourceRef& source = device.videoSources.back();
        std::string id = getRequiredAttribute(attributes, ID, locator);
        boost::optional<std::uint32_t> maxCount = getOptionalUnsignedAttribute(attributes, MAX_COUNT, locator);
        source.detectors.push_back(id);
        source.detectorMaxCounts.push_back(maxCount);
        break;
    }
    case Child::EmbeddedStorageRef:
        device.embeddedStorage = getRequiredAttribute(attributes, ID, locator);
        break;
    case Child::TextEventSourceRef:
        device.textEventSources.push_back(getRequiredAttribute(attributes, ID, locator));
        break;
    case Child::UnitRef:
        placeUnitRef(attributes);
        break;
    case Child::Property:
        propertyReader_.readProperty(device.properties, attributes);
        break;
    case Child::IdList:
        (device.*child.list).push_back(getRequiredAttribute(attributes, ID, locator));
        break;
    case Child::Other:
        skipper.skip();
        break;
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
    const Child child = childOf(localname).child;
    switch (child) {
    case Child::Name:
        device.models.back().name = textBufferToString(text_);
        break;
    case Child::Brand:
        device.models.back().brand = textBufferToString(text_);
        break;
    case Child::Firmware:
        device.models.back().firmwares.push_back(textBufferToString(text_));
        break;
    case Child::Model:
        inModel_ = false;
        break;
    case Child::VideoSourceRef:
        inVideoSource_ = false;
        break;
    case Child::UnitRef:
        --unitDepth_;
        break;
    default:
        if (!isEmptyReference(child))
            handBack(); // the device element's own end tag
        break;
    }
}

} // namespace GDRV
} // namespace QRN8
