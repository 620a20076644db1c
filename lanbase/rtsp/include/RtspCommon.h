// The Session and Transport headers of RTSP replies (RFC 2326, 12.37 and
// 12.39) and the URL tests and join used to turn SDP control values into
// request URIs.
#pragma once

#include <string>

#include <boost/optional.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace http {

// "id[;timeout=n]". The identifier must be 1 to 255 visible ASCII characters
// without ";"; the time-out output is written only when the header names one.
LANBASE_API bool parseSessionHeader(const std::string& header, std::string& sessionId, int& timeout);

// Interleaved channel, else client port (and, when asked for, server port).
LANBASE_API bool parseTransportHeader(const std::string& header, int& interleavedChannel, int& clientPort,
                                      int* serverPort);

// The full reading of a SETUP reply's Transport: interleaved, multicast
// (destination and port) or unicast (client and server ports), and the SSRC.
// Outputs are written only where the header gives a value. Blanks around
// parameters, keys and values do not count.
LANBASE_API bool parseTransportHeaderEx(const std::string& header, int& interleavedChannel, int& clientPort,
                                        boost::optional<unsigned int>& ssrc, boost::optional<std::string>& destination,
                                        int& serverPort, ILogger* logger);

} // namespace http

namespace Utility {

// The text begins with "rtsp://" (any letter case).
LANBASE_API bool isRtspUrl(const std::string& text);
// The text begins with "http://" or "https://" (any letter case).
LANBASE_API bool isHttpUrl(const std::string& text);
// base + "/" (unless it ends with one) + relative without its leading "/".
LANBASE_API void joinUrl(std::string& result, const std::string& base, const std::string& relative);

} // namespace Utility
} // namespace QRN8
