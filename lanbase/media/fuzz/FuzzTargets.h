// Entry points shared by the libFuzzer targets and the tests that replay their
// seeds and the inputs once found to crash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MediaFuzz {

void ts(const std::uint8_t* data, std::size_t size);
void ps(const std::uint8_t* data, std::size_t size);
void h265(const std::uint8_t* data, std::size_t size);
void j2k(const std::uint8_t* data, std::size_t size);
void mjpeg(const std::uint8_t* data, std::size_t size);

} // namespace MediaFuzz
