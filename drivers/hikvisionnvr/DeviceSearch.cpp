#include "hikvisionnvr/DeviceSearch.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <regex>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "hikvisionnvr/ModuleLog.h"
#include "hikvisionnvr/ModuleState.h"

namespace HikvisionNvr {

namespace {

const char* const SEARCH_NAME = "HikvisionNVR";
const char* const SADP_LIBRARY = "libsadp.so";

// Where each text of the found-device record ends: the next member the driver reads.
struct TextField {
    std::size_t offset;
    std::size_t size;
};
const TextField SERIAL_NUMBER{12, 48};
const TextField MAC_ADDRESS{60, 20};
const TextField IPV4_ADDRESS{80, 16};
const TextField SUBNET_MASK{96, 16};
const TextField SOFTWARE_VERSION{128, 148};
const TextField DEVICE_DESCRIPTION{276, 24};
const TextField OEM_INFO{300, 24};
const TextField IPV4_GATEWAY{324, 109};

// Field capacities of the operation records, terminator excluded.
const std::size_t MAX_ADDRESS_TEXT = 15;
const std::size_t MAX_PASSWORD_TEXT = 15;
const std::size_t MAX_KEY_PATH_TEXT = 259;
const unsigned int MAX_PREFIX = 32;

const int PROTOCOL_FLAGS = 0;
const int PROTOCOL_HTTP = 1;
const int PROTOCOL_SDK = 4;

std::string textAt(const tagSADP_DEVICE_INFO& device, const TextField& field) {
    const char* start = reinterpret_cast<const char*>(&device) + field.offset;
    return std::string(start, strnlen(start, field.size));
}

template <class T> T valueAt(const tagSADP_DEVICE_INFO& device, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(&device) + offset, sizeof value);
    return value;
}

const std::map<std::string, std::string>& oemBrandTable() {
    static const std::map<std::string, std::string> table{{"norvane", "Norvane"}};
    return table;
}

std::string brandOf(const std::string& oem, const std::string& model) {
    std::string lower = oem;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto found = oemBrandTable().find(lower);
    if (found != oemBrandTable().end())
        return found->second;
    if (model.compare(0, 3, "YR-") == 0)
        return "Norvane";
    return "Hikvision";
}

struct BindingHolder {
    std::mutex lock;
    std::unique_ptr<SdkDll> binding;
    std::atomic<SdkDll*> current{nullptr};
};

BindingHolder& bindingHolder() {
    static BindingHolder holder;
    return holder;
}

// The first entry of the kind; null when none.
const QRN8::MMD::NetworkProtocol* protocolOf(const QRN8::MMD::IpDeviceSearchResultEx& device, int kind) {
    for (const QRN8::MMD::NetworkProtocol& protocol : device.protocols)
        if (protocol.type == kind)
            return &protocol;
    return nullptr;
}

bool fits(const std::string& text, std::size_t capacity) {
    return text.size() <= capacity;
}

void copyText(char* field, const std::string& text) {
    std::memcpy(field, text.data(), text.size());
}

} // namespace

SdkDll::SdkDll(const std::string& path)
    // The procedures carry passwords: the binding logs none of its calls.
    : DllInitializerBase(path, nullptr), start(*this, "SADP_Start_V30"), clearup(*this, "SADP_Clearup"),
      stop(*this, "SADP_Stop"), modifyDeviceNetParam(*this, "SADP_ModifyDeviceNetParam"),
      getLastError(*this, "SADP_GetLastError"), activateDevice(*this, "SADP_ActivateDevice"),
      resetPasswd(*this, "SADP_ResetPasswd"), getDeviceConfig(*this, "SADP_GetDeviceConfig") {}

SdkDll* SdkDll::current() {
    return bindingHolder().current.load();
}

void SdkDll::ensureLoaded(const std::string& folder, QRN8::ILogger* logger) {
    BindingHolder& holder = bindingHolder();
    std::lock_guard<std::mutex> guard(holder.lock);
    if (holder.binding)
        return;
    try {
        holder.binding.reset(new SdkDll(folder + "/" + SADP_LIBRARY));
        holder.current = holder.binding.get();
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger) << "Can`t load SADP library, error = " << e.what();
    }
}

long sadpErrorToCode(unsigned int error) {
    static const std::map<unsigned int, long> table{{2000, QRN8::ERR_GENERAL},
                                                    {2005, 2816},
                                                    {2024, QRN8::ERR_AUTHORIZATION_FAILED},
                                                    {2009, QRN8::ERR_ACCESS_DENIED},
                                                    {2012, QRN8::ERR_CONNECTION},
                                                    {2013, QRN8::ERR_CONNECTION},
                                                    {2014, QRN8::ERR_CONNECTION},
                                                    {2015, QRN8::ERR_CONNECTION},
                                                    {2016, QRN8::ERR_CONNECTION},
                                                    {2011, 3073}};
    auto found = table.find(error);
    return found == table.end() ? QRN8::ERR_GENERAL : found->second;
}

unsigned short prefixFromMask(const char* mask, std::size_t size) {
    static const std::regex pattern("([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)");
    const std::string text(mask, strnlen(mask, size));
    std::smatch match;
    if (!std::regex_search(text, match, pattern))
        return 0;
    std::uint32_t value = 0;
    for (int i = 1; i <= 4; ++i) {
        const std::string run = match[i].str();
        // A number above 255, however many digits it has, makes no mask.
        if (run.size() > 3 || std::stoul(run) > 255)
            return 0;
        value = (value << 8) | static_cast<std::uint32_t>(std::stoul(run));
    }
    if (value == 0)
        return 0;
    unsigned short trailing = 0;
    while ((value & 1) == 0) {
        value >>= 1;
        ++trailing;
    }
    return static_cast<unsigned short>(32 - trailing);
}

std::string maskFromPrefix(unsigned int prefix) {
    const std::uint32_t mask = prefix == 0 ? 0 : (prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1));
    return std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 255) + "." +
           std::to_string((mask >> 8) & 255) + "." + std::to_string(mask & 255);
}

// One operation on a found device: its copied arguments and its single report.
// A job dropped unrun (the search destroyed first) answers 12 as it goes.
struct DeviceSearch::Job {
    enum class Kind { UpdateParams, Activate, ResetPassword, KeyRequest };

    Kind kind = Kind::Activate;
    QRN8::IContract* source = nullptr;
    QRN8::MMD::IpDeviceSearchResultEx device;
    std::string password;
    std::string keyPath;
    int configKind = 0;
    QRN8::IAsyncActionHandler* action = nullptr;
    QRN8::GDRV::IGetDeviceConfigHandler* config = nullptr;
    bool reported = false;

    ~Job() {
        if (!reported)
            fail(12);
    }

    void fail(long code) {
        reported = true;
        if (config)
            config->Failed(source, code);
        else if (action)
            action->Finished(source, code);
    }
    void succeed(const std::string& text = std::string()) {
        reported = true;
        if (config)
            config->DataReady(source, text.c_str());
        else if (action)
            action->Finished(source, 0);
    }

    void copyDevice(QRN8::GDRV::IIpDeviceSearchResult* from) {
        if (!from)
            return;
        device.assign(*from);
        if (auto params = static_cast<const QRN8::GDRV::INetworkParamsInfo*>(
                from->QueryConstContract(QRN8::contractKey<QRN8::GDRV::INetworkParamsInfo>())))
            static_cast<QRN8::MMD::NetworkParamsInfo&>(device) = QRN8::MMD::NetworkParamsInfo(*params);
    }

    // The SADP failure logged and answered.
    void sadpFailed(SdkDll& dll, const char* message) {
        const unsigned int error = dll.getLastError();
        QRN8_LOG_ERROR(moduleLogger()) << message << error;
        fail(sadpErrorToCode(error));
    }

    // A text that does not fit its field: refused before SADP is called.
    void refuse(const char* operation, const char* field) {
        QRN8_LOG_ERROR(moduleLogger()) << operation << ": the " << field << " does not fit its field";
        fail(QRN8::ERR_INVALID_PARAMETERS);
    }

    void run() {
        if (kind == Kind::KeyRequest && configKind != 1) {
            fail(QRN8::ERR_UNSUPPORTED);
            return;
        }
        SdkDll* dll = SdkDll::current();
        if (!dll) {
            fail(QRN8::ERR_UNSUPPORTED);
            return;
        }
        switch (kind) {
        case Kind::UpdateParams:
            updateParams(*dll);
            break;
        case Kind::Activate:
            if (dll->activateDevice(device.serialNumber.c_str(), password.c_str()))
                succeed();
            else
                sadpFailed(*dll, "Failed to activate device. SADP error=");
            break;
        case Kind::ResetPassword:
            resetPassword(*dll);
            break;
        case Kind::KeyRequest:
            keyRequest(*dll);
            break;
        }
    }

    void updateParams(SdkDll& dll) {
        const char* const operation = "Failed to update device parameters";
        tagSADP_DEV_NET_PARAM param;
        std::memset(&param, 0, sizeof param);
        if (!device.addresses.empty()) {
            const QRN8::MMD::PrefixedIPAddress& first = device.addresses.front();
            if (!fits(first.address, MAX_ADDRESS_TEXT))
                return refuse(operation, "IPv4 address");
            if (first.prefixLength > MAX_PREFIX)
                return refuse(operation, "prefix length");
            copyText(param.ipv4Address, first.address);
            copyText(param.ipv4SubnetMask, maskFromPrefix(first.prefixLength));
        }
        if (!fits(device.gateway, MAX_ADDRESS_TEXT))
            return refuse(operation, "gateway");
        copyText(param.ipv4Gateway, device.gateway);
        const QRN8::MMD::NetworkProtocol* sdk = protocolOf(device, PROTOCOL_SDK);
        const QRN8::MMD::NetworkProtocol* http = protocolOf(device, PROTOCOL_HTTP);
        param.sdkPort = sdk ? sdk->port : static_cast<std::uint16_t>(device.port);
        param.httpPort = http ? http->port : static_cast<std::uint16_t>(device.port);
        param.dhcp = device.dhcpMode == 1 ? 1 : 0;
        if (dll.modifyDeviceNetParam(device.macAddress.c_str(), password.c_str(), &param))
            succeed();
        else
            sadpFailed(dll, "Failed to update device parameters. SADP error=");
    }

    void resetPassword(SdkDll& dll) {
        const char* const operation = "Failed to reset password of device";
        if (!fits(keyPath, MAX_KEY_PATH_TEXT))
            return refuse(operation, "key file path");
        // A password is never cut: one that does not fit is refused.
        if (!fits(password, MAX_PASSWORD_TEXT))
            return refuse(operation, "new password");
        tagSADP_RESET_PARAM param;
        std::memset(&param, 0, sizeof param);
        copyText(param.keyFilePath, keyPath);
        copyText(param.newPassword, password);
        const bool done = dll.resetPasswd(device.serialNumber.c_str(), &param) != 0;
        std::memset(param.newPassword, 0, sizeof param.newPassword);
        if (done)
            succeed();
        else
            sadpFailed(dll, "Failed to reset password of device. SADP error=");
    }

    void keyRequest(SdkDll& dll) {
        const QRN8::MMD::NetworkProtocol* flags = protocolOf(device, PROTOCOL_FLAGS);
        const bool longBlock = flags && ((flags->port >> 8) & 1) != 0;
        const unsigned int size = longBlock ? SADP_KEY_REQUEST_LONG_SIZE : SADP_KEY_REQUEST_SHORT_SIZE;
        std::vector<char> block(size, 0);
        if (!dll.getDeviceConfig(device.serialNumber.c_str(),
                                 longBlock ? SADP_KEY_REQUEST_LONG : SADP_KEY_REQUEST_SHORT, nullptr, 0, block.data(),
                                 size)) {
            sadpFailed(dll, "Failed to get device config. SADP error=");
            return;
        }
        std::uint32_t length = 0;
        std::memcpy(&length, block.data(), sizeof length);
        length = std::min<std::uint32_t>(length, size - sizeof length);
        succeed(std::string(block.data() + sizeof length, length));
    }
};

DeviceSearch::DeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler,
                           boost::shared_ptr<const QRN8::GDRV::DriverInfo> driver)
    : AsyncDeviceSearchBase(handler, moduleLogger(), SEARCH_NAME), driver_(std::move(driver)),
      period_(AsyncDeviceSearchBase::getBroadcastTimeout()) {
    SdkDll::ensureLoaded(pluginFolder(), moduleLogger());
}

DeviceSearch::~DeviceSearch() {
    stopWorker();
    // SADP holds this object as its callback's user data: it must be stopped before the object goes.
    if (running_)
        prepareFinish();
}

const void* DeviceSearch::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<
        QRN8::ContractsAs<QRN8::GDRV::IDeviceSearch, QRN8::IContract, QRN8::GDRV::IDeviceSearch>,
        QRN8::GDRV::IDeviceSearchEx>(this, typeName);
}

// One lock for the start and stop calls of every search of the process.
static std::mutex& sadpLock() {
    static std::mutex lock;
    return lock;
}

void DeviceSearch::prepareStart() {
    running_ = true;
    SdkDll* dll = SdkDll::current();
    if (!dll)
        return;
    std::lock_guard<std::mutex> guard(sadpLock());
    const int result = dll->start(&DeviceSearch::foundCallback, 1, this);
    QRN8_LOG_DEBUG(moduleLogger()) << "m_SADP_Start_V30 result = " << result;
}

void DeviceSearch::prepareFinish() {
    running_ = false;
    SdkDll* dll = SdkDll::current();
    if (!dll)
        return;
    std::lock_guard<std::mutex> guard(sadpLock());
    dll->clearup();
    const int result = dll->stop();
    QRN8_LOG_DEBUG(moduleLogger()) << "m_SADP_Stop result = " << result;
}

void DeviceSearch::foundCallback(const tagSADP_DEVICE_INFO* device, void* user) {
    if (!device || !user)
        return;
    static_cast<DeviceSearch*>(user)->onFound(*device);
}

boost::shared_ptr<QRN8::MMD::IpDeviceSearchResultEx> DeviceSearch::build(const tagSADP_DEVICE_INFO& device) const {
    auto result = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>();
    if (driver_) {
        result->driverName = driver_->name;
        result->driverVersion = static_cast<int>(driver_->version.value);
    }
    result->model = textAt(device, DEVICE_DESCRIPTION);
    result->brand = brandOf(textAt(device, OEM_INFO), result->model);
    result->ipAddress = textAt(device, IPV4_ADDRESS);
    const std::uint32_t port = valueAt<std::uint32_t>(device, offsetof(tagSADP_DEVICE_INFO, devicePort));
    result->port = static_cast<int>(port & 0xFFFF);
    result->firmware = textAt(device, SOFTWARE_VERSION);
    result->activated = valueAt<std::uint8_t>(device, offsetof(tagSADP_DEVICE_INFO, activation)) == 0;
    result->serialNumber = textAt(device, SERIAL_NUMBER);
    result->macAddress = textAt(device, MAC_ADDRESS);
    const char* mask = reinterpret_cast<const char*>(&device) + SUBNET_MASK.offset;
    result->addresses.emplace_back(result->ipAddress, prefixFromMask(mask, SUBNET_MASK.size));
    result->gateway = textAt(device, IPV4_GATEWAY);
    result->dhcpMode = valueAt<std::uint8_t>(device, offsetof(tagSADP_DEVICE_INFO, dhcpEnabled)) != 0 ? 1 : 0;
    const auto first = valueAt<std::uint8_t>(device, offsetof(tagSADP_DEVICE_INFO, firstFlags));
    const auto second = valueAt<std::uint8_t>(device, offsetof(tagSADP_DEVICE_INFO, secondFlags));
    result->protocols.emplace_back(PROTOCOL_HTTP,
                                   valueAt<std::uint16_t>(device, offsetof(tagSADP_DEVICE_INFO, httpPort)));
    result->protocols.emplace_back(PROTOCOL_SDK, static_cast<unsigned short>(port & 0xFFFF));
    result->protocols.emplace_back(PROTOCOL_FLAGS, static_cast<unsigned short>(second * 256 + first));
    return result;
}

void DeviceSearch::onFound(const tagSADP_DEVICE_INFO& device) {
    boost::shared_ptr<QRN8::MMD::IpDeviceSearchResultEx> result = build(device);
    if (!cameraDriverInfo().devices.empty() &&
        !anyModelEntry(driver_.get(),
                       [&result](const QRN8::GDRV::ModelInfo& entry) { return entry.name == result->model; })) {
        QRN8_LOG_ERROR(moduleLogger()) << "This device is not supported by NVR driver, model:" << result->model;
        return;
    }
    boost::asio::post(service(), [this, result] {
        if (QRN8::GDRV::IDeviceSearchHandler* target = handler())
            target->DeviceFound(source(), static_cast<QRN8::GDRV::IIpDeviceSearchResult*>(result.get()));
    });
}

void DeviceSearch::queue(std::shared_ptr<Job> job) {
    job->source = exSource();
    if (!running_) {
        job->fail(QRN8::ERR_INVALID_STATE);
        return;
    }
    boost::asio::post(service(), [job] { job->run(); });
}

namespace {
std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}
} // namespace

void DeviceSearch::UpdateDeviceParams(const char*, const char* password, QRN8::GDRV::IIpDeviceSearchResult* device,
                                      QRN8::IAsyncActionHandler* handler) {
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::UpdateParams;
    job->action = handler;
    job->copyDevice(device);
    job->password = text(password);
    queue(std::move(job));
}

void DeviceSearch::ActivateDevice(const char*, const char* password, QRN8::GDRV::IIpDeviceSearchResult* device,
                                  QRN8::IAsyncActionHandler* handler) {
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::Activate;
    job->action = handler;
    job->copyDevice(device);
    job->password = text(password);
    queue(std::move(job));
}

void DeviceSearch::ResetPassword(const char*, const char* newPassword, const char* keyFilePath,
                                 QRN8::GDRV::IIpDeviceSearchResult* device, QRN8::IAsyncActionHandler* handler) {
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::ResetPassword;
    job->action = handler;
    job->copyDevice(device);
    job->password = text(newPassword);
    job->keyPath = text(keyFilePath);
    queue(std::move(job));
}

void DeviceSearch::GetDeviceConfig(const char*, const char*, int kind, QRN8::GDRV::IIpDeviceSearchResult* device,
                                   QRN8::GDRV::IGetDeviceConfigHandler* handler) {
    if (!handler)
        return;
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::KeyRequest;
    job->config = handler;
    job->configKind = kind;
    job->copyDevice(device);
    queue(std::move(job));
}

} // namespace HikvisionNvr
