#include "RaysPoller.h"

#include <boost/asio/post.hpp>

#include "AsyncHttp.h"
#include "ErrorCodes.h"
#include "HttpConstants.h"
#include "HttpMessages.h"

namespace QRN8 {
namespace Utility {

template class AsyncSource<GDRV::IIODevice, RaysPoller, AsyncConnectionPolicyBase>;

namespace {

const long ERR_NO_DATA = 2048;
const char* const POLL_FUNCTION = "QRN8::Utility::RaysPoller::pollRays";

unsigned int rayCountOf(unsigned int channel, const GDRV::DriverInfo& driver, const GDRV::DeviceInfo& deviceType) {
    // An index beyond the device type's list is a missing definition.
    if (channel >= deviceType.ioDevices.size())
        return 0;
    auto definition = driver.ioDevices.find(deviceType.ioDevices[channel]);
    if (definition == driver.ioDevices.end())
        return 0;
    auto property = definition->second.properties.find("rayCount");
    if (property == definition->second.properties.end())
        return 0;
    const GDRV::PropertyInt* count = boost::any_cast<GDRV::PropertyInt>(&property->second);
    return count && count->value > 0 ? static_cast<unsigned int>(count->value) : 0;
}

} // namespace

const char* RaysPoller::asyncSourceName() {
    return "QRN8::Utility::AsyncSource<struct QRN8::GDRV::IIODevice,class QRN8::Utility::RaysPoller,class "
           "QRN8::Utility::AsyncConnectionPolicyBase>";
}

RaysPoller::RaysPoller(GDRV::IIODeviceHandler* handler, unsigned int channel, AsyncConnectionPolicyBase* parent,
                       const GDRV::DriverInfo& driver, const GDRV::DeviceInfo& deviceType, ILogger* logger)
    : Base(handler, channel, parent, logger), rayCount_(rayCountOf(channel, driver, deviceType)),
      pollTimer_(ioService()), signalLost_(false), requestFinished_(true), periodElapsed_(true),
      pollTimeout_(boost::posix_time::milliseconds(500)) {}

RaysPoller::~RaysPoller() {
    lastStates_.clear();
    try {
        pollTimer_.cancel();
    } catch (const boost::system::system_error&) {
    }
}

const void* RaysPoller::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IIODevice, GDRV::IIODevice, IContract>>(this, typeName);
}

boost::posix_time::time_duration RaysPoller::getPollTimeout() {
    return pollTimeout_;
}

std::string RaysPoller::getRaysUrl() {
    throw boost::system::system_error(makeErrorCode(ERR_NO_DATA));
}

http::HttpRequest RaysPoller::getRaysRequest() {
    return http::HttpRequest(http::HTTP_METHOD_GET, getRaysUrl());
}

void RaysPoller::prepareStart() {
    requestFinished_ = true;
    periodElapsed_ = true;
    boost::asio::post(ioService(), [this] { pollRays(); });
}

void RaysPoller::prepareStop() {
    try {
        pollTimer_.cancel();
    } catch (const boost::system::system_error&) {
    }
}

void RaysPoller::pollRays() {
    if (!active() || !requestFinished_ || !periodElapsed_)
        return;
    requestFinished_ = false;
    periodElapsed_ = false;
    pollTimer_.expires_from_now(getPollTimeout());
    pollTimer_.async_wait([this](const boost::system::error_code& error) {
        if (error == boost::asio::error::operation_aborted)
            return;
        periodElapsed_ = true;
        pollRays();
    });
    try {
        asio::ConnectionInfoPtr info = parent() ? parent()->getConnectionInfo() : asio::ConnectionInfoPtr();
        if (!info)
            throw boost::system::system_error(makeErrorCode(ERR_CONNECTION));
        http::asyncGetEx(
            info, getRaysRequest(), ioService(),
            [this](const boost::system::error_code& error, const std::vector<char>& body,
                   const http::HttpResponse& response) { handleReply(error, body, response.code()); },
            nullptr);
    } catch (const boost::system::system_error& e) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, POLL_FUNCTION)
            << " Error during performing request for rays polling: " << e.what();
        signalLost(e.code());
        requestFinished_ = true;
    }
}

void RaysPoller::handleReply(const boost::system::error_code& error, const std::vector<char>& body, int status) {
    if (error)
        signalLost(error);
    else if (http::isSuccessStatus(status))
        body.empty() ? signalLost(makeErrorCode(ERR_NO_DATA)) : handleRays(body);
    else
        signalLost(boost::system::error_code(status, http::get_http_category()));
    requestFinished_ = true;
    pollRays();
}

void RaysPoller::signalLost(const boost::system::error_code& error) {
    if (signalLost_)
        return;
    signalLost_ = true;
    lastStates_.clear();
    if (handler())
        handler()->SignalLost(interface(), translateSystemError(error));
}

void RaysPoller::handleRays(const std::vector<char>& reply) {
    std::vector<boost::tribool> rays(rayCount_, boost::indeterminate);
    parseRays(reply, rays);
    rays.resize(rayCount_, boost::indeterminate);
    const bool known = !lastStates_.empty();
    lastStates_.resize(rayCount_, false);
    for (unsigned int ray = 0; ray < rayCount_; ++ray) {
        if (boost::indeterminate(rays[ray]))
            continue;
        const bool state = static_cast<bool>(rays[ray]);
        if (!known || state != lastStates_[ray]) {
            if (handler())
                handler()->RayStateChanged(interface(), ray, state);
            lastStates_[ray] = state;
        }
    }
    signalLost_ = false;
}

} // namespace Utility
} // namespace QRN8
