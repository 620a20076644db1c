// Program streams in arbitrary pieces: RFC 4571 framing, an incremental parser
// that learns the stream types from the program stream map, the collector of
// PES payloads into access units, and the builders of the links behind it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <boost/any.hpp>
#include <boost/function.hpp>
#include <boost/range/iterator_range.hpp>

#include "BufferSender.h"
#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class DynamicStreamFilter;
class VideoBufferSendingFilter;

// Stream types of the program stream map.
const char PS_STREAM_TYPE_MPEG4 = 0x10;
const char PS_STREAM_TYPE_H264 = 0x1B;
const char PS_STREAM_TYPE_H265 = 0x24;
const char PS_STREAM_TYPE_MJPEG = static_cast<char>(0xB1);
const char PS_STREAM_TYPE_G711a = static_cast<char>(0x90);
const char PS_STREAM_TYPE_G711u = static_cast<char>(0x91);
const char PS_STREAM_TYPE_G726 = static_cast<char>(0x96);

// A 16-bit big-endian length before every packet.
class LANBASE_API RFC4571Filter {
public:
    typedef boost::iterator_range<const char*> Range;
    Range process(Range& input);
    void consume(Range) {}
    void handleInfo(const boost::any&) {}
};

class LANBASE_API PSParserFilter {
public:
    typedef boost::iterator_range<const char*> Range;
    typedef boost::function<void(char)> CodecFound;
    typedef boost::function<void()> CodecChanged;
    typedef boost::function<void(const char*, unsigned int, std::uint64_t)> AudioFrame;

    PSParserFilter();
    virtual ~PSParserFilter();

    void setVideoStreamNum(unsigned int number);
    void setOnVideoStreamCodecFound(CodecFound callback);
    void setOnAudioStreamCodecFound(CodecFound callback);
    void setOnStreamCodecChanged(CodecChanged callback);
    void setOnAudioFrame(AudioFrame callback);
    void setBaseTime(std::uint64_t time);
    void setReversePlayback(bool on);

    // A video PES payload (its frame time raised first), or an empty range
    // when more data are needed; audio payloads go to the callback.
    Range process(Range& input);
    void consume(Range) {}
    void handleInfo(const boost::any& info);

    virtual ILogger* chainLogger() = 0;
    virtual void notifyChain(const boost::any& info) = 0;

private:
    struct Timing {
        std::uint64_t firstPts = 0; // milliseconds
        std::uint64_t previousTime = 0;
        std::uint64_t lastPts = 0; // 90 kHz, as received
        std::uint64_t lastTime = 0;
        std::uint64_t unwrapped = 0; // 90 kHz, continued across the 33-bit wrap
    };
    enum { START = 0, AFTER_PACK = 1, MAP = 2, PES = 3, VIDEO = 4, AUDIO = 5, OTHER = 6, RESYNC = 7 };

    void processTimestamp(std::uint64_t pts, bool video);
    bool parseMap(const unsigned char* d, std::size_t size);
    void unexpected(unsigned char type);

    std::uint16_t payloadLength = 0;
    int state = START;
    unsigned char videoId = 0xE0;
    unsigned char videoType = 0;
    unsigned char audioId = 0xC0;
    unsigned char audioType = 0;
    CodecFound onVideo;
    CodecFound onAudio;
    CodecChanged onChanged;
    AudioFrame onAudioFrame;
    std::map<unsigned char, unsigned char> streamTypes;
    bool reverse = false;
    std::uint64_t baseTime = 0;
    Timing videoTiming;
    Timing audioTiming;
};

// Gathers PES payloads until the next one opens with a start code, then hands
// the gathered bytes on as one unit.
class LANBASE_API StreamOverPS {
public:
    typedef boost::iterator_range<const char*> Range;
    // Beyond this the gathered bytes are dropped and gathering starts again.
    static constexpr std::size_t MAX_UNIT = 10 * 1024 * 1024;

    Range process(Range& input);
    void consume(Range rest);
    void handleInfo(const boost::any&) {}

    virtual ~StreamOverPS() = default;
    virtual ILogger* chainLogger() = 0;

private:
    std::vector<char> buffer;
    bool handedOut = false;
};

// Append the links for a stream type behind a PSParserFilter; unknown types
// are logged and append nothing (video: null result).
LANBASE_API VideoBufferSendingFilter* updateVideoFilterForPSStrem(DynamicStreamFilter& chain, char streamType,
                                                                  const SinkParams& sink, ILogger* logger);
LANBASE_API void updateAudioFilterForPSStrem(DynamicStreamFilter& chain, char streamType, const SinkParams& sink,
                                             ILogger* logger);

} // namespace Utility
} // namespace QRN8
