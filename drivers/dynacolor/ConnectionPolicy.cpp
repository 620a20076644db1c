/*
 * Checks that a device answers and learns its RTSP port from the same reply. tryConnect publishes
 * a connection record with a default port and starts the request; handleUpdateRtspPort judges the
 * reply, publishes the record with the port found and reports the outcome through handleConnected.
 * The record is shared with other threads under rtspLock_, while the request handle belongs to the
 * device thread.
 */
#include "dynacolor/ConnectionPolicy.h"

#include <stdexcept>
#include <string>

#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "HttpMessages.h"
#include "RTSPClient.h"
#include "dynacolor/CgiRequest.h"

namespace Dynacolor {

const char* const CONNECTION_CHECK_PATH = "/cgi-bin/admin/param.cgi?action=list";

namespace {

const char* const TRY_CONNECT = "Dynacolor::ConnectionPolicy::tryConnect";
const char* const UPDATE_PORT = "Dynacolor::ConnectionPolicy::handleUpdateRtspPort";
const char* const RTSP_PORT_KEY = "Network.RTSP.Port=";

// Expects decimal digits only, as ValueClass::Digits delivers them. The limit is tested after each
// digit, so a long number can't overflow: "70000" passes 7000 and throws at 70000. "0" and an
// empty text throw as well. The message quotes at most 32 digits to keep the log line short.
unsigned short toPort(const std::string& digits) {
    unsigned long value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535)
            throw std::out_of_range("rtsp port out of range: " + digits.substr(0, 32));
    }
    if (value == 0)
        throw std::out_of_range("rtsp port out of range: " + digits.substr(0, 32));
    return static_cast<unsigned short>(value);
}

} // namespace

ConnectionPolicy::ConnectionPolicy(QRN8::GDRV::IDeviceHandler* handler, QRN8::ILogger* logger)
    : AsyncConnectionPolicyBase(handler, logger) {}

// The request's callback captures this, so the device thread has to end before the members it uses
// are destroyed.
ConnectionPolicy::~ConnectionPolicy() {
    stopDeviceThread();
}

boost::shared_ptr<QRN8::asio::ConnectionInfo> ConnectionPolicy::getRtspConnectionInfo() const {
    boost::recursive_mutex::scoped_lock guard(rtspLock_);
    return rtspConnection_;
}

void ConnectionPolicy::tryConnect(const std::string& connectionString) {
    QRN8::asio::ConnectionInfoPtr parsed = QRN8::asio::parseConnectionInfo(connectionString.c_str());
    if (!parsed) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, TRY_CONNECT) << " Dynacolor: bad connection info";
        handleConnected(QRN8::Utility::makeErrorCode(QRN8::ERR_CONNECTION));
        return;
    }
    {
        // Readers get a usable record while the reply is still outstanding. The block releases the
        // lock before the request starts.
        boost::recursive_mutex::scoped_lock guard(rtspLock_);
        rtspConnection_ = QRN8::Utility::setDefaultRtspPort(parsed);
    }
    request_ = QRN8::http::asyncGetEx(
        parsed, CONNECTION_CHECK_PATH, service(),
        [this](const boost::system::error_code& error, const std::vector<char>& body,
               const QRN8::http::HttpResponse& response) { handleUpdateRtspPort(error, body, response); },
        nullptr);
}

void ConnectionPolicy::cancel() {
    if (request_) {
        request_->cancel();
        request_.reset();
    }
}

void ConnectionPolicy::handleUpdateRtspPort(const boost::system::error_code& error, const std::vector<char>& body,
                                            const QRN8::http::HttpResponse& response) {
    // The request is over; dropping its handle first means a later cancel has nothing finished to
    // act on.
    request_.reset();
    // The client gives a refused status as an HTTP-category code together with the head.
    if (error && error.category() != QRN8::http::get_http_category()) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, UPDATE_PORT)
            << " Dynacolor: boost::system::error_code: " << error.message();
        handleConnected(error);
        return;
    }
    if (error || !QRN8::http::isSuccessStatus(response.code())) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, UPDATE_PORT) << " Dynacolor: http response error";
        handleConnected(error ? error : boost::system::error_code(response.code(), QRN8::http::get_http_category()));
        return;
    }
    if (body.empty()) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, UPDATE_PORT) << " Dynacolor: http data is empty";
        handleConnected(QRN8::Utility::makeErrorCode(QRN8::ERR_CONNECTION));
        return;
    }
    try {
        unsigned short port = DEFAULT_RTSP_PORT;
        if (boost::optional<std::string> digits = findValue(body, RTSP_PORT_KEY, ValueClass::Digits))
            port = toPort(*digits);
        else
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_WARNING, UPDATE_PORT) << " Dynacolor: Unable to get the port data.";
        // The guard lives inside the try block, so the lock is released before handleConnected
        // runs, and whoever hears of the connection already finds the final port.
        boost::recursive_mutex::scoped_lock guard(rtspLock_);
        rtspConnection_ = QRN8::asio::changePort(rtspConnection_, port);
    } catch (const std::exception& exception) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_INFO, UPDATE_PORT)
            << " Dynacolor: unexpected exception while getting the rtsp port: " << exception.what();
    }
    handleConnected(boost::system::error_code());
}

} // namespace Dynacolor
