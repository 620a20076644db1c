// Names of the HTTP methods, header fields and content types that the HTTP and
// RTSP code and the drivers spell the same way.
#pragma once

#include <string>

#include "LanbaseExport.h"

namespace QRN8 {
namespace http {

LANBASE_API extern const std::string CONTEXT_TYPE_JPEG;
LANBASE_API extern const std::string CONTEXT_TYPE_TEXT;
LANBASE_API extern const std::string HTTP_HEADER_ACCEPT;
LANBASE_API extern const std::string HTTP_HEADER_AUTHORIZATION;
LANBASE_API extern const std::string HTTP_HEADER_CACHE_CONTROL;
LANBASE_API extern const std::string HTTP_HEADER_CONNECTION;
LANBASE_API extern const std::string HTTP_HEADER_CONTENT_BASE;
LANBASE_API extern const std::string HTTP_HEADER_CONTENT_DESCRIPTION;
LANBASE_API extern const std::string HTTP_HEADER_CONTENT_LENGTH;
LANBASE_API extern const std::string HTTP_HEADER_CONTENT_TYPE;
LANBASE_API extern const std::string HTTP_HEADER_COOKIE;
LANBASE_API extern const std::string HTTP_HEADER_HOST;
LANBASE_API extern const std::string HTTP_HEADER_PRAGMA;
LANBASE_API extern const std::string HTTP_HEADER_SESSION;
LANBASE_API extern const std::string HTTP_HEADER_SET_COOKIE;
LANBASE_API extern const std::string HTTP_HEADER_TRANSFER_ENCODING;
LANBASE_API extern const std::string HTTP_HEADER_TRANSPORT;
LANBASE_API extern const std::string HTTP_HEADER_USER_AGENT;
LANBASE_API extern const std::string HTTP_HEADER_WWW_AUTHENTICATE;
LANBASE_API extern const std::string HTTP_HEADER_XLOCATION;
LANBASE_API extern const std::string HTTP_HEADER_XSESSIONCOOKIE;
LANBASE_API extern const std::string HTTP_METHOD_DELETE;
LANBASE_API extern const std::string HTTP_METHOD_GET;
LANBASE_API extern const std::string HTTP_METHOD_POST;
LANBASE_API extern const std::string HTTP_METHOD_PUT;

namespace detail {
// Short method names of the batch text form, indexed by a batch request's
// method number; internal to the library.
extern const std::string REQUEST_METHOD_NAMES[4];
} // namespace detail

} // namespace http
} // namespace QRN8
