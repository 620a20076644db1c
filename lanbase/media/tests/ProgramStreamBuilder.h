// Hand-made program streams: pack headers, maps and PES packets.
#pragma once

#include <cstdint>
#include <vector>

#include "MediaTestSupport.h"

namespace PsTest {

using MediaTest::Bytes;
using MediaTest::bytes;
using MediaTest::counting;
using MediaTest::operator+;

// Builds byte-exact pieces of an MPEG program stream that tests join with operator+ into whole
// streams. Length fields are worked out from the content passed in, so a test that wants a damaged
// length has to write those bytes by hand. The functions keep no state and return new byte
// vectors.
inline Bytes pack() {
    return bytes({0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8});
}

// A map of (stream type, stream id, descriptors) entries.
struct Entry {
    int type, id;
    Bytes descriptors;
};
// One entry without descriptors takes 4 bytes, so the length field is 6 + 4 + 4 = 14. The CRC
// bytes are zero, which suits a parser that does not check them.
inline Bytes map(const std::vector<Entry>& entries) {
    Bytes es;
    for (const auto& e : entries)
        es = es + bytes({e.type, e.id, int(e.descriptors.size() >> 8), int(e.descriptors.size() & 0xFF)}) +
             e.descriptors;
    const std::size_t length = 6 + es.size() + 4; // bytes 6 to the end, CRC included
    return bytes({0, 0, 1, 0xBC, int(length >> 8), int(length & 0xFF), 0xE0, 0xFF, 0, 0, int(es.size() >> 8),
                  int(es.size() & 0xFF)}) +
           es + bytes({0, 0, 0, 0});
}

// Spreads the 33-bit PTS as 3, 15 and 15 bits, each group closed by a marker bit of 1. 90000
// becomes 21 00 05 BF 21 in hex.
inline Bytes ptsBytes(std::uint64_t pts) {
    return bytes({int(0x21 | ((pts >> 29) & 0x0E)), int((pts >> 22) & 0xFF), int(((pts >> 14) & 0xFE) | 1),
                  int((pts >> 7) & 0xFF), int(((pts << 1) & 0xFE) | 1)});
}

// A negative pts leaves the time stamp out. The length counts the three bytes after it, the header
// and the payload, and must fit in 16 bits: 5 payload bytes with a PTS give 13.
inline Bytes pes(int id, const Bytes& payload, std::int64_t pts = -1) {
    const Bytes header = pts >= 0 ? ptsBytes(static_cast<std::uint64_t>(pts)) : Bytes();
    const std::size_t length = 3 + header.size() + payload.size();
    return bytes({0, 0, 1, id, int(length >> 8), int(length & 0xFF), 0x80, pts >= 0 ? 0x80 : 0, int(header.size())}) +
           header + payload;
}

} // namespace PsTest
