// The interleaved channel: "$" frames read from the control connection,
// finding the next frame after damaged input, and frames sent on it.
#include "RtspSession.h"

#include <algorithm>
#include <cstring>

#include <boost/asio/post.hpp>

#include "RtspSessionShared.h"

namespace QRN8 {
namespace Utility {

using namespace RtspSessionShared;

void RTSPClient::Session::findCorrectRtspMagic() {
    const char* begin = inputBegin(m_readBuffer);
    std::size_t available = m_readBuffer.size();
    const char* magic = static_cast<const char*>(std::memchr(begin, '$', available));
    if (magic != begin) {
        m_readBuffer.consume(magic == nullptr ? available : static_cast<std::size_t>(magic - begin));
        postGeneric();
        return;
    }
    unsigned channel = static_cast<unsigned char>(begin[1]);
    bool known = std::any_of(m_tracks.begin(), m_tracks.end(),
                             [channel](const boost::shared_ptr<MediaTrack>& t) {
                                 return t->rtpChannel == static_cast<int>(channel);
                             }) ||
                 std::any_of(m_tracks.begin(), m_tracks.end(), [channel](const boost::shared_ptr<MediaTrack>& t) {
                     return t->rtpChannel >= 0 && t->rtpChannel + 1 == static_cast<int>(channel);
                 });
    if (!known) {
        m_readBuffer.consume(1);
        postGeneric();
        return;
    }
    std::size_t length =
        static_cast<std::size_t>(static_cast<unsigned char>(begin[2])) << 8 | static_cast<unsigned char>(begin[3]);
    std::size_t needed = 4 + length + 1;
    if (available < needed) {
        boost::shared_ptr<Session> self = shared_from_this();
        m_socket->async_read(
            m_readBuffer, needed - available,
            [self](const boost::system::error_code& read, std::size_t n) { self->handleReadGeneric(read, n); });
        return;
    }
    if (begin[4 + length] == '$') {
        m_restoringStream = false;
        unsigned sequence = length >= 4 ? (static_cast<unsigned>(static_cast<unsigned char>(begin[6])) << 8 |
                                           static_cast<unsigned char>(begin[7]))
                                        : 0;
        QRN8_LOG_WARNING(logger()) << "RTSP(TCP) stream restored from RTP seq = " << sequence;
        handleReadGeneric(boost::system::error_code(), 0);
        return;
    }
    m_readBuffer.consume(1);
    postGeneric();
}

void RTSPClient::Session::handleReadPacket(const boost::system::error_code& error, std::size_t) {
    if (error) {
        END_SESSION(error, nullptr);
        return;
    }
    if (m_ended)
        return;
    const char* begin = inputBegin(m_readBuffer);
    std::size_t available = m_readBuffer.size();
    unsigned channel = static_cast<unsigned char>(begin[1]);
    std::size_t length =
        static_cast<std::size_t>(static_cast<unsigned char>(begin[2])) << 8 | static_cast<unsigned char>(begin[3]);
    if (available < length + 4) {
        QRN8_LOG_WARNING(logger()) << "Invalid size was calculated. m_readBuffer = " << available
                                   << ",  packetHeader->length = " << length;
    }
    Body payload(begin + 4, begin + std::min(available, length + 4));
    MediaTrack* rtp = nullptr;
    MediaTrack* rtcp = nullptr;
    for (const auto& track : m_tracks)
        if (rtp == nullptr && track->rtpChannel == static_cast<int>(channel))
            rtp = track.get();
    if (rtp == nullptr)
        for (const auto& track : m_tracks)
            if (rtcp == nullptr && track->rtpChannel >= 0 && track->rtpChannel + 1 == static_cast<int>(channel))
                rtcp = track.get();
    if (rtp != nullptr) {
        if (payload.size() >= 4)
            rtp->lastRtpSequence = static_cast<std::uint16_t>(static_cast<unsigned char>(payload.begin()[2]) << 8 |
                                                              static_cast<unsigned char>(payload.begin()[3]));
        processRTPPacket(rtp, payload);
    } else if (rtcp != nullptr) {
        processRTCPPacket(rtcp, payload, true);
    } else {
        QRN8_LOG_DEBUG(logger()) << "Failed to find track for channel " << channel;
    }
    m_readBuffer.consume(std::min(available, length + 4));
    handleReadGeneric(boost::system::error_code(), 0);
}

void RTSPClient::Session::sendPacket(boost::shared_ptr<MediaTrack> track, std::vector<char>&& frame,
                                     boost::function<void(const boost::system::error_code&)> handler) {
    if (track->rtpChannel < 0) {
        boost::system::error_code connected;
        if (track->rtpSocket)
            track->rtpSocket->remote_endpoint(connected);
        if (!track->rtpSocket || connected) {
            boost::asio::post(m_settings->ioContext, [handler]() {
                if (handler)
                    handler(boost::asio::error::not_connected);
            });
            return;
        }
        auto bytes = std::make_shared<std::vector<char>>(std::move(frame));
        track->rtpSocket->async_send(boost::asio::buffer(*bytes),
                                     [bytes, handler](const boost::system::error_code& error, std::size_t) {
                                         if (handler)
                                             handler(error);
                                     });
        return;
    }
    writeControl(std::move(frame), [handler](const boost::system::error_code& error, std::size_t) {
        if (handler)
            handler(error);
    });
}

} // namespace Utility
} // namespace QRN8
