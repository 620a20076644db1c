/*
 * Builds the device object for a camera model and the channel objects that hang off it. create
 * looks up the device type, derives the traits and constructs the Device; the factories later
 * receive it as an IDevice, turn it back with Device::of and hand it to the channel they make.
 * Factory methods return new objects as raw pointers, and some answer null when the channel can't
 * exist. For storage the device presents one fixed recording, which can be downloaded but not
 * searched or played back.
 */
#include "dynacolor/Device.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include "LoggerHelper.h"
#include "RecordingRecords.h"
#include "RepositoryHolder.h"
#include "dynacolor/AudioDestination.h"
#include "dynacolor/AudioDetection.h"
#include "dynacolor/AudioSource.h"
#include "dynacolor/IODevice.h"
#include "dynacolor/RecordingDownload.h"
#include "dynacolor/TamperDetection.h"
#include "dynacolor/TelemetryChannel.h"
#include "dynacolor/VideoAnalytics.h"
#include "dynacolor/VideoSource.h"

namespace Dynacolor {

namespace {

const char* const DEFAULT_DEVICE_TYPE = "hd-wdr";

// The one recording of these devices.
boost::shared_ptr<QRN8::Utility::RecordingInfo> makeRecording() {
    // A new record is built on each call with the same contents, so the list and the single query
    // below always agree. The id is a number in text form because CreateRecordingDownload converts
    // it to an integer.
    auto recording = boost::make_shared<QRN8::Utility::RecordingInfo>();
    recording->setId("0");
    recording->setName("DynacolorRecording");
    recording->setTimeRange(QRN8::GDRV::DateTimeRange{0, 0});
    recording->addTrack(QRN8::Utility::TrackInfo("video", "video", QRN8::GDRV::Storage::TRACK_MEDIA_VIDEO));
    return recording;
}

std::string stringProperty(const QRN8::GDRV::PropertyMap& properties, const char* name) {
    auto found = properties.find(name);
    if (found == properties.end())
        return std::string();
    // The pointer form of any_cast gives null for another type instead of throwing, so a property
    // of the wrong type reads like a missing one: as an empty string.
    const auto* text = boost::any_cast<QRN8::GDRV::PropertyString>(&found->second);
    return text ? text->value : std::string();
}

} // namespace

QRN8::GDRV::IVideoSource* VideoSourceFactory::makeVideoSource(QRN8::GDRV::IVideoSourceHandler* handler,
                                                              unsigned videoSource, unsigned stream,
                                                              QRN8::MFF::IMultimediaFrameFactory* factory,
                                                              QRN8::GDRV::IDevice& device) {
    // The two indices are passed on in the reverse order of this method's parameters. Both are
    // unsigned, so an accidental swap would still compile.
    return new VideoSource(handler, stream, videoSource, factory, &Device::of(device));
}

QRN8::GDRV::IAudioSource* AudioSourceFactory::makeAudioSource(QRN8::GDRV::IAudioSourceHandler* handler, unsigned index,
                                                              QRN8::MFF::IMultimediaFrameFactory* factory,
                                                              QRN8::GDRV::IDevice& device) {
    return new AudioSource(handler, index, factory, &Device::of(device));
}

QRN8::GDRV::IAudioDestination*
AudioDestinationFactory::makeAudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler, unsigned index,
                                              QRN8::GDRV::IDevice& device) {
    return new AudioDestination(handler, index, &Device::of(device));
}

QRN8::GDRV::IIODevice* IODeviceFactory::makeIODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned index,
                                                     QRN8::GDRV::IDevice& device) {
    return new IODevice(handler, index, &Device::of(device));
}

QRN8::GDRV::ITelemetry* TelemetryFactory::makeTelemetry(unsigned index, QRN8::GDRV::IDevice& device) {
    Device& owner = Device::of(device);
    // Asked before construction, so that no channel object is ever made for an index the device
    // type doesn't describe.
    if (!TelemetryChannel::descriptionOf(owner, index)) {
        QRN8_LOG_ERROR(owner.logger()) << " Dynacolor: no telemetry description for the channel " << index;
        return nullptr;
    }
    return new TelemetryChannel(index, &owner);
}

// "motion", "tamper" and "audioDetection" name the camera's own detectors; every other kind answers null quietly.
QRN8::GDRV::IVideoAnalytics* VideoAnalyticsFactory::makeDetector(QRN8::GDRV::IVideoAnalyticsHandler* handler,
                                                                 unsigned channel, const char* detectorId,
                                                                 QRN8::GDRV::IDevice& device) {
    Device& owner = Device::of(device);
    const QRN8::GDRV::DriverInfo* driver = owner.driverInfo();
    // A null id has to be turned away before it is used as the lookup key below.
    if (!driver || !detectorId)
        return nullptr;
    auto definition = driver->detectors.find(detectorId);
    // The kind comes from the repository's definition of the detector, not from its id. An unknown
    // id or a missing detectionType gives an empty kind, which falls through to the null at the
    // end.
    const std::string kind = definition == driver->detectors.end()
                                 ? std::string()
                                 : stringProperty(definition->second.properties, "detectionType");
    // Placed ahead of the handler test, so audio detection is created even without a handler.
    if (kind == "audioDetection")
        return new AudioDetection(handler, channel, detectorId, &owner);
    // The detectors raise their events through the handler's event factory.
    if ((kind == "motion" || kind == "tamper") && !handler) {
        QRN8_LOG_ERROR(owner.logger()) << " Dynacolor: the " << kind << " detector needs a handler";
        return nullptr;
    }
    if (kind == "motion")
        return new VideoAnalytics(handler, channel, detectorId, &owner);
    if (kind == "tamper")
        return new TamperDetection(handler, channel, detectorId, &owner);
    return nullptr;
}

// Returns a device the caller owns, or null when no type fits, when deviceType has the wrong type
// or when construction throws a standard exception. An unknown model is not logged here; the other
// two cases are.
QRN8::GDRV::IDevice* Device::create(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                    const char* firmware, const QRN8::GDRV::DriverInfo& driver, QRN8::ILogger* logger) {
    // The lookup with the firmware goes first so that a firmware-specific type wins; the second
    // lookup leaves the firmware out and accepts the model alone.
    const QRN8::GDRV::DeviceInfo* type = QRN8::Utility::findDeviceType(driver, model, firmware, false);
    if (!type)
        type = QRN8::Utility::findDeviceType(driver, model, nullptr, false);
    if (!type)
        return nullptr;
    // The default holds only when the property is absent. One that is present but not a string is
    // an error in the repository data and refuses the device.
    std::string deviceType = DEFAULT_DEVICE_TYPE;
    auto property = type->properties.find("deviceType");
    if (property != type->properties.end()) {
        const auto* text = boost::any_cast<QRN8::GDRV::PropertyString>(&property->second);
        if (!text) {
            QRN8_LOG_ERROR(logger) << " Dynacolor: the deviceType property is not a string property";
            return nullptr;
        }
        deviceType = text->value;
    }
    auto traits = boost::make_shared<DeviceTraits>(cgiRootOfBrand(brand), deviceType);
    try {
        // The constructor can throw; catching it here turns the failure into a log line and a null
        // result for the caller.
        return new Device(handler, type, model, firmware, &driver, traits, logger);
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger) << " Dynacolor: can't create the device: " << error.what();
        return nullptr;
    }
}

Device::Device(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* deviceType, const char* model,
               const char* firmware, const QRN8::GDRV::DriverInfo* driver, boost::shared_ptr<DeviceTraits> traits,
               QRN8::ILogger* logger)
    : Base(handler, deviceType, model, firmware, driver, logger, DeviceTemplateTraits{std::move(traits)}) {}

// The device thread must end before the members and the base part that its work uses are torn
// down.
Device::~Device() {
    stopDeviceThread();
}

// Neither cast is checked at run time: the reference must belong to a Device of this driver, and
// anything else is undefined behaviour. The factories rely on being handed only such devices.
Device& Device::of(QRN8::GDRV::IDevice& device) {
    return static_cast<Device&>(static_cast<Base&>(device));
}

const void* Device::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::GDRV::IStorageDevice, QRN8::GDRV::IStorageDownloadDevice,
                                 QRN8::ContractsAs<QRN8::GDRV::IDevice, QRN8::IContract, QRN8::GDRV::IDevice>>(
        this, typeName);
}

// Looks for the marks anywhere in the firmware text and minds case: "1.2-RS" answers true,
// "1.2-rs" false.
bool Device::usesStreamParameterGroups() const {
    const std::string& text = firmware();
    return text.find("RP") != std::string::npos || text.find("RS") != std::string::npos ||
           text.find("T2") != std::string::npos;
}

void Device::RequestRecordings(QRN8::GDRV::IRecordingsInfoHandler* handler) {
    if (!handler)
        return;
    // The vector must outlive the enumerator, which holds a pointer to it. Both live on the stack,
    // so the handler may use them only during DataReady and has to copy what it wants to keep.
    std::vector<boost::shared_ptr<QRN8::Utility::RecordingInfo>> recordings{makeRecording()};
    QRN8::Utility::BasicEnumeratorImpl<QRN8::GDRV::Storage::IRecordingInfoEnumerator,
                                       std::vector<boost::shared_ptr<QRN8::Utility::RecordingInfo>>>
        enumerator(&recordings);
    handler->DataReady(static_cast<QRN8::GDRV::IStorageDevice*>(this), &enumerator);
}

// The id is ignored: whichever recording is asked for, the answer is the single fixed one. The
// pointer given to the handler is backed by a local shared pointer, so it is good only until
// DataReady returns.
void Device::RequestRecordingInfo(const char*, QRN8::GDRV::ISingleRecordingInfoHandler* handler) {
    if (!handler)
        return;
    boost::shared_ptr<QRN8::Utility::RecordingInfo> recording = makeRecording();
    handler->DataReady(static_cast<QRN8::GDRV::IStorageDevice*>(this), recording.get());
}

// Search, source and playback aren't offered for these recordings, so this method and the next two
// answer null without a log line.
QRN8::GDRV::IRecordingSearch* Device::CreateRecordingSearch(const char*) {
    return nullptr;
}

QRN8::GDRV::IRecordingSource* Device::CreateRecordingSource(const char*, QRN8::MFF::IMultimediaFrameFactory*) {
    return nullptr;
}

QRN8::GDRV::IRecordingPlayback* Device::CreateRecordingPlayback(const char*, QRN8::MFF::IMultimediaFrameFactory*,
                                                                QRN8::GDRV::Storage::ITrackIdEnumerator*,
                                                                QRN8::GDRV::IRecordingPlaybackHandler*) {
    return nullptr;
}

QRN8::GDRV::IRecordingDownload* Device::CreateRecordingDownload(const char* recordingId) {
    // A null id becomes an empty text, which the conversion refuses, so it ends in the same log
    // line and null as "abc".
    const std::string id = recordingId ? recordingId : "";
    try {
        // The whole text must be one number in the 32-bit range: "0" converts, "0 " and "0x1"
        // throw. Numbers other than that of the fixed recording aren't refused here; they go to
        // the download as they are.
        const std::int32_t number = boost::lexical_cast<std::int32_t>(id);
        return new RecordingDownload(number, this);
    } catch (const boost::bad_lexical_cast& error) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor: couldn't cast recordingId '" << id
                                 << "' to int. Error: " << error.what();
    }
    return nullptr;
}

} // namespace Dynacolor
