// Answers each RTCP datagram of an interleaved track with a receiver report
// and an SDES CNAME, written to the RTSP connection. Kept apart from the other
// RTP headers because it needs the socket types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "RtpReceptionStats.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API RTCPResponder {
public:
    RTCPResponder();

    // Hands the datagram to the statistics, then writes one interleaved frame
    // (report prefix, block, SDES) when a socket is set; the range is consumed.
    ByteRange process(ByteRange& datagram);

    void setChannel(std::uint8_t channel) { channel_ = channel; }
    void setSocket(std::shared_ptr<boost::asio::ip::tcp::socket> socket) { socket_ = std::move(socket); }
    RTPReceptionStats& stats() { return stats_; }
    const std::string& cname() const { return cname_; }
    std::uint32_t ownSsrc() const { return ssrc_; }
    // The frame built by the last process call.
    const std::vector<std::uint8_t>& lastFrame() const { return *lastFrame_; }

private:
    std::string cname_;
    std::uint32_t ssrc_;
    std::uint8_t channel_;
    std::shared_ptr<boost::asio::ip::tcp::socket> socket_;
    RTPReceptionStats stats_;
    std::shared_ptr<std::vector<std::uint8_t>> lastFrame_;
};

} // namespace Utility
} // namespace QRN8
