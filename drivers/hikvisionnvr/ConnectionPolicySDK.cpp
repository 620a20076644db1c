#include "hikvisionnvr/ConnectionPolicySDK.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/thread/lock_guard.hpp>

#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "hikvisionnvr/ModuleLog.h"

namespace HikvisionNvr {

namespace {

// A login the recorder refused, with the SDK's last error.
class LoginRefused : public std::runtime_error {
public:
    LoginRefused(const std::string& what, unsigned int error) : std::runtime_error(what), error_(error) {}
    // A wrong user or password is the user's to mend; anything else is the connection's.
    long code() const {
        return error_ == NET_DVR_PASSWORD_ERROR ? QRN8::ERR_AUTHORIZATION_FAILED : QRN8::ERR_CONNECTION;
    }

private:
    unsigned int error_;
};

// Reads one configuration record; true when the SDK answered with data.
bool readConfig(std::int32_t loginId, unsigned int command, std::vector<unsigned char>& buffer) {
    unsigned int returned = 0;
    std::fill(buffer.begin(), buffer.end(), 0);
    return NET_DVR_GetDVRConfig(loginId, command, 0, buffer.data(), static_cast<unsigned int>(buffer.size()),
                                &returned) != 0 &&
           returned > 0;
}

} // namespace

boost::recursive_mutex& SdkLogin::loginMutex() {
    static boost::recursive_mutex mutex;
    return mutex;
}

SdkLogin::SdkLogin(const std::string& connectionString) {
    QRN8::asio::ConnectionInfoPtr info = QRN8::asio::parseConnectionInfo(connectionString.c_str());
    if (!info)
        throw std::runtime_error("cannot parse connection information");
    boost::lock_guard<boost::recursive_mutex> guard(loginMutex());
    const std::string address = info->endpoint.address().to_string();
    loginId_ = NET_DVR_Login_V30(address.c_str(), info->endpoint.port(), info->login.c_str(), info->password().c_str(),
                                 &device_);
    if (loginId_ < 0) {
        const unsigned int error = NET_DVR_GetLastError();
        throw LoginRefused("cannot login to device, with using \"NET_DVR_Login_V30\" Sdk function, last error = " +
                               std::to_string(error),
                           error);
    }
    std::vector<unsigned char> buffer(sizeof(NET_DVR_DEVICECFG_V40));
    if (readConfig(loginId_, NET_DVR_GET_DEVICECFG_V40, buffer)) {
        const char* text = reinterpret_cast<const char*>(buffer.data()) + offsetof(NET_DVR_DEVICECFG_V40, model);
        model_.assign(text, strnlen(text, buffer.size() - offsetof(NET_DVR_DEVICECFG_V40, model)));
    }
    buffer.assign(sizeof(NET_DVR_IPPARACFG_V40), 0);
    if (readConfig(loginId_, NET_DVR_GET_IPPARACFG_V40, buffer) && device_.ipChannels > 0 &&
        device_.analogChannels == 0)
        std::memcpy(&startChannel_, buffer.data() + offsetof(NET_DVR_IPPARACFG_V40, startChannel),
                    sizeof startChannel_);
    buffer.assign(sizeof(NET_DVR_TIMECFG), 0);
    if (readConfig(loginId_, NET_DVR_GET_TIMECFG, buffer)) {
        const int hours = static_cast<signed char>(buffer[offsetof(NET_DVR_TIMECFG, zoneHours)]);
        const int minutes = static_cast<signed char>(buffer[offsetof(NET_DVR_TIMECFG, zoneMinutes)]);
        timeZoneOffset_ = (60 * hours + (hours < 0 ? -minutes : minutes)) * 60000;
    }
}

SdkLogin::~SdkLogin() {
    logout();
}

void SdkLogin::logout() {
    if (loginId_ >= 0)
        NET_DVR_Logout_V30(loginId_);
    model_.clear();
}

ConnectionPolicySDK::ConnectionPolicySDK(QRN8::GDRV::IDeviceHandler* handler, QRN8::ILogger* logger)
    : AsyncConnectionPolicyBase(handler, logger) {}

ConnectionPolicySDK::~ConnectionPolicySDK() {
    stopDeviceThread();
    std::lock_guard<std::mutex> guard(loginLock_);
    login_.reset();
}

long ConnectionPolicySDK::getLoginId() const {
    std::lock_guard<std::mutex> guard(loginLock_);
    return login_ ? login_->loginId() : -1;
}

int ConnectionPolicySDK::getStartChannel() const {
    std::lock_guard<std::mutex> guard(loginLock_);
    return login_ ? login_->startChannel() : 1;
}

int ConnectionPolicySDK::getTimeZoneOffset() const {
    std::lock_guard<std::mutex> guard(loginLock_);
    return login_ ? login_->timeZoneOffset() : 0;
}

void ConnectionPolicySDK::tryConnect(const std::string& connectionString) {
    try {
        std::unique_ptr<SdkLogin> fresh(new SdkLogin(connectionString));
        {
            std::lock_guard<std::mutex> guard(loginLock_);
            login_.swap(fresh);
        }
        // The replaced login is logged out here, outside the getters' lock.
        fresh.reset();
    } catch (const LoginRefused& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "Cannot init connection: " << e.what();
        handleConnected(QRN8::Utility::makeErrorCode(e.code()));
        return;
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "Cannot init connection: " << e.what();
        handleConnected(QRN8::Utility::makeErrorCode(QRN8::ERR_CONNECTION));
        return;
    }
    handleConnected(boost::system::error_code());
}

} // namespace HikvisionNvr
