// A request completion that reports to a host's action handler: Finished(sender, translated error), nothing when
// the handler is null. Extra completion arguments (an RTSP response body) are ignored.
#pragma once

#include <boost/system/error_code.hpp>

#include "AsyncHandlers.h"
#include "ErrorCodes.h"

namespace QRN8 {
namespace http {

class HttpHeaders;

class FinishedHandlerAdapter {
public:
    FinishedHandlerAdapter(IAsyncActionHandler* handler, IContract* sender) : handler_(handler), sender_(sender) {}

    template <class... Rest>
    void operator()(const boost::system::error_code& error, const HttpHeaders&, Rest&&...) const {
        if (handler_)
            handler_->Finished(sender_, Utility::translateSystemError(error));
    }

private:
    IAsyncActionHandler* handler_;
    IContract* sender_;
};

} // namespace http
} // namespace QRN8
