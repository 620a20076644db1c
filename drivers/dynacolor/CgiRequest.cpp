/*
 * Sends vendor CGI commands as asynchronous GETs and reduces their outcome to one framework code.
 * The handler form of sendActionRequest wraps its handler in a function and goes through the
 * callback form, so both share the time-out and the translation of failures.
 */
#include "dynacolor/CgiRequest.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "AsyncHttp.h"
#include "ErrorCodes.h"
#include "Utility.h"

namespace Dynacolor {

namespace {

constexpr int ACTION_REQUEST_TIMEOUT = 10;

} // namespace

long readOutcome(const boost::system::error_code& error, const QRN8::http::HttpResponse& response) {
    if (error)
        return QRN8::Utility::translateSystemError(error);
    // Stricter than the action requests below: a 302 is a failure for a list read.
    return response.code() >= 200 && response.code() < 300 ? QRN8::ERR_OK : QRN8::ERR_CONNECTION;
}

void sendActionRequest(boost::shared_ptr<QRN8::asio::ConnectionInfo> connection, const std::string& path,
                       boost::asio::io_context& context, QRN8::IAsyncActionHandler* handler, QRN8::IContract* sender) {
    if (!handler) {
        sendActionRequest(connection, path, context, [](long) {});
        return;
    }
    // Handler and sender are captured as plain pointers, so both must stay alive until the reply
    // or its failure is delivered.
    sendActionRequest(connection, path, context, [handler, sender](long code) { handler->Finished(sender, code); });
}

QRN8::http::CancellationPtr sendActionRequest(boost::shared_ptr<QRN8::asio::ConnectionInfo> connection,
                                              const std::string& path, boost::asio::io_context& context,
                                              std::function<void(long code)> done) {
    if (!connection) {
        // Posted rather than called, so done does not run on the caller's stack, where locks may
        // still be held.
        boost::asio::post(context, [done] { done(QRN8::ERR_CONNECTION); });
        return nullptr;
    }
    return QRN8::http::asyncGetEx(
        connection, path, context, ACTION_REQUEST_TIMEOUT,
        [done](const boost::system::error_code& error, const std::vector<char>&,
               const QRN8::http::HttpResponse& response) {
            if (!error && QRN8::http::isSuccessStatus(response.code()))
                done(0);
            else
                done(error ? QRN8::Utility::translateSystemError(error) : QRN8::ERR_CONNECTION);
        },
        nullptr);
}

} // namespace Dynacolor
