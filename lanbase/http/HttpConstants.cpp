#include "HttpConstants.h"

namespace QRN8 {
namespace http {

const std::string CONTEXT_TYPE_JPEG = "image/jpeg";
const std::string CONTEXT_TYPE_TEXT = "text/plain";
const std::string HTTP_HEADER_ACCEPT = "Accept";
const std::string HTTP_HEADER_AUTHORIZATION = "Authorization";
const std::string HTTP_HEADER_CACHE_CONTROL = "Cache-Control";
const std::string HTTP_HEADER_CONNECTION = "Connection";
const std::string HTTP_HEADER_CONTENT_BASE = "Content-Base";
const std::string HTTP_HEADER_CONTENT_DESCRIPTION = "Content-Description";
const std::string HTTP_HEADER_CONTENT_LENGTH = "Content-Length";
const std::string HTTP_HEADER_CONTENT_TYPE = "Content-Type";
const std::string HTTP_HEADER_COOKIE = "Cookie";
const std::string HTTP_HEADER_HOST = "Host";
const std::string HTTP_HEADER_PRAGMA = "Pragma";
const std::string HTTP_HEADER_SESSION = "Session";
const std::string HTTP_HEADER_SET_COOKIE = "Set-Cookie";
const std::string HTTP_HEADER_TRANSFER_ENCODING = "Transfer-Encoding";
const std::string HTTP_HEADER_TRANSPORT = "Transport";
const std::string HTTP_HEADER_USER_AGENT = "User-Agent";
const std::string HTTP_HEADER_WWW_AUTHENTICATE = "WWW-Authenticate";
const std::string HTTP_HEADER_XLOCATION = "X-Location";
const std::string HTTP_HEADER_XSESSIONCOOKIE = "x-sessioncookie";
const std::string HTTP_METHOD_DELETE = "DELETE";
const std::string HTTP_METHOD_GET = "GET";
const std::string HTTP_METHOD_POST = "POST";
const std::string HTTP_METHOD_PUT = "PUT";

namespace detail {
const std::string REQUEST_METHOD_NAMES[4] = {"GET", "POST", "PUT", "DEL"};
} // namespace detail

} // namespace http
} // namespace QRN8
