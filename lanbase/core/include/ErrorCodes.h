// Framework result codes, the framework and HTTP error categories, and the one
// mapping from any error code to a result code.
#pragma once

#include <boost/system/error_code.hpp>

#include "LanbaseExport.h"

namespace QRN8 {

enum TErrorCode : long {
    ERR_OK = 0,
    ERR_GENERAL = 1,
    ERR_UNKNOWN = 2,
    ERR_IN_PROGRESS = 3,
    ERR_INTERNAL = 4,
    ERR_NO_SUCH_PROPERTY = 5,
    ERR_OUT_OF_RANGE = 6,
    ERR_INVALID_PROPERTY_TYPE = 7,
    ERR_UNSUPPORTED = 8,
    ERR_INVALID_STATE = 9,
    ERR_INVALID_PARAMETERS = 10,
    ERR_CONNECTION = 256,
    ERR_ACCESS_DENIED = 257,
    ERR_ADDRESS_FAMILY_NOT_SUPPORTED = 258,
    ERR_ADDRESS_IN_USE = 259,
    ERR_CONNECTION_REFUSED = 260,
    ERR_CONNECTION_RESET = 261,
    ERR_HOST_UNREACHABLE = 262,
    ERR_NETWORK_DOWN = 263,
    ERR_FILE_NOT_FOUND = 264,
    ERR_AUTHORIZATION_FAILED = 265,
};

namespace Utility {

class LANBASE_API qrn8_category_impl : public boost::system::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
};

LANBASE_API const boost::system::error_category& get_qrn8_category();
LANBASE_API extern const boost::system::error_category& qrn8_category;

// Builds a framework-category error code.
inline boost::system::error_code makeErrorCode(long code) {
    return boost::system::error_code(static_cast<int>(code), get_qrn8_category());
}

LANBASE_API long translateSystemError(const boost::system::error_code& code);

} // namespace Utility

namespace http {

class LANBASE_API http_category_impl : public boost::system::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
};

LANBASE_API const boost::system::error_category& get_http_category();
LANBASE_API extern const boost::system::error_category& http_category;

} // namespace http
} // namespace QRN8
