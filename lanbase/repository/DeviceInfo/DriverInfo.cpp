#include "DriverInfo.h"

#include <stdexcept>

#include "TypesNamespace.h"

namespace QRN8 {
namespace GDRV {

const char* const TYPES_NAMESPACE_URI = QRN8_REPOSITORY_TYPES_NAMESPACE;

std::string Version::toString() const {
    if (value == 0)
        return std::string();
    return std::to_string((value >> 16) & 0xFF) + "." + std::to_string((value >> 8) & 0xFF) + "." +
           std::to_string(value & 0xFF);
}

bool Version::parse(const std::string& text) {
    // Two or three groups of decimal digits joined by full stops, nothing else.
    value = 0;
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::string::size_type position = 0;
    while (count < 3) {
        std::string::size_type end = position;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == position)
            return false;
        try {
            parts[count++] = std::stoi(text.substr(position, end - position));
        } catch (const std::out_of_range&) {
            return false;
        }
        if (end == text.size())
            break;
        if (text[end] != '.' || count == 3)
            return false;
        position = end + 1;
    }
    if (count < 2)
        return false;
    for (int part : parts)
        if (part > 255)
            return false;
    value = static_cast<std::uint32_t>(parts[0]) << 16 | static_cast<std::uint32_t>(parts[1]) << 8 |
            static_cast<std::uint32_t>(parts[2]);
    return true;
}

} // namespace GDRV
} // namespace QRN8
