// The codec name under which a driver announces H.264: "I264" when the
// configured resolution is the one the camera model delivers interlaced.
#pragma once

#include <string>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class ParametersContainer;

LANBASE_API std::string useH264Interlaced(const char* codec, const ParametersContainer& parameters,
                                          const std::string& interlacedResolution);

} // namespace Utility
} // namespace QRN8
