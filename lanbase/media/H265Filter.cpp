/*
 * Cuts an Annex B H.265 byte stream into NAL units and joins them into access units that go out as
 * frames. process splits the input at start codes, feed collects the first bytes of a unit, and
 * finishHeader has the context parse them before the unit may join an access unit. The context
 * remembers parameter sets and picture order, and closes an access unit into frameBuffer when a
 * unit of the next one arrives. The caller reports what it took through consume. An error drops
 * the collected data and sets outOfSync, which holds output back until a unit that can restart the
 * stream.
 */
#include "H265Filter.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "FilterInfo.h"
#include "LoggerDaemon.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

typedef H265FilterException::StreamError StreamError;

namespace {
// A read beyond the bytes at hand: an error for a whole unit, a wait for more
// bytes for a unit still arriving.
struct ReadPast {};
} // namespace

// Reads the examined bytes of one unit; a read past them is a parsing error.
class H265BitReader {
public:
    H265BitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}

    // Takes bits from the most significant end of each byte. The bounds test comes before the
    // loop, so a failed read leaves position_ unchanged.
    std::uint32_t u(unsigned int n) {
        if (n == 0)
            return 0;
        if (position_ + n > bits_)
            throw ReadPast();
        std::uint32_t value = 0;
        for (unsigned int i = 0; i < n; ++i, ++position_)
            value = (value << 1) | ((data_[position_ >> 3] >> (7 - (position_ & 7))) & 1u);
        return value;
    }
    void skip(std::size_t n) {
        if (position_ + n > bits_)
            throw ReadPast();
        position_ += n;
    }
    // Reads an unsigned Exp-Golomb code: count the zeros before the first 1, then read that many
    // more bits. For 00101 there are two zeros and the suffix 01, so the result is 4 - 1 + 1 = 4.
    // The limit of 31 zeros keeps the result within 32 bits.
    std::uint32_t ue() {
        unsigned int zeros = 0;
        while (u(1) == 0)
            if (++zeros > 31)
                throw StreamError(12, "Exp-Golomb code too long.");
        if (zeros == 0)
            return 0;
        return static_cast<std::uint32_t>((std::uint64_t(1) << zeros) - 1 + u(zeros));
    }

private:
    const std::uint8_t* data_;
    std::size_t bits_;
    std::size_t position_ = 0;
};

namespace {

bool isIrap(unsigned int type) { return type >= 16 && type <= 21; }
bool isSlice(unsigned int type) { return type <= 9 || isIrap(type); }
// Units that begin an access unit when the collected one holds a picture.
bool startsAccessUnit(unsigned int type) { return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44); }

// Smallest number of bits that can count value different items: 1 needs 0 bits, 5 needs 3, 510
// needs 9. The shift is done in 64 bits so that the loop also ends for values above 2^31.
unsigned int ceilLog2(std::uint32_t value) {
    unsigned int bits = 0;
    while ((std::uint64_t(1) << bits) < value)
        ++bits;
    return bits;
}

} // namespace

// A null collapser is accepted: checkPoc then logs nothing, though stopOnPoc still makes it throw.
H265StreamContext::H265StreamContext(LoggerDeamon* collapser, bool stopOnPoc)
    : logCollapser(collapser), stopOnPocError(stopOnPoc) {}

// Returns false only for a unit still arriving whose header needs more bytes; the caller then
// repeats the call with a longer range. The repeat parses from the start code again, so parse must
// not change lasting stream state before its last read.
bool H265StreamContext::parseNalUnit(const char* begin, const char* end, unsigned int startCodeLength,
                                     bool complete) {
    try {
        parse(begin, end, startCodeLength);
        return true;
    } catch (const ReadPast&) {
        if (complete)
            throw StreamError(12, "Header read beyond the examined bytes.");
        return false;
    }
}

void H265StreamContext::parse(const char* begin, const char* end, unsigned int startCodeLength) {
    // The default class also stands for units that are kept without being parsed, such as type 32.
    cls = ORDINARY;
    if (begin == nullptr || end == nullptr)
        throw StreamError(3, "");
    const std::size_t length = static_cast<std::size_t>(end - begin);
    if (length <= startCodeLength)
        throw StreamError(11, "");
    const std::uint8_t* unit = reinterpret_cast<const std::uint8_t*>(begin) + startCodeLength;
    // Two header bytes plus at most EXAMINED payload bytes are looked at, however long the unit
    // is.
    const std::size_t examined = std::min(length - startCodeLength, EXAMINED + 2);
    if (examined < 2)
        throw ReadPast();
    naluHeader.forbidden_zero_bit = unit[0] >> 7;
    if (naluHeader.forbidden_zero_bit != 0)
        throw StreamError(1, "");
    naluHeader.nal_unit_type = (unit[0] >> 1) & 0x3F;
    // The layer id spans both header bytes: its top bit is the lowest bit of the first byte, its
    // other five lead the second. Bytes 26 01 (hex) give type 19, layer 0 and
    // nuh_temporal_id_plus1 of 1.
    naluHeader.nuh_layer_id = static_cast<std::uint8_t>(((unit[0] & 1) << 5) | (unit[1] >> 3));
    naluHeader.nuh_temporal_id_plus1 = unit[1] & 7;
    if (naluHeader.nuh_temporal_id_plus1 == 0)
        throw StreamError(5, "");

    rbsp.clear();
    // Removes emulation prevention bytes: 00 00 03 01 in the unit stands for 00 00 01 in the
    // payload. With the 03 left in, all fields after it would be read from shifted bits.
    for (std::size_t i = 2; i < examined;) {
        if (i + 2 < examined && unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 3) {
            rbsp.push_back(0);
            rbsp.push_back(0);
            i += 3;
        } else {
            rbsp.push_back(unit[i++]);
        }
    }

    const unsigned int type = naluHeader.nal_unit_type;
    H265BitReader reader(rbsp.data(), rbsp.size());
    if (isSlice(type)) {
        // Units of other layers travel with the picture unread.
        if (naluHeader.nuh_layer_id == 0)
            parseSlice(reader);
    } else if (type == 33) {
        parseSps(reader);
    } else if (type == 34) {
        parsePps(reader);
    } else if (type == 35) {
        cls = DELIMITER;
    } else if (type == 39) {
        cls = PREFIX_SEI;
    } else if (type == 38 || type >= 48) {
        // Dropped units leave finishHeader before openUnit is called, so they neither join nor
        // close an access unit.
        cls = DROPPED;
    } else if (type != 32 && type != 36 && type != 37 && type != 40) {
        throw StreamError(14, ": " + std::to_string(type));
    }
}

// Walks the sequence parameter set only as far as the block sizes, the last fields slice parsing
// depends on. Fields of no interest still have to be read, because variable-length codes give no
// other way to find the next one.
void H265StreamContext::parseSps(H265BitReader& r) {
    r.u(4);
    const unsigned int maxSubLayersMinus1 = r.u(3);
    r.u(1);
    // profile_tier_level with its profile present
    r.skip(96);
    // maxSubLayersMinus1 comes from three bits, so it is at most 7 and stays inside these arrays.
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (unsigned int i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = r.u(1) != 0;
        levelPresent[i] = r.u(1) != 0;
    }
    // When there are sub-layers, the flag pairs are padded to eight entries of two bits. With a
    // value of 2, two pairs are read above and six are skipped here.
    if (maxSubLayersMinus1 > 0)
        for (unsigned int i = maxSubLayersMinus1; i < 8; ++i)
            r.skip(2);
    for (unsigned int i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i])
            r.skip(88);
        if (levelPresent[i])
            r.skip(8);
    }
    const std::uint32_t id = r.ue();
    if (id > 15)
        throw StreamError(12, "SPS id out of range.");
    auto record = std::make_shared<SPS>();
    const std::uint32_t chroma = r.ue();
    if (chroma > 3)
        throw StreamError(12, "chroma_format_idc out of range.");
    if (chroma == 3)
        record->separate_colour_plane_flag = static_cast<std::uint8_t>(r.u(1));
    const std::uint32_t width = r.ue();
    const std::uint32_t height = r.ue();
    if (r.u(1) != 0)
        for (int i = 0; i < 4; ++i)
            r.ue();
    r.ue();
    r.ue();
    const std::uint32_t log2Lsb = r.ue();
    if (log2Lsb > 12)
        throw StreamError(12, "log2_max_pic_order_cnt_lsb out of range.");
    record->log2_max_pic_order_cnt_lsb = log2Lsb + 4;
    const bool orderingPresent = r.u(1) != 0;
    // Without the ordering flag a single triple is sent, so the loop starts at its last index and
    // runs once.
    for (unsigned int i = orderingPresent ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        r.ue();
        r.ue();
        r.ue();
    }
    const std::uint32_t minCb = r.ue();
    const std::uint32_t diff = r.ue();
    // The two separate limits come first, so the sums after them cannot wrap. What remains are
    // block sizes of 16, 32 or 64 samples.
    if (minCb > 3 || diff > 3 || minCb + diff + 3 < 4 || minCb + diff + 3 > 6)
        throw StreamError(12, "CTB size out of range.");
    const unsigned int ctbLog2 = minCb + diff + 3;
    // Rounds up, since a partly covered block at the edge still counts. 1920 by 1080 with
    // 64-sample blocks gives 30 by 17. The 64-bit sum keeps a huge width from wrapping.
    record->PicWidthInCtbsY = static_cast<std::uint32_t>((std::uint64_t(width) + (1u << ctbLog2) - 1) >> ctbLog2);
    record->PicHeightInCtbsY = static_cast<std::uint32_t>((std::uint64_t(height) + (1u << ctbLog2) - 1) >> ctbLog2);
    if (record->PicWidthInCtbsY == 0 || record->PicHeightInCtbsY == 0)
        throw StreamError(12, "Picture of no CTBs.");
    // Stored only after the whole parse has succeeded, so a broken or incomplete unit leaves the
    // earlier record for this id in place.
    sps[id] = record;
}

void H265StreamContext::parsePps(H265BitReader& r) {
    const std::uint32_t id = r.ue();
    if (id > 63)
        throw StreamError(6, "");
    auto record = std::make_shared<PPS>();
    // The sequence set named here need not have arrived yet; parseSlice looks it up when a slice
    // uses it.
    record->seq_parameter_set_id = r.ue();
    if (record->seq_parameter_set_id > 15)
        throw StreamError(12, "SPS id out of range.");
    record->dependent_slice_segments_enabled_flag = static_cast<std::uint8_t>(r.u(1));
    record->output_flag_present_flag = static_cast<std::uint8_t>(r.u(1));
    record->num_extra_slice_header_bits = static_cast<std::uint8_t>(r.u(3));
    pps[id] = record;
}

// Reads the slice header up to the picture order count and, for the first slice of a picture,
// derives the full count. The parameter sets decide which fields are present and how wide they
// are, so both must be known first.
void H265StreamContext::parseSlice(H265BitReader& r) {
    const unsigned int type = naluHeader.nal_unit_type;
    Slice slice;
    slice.firstSliceInPic = r.u(1) != 0;
    if (type >= 16 && type <= 23)
        r.u(1);
    const std::uint32_t ppsId = r.ue();
    if (ppsId > 63)
        throw StreamError(6, "");
    const PPS* p = pps[ppsId].get();
    const SPS* s = p != nullptr ? sps[p->seq_parameter_set_id].get() : nullptr;
    if (p == nullptr || s == nullptr) {
        std::string detail = " Don't have service info.";
        if (s == nullptr)
            detail += " SPS pointer is invalid.";
        if (p == nullptr)
            detail += " PPS pointer is invalid.";
        throw StreamError(3, detail);
    }
    if (!slice.firstSliceInPic) {
        if (p->dependent_slice_segments_enabled_flag)
            slice.dependent = r.u(1) != 0;
        const std::uint64_t picSize = std::uint64_t(s->PicWidthInCtbsY) * s->PicHeightInCtbsY;
        // The address is as wide as the block count requires: 30 by 17 blocks make 510, hence 9
        // bits. Nine bits can still hold 510 and 511, which is why the value is checked after
        // reading.
        const unsigned int bits = ceilLog2(static_cast<std::uint32_t>(std::min<std::uint64_t>(picSize, 0xFFFFFFFFu)));
        if (bits > 32)
            throw StreamError(12, "Slice address too wide.");
        slice.sliceAddress = r.u(bits);
        if (slice.sliceAddress >= picSize)
            throw StreamError(7, "");
    }
    // A dependent slice has no type field of its own, so it takes over the type of the slice
    // before it.
    if (slice.dependent) {
        slice.sliceType = currentSlice.sliceType;
        currentSlice = slice;
        return;
    }
    r.skip(p->num_extra_slice_header_bits);
    const std::uint32_t sliceType = r.ue();
    if (sliceType > 2)
        throw StreamError(8, "");
    // Reverses the coded order: 0 (B) becomes 3, 1 (P) becomes 2 and 2 (I) becomes 1.
    slice.sliceType = static_cast<std::uint8_t>(3 - sliceType);
    if (type >= 16 && type <= 23 && sliceType != 2)
        throw StreamError(9, "");
    if (p->output_flag_present_flag)
        r.u(1);
    if (s->separate_colour_plane_flag)
        r.u(2);
    // IDR pictures (types 19 and 20) carry no order count bits; their count is set to 0 below.
    if (type != 19 && type != 20)
        slice.slice_pic_order_cnt_lsb = r.u(s->log2_max_pic_order_cnt_lsb);
    // All reads are done by now. Moving this or any later state change above a read would let a
    // header that is still arriving alter the stream state, and the repeated parse would then
    // apply it twice.
    currentSlice = slice;
    if (!slice.firstSliceInPic)
        return;

    const std::uint32_t maxLsb = 1u << s->log2_max_pic_order_cnt_lsb;
    const std::uint32_t lsb = slice.slice_pic_order_cnt_lsb;
    if (type == 19 || type == 20) {
        poc = 0;
    } else {
        std::uint32_t msb = 0;
        // After a BLA picture, or a CRA picture that is the first one seen, earlier counts mean
        // nothing, so the high part starts from zero.
        const bool fresh = (type >= 16 && type <= 18) || (type == 21 && !havePicture);
        if (!fresh) {
            const std::uint32_t prevLsb = prevTid0Poc & (maxLsb - 1);
            const std::uint32_t prevMsb = prevTid0Poc - prevLsb;
            // Only the low part is sent, so a jump of about half its range means it wrapped. With
            // maxLsb 16 and an anchor of 14, lsb 2 gives 16 + 2 = 18; with an anchor of 17, lsb 15
            // gives 0 + 15 = 15.
            if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2)
                msb = prevMsb + maxLsb;
            else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2)
                msb = prevMsb - maxLsb;
            else
                msb = prevMsb;
        }
        poc = msb + lsb;
    }
    // Sub-layer non-reference, RADL and RASL pictures are no anchor.
    const bool subLayerNonReference = type <= 14 && type % 2 == 0;
    // The anchor for the next picture must come from the lowest temporal layer. A picture that may
    // be dropped would make the derived counts depend on whether it arrived.
    if (naluHeader.nuh_temporal_id_plus1 == 1 && !(type >= 6 && type <= 9) && !subLayerNonReference)
        prevTid0Poc = poc;
    havePicture = true;
    checkPoc(isIrap(type));
    // Set after checkPoc, whose message reports the previous picture's count from this field.
    lastFirstSlicePoc = poc;
}

// Only a picture order count seen twice since the last random-access point
// is a broken sequence; reordered pictures and larger steps are not.
void H265StreamContext::checkPoc(bool irap) {
    // An IRAP picture empties the set before its own count goes in, so it is never reported
    // itself. The size limit bounds the memory used when such pictures stay away.
    if (irap || pocsSinceIrap.size() > 4096)
        pocsSinceIrap.clear();
    if (pocsSinceIrap.insert(poc).second)
        return;
    std::ostringstream message;
    message << "POC number doesn't increase monotonously. Current poc is " << poc << " previous poc is "
            << lastFirstSlicePoc;
    if (stopOnPocError)
        throw StreamError(13, message.str());
    if (logCollapser == nullptr)
        return;
    ILogger* target = logCollapser->logger();
    if (LoggerDetail::admit(target, LOG_LEVEL_WARNING) == nullptr)
        return;
    const std::string line =
        logCollapser->registerLog("Invalid input sequence. Picture may be broken. " + message.str(), LOG_LEVEL_WARNING);
    if (!line.empty()) {
        QRN8_LOG_AS(target, LOG_LEVEL_WARNING, "QRN8::Utility::H265StreamContext::Slice::parse") << " " << line;
    }
}

// Call this after parseNalUnit and before the unit's bytes are appended: it relies on the header
// just parsed, and it may move the collected access unit into frame. Returns true when it did.
bool H265StreamContext::openUnit(std::vector<char>& frame, const std::vector<char>& parameterSets) {
    const unsigned int type = naluHeader.nal_unit_type;
    const bool picture = isSlice(type) && naluHeader.nuh_layer_id == 0;
    // A picture unit begins an access unit only with its first slice; later slices belong to the
    // same picture.
    const bool begins = picture ? currentSlice.firstSliceInPic : startsAccessUnit(type);
    const bool closed = begins && closeUnit(frame, parameterSets);
    if (cls == ORDINARY) {
        if (picture && !auHasPicture) {
            auHasPicture = true;
            auKey = isIrap(type);
        }
        if (type >= 32 && type <= 34)
            auHasParameterSets = true;
    }
    return closed;
}

// Without a picture nothing is closed. Leading parameter sets therefore gather in accessUnit and
// go out together with the picture that follows them.
bool H265StreamContext::closeUnit(std::vector<char>& frame, const std::vector<char>& parameterSets) {
    if (!auHasPicture)
        return false;
    // A key frame that brought no parameter sets gets the stored ones in front, so that decoding
    // can start there. One unit of type 32 to 34 is enough to count as having brought its own.
    if (auKey && !auHasParameterSets)
        frame.insert(frame.end(), parameterSets.begin(), parameterSets.end());
    frame.insert(frame.end(), accessUnit.begin(), accessUnit.end());
    // Saved before the reset below clears auKey; isKey is asked for it after closing.
    closedKey = auKey;
    resetAccessUnit();
    return true;
}

// Returns false and leaves the access unit as it was when the bytes would exceed the limit.
bool H265StreamContext::append(const char* begin, const char* end) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    if (accessUnit.size() + size > MAX_ACCESS_UNIT)
        return false;
    accessUnit.insert(accessUnit.end(), begin, end);
    return true;
}

void H265StreamContext::resetAccessUnit() {
    accessUnit.clear();
    auHasPicture = false;
    auKey = false;
    auHasParameterSets = false;
}

// Filter ------------------------------------------------------------------

namespace {
const char PROCESS[] = "QRN8::Utility::H265Filter::process";
const char HANDLE_INFO[] = "QRN8::Utility::H265Filter::handleInfo";

// Where the next 00 00 01 begins in [from, end), or null.
const char* findStartCode(const char* from, const char* end) {
    // Looks for the 01 byte and then back at the two before it, which starting at from + 2 keeps
    // inside the range. For 00 00 00 01 the result is the second zero, so callers test the byte in
    // front to recognise the four-byte form.
    const char* p = from + 2;
    while (p < end) {
        const void* one = std::memchr(p, 1, static_cast<std::size_t>(end - p));
        if (one == nullptr)
            return nullptr;
        const char* q = static_cast<const char*>(one);
        if (q[-1] == 0 && q[-2] == 0)
            return q - 2;
        p = q + 1;
    }
    return nullptr;
}
} // namespace

H265Filter::H265Filter() = default;
H265Filter::~H265Filter() = default;

void H265Filter::setContext(const VideoFilterContext& value) {
    // The context copies this flag when it is built, so a later change does not reach an existing
    // context.
    stopOnPocError = value.stopOnPocError;
}

void H265Filter::log(int level, const char* function, const std::string& text) {
    QRN8_LOG_AS(chainLogger(), level, function) << text;
}

// Returns the bytes of a finished frame, or an empty range, and shrinks input to what was not
// used. The returned range points into frameBuffer and is valid only until that buffer changes.
H265Filter::Range H265Filter::process(Range& input) {
    if (input.empty())
        return Range(input.begin(), input.begin());
    if (!logCollapser)
        logCollapser = std::make_shared<LoggerDeamon>(chainLogger(), 25, 0.9f);
    if (frameRead >= frameBuffer.size())
        flushDeferred();
    const char* p = input.begin();
    const char* const e = input.end();
    auto ready = [this] { return frameBuffer.size() > frameRead; };

    if (carried > 0) {
        // A start code may begin in the zeros held back from the last input.
        char joined[6];
        // At most three held bytes and three new ones fit the six-byte array.
        std::memcpy(joined, carry, carried);
        const std::size_t extra = std::min<std::size_t>(3, static_cast<std::size_t>(e - p));
        std::memcpy(joined + carried, p, extra);
        const std::size_t n = carried + extra;
        std::size_t at = n;
        for (std::size_t q = 0; q <= carried && q + 3 <= n; ++q)
            if (joined[q] == 0 && joined[q + 1] == 0 && joined[q + 2] == 1) {
                at = q;
                break;
            }
        const std::size_t held = carried;
        carried = 0;
        if (at < n) {
            const bool four = at > 0 && joined[at - 1] == 0;
            feed(joined, joined + (four ? at - 1 : at));
            endUnit();
            startUnit(four ? 4 : 3);
            // Skips only the part of the start code that lies in the new input. With 00 00 held
            // and 01 arriving, at is 0 and p moves by 0 + 3 - 2 = 1.
            p += at + 3 - held;
        } else {
            feed(joined, joined + held);
        }
    }
    // Stops at the first finished frame and leaves the rest of the input for the next call;
    // otherwise the next frame would be appended behind it. While out of sync nothing counts as
    // ready and parsing goes on.
    while (p < e && !(ready() && outOfSync.load() == 0)) {
        const char* code = findStartCode(p, e);
        if (code == nullptr) {
            // Zeros at the end may begin the next start code.
            std::size_t keep = 0;
            // Three is the most that can matter, since the longest start code has three zeros
            // before its 01.
            while (keep < 3 && keep < static_cast<std::size_t>(e - p) && e[-1 - static_cast<std::ptrdiff_t>(keep)] == 0)
                ++keep;
            feed(p, e - keep);
            std::memcpy(carry, e - keep, keep);
            carried = keep;
            p = e;
            break;
        }
        // The extra zero belongs to the four-byte start code, not to the end of the unit before
        // it.
        const bool four = code > p && code[-1] == 0;
        feed(p, four ? code - 1 : code);
        endUnit();
        startUnit(four ? 4 : 3);
        p = code + 3;
    }
    // A unit still arriving is placed as soon as its header can be read.
    if (p == e && inUnit && !headerDone && !discardUnit && head.size() > startCodeLength + 2)
        finishHeader(false);
    input = Range(p, e);
    if (ready() && outOfSync.load() == 0)
        return Range(frameBuffer.data() + frameRead, frameBuffer.data() + frameBuffer.size());
    return Range(e, e);
}

H265Filter::Range H265Filter::endOfStream(Range& input) {
    // The chain's last pass took all input and every frame it completed.
    input = Range(input.end(), input.end());
    frameBuffer.clear();
    frameRead = 0;
    // Zeros held back for a start code that never came are trailing zeros.
    carried = 0;
    // Has to come before closeUnit: a short last unit may not have had its header parsed yet, and
    // its bytes join the access unit only then.
    endUnit();
    const bool closed = context && outOfSync.load() == 0 && context->closeUnit(frameBuffer, parameterSets);
    if (context)
        context->resetAccessUnit();
    if (!closed)
        return input;
    FilterInfo::SetKeyFrame key;
    key.value = context->isKey();
    notifyChain(key);
    return Range(frameBuffer.data(), frameBuffer.data() + frameBuffer.size());
}

// A rest that begins strictly inside frameBuffer keeps its bytes for the next process call; any
// other range counts the whole buffer as taken.
void H265Filter::consume(Range rest) {
    const char* base = frameBuffer.data();
    if (!rest.empty() && rest.begin() > base && rest.begin() < base + frameBuffer.size())
        frameRead = static_cast<std::size_t>(rest.begin() - base);
    else
        frameRead = frameBuffer.size();
    if (frameRead >= frameBuffer.size()) {
        frameBuffer.clear();
        frameRead = 0;
    }
    flushDeferred();
    // overflow put this notice off because a finished frame was still waiting.
    if (overflowPending) {
        overflowPending = false;
        notifyChain(FilterInfo::StreamOutOfSync());
    }
}

void H265Filter::startUnit(unsigned int length) {
    static const char CODE[] = {0, 0, 0, 1};
    // Picks the last three or four bytes of CODE, so the unit goes out with the same start code
    // length it came in with.
    head.assign(CODE + 4 - length, CODE + 4);
    startCodeLength = length;
    inUnit = true;
    headerDone = keepUnit = seiUnit = discardUnit = false;
    garbageReported = false;
}

// Takes unit bytes in pieces of any size. Before the first start code zeros are ignored, and the
// first other byte raises one error, not repeated until a unit has started.
void H265Filter::feed(const char* begin, const char* end) {
    if (begin >= end)
        return;
    if (!inUnit) {
        if (!garbageReported && std::any_of(begin, end, [](char c) { return c != 0; })) {
            garbageReported = true;
            streamError(StreamError(10, "You need send in this filter AnnexB format"));
        }
        return;
    }
    if (discardUnit)
        return;
    if (!headerDone) {
        // This is the most that parse examines, so the header is settled once that many bytes are
        // here. Bytes beyond it go directly to appendUnitBytes.
        const std::size_t wanted = startCodeLength + 2 + H265StreamContext::EXAMINED;
        const std::size_t take = std::min(wanted - head.size(), static_cast<std::size_t>(end - begin));
        head.insert(head.end(), begin, begin + take);
        begin += take;
        if (head.size() < wanted)
            return;
        finishHeader(true);
        if (!headerDone)
            return;
    }
    appendUnitBytes(begin, end);
}

void H265Filter::appendUnitBytes(const char* begin, const char* end) {
    if (begin >= end || discardUnit)
        return;
    // SEI bytes stay in head, as they are handed on as user data rather than as part of a frame.
    // One that grows past its limit is dropped whole.
    if (seiUnit) {
        if (head.size() + static_cast<std::size_t>(end - begin) > MAX_SEI + startCodeLength)
            discardUnit = true;
        else
            head.insert(head.end(), begin, end);
    } else if (keepUnit && !context->append(begin, end)) {
        overflow();
    }
}

// The unit being collected is lost; a finished one still goes out first.
void H265Filter::overflow() {
    log(LOG_LEVEL_ERROR, PROCESS, " H265Filter access unit exceeds its size limit");
    // Makes feed ignore the rest of this unit; the next startUnit clears the flag.
    discardUnit = true;
    context->resetAccessUnit();
    if (frameBuffer.size() > frameRead)
        overflowPending = true;
    else
        notifyChain(FilterInfo::StreamOutOfSync());
}

// Parses the collected head and decides where the unit's bytes go. With complete false it may
// return with headerDone still unset, and a later call tries again with more bytes. With complete
// true the header is always settled, if need be by discarding the unit.
void H265Filter::finishHeader(bool complete) {
    if (head.size() <= startCodeLength) {
        headerDone = discardUnit = true;
        return;
    }
    if (!context)
        context = std::make_shared<H265StreamContext>(logCollapser.get(), stopOnPocError);
    const unsigned int type = (static_cast<std::uint8_t>(head[startCodeLength]) >> 1) & 0x3F;
    if (outOfSync.load() != 0) {
        // Random-access pictures, parameter sets and delimiters start cleanly.
        const bool clean = (type >= 16 && type <= 21) || type == 32 || type == 35;
        if (!clean) {
            headerDone = discardUnit = true;
            return;
        }
        std::ostringstream text;
        text << " Got keyframe (nalu type: " << type << "). Stream will be restored.";
        log(LOG_LEVEL_INFO, PROCESS, text.str());
        std::int32_t one = 1;
        // The flag changes only from 1 to 0. Leftovers from before the loss are then cleared, so
        // the new unit begins an empty access unit.
        outOfSync.compare_exchange_strong(one, 0);
        frameBuffer.clear();
        frameRead = 0;
        context->resetAccessUnit();
    }
    const char* b = head.data();
    const char* e = b + head.size();
    try {
        if (!context->parseNalUnit(b, e, startCodeLength, complete))
            return;
    } catch (const StreamError& error) {
        streamError(error);
        headerDone = discardUnit = true;
        return;
    }
    headerDone = true;
    const H265StreamContext::NalClass cls = context->nalClass();
    if (cls == H265StreamContext::DROPPED) {
        discardUnit = true;
        return;
    }
    // Must come before append below, or the first bytes of a new access unit would end up in the
    // previous frame. The key notice goes out here, before process returns that frame.
    if (context->openUnit(frameBuffer, parameterSets)) {
        FilterInfo::SetKeyFrame key;
        key.value = context->isKey();
        notifyChain(key);
    }
    if (cls == H265StreamContext::PREFIX_SEI) {
        seiUnit = true;
    } else if (cls == H265StreamContext::ORDINARY) {
        keepUnit = true;
        if (!context->append(b, e))
            overflow();
    } else {
        // A delimiter has done its work by closing the access unit; its bytes are not sent on.
        discardUnit = true;
    }
}

void H265Filter::endUnit() {
    if (!inUnit)
        return;
    // A unit shorter than the examined length gets here with its header still open, and its end
    // settles it.
    if (!headerDone)
        finishHeader(true);
    if (seiUnit && !discardUnit) {
        // User data of a unit that closed a frame travel with the next frame.
        if (frameBuffer.size() > frameRead)
            deferredUserData.push_back(head);
        else
            raiseUserData(head);
    }
    inUnit = false;
    head.clear();
}

// The pointers refer to the vector's own storage and are good only during the notification;
// endUnit clears head right after it.
void H265Filter::raiseUserData(const std::vector<char>& unit) {
    FilterInfo::UserData data;
    data.begin = unit.data();
    data.end = unit.data() + unit.size();
    notifyChain(data);
}

void H265Filter::flushDeferred() {
    if (deferredUserData.empty())
        return;
    std::vector<std::vector<char>> pending;
    // Swapping first keeps the loop valid even if a notification leads back to handleInfo, which
    // clears deferredUserData.
    pending.swap(deferredUserData);
    for (const auto& unit : pending)
        raiseUserData(unit);
}

// Reports the error, then drops the access unit being collected and any frame not yet taken.
// Output resumes when finishHeader meets a unit that can restart the stream.
void H265Filter::streamError(const StreamError& error) {
    ILogger* target = logCollapser ? logCollapser->logger() : nullptr;
    if (chainLogger() != nullptr && LoggerDetail::admit(target, LOG_LEVEL_ERROR) != nullptr) {
        const std::string line = logCollapser->registerLog(error.what(), LOG_LEVEL_ERROR);
        if (!line.empty()) {
            QRN8_LOG_AS(target, LOG_LEVEL_ERROR, PROCESS) << " " << line;
        }
    }
    if (context)
        context->resetAccessUnit();
    else
        log(LOG_LEVEL_ERROR, PROCESS, " Stream Context construction failed.");
    std::int32_t zero = 0;
    outOfSync.compare_exchange_strong(zero, 1);
    frameBuffer.clear();
    frameRead = 0;
}

// Handles two kinds of message and ignores others: a loss of sync, which resets the collected
// data, and parameter sets that arrive outside the stream.
void H265Filter::handleInfo(const boost::any& info) {
    if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr) {
        log(LOG_LEVEL_ERROR, HANDLE_INFO, " H265Filter stream out of sync");
        frameBuffer.clear();
        frameRead = 0;
        if (context)
            context->resetAccessUnit();
        // The unit in progress belongs to the lost data, so feed skips its remaining bytes until
        // the next start code.
        discardUnit = true;
        deferredUserData.clear();
        std::int32_t zero = 0;
        outOfSync.compare_exchange_strong(zero, 1);
        return;
    }
    const auto* sprop = boost::any_cast<SpropParameters>(&info);
    if (sprop == nullptr || sprop->parameterSets.empty())
        return;
    const std::string& sets = sprop->parameterSets;
    if (LoggerDetail::admit(chainLogger(), LOG_LEVEL_DEBUG) != nullptr && chainLogger()->GetLogLevel() == 0) {
        std::ostringstream text;
        text << " H265Filter. Set sprops params. Value : '";
        static const char HEX[] = "0123456789ABCDEF";
        // Iterating as unsigned char keeps c >> 4 between 0 and 15; a negative char would index
        // outside HEX.
        for (unsigned char c : sets)
            text << HEX[c >> 4] << HEX[c & 15] << '.';
        text << "'";
        log(LOG_LEVEL_DEBUG, HANDLE_INFO, text.str());
    }
    if (parameterSets.size() + sets.size() > MAX_PARAMETER_SETS) {
        log(LOG_LEVEL_WARNING, HANDLE_INFO, " H265Filter parameter sets beyond their size limit are ignored");
        return;
    }
    // Sets from repeated messages add up, duplicates included, until the limit above stops them.
    parameterSets.insert(parameterSets.end(), sets.begin(), sets.end());
    if (!logCollapser)
        logCollapser = std::make_shared<LoggerDeamon>(chainLogger(), 25, 0.9f);
    if (!context)
        context = std::make_shared<H265StreamContext>(logCollapser.get(), stopOnPocError);
    // Learn the parameter sets; the bytes go in front of key units lacking them.
    const char* b = sets.data();
    const char* e = b + sets.size();
    const char* unit = findStartCode(b, e);
    while (unit != nullptr) {
        // Searching from unit + 1 avoids finding the same start code again. A zero in front of the
        // next one belongs to a four-byte code and is cut off.
        const char* next = findStartCode(unit + 1, e);
        const char* stop = next == nullptr ? e : (next[-1] == 0 ? next - 1 : next);
        try {
            // findStartCode points at 00 00 01, hence the length of 3. A unit that fails is logged
            // and the ones after it are still learned.
            context->parseNalUnit(unit, stop, 3, true);
        } catch (const StreamError& error) {
            log(LOG_LEVEL_WARNING, HANDLE_INFO, std::string(" ") + error.what());
        }
        unit = next;
    }
}

} // namespace Utility
} // namespace QRN8
