// Entry points of the libFuzzer targets for the parsers of what peers send:
// shared by the targets and by the test that replays their seeds and the
// inputs once found to crash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace LanbaseFuzz {

// A response head as both HTTP clients read it.
void httpHead(const std::uint8_t* data, std::size_t size);
// A chunked body through the synchronous filter, the asynchronous client's
// chunk reads and its stream filter.
void httpChunked(const std::uint8_t* data, std::size_t size);
// WWW-Authenticate challenges: the authorizer chosen and its answer.
void httpAuth(const std::uint8_t* data, std::size_t size);
// URLs and connection strings.
void url(const std::uint8_t* data, std::size_t size);
// A driver description read by the repository loader.
void repository(const std::uint8_t* data, std::size_t size);
// An RTSP reply: head, Session and Transport headers, interleaved frames.
void rtspResponse(const std::uint8_t* data, std::size_t size);
// A session description with its Range and audio parameters.
void sdpSession(const std::uint8_t* data, std::size_t size);
// An SSDP answer datagram and its LOCATION.
void ssdp(const std::uint8_t* data, std::size_t size);
// An mDNS answer.
void mdns(const std::uint8_t* data, std::size_t size);

} // namespace LanbaseFuzz
