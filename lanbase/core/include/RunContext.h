// Running an I/O context's loop in Lanbase's own code.
#pragma once

#include <cstddef>

#include "LanbaseExport.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {

// Asio keeps which thread runs which context in per-module statics; a plug-in whose context serves Lanbase's
// sockets (an RTSP client) runs it here, or Lanbase's reactor finds no runner for the thread.
LANBASE_API std::size_t runContext(boost::asio::io_context& context);

} // namespace Utility
} // namespace QRN8
