#include "DriverReader.h"

#include "ElementNames.h"

namespace QRN8 {
namespace GDRV {

using namespace xercesc;
using namespace names;

namespace {

const char* const FORMAT_TYPE = "at:orlan30";
const std::uint32_t FIRST_UNSUPPORTED_VERSION = 4;

} // namespace

DriverReader::DriverReader(SAX2XMLReader* parser, DriverInfo* target)
    : locator_(nullptr), target_(target), propertyContainerReader_(parser, this), videoStreamingReader_(parser, this),
      videoCodecReader_(parser, this), audioStreamReader_(parser, this), deviceTypeReader_(parser, this),
      detectorReader_(parser, this), detectorEngineReader_(parser, this), unitReader_(parser, this),
      visualisationReader_(parser, this), skipper_(parser, this) {}

void DriverReader::setDocumentLocator(const Locator* locator) {
    locator_ = locator;
    propertyContainerReader_.setDocumentLocator(locator);
    videoStreamingReader_.setDocumentLocator(locator);
    videoCodecReader_.setDocumentLocator(locator);
    audioStreamReader_.setDocumentLocator(locator);
    deviceTypeReader_.setDocumentLocator(locator);
    detectorReader_.setDocumentLocator(locator);
    detectorEngineReader_.setDocumentLocator(locator);
    unitReader_.setDocumentLocator(locator);
    visualisationReader_.setDocumentLocator(locator);
    skipper_.setDocumentLocator(locator);
}

void DriverReader::warning(const SAXParseException& exception) {
    throw exception;
}

void DriverReader::error(const SAXParseException& exception) {
    throw exception;
}

void DriverReader::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh*, const Attributes& attributes) {
    if (nameIs(localname, REPOSITORY)) {
        readRepository(uri, attributes);
        return;
    }
    if (!isTypesNamespace(uri)) {
        skipper_.skip();
        return;
    }
    if (nameIs(localname, DRIVER)) {
        readDriver(attributes);
        return; // the definitions inside driver come here as well
    }
    if (!readDefinition(localname, attributes))
        skipper_.skip();
}

void DriverReader::readRepository(const XMLCh* uri, const Attributes& attributes) {
    if (!isTypesNamespace(uri))
        fail(ERROR_FORMAT_NOT_SUPPORTED);
    if (getRequiredAttribute(attributes, TYPE, locator_) != FORMAT_TYPE)
        fail(ERROR_FORMAT_NOT_SUPPORTED);
    if (getRequiredUnsignedAttribute(attributes, VERSION, locator_) >= FIRST_UNSUPPORTED_VERSION)
        fail(ERROR_FORMAT_NOT_SUPPORTED);
}

void DriverReader::readDriver(const Attributes& attributes) {
    target_->name = getRequiredAttribute(attributes, NAME, locator_);
    std::string version = getRequiredAttribute(attributes, VERSION, locator_);
    if (!target_->version.parse(version))
        fail(ERROR_VALUE);
}

bool DriverReader::readDefinition(const XMLCh* localname, const Attributes& attributes) {
    DriverInfo& info = *target_;
    auto id = [&]() { return getRequiredAttribute(attributes, ID, locator_); };
    auto required = [&](const XMLCh* name) { return getRequiredAttribute(attributes, name, locator_); };
    // The kinds that hold nothing but properties.
    auto readProperties = [&](auto& definitions) {
        propertyContainerReader_.startReading(&definitions[id()].properties);
    };

    if (nameIs(localname, VIDEO_CODEC)) {
        VideoCodecInfo& codec = info.videoCodecs[id()];
        codec.name = required(NAME);
        videoCodecReader_.startReading(&codec);
    } else if (nameIs(localname, VIDEO_SOURCE)) {
        readProperties(info.videoSources);
    } else if (nameIs(localname, VIDEO_STREAMING)) {
        VideoStreamingInfo& streaming = info.videoStreamings[id()];
        videoStreamingReader_.resetTvStandardMode();
        videoStreamingReader_.startReading(&streaming);
    } else if (nameIs(localname, AUDIO_CODEC)) {
        CodecInfo& codec = info.audioCodecs[id()];
        codec.name = required(NAME);
        propertyContainerReader_.startReading(&codec.properties);
    } else if (nameIs(localname, AUDIO_SOURCE)) {
        audioStreamReader_.startReading(&info.audioSources[id()]);
    } else if (nameIs(localname, AUDIO_DESTINATION)) {
        audioStreamReader_.startReading(&info.audioDestinations[id()]);
    } else if (nameIs(localname, AUDIO_REDIRECTION)) {
        readProperties(info.audioRedirections);
    } else if (nameIs(localname, SERIAL_PORT)) {
        readProperties(info.serialPorts);
    } else if (nameIs(localname, TELEMETRY)) {
        readProperties(info.telemetries);
    } else if (nameIs(localname, CREDENTIALS)) {
        readProperties(info.credentials);
    } else if (nameIs(localname, IO_DEVICE)) {
        readProperties(info.ioDevices);
    } else if (nameIs(localname, EMBEDDED_STORAGE)) {
        readProperties(info.embeddedStorages);
    } else if (nameIs(localname, TEXT_EVENT_SOURCE)) {
        readProperties(info.textEventSources);
    } else if (nameIs(localname, DETECTOR)) {
        std::string key = id();
        DetectorInfo& detector = info.detectors[key];
        detector.id = key;
        detector.name = required(NAME);
        detectorReader_.startReading(&detector);
    } else if (nameIs(localname, DETECTOR_ENGINE)) {
        detectorEngineReader_.startReading(&info.detectorEngines[id()]);
    } else if (nameIs(localname, DEVICE)) {
        info.devices.emplace_back();
        DeviceInfo& device = info.devices.back();
        boost::optional<std::string> type;
        getOptionalAttribute(attributes, TYPE, locator_, type);
        device.type = type ? *type : std::string("ipDevice");
        deviceTypeReader_.startReading(&device);
    } else if (nameIs(localname, UNIT)) {
        std::string key = id();
        UnitInfo& unit = info.units[key];
        unit.id = key;
        unit.type = required(TYPE);
        unit.name = required(NAME);
        unit.image = required(IMAGE);
        unitReader_.begin(unit, attributes);
    } else if (nameIs(localname, VISUALISATION)) {
        std::string key = id();
        VisualisationInfo& visualisation = info.visualisations[key];
        visualisation.id = key;
        visualisation.name = required(NAME);
        visualisation.type = required(TYPE);
        visualisationReader_.begin(visualisation, attributes);
    } else {
        return false;
    }
    return true;
}

} // namespace GDRV
} // namespace QRN8
