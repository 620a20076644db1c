/*
 * Cuts AAC audio out of a byte stream in two packings: RFC 3640 payloads, where a block of AU
 * headers precedes the units, and ADTS, where each frame has its own header. The RFC 3640 filter
 * returns one access unit per process call and queues the sizes of the rest, so the caller must
 * come back with the remainder of the same input. The ADTS filter loops over whole frames itself,
 * copies their payloads into buffers for the sink and returns an empty range. Both take what they
 * have used off the front of input and leave an incomplete unit there for a later call.
 */
#include "AACFilter.h"

#include <stdexcept>

#include "AacFrames.h"
#include "FilterInfo.h"
#include "LoggerHelper.h"
#include "Sdp.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

namespace {

const char* const PROFILES[4] = {"MAIN", "LC", "SSR", "reserved"};

// Most significant bit first, over one byte range.
class BitCursor {
public:
    BitCursor(const unsigned char* data, std::size_t bits, std::size_t position)
        : data(data), bits(bits), position(position) {}
    // Neither read nor skip checks the end, so the caller compares at() with size() first. Above
    // 32 bits the earliest ones would be shifted out of the result.
    std::uint32_t read(unsigned int n) {
        std::uint32_t v = 0;
        for (unsigned int i = 0; i < n; ++i, ++position)
            v = (v << 1) | ((data[position / 8] >> (7 - position % 8)) & 1u);
        return v;
    }
    void skip(unsigned int n) { position += n; }
    std::size_t at() const { return position; }
    std::size_t size() const { return bits; }

private:
    const unsigned char* data;
    std::size_t bits;
    std::size_t position;
};

// Out of range is an error, unusual only a warning. For the size length, 13 is silent, 8 warns and
// 14 is an error.
void checkLength(ILogger* logger, const char* function, const char* what, unsigned int value, bool usual, bool known) {
    if (!known) {
        QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, function) << " " << what << " value '" << value << "' is unknown.";
    } else if (!usual) {
        QRN8_LOG_AS(logger, LOG_LEVEL_WARNING, function) << " " << what << " value '" << value << "' is extraordinary.";
    }
}

} // namespace

AACFilter::AACFilter() = default;
AACFilter::~AACFilter() = default;

AACFilter& AACFilter::sizeLength(unsigned int v) {
    checkLength(chainLogger(), "QRN8::Utility::AACFilter::sizeLength", "Size length", v, v == 6 || v == 10 || v == 13,
                v <= 13);
    // A refused value leaves the earlier length in place, and the call chain goes on.
    if (v <= 13)
        sizeLength_ = v;
    return *this;
}

AACFilter& AACFilter::indexLength(unsigned int v) {
    checkLength(chainLogger(), "QRN8::Utility::AACFilter::indexLength", "Index length", v, v == 2 || v == 3, v <= 3);
    if (v <= 3)
        indexLength_ = v;
    return *this;
}

AACFilter& AACFilter::indexDeltaLength(unsigned int v) {
    checkLength(chainLogger(), "QRN8::Utility::AACFilter::indexDeltaLength", "Index delta length", v, v == 2 || v == 3,
                v <= 3);
    if (v <= 3)
        indexDeltaLength_ = v;
    return *this;
}

// Gives up the current input whole. The queued sizes must go with it, because they describe bytes
// that are no longer there; the next input is then read from its AU headers again.
void AACFilter::fail(Range& input, const std::string& message) {
    QRN8_LOG_AS(chainLogger(), LOG_LEVEL_ERROR, "QRN8::Utility::AACFilter::process") << " runtime_error: " << message;
    input = Range(input.end(), input.end());
    pending.clear();
    notifyChain(FilterInfo::StreamOutOfSync());
}

AACFilter::Range AACFilter::process(Range& input) {
    const Range none(input.begin(), input.begin());
    // With no widths set there are no AU headers to read, so the input passes on unchanged, before
    // any growth is counted.
    if (sizeLength_ == 0 && indexLength_ == 0 && indexDeltaLength_ == 0) {
        const Range all = input;
        input = Range(input.end(), input.end());
        return all;
    }
    const std::int32_t size = static_cast<std::int32_t>(input.size());
    // Counts calls in a row whose input is larger than the one before; an equal or smaller size
    // resets it. From a count of 0 and a last size of 100, sizes 200, 300, 300 give 1, 2, 0. Input
    // that only grows is a sign that nothing is being taken off it.
    growthCount = size > lastInputSize ? growthCount + 1 : 0;
    lastInputSize = size;
    if (growthCount == analysingDepth) {
        fail(input, "Input frame sizes constantly growing. Analyzing depth:" + std::to_string(analysingDepth));
        return Range(input.end(), input.end());
    }

    // Sizes are left from an earlier header, so input starts directly at the next unit. The size
    // stays queued until that unit is complete.
    if (!pending.empty()) {
        const std::uint32_t s = pending.front();
        if (input.size() < s)
            return none;
        const Range out(input.begin(), input.begin() + s);
        input = Range(out.end(), input.end());
        pending.pop_front();
        return out;
    }

    if (input.size() < 3)
        return none;
    const auto* p = reinterpret_cast<const unsigned char*>(input.begin());
    // The first two bytes give the length of the AU headers in bits; h is that length rounded up
    // to bytes, plus these two. 16 bits give h = 4, 20 bits give h = 5.
    const std::size_t headerBits = (std::size_t(p[0]) << 8) | p[1];
    const std::size_t h = (headerBits + 7) / 8 + 2;
    if (input.size() < h) {
        fail(input, "Input size less than commonHeadersByteSize. " + std::to_string(input.size()) + "<" +
                        std::to_string(h) +
                        ". This may mean that parsing data is incorrect or parsing process crashed.");
        return Range(input.end(), input.end());
    }
    if (input.size() == h)
        return none;

    // The AU headers are one continuous bit field (RFC 3640 3.2.1), whatever
    // their widths add up to.
    BitCursor bits(p, 8 * h, 16);
    bool first = true;
    // With a size length of 13 and index lengths of 3, 32 header bits make h = 6, or 48 bits:
    // sizes are read at 16 and 32, and the loop ends at 48. Indexes are skipped, so units go out
    // in the order they arrived.
    while (bits.at() + sizeLength_ < bits.size() && sizeLength_ != 0) {
        pending.push_back(bits.read(sizeLength_));
        bits.skip(first ? indexLength_ : indexDeltaLength_);
        first = false;
    }
    if (pending.empty())
        return none;
    std::size_t total = h;
    for (std::uint32_t s : pending)
        total += s;
    // Nothing goes out until all units are here. The queue is cleared because input still starts
    // at the header; otherwise the next call would cut header bytes as a unit.
    if (input.size() < total) {
        pending.clear();
        return none;
    }
    const std::uint32_t s = pending.front();
    pending.pop_front();
    const Range out(input.begin() + h, input.begin() + h + s);
    input = Range(out.end(), input.end());
    return out;
}

// If the text cannot be parsed, filter and config stay as they were. A length refused by its
// setter does not make the result false.
bool parseMpeg4MIME(const std::string& fmtp, AACFilter& filter, std::string& config) {
    SDP::MediaFormat format;
    if (!SDP::parseFMTP(fmtp, format))
        return false;
    filter.sizeLength(format.sizeLength).indexLength(format.indexLength).indexDeltaLength(format.indexDeltaLength);
    config = format.config;
    return true;
}

// ADTS ------------------------------------------------------------------------

ADTSFilter::ADTSFilter() : FramesStatistic("audioAdts") {
    timestamp = timeStamp();
}
ADTSFilter::~ADTSFilter() = default;

// Returns the frame length with its header, or 0 for under 7 bytes or no sync word; in those two
// cases outputs and members keep their values. The 13-bit length is at most 8191, so it fits the
// return type.
std::int16_t ADTSFilter::parseADTS(Range& input, std::string& config, bool& protectionAbsent) {
    const auto* b = reinterpret_cast<const unsigned char*>(input.begin());
    if (input.size() < 7 || b[0] != 0xFF || b[1] < 0xF0)
        return 0;
    const unsigned int profileIndex = b[2] >> 6;
    const unsigned int rateIndex = (b[2] >> 2) & 15;
    const unsigned int channelConfig = ((b[2] & 1u) << 2) | (b[3] >> 6);
    profile = PROFILES[profileIndex];
    sampleRate = detail::AAC_SAMPLE_RATES[rateIndex];
    channels = channelConfig;
    protectionAbsent = (b[1] & 1) != 0;
    const unsigned int objectType = profileIndex + 1;
    // Builds a two-byte AudioSpecificConfig: 5 bits object type, 4 bits rate index, 4 bits
    // channels. LC (object type 2) at 44100 (index 4) in stereo gives 0x12 0x10.
    config.assign(2, '\0');
    config[0] = static_cast<char>((objectType << 3) | (rateIndex >> 1));
    config[1] = static_cast<char>(((rateIndex & 1) << 7) | (channelConfig << 3));
    return static_cast<std::int16_t>(((b[3] & 3u) << 11) | (unsigned(b[4]) << 3) | (b[5] >> 5));
}

ADTSFilter::Range ADTSFilter::parseHeaderAndAdvance(Range& input, std::string& config) {
    bool protectionAbsent = true;
    const std::int16_t length = parseADTS(input, config, protectionAbsent);
    if (length == 0) {
        input = Range(input.end(), input.end());
        return input;
    }
    // An incomplete frame leaves input alone, unlike a missing sync word, which uses it up; the
    // returned range is empty in both cases.
    if (static_cast<std::size_t>(length) > input.size())
        return Range(input.end(), input.end());
    const std::size_t header = protectionAbsent ? 7 : 9;
    const char* start = input.begin();
    input = Range(start + length, input.end());
    if (static_cast<std::size_t>(length) <= header)
        return Range(input.begin(), input.begin());
    return Range(start + header, input.begin());
}

MFF::IAudioBuffer* ADTSFilter::allocateBuffer(unsigned int size, const std::string& config) {
    MFF::IMultimediaFrameFactory* factory = getFactory();
    if (factory == nullptr || codecName == nullptr)
        return nullptr;
    // Each buffer takes a new timeStamp(), read only when the frame is allocated.
    return detail::allocateMpegAudioFrame(factory, codecName, size, config, [this] { return timestamp = timeStamp(); });
}

ADTSFilter::Range ADTSFilter::process(Range& input) {
    while (!input.empty()) {
        std::string config;
        bool protectionAbsent = true;
        const auto* b = reinterpret_cast<const unsigned char*>(input.begin());
        // A header cut by the end of this piece waits for the next one.
        if (input.size() < 7 && b[0] == 0xFF && (input.size() < 2 || b[1] >= 0xF0))
            break;
        const std::int16_t length = parseADTS(input, config, protectionAbsent);
        // Without a sync word at the front the piece is not searched for a later one but dropped
        // whole.
        if (length == 0) {
            input = Range(input.end(), input.end());
            break;
        }
        const std::size_t header = protectionAbsent ? 7 : 9;
        if (static_cast<std::size_t>(length) < header) {
            // A frame shorter than its own header: lost sync. Step past this
            // sync word so the same bytes are never read again.
            const char* p = input.begin() + 1;
            while (p + 1 < input.end() &&
                   !(static_cast<unsigned char>(p[0]) == 0xFF && static_cast<unsigned char>(p[1]) >= 0xF0))
                ++p;
            input = Range(p, input.end());
            continue;
        }
        if (static_cast<std::size_t>(length) > input.size())
            break;
        const Range payload(input.begin() + header, input.begin() + length);
        input = Range(input.begin() + length, input.end());
        if (payload.empty())
            break;
        const unsigned int size = static_cast<unsigned int>(payload.size());
        // Input has already moved past the frame, so without a buffer this frame is lost and the
        // loop goes on with the next.
        if (MFF::IAudioBuffer* buffer = allocateBuffer(size, config)) {
            std::memcpy(buffer->GetData(), payload.begin(), size);
            deliverToSink(buffer);
            onFrame(size, false);
        }
    }
    return Range(input.begin(), input.begin());
}

std::string ADTSFilter::getAdditionalInfo() const {
    auto value = [](std::uint32_t v) { return v == 0 ? std::string("undefined") : std::to_string(v); };
    return "Audio stream parameters. profile: " + profile + ", sample_rate: " + value(sampleRate) +
           ", channels: " + value(channels);
}

} // namespace Utility
} // namespace QRN8
