#include "RTCPResponder.h"

#include <unistd.h>

#include <boost/asio/write.hpp>

#include "Utility.h"

namespace QRN8 {
namespace Utility {

namespace {

std::string localHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return std::string();
    return name;
}

} // namespace

RTCPResponder::RTCPResponder()
    : cname_(localHostName()), ssrc_(generateRandom32()), channel_(0),
      lastFrame_(std::make_shared<std::vector<std::uint8_t>>()) {}

ByteRange RTCPResponder::process(ByteRange& datagram) {
    stats_.processSRPacket(datagram);
    auto frame = std::make_shared<std::vector<std::uint8_t>>();
    frame->push_back(0x24);
    frame->push_back(channel_);
    frame->push_back(0);
    frame->push_back(0);
    generateReportPrefix(*frame, ssrc_);
    generateReportBlock(*frame, stats_);
    generateSDES(*frame, cname_, ssrc_);
    std::size_t length = frame->size() - 4;
    (*frame)[2] = static_cast<std::uint8_t>(length >> 8);
    (*frame)[3] = static_cast<std::uint8_t>(length);
    stats_.reset();
    lastFrame_ = frame;
    if (socket_)
        boost::asio::async_write(*socket_, boost::asio::buffer(*frame),
                                 [frame](const boost::system::error_code&, std::size_t) {});
    return ByteRange(datagram.end(), datagram.end());
}

} // namespace Utility
} // namespace QRN8
