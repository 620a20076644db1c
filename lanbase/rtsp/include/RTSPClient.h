// The RTSP 1.0 client of a stream: one client per stream on an I/O context,
// at most one live session at a time, the default request sequence OPTIONS,
// DESCRIBE, SETUP, PLAY with authorisation, time-outs and keep-alive, and RTP
// and RTCP over UDP (unicast or multicast) or interleaved on the control
// connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/variant.hpp>
#include <boost/weak_ptr.hpp>

#include "BufferSender.h"
#include "ConnectionInfo.h"
#include "DynamicStreamFilter.h"
#include "HttpMessages.h"
#include "LoggerHelper.h"
#include "RtpReceptionStats.h"
#include "RtpReorderer.h"
#include "RtspSocket.h"
#include "Sdp.h"
#include "Statistics.h"
#include "Url.h"

namespace QRN8 {
namespace Utility {

class ParametersContainer;

// A deadline timer that repeats its action until stopped; starting it while
// it runs changes nothing.
class LANBASE_API PeriodicTimer : boost::noncopyable {
public:
    typedef boost::function<void()> Action;
    typedef boost::function<void(const boost::system::error_code&)> CheckedAction;

    explicit PeriodicTimer(boost::asio::io_context& context);
    ~PeriodicTimer();
    void start(boost::posix_time::time_duration period, Action action);
    void start(boost::posix_time::time_duration period, CheckedAction action);
    void stop();
    bool running() const { return stopped_.load() == 0; }

private:
    struct State;
    std::shared_ptr<State> state_;
    std::atomic<std::int32_t>& stopped_;
};

class LANBASE_API RTSPClient : boost::noncopyable {
public:
    enum TransportProtocol {
        UDP = 0,
        TCP = 1,
        MULTICAST = 2,
        RTSP_OVER_HTTP = 3,
        SSL_TCP = 4,
        RTSP_OVER_HTTPS = 5,
        UNKNOWN_TRANSPORT = 6
    };

    enum Steps { STEP_OPTIONS = 1, STEP_DESCRIBE = 2, STEP_SETUP = 4, STEP_PLAY = 8, ALL_STEPS = 15 };

    typedef boost::iterator_range<const char*> Body;
    // Nothing, or the session's description (valid while the session lives).
    typedef boost::optional<SDP::SessionDescription&> StepResult;
    typedef boost::function<void(const boost::system::error_code&, const StepResult&)> StepHandler;
    typedef boost::function<void(const boost::system::error_code&, const http::HttpHeaders&, Body)> RequestHandler;
    typedef boost::function<void(const boost::system::error_code&)> SessionHandler;
    typedef boost::function<bool(const SDP::MediaTrack&, DynamicStreamFilter&)> CustomTrackInitializer;
    typedef boost::function<void(const std::string&, const std::string&)> StatisticCallback;

    static const unsigned DEFAULT_RECEIVE_BUFFER_SIZE = 256000;

    class Session;
    struct RequestData;
    struct MediaTrack;
    struct Settings;

    // One request; sendRequest takes its record.
    class LANBASE_API Request {
    public:
        Request(const std::string& method, RequestHandler handler, RTSPClient& client);
        ~Request();
        Request(Request&&) = default;
        http::HttpHeaders& headers();
        void setUri(const std::string& uri);

    private:
        friend class RTSPClient;
        friend class Session;
        typedef void (Session::*ResponseHandler)(const boost::system::error_code&, boost::shared_ptr<RequestData>,
                                                 Body);
        typedef boost::variant<boost::none_t, StepHandler, RequestHandler> CallerHandler;
        Request(const std::string& method, ResponseHandler responseHandler, const std::shared_ptr<Settings>& settings,
                const CallerHandler& handler);
        void initializeRequest(const std::string& method, Settings& settings);

        boost::shared_ptr<RequestData> m_data;
    };

    // A new track for one SDP track, before it joins the session.
    class LANBASE_API TrackInitializer {
    public:
        TrackInitializer(const SDP::MediaTrack& track, RTSPClient& client);
        TrackInitializer(TrackInitializer&&) = default;
        ~TrackInitializer();
        DynamicStreamFilter& filter();

    private:
        friend class RTSPClient;
        friend class Session;
        TrackInitializer(const SDP::MediaTrack& track, const std::shared_ptr<Settings>& settings);
        boost::shared_ptr<MediaTrack> m_track;
    };

    RTSPClient(boost::asio::io_context& ioContext, ILogger* logger);
    // A live session is ended: its handler runs once, with operation_aborted.
    ~RTSPClient();

    boost::asio::io_context& ioService() { return m_ioContext; }
    ILogger* logger() const;

    void start(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path,
               SessionHandler handler, ISocket* socket = nullptr);
    void start(const UrlInfo& url, bool digestOnly, SessionHandler handler);
    // Credentials in the URL serve as login and password when those are empty;
    // they never reach the session URL.
    boost::system::error_code initialize(const std::string& url, const std::string& login, const std::string& password,
                                         SessionHandler handler, bool digestOnly);
    boost::system::error_code initialize(boost::shared_ptr<asio::ConnectionInfo> connection, const std::string& path,
                                         SessionHandler handler);
    bool teardown(const boost::system::error_code& reason);
    void pause(RequestHandler handler);
    void performDefaultSteps(int steps, StepHandler handler, const http::HttpHeaders& playHeaders);
    void sendRequest(Request&& request);
    void sendPacket(boost::weak_ptr<MediaTrack> track, const char* data, unsigned size, unsigned timestamp,
                    boost::function<void(const boost::system::error_code&)> handler);
    boost::weak_ptr<MediaTrack> addTrack(TrackInitializer&& initializer);
    boost::weak_ptr<MediaTrack> addTrack(const SDP::MediaTrack& track);

    // Settings ---------------------------------------------------------------
    void setVideoSinkParams(const boost::optional<VideoSinkParams>& params, StatisticCallback callback);
    void setAudioSinkParams(const boost::optional<AudioSinkParams>& params);
    void setCustomSteps(int steps);
    void setKeepAliveCommand(const std::string& command);
    const std::string& keepAliveCommand() const;
    void setRangeLive(const std::string& range);
    void setRtspRequestsTimeout(const boost::posix_time::time_duration& timeout);
    void setRtpReadTimeout(const boost::posix_time::time_duration& timeout);
    boost::posix_time::time_duration getTrackRtpTimeout(const std::string& trackName) const;
    void setTrackRtpTimeout(const std::string& trackName, const boost::posix_time::time_duration& timeout);
    void setUDPReceiveBufferSize(unsigned size);
    void setTCPReceiveBufferSize(unsigned size);
    void setPreferredTransportProtocol(TransportProtocol transport);
    TransportProtocol getPreferredTransportProtocol() const;
    void setTrackInitializer(CustomTrackInitializer initializer);
    http::HttpHeaders& persistentHeaders();
    void setUserAgent(const std::string& userAgent);
    void validateRTPSyncronizationSource(bool on);
    void enableRtpReorderer(bool on);
    void setBlocksizeForSetupStep(unsigned size);
    void setInitEmptySsrc(bool on);
    void enableRestoringTcpStream(bool on);
    void setupOnlyOneTrack(bool on);
    // Largest response body accepted (1 MiB by default).
    void setMaxResponseBody(std::size_t bytes);
    // Trust store of TLS connections (the system's CA paths by default).
    void setTlsTrust(const TlsTrust& trust);
    // Fixed periods, injectable: RTCP reports (5 s), TEARDOWN time-out (2 s),
    // keep-alive slack before the session time-out (5 s).
    void setRtcpReportPeriod(const boost::posix_time::time_duration& period);
    void setTeardownTimeout(const boost::posix_time::time_duration& timeout);
    void setKeepAliveSlack(const boost::posix_time::time_duration& slack);

    // The settings in one place, read by the session while it runs.
    const Settings& settings() const { return *m_settings; }

    static std::string url(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path);
    static TransportProtocol getTransportProtocol(const char* name);
    static const char* getTransportProtocolName(TransportProtocol transport);

private:
    boost::system::error_code initializeInternal(const std::string& url, boost::asio::ip::tcp::endpoint endpoint,
                                                 const std::string& login, const std::string& password,
                                                 SessionHandler handler, int steps, bool digestOnly, ISocket* socket);

    boost::asio::io_context& m_ioContext;
    // Shared with the session, which may outlive the client.
    std::shared_ptr<Settings> m_settings;
    boost::weak_ptr<Session> m_session;
};

// The live state of one track of a session.
struct LANBASE_API RTSPClient::MediaTrack : boost::noncopyable {
    MediaTrack(const SDP::MediaTrack& track, boost::asio::io_context& context, ILogger* logger);
    ~MediaTrack();

    bool receives() const { return direction == 0 || direction == 2; }
    bool sends() const { return direction == 1 || direction == 2; }

    std::int32_t rtpChannel = -1;
    std::unique_ptr<boost::asio::ip::udp::socket> rtpSocket;
    std::unique_ptr<boost::asio::ip::udp::socket> rtcpSocket;
    std::string control;
    std::vector<char> rtpBuffer;
    std::vector<char> rtcpBuffer;
    DynamicStreamFilter filter;
    rtsp::RtpReorderer reorderer;
    RTPReceptionStats stats;
    std::uint32_t ssrc;
    boost::asio::deadline_timer rtpTimer;
    PeriodicTimer rtcpTimer;
    std::int32_t direction;
    std::uint8_t payloadType;
    std::uint16_t sequenceNumber;
    std::uint16_t lastRtpSequence = 0;
    std::string mediaType;
    // The SETUP reply was handled; the track is not set up again.
    bool setUp = false;
    // Where the server sends from (unicast) or the group (multicast).
    boost::asio::ip::address serverAddress;
};

struct LANBASE_API RTSPClient::Settings {
    Settings(boost::asio::io_context& context, ILogger* logger);

    boost::asio::io_context& ioContext;
    boost::shared_ptr<LoggerDecorator<LoggerDetail::TraitsConnectionInfo>> logger;
    boost::optional<VideoSinkParams> videoSinkParams;
    StatisticCallback videoStatisticCallback;
    boost::optional<AudioSinkParams> audioSinkParams;
    int customSteps = 0;
    std::string keepAliveCommand;
    std::string rangeLive = "npt=now-";
    std::string rtcpCname = "quorline";
    boost::posix_time::time_duration rtspRequestsTimeout;
    boost::posix_time::time_duration rtpReadTimeout = boost::posix_time::seconds(10);
    std::map<std::string, boost::posix_time::time_duration> trackRtpTimeouts;
    unsigned udpReceiveBufferSize = DEFAULT_RECEIVE_BUFFER_SIZE;
    unsigned tcpReceiveBufferSize = 0;
    TransportProtocol transportProtocol = UDP;
    CustomTrackInitializer trackInitializer;
    http::HttpHeaders persistentHeaders;
    std::string userAgent = "Quorline";
    bool validateSsrc = true;
    bool useRtpReorderer = false;
    unsigned blocksizeForSetupStep = 0;
    bool initEmptySsrc = false;
    bool restoringTcpStream = true;
    bool setupOnlyOneTrack = false;
    std::size_t maxResponseBody = 1024 * 1024;
    TlsTrust tlsTrust;
    boost::posix_time::time_duration rtcpReportPeriod = boost::posix_time::seconds(5);
    boost::posix_time::time_duration teardownTimeout = boost::posix_time::seconds(2);
    boost::posix_time::time_duration keepAliveSlack = boost::posix_time::seconds(5);

    boost::posix_time::time_duration trackRtpTimeout(const std::string& name) const;
};

// Driver parameters: transportProtocol, initEmptySsrc, keepAliveCommand,
// useRtpReorderer, rtspRangeLive (with rtspRangeValue).
LANBASE_API void initializeRTSPClientFromParams(RTSPClient& client, const ParametersContainer& params);
LANBASE_API bool parametersRequireRTSPClientReconnect(const std::map<std::string, boost::any>& changedParams);
// A copy of the record with port 554.
LANBASE_API boost::shared_ptr<asio::ConnectionInfo>
setDefaultRtspPort(boost::shared_ptr<asio::ConnectionInfo> connection);

} // namespace Utility
} // namespace QRN8
