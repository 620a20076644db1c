// The device template every driver device is written with: a connection
// policy (AsyncConnectionPolicyBase or one derived from it) plus the IDevice
// operations, whose channel creators check the index against the device type
// and then call the factory the traits name for that channel.
//
//   struct MyVideoSource {
//       template <class Device, class Traits>
//       static QRN8::GDRV::IVideoSource* create(const std::string& model, QRN8::GDRV::IVideoSourceHandler* handler,
//                                               unsigned int videoSource, unsigned int stream,
//                                               QRN8::MFF::IMultimediaFrameFactory* factory, Device& device,
//                                               Traits& traits);
//   };
//   typedef QRN8::Utility::Device<QRN8::Utility::DeviceTraits<MyVideoSource>, MyPolicy> MyDevice;
//
// Factory arguments: the device's model text, the host's arguments of the
// creator, the device and the traits. A factory slot left as notImplemented,
// or traits without factory types at all, give null.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "DriverInfo.h"
#include "DriverModule.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

struct notImplemented {};

template <class VideoSource = notImplemented, class AudioSource = notImplemented,
          class AudioDestination = notImplemented, class IODevice = notImplemented, class Telemetry = notImplemented,
          class SerialPort = notImplemented, class VideoAnalytics = notImplemented,
          class TextEventSource = notImplemented, class Unit = notImplemented>
struct DeviceTraits {
    typedef VideoSource VideoSourceFactory;
    typedef AudioSource AudioSourceFactory;
    typedef AudioDestination AudioDestinationFactory;
    typedef IODevice IODeviceFactory;
    typedef Telemetry TelemetryFactory;
    typedef SerialPort SerialPortFactory;
    typedef VideoAnalytics VideoAnalyticsFactory;
    typedef TextEventSource TextEventSourceFactory;
    typedef Unit UnitFactory;
};

namespace detail {

// The factory type a traits type names for one slot, notImplemented when none.
#define QRN8_DEVICE_FACTORY_OF(Slot)                                                                                   \
    template <class Traits, class = void> struct Slot##Of { typedef notImplemented type; };                            \
    template <class Traits> struct Slot##Of<Traits, std::void_t<typename Traits::Slot>> {                              \
        typedef typename Traits::Slot type;                                                                            \
    };
QRN8_DEVICE_FACTORY_OF(VideoSourceFactory)
QRN8_DEVICE_FACTORY_OF(AudioSourceFactory)
QRN8_DEVICE_FACTORY_OF(AudioDestinationFactory)
QRN8_DEVICE_FACTORY_OF(IODeviceFactory)
QRN8_DEVICE_FACTORY_OF(TelemetryFactory)
QRN8_DEVICE_FACTORY_OF(SerialPortFactory)
QRN8_DEVICE_FACTORY_OF(VideoAnalyticsFactory)
QRN8_DEVICE_FACTORY_OF(TextEventSourceFactory)
QRN8_DEVICE_FACTORY_OF(UnitFactory)
#undef QRN8_DEVICE_FACTORY_OF

template <class Result, class Factory> struct Invoke {
    template <class... Args> static Result* call(Args&&... args) {
        return Factory::create(std::forward<Args>(args)...);
    }
};
template <class Result> struct Invoke<Result, notImplemented> {
    template <class... Args> static Result* call(Args&&...) { return nullptr; }
};

} // namespace detail

template <class Traits, class Policy> class Device : public Policy {
public:
    typedef Traits traits_type;
    typedef Policy policy_type;

    // The device type and the driver description belong to the module and must
    // outlive the device; absent texts are stored as empty texts.
    Device(GDRV::IDeviceHandler* handler, const GDRV::DeviceInfo* deviceType, const char* model, const char* firmware,
           const GDRV::DriverInfo* driver, ILogger* logger, Traits traits = Traits())
        : Policy(handler, logger), deviceType_(deviceType), driver_(driver), firmware_(firmware ? firmware : ""),
          model_(model ? model : ""), traits_(std::move(traits)) {}
    ~Device() override { this->stopDeviceThread(); }

    void Connect(const char* connectionString) override {
        const std::string text(connectionString ? connectionString : "");
        this->setConnectionPrefix(text);
        this->connect(text);
    }
    void Disconnect() override { this->disconnect(); }
    void Destroy() override { delete this; }

    GDRV::IVideoSource* CreateVideoSource(GDRV::IVideoSourceHandler* handler, unsigned int videoSource,
                                          unsigned int stream, MFF::IMultimediaFrameFactory* factory) override {
        if (!isGeneric() && (!deviceType_ || videoSource >= deviceType_->videoSources.size() ||
                             stream >= deviceType_->videoSources[videoSource].streamings.size()))
            return nullptr;
        return invoke<GDRV::IVideoSource, typename detail::VideoSourceFactoryOf<Traits>::type>(handler, videoSource,
                                                                                               stream, factory);
    }
    GDRV::IAudioSource* CreateAudioSource(GDRV::IAudioSourceHandler* handler, unsigned int index,
                                          MFF::IMultimediaFrameFactory* factory) override {
        if (!indexAllowed(&GDRV::DeviceInfo::audioSources, index))
            return nullptr;
        return invoke<GDRV::IAudioSource, typename detail::AudioSourceFactoryOf<Traits>::type>(handler, index, factory);
    }
    GDRV::IAudioDestination* CreateAudioDestination(GDRV::IAudioDestinationHandler* handler,
                                                    unsigned int index) override {
        if (!indexAllowed(&GDRV::DeviceInfo::audioDestinations, index))
            return nullptr;
        return invoke<GDRV::IAudioDestination, typename detail::AudioDestinationFactoryOf<Traits>::type>(handler,
                                                                                                         index);
    }
    GDRV::IIODevice* CreateIODevice(GDRV::IIODeviceHandler* handler, unsigned int index) override {
        if (!indexAllowed(&GDRV::DeviceInfo::ioDevices, index))
            return nullptr;
        return invoke<GDRV::IIODevice, typename detail::IODeviceFactoryOf<Traits>::type>(handler, index);
    }
    GDRV::ITelemetry* CreateTelemetry(unsigned int index) override {
        if (!indexAllowed(&GDRV::DeviceInfo::telemetries, index))
            return nullptr;
        return invoke<GDRV::ITelemetry, typename detail::TelemetryFactoryOf<Traits>::type>(index);
    }
    GDRV::ISerialPort* CreateSerialPort(GDRV::ISerialPortHandler* handler, unsigned int index) override {
        if (!indexAllowed(&GDRV::DeviceInfo::serialPorts, index))
            return nullptr;
        return invoke<GDRV::ISerialPort, typename detail::SerialPortFactoryOf<Traits>::type>(handler, index);
    }
    GDRV::IVideoAnalytics* CreateVideoAnalytics(GDRV::IVideoAnalyticsHandler* handler, unsigned int videoSource,
                                                const char* detectorId) override {
        const std::string id(detectorId ? detectorId : "");
        if (this->logger()->GetLogLevel() == LOG_LEVEL_DEBUG) {
            const GDRV::ModelInfo* first = firstModel();
            QRN8_LOG_DEBUG(this->logger()) << " Creating videoAnalytic detectorID='" << id << "' for "
                                           << (first ? first->brand : "") << "/" << (first ? first->name : "") << "/"
                                           << (first && !first->firmwares.empty() ? first->firmwares.front() : "");
        }
        if (!isGeneric()) {
            if (!deviceType_ || videoSource >= deviceType_->videoSources.size() || detectorId == nullptr) {
                QRN8_LOG_ERROR(this->logger())
                    << " Can't create videoAnalytic channel=" << videoSource << " detectorID='" << id << "'";
                return nullptr;
            }
            const auto& detectors = deviceType_->videoSources[videoSource].detectors;
            if (std::find(detectors.begin(), detectors.end(), id) == detectors.end()) {
                QRN8_LOG_ERROR(this->logger())
                    << " Can't create videoAnalytic detectorID='" << id << "' not defined for device";
                return nullptr;
            }
        }
        if (detectorId == nullptr)
            return nullptr;
        return invoke<GDRV::IVideoAnalytics, typename detail::VideoAnalyticsFactoryOf<Traits>::type>(
            handler, videoSource, detectorId);
    }
    GDRV::IDeviceChannel* CreateTextEventSource(GDRV::IAsyncDeviceChannelHandler* handler,
                                                unsigned int index) override {
        if (!indexAllowed(&GDRV::DeviceInfo::textEventSources, index))
            return nullptr;
        return invoke<GDRV::IDeviceChannel, typename detail::TextEventSourceFactoryOf<Traits>::type>(handler, index);
    }
    GDRV::IUnit* CreateUnit(GDRV::IAsyncDeviceChannelHandler* handler, GDRV::IUnit* parent, const char* type,
                            const char* id) override {
        return invoke<GDRV::IUnit, typename detail::UnitFactoryOf<Traits>::type>(handler, parent, type, id);
    }

    const GDRV::DeviceInfo* deviceType() const { return deviceType_; }
    const GDRV::DriverInfo* driverInfo() const { return driver_; }
    const std::string& model() const { return model_; }
    const std::string& firmware() const { return firmware_; }
    Traits& traits() { return traits_; }
    const Traits& traits() const { return traits_; }

    // A device type whose first model is named "generic" takes any index.
    bool isGeneric() const {
        const GDRV::ModelInfo* first = firstModel();
        return first && first->name == "generic";
    }

private:
    const GDRV::ModelInfo* firstModel() const {
        return deviceType_ && !deviceType_->models.empty() ? &deviceType_->models.front() : nullptr;
    }
    bool indexAllowed(std::vector<std::string> GDRV::DeviceInfo::*list, unsigned int index) const {
        return isGeneric() || (deviceType_ && index < (deviceType_->*list).size());
    }
    template <class Result, class Factory, class... Args> Result* invoke(Args&&... args) {
        return detail::Invoke<Result, Factory>::call(model_, std::forward<Args>(args)..., *this, traits_);
    }

    const GDRV::DeviceInfo* deviceType_;
    const GDRV::DriverInfo* driver_;
    std::string firmware_;
    std::string model_;
    Traits traits_;
};

} // namespace Utility
} // namespace QRN8
