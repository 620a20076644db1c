// AAC in its two transports: the RFC 3640 (mpeg4-generic) payload, split into
// access units for the AAC sender, and an ADTS byte stream, split into frames
// and sent with a decoder configuration built from each header.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include <boost/any.hpp>
#include <boost/range/iterator_range.hpp>

#include "BufferSendingFilter.h"
#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API AACFilter {
public:
    typedef boost::iterator_range<const char*> Range;

    AACFilter();
    virtual ~AACFilter();

    AACFilter& sizeLength(unsigned int value);
    AACFilter& indexLength(unsigned int value);
    AACFilter& indexDeltaLength(unsigned int value);

    // One access unit a call; the chain calls again while input is left.
    Range process(Range& input);
    void consume(Range) {}
    void handleInfo(const boost::any&) {}

    virtual void notifyChain(const boost::any& info) = 0;
    virtual ILogger* chainLogger() = 0;

private:
    void fail(Range& input, const std::string& message);

    std::uint32_t sizeLength_ = 0;
    std::uint32_t indexLength_ = 0;
    std::uint32_t indexDeltaLength_ = 0;
    std::deque<std::uint32_t> pending;
    std::int32_t analysingDepth = 25;
    std::int32_t growthCount = 0;
    std::int32_t lastInputSize = 0;
};

// Configures the filter from an mpeg4-generic fmtp value; config receives the
// "config" parameter as written. False, and nothing changed, when the value
// does not parse.
LANBASE_API bool parseMpeg4MIME(const std::string& fmtp, AACFilter& filter, std::string& config);

class LANBASE_API ADTSFilter : public detail::BasicSenderParams<AudioSinkParams>, public FramesStatistic {
public:
    typedef boost::iterator_range<const char*> Range;

    ADTSFilter();
    ADTSFilter(const ADTSFilter&) = default;
    // FramesStatistic cannot be assigned.
    ADTSFilter& operator=(const ADTSFilter&) = delete;
    virtual ~ADTSFilter();

    // Sends every whole frame; an unfinished last frame stays in the input.
    Range process(Range& input);
    void consume(Range) {}
    void handleInfo(const boost::any&) {}

    // The frame length (header included) of the header at the input's start, 0
    // when there is none; the input does not move.
    std::int16_t parseADTS(Range& input, std::string& config, bool& protectionAbsent);
    Range parseHeaderAndAdvance(Range& input, std::string& config);
    MFF::IAudioBuffer* allocateBuffer(unsigned int size, const std::string& config);
    std::string getAdditionalInfo() const override;

    virtual ILogger* chainLogger() = 0;

protected:
    ILogger* getLogger() override { return chainLogger(); }

private:
    std::string profile;
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
};

} // namespace Utility
} // namespace QRN8
