// The splitter's state machine. States are a small enumeration; every NAL unit
// is judged when the start code of the next one has been found.
#include "H264Splitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace QRN8 {
namespace Utility {

namespace {

typedef std::vector<unsigned char> Bytes;

// A parameter set fails on either; a slice header tells them apart.
struct BitstreamFault {};
struct ParseError : BitstreamFault {};
struct OutOfBits : BitstreamFault {};

// Reads bits most significant first over bytes whose emulation-prevention
// bytes were removed.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), limit_(size * 8), pos_(0) {}

    void skip(std::uint64_t n) {
        if (n > limit_ - pos_)
            throw OutOfBits();
        pos_ += n;
    }
    std::uint32_t bits(unsigned n) {
        if (n > 32)
            throw ParseError();
        if (n > limit_ - pos_)
            throw OutOfBits();
        std::uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i, ++pos_)
            v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
        return v;
    }
    // Codes of more than 32 bits are not H.264 and are refused.
    std::uint32_t ue() {
        unsigned zeros = 0;
        while (bits(1) == 0)
            if (++zeros > 31)
                throw ParseError();
        return static_cast<std::uint32_t>((1ull << zeros) - 1 + bits(zeros));
    }
    std::int32_t se() {
        std::uint32_t k = ue();
        return (k & 1) ? static_cast<std::int32_t>((k + 1) / 2) : -static_cast<std::int32_t>(k / 2);
    }

private:
    const unsigned char* data_;
    std::uint64_t limit_;
    std::uint64_t pos_;
};

// Copies at most max bytes of a NAL unit without its emulation-prevention bytes.
void unescape(const unsigned char* p, std::size_t n, std::size_t max, Bytes& out) {
    out.clear();
    unsigned zeros = 0;
    for (std::size_t i = 0; i < n && out.size() < max; ++i) {
        unsigned char b = p[i];
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
}

constexpr std::size_t SLICE_HEADER_BYTES = 64;

} // namespace

struct H264Splitter::StreamContext {
    // Its own types, not the source's anonymous ones: a member of the splitter's type may not use those.
    enum State {
        INITIAL,
        IDLE,
        MERGE1,
        RECOVERY,
        GATHER_INITIAL_SPS,
        GATHER_INITIAL_PPS,
        GATHER_SPS,
        GATHER_PPS,
        GATHER_SEI,
        GATHER_FILLER,
        GATHER_SLICES
    };

    struct Cursor {
        std::uint32_t offset = 0;
        std::uint32_t startCodeLength = 0;
    };

    struct SpsSummary {
        int log2MaxFrameNumMinus4 = 0;
        bool separateColourPlane = false;
        bool frameMbsOnly = true;
    };

    explicit StreamContext(H264Splitter* splitter) : owner(splitter) {}

    H264Splitter* owner;
    State state = INITIAL;
    State savedState = INITIAL;
    Bytes input;
    std::uint32_t scanPos = 0;
    std::uint32_t end = 0;
    std::uint32_t window = 0xFFFFFFFF;
    bool waiting = false;
    Cursor pending;
    Cursor current;
    Cursor seiStart;
    Bytes parameterSets;
    Bytes accessUnit;
    Bytes seiBuffer;
    std::map<std::uint32_t, Bytes> spsNalus;
    std::map<std::uint32_t, Bytes> ppsNalus;
    std::map<std::uint32_t, SpsSummary> spsSummaries;
    std::map<std::uint32_t, std::uint32_t> ppsToSps;
    int stop = 0;
    bool keyFrame = true;
    bool auStarted = false;
    bool slicesPending = false;
    bool parameterSetsChanged = false;
    Bytes scratch;
    // The access unit reached its cap: the stream is reset after this step.
    bool overflowed = false;

    const unsigned char* start(const Cursor& c) const { return input.data() + c.offset; }
    const unsigned char* header(const Cursor& c) const { return start(c) + c.startCodeLength; }
    unsigned type(const Cursor& c) const { return *header(c) & 0x1F; }
    void mark() { pending = current; }

    void reset() {
        state = savedState = RECOVERY;
        stop = 0;
        slicesPending = false;
        scanPos = end = 0;
        pending = current = seiStart = Cursor();
        input.clear();
        window = 0xFFFFFFFF;
        waiting = false;
    }

    bool feed(const char* data, std::uint32_t size) {
        const std::uint32_t off = pending.offset;
        if (static_cast<std::uint64_t>(end - off) + size > MAX_BUFFER) {
            reset();
            if (size > MAX_BUFFER)
                return false;
        } else if (off > 0) {
            seiStart.offset = std::max(seiStart.offset, off);
            // Bytes before the pending unit are done with. They go only when
            // the new ones would not fit, so the unit in progress is not moved
            // at every input.
            if (input.capacity() - end < size) {
                std::memmove(input.data(), input.data() + off, end - off);
                scanPos -= off;
                end -= off;
                current.offset -= off;
                seiStart.offset -= off;
                pending.offset = 0;
                input.resize(end);
            }
        }
        input.insert(input.end(), data, data + size);
        end = static_cast<std::uint32_t>(input.size());
        return true;
    }

    // One byte through the window of the last three; true at a start code.
    bool step(unsigned char b) {
        if (b > 1) {
            window = 0xFFFFFFFF;
            return false;
        }
        window = (window << 8) | b;
        std::uint32_t length = 0;
        if (window == 1) {
            length = 4;
        } else {
            window &= 0x00FFFFFF;
            if (window == 1)
                length = 3;
        }
        if (length == 0)
            return false;
        current.offset = scanPos - length;
        current.startCodeLength = length;
        return true;
    }

    // Start codes end in 01: memchr finds the candidates; the bytes before
    // scanPos count only through the window, so the first three go byte-wise.
    bool scan() {
        const unsigned char* p = input.data();
        const std::uint32_t head = std::min(end, scanPos + 3);
        while (scanPos < head)
            if (step(p[scanPos++]))
                return true;
        if (scanPos == end)
            return false;
        while (scanPos < end) {
            const void* hit = std::memchr(p + scanPos, 1, end - scanPos);
            if (hit == nullptr)
                break;
            const std::uint32_t at = static_cast<std::uint32_t>(static_cast<const unsigned char*>(hit) - p);
            scanPos = at + 1;
            if (p[at - 1] == 0 && p[at - 2] == 0) {
                const std::uint32_t length = p[at - 3] == 0 ? 4 : 3;
                window = 1;
                current.offset = scanPos - length;
                current.startCodeLength = length;
                return true;
            }
        }
        // No start code: the window takes the last three bytes.
        scanPos = end - 3;
        window = 0xFFFFFFFF;
        while (scanPos < end)
            step(p[scanPos++]);
        return false;
    }

    bool findNext() {
        if (!waiting && !scan())
            return false;
        if (scanPos + 1 < end) {
            waiting = false;
            return true;
        }
        waiting = true;
        return false;
    }

    int run() {
        stop = 0;
        while (findNext()) {
            process(state);
            if (overflowed) {
                overflowed = false;
                accessUnit.clear();
                auStarted = false;
                reset();
                return -1;
            }
            if (stop != 0)
                return 0;
        }
        return -1;
    }

    bool appendAccessUnit(const unsigned char* p, std::size_t n) {
        if (overflowed || accessUnit.size() + n > MAX_BUFFER) {
            overflowed = true;
            return false;
        }
        accessUnit.insert(accessUnit.end(), p, p + n);
        return true;
    }

    void process(State s) {
        switch (s) {
        case INITIAL:
        case IDLE:
            mark();
            state = type(current) == 7 ? GATHER_INITIAL_SPS : type(current) == 8 ? GATHER_INITIAL_PPS : IDLE;
            break;
        case GATHER_INITIAL_SPS:
        case GATHER_SPS:
            parameterSetGathered(parseSps(), s == GATHER_INITIAL_SPS);
            break;
        case GATHER_INITIAL_PPS:
        case GATHER_PPS:
            parameterSetGathered(parsePps(), s == GATHER_INITIAL_PPS);
            break;
        case GATHER_SEI:
            if (owner->seiParsing) {
                deliverSei();
                const unsigned char* from = header(seiStart) + 1;
                const unsigned char* to = start(current);
                if (from < to)
                    seiBuffer.assign(from, to);
                mark();
            }
            classify();
            break;
        case GATHER_FILLER:
            mark();
            classify();
            break;
        case GATHER_SLICES:
            classify();
            break;
        case MERGE1:
            state = savedState;
            process(state);
            break;
        case RECOVERY:
            // The unit taken when recovery began may be a torn one: it is
            // dropped before the stream resumes.
            if (pending.startCodeLength == 0) {
                mark();
                break;
            }
            mark();
            resumeAfterParameterSet();
            break;
        }
    }

    // The initial states wait for both parameter sets; the later ones go on
    // with the stream.
    void parameterSetGathered(bool parsed, bool initial) {
        if (!parsed)
            return;
        if (initial)
            resumeAfterParameterSet();
        else
            classify();
    }

    void resumeAfterParameterSet() {
        unsigned t = type(current);
        if (t == 9)
            state = IDLE;
        else if (!spsNalus.empty() && !ppsNalus.empty())
            classify();
        else
            state = t == 7 ? GATHER_INITIAL_SPS : t == 8 ? GATHER_INITIAL_PPS : IDLE;
    }

    void classify() {
        unsigned char h = *header(current);
        unsigned t = h & 0x1F;
        if (t == 7) {
            flushAccessUnit();
            state = GATHER_SPS;
        } else if (t == 8) {
            flushAccessUnit();
            state = GATHER_PPS;
        } else if (t == 6) {
            stashSlices();
            state = GATHER_SEI;
        } else if ((h & 0x80) || t == 0 || t == 12) {
            stashSlices();
            state = GATHER_FILLER;
        } else if (t >= 1 && t <= 5) {
            state = GATHER_SLICES;
            handleSlice();
        } else if (t == 9) {
            // A delimiter right after a parameter set or an SEI unit is dropped
            // like filler, never taken for one of them.
            State classifying = state;
            flushAccessUnit();
            savedState = (classifying == GATHER_SPS || classifying == GATHER_PPS || classifying == GATHER_SEI)
                             ? GATHER_FILLER
                             : classifying;
            state = MERGE1;
        }
    }

    enum SliceResult { NEW_PICTURE, SAME_PICTURE, NEED_MORE };

    SliceResult sliceStartsPicture() {
        const unsigned char* h = header(current);
        std::size_t available = static_cast<std::size_t>(input.data() + end - h);
        unescape(h, available, SLICE_HEADER_BYTES, scratch);
        try {
            BitReader r(scratch.data(), scratch.size());
            r.skip(8);
            if (r.ue() != 0)
                return SAME_PICTURE;
            r.ue();
            std::uint32_t ppsId = r.ue();
            auto pps = ppsToSps.find(ppsId);
            if (pps == ppsToSps.end())
                return SAME_PICTURE;
            auto sps = spsSummaries.find(pps->second);
            if (sps == spsSummaries.end())
                return SAME_PICTURE;
            if (sps->second.separateColourPlane)
                r.skip(2);
            r.bits(static_cast<unsigned>(sps->second.log2MaxFrameNumMinus4 + 4));
            if (!sps->second.frameMbsOnly && r.bits(1) && r.bits(1))
                return SAME_PICTURE;
            return NEW_PICTURE;
        } catch (const OutOfBits&) {
            // A header this long is no header: the slice joins the picture.
            return scratch.size() >= SLICE_HEADER_BYTES ? SAME_PICTURE : NEED_MORE;
        } catch (const ParseError&) {
            return SAME_PICTURE;
        }
    }

    void handleSlice() {
        SliceResult result = sliceStartsPicture();
        if (result == NEED_MORE) {
            stop = 1;
            waiting = true;
            return;
        }
        if (result == SAME_PICTURE) {
            slicesPending = true;
            return;
        }
        flushAccessUnit();
        if (overflowed)
            return;
        unsigned char s = header(current)[1];
        if (!(s & 0x80))
            keyFrame = false;
        else
            keyFrame = (s & 0x70) == 0x30 || (s & 0x7C) == 0x14 || (s & 0x7F) == 0x08 || (s & 0x7F) == 0x0A;
        slicesPending = true;
    }

    std::uint32_t pendingBytes() const { return current.offset - pending.offset; }

    void flushAccessUnit() {
        std::uint32_t n = pendingBytes();
        if (auStarted) {
            if (slicesPending)
                stashSlices();
            if (overflowed)
                return;
            stop = owner->CallBack(accessUnit.data(), static_cast<unsigned int>(accessUnit.size()), keyFrame);
            accessUnit.clear();
            deliverSei();
            auStarted = slicesPending = false;
            mark();
        } else if (slicesPending && n > 0) {
            if (keyFrame) {
                rebuildParameterSets();
                accessUnit.clear();
                if (!appendAccessUnit(parameterSets.data(), parameterSets.size()) ||
                    !appendAccessUnit(start(pending), n))
                    return;
                stop = owner->CallBack(accessUnit.data(), static_cast<unsigned int>(accessUnit.size()), true);
                accessUnit.clear();
            } else {
                stop = owner->CallBack(input.data() + pending.offset, n, false);
                deliverSei();
            }
            mark();
            slicesPending = false;
        } else {
            mark();
        }
    }

    void stashSlices() {
        if (!slicesPending) {
            mark();
            seiStart = current;
            return;
        }
        std::uint32_t n = pendingBytes();
        if (n > 0) {
            if (!auStarted) {
                accessUnit.clear();
                if (keyFrame) {
                    rebuildParameterSets();
                    if (!appendAccessUnit(parameterSets.data(), parameterSets.size()))
                        return;
                }
                auStarted = true;
            }
            if (!appendAccessUnit(start(pending), n))
                return;
            seiStart = current;
        }
        mark();
        slicesPending = false;
    }

    void rebuildParameterSets() {
        if (!parameterSetsChanged)
            return;
        parameterSets.clear();
        for (const auto& sps : spsNalus)
            parameterSets.insert(parameterSets.end(), sps.second.begin(), sps.second.end());
        for (const auto& pps : ppsNalus)
            parameterSets.insert(parameterSets.end(), pps.second.begin(), pps.second.end());
        parameterSetsChanged = false;
    }

    void parameterSetFailed() {
        state = savedState = RECOVERY;
        mark();
    }

    static void skipScalingList(BitReader& r, int size) {
        int last = 8;
        int next = 8;
        for (int j = 0; j < size; ++j) {
            // 64 bits: a broken delta near the code's limit must not overflow.
            if (next != 0)
                next = static_cast<int>((last + static_cast<std::int64_t>(r.se()) + 256) % 256);
            last = next == 0 ? last : next;
        }
    }

    bool parseSps() {
        const unsigned char* from = header(pending);
        const unsigned char* to = start(current);
        unescape(from, static_cast<std::size_t>(to - from), static_cast<std::size_t>(to - from), scratch);
        SpsSummary summary;
        std::uint32_t id = 0;
        try {
            BitReader r(scratch.data(), scratch.size());
            if (scratch.size() < 2)
                throw ParseError();
            unsigned profile = scratch[1];
            r.skip(32);
            id = r.ue();
            if (id > 31)
                throw ParseError();
            static const unsigned HIGH_PROFILES[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 144};
            bool high = false;
            for (unsigned p : HIGH_PROFILES)
                high = high || p == profile;
            if (high) {
                std::uint32_t chroma = r.ue();
                if (chroma == 3)
                    summary.separateColourPlane = r.bits(1) != 0;
                r.ue();
                r.ue();
                r.skip(1);
                if (r.bits(1)) {
                    int lists = chroma == 3 ? 12 : 8;
                    for (int i = 0; i < lists; ++i)
                        if (r.bits(1))
                            skipScalingList(r, i < 6 ? 16 : 64);
                }
            }
            std::uint32_t log2 = r.ue();
            // frame_num is at most 16 bits wide.
            if (log2 > 12)
                throw ParseError();
            summary.log2MaxFrameNumMinus4 = static_cast<int>(log2);
            std::uint32_t pocType = r.ue();
            if (pocType == 0) {
                r.ue();
            } else if (pocType == 1) {
                r.skip(1);
                r.se();
                r.se();
                std::uint32_t count = r.ue();
                for (std::uint32_t i = 0; i < count; ++i)
                    r.se();
            }
            r.ue();
            r.skip(1);
            r.ue();
            r.ue();
            summary.frameMbsOnly = r.bits(1) != 0;
        } catch (const BitstreamFault&) {
            parameterSetFailed();
            return false;
        }
        spsSummaries[id] = summary;
        Bytes& stored = spsNalus[id];
        stored.assign(start(pending), start(current));
        mark();
        parameterSetsChanged = true;
        return true;
    }

    bool parsePps() {
        const unsigned char* from = header(pending);
        const unsigned char* to = start(current);
        unescape(from, static_cast<std::size_t>(to - from), SLICE_HEADER_BYTES, scratch);
        std::uint32_t ppsId = 0;
        std::uint32_t spsId = 0;
        try {
            BitReader r(scratch.data(), scratch.size());
            r.skip(8);
            ppsId = r.ue();
            spsId = r.ue();
            if (ppsId > 255 || spsId > 31)
                throw ParseError();
        } catch (const BitstreamFault&) {
            parameterSetFailed();
            return false;
        }
        ppsToSps[ppsId] = spsId;
        ppsNalus[ppsId].assign(start(pending), start(current));
        mark();
        parameterSetsChanged = true;
        return true;
    }

    void deliverSei() {
        if (seiBuffer.empty())
            return;
        const unsigned char* p = seiBuffer.data();
        std::size_t size = seiBuffer.size();
        std::size_t i = 0;
        auto readValue = [&](std::size_t& value) {
            value = 0;
            while (i < size && p[i] == 0xFF) {
                value += 255;
                ++i;
            }
            if (i >= size)
                return false;
            value += p[i++];
            return true;
        };
        std::size_t payloadType = 0;
        std::size_t payloadSize = 0;
        if (readValue(payloadType) && readValue(payloadSize)) {
            const unsigned char* payload = p + i;
            std::size_t left = size - i;
            if (payloadSize > 3 && payloadSize < size) {
                for (std::size_t k = 2; k < payloadSize && k < left; ++k)
                    if (payload[k - 2] == 0 && payload[k - 1] == 0 && payload[k] == 3)
                        ++payloadSize;
            }
            if (payloadSize != 0 && payloadSize <= left)
                owner->CallBackSEI(static_cast<int>(payloadType), static_cast<unsigned int>(payloadSize),
                                   const_cast<unsigned char*>(payload));
        }
        seiBuffer.clear();
    }
};

H264Splitter::H264Splitter() : seiParsing(false), context(new StreamContext(this)) {}

H264Splitter::~H264Splitter() = default;

int H264Splitter::pushData(const char* data, int size) {
    if (size < 0 || (size > 0 && data == nullptr))
        return -1;
    if (!context->feed(data, static_cast<std::uint32_t>(size)))
        return -1;
    return context->run();
}

void H264Splitter::resetState() {
    context->reset();
}

void H264Splitter::endOfStream() {
    // A delimiter closes the last unit; a start code after it lets the
    // scanner judge the delimiter, which is then dropped with the rest.
    static const char DELIMITER[] = {0, 0, 0, 1, 9, static_cast<char>(0xF0), 0, 0, 0, 1, 9, static_cast<char>(0xF0)};
    pushData(DELIMITER, sizeof DELIMITER);
    context->reset();
}

} // namespace Utility
} // namespace QRN8
