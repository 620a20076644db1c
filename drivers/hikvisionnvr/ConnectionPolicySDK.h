// The SDK login of one recorder with the facts read right after it, and the
// device's connection policy that makes a new login on each connect attempt.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <boost/thread/recursive_mutex.hpp>

#include "AsyncConnectionPolicyBase.h"
#include "HCNetSDK.h"

namespace HikvisionNvr {

class SdkLogin {
public:
    // Logs in; throws std::runtime_error when the string does not parse or the recorder refuses.
    explicit SdkLogin(const std::string& connectionString);
    ~SdkLogin();
    SdkLogin(const SdkLogin&) = delete;
    SdkLogin& operator=(const SdkLogin&) = delete;

    void logout();

    std::int32_t loginId() const { return loginId_; }
    std::int32_t startChannel() const { return startChannel_; }
    std::int32_t timeZoneOffset() const { return timeZoneOffset_; }
    const std::string& model() const { return model_; }
    const NET_DVR_DEVICEINFO_V30& deviceRecord() const { return device_; }

    // Held through every login of the process and its configuration reads.
    static boost::recursive_mutex& loginMutex();

private:
    std::int32_t loginId_ = -1;
    NET_DVR_DEVICEINFO_V30 device_{};
    std::int32_t startChannel_ = 1;
    std::int32_t timeZoneOffset_ = 0;
    std::string model_;
};

class ConnectionPolicySDK : public QRN8::Utility::AsyncConnectionPolicyBase {
public:
    ConnectionPolicySDK(QRN8::GDRV::IDeviceHandler* handler, QRN8::ILogger* logger);
    ~ConnectionPolicySDK() override;

    // Copies of the current login's values; -1, 1 and 0 without a login.
    long getLoginId() const;
    int getStartChannel() const;
    int getTimeZoneOffset() const;

protected:
    void tryConnect(const std::string& connectionString) override;
    void cancel() override {}

private:
    mutable std::mutex loginLock_;
    std::unique_ptr<SdkLogin> login_;
};

} // namespace HikvisionNvr
