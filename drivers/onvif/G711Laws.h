// The two G.711 companding laws and the conversion between them, for a back channel whose camera takes the other
// law than the host pushes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace OnvifUtil {

enum class G711Law { None, MuLaw, ALaw };

// PCMU and PCMA (any case) name a law; any other encoding none.
G711Law g711LawOfEncoding(const std::string& encodingName);

// Each byte re-coded from one law into the other through the sample value it stands for; the same law leaves the
// bytes alone.
void convertG711(std::uint8_t* data, std::size_t size, G711Law from, G711Law to);

// The linear 16-bit sample of a code and the code of a sample (G.711 segment coding); exposed for the tests.
int muLawToLinear(std::uint8_t code);
int aLawToLinear(std::uint8_t code);
std::uint8_t linearToMuLaw(int sample);
std::uint8_t linearToALaw(int sample);

} // namespace OnvifUtil
