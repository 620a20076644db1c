// The process-wide holder of the vendor SDK: its start-up settings, its clean-up,
// and the dispatch of recorder alarm messages to the consumer registered for the
// message's login.
#pragma once

#include <map>
#include <memory>

#include <boost/thread/recursive_mutex.hpp>

#include "HCNetSDK.h"
#include "ILogger.h"

namespace HikvisionNvr {

// The I/O channel of a recorder, told about its alarm inputs and a lost signal.
class ISensorInfoConsumer {
public:
    virtual ~ISensorInfoConsumer() = default;
    virtual void onAlarmInput(unsigned int input, bool active) = 0;
    virtual void onSignalLost() = 0;
};

class SdkHolder {
public:
    ~SdkHolder();
    SdkHolder(const SdkHolder&) = delete;
    SdkHolder& operator=(const SdkHolder&) = delete;

    // A new holder in the slot (the old one destroyed); false, after an ERROR, when that throws.
    static bool initSdk(QRN8::ILogger* logger);
    // Empties the slot, then clears the message callback and cleans the SDK up for the holder taken out.
    static void reset(std::unique_ptr<SdkHolder> holder);
    static void registerConsumer(long loginId, ISensorInfoConsumer* consumer);
    static void unregisterConsumer(long loginId);
    // The installed holder, the user data of the SDK's message callback; null when none.
    static SdkHolder* current();

    // The SDK's message callback; the consumer runs under the holder's lock.
    static void onMessage(int command, NET_DVR_ALARMER* alarmer, char* alarm, unsigned int length, void* user);

private:
    explicit SdkHolder(QRN8::ILogger* logger);
    void dispatch(long loginId, std::int32_t type, std::int32_t input);

    boost::recursive_mutex mutex_;
    std::map<long, ISensorInfoConsumer*> consumers_;
};

} // namespace HikvisionNvr
