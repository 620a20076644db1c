// What the files of RTSPClient::Session share: error texts and the way a
// step ends the session with its own place in the log.
#pragma once

#include <string>

#include <boost/asio/streambuf.hpp>
#include <boost/system/error_code.hpp>

namespace QRN8 {
namespace Utility {
namespace RtspSessionShared {

inline std::string errorText(const boost::system::error_code& error) {
    return error.message() + ". " + error.category().name() + ":" + std::to_string(error.value());
}

inline boost::system::error_code generic(boost::system::errc::errc_t value) {
    return boost::system::errc::make_error_code(value);
}

inline const char* inputBegin(const boost::asio::streambuf& buffer) {
    return static_cast<const char*>(buffer.data().data());
}

} // namespace RtspSessionShared
} // namespace Utility
} // namespace QRN8

#define END_SESSION(error, reason) endSession((error), __FILE__, __LINE__, __func__, (reason))
