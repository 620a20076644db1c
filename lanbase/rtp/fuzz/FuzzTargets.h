// Entry points shared by the libFuzzer targets and the tests that replay the
// inputs once found to crash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace RtpFuzz {

void sdp(const std::uint8_t* data, std::size_t size);
void rtp(const std::uint8_t* data, std::size_t size);
void rtcp(const std::uint8_t* data, std::size_t size);
void h264(const std::uint8_t* data, std::size_t size);
void h265(const std::uint8_t* data, std::size_t size);
void jpeg(const std::uint8_t* data, std::size_t size);
void annexb(const std::uint8_t* data, std::size_t size);

} // namespace RtpFuzz
