// MPEG-2 program streams of H.264 frames made byte by byte, for tests of the
// stream analyser and its users: each frame is a pack header and PES packets
// of at most a given payload, the first with the frame's PTS.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrlanTest {

using Bytes = std::vector<unsigned char>;

class ProgramStreamBuilder {
public:
    explicit ProgramStreamBuilder(std::size_t maxPesPayload = 2000) : maxPesPayload_(maxPesPayload) {}

    // A pack header and a system header: what comes before the first video PES.
    static Bytes header() {
        Bytes out = pack();
        const Bytes system = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0x1E, 0xFF,
                              0xFE, 0xE1, 0x7F, 0xE0, 0xE0, 0xE8, 0xB8, 0xC0, 0x20};
        out.insert(out.end(), system.begin(), system.end());
        return out;
    }

    // The H.264 bytes of a frame: an access-unit delimiter, then an IDR (5) or a
    // non-IDR (1) slice filled up to the size with bytes that make no start code.
    static Bytes elementary(bool idr, std::size_t size) {
        Bytes es = {0x00, 0x00, 0x00, 0x01, 0x09,
                    0xF0, 0x00, 0x00, 0x01, static_cast<unsigned char>(idr ? 0x65 : 0x41)};
        for (std::size_t i = es.size(); i < size; ++i)
            es.push_back(static_cast<unsigned char>(0x80 | (i & 0x7F)));
        es.resize(size);
        return es;
    }

    // A pack header, then the elementary bytes in PES packets; only the first has the PTS.
    Bytes frame(const Bytes& es, std::int64_t pts) const {
        Bytes out = pack();
        for (std::size_t at = 0; at < es.size() || at == 0; at += maxPesPayload_) {
            const std::size_t part = std::min(maxPesPayload_, es.size() - at);
            const bool first = at == 0;
            const std::size_t headerData = first ? 5 : 0;
            const std::size_t length = 3 + headerData + part;
            const Bytes pes = {0x00,
                               0x00,
                               0x01,
                               0xE0,
                               static_cast<unsigned char>(length >> 8),
                               static_cast<unsigned char>(length & 0xFF),
                               0x81,
                               static_cast<unsigned char>(first ? 0x80 : 0x00),
                               static_cast<unsigned char>(headerData)};
            out.insert(out.end(), pes.begin(), pes.end());
            if (first) {
                out.push_back(static_cast<unsigned char>(0x21 | ((pts >> 29) & 0x0E)));
                out.push_back(static_cast<unsigned char>(pts >> 22));
                out.push_back(static_cast<unsigned char>(0x01 | ((pts >> 14) & 0xFE)));
                out.push_back(static_cast<unsigned char>(pts >> 7));
                out.push_back(static_cast<unsigned char>(0x01 | ((pts << 1) & 0xFE)));
            }
            out.insert(out.end(), es.begin() + static_cast<std::ptrdiff_t>(at),
                       es.begin() + static_cast<std::ptrdiff_t>(at + part));
            if (es.empty())
                break;
        }
        return out;
    }

    static Bytes programEnd() { return {0x00, 0x00, 0x01, 0xB9}; }

    // The payload of the video PES packets of a program stream, in order.
    static Bytes videoOf(const Bytes& ps) {
        Bytes es;
        std::size_t at = 0;
        while (at + 4 <= ps.size()) {
            const unsigned char code = ps[at + 3];
            std::size_t length = 4;
            if (code == 0xBA)
                length = 14 + (ps[at + 13] & 7);
            else if (code != 0xB9)
                length = 6 + (static_cast<std::size_t>(ps[at + 4]) << 8 | ps[at + 5]);
            if (code >= 0xE0 && code <= 0xEF)
                es.insert(es.end(), ps.begin() + static_cast<std::ptrdiff_t>(at + 9 + ps[at + 8]),
                          ps.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
        }
        return es;
    }

private:
    static Bytes pack() { return {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8}; }

    std::size_t maxPesPayload_;
};

} // namespace OrlanTest
