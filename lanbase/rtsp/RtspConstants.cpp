/*
 * Defines the RTSP method names, header names and the SDP content type as shared strings, so that
 * code using them keeps to one spelling.
 */
#include "RtspConstants.h"

namespace QRN8 {
namespace http {

// The order of initialization across source files is not fixed, so initializers of other static
// objects must not read these strings.
const std::string CONTENT_TYPE_SDP = "application/sdp";
const std::string RTSP_HEADER_BLOCKSIZE = "Blocksize";
const std::string RTSP_HEADER_CSEQ = "CSeq";
const std::string RTSP_HEADER_IMMEDIATE = "Immediate";
const std::string RTSP_HEADER_RANGE = "Range";
const std::string RTSP_HEADER_REQUIRE = "Require";
const std::string RTSP_HEADER_SCALE = "Scale";
const std::string RTSP_METHOD_DESCRIBE = "DESCRIBE";
const std::string RTSP_METHOD_GET_PARAMETER = "GET_PARAMETER";
const std::string RTSP_METHOD_OPTIONS = "OPTIONS";
const std::string RTSP_METHOD_PAUSE = "PAUSE";
const std::string RTSP_METHOD_PLAY = "PLAY";
const std::string RTSP_METHOD_SETUP = "SETUP";
const std::string RTSP_METHOD_SET_PARAMETER = "SET_PARAMETER";
const std::string RTSP_METHOD_TEARDOWN = "TEARDOWN";
const std::string RTSP_RATE_CONTROL = "Rate-Control";

} // namespace http
} // namespace QRN8
