#include "hikvisionnvr/TelemetryChannel.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include <boost/any.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "ErrorCodes.h"
#include "HCNetSDK.h"
#include "LoggerHelper.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/ModuleLog.h"

namespace HikvisionNvr {

namespace {

const long ERR_PTZ_FAILED = 2304;
const long ERR_SETTINGS_UNREADABLE = 512;

const char* const SERIAL_PARAMETERS[] = {"protocol", "address", "flowControl", "dataBits",
                                         "stopBits", "parity",  "baudRate"};

int intProperty(const QRN8::GDRV::PropertyMap& properties, const char* name) {
    auto found = properties.find(name);
    if (found == properties.end())
        return 0;
    const auto* value = boost::any_cast<QRN8::GDRV::PropertyInt>(&found->second);
    return value ? value->value : 0;
}

int sign(int value) {
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

// (sign of pan + 1) * 3 + (sign of tilt + 1) -> SDK command.
const unsigned int* directionTable() {
    static const unsigned int table[9] = {
        NET_DVR_DOWN_LEFT,  NET_DVR_PAN_LEFT,
        NET_DVR_UP_LEFT, // pan -1: tilt -1, 0, +1
        NET_DVR_TILT_DOWN,  0,
        NET_DVR_TILT_UP, // pan 0
        NET_DVR_DOWN_RIGHT, NET_DVR_PAN_RIGHT,
        NET_DVR_UP_RIGHT, // pan +1
    };
    return table;
}

int persistentInt(const QRN8::Utility::ParametersContainer& params, const char* name) {
    const boost::any value = params.getPersistentParam(name);
    const int* number = boost::any_cast<int>(&value);
    if (!number)
        throw std::runtime_error(std::string("no integer value of ") + name);
    return *number;
}

// The hand-over of one device-thread result to a waiting caller; a result after the wait ended is dropped.
struct Handover {
    std::mutex lock;
    std::condition_variable done;
    bool ready = false;
    bool abandoned = false;
    long result = 0;
};

} // namespace

struct TelemetryChannel::Alive {
    boost::recursive_mutex lock;
    TelemetryChannel* channel;
    explicit Alive(TelemetryChannel* owner) : channel(owner) {}
};

TelemetryChannel::TelemetryChannel(unsigned int index, Device* device, std::chrono::milliseconds wait)
    : TelemetryBase(index), index_(index), device_(device), wait_(wait), alive_(std::make_shared<Alive>(this)) {
    const QRN8::GDRV::DeviceInfo* type = device->deviceType();
    const QRN8::GDRV::DriverInfo* driver = device->driverInfo();
    if (type && driver && index < type->telemetries.size()) {
        auto found = driver->telemetries.find(type->telemetries[index]);
        if (found != driver->telemetries.end()) {
            const QRN8::GDRV::PropertyMap& properties = found->second.properties;
            panLimit_ = intProperty(properties, "panSpeed");
            tiltLimit_ = intProperty(properties, "tiltSpeed");
            zoomLimit_ = intProperty(properties, "zoomSpeed");
            focusLimit_ = intProperty(properties, "focusSpeed");
            irisLimit_ = intProperty(properties, "irisSpeed");
            const int presets = intProperty(properties, "presetCount");
            presetCount_ = presets > 0 ? static_cast<unsigned int>(presets) : 0;
            params().addPropertySet(properties);
            params().initAllToDefault();
        }
    }
}

TelemetryChannel::~TelemetryChannel() {
    boost::lock_guard<boost::recursive_mutex> guard(alive_->lock);
    alive_->channel = nullptr;
}

const void* TelemetryChannel::QueryConstContract(const char* typeName) const {
    if (const void* contract = QRN8::answerContracts<QRN8::IAsyncAdjuster>(this, typeName))
        return contract;
    return TelemetryBase::QueryConstContract(typeName);
}

int TelemetryChannel::sdkChannel() const {
    const int channel = device_->getStartChannel() + static_cast<int>(index_);
    return channel == 0 ? 1 : channel;
}

long TelemetryChannel::runOnDeviceThread(std::function<long()> job, long failure) {
    if (device_->isCalledFromConnectionThread())
        return job();
    auto handover = std::make_shared<Handover>();
    boost::asio::post(device_->service(), [handover, job] {
        {
            // A move nobody waits for any more is not made late, after a reconnect for example.
            std::lock_guard<std::mutex> guard(handover->lock);
            if (handover->abandoned)
                return;
        }
        const long result = job();
        std::lock_guard<std::mutex> guard(handover->lock);
        handover->result = result;
        handover->ready = true;
        handover->done.notify_all();
    });
    std::unique_lock<std::mutex> guard(handover->lock);
    if (!handover->done.wait_for(guard, wait_, [&] { return handover->ready; })) {
        handover->abandoned = true;
        return failure;
    }
    return handover->result;
}

long TelemetryChannel::execute(unsigned int command, unsigned int speed) {
    Device* device = device_;
    const int channel = sdkChannel();
    const unsigned int last = lastCommand_.load();
    return runOnDeviceThread(
        [device, channel, command, speed, last]() -> long {
            const int login = static_cast<int>(device->getLoginId());
            const bool done = speed != 0 ? NET_DVR_PTZControlWithSpeed_Other(login, channel, command, 0, speed)
                                         : NET_DVR_PTZControl_Other(login, channel, last, 1);
            return done ? 0L : static_cast<long>(QRN8::ERR_INTERNAL);
        },
        QRN8::ERR_INTERNAL);
}

long TelemetryChannel::MoveContinuous(int pan, int tilt) {
    if (std::abs(pan) > panLimit_ || std::abs(tilt) > tiltLimit_) {
        QRN8_LOG_ERROR(moduleLogger()) << "Hikvision error: pan or tilt speed value out of range";
        return QRN8::ERR_OUT_OF_RANGE;
    }
    const unsigned int command = directionTable()[(sign(pan) + 1) * 3 + sign(tilt) + 1];
    if (command != 0)
        lastCommand_ = command;
    const int speed = pan != 0 ? std::abs(pan) : std::abs(tilt);
    return execute(command, static_cast<unsigned int>(speed));
}

long TelemetryChannel::axisMove(int speed, int limit, unsigned int positive, unsigned int negative, const char* name) {
    if (std::abs(speed) > limit) {
        QRN8_LOG_ERROR(moduleLogger()) << "Hikvision error: " << name << " speed value out of range";
        return QRN8::ERR_OUT_OF_RANGE;
    }
    const unsigned int command = speed > 0 ? positive : (speed < 0 ? negative : 0);
    if (command != 0)
        lastCommand_ = command;
    return execute(command, static_cast<unsigned int>(std::abs(speed)));
}

long TelemetryChannel::ZoomContinuous(int speed) {
    return axisMove(speed, zoomLimit_, NET_DVR_ZOOM_IN, NET_DVR_ZOOM_OUT, "zoom");
}

long TelemetryChannel::FocusContinuous(int speed) {
    return axisMove(speed, focusLimit_, NET_DVR_FOCUS_FAR, NET_DVR_FOCUS_NEAR, "focus");
}

long TelemetryChannel::IrisContinuous(int speed) {
    return axisMove(speed, irisLimit_, NET_DVR_IRIS_OPEN, NET_DVR_IRIS_CLOSE, "iris");
}

long TelemetryChannel::GoPreset(unsigned int preset, unsigned int) {
    return invokePresetCommand(preset, NET_DVR_GOTO_PRESET);
}

long TelemetryChannel::SetPreset(unsigned int preset) {
    return invokePresetCommand(preset, NET_DVR_SET_PRESET);
}

long TelemetryChannel::ClearPreset(unsigned int preset) {
    return invokePresetCommand(preset, NET_DVR_CLE_PRESET);
}

long TelemetryChannel::invokePresetCommand(unsigned int preset, unsigned int command) {
    if (preset >= presetCount_) {
        QRN8_LOG_ERROR(moduleLogger()) << "Hikvision error: preset index out of range: " << preset;
        return QRN8::ERR_OUT_OF_RANGE;
    }
    Device* device = device_;
    const int channel = sdkChannel();
    return runOnDeviceThread(
        [device, channel, command, preset]() -> long {
            return NET_DVR_PTZPreset_Other(static_cast<int>(device->getLoginId()), channel, command, preset + 1)
                       ? 0
                       : ERR_PTZ_FAILED;
        },
        ERR_PTZ_FAILED);
}

void TelemetryChannel::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    SimpleAdjuster::ApplySettings(handler);
    std::shared_ptr<Alive> alive = alive_;
    boost::asio::post(device_->service(), [alive] {
        boost::lock_guard<boost::recursive_mutex> guard(alive->lock);
        if (alive->channel)
            alive->channel->doApplySettings();
    });
}

void TelemetryChannel::doApplySettings() {
    QRN8::Utility::BatchAnswer batch = params().takeBatch(source());
    // A batch without a handler is dropped unapplied.
    if (!batch || !batch.batch()->second)
        return;
    try {
        bool serial = false;
        for (const char* name : SERIAL_PARAMETERS)
            serial = serial || batch.values().count(name) != 0;
        params().updateParams(batch.values());
        if (!serial) {
            batch.finish(0);
            return;
        }
        const int login = static_cast<int>(device_->getLoginId());
        const int channel = static_cast<int>(index_) + 1;
        NET_DVR_DECODERCFG_V30 record{};
        unsigned int returned = 0;
        if (!NET_DVR_GetDVRConfig(login, NET_DVR_GET_DECODERCFG_V30, channel, &record, sizeof record, &returned) ||
            returned < 1) {
            QRN8_LOG_ERROR(moduleLogger()) << "Hikvision: Couldn't obtain telemetry settings from device.";
            batch.finish(ERR_SETTINGS_UNREADABLE);
            return;
        }
        auto* bytes = reinterpret_cast<unsigned char*>(&record);
        const std::uint32_t baudRate = static_cast<std::uint32_t>(persistentInt(params(), "baudRate"));
        std::memcpy(bytes + 4, &baudRate, sizeof baudRate);
        bytes[8] = static_cast<unsigned char>(persistentInt(params(), "dataBits"));
        bytes[9] = static_cast<unsigned char>(persistentInt(params(), "stopBits"));
        bytes[10] = static_cast<unsigned char>(persistentInt(params(), "parity"));
        bytes[11] = static_cast<unsigned char>(persistentInt(params(), "flowControl"));
        const std::uint16_t protocol = static_cast<std::uint16_t>(persistentInt(params(), "protocol"));
        const std::uint16_t address = static_cast<std::uint16_t>(persistentInt(params(), "address"));
        std::memcpy(bytes + 12, &protocol, sizeof protocol);
        std::memcpy(bytes + 14, &address, sizeof address);
        const bool written =
            NET_DVR_SetDVRConfig(login, NET_DVR_SET_DECODERCFG_V30, channel, &record, sizeof record) != 0;
        batch.finish(written ? 0 : ERR_PTZ_FAILED);
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "Hikvision: error message: " << e.what();
        batch.finish(QRN8::ERR_GENERAL);
    }
}

} // namespace HikvisionNvr

namespace HikvisionNvr {

QRN8::GDRV::ITelemetry* createTelemetry(unsigned int index, Device* device) {
    return new TelemetryChannel(index, device);
}

} // namespace HikvisionNvr
