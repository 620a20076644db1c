// The Grabber's data requests: each answer reaches the callback once, copied.
#include <boost/make_shared.hpp>

#include "DataHandlers.h"
#include "Grabber.h"

namespace QRN8 {
namespace Grabber_3_0 {

namespace {

// The serial number comes with the driver's code; there is no separate failure.
class DeviceSerialNumberHandler : public GDRV::IDeviceSerialNumberHandler,
                                  public boost::enable_shared_from_this<DeviceSerialNumberHandler> {
public:
    typedef std::function<void(long, const std::string&)> Callback;

    explicit DeviceSerialNumberHandler(Callback callback) : callback_(std::move(callback)) {}

    GDRV::IDeviceSerialNumberHandler* keepAlive() {
        self_ = shared_from_this();
        return this;
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<GDRV::IDeviceSerialNumberHandler>(this, typeName);
    }

    void SerialNumberReady(long code, const char* serialNumber) override {
        boost::shared_ptr<DeviceSerialNumberHandler> self;
        self.swap(self_);
        const std::string text = serialNumber ? serialNumber : "";
        guarded("DeviceSerialNumberHandler", [&] { callback_(code, text); });
    }

private:
    Callback callback_;
    boost::shared_ptr<DeviceSerialNumberHandler> self_;
};

// Delivers exactly the length bytes of the driver's JSON text.
class SetDefaultPropertiesHandler : public IDynamicParametersHandler,
                                    public boost::enable_shared_from_this<SetDefaultPropertiesHandler> {
public:
    typedef std::function<void(long, const std::string&)> Callback;

    explicit SetDefaultPropertiesHandler(Callback callback) : callback_(std::move(callback)) {}

    IDynamicParametersHandler* keepAlive() {
        self_ = shared_from_this();
        return this;
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<IDynamicParametersHandler>(this, typeName);
    }

    void Failed(IContract*, long code) override { deliver(code, std::string()); }
    void Finished(IContract*, const char* json, unsigned int length) override {
        deliver(0, json ? std::string(json, length) : std::string());
    }

private:
    void deliver(long code, const std::string& text) {
        boost::shared_ptr<SetDefaultPropertiesHandler> self;
        self.swap(self_);
        guarded("SetDefaultPropertiesHandler", [&] { callback_(code, text); });
    }

    Callback callback_;
    boost::shared_ptr<SetDefaultPropertiesHandler> self_;
};

// Hands a new handler to the driver, or answers 8 with the empty value at once.
template <class Handler, class Contract, class Callback, class Empty, class Call, class... Extra>
void request(Contract* contract, const Callback& callback, Empty&& empty, Call&& call, Extra&&... extra) {
    requireCallback(callback);
    if (contract == nullptr) {
        callback(ERR_UNSUPPORTED, empty());
        return;
    }
    auto handler = boost::make_shared<Handler>(callback, std::forward<Extra>(extra)...);
    call(contract, handler->keepAlive());
}

template <class T> T* contractOf(const boost::shared_ptr<GDRV::IDevice>& device) {
    return queryContract<T>(device.get());
}

} // namespace

void Grabber::getNTPServer(const std::function<void(long, const MMD::NTPServerInfo&)>& callback) {
    request<GetNTPServerHandler>(
        contractOf<GDRV::IDeviceControl>(device_), callback, [] { return MMD::NTPServerInfo(); },
        [](GDRV::IDeviceControl* control, GDRV::IGetNTPServerHandler* handler) { control->GetNTPServer(handler); });
}

void Grabber::getNetworkParams(const std::function<void(long, const MMD::NetworkParamsInfo&)>& callback) {
    request<GetNetworkParamsHandler>(
        contractOf<GDRV::IDeviceControl>(device_), callback, [] { return MMD::NetworkParamsInfo(); },
        [](GDRV::IDeviceControl* control, GDRV::IGetNetworkParamsHandler* handler) {
            control->GetNetworkParams(handler);
        });
}

void Grabber::getSystemDateTime(const std::function<void(long, const MMD::SystemDateAndTimeInfo&)>& callback) {
    request<GetSystemDateTimeHandler>(
        contractOf<GDRV::IDeviceControl>(device_), callback, [] { return MMD::SystemDateAndTimeInfo(); },
        [](GDRV::IDeviceControl* control, GDRV::IGetSystemDateTimeHandler* handler) {
            control->GetSystemDateTime(handler);
        });
}

void Grabber::getUsers(const std::function<void(long, GDRV::IUsersEnumerator*)>& callback) {
    // The empty enumerator of the 8 answer is the receiver's to destroy.
    request<GetUsersHandler>(
        contractOf<GDRV::IUsersControl>(device_), callback,
        []() -> GDRV::IUsersEnumerator* { return new MMD::UsersEnumerator; },
        [](GDRV::IUsersControl* users, GDRV::IGetUsersHandler* handler) { users->GetUsers(handler); });
}

void Grabber::getApplicationsList(const std::function<void(long, GDRV::IApplicationsEnumerator*)>& callback) {
    request<GetApplicationsListHandler>(
        contractOf<GDRV::IApplicationManagement>(device_), callback,
        []() -> GDRV::IApplicationsEnumerator* { return new MMD::ApplicationsEnumerator; },
        [](GDRV::IApplicationManagement* management, GDRV::IGetApplicationsListHandler* handler) {
            management->GetApplicationsList(handler);
        });
}

void Grabber::requestRecordingsInfo(
    const std::function<void(long, const std::vector<boost::shared_ptr<Utility::RecordingInfo>>&)>& callback,
    int value) {
    auto* storage = contractOf<GDRV::IStorageDevice>(device_);
    auto empty = [] { return RecordingInfoList(); };
    auto call = [](GDRV::IStorageDevice* device, GDRV::IRecordingsInfoHandler* handler) {
        device->RequestRecordings(handler);
    };
    if (value < 0)
        request<RecordingsInfoHandler>(storage, callback, empty, call);
    else
        request<RecordingsInfoHandler2>(storage, callback, empty, call, value);
}

void Grabber::requestRecordingInfo(const std::string& recordingId,
                                   const std::function<void(long, const Utility::RecordingInfo&)>& callback) {
    requireCallback(callback);
    auto* storage = contractOf<GDRV::IStorageDevice>(device_);
    if (storage == nullptr) {
        callback(ERR_UNSUPPORTED, Utility::RecordingInfo());
        return;
    }
    auto handler = boost::make_shared<SingleRecordingHandler>(callback);
    storage->RequestRecordingInfo(recordingId.c_str(), handler->keepAlive());
}

void Grabber::createRecording(const std::function<void(long, std::int32_t)>& callback) {
    request<CreateRecordingHandler>(
        contractOf<GDRV::IStorageControlDevice>(device_), callback, [] { return std::int32_t(0); },
        [](GDRV::IStorageControlDevice* storage, GDRV::ICreateRecordingHandler* handler) {
            storage->CreateRecording(handler);
        });
}

void Grabber::requestSerialNumber(const std::function<void(long, const std::string&)>& callback) {
    request<DeviceSerialNumberHandler>(
        contractOf<GDRV::IDeviceSerialNumberProvider>(device_), callback, [] { return std::string(); },
        [](GDRV::IDeviceSerialNumberProvider* provider, GDRV::IDeviceSerialNumberHandler* handler) {
            provider->RequestSerialNumber(handler);
        });
}

void Grabber::setDefaultProperties(const std::function<void(long, const std::string&)>& callback) {
    request<SetDefaultPropertiesHandler>(
        contractOf<IDefaultPropertiesSetter>(device_), callback, [] { return std::string(); },
        [](IDefaultPropertiesSetter* setter, IDynamicParametersHandler* handler) {
            setter->SetDefaultProperties(handler);
        });
}

} // namespace Grabber_3_0
} // namespace QRN8
