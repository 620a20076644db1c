#include "ConnectionPolicyDefault.h"

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "ConnectionString.h"
#include "ErrorCodes.h"

namespace QRN8 {
namespace Utility {

namespace {

// An unparsable string may hold anything; only what looks like the address
// reaches the log.
std::string addressOnly(const std::string& connectionString) {
    std::string display = asio::addressStringToDisplay(connectionString);
    if (display == connectionString)
        display = display.substr(0, display.find(':'));
    return display;
}

bool isCancelled(const boost::system::error_code& code) {
    return code.value() == 12 || code == boost::asio::error::operation_aborted;
}

} // namespace

struct ConnectionPolicyDefault::Probe {
    explicit Probe(boost::asio::io_context& io) : socket(io), timer(io) {}
    boost::asio::ip::tcp::socket socket;
    boost::asio::deadline_timer timer;
};

ConnectionPolicyDefault::ConnectionPolicyDefault(GDRV::IDeviceHandler* handler, ILogger* logger)
    : AsyncConnectionPolicyBase(handler, logger), probe_(new Probe(service())), alive_(false),
      keepAlivePeriod_(boost::posix_time::seconds(5)) {}

ConnectionPolicyDefault::~ConnectionPolicyDefault() = default;

const std::string ConnectionPolicyDefault::getLocalAddress() const {
    return localAddress_;
}

void ConnectionPolicyDefault::setKeepAlivePeriod(const boost::posix_time::time_duration& period) {
    keepAlivePeriod_ = period;
}

void ConnectionPolicyDefault::tryConnect(const std::string& connectionString) {
    asio::ConnectionInfoPtr info = asio::parseConnectionInfo(connectionString.c_str());
    if (!info) {
        QRN8_LOG_ERROR(logger()) << " Cannot parse address '" << addressOnly(connectionString) << "'";
        handleConnected(makeErrorCode(ERR_CONNECTION));
        return;
    }
    try {
        if (!probe_->socket.is_open())
            probe_->socket.open(info->endpoint.protocol());
        probe_->socket.async_connect(info->endpoint,
                                     [this](const boost::system::error_code& result) { handleConnected(result); });
    } catch (const boost::system::system_error& e) {
        // An attempt that cannot even start is a failed attempt like any other.
        QRN8_LOG_ERROR(logger()) << " Socket async connect failed: " << e.what();
        handleConnected(e.code());
    }
}

void ConnectionPolicyDefault::handleConnected(const boost::system::error_code& result) {
    if (isCancelled(result)) {
        QRN8_LOG_WARNING(logger()) << " Connection canceled";
    } else if (!result) {
        QRN8_LOG_DEBUG(logger()) << " Connected";
        if (probe_->socket.is_open()) {
            boost::system::error_code error;
            boost::asio::ip::tcp::endpoint local = probe_->socket.local_endpoint(error);
            if (!error)
                localAddress_ = local.address().to_string();
        }
    } else {
        QRN8_LOG_ERROR(logger()) << " Connection failed: " << result.value() << "." << result.message();
    }
    boost::system::error_code ignored;
    probe_->socket.close(ignored);
    AsyncConnectionPolicyBase::handleConnected(result);
    if (!result && isConnected())
        scheduleKeepAliveTimer(true);
}

void ConnectionPolicyDefault::scheduleKeepAliveTimer(bool first) {
    if (first) {
        QRN8_LOG_INFO(logger()) << " Start keepalive checking during connection";
        alive_ = true;
    }
    probe_->timer.expires_from_now(keepAlivePeriod_);
    probe_->timer.async_wait([this](const boost::system::error_code& error) { keepAliveCheck(error); });
}

void ConnectionPolicyDefault::keepAliveCheck(const boost::system::error_code& error) {
    if (error || !isConnected())
        return;
    asio::ConnectionInfoPtr info = getConnectionInfo();
    if (!info) {
        if (alive_) {
            QRN8_LOG_ERROR(logger()) << " Connection lost - Cannot parse address during keepalive";
            alive_ = false;
            if (getHandler())
                getHandler()->StateChanged(static_cast<GDRV::IDevice*>(this),
                                           GDRV::IDeviceHandler::STATE_NOT_ANSWERING);
        }
        scheduleKeepAliveTimer(false);
        return;
    }
    try {
        if (!probe_->socket.is_open())
            probe_->socket.open(info->endpoint.protocol());
        probe_->socket.async_connect(info->endpoint,
                                     [this](const boost::system::error_code& result) { probeCompleted(result); });
    } catch (const boost::system::system_error& e) {
        probeCompleted(e.code());
    }
}

void ConnectionPolicyDefault::probeCompleted(const boost::system::error_code& result) {
    boost::system::error_code ignored;
    probe_->socket.close(ignored);
    if (!isConnected())
        return;
    GDRV::IDeviceHandler* handler = getHandler();
    if (result && alive_) {
        QRN8_LOG_ERROR(logger()) << " Connection lost: " << result.value() << "." << result.message();
        alive_ = false;
        if (handler)
            handler->StateChanged(static_cast<GDRV::IDevice*>(this), GDRV::IDeviceHandler::STATE_NOT_ANSWERING);
    } else if (!result && !alive_) {
        QRN8_LOG_INFO(logger()) << " Connection restored";
        alive_ = true;
        if (handler)
            handler->StateChanged(static_cast<GDRV::IDevice*>(this), GDRV::IDeviceHandler::STATE_ANSWERING);
    }
    requestDeviceEquipmentStatus();
    scheduleKeepAliveTimer(false);
}

void ConnectionPolicyDefault::requestDeviceEquipmentStatus() {}

void ConnectionPolicyDefault::cancel() {
    boost::system::error_code ignored;
    probe_->socket.close(ignored);
    try {
        probe_->timer.cancel();
    } catch (const boost::system::system_error&) {
    }
}

} // namespace Utility
} // namespace QRN8
