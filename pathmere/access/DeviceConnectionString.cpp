#include "DeviceConnectionString.h"

#include <boost/asio/ip/address_v4.hpp>

#include "ErrorCodes.h"

namespace QRN8 {
namespace Grabber_3_0 {

namespace {

bool hasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool isIpv4Literal(const std::string& text) {
    boost::system::error_code error;
    boost::asio::ip::make_address_v4(text, error);
    return !error && text.find_first_not_of("0123456789.") == std::string::npos;
}

} // namespace

long makeConnectionString(const std::string& address, int port, const std::string& user, const std::string& password,
                          std::string& out) {
    if (user.find(':') != std::string::npos || (!password.empty() && password.back() == ':') ||
        hasLineBreakOrNul(user) || hasLineBreakOrNul(password) || !isIpv4Literal(address) || port < 1 || port > 65535)
        return ERR_INVALID_PARAMETERS;
    out = connectionStringToLog(address, port, user) + ":" + password;
    return ERR_OK;
}

std::string connectionStringToLog(const std::string& address, int port, const std::string& user) {
    return address + ":" + std::to_string(port) + ":" + user;
}

} // namespace Grabber_3_0
} // namespace QRN8
