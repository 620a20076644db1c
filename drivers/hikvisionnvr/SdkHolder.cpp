#include "hikvisionnvr/SdkHolder.h"

#include <cstring>
#include <exception>

#include <boost/thread/lock_guard.hpp>

#include "LoggerHelper.h"

namespace HikvisionNvr {

namespace {

const unsigned int MAX_ALARM_LENGTH = 268;
// The message carries the type and the input number as its first two words.
const unsigned int MIN_ALARM_LENGTH = 2 * sizeof(std::int32_t);

// The slot and its lock: a message holds the lock while it dispatches, so the
// holder it reaches is not destroyed under it.
struct Slot {
    boost::recursive_mutex lock;
    std::unique_ptr<SdkHolder> holder;

    // At process exit, when finiModule never ran.
    ~Slot() { holder.reset(); }
};

Slot& slot() {
    static Slot instance;
    return instance;
}

} // namespace

SdkHolder::SdkHolder(QRN8::ILogger* logger) {
    if (!NET_DVR_Init()) {
        QRN8_LOG_ERROR(logger) << "Hikvision: \"NET_DVR_Init\" error returned, last error = " << NET_DVR_GetLastError();
        NET_DVR_Cleanup();
        return;
    }
    NET_DVR_SetConnectTime(2000, 1);
    NET_DVR_SetReconnect(10000, 1);
    // The host's logger: the module logger has no target before the module is made.
    if (!NET_DVR_SetDVRMessageCallBack_V30(&SdkHolder::onMessage, this))
        QRN8_LOG_ERROR(logger) << "Hikvision: \"NET_DVR_SetDVRMessageCallBack_V30\" error returned.";
}

SdkHolder::~SdkHolder() {
    NET_DVR_SetDVRMessageCallBack_V30(nullptr, nullptr);
    NET_DVR_Cleanup();
}

bool SdkHolder::initSdk(QRN8::ILogger* logger) {
    try {
        // The old holder's clean-up goes first: it would end the new holder's SDK state.
        reset(nullptr);
        reset(std::unique_ptr<SdkHolder>(new SdkHolder(logger)));
        return true;
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger) << "Hikvision: unexpected sdk error while init sdk: error_code=" << e.what();
        return false;
    }
}

void SdkHolder::reset(std::unique_ptr<SdkHolder> holder) {
    std::unique_ptr<SdkHolder> old;
    {
        boost::lock_guard<boost::recursive_mutex> guard(slot().lock);
        old = std::move(slot().holder);
        slot().holder = std::move(holder);
    }
}

SdkHolder* SdkHolder::current() {
    boost::lock_guard<boost::recursive_mutex> guard(slot().lock);
    return slot().holder.get();
}

void SdkHolder::registerConsumer(long loginId, ISensorInfoConsumer* consumer) {
    boost::lock_guard<boost::recursive_mutex> guard(slot().lock);
    if (SdkHolder* holder = slot().holder.get()) {
        boost::lock_guard<boost::recursive_mutex> registry(holder->mutex_);
        holder->consumers_[loginId] = consumer;
    }
}

void SdkHolder::unregisterConsumer(long loginId) {
    boost::lock_guard<boost::recursive_mutex> guard(slot().lock);
    if (SdkHolder* holder = slot().holder.get()) {
        boost::lock_guard<boost::recursive_mutex> registry(holder->mutex_);
        holder->consumers_.erase(loginId);
    }
}

void SdkHolder::onMessage(int command, NET_DVR_ALARMER* alarmer, char* alarm, unsigned int length, void* user) {
    if (!user || !alarmer || !alarm || command != COMM_ALARM_V30 || length > MAX_ALARM_LENGTH ||
        length < MIN_ALARM_LENGTH)
        return;
    std::int32_t type = 0;
    std::int32_t input = 0;
    std::memcpy(&type, alarm, sizeof type);
    std::memcpy(&input, alarm + sizeof type, sizeof input);
    if (type != ALARM_TYPE_INPUT && type != ALARM_TYPE_SIGNAL_LOST)
        return;
    boost::lock_guard<boost::recursive_mutex> guard(slot().lock);
    // A message for a holder already taken out of the slot finds none.
    if (slot().holder.get() != user)
        return;
    slot().holder->dispatch(alarmer->loginId, type, input);
}

void SdkHolder::dispatch(long loginId, std::int32_t type, std::int32_t input) {
    boost::lock_guard<boost::recursive_mutex> guard(mutex_);
    auto found = consumers_.find(loginId);
    if (found == consumers_.end() || !found->second)
        return;
    if (type == ALARM_TYPE_INPUT)
        found->second->onAlarmInput(static_cast<unsigned int>(input), true);
    else
        found->second->onSignalLost();
}

} // namespace HikvisionNvr
