// The one live conversation of an RTSPClient: control connection, request
// queue, reader, default steps, tracks and their RTP and RTCP.
#pragma once

#include <deque>
#include <list>

#include <boost/enable_shared_from_this.hpp>

#include "HttpAuthorizer.h"
#include "HttpHeadGrammar.h"
#include "RTSPClient.h"
#include "RTSPoverHTTP.h"

namespace QRN8 {
namespace Utility {

struct RTSPClient::RequestData {
    explicit RequestData(boost::asio::io_context& context) : timer(context) {}

    Request::ResponseHandler responseHandler = nullptr;
    std::string method;
    std::string uri;
    std::string version;
    http::HttpHeaders headers;
    std::uint32_t cseq = 0;
    boost::shared_ptr<MediaTrack> track;
    StatusLine statusLine;
    http::HttpHeaders responseHeaders;
    std::uint32_t contentLength = 0;
    boost::asio::streambuf requestText;
    Request::CallerHandler handler{boost::none};
    boost::asio::deadline_timer timer;
    int authorisationRepeats = 0;
};

// Period of keep-alive requests for a session time-out in seconds (above 0):
// half of a short one, else the time-out less the slack; at least 1 s.
boost::posix_time::time_duration keepAlivePeriod(int sessionTimeout, boost::posix_time::time_duration slack);

class RTSPClient::Session : public boost::enable_shared_from_this<RTSPClient::Session>, boost::noncopyable {
public:
    typedef Request::CallerHandler CallerHandler;
    typedef boost::shared_ptr<RequestData> RequestPtr;

    Session(const std::shared_ptr<Settings>& settings, SessionHandler handler, const std::string& url, int steps,
            const std::string& user, const std::string& password, bool digestOnly);
    ~Session();

    void connect(const boost::asio::ip::tcp::endpoint& endpoint, ISocket* socket);
    void postRequest(RequestPtr request);
    // Logs an error with the place of the caller (END_SESSION gives it).
    // The client and the sinks its owner gave are gone: the tracks' last
    // frames are dropped, not delivered.
    void forgetSinks() { m_sinksGone = true; }
    void endSession(const boost::system::error_code& error, const char* file, int line, const char* function,
                    const char* reason);

    void runDefaultSteps(int steps, StepHandler handler, const http::HttpHeaders& playHeaders);
    void sendPauseRequest(RequestHandler handler);
    void sendTeardownRequest(const boost::system::error_code& reason);
    void sendPacket(boost::shared_ptr<MediaTrack> track, std::vector<char>&& frame,
                    boost::function<void(const boost::system::error_code&)> handler);

    boost::weak_ptr<MediaTrack> addTrack(TrackInitializer&& initializer);
    boost::weak_ptr<MediaTrack> initializeMediaTrack(const SDP::MediaTrack& track);

    void handleUserRequest(const boost::system::error_code& error, RequestPtr request, Body body);
    void handlePauseRequest(const boost::system::error_code& error, RequestPtr request, Body body);

    const std::shared_ptr<Settings>& settings() const { return m_settings; }

private:
    friend class RTSPClient;
    struct UdpReadHandler;

    static constexpr std::size_t MAX_RESPONSE_HEAD = 64 * 1024;

    ILogger* logger() const { return m_settings->logger.get(); }
    void handleConnect(const boost::system::error_code& error);
    void handleTunnel(const boost::system::error_code& error);
    void connectionReady();
    void startRequestTimer(RequestPtr request);
    void handleRequestTimeout(const boost::system::error_code& error, RequestPtr request);
    void handlePostRequest(const boost::system::error_code& error, std::size_t bytes);
    void callRequestHandler(const boost::system::error_code& error, RequestPtr request, Body body);
    void writeControl(std::vector<char>&& bytes, ISocket::IoHandler done);
    void writeNext();

    // Reading (responses and interleaved frames).
    void handleReadGeneric(const boost::system::error_code& error, std::size_t bytes);
    void handleReadResponse(const boost::system::error_code& error, std::size_t bytes);
    void processRTSPMessage(const boost::system::error_code& error, RequestPtr request);
    void findCorrectRtspMagic();
    void handleReadPacket(const boost::system::error_code& error, std::size_t bytes);
    void postGeneric();

    // Default steps.
    bool nextDefaultStep(const CallerHandler& handler, const http::HttpHeaders& playHeaders);
    void processDefaultStepError(const boost::system::error_code& error, RequestPtr request);
    void postStepResult(const CallerHandler& handler, const boost::system::error_code& error, StepResult result);
    void handleOptionsRequest(const boost::system::error_code& error, RequestPtr request, Body body);
    void handleDescribeRequest(const boost::system::error_code& error, RequestPtr request, Body body);
    void handlePlayRequest(const boost::system::error_code& error, RequestPtr request, Body body);
    void handleTearDownRequest(const boost::system::error_code& error, RequestPtr request, Body body);
    void ignoreResponse(const boost::system::error_code& error, RequestPtr request, Body body);
    void startKeepAliveTimer();
    void sendKeepAlive(const boost::system::error_code& error);
    RequestPtr makeRequest(const std::string& method, Request::ResponseHandler responseHandler,
                           const CallerHandler& handler);

    // Tracks.
    void initializeTracksFromSDP();
    void initializeTracksFromMediaDescription(const std::vector<SDP::MediaDescription>& descriptions);

    // SETUP and transports.
    bool setupNextTrack(const CallerHandler& handler);
    void handleSetupRequest(const boost::system::error_code& error, RequestPtr request, Body body);
    void finishDeferredTeardown(const boost::system::error_code& error, RequestPtr request);
    // The session's id and time-out from the first SETUP reply; false while it has none.
    bool adoptSessionId(const RequestData& request);
    bool openSockets(MediaTrack& track);

    // RTP and RTCP.
    void processRTPPacket(MediaTrack* track, Body packet);
    void processRTPPacketFrom(MediaTrack* track, Body packet, bool fromServer);
    void processRTCPPacket(MediaTrack* track, Body packet, bool fromServer);
    void sendReceiverReport(MediaTrack& track);
    void sendRTCPPacket(MediaTrack& track, const std::vector<std::uint8_t>& packet);
    void startTrackTimer(boost::asio::deadline_timer& timer, boost::posix_time::time_duration timeout,
                         const char* name);
    void handleSessionTimeout(const boost::system::error_code& error, const char* name);

    std::shared_ptr<Settings> m_settings;
    SessionHandler m_handler;
    boost::system::error_code m_firstError;
    bool m_closing = false;
    // A teardown asked for while a SETUP was out, before the session had an id.
    bool m_teardownAfterSetup = false;
    boost::system::error_code m_teardownReason;
    bool m_ended = false;
    bool m_sinksGone = false;
    bool m_connected = false;
    std::unique_ptr<ISocket> m_socket;
    boost::asio::deadline_timer m_connectTimer;
    PeriodicTimer m_keepAliveTimer;
    boost::asio::streambuf m_readBuffer;
    std::string m_url;
    std::string m_user;
    std::string m_password;
    SDP::SessionDescription m_sdp;
    std::string m_sessionId;
    int m_sessionTimeout = 60;
    boost::shared_ptr<http::IHttpAuthorizer> m_authorizer;
    std::vector<boost::shared_ptr<MediaTrack>> m_tracks;
    std::list<RequestPtr> m_requests;
    std::uint32_t m_cseq = 0;
    int m_nextInterleavedChannel = 0;
    int m_steps;
    bool m_restoringStream = false;
    std::uint16_t m_inlineFrameCount = 0;
    TransportProtocol m_transport;
    bool m_digestOnly;
    std::uint32_t m_unmatchedResponses = 0;
    boost::shared_ptr<http::RTSPoverHTTP> m_rtspOverHttpRequester;
    // Default steps whose reply is awaited.
    int m_stepsAwaited = 0;
    // One write at a time on the control connection.
    std::deque<std::pair<SharedConstBuffer, ISocket::IoHandler>> m_writes;
    bool m_writing = false;
};

} // namespace Utility
} // namespace QRN8
