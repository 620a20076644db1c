// Hand-built H.264 NAL units for splitter tests: parameter sets and slice
// headers written bit by bit, with emulation prevention applied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace RtpTest {

// Packs bits into bytes from the highest bit down, as H.264 syntax is written. A new zero byte is
// added when the count reaches a multiple of 8, so just the ones need setting.
class BitWriter {
public:
    void bit(unsigned b) {
        if (count_ % 8 == 0)
            bytes_.push_back(0);
        if (b)
            bytes_.back() |= static_cast<unsigned char>(0x80 >> (count_ % 8));
        ++count_;
    }
    void bits(std::uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;)
            bit((v >> i) & 1);
    }
    // Exp-Golomb code: v + 1 in binary after as many zeros as it has digits beyond the first. For
    // 3, x is 4 and len 2, giving 00100. The 64-bit x keeps v + 1 from wrapping at the largest
    // value.
    void ue(std::uint32_t v) {
        std::uint64_t x = static_cast<std::uint64_t>(v) + 1;
        unsigned len = 0;
        while ((x >> len) > 1)
            ++len;
        bits(0, len);
        for (unsigned i = len + 1; i-- > 0;)
            bit((x >> i) & 1);
    }
    // Maps signed values to unsigned codes: 0, 1, -1, 2 become 0, 1, 2, 3.
    void se(std::int32_t v) { ue(v > 0 ? 2 * v - 1 : -2 * v); }
    // A one bit, then zeros to the byte's end; on a full byte this adds a whole 0x80.
    void trailing() {
        bit(1);
        while (count_ % 8)
            bit(0);
    }
    std::vector<unsigned char> take() { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
    unsigned count_ = 0;
};

// The NAL unit (header byte included) with 03 inserted after every 00 00
// that precedes a byte of 3 or less.
inline std::string escaped(unsigned char header, const std::vector<unsigned char>& rbsp) {
    std::string out(1, static_cast<char>(header));
    unsigned zeros = 0;
    for (unsigned char b : rbsp) {
        // The payload 00 00 01 goes out as 00 00 03 01, so it cannot pass for a start code. The
        // count restarts after the inserted byte, and the header is not counted.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(static_cast<char>(b));
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

struct Sps {
    unsigned profile = 66, constraint = 0, level = 30, id = 0, log2FrameNumMinus4 = 0;
    bool frameMbsOnly = true;
    std::string nal() const {
        BitWriter w;
        w.bits(profile, 8);
        w.bits(constraint, 8);
        w.bits(level, 8);
        w.ue(id);
        w.ue(log2FrameNumMinus4);
        w.ue(0); // pic_order_cnt_type
        w.ue(0); // log2_max_pic_order_cnt_lsb_minus4
        w.ue(1);
        w.bit(0);
        // Sizes in macroblocks less one: 40 across and 23 down, 640 by 368 pixels when
        // frameMbsOnly is set.
        w.ue(39);
        w.ue(22);
        w.bit(frameMbsOnly);
        if (!frameMbsOnly)
            w.bit(0);
        w.bit(1);
        w.bit(0);
        w.bit(0);
        w.trailing();
        return escaped(0x67, w.take());
    }
};

inline std::string pps(std::uint32_t id, std::uint32_t spsId) {
    BitWriter w;
    w.ue(id);
    w.ue(spsId);
    w.bit(0);
    w.bit(0);
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.bit(0);
    w.bits(0, 2);
    w.se(0);
    w.se(0);
    w.se(0);
    w.bit(1);
    w.bit(0);
    w.bit(0);
    w.trailing();
    return escaped(0x68, w.take());
}

struct Slice {
    unsigned char header = 0x41;
    // frameNumBits must equal the parameter set's log2FrameNumMinus4 + 4, or a parser misreads
    // what follows; the defaults, 4 and 0, agree.
    unsigned firstMb = 0, type = 0, ppsId = 0, frameNum = 0, frameNumBits = 4;
    int field = -1; // -1 frame, 0 top field, 1 bottom field
    std::string data = "\xAB\xCD\xEF";
    std::string nal() const {
        BitWriter w;
        w.ue(firstMb);
        w.ue(type);
        w.ue(ppsId);
        w.bits(frameNum, frameNumBits);
        // These bits belong in the header just when the parameter set has frameMbsOnly false.
        if (field >= 0) {
            w.bit(1);
            w.bit(static_cast<unsigned>(field));
        }
        for (char c : data)
            w.bits(static_cast<unsigned char>(c), 8);
        w.trailing();
        return escaped(header, w.take());
    }
};

inline std::string sc4(const std::string& nal) {
    // The length is given because the literal starts with a zero, where a plain conversion would
    // stop.
    return std::string("\0\0\0\1", 4) + nal;
}
inline std::string sc3(const std::string& nal) {
    return std::string("\0\0\1", 3) + nal;
}

} // namespace RtpTest
