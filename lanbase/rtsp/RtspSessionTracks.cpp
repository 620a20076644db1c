// Tracks from the SDP, their SETUP and transports (interleaved, UDP,
// multicast), and their RTP and RTCP.
#include "RtspSession.h"

#include <algorithm>

#include <boost/asio/ip/multicast.hpp>

#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "HttpMessages.h"
#include "RtpFilter.h"
#include "RtspCommon.h"
#include "RtspConstants.h"
#include "RtspSessionShared.h"
#include "StreamParsersDynamic.h"
#include "Url.h"

namespace QRN8 {
namespace Utility {

namespace {

// No UDP payload is larger than this. A buffer that starts at 4096 bytes gets here in four
// doublings: 8192, 16384, 32768, 65536.
const std::size_t MAX_UDP_BUFFER = 64 * 1024;
// Limits how many sockets openSockets tries, and so how many rejected ones it holds open at a
// time.
const int MAX_PORT_ATTEMPTS = 64;
// The framework code a session ends with on an RTCP BYE.
const long RTCP_GOODBYE = 264;

} // namespace

using namespace RtspSessionShared;

// Tracks -------------------------------------------------------------------------

void RTSPClient::Session::initializeTracksFromSDP() {
    // Works from m_sdp, which handleDescribeRequest has just filled. Failures are logged here and
    // show to that caller as an empty m_tracks.
    std::vector<SDP::MediaTrack> tracks;
    if (!SDP::getMediaTracksFromSDP(m_sdp, tracks)) {
        QRN8_LOG_ERROR(logger()) << "Failed to process SDP.";
        return;
    }
    bool video = false;
    bool audio = false;
    for (const SDP::MediaTrack& track : tracks) {
        // Stops once a video or audio track has been added. A track of another kind, taken by the
        // custom initializer, does not count towards the limit.
        if (m_settings->setupOnlyOneTrack && (video || audio))
            break;
        // An expired pointer means the track was not added. For an added one m_tracks holds the
        // owning reference, so the weak pointer is still good here.
        if (!initializeMediaTrack(track).expired()) {
            video = video || track.media == "video";
            audio = audio || track.media == "audio";
        } else {
            QRN8_LOG_WARNING(logger()) << "Following track is not used: " << track.media << "/"
                                       << track.format.encodingName << ".";
        }
    }
    // Sink parameters show that the owner wants this kind of media. Its absence is logged, yet the
    // session goes on with the tracks it has.
    if (m_settings->videoSinkParams && !video) {
        QRN8_LOG_ERROR(logger()) << "Not video track was initialized";
    }
    if (m_settings->audioSinkParams && !audio) {
        QRN8_LOG_ERROR(logger()) << "Not audio track was initialized";
    }
}

// Used when there is no usable session description, just media sections. As with the SDP variant,
// failure leaves m_tracks without new entries, which the caller checks.
void RTSPClient::Session::initializeTracksFromMediaDescription(const std::vector<SDP::MediaDescription>& descriptions) {
    std::vector<SDP::MediaTrack> tracks;
    if (!SDP::getMediaTracksFromMediaDescription(descriptions, tracks)) {
        QRN8_LOG_ERROR(logger()) << "Failed to process media descriptions.";
        return;
    }
    for (const SDP::MediaTrack& track : tracks)
        initializeMediaTrack(track);
}

// The custom initializer comes first; if there is none, or it returns false, the built-in video or
// audio chain is tried, provided sink parameters for that kind are set. The returned pointer is
// empty if the track was not added.
boost::weak_ptr<RTSPClient::MediaTrack> RTSPClient::Session::initializeMediaTrack(const SDP::MediaTrack& track) {
    TrackInitializer initializer(track, m_settings);
    if (m_settings->trackInitializer) {
        // The initializer fills the filter chain in place. Returning false hands the track on to
        // the built-in path rather than rejecting it.
        if (m_settings->trackInitializer(track, initializer.filter())) {
            QRN8_LOG_INFO(logger()) << "Set up with custom track initializer. Track: "
                                    << asio::targetToDisplay(track.control);
            return addTrack(std::move(initializer));
        }
        QRN8_LOG_WARNING(logger()) << "Custom track initializer failed";
        // The codec path starts from an empty chain.
        initializer.filter().reset();
    }
    if (track.media == SDP::VIDEO_MEDIA_DESCRIPTION && m_settings->videoSinkParams) {
        QRN8_LOG_INFO(logger()) << "Setting up video track: " << asio::targetToDisplay(track.control);
        if (initializeVideoFilter(track, initializer.filter(), VideoSinkVariant(*m_settings->videoSinkParams),
                                  m_settings->videoStatisticCallback, logger()))
            return addTrack(std::move(initializer));
        QRN8_LOG_ERROR(logger()) << "Unknown codec " << track.format.encodingName << " in track "
                                 << asio::targetToDisplay(track.control);
        return boost::weak_ptr<MediaTrack>();
    }
    if (track.media == SDP::AUDIO_MEDIA_DESCRIPTION && m_settings->audioSinkParams) {
        QRN8_LOG_INFO(logger()) << "Setting up audio track: " << asio::targetToDisplay(track.control);
        if (initializeAudioFilter(track, initializer.filter(), AudioSinkVariant(*m_settings->audioSinkParams)))
            return addTrack(std::move(initializer));
        QRN8_LOG_ERROR(logger()) << "Unknown codec " << track.format.encodingName << " in track "
                                 << asio::targetToDisplay(track.control);
        return boost::weak_ptr<MediaTrack>();
    }
    // Nothing could fill the chain; said here, since a track added by the
    // owner passes no other line.
    QRN8_LOG_WARNING(logger()) << "No track initializer and no " << track.media
                               << " sink parameters, track not set up: " << track.media << "/"
                               << track.format.encodingName << " " << asio::targetToDisplay(track.control);
    return boost::weak_ptr<MediaTrack>();
}

// Takes the track out of the initializer and makes m_tracks its owner. A chain without an
// RTPFilter is still accepted, but logged, because its reception statistics then get no data from
// the filter.
boost::weak_ptr<RTSPClient::MediaTrack> RTSPClient::Session::addTrack(TrackInitializer&& initializer) {
    boost::shared_ptr<MediaTrack> track = std::move(initializer.m_track);
    if (!track)
        return boost::weak_ptr<MediaTrack>();
    if (RTPFilter* rtp = track->filter.findFilter<RTPFilter>()) {
        // The filter gets the address of a member of the track. That address holds because the
        // track is on the heap: moving or copying the shared pointer does not move the object.
        rtp->setReceptionStats(&track->stats);
        if (!rtp->timeStampGenerator()) {
            // A plain pointer on purpose of lifetime: the chain belongs to the track, so a shared
            // pointer captured here would make the track own itself and never be freed. A
            // generator that is already set is kept.
            RTPReceptionStats* stats = &track->stats;
            rtp->setTimeStampGenerator([stats](std::uint32_t rtpTime) { return stats->handleRtpTime(rtpTime); });
        }
    } else {
        QRN8_LOG_ERROR(logger()) << "Could not set statistics collection for track: "
                                 << asio::targetToDisplay(track->control);
    }
    m_tracks.push_back(track);
    return track;
}

// SETUP --------------------------------------------------------------------------

bool RTSPClient::Session::setupNextTrack(const CallerHandler& handler) {
    // Tracks are set up one at a time, in list order: this sends the SETUP for the first one
    // without the setUp mark, and handleSetupRequest calls back here after a good reply. True
    // means that a request was posted.
    auto next = std::find_if(m_tracks.begin(), m_tracks.end(),
                             [](const boost::shared_ptr<MediaTrack>& track) { return !track->setUp; });
    // All tracks are ready, so the run moves on to the next step; if there is none, success is
    // reported here.
    if (next == m_tracks.end()) {
        if (!nextDefaultStep(handler, http::HttpHeaders()))
            postStepResult(handler, boost::system::error_code(), StepResult());
        return false;
    }
    boost::shared_ptr<MediaTrack> track = *next;
    RequestPtr request = makeRequest(http::RTSP_METHOD_SETUP, &Session::handleSetupRequest, handler);
    request->track = track;
    // An absolute control URL is used as it stands, an http one just when RTSP itself travels over
    // HTTP. Anything else is joined to m_url, which may be the Content-Base from DESCRIBE.
    if ((m_transport == RTSP_OVER_HTTP || m_transport == RTSP_OVER_HTTPS) && isHttpUrl(track->control))
        request->uri = track->control;
    else if (isRtspUrl(track->control))
        request->uri = track->control;
    else
        joinUrl(request->uri, m_url, track->control);
    std::string transport;
    if (m_transport == UDP) {
        // The sockets have to be bound before the request is sent, because the header names their
        // ports, for example client_port=50000-50001.
        if (!openSockets(*track)) {
            END_SESSION(boost::asio::error::address_in_use, nullptr);
            return false;
        }
        transport = "RTP/AVP;unicast;client_port=" + std::to_string(track->rtpSocket->local_endpoint().port()) + "-" +
                    std::to_string(track->rtcpSocket->local_endpoint().port());
    } else if (m_transport == MULTICAST) {
        transport = "RTP/AVP;multicast";
    } else {
        // Channels travel in one byte; 255 is never asked for.
        if (m_nextInterleavedChannel + 1 > 254) {
            QRN8_LOG_ERROR(logger()) << "No interleaved channel pair left for track "
                                     << asio::targetToDisplay(track->control);
            processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
            return false;
        }
        // RTP takes the first channel of the pair and RTCP the second. With the counter at 2 this
        // asks for 2-3 and leaves 4 for the next track. At 252 the pair 252-253 still passes the
        // check above; at 254 it is refused, as 255 exceeds the limit. The HTTP tunnels take this
        // branch too.
        transport = "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(m_nextInterleavedChannel) + "-" +
                    std::to_string(m_nextInterleavedChannel + 1);
        m_nextInterleavedChannel += 2;
    }
    request->headers.headers().emplace(http::HTTP_HEADER_TRANSPORT, transport);
    // A size of 0 means that no Blocksize header is sent.
    if (m_settings->blocksizeForSetupStep != 0)
        request->headers.headers().emplace(http::RTSP_HEADER_BLOCKSIZE,
                                           std::to_string(m_settings->blocksizeForSetupStep));
    m_stepsAwaited = 1;
    postRequest(request);
    return true;
}

// A read loop for one UDP socket. The object is its own completion handler: receive() hands a copy
// of it to the socket, and that copy starts the next read. The shared session pointer in the
// pending copy keeps the session, and through it the track with its buffer and socket, alive. The
// loop stops on an error or once the session has ended.
struct RTSPClient::Session::UdpReadHandler {
    typedef void (Session::*Handler)(MediaTrack*, Body, bool);

    UdpReadHandler(boost::shared_ptr<Session> session, Handler handler, MediaTrack* track, std::vector<char>* buffer,
                   boost::asio::ip::udp::socket* socket, const boost::asio::ip::udp::endpoint& server, bool open,
                   bool unicast)
        : session(std::move(session)), handler(handler), track(track), buffer(buffer), socket(socket),
          sender(std::make_shared<boost::asio::ip::udp::endpoint>()), server(server.address()), unicast(unicast) {
        boost::system::error_code error;
        auto local = socket->local_endpoint(error);
        // A datagram sent from this port first lets many address translators and firewalls admit
        // the server's packets to it. It is skipped when the server port is unknown or the
        // socket's local address is the server's own. A failed send is ignored, since media may
        // arrive all the same.
        if (open && server.port() != 0 && (error || local.address() != server.address())) {
            static const unsigned char opening[4] = {0xCE, 0xFA, 0xED, 0xFE};
            boost::system::error_code ignored;
            socket->send_to(boost::asio::buffer(opening), server, 0, ignored);
        }
    }

    // With MSG_TRUNC Linux reports the full length of a datagram even when the buffer was too
    // short. The size check in operator() depends on that; without the flag n could not exceed the
    // buffer size.
    void receive() { socket->async_receive_from(boost::asio::buffer(*buffer), *sender, MSG_TRUNC, *this); }

    void operator()(const boost::system::error_code& error, std::size_t n) {
        // On UDP this reports that an earlier datagram sent from this socket found no listener at
        // its port. It says nothing about later packets, so reading goes on.
        if (error == boost::asio::error::connection_refused) {
            receive();
            return;
        }
        // Closing the sockets in endSession also brings the pending reads here, with
        // operation_aborted; that second endSession call returns at once because m_ended is set.
        if (error) {
            session->endSession(error, __FILE__, __LINE__, "QRN8::Utility::UDPReadHandler::operator()", nullptr);
            return;
        }
        // With a buffer of 4096 bytes and a datagram of 6000, n is 6000, the packet is dropped and
        // the buffer grows to 8192. Resizing is possible here because no read is pending on the
        // buffer.
        if (n > buffer->size()) {
            // Cut short: lost; the next one of that size fits.
            buffer->resize(std::min(buffer->size() * 2, MAX_UDP_BUFFER));
            receive();
            return;
        }
        // The address alone is compared, so a unicast server may send from a port other than the
        // one it announced.
        bool fromServer = sender->address() == server;
        // Unicast media comes from the server only.
        if (n > 0 && (!unicast || fromServer))
            (session.get()->*handler)(track, Body(buffer->data(), buffer->data() + n), fromServer);
        // The packet handler may have ended the session, for example on a goodbye, and the socket
        // is then closed. An empty datagram is not handed on but does not stop the loop.
        if (!session->m_ended)
            receive();
    }

    boost::shared_ptr<Session> session;
    Handler handler;
    // Plain pointers to the track and its members, valid while the session held above keeps the
    // track in m_tracks.
    MediaTrack* track;
    std::vector<char>* buffer;
    boost::asio::ip::udp::socket* socket;
    // Shared, because the socket writes the sender's address through the pointer given to the
    // read, while the handler that looks at it afterwards is a copy of this object.
    std::shared_ptr<boost::asio::ip::udp::endpoint> sender;
    boost::asio::ip::address server;
    bool unicast;
};

// The first id is kept for the whole session; once one is set, later replies are accepted without
// looking at their Session header. Parsing goes into locals, so a bad header leaves both members
// as they were. The time-out taken here later sets the keep-alive period.
bool RTSPClient::Session::adoptSessionId(const RequestData& request) {
    if (!m_sessionId.empty())
        return true;
    int timeout = m_sessionTimeout;
    std::string id;
    if (!http::parseSessionHeader(request.responseHeaders.get(http::HTTP_HEADER_SESSION), id, timeout))
        return false;
    m_sessionId = id;
    m_sessionTimeout = timeout;
    return true;
}

// Checks the reply, opens the transport the server chose, and goes on to the next track. A failure
// up to that point goes through processDefaultStepError, which stops the sequence.
void RTSPClient::Session::handleSetupRequest(const boost::system::error_code& error, RequestPtr request, Body) {
    m_stepsAwaited = 0;
    // Comes before the error check because a waiting teardown has to finish whether this SETUP
    // worked or not.
    if (m_teardownAfterSetup) {
        finishDeferredTeardown(error, request);
        return;
    }
    if (error) {
        processDefaultStepError(error, request);
        return;
    }
    boost::shared_ptr<MediaTrack> track = request->track;
    if (!adoptSessionId(*request)) {
        QRN8_LOG_ERROR(logger()) << "SETUP reply without a usable Session header";
        processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
        return;
    }
    // -1 stands for a value the reply did not give; the branches below choose the transport from
    // that.
    int channel = -1;
    int clientPort = -1;
    int serverPort = -1;
    boost::optional<unsigned int> ssrc;
    boost::optional<std::string> destination;
    const std::string& transportHeader = request->responseHeaders.get(http::HTTP_HEADER_TRANSPORT);
    if (transportHeader.empty() ||
        !http::parseTransportHeaderEx(transportHeader, channel, clientPort, ssrc, destination, serverPort, logger())) {
        QRN8_LOG_ERROR(logger()) << "SETUP reply without a usable Transport header";
        processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
        return;
    }
    // The server may answer with other channels than the ones asked for, so the pair is checked
    // against the other tracks. Two pairs overlap when their first channels differ by at most 1:
    // if another track holds 2-3, then 1, 2 and 3 are refused while 0 and 4 are free.
    if (channel >= 0) {
        bool taken = std::any_of(m_tracks.begin(), m_tracks.end(), [&](const boost::shared_ptr<MediaTrack>& other) {
            return other != track && other->rtpChannel >= 0 &&
                   (other->rtpChannel == channel || other->rtpChannel + 1 == channel ||
                    other->rtpChannel == channel + 1);
        });
        // RTCP uses channel + 1, which must fit in one byte, so 254 is the highest usable RTP
        // channel.
        if (channel > 254 || taken) {
            QRN8_LOG_ERROR(logger()) << "Unusable interleaved channel " << channel << " for track "
                                     << asio::targetToDisplay(track->control);
            processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
            return;
        }
    }
    // Takes effect just when the setting is on and the reply names a source; otherwise the filter
    // keeps the state it has.
    if (m_settings->validateSsrc && ssrc) {
        if (RTPFilter* rtp = track->filter.findFilter<RTPFilter>()) {
            rtp->synchronizationSource(*ssrc);
            rtp->setInitEmptySsrc(m_settings->initEmptySsrc);
        }
    }
    // Without this mark the setupNextTrack call at the end would pick the same track again.
    track->setUp = true;
    // A tunnel keeps its transport whatever the reply says, and gets no report timer below.
    bool tunnel = m_transport == RTSP_OVER_HTTP || m_transport == RTSP_OVER_HTTPS;
    try {
        if (tunnel) {
            if (channel >= 0)
                track->rtpChannel = channel;
        } else if (channel >= 0) {
            track->rtpChannel = channel;
            // The reply decides, not the request: m_transport follows it, so a server that answers
            // a UDP request with channels gets interleaved requests for the remaining tracks.
            m_transport = TCP;
        } else if (clientPort < 0 && destination) {
            m_transport = MULTICAST;
            // Throws if the destination is not a literal address. This and the throwing socket
            // calls below end in the catch block, so a bad reply fails the step instead of leaving
            // the io context's handler.
            boost::asio::ip::address group = boost::asio::ip::make_address(*destination);
            auto family = group.is_v4() ? boost::asio::ip::udp::v4() : boost::asio::ip::udp::v6();
            unsigned short port = static_cast<unsigned short>(serverPort);
            track->serverAddress = group;
            if (track->receives()) {
                track->rtpSocket.reset(new boost::asio::ip::udp::socket(m_settings->ioContext));
                track->rtpSocket->open(family);
                // Has to be set before bind, or a second receiver of the same group and port on
                // this machine could not bind.
                track->rtpSocket->set_option(boost::asio::socket_base::reuse_address(true));
                track->rtpSocket->bind(boost::asio::ip::udp::endpoint(
                    group.is_v4() ? boost::asio::ip::address(boost::asio::ip::address_v4::any())
                                  : boost::asio::ip::address(boost::asio::ip::address_v6::any()),
                    port));
                // The IPv4 group is joined on the interface that carries the RTSP connection; for
                // IPv6 the scope id in the group address selects the interface.
                if (group.is_v4())
                    track->rtpSocket->set_option(
                        boost::asio::ip::multicast::join_group(group.to_v4(), m_socket->local_address()));
                else
                    track->rtpSocket->set_option(
                        boost::asio::ip::multicast::join_group(group.to_v6(), group.to_v6().scope_id()));
                if (m_settings->udpReceiveBufferSize != 0)
                    track->rtpSocket->set_option(boost::asio::socket_base::receive_buffer_size(
                        static_cast<int>(m_settings->udpReceiveBufferSize)));
                // The read handler reads into this vector at its current size, so it must be sized
                // before the first receive(). The handler enlarges it when a longer datagram
                // arrives.
                track->rtpBuffer.resize(4096);
                UdpReadHandler(shared_from_this(), &Session::processRTPPacketFrom, track.get(), &track->rtpBuffer,
                               track->rtpSocket.get(), boost::asio::ip::udp::endpoint(group, port), true, false)
                    .receive();
            }
            track->rtcpSocket.reset(new boost::asio::ip::udp::socket(m_settings->ioContext));
            track->rtcpSocket->open(family);
            // RTCP uses the port after the RTP port.
            boost::asio::ip::udp::endpoint rtcp(group, static_cast<unsigned short>(port + 1));
            track->rtcpSocket->connect(rtcp);
            track->rtcpBuffer.resize(4096);
            UdpReadHandler(shared_from_this(), &Session::processRTCPPacket, track.get(), &track->rtcpBuffer,
                           track->rtcpSocket.get(), rtcp, true, false)
                .receive();
        } else {
            m_transport = UDP;
            // Unicast media is expected from the host at the other end of the RTSP connection, and
            // the read handlers drop datagrams from other addresses.
            boost::asio::ip::address server = m_socket->remote_endpoint().address();
            track->serverAddress = server;
            // Both sockets already exist if this SETUP asked for UDP; they are opened here when
            // the transport was not UDP until this reply.
            if (!track->rtpSocket || !track->rtcpSocket) {
                if (!openSockets(*track)) {
                    processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
                    return;
                }
            }
            // Without a server port the track only receives.
            bool hasPort = serverPort > 0 && serverPort < 65535;
            // 65535 does not count as a port because RTCP needs the one after it. A server port of
            // 5000 gives the endpoints 5000 and 5001; without a usable one both are 0 and no
            // opening datagram is sent.
            boost::asio::ip::udp::endpoint rtpEndpoint(server, hasPort ? static_cast<unsigned short>(serverPort) : 0);
            boost::asio::ip::udp::endpoint rtcpEndpoint(server,
                                                        hasPort ? static_cast<unsigned short>(serverPort + 1) : 0);
            if (hasPort) {
                boost::system::error_code connected;
                // Connecting gives sendRTCPPacket its destination. A failure is just logged: that
                // method then finds no remote endpoint and sends nothing, while reception goes on.
                track->rtcpSocket->connect(rtcpEndpoint, connected);
                if (connected) {
                    QRN8_LOG_WARNING(logger()) << "Cannot connect to RTCP/UDP socket with code: " << connected.value()
                                               << ". " << connected.message();
                }
                // RTP is connected just for a track that sends. A connected UDP socket takes
                // datagrams from that one address and port, so a receiving track stays open to
                // other ports of the server.
                if (track->sends()) {
                    track->rtpSocket->connect(rtpEndpoint, connected);
                    if (connected) {
                        QRN8_LOG_WARNING(logger())
                            << "Cannot connect to RTP/UDP socket with code: " << connected.value() << ". "
                            << connected.message();
                    }
                }
            }
            if (m_settings->udpReceiveBufferSize != 0 && track->receives())
                track->rtpSocket->set_option(
                    boost::asio::socket_base::receive_buffer_size(static_cast<int>(m_settings->udpReceiveBufferSize)));
            track->rtpBuffer.resize(4096);
            track->rtcpBuffer.resize(4096);
            // The temporary handler can go out of scope at once, since receive() passes a copy of
            // it to the pending read.
            UdpReadHandler(shared_from_this(), &Session::processRTPPacketFrom, track.get(), &track->rtpBuffer,
                           track->rtpSocket.get(), rtpEndpoint, hasPort && track->receives(), true)
                .receive();
            UdpReadHandler(shared_from_this(), &Session::processRTCPPacket, track.get(), &track->rtcpBuffer,
                           track->rtcpSocket.get(), rtcpEndpoint, hasPort, true)
                .receive();
        }
    } catch (const boost::system::system_error& failure) {
        QRN8_LOG_ERROR(logger()) << "Failed to set UDP socket parameters: " << failure.what() << ". "
                                 << failure.code().category().name() << ":" << failure.code().value();
        processDefaultStepError(failure.code(), request);
        return;
    }
    if (!tunnel) {
        MediaTrack* reported = track.get();
        // The timer belongs to the track and the track to the session, so a shared pointer in its
        // action would keep the session alive through itself. The plain track pointer is used just
        // while the lock holds the session.
        boost::weak_ptr<Session> weak = shared_from_this();
        track->rtcpTimer.start(m_settings->rtcpReportPeriod, PeriodicTimer::Action([weak, reported]() {
                                   if (boost::shared_ptr<Session> self = weak.lock())
                                       self->sendReceiverReport(*reported);
                               }));
    }
    setupNextTrack(request->handler);
}

// Finds an even RTP port with the next odd one free for RTCP, letting the system propose the even
// one. The track is changed just on success. If the system proposes 50001, it is rejected as odd;
// 50002 with 50003 in use is rejected as a pair; 50004 with 50005 free is taken.
bool RTSPClient::Session::openSockets(MediaTrack& track) {
    // Rejected sockets stay open until the search is over, because a closed one would free its
    // port and the system could propose it again.
    std::vector<std::unique_ptr<boost::asio::ip::udp::socket>> rejected;
    auto closeRejected = [&rejected]() {
        boost::system::error_code ignored;
        for (auto& socket : rejected)
            socket->close(ignored);
    };
    try {
        for (int attempt = 0; attempt < MAX_PORT_ATTEMPTS; ++attempt) {
            std::unique_ptr<boost::asio::ip::udp::socket> rtp(new boost::asio::ip::udp::socket(m_settings->ioContext));
            rtp->open(boost::asio::ip::udp::v4());
            rtp->bind(boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::any(), 0));
            unsigned short port = rtp->local_endpoint().port();
            // 65534 is passed over as well, so the RTCP port stays below 65535.
            if (port % 2 != 0 || port == 65534) {
                rejected.push_back(std::move(rtp));
                continue;
            }
            std::unique_ptr<boost::asio::ip::udp::socket> rtcp(new boost::asio::ip::udp::socket(m_settings->ioContext));
            rtcp->open(boost::asio::ip::udp::v4());
            // The error-code form turns a busy neighbour port into another attempt. The other
            // calls throw, which ends the search in the catch block.
            boost::system::error_code bound;
            rtcp->bind(boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::any(),
                                                      static_cast<unsigned short>(port + 1)),
                       bound);
            if (bound) {
                rejected.push_back(std::move(rtp));
                rejected.push_back(std::move(rtcp));
                continue;
            }
            track.rtpSocket = std::move(rtp);
            track.rtcpSocket = std::move(rtcp);
            closeRejected();
            return true;
        }
        QRN8_LOG_ERROR(logger()) << "Error preparing UDP sockets: no even/odd port pair in " << MAX_PORT_ATTEMPTS
                                 << " attempts. " << errorText(boost::asio::error::address_in_use);
    } catch (const boost::system::system_error& failure) {
        QRN8_LOG_ERROR(logger()) << "Error preparing UDP sockets: " << failure.what() << ". "
                                 << failure.code().category().name() << ":" << failure.code().value();
    }
    closeRejected();
    return false;
}

// RTP and RTCP ---------------------------------------------------------------------

void RTSPClient::Session::processRTPPacketFrom(MediaTrack* track, Body packet, bool) {
    // Gives processRTPPacket the signature UdpReadHandler calls. The sender flag is not needed, as
    // the handler has already dropped foreign packets on unicast.
    processRTPPacket(track, packet);
}

void RTSPClient::Session::processRTPPacket(MediaTrack* track, Body packet) {
    if (m_settings->useRtpReorderer) {
        // One incoming packet can release none, one or several, and those released go through the
        // filter chain in the order the reorderer returns them.
        for (const auto& due : track->reorderer.process(packet)) {
            Body range(due->data(), due->data() + due->size());
            track->filter.filter(range);
        }
    } else {
        Body range = packet;
        track->filter.filter(range);
    }
    // Restarted for each arriving packet, even if the reorderer held it back, since its arrival
    // shows that the stream is alive. Setting a new expiry cancels the previous wait, whose
    // handler sees an error and returns.
    startTrackTimer(track->rtpTimer, m_settings->trackRtpTimeout(track->control), "rtp timeout");
}

// Feeds the track's statistics, then either ends the session on a goodbye or answers with a
// receiver report at once, in addition to the periodic reports.
void RTSPClient::Session::processRTCPPacket(MediaTrack* track, Body packet, bool fromServer) {
    // Reports of other group members neither feed the statistics nor end the
    // session with a goodbye.
    if (!fromServer)
        return;
    std::size_t before = packet.size();
    ByteRange range(packet.begin(), packet.end());
    // The size left in range after a failure shows in the log how far processing got. A bad packet
    // does not end the session, and the report below is still sent.
    if (!track->stats.processSRPacket(range)) {
        QRN8_LOG_ERROR(logger()) << "processSRPacket returns false, data size before = " << before
                                 << ", after = " << range.size();
    }
    if (track->stats.getGoodbyeStatus()) {
        END_SESSION(makeErrorCode(RTCP_GOODBYE), "Received RTCP BYE packet.");
        return;
    }
    sendReceiverReport(*track);
}

// The parts are appended to one buffer in the order a compound RTCP packet needs: the report
// first, then the SDES item with the CNAME. Called both from the track's timer and after an
// incoming report.
void RTSPClient::Session::sendReceiverReport(MediaTrack& track) {
    std::vector<std::uint8_t> packet;
    generateReportPrefix(packet, track.ssrc);
    generateReportBlock(packet, track.stats);
    generateSDES(packet, m_settings->rtcpCname, track.ssrc);
    sendRTCPPacket(track, packet);
}

// Picks the way by what SETUP left in the track: an interleaved channel sends over the RTSP
// connection, otherwise the RTCP socket is used.
void RTSPClient::Session::sendRTCPPacket(MediaTrack& track, const std::vector<std::uint8_t>& packet) {
    if (track.rtpChannel >= 0) {
        if (m_transport == RTSP_OVER_HTTP || m_transport == RTSP_OVER_HTTPS || m_ended)
            return;
        std::vector<char> frame;
        frame.reserve(packet.size() + 4);
        // Interleaved framing: a dollar sign, the channel, the length in two bytes with the high
        // one first, then the packet. 300 bytes for a track with rtpChannel 2 give channel 3 and
        // the length bytes 0x01 0x2C.
        frame.push_back('$');
        frame.push_back(static_cast<char>((track.rtpChannel + 1) & 0xFF));
        frame.push_back(static_cast<char>((packet.size() >> 8) & 0xFF));
        frame.push_back(static_cast<char>(packet.size() & 0xFF));
        frame.insert(frame.end(), packet.begin(), packet.end());
        writeControl(std::move(frame), ISocket::IoHandler());
    } else if (track.rtcpSocket) {
        boost::system::error_code error;
        // Tests whether the socket is connected, as async_send has no other destination. A track
        // without a server port ends here silently.
        track.rtcpSocket->remote_endpoint(error);
        if (error)
            return;
        // The send finishes after this method has returned, so the bytes are copied to shared
        // storage that the completion handler keeps until then.
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(packet);
        track.rtcpSocket->async_send(boost::asio::buffer(*bytes),
                                     [bytes](const boost::system::error_code&, std::size_t) {});
    } else {
        QRN8_LOG_ERROR(logger()) << "RTCP socket is not valid.";
    }
}

} // namespace Utility
} // namespace QRN8
