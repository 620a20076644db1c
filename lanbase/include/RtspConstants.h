// The RTSP method, header and content-type names every RTSP client of the
// framework spells the same way.
#pragma once

#include <string>

#include "LanbaseExport.h"

namespace QRN8 {
namespace http {

LANBASE_API extern const std::string CONTENT_TYPE_SDP;
LANBASE_API extern const std::string RTSP_HEADER_BLOCKSIZE;
LANBASE_API extern const std::string RTSP_HEADER_CSEQ;
LANBASE_API extern const std::string RTSP_HEADER_IMMEDIATE;
LANBASE_API extern const std::string RTSP_HEADER_RANGE;
LANBASE_API extern const std::string RTSP_HEADER_REQUIRE;
LANBASE_API extern const std::string RTSP_HEADER_SCALE;
LANBASE_API extern const std::string RTSP_METHOD_DESCRIBE;
LANBASE_API extern const std::string RTSP_METHOD_GET_PARAMETER;
LANBASE_API extern const std::string RTSP_METHOD_OPTIONS;
LANBASE_API extern const std::string RTSP_METHOD_PAUSE;
LANBASE_API extern const std::string RTSP_METHOD_PLAY;
LANBASE_API extern const std::string RTSP_METHOD_SETUP;
LANBASE_API extern const std::string RTSP_METHOD_SET_PARAMETER;
LANBASE_API extern const std::string RTSP_METHOD_TEARDOWN;
LANBASE_API extern const std::string RTSP_RATE_CONTROL;

} // namespace http
} // namespace QRN8
