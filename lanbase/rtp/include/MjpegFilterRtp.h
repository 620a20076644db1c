// RFC 2435 depacketizer: rebuilds whole JPEG images (JFIF headers, tables,
// scan data) from the RTP payloads of a JPEG stream; beside it two byte-stream
// helpers that cut images and report their comments.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/any.hpp>

#include "ILogger.h"
#include "RtpPacketHeader.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API MJPEGFilterRTP {
public:
    // An image that grows beyond this is dropped up to the next marker.
    static constexpr std::size_t MAX_FRAME = 10 * 1024 * 1024;
    // In-band quantisation tables hold at most four 64-byte tables.
    static constexpr std::size_t MAX_TABLES = 256;

    MJPEGFilterRTP();
    MJPEGFilterRTP(const MJPEGFilterRTP&) = default;
    MJPEGFilterRTP& operator=(const MJPEGFilterRTP&) = default;
    ~MJPEGFilterRTP() = default;

    virtual void notifyChain(const boost::any& info) = 0;
    virtual ILogger* chainLogger() = 0;

    ByteRange process(ByteRange& payload);
    void consume(ByteRange) { frame.clear(); }
    void handleInfo(const boost::any& info);

    void setDefaultResolution(std::uint32_t width, std::uint32_t height) {
        defaultWidth = width;
        defaultHeight = height;
    }
    void setDimensionsFromTypeSpecificFlag(bool on) { dimensionsFromTypeSpecific = on; }
    void setExtensionResolution(std::shared_ptr<std::uint32_t> value) { extensionResolution = std::move(value); }

private:
    const char* generateJPEGHeader(const char* begin, const char* end);
    void dropInternalBuffer();

    std::int32_t markerState;
    bool offsetMismatchLogged;
    std::vector<unsigned char> frame;
    std::uint32_t scanBytes;
    bool dropping;
    bool dimensionsFromTypeSpecific;
    std::uint32_t defaultWidth;
    std::uint32_t defaultHeight;
    std::shared_ptr<std::uint32_t> extensionResolution;
    std::shared_ptr<std::uint32_t> firstDimensionSum;
    // The frame under assembly began with its offset-0 fragment.
    bool frameStarted;
    // The last in-band tables seen for each Q of 128 and above.
    std::shared_ptr<std::array<std::vector<unsigned char>, 128>> cachedTables;
    bool overflowLogged;
    boost::any keyFrameInfo_;
};

// Cuts one image (SOI to EOI) out of a JPEG byte stream.
class LANBASE_API MJPEGFilter {
public:
    virtual void notifyChain(const boost::any& info) = 0;
    ByteRange process(ByteRange& input);
    void consume(ByteRange) {}
    void handleInfo(const boost::any&) {}
};

// Reports the comment segments before an image's scan to the chain.
class LANBASE_API JpegCommentParser {
public:
    virtual void notifyChain(const boost::any& info) = 0;
    ByteRange process(ByteRange& input);
    void consume(ByteRange) {}
    void handleInfo(const boost::any&) {}
};

} // namespace Utility
} // namespace QRN8
