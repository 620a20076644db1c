#include "Grabber.h"

#include <boost/make_shared.hpp>

#include "AudioChannels.h"
#include "HostHandlers.h"
#include "grabber/IODevice.h"
#include "MultimediaFrameFactory.h"
#include "Recording.h"
#include "RecordingControl.h"
#include "grabber/TelemetryChannel.h"
#include "Unit.h"
#include "grabber/VideoAnalytics.h"
#include "grabber/VideoSource.h"

namespace QRN8 {
namespace Grabber_3_0 {

namespace {

// The element of a reference list at a host index; null outside the list.
template <class List> const typename List::value_type* at(const List& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

template <class Map> const typename Map::mapped_type* definition(const Map& map, const std::string& id) {
    auto found = map.find(id);
    return found == map.end() ? nullptr : &found->second;
}

// The driver's description of the channel a device type lists at a host index; null when there is none.
template <class List, class Map>
const typename Map::mapped_type* describedAt(const List& ids, const Map& definitions, int index) {
    const std::string* id = at(ids, index);
    return id ? definition(definitions, *id) : nullptr;
}

// Installs the driver's channel; the object is handed out only with one.
template <class Object, class Channel>
boost::shared_ptr<Object> installed(const boost::shared_ptr<Object>& object, Channel* channel) {
    object->setChannel(driverOwner(channel));
    if (!object->channel())
        return boost::shared_ptr<Object>();
    return object;
}

} // namespace

Grabber::Grabber(const GDRV::DeviceInfo* deviceType, const GDRV::DriverInfo* driverInfo)
    : deviceType_(deviceType), driverInfo_(driverInfo) {}

Grabber::~Grabber() {
    unitsByType_.clear();
    // Reports that arrive while the driver destroys its device still find the signals.
    device_.reset();
    frameFactory_.reset();
}

void Grabber::setDevice(GDRV::IDevice* device) {
    device_ = driverOwner(device);
}

template <class Contract> Contract* Grabber::deviceContract() const {
    return queryContract<Contract>(device_.get());
}

template <class Contract, class Call> void Grabber::action(const Callback& callback, Call&& call) {
    requireCallback(callback);
    Contract* contract = deviceContract<Contract>();
    if (contract == nullptr) {
        callback(ERR_UNSUPPORTED);
        return;
    }
    auto handler = boost::make_shared<AsyncActionHandlerImpl>(callback);
    call(contract, handler->keepAlive());
}

MFF::MultimediaFrameFactory* Grabber::ensureFrameFactory() {
    if (!frameFactory_)
        frameFactory_.reset(new MFF::MultimediaFrameFactory(nullptr));
    return frameFactory_.get();
}

void Grabber::connect(const char* connectionString) {
    if (device_)
        device_->Connect(connectionString);
}

void Grabber::disconnect() {
    if (device_)
        device_->Disconnect();
}

void Grabber::reboot(const Callback& callback) {
    action<GDRV::IDeviceControl>(
        callback, [](GDRV::IDeviceControl* control, IAsyncActionHandler* handler) { control->Reboot(handler); });
}

void Grabber::softwareDefault(const Callback& callback) {
    action<GDRV::IDeviceControl>(callback, [](GDRV::IDeviceControl* control, IAsyncActionHandler* handler) {
        control->SoftwareDefault(handler);
    });
}

void Grabber::factoryDefault(const Callback& callback) {
    action<GDRV::IDeviceControl>(callback, [](GDRV::IDeviceControl* control, IAsyncActionHandler* handler) {
        control->FactoryDefault(handler);
    });
}

void Grabber::upgradeFirmware(const std::string& path, const Callback& callback) {
    action<GDRV::IDeviceControl>(callback, [&](GDRV::IDeviceControl* control, IAsyncActionHandler* handler) {
        control->FirmwareUpgrade(path.c_str(), handler);
    });
}

void Grabber::setSystemDateTime(const GDRV::ISystemDateAndTimeInfo& info, const Callback& callback) {
    action<GDRV::IDeviceControl>(callback, [&](GDRV::IDeviceControl* control, IAsyncActionHandler* handler) {
        control->SetSystemDateTime(info, handler);
    });
}

void Grabber::setNTPServer(const GDRV::INTPServerInfo& info, const Callback& callback) {
    action<GDRV::IDeviceControl>(callback, [&](GDRV::IDeviceControl* control, IAsyncActionHandler* handler) {
        control->SetNTPServer(info, handler);
    });
}

void Grabber::setNetworkParams(const GDRV::INetworkParamsInfo& info, const Callback& callback) {
    action<GDRV::IDeviceControl>(callback, [&](GDRV::IDeviceControl* control, IAsyncActionHandler* handler) {
        control->SetNetworkParams(info, handler);
    });
}

void Grabber::uploadApplication(const std::string& json, const Callback& callback) {
    action<GDRV::IApplicationManagement>(callback,
                                         [&](GDRV::IApplicationManagement* management, IAsyncActionHandler* handler) {
                                             management->UploadApplication(json.c_str(), handler);
                                         });
}

void Grabber::removeApplication(const std::string& application, const Callback& callback) {
    action<GDRV::IApplicationManagement>(callback,
                                         [&](GDRV::IApplicationManagement* management, IAsyncActionHandler* handler) {
                                             management->RemoveApplication(application.c_str(), handler);
                                         });
}

void Grabber::configureApplication(const std::string& application, const std::string& configuration,
                                   const Callback& callback) {
    action<GDRV::IApplicationManagement>(
        callback, [&](GDRV::IApplicationManagement* management, IAsyncActionHandler* handler) {
            management->ConfigureApplication(application.c_str(), configuration.c_str(), handler);
        });
}

void Grabber::startApplication(const std::string& application, const Callback& callback) {
    action<GDRV::IApplicationManagement>(callback,
                                         [&](GDRV::IApplicationManagement* management, IAsyncActionHandler* handler) {
                                             management->StartApplication(application.c_str(), handler);
                                         });
}

void Grabber::stopApplication(const std::string& application, const Callback& callback) {
    action<GDRV::IApplicationManagement>(callback,
                                         [&](GDRV::IApplicationManagement* management, IAsyncActionHandler* handler) {
                                             management->StopApplication(application.c_str(), handler);
                                         });
}

void Grabber::restartApplication(const std::string& application, const Callback& callback) {
    action<GDRV::IApplicationManagement>(callback,
                                         [&](GDRV::IApplicationManagement* management, IAsyncActionHandler* handler) {
                                             management->RestartApplication(application.c_str(), handler);
                                         });
}

void Grabber::addUser(const GDRV::IUser& user, const Callback& callback) {
    action<GDRV::IUsersControl>(
        callback, [&](GDRV::IUsersControl* users, IAsyncActionHandler* handler) { users->AddUser(user, handler); });
}

void Grabber::updateUser(const GDRV::IUser& user, const Callback& callback) {
    action<GDRV::IUsersControl>(
        callback, [&](GDRV::IUsersControl* users, IAsyncActionHandler* handler) { users->UpdateUser(user, handler); });
}

void Grabber::removeUser(const std::string& name, const Callback& callback) {
    action<GDRV::IUsersControl>(callback, [&](GDRV::IUsersControl* users, IAsyncActionHandler* handler) {
        users->RemoveUser(name.c_str(), handler);
    });
}

void Grabber::deleteRecording(const std::string& recordingId, const Callback& callback) {
    action<GDRV::IStorageControlDevice>(callback,
                                        [&](GDRV::IStorageControlDevice* storage, IAsyncActionHandler* handler) {
                                            storage->DeleteRecording(recordingId.c_str(), handler);
                                        });
}

bool Grabber::supportsDeviceControl() const {
    return deviceContract<GDRV::IDeviceControl>() != nullptr;
}

bool Grabber::supportsSerialNumber() const {
    return deviceContract<GDRV::IDeviceSerialNumberProvider>() != nullptr;
}

bool Grabber::supportsDefaultProperties() const {
    return deviceContract<IDefaultPropertiesSetter>() != nullptr;
}

bool Grabber::acquireDynamicParameters() {
    return acquireDynamicParametersOf(device_.get(), this);
}

void Grabber::applySettings() {
    applySettingsOf(device_.get(), this);
}

long Grabber::personsDBRequest(const std::string& text) {
    auto* manager = deviceContract<PersonsDB::IPersonsDBManager>();
    return manager ? manager->Request(text.c_str()) : 0;
}

std::vector<std::string> Grabber::personsDBList() {
    std::vector<std::string> entries;
    auto* manager = deviceContract<PersonsDB::IPersonsDBManager>();
    const char* list = manager ? manager->GetList() : nullptr;
    if (list == nullptr || *list == '\0')
        return entries;
    const std::string text(list);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(';', begin);
        entries.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return entries;
}

// Channel creators ----------------------------------------------------------

boost::shared_ptr<VideoSource> Grabber::createVideoSource(int videoSource, int stream) {
    if (!device_ || !deviceType_ || !driverInfo_)
        return {};
    const GDRV::VideoSourceRef* reference = at(deviceType_->videoSources, videoSource);
    if (reference == nullptr)
        return {};
    const std::string* streamId = at(reference->streamings, stream);
    if (streamId == nullptr)
        return {};
    const GDRV::VideoSourceInfo* sourceInfo = definition(driverInfo_->videoSources, reference->id);
    const GDRV::VideoStreamingInfo* streamingInfo = definition(driverInfo_->videoStreamings, *streamId);
    if (sourceInfo == nullptr || streamingInfo == nullptr)
        return {};
    auto object = boost::make_shared<VideoSource>(driverInfo_, sourceInfo, streamingInfo);
    MFF::MultimediaFrameFactory* factory = ensureFrameFactory();
    return installed(object, device_->CreateVideoSource(object.get(), static_cast<unsigned int>(videoSource),
                                                        static_cast<unsigned int>(stream), factory));
}

boost::shared_ptr<VideoSourceGeneric> Grabber::createVideoSourceGeneric(int videoSource, int stream) {
    if (!device_)
        return {};
    auto object = boost::make_shared<VideoSourceGeneric>();
    MFF::MultimediaFrameFactory* factory = ensureFrameFactory();
    return installed(object, device_->CreateVideoSource(object.get(), static_cast<unsigned int>(videoSource),
                                                        static_cast<unsigned int>(stream), factory));
}

boost::shared_ptr<AudioSource> Grabber::createAudioSource(int index) {
    if (!device_ || !deviceType_ || !driverInfo_)
        return {};
    const GDRV::AudioStreamInfo* info = describedAt(deviceType_->audioSources, driverInfo_->audioSources, index);
    if (info == nullptr)
        return {};
    auto object = boost::make_shared<AudioSource>(driverInfo_, info);
    MFF::MultimediaFrameFactory* factory = ensureFrameFactory();
    return installed(object, device_->CreateAudioSource(object.get(), static_cast<unsigned int>(index), factory));
}

boost::shared_ptr<AudioSourceGeneric> Grabber::createAudioSourceGeneric(int index) {
    if (!device_)
        return {};
    auto object = boost::make_shared<AudioSourceGeneric>();
    MFF::MultimediaFrameFactory* factory = ensureFrameFactory();
    return installed(object, device_->CreateAudioSource(object.get(), static_cast<unsigned int>(index), factory));
}

boost::shared_ptr<AudioDestination> Grabber::createAudioDestination(int index) {
    if (!device_ || !deviceType_ || !driverInfo_)
        return {};
    const GDRV::AudioStreamInfo* info =
        describedAt(deviceType_->audioDestinations, driverInfo_->audioDestinations, index);
    if (info == nullptr)
        return {};
    auto object = boost::make_shared<AudioDestination>(driverInfo_, info);
    return installed(object, device_->CreateAudioDestination(object.get(), static_cast<unsigned int>(index)));
}

boost::shared_ptr<AudioDestinationGeneric> Grabber::createAudioDestinationGeneric(int index) {
    if (!device_)
        return {};
    auto object = boost::make_shared<AudioDestinationGeneric>();
    return installed(object, device_->CreateAudioDestination(object.get(), static_cast<unsigned int>(index)));
}

boost::shared_ptr<IODevice> Grabber::createIODevice(int index) {
    if (!device_ || !deviceType_ || !driverInfo_)
        return {};
    const GDRV::IODeviceInfo* info = describedAt(deviceType_->ioDevices, driverInfo_->ioDevices, index);
    if (info == nullptr)
        return {};
    auto object = boost::make_shared<IODevice>(info);
    return installed(object, device_->CreateIODevice(object.get(), static_cast<unsigned int>(index)));
}

boost::shared_ptr<IODeviceGeneric> Grabber::createIODeviceGeneric(int index) {
    if (!device_)
        return {};
    auto object = boost::make_shared<IODeviceGeneric>();
    return installed(object, device_->CreateIODevice(object.get(), static_cast<unsigned int>(index)));
}

boost::shared_ptr<SerialPort> Grabber::createSerialPort(int index) {
    if (!device_ || !deviceType_ || !driverInfo_)
        return {};
    const GDRV::SerialPortInfo* info = describedAt(deviceType_->serialPorts, driverInfo_->serialPorts, index);
    if (info == nullptr)
        return {};
    auto object = boost::make_shared<SerialPort>(info);
    return installed(object, device_->CreateSerialPort(object.get(), static_cast<unsigned int>(index)));
}

boost::shared_ptr<SerialPortGeneric> Grabber::createSerialPortGeneric(int index) {
    if (!device_)
        return {};
    auto object = boost::make_shared<SerialPortGeneric>();
    return installed(object, device_->CreateSerialPort(object.get(), static_cast<unsigned int>(index)));
}

boost::shared_ptr<TelemetryChannel> Grabber::createTelemetry(int index) {
    if (!device_ || !deviceType_ || !driverInfo_)
        return {};
    GDRV::TelemetryInfo info;
    if (!deviceType_->telemetries.empty()) {
        const GDRV::TelemetryInfo* found = describedAt(deviceType_->telemetries, driverInfo_->telemetries, index);
        if (found == nullptr)
            return {};
        info = *found;
    } else if (index < 0) {
        return {};
    }
    auto object = boost::make_shared<TelemetryChannel>(info);
    return installed(object, device_->CreateTelemetry(static_cast<unsigned int>(index)));
}

boost::shared_ptr<TelemetryChannel> Grabber::createTelemetryChannel(int index) {
    if (!device_ || !deviceType_ || !driverInfo_)
        return {};
    const GDRV::TelemetryInfo* info = describedAt(deviceType_->telemetries, driverInfo_->telemetries, index);
    if (info == nullptr)
        return {};
    auto object = boost::make_shared<TelemetryChannel>(*info);
    return installed(object, device_->CreateTelemetry(static_cast<unsigned int>(index)));
}

boost::shared_ptr<VideoAnalytics> Grabber::createVideoAnalytics(int videoSource, const std::string& detectorId) {
    if (!device_ || !deviceType_ || !driverInfo_)
        return {};
    const GDRV::VideoSourceRef* reference = at(deviceType_->videoSources, videoSource);
    if (reference == nullptr || reference->detectors.empty())
        return {};
    const GDRV::DetectorInfo* info = definition(driverInfo_->detectors, detectorId);
    if (info == nullptr)
        return {};
    auto object = boost::make_shared<VideoAnalytics>(info);
    return installed(object, device_->CreateVideoAnalytics(object.get(), static_cast<unsigned int>(videoSource),
                                                           detectorId.c_str()));
}

boost::shared_ptr<VideoAnalyticsGeneric> Grabber::createVideoAnalyticsGeneric(int videoSource,
                                                                              const std::string& detectorId) {
    if (!device_)
        return {};
    auto object = boost::make_shared<VideoAnalyticsGeneric>(videoSource);
    return installed(object, device_->CreateVideoAnalytics(object.get(), static_cast<unsigned int>(videoSource),
                                                           detectorId.c_str()));
}

boost::shared_ptr<RecordingSearch> Grabber::createRecordingSearch(const std::string& recordingId) {
    auto* storage = deviceContract<GDRV::IStorageDevice>();
    if (storage == nullptr)
        return {};
    return boost::make_shared<RecordingSearch>(storage->CreateRecordingSearch(recordingId.c_str()));
}

boost::shared_ptr<RecordingSource> Grabber::createRecordingSource(const std::string& recordingId) {
    auto* storage = deviceContract<GDRV::IStorageDevice>();
    if (storage == nullptr)
        return {};
    return boost::make_shared<RecordingSource>(storage->CreateRecordingSource(recordingId.c_str(), frameFactory()));
}

boost::shared_ptr<RecordingPlayback> Grabber::createRecordingPlayback(const std::string& recordingId,
                                                                      const std::vector<std::string>& trackIds) {
    auto* storage = deviceContract<GDRV::IStorageDevice>();
    if (storage == nullptr)
        return {};
    auto playback = boost::make_shared<RecordingPlayback>();
    std::vector<std::string> tracks(trackIds);
    Utility::BasicEnumeratorImpl<GDRV::Storage::ITrackIdEnumerator, std::vector<std::string>> enumerator(&tracks);
    playback->setPlayback(driverOwner(
        storage->CreateRecordingPlayback(recordingId.c_str(), ensureFrameFactory(), &enumerator, playback.get())));
    return playback;
}

boost::shared_ptr<RecordingDownload> Grabber::createRecordingDownload(const std::string& identifier) {
    auto* storage = deviceContract<GDRV::IStorageDownloadDevice>();
    if (storage == nullptr)
        return {};
    return boost::make_shared<RecordingDownload>(storage->CreateRecordingDownload(identifier.c_str()));
}

boost::shared_ptr<RecordingControl> Grabber::createRecordingControl(const std::string& identifier) {
    auto* storage = deviceContract<GDRV::IStorageControlDevice>();
    if (storage == nullptr)
        return {};
    return boost::make_shared<RecordingControl>(storage->CreateRecordingControl(identifier.c_str()));
}

// Contract lookup and the device's reports ----------------------------------

const void* Grabber::QueryConstContract(const char* typeName) const {
    return answerContracts<IAsyncActionHandler, IDynamicParametersHandler, GDRV::IDeviceHandler>(this, typeName);
}

void Grabber::Failed(IContract*, long code) {
    guarded("Grabber::Failed", [&] { failed(code); });
}

void Grabber::Connected(IContract*) {
    guarded("Grabber::Connected", [&] { connected(); });
}

void Grabber::StateChanged(IContract*, int state) {
    guarded("Grabber::StateChanged", [&] { stateChanged(state); });
}

void Grabber::Disconnected(IContract*) {
    guarded("Grabber::Disconnected", [&] { disconnected(); });
}

void Grabber::Finished(IContract*, long code) {
    guarded("Grabber::Finished", [&] { actionFinished(errorCode(code)); });
}

void Grabber::Finished(IContract*, const char* json, unsigned int length) {
    guarded("Grabber::Finished", [&] { dynamicParametersReceived(errorCode(0), json, length); });
}

} // namespace Grabber_3_0
} // namespace QRN8
