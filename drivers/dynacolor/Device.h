// The Dynacolor device: the framework's device template over the connection
// policy, the factory of the device's channels, and the storage side with the
// one recording these devices keep. Channels reach through it the policy, the
// device type record, the driver description and the shared traits.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "DeviceContracts.h"
#include "DeviceTemplate.h"
#include "dynacolor/ConnectionPolicy.h"
#include "dynacolor/DeviceTraits.h"

namespace Dynacolor {

class Device;

struct VideoSourceFactory {
    template <class Base, class Traits>
    static QRN8::GDRV::IVideoSource* create(const std::string& model, QRN8::GDRV::IVideoSourceHandler* handler,
                                            unsigned int videoSource, unsigned int stream,
                                            QRN8::MFF::IMultimediaFrameFactory* factory, Base& device, Traits&) {
        return makeVideoSource(handler, videoSource, stream, factory, device);
    }
    static QRN8::GDRV::IVideoSource* makeVideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned videoSource,
                                                     unsigned stream, QRN8::MFF::IMultimediaFrameFactory* factory,
                                                     QRN8::GDRV::IDevice& device);
};

// The detection-type dispatch: "audioDetection" makes the audio detector; the other kinds answer null until
// their channels exist.
struct VideoAnalyticsFactory {
    template <class Base, class Traits>
    static QRN8::GDRV::IVideoAnalytics* create(const std::string&, QRN8::GDRV::IVideoAnalyticsHandler* handler,
                                               unsigned int channel, const char* detectorId, Base& device, Traits&) {
        return makeDetector(handler, channel, detectorId, device);
    }
    static QRN8::GDRV::IVideoAnalytics* makeDetector(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned channel,
                                                     const char* detectorId, QRN8::GDRV::IDevice& device);
};

struct AudioSourceFactory {
    template <class Base, class Traits>
    static QRN8::GDRV::IAudioSource* create(const std::string&, QRN8::GDRV::IAudioSourceHandler* handler,
                                            unsigned int index, QRN8::MFF::IMultimediaFrameFactory* factory,
                                            Base& device, Traits&) {
        return makeAudioSource(handler, index, factory, device);
    }
    static QRN8::GDRV::IAudioSource* makeAudioSource(QRN8::GDRV::IAudioSourceHandler* handler, unsigned index,
                                                     QRN8::MFF::IMultimediaFrameFactory* factory,
                                                     QRN8::GDRV::IDevice& device);
};

struct AudioDestinationFactory {
    template <class Base, class Traits>
    static QRN8::GDRV::IAudioDestination* create(const std::string&, QRN8::GDRV::IAudioDestinationHandler* handler,
                                                 unsigned int index, Base& device, Traits&) {
        return makeAudioDestination(handler, index, device);
    }
    static QRN8::GDRV::IAudioDestination* makeAudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler,
                                                               unsigned index, QRN8::GDRV::IDevice& device);
};

struct IODeviceFactory {
    template <class Base, class Traits>
    static QRN8::GDRV::IIODevice* create(const std::string&, QRN8::GDRV::IIODeviceHandler* handler, unsigned int index,
                                         Base& device, Traits&) {
        return makeIODevice(handler, index, device);
    }
    static QRN8::GDRV::IIODevice* makeIODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned index,
                                               QRN8::GDRV::IDevice& device);
};

// Null, with an ERROR line, when the description lacks the telemetry entry the device type names.
struct TelemetryFactory {
    template <class Base, class Traits>
    static QRN8::GDRV::ITelemetry* create(const std::string&, unsigned int index, Base& device, Traits&) {
        return makeTelemetry(index, device);
    }
    static QRN8::GDRV::ITelemetry* makeTelemetry(unsigned index, QRN8::GDRV::IDevice& device);
};

// The template's traits: the factory types and the device's shared traits.
struct DeviceTemplateTraits {
    typedef Dynacolor::VideoSourceFactory VideoSourceFactory;
    typedef Dynacolor::VideoAnalyticsFactory VideoAnalyticsFactory;
    typedef Dynacolor::AudioSourceFactory AudioSourceFactory;
    typedef Dynacolor::AudioDestinationFactory AudioDestinationFactory;
    typedef Dynacolor::IODeviceFactory IODeviceFactory;
    typedef Dynacolor::TelemetryFactory TelemetryFactory;
    boost::shared_ptr<DeviceTraits> shared;
};

class Device : public QRN8::Utility::Device<DeviceTemplateTraits, ConnectionPolicy>,
               public QRN8::GDRV::IStorageDevice,
               public QRN8::GDRV::IStorageDownloadDevice {
public:
    typedef QRN8::Utility::Device<DeviceTemplateTraits, ConnectionPolicy> Base;

    Device(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* deviceType, const char* model,
           const char* firmware, const QRN8::GDRV::DriverInfo* driver, boost::shared_ptr<DeviceTraits> traits,
           QRN8::ILogger* logger);
    ~Device() override;

    // The device of the first device type with the model and firmware, else with the model alone; its CGI root is the
    // brand's and its device type text the type's "deviceType" property ("hd-wdr" without one). Null, with an ERROR
    // line on the logger when the property is not a string or the device cannot be made, otherwise.
    static QRN8::GDRV::IDevice* create(QRN8::GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                       const char* firmware, const QRN8::GDRV::DriverInfo& driver,
                                       QRN8::ILogger* logger);

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void RequestRecordings(QRN8::GDRV::IRecordingsInfoHandler* handler) override;
    void RequestRecordingInfo(const char* recordingId, QRN8::GDRV::ISingleRecordingInfoHandler* handler) override;
    QRN8::GDRV::IRecordingSearch* CreateRecordingSearch(const char* recordingId) override;
    QRN8::GDRV::IRecordingSource* CreateRecordingSource(const char* recordingId,
                                                        QRN8::MFF::IMultimediaFrameFactory* factory) override;
    QRN8::GDRV::IRecordingPlayback* CreateRecordingPlayback(const char* recordingId,
                                                            QRN8::MFF::IMultimediaFrameFactory* factory,
                                                            QRN8::GDRV::Storage::ITrackIdEnumerator* tracks,
                                                            QRN8::GDRV::IRecordingPlaybackHandler* handler) override;
    // The id as a signed 32-bit number (null, with an ERROR line, otherwise) makes a download.
    QRN8::GDRV::IRecordingDownload* CreateRecordingDownload(const char* recordingId) override;

    DeviceTraits& deviceTraits() const { return *traits().shared; }
    // The firmware identity text contains "RP", "RS" or "T2": per-stream access names and parameter groups.
    bool usesStreamParameterGroups() const;

    static Device& of(QRN8::GDRV::IDevice& device);
};

} // namespace Dynacolor
