#include "ErrorCodes.h"

#include <cerrno>
#include <string>

namespace QRN8 {
namespace Utility {

namespace {
std::string orlanError(int value) { return "ORLAN Error " + std::to_string(value); }
} // namespace

const char* qrn8_category_impl::name() const noexcept { return "QRN8.errors"; }

std::string qrn8_category_impl::message(int value) const {
    switch (value) {
    case ERR_GENERAL: return "General error";
    case ERR_UNKNOWN: return "Unknown error";
    case ERR_IN_PROGRESS: return "The operation is already in progress";
    case ERR_INTERNAL: return "Internal error";
    case ERR_NO_SUCH_PROPERTY: return "The object doesn't have such property";
    case ERR_OUT_OF_RANGE: return "Specified value is out of range";
    case ERR_INVALID_PROPERTY_TYPE: return "The specified property type is invalid";
    case ERR_UNSUPPORTED: return "Command is unsupported";
    case ERR_INVALID_STATE: return "This operation can't be performed on object in current state";
    case ERR_INVALID_PARAMETERS: return "Invalid parameters";
    case ERR_AUTHORIZATION_FAILED: return "Authorization failed";
    default: return orlanError(value);
    }
}

const boost::system::error_category& get_qrn8_category() {
    static const qrn8_category_impl instance;
    return instance;
}

const boost::system::error_category& qrn8_category = get_qrn8_category();

long translateSystemError(const boost::system::error_code& code) {
    if (!code)
        return ERR_OK;
    const boost::system::error_category& category = code.category();
    if (category == get_qrn8_category())
        return code.value();
    if (category == http::get_http_category())
        return code.value() == 401 ? ERR_AUTHORIZATION_FAILED : ERR_CONNECTION;
    if (category == boost::system::system_category()) {
        // The same meanings as the Windows socket errors the codes were made for.
        switch (code.value()) {
        case ENOENT: return ERR_FILE_NOT_FOUND;
        case EACCES: return ERR_ACCESS_DENIED;
        case EAFNOSUPPORT: return ERR_ADDRESS_FAMILY_NOT_SUPPORTED;
        case EADDRINUSE: return ERR_ADDRESS_IN_USE;
        case ENETDOWN: return ERR_NETWORK_DOWN;
        case ECONNRESET: return ERR_CONNECTION_RESET;
        case ECONNREFUSED: return ERR_CONNECTION_REFUSED;
        case EHOSTUNREACH: return ERR_HOST_UNREACHABLE;
        default: return ERR_CONNECTION;
        }
    }
    return ERR_UNKNOWN;
}

} // namespace Utility

namespace http {

const char* http_category_impl::name() const noexcept { return "QRN8.http.errors"; }

std::string http_category_impl::message(int value) const {
    switch (value) {
    case 100: return "Continue";
    case 101: return "Switching protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-authoritative information";
    case 204: return "No content";
    case 205: return "Reset content";
    case 206: return "Partial content";
    case 300: return "Multiple choices";
    case 301: return "Moved permanently";
    case 302: return "Found";
    case 303: return "See other";
    case 304: return "Not modified";
    case 305: return "Use proxy";
    case 307: return "Temporary redirect";
    case 400: return "Bad request";
    case 401: return "Unauthorized";
    case 402: return "Payment required";
    case 403: return "Forbidden";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 406: return "Not acceptable";
    case 407: return "Proxy authentication required";
    case 408: return "Request time-out";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length required";
    case 412: return "Precondition failed";
    case 413: return "Request entity too large";
    case 414: return "Request URI too large";
    case 415: return "Unsupported media type";
    case 416: return "Requested range not satisfiable";
    case 417: return "Expectation failed";
    case 500: return "Internal server error";
    case 501: return "Not implemented";
    case 502: return "Bad gateway";
    case 503: return "Service unavailable";
    case 504: return "Gateway time-out";
    case 505: return "HTTP version not supported";
    default: return "Unknown HTTP error";
    }
}

const boost::system::error_category& get_http_category() {
    static const http_category_impl instance;
    return instance;
}

const boost::system::error_category& http_category = get_http_category();

} // namespace http
} // namespace QRN8
