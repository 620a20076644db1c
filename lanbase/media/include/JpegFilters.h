// JPEG over RTP beyond RFC 2435: JPEG 2000 codestreams (RFC 5371 subset) and
// the header extension that carries JPEG marker segments for large images.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/range/iterator_range.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

struct RTPHeaderExtension;

// Each frame carries its own main header; packets come in codestream order
// and the marker ends a frame.
class LANBASE_API Jpeg2000OverRtpFilter {
public:
    typedef boost::iterator_range<const char*> Range;
    enum EState { S_MainHeader = 0, S_FrameData = 1, S_EndOfFrame = 2 };
    enum EMainHeaderState { MHS_NotSeen = 0, MHS_Whole = 1, MHS_Fragmented = 2 };
    static constexpr std::size_t MAX_FRAME = 20 * 1024 * 1024;

    struct PayloadHeader {
        std::uint8_t mhf = 0;
        std::uint32_t fragmentOffset = 0;
    };

    Jpeg2000OverRtpFilter();
    virtual ~Jpeg2000OverRtpFilter();

    Range process(Range& input);
    void consume(Range);
    void handleInfo(const boost::any& info);
    EState getCurrentState() const { return state; }

    virtual void notifyChain(const boost::any& info) = 0;
    virtual ILogger* chainLogger() = 0;

protected:
    void addFrameFragment(const Range& payload, unsigned int offset);
    bool checkMainHeader(const PayloadHeader& header);
    void logWithState(unsigned int level, const PayloadHeader* header, const std::string& text);
    void reset();
    void validateFrame() const;

private:
    Range finishFrame();

    EState state = S_MainHeader;
    EMainHeaderState mainHeaderState = MHS_NotSeen;
    // The marker of the packet whose payload comes next.
    bool packetMarker = false;
    std::vector<char> frame;
};

// Merges the JPEG marker segments of the RTP header extension (0xFFD8,
// 0xFFFF) into the image the RFC 2435 depacketizer rebuilt; the resolution
// cell is shared with that depacketizer.
class LANBASE_API MpJpegParser {
public:
    typedef boost::iterator_range<const char*> Range;
    static constexpr std::size_t MAX_EXTENSION = 10 * 1024 * 1024;

    MpJpegParser();
    virtual ~MpJpegParser();

    void setExtensionResolution(std::shared_ptr<std::uint32_t> cell) { resolution = std::move(cell); }
    void handleHeaderExtention(const RTPHeaderExtension& extension);
    void handleInfo(const boost::any& info);
    Range process(Range& input);
    void consume(Range);

    virtual void notifyChain(const boost::any& info) = 0;
    virtual ILogger* chainLogger() = 0;

private:
    void resetState() { buffer.clear(); }
    void sendFrame();

    std::vector<char> buffer;
    std::vector<char> image;
    std::shared_ptr<std::uint32_t> resolution;
    bool delivered = false;
};

} // namespace Utility
} // namespace QRN8
