// RFC 6184 depacketizer: RTP payloads of an H.264 stream into an Annex B byte
// stream, every NAL unit behind 00 00 00 01, the SDP parameter sets first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/asio/streambuf.hpp>

#include "AnnexBOutput.h"
#include "ILogger.h"
#include "RtpPacketHeader.h"
#include "Sdp.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API H264OverRTPFilter {
public:
    // A device that never ends a NAL unit cannot make the output grow beyond this.
    static constexpr std::size_t MAX_OUTPUT = 10 * 1024 * 1024;

    H264OverRTPFilter();
    virtual ~H264OverRTPFilter();

    // Supplied by the chain link: the overflow is a loss of sync that the
    // following links hear of, and is logged once.
    virtual void notifyChain(const boost::any& info) = 0;
    virtual ILogger* chainLogger() = 0;

    // The value of "sprop-parameter-sets": Base64 sets separated by single commas.
    void addSpropParameterSets(const std::string& value);
    void addSdp(const std::vector<SDP::SessionDescription>& descriptions);

    ByteRange process(ByteRange& payload);
    void consume(ByteRange rest);
    void handleInfo(const boost::any& info);
    const boost::asio::streambuf& getBuffer() const { return output.buffer(); }

private:
    void appendParameterSet(const char* begin, const char* end);
    void overflow();

    AnnexBOutput output;
    bool fragmentStarted;
    bool overflowLogged;
    boost::any outOfSyncInfo_;
};

} // namespace Utility
} // namespace QRN8
