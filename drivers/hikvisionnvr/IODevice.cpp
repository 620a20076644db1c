#include "hikvisionnvr/IODevice.h"

#include <cstring>
#include <map>

#include <boost/any.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/shared_ptr.hpp>

#include "ErrorCodes.h"
#include "HCNetSDK.h"
#include "LoggerHelper.h"
#include "TimeStamp.h"
#include "Utility.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/ModuleLog.h"

namespace HikvisionNvr {

namespace {

const long ERR_RELAY_FAILED = 2048;
const unsigned int ALARM_INPUT_RECORD = 1020;
// An input counts as released once its last active report is older than this.
const std::uint64_t RELEASE_AGE_MS = 2999;

unsigned int countOf(const QRN8::GDRV::PropertyMap& properties, const char* name) {
    auto found = properties.find(name);
    if (found == properties.end())
        return 0;
    const auto* value = boost::any_cast<QRN8::GDRV::PropertyInt>(&found->second);
    return value && value->value > 0 ? static_cast<unsigned int>(value->value) : 0;
}

} // namespace

// The time of each input's last active report, and the periodic release of those that went quiet.
class IODevice::InputReleaseTimer : public std::enable_shared_from_this<InputReleaseTimer> {
public:
    InputReleaseTimer(boost::asio::io_context& context, std::chrono::milliseconds period, Clock clock,
                      std::function<void(const std::vector<unsigned int>&)> release)
        : context_(context), timer_(context), period_(period), clock_(std::move(clock)), release_(std::move(release)) {}
    ~InputReleaseTimer() { timer_.cancel(); }

    // Any thread. The first input recorded arms the timer, on the worker.
    void record(unsigned int input) {
        bool first = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            first = last_.empty();
            last_[input] = clock_();
        }
        if (first) {
            std::weak_ptr<InputReleaseTimer> weak = shared_from_this();
            boost::asio::post(context_, [weak] {
                if (auto self = weak.lock())
                    self->arm();
            });
        }
    }

private:
    void arm() {
        std::weak_ptr<InputReleaseTimer> weak = shared_from_this();
        timer_.expires_after(period_);
        timer_.async_wait([weak](const boost::system::error_code& error) {
            auto self = weak.lock();
            if (error || !self)
                return;
            self->expire();
        });
    }
    void expire() {
        std::vector<unsigned int> quiet;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const std::uint64_t now = clock_();
            for (const auto& entry : last_)
                if (now > entry.second && now - entry.second > RELEASE_AGE_MS)
                    quiet.push_back(entry.first);
        }
        release_(quiet);
        arm();
    }

    boost::asio::io_context& context_;
    boost::asio::steady_timer timer_;
    std::chrono::milliseconds period_;
    Clock clock_;
    std::function<void(const std::vector<unsigned int>&)> release_;
    std::mutex lock_;
    std::map<unsigned int, std::uint64_t> last_;
};

IODevice::IODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned int index, Device* device,
                   std::chrono::milliseconds releasePeriod, Clock clock)
    : device_(device), handler_(handler), index_(index), releasePeriod_(releasePeriod),
      clock_(clock ? std::move(clock) : Clock([] { return QRN8::Utility::timeStamp(); })) {
    const QRN8::GDRV::DeviceInfo* type = device->deviceType();
    const QRN8::GDRV::DriverInfo* driver = device->driverInfo();
    if (type && driver && index < type->ioDevices.size()) {
        auto found = driver->ioDevices.find(type->ioDevices[index]);
        if (found != driver->ioDevices.end()) {
            inputCount_ = countOf(found->second.properties, "rayCount");
            relayCount_ = countOf(found->second.properties, "relayCount");
        }
    }
    states_.assign(inputCount_, false);
}

IODevice::~IODevice() {
    Stop();
}

const void* IODevice::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::IIODevice, QRN8::IContract, QRN8::GDRV::IIODevice>>(
        this, typeName);
}

void IODevice::post(std::function<void()> job) {
    worker_.post(std::move(job));
}

void IODevice::Start() {
    bool expected = true;
    if (!stopped_.compare_exchange_strong(expected, false))
        return;
    if (handler_)
        handler_->Started(source());
    worker_.start();
    post([this] { startJob(); });
    relays_.open();
}

void IODevice::Stop() {
    bool expected = false;
    if (!stopped_.compare_exchange_strong(expected, true))
        return;
    refusePendingRelays();
    // From a handler call on the worker the loop ends after that handler: the channel closes there and then.
    if (worker_.isCurrent())
        stopAlarmChannel();
    else
        post([this] { stopAlarmChannel(); });
    worker_.stop();
    // Stopped arrives on the framework's global service, after Stop has returned.
    reports_.postStopped(handler_, source());
}

void IODevice::startJob() {
    std::shared_ptr<InputReleaseTimer> timer = std::make_shared<InputReleaseTimer>(
        worker_.context(), releasePeriod_, clock_,
        [this](const std::vector<unsigned int>& inputs) { releaseExpired(inputs); });
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        releaseTimer_ = timer;
    }
    registeredLogin_ = device_->getLoginId();
    SdkHolder::registerConsumer(registeredLogin_, this);
    const int login = static_cast<int>(registeredLogin_);
    for (unsigned int i = 0; i < inputCount_; ++i) {
        NET_DVR_ALARMINCFG_V30 record{};
        unsigned int returned = 0;
        if (!NET_DVR_GetDVRConfig(login, NET_DVR_GET_ALARMINCFG_V30, static_cast<int>(i), &record, ALARM_INPUT_RECORD,
                                  &returned) ||
            returned == 0)
            continue;
        auto* bytes = reinterpret_cast<unsigned char*>(&record);
        bytes[36] = 0;
        bytes[37] = 1;
        const std::uint32_t handling = 4;
        std::memcpy(bytes + 40, &handling, sizeof handling);
        NET_DVR_SetDVRConfig(login, NET_DVR_SET_ALARMINCFG_V30, static_cast<int>(i), &record, ALARM_INPUT_RECORD);
    }
    alarmHandle_ = NET_DVR_SetupAlarmChan_V30(login);
    if (alarmHandle_ < 0)
        QRN8_LOG_ERROR(moduleLogger()) << "Hikvision: \"NET_DVR_SetupAlarmChan_V30\" error returned.";
}

void IODevice::stopAlarmChannel() {
    SdkHolder::unregisterConsumer(registeredLogin_);
    std::shared_ptr<InputReleaseTimer> timer;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        timer = std::move(releaseTimer_);
    }
    timer.reset();
    if (alarmHandle_ >= 0)
        NET_DVR_CloseAlarmChan_V30(static_cast<int>(alarmHandle_));
    alarmHandle_ = -1;
}

void IODevice::SetRelayStatus(QRN8::IAsyncActionHandler* handler, unsigned int relay, bool on) {
    if (relay >= relayCount_) {
        QRN8_LOG_ERROR(moduleLogger()) << "Hikvision: relay number out of range.";
        if (handler)
            handler->Finished(source(), QRN8::ERR_OUT_OF_RANGE);
        return;
    }
    // A stopped channel takes nothing: a relay must never switch at a later, unrelated Start.
    if (relays_.offer(RelayRequest{handler, relay, on}, [this] { post([this] { sendPendingRelays(); }); }))
        return;
    if (handler)
        handler->Finished(source(), QRN8::ERR_INVALID_STATE);
}

void IODevice::sendPendingRelays() {
    for (const RelayRequest& request : relays_.takeAll()) {
        // A Stop meanwhile (from an earlier answer, too) refuses the rest.
        long code = stopped_.load() ? QRN8::ERR_INVALID_STATE : QRN8::ERR_OK;
        if (code == 0 && !NET_DVR_SetAlarmOut(static_cast<int>(device_->getLoginId()), static_cast<int>(request.relay),
                                              request.on ? 1 : 0)) {
            QRN8_LOG_ERROR(moduleLogger()) << "Hikvision: Couldn't set relay " << request.relay << " status";
            code = ERR_RELAY_FAILED;
        }
        if (request.handler)
            request.handler->Finished(source(), code);
    }
}

// The requests not yet sent when the channel stops are answered 9 and never sent.
void IODevice::refusePendingRelays() {
    for (const RelayRequest& request : relays_.close())
        if (request.handler)
            request.handler->Finished(source(), QRN8::ERR_INVALID_STATE);
}

void IODevice::onAlarmInput(unsigned int input, bool active) {
    if (input >= inputCount_)
        return;
    if (active) {
        std::lock_guard<std::mutex> guard(stateLock_);
        if (releaseTimer_)
            releaseTimer_->record(input);
    }
    storeInput(input, active);
}

void IODevice::storeInput(unsigned int input, bool active) {
    std::vector<std::pair<unsigned int, bool>> reports;
    std::lock_guard<std::mutex> guard(stateLock_);
    const bool changed = states_[input] != active;
    states_[input] = active;
    if (refresh_) {
        for (unsigned int i = 0; i < inputCount_; ++i)
            reports.emplace_back(i, states_[i]);
        refresh_ = false;
    } else if (changed) {
        reports.emplace_back(input, active);
    }
    if (reports.empty() || !handler_)
        return;
    // Posted under the lock, so reports reach the handler in the order the states changed. Once Stop was called
    // they are dropped: Stop waits for the worker, and its caller may hold a lock the handler takes.
    post([this, reports] {
        for (const auto& report : reports)
            if (!stopped_.load())
                handler_->RayStateChanged(source(), report.first, report.second);
    });
}

void IODevice::releaseExpired(const std::vector<unsigned int>& inputs) {
    for (unsigned int input : inputs)
        storeInput(input, false);
}

void IODevice::onSignalLost() {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (refresh_)
        return;
    refresh_ = true;
    if (handler_)
        post([this] {
            if (!stopped_.load())
                handler_->SignalLost(source(), QRN8::ERR_CONNECTION_RESET);
        });
}

} // namespace HikvisionNvr

namespace HikvisionNvr {

QRN8::GDRV::IIODevice* createIODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned int index, Device* device) {
    return new IODevice(handler, index, device);
}

} // namespace HikvisionNvr
