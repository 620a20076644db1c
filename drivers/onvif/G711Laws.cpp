#include "onvif/G711Laws.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace OnvifUtil {

namespace {

constexpr int MU_LAW_BIAS = 0x84;
constexpr int MU_LAW_CLIP = 32635;
constexpr std::uint8_t A_LAW_INVERSION = 0x55;

using Table = std::array<std::uint8_t, 256>;

// Both directions once: a code stands for the middle of its interval, coded again in the other law.
const Table& muToA() {
    static const Table table = [] {
        Table t{};
        for (int code = 0; code < 256; ++code)
            t[code] = linearToALaw(muLawToLinear(static_cast<std::uint8_t>(code)));
        return t;
    }();
    return table;
}

const Table& aToMu() {
    static const Table table = [] {
        Table t{};
        for (int code = 0; code < 256; ++code)
            t[code] = linearToMuLaw(aLawToLinear(static_cast<std::uint8_t>(code)));
        return t;
    }();
    return table;
}

} // namespace

G711Law g711LawOfEncoding(const std::string& encodingName) {
    std::string name = encodingName;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (name == "PCMU")
        return G711Law::MuLaw;
    if (name == "PCMA")
        return G711Law::ALaw;
    return G711Law::None;
}

int muLawToLinear(std::uint8_t code) {
    const std::uint8_t bits = static_cast<std::uint8_t>(~code);
    const int exponent = (bits >> 4) & 0x07;
    const int mantissa = bits & 0x0F;
    const int magnitude = (((mantissa << 3) + MU_LAW_BIAS) << exponent) - MU_LAW_BIAS;
    return (bits & 0x80) ? -magnitude : magnitude;
}

int aLawToLinear(std::uint8_t code) {
    const std::uint8_t bits = code ^ A_LAW_INVERSION;
    const int exponent = (bits >> 4) & 0x07;
    const int mantissa = bits & 0x0F;
    const int magnitude = exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return (bits & 0x80) ? magnitude : -magnitude;
}

std::uint8_t linearToMuLaw(int sample) {
    const int sign = sample < 0 ? 0x80 : 0;
    const int magnitude = std::min(sample < 0 ? -sample : sample, MU_LAW_CLIP) + MU_LAW_BIAS;
    int exponent = 7;
    while (exponent > 0 && (magnitude & (0x80 << exponent)) == 0)
        --exponent;
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::uint8_t linearToALaw(int sample) {
    const int sign = sample >= 0 ? 0x80 : 0;
    // 12 bits of magnitude; a negative sample's interval starts one below its absolute value.
    const int magnitude = std::min((sample >= 0 ? sample : -sample - 1) >> 3, 0x0FFF);
    int exponent = 0;
    int mantissa = magnitude >> 1;
    if (magnitude >= 32) {
        exponent = 1;
        while (magnitude >= (32 << exponent))
            ++exponent;
        mantissa = (magnitude >> exponent) & 0x0F;
    }
    return static_cast<std::uint8_t>((sign | (exponent << 4) | mantissa) ^ A_LAW_INVERSION);
}

void convertG711(std::uint8_t* data, std::size_t size, G711Law from, G711Law to) {
    if (from == to || from == G711Law::None || to == G711Law::None)
        return;
    const Table& table = from == G711Law::MuLaw ? muToA() : aToMu();
    for (std::size_t i = 0; i < size; ++i)
        data[i] = table[data[i]];
}

} // namespace OnvifUtil
