/*
 * Turns the codec name H264 into I264 when the persistent resolution parameter equals the given
 * interlaced one. Other names come back unchanged, and null becomes an empty string.
 */
#include "H264Interlace.h"

#include <boost/any.hpp>

#include "ParametersContainer.h"

namespace QRN8 {
namespace Utility {

std::string useH264Interlaced(const char* codec, const ParametersContainer& parameters,
                              const std::string& interlacedResolution) {
    std::string result = codec == nullptr ? std::string() : std::string(codec);
    if (result != "H264")
        return result;
    const boost::any resolution = parameters.getPersistentParam("resolution");
    // The pointer form of any_cast yields null for an empty or non-string value instead of
    // throwing.
    if (const auto* text = boost::any_cast<std::string>(&resolution))
        if (*text == interlacedResolution)
            result = "I264";
    return result;
}

} // namespace Utility
} // namespace QRN8
