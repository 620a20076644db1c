// The result of one reply in a batch of requests, shared by the batch classes.
#pragma once

#include <string>
#include <vector>

#include <boost/system/error_code.hpp>

#include "ErrorCodes.h"
#include "HttpMessages.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {
namespace detail {

// ERR_OK for a 2xx or 302 reply with a body; otherwise the failure, logged
// under the caller's function name with the request as shown.
inline long batchReplyCode(ILogger* logger, const char* function, const boost::system::error_code& error,
                           const std::vector<char>& body, const http::HttpResponse& response,
                           const std::string& shown) {
    const int status = response.code();
    if (error) {
        QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, function)
            << " HTTP request is finished with error: " << error.message() << ", request: " << shown;
        return translateSystemError(error);
    }
    if (http::isSuccessStatus(status)) {
        if (!body.empty())
            return ERR_OK;
        QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, function) << " HTTP responce is empty, request: " << shown;
        return ERR_GENERAL;
    }
    QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, function)
        << " HTTP response has error: " << response.reason() << ", request: " << shown;
    return http::translateResponseError(response);
}

} // namespace detail
} // namespace Utility
} // namespace QRN8
