// Entry point of the libFuzzer target for what a WS-Discovery ProbeMatch
// carries, shared with the test that replays its seeds and the inputs once
// found to crash it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OnvifFuzz {

// The Scopes text, a NUL, then the XAddrs text of one ProbeMatch.
void probeMatch(const std::uint8_t* data, std::size_t size);

} // namespace OnvifFuzz
