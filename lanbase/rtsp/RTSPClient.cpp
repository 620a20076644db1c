#include "RTSPClient.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "ParametersContainer.h"
#include "RtspConstants.h"
#include "RtspSession.h"
#include "Utility.h"

namespace QRN8 {
namespace Utility {

// Periodic timer ---------------------------------------------------------------

struct PeriodicTimer::State {
    explicit State(boost::asio::io_context& context) : timer(context) {}
    boost::asio::deadline_timer timer;
    std::atomic<std::int32_t> stopped{1};
    boost::posix_time::time_duration period;
    Action action;
    CheckedAction checkedAction;
    bool checked = false;

    static void arm(const std::shared_ptr<State>& state) {
        boost::system::error_code ignored;
        state->timer.expires_from_now(state->period, ignored);
        std::weak_ptr<State> weak = state;
        state->timer.async_wait([weak](const boost::system::error_code& error) { tick(weak, error); });
    }

    static void tick(const std::weak_ptr<State>& weak, const boost::system::error_code& error) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        if (state->checked) {
            if (!state->checkedAction)
                return;
            CheckedAction action = state->checkedAction;
            if (error) {
                state->stopped = 1;
                action(error);
            } else if (state->stopped.load() != 0) {
                action(boost::asio::error::operation_aborted);
            } else {
                action(boost::system::error_code());
                if (state->stopped.load() == 0)
                    arm(state);
            }
            return;
        }
        if (error || state->stopped.load() != 0 || !state->action)
            return;
        Action action = state->action;
        action();
        if (state->stopped.load() == 0)
            arm(state);
    }
};

PeriodicTimer::PeriodicTimer(boost::asio::io_context& context)
    : state_(std::make_shared<State>(context)), stopped_(state_->stopped) {}

PeriodicTimer::~PeriodicTimer() {
    stop();
}

void PeriodicTimer::start(boost::posix_time::time_duration period, Action action) {
    std::int32_t expected = 1;
    if (!state_->stopped.compare_exchange_strong(expected, 0))
        return;
    state_->period = period;
    state_->action = std::move(action);
    state_->checkedAction.clear();
    state_->checked = false;
    State::arm(state_);
}

void PeriodicTimer::start(boost::posix_time::time_duration period, CheckedAction action) {
    std::int32_t expected = 1;
    if (!state_->stopped.compare_exchange_strong(expected, 0))
        return;
    state_->period = period;
    state_->checkedAction = std::move(action);
    state_->action.clear();
    state_->checked = true;
    State::arm(state_);
}

void PeriodicTimer::stop() {
    state_->stopped = 1;
    // Actions may hold their owner; a stopped timer lets go of them.
    state_->action.clear();
    state_->checkedAction.clear();
    boost::system::error_code ignored;
    state_->timer.cancel(ignored);
}

// Settings and tracks --------------------------------------------------------

RTSPClient::Settings::Settings(boost::asio::io_context& context, ILogger* wrapped)
    : ioContext(context),
      logger(boost::make_shared<LoggerDecorator<LoggerDetail::TraitsConnectionInfo>>(this, wrapped, true)),
      keepAliveCommand(http::RTSP_METHOD_OPTIONS),
      rtspRequestsTimeout(boost::posix_time::seconds(asio::DEFAULT_CONNECT_TIMEOUT.count())) {}

boost::posix_time::time_duration RTSPClient::Settings::trackRtpTimeout(const std::string& name) const {
    auto found = trackRtpTimeouts.find(name);
    return found == trackRtpTimeouts.end() ? rtpReadTimeout : found->second;
}

RTSPClient::MediaTrack::MediaTrack(const SDP::MediaTrack& track, boost::asio::io_context& context, ILogger* logger)
    : control(track.control), filter(logger), reorderer(logger), ssrc(generateRandom32()), rtpTimer(context),
      rtcpTimer(context), direction(track.direction), payloadType(static_cast<std::uint8_t>(track.format.payloadType)),
      sequenceNumber(static_cast<std::uint16_t>(generateRandom32())), mediaType(track.media) {
    stats.setRtpTimeFrequency(track.format.clockRate);
}

RTSPClient::MediaTrack::~MediaTrack() {
    rtcpTimer.stop();
    boost::system::error_code ignored;
    if (rtcpSocket)
        rtcpSocket->close(ignored);
    if (rtpSocket)
        rtpSocket->close(ignored);
}

// Requests and track initializers --------------------------------------------

RTSPClient::Request::Request(const std::string& method, RequestHandler handler, RTSPClient& client)
    : m_data(boost::make_shared<RequestData>(client.m_ioContext)) {
    if (handler)
        m_data->handler = std::move(handler);
    initializeRequest(method, *client.m_settings);
}

RTSPClient::Request::Request(const std::string& method, ResponseHandler responseHandler,
                             const std::shared_ptr<Settings>& settings, const CallerHandler& handler)
    : m_data(boost::make_shared<RequestData>(settings->ioContext)) {
    m_data->responseHandler = responseHandler;
    m_data->handler = handler;
    initializeRequest(method, *settings);
}

RTSPClient::Request::~Request() = default;

void RTSPClient::Request::initializeRequest(const std::string& method, Settings& settings) {
    m_data->method = method;
    m_data->version = "RTSP/1.0";
    // Raw inserts: a value that cannot go on the wire is refused when the
    // request is composed, with the request's own handler.
    m_data->headers.headers().emplace(http::HTTP_HEADER_USER_AGENT, settings.userAgent);
    for (const auto& header : settings.persistentHeaders.headers())
        m_data->headers.headers().insert(header);
}

http::HttpHeaders& RTSPClient::Request::headers() {
    return m_data->headers;
}

void RTSPClient::Request::setUri(const std::string& uri) {
    m_data->uri = uri;
}

RTSPClient::TrackInitializer::TrackInitializer(const SDP::MediaTrack& track, RTSPClient& client)
    : TrackInitializer(track, client.m_settings) {}

RTSPClient::TrackInitializer::TrackInitializer(const SDP::MediaTrack& track, const std::shared_ptr<Settings>& settings)
    : m_track(boost::make_shared<MediaTrack>(track, settings->ioContext, settings->logger.get())) {}

RTSPClient::TrackInitializer::~TrackInitializer() = default;

DynamicStreamFilter& RTSPClient::TrackInitializer::filter() {
    return m_track->filter;
}

// The client -------------------------------------------------------------------

namespace {

boost::system::error_code invalidArgument() {
    return boost::asio::error::invalid_argument;
}

} // namespace

RTSPClient::RTSPClient(boost::asio::io_context& ioContext, ILogger* logger)
    : m_ioContext(ioContext), m_settings(std::make_shared<Settings>(ioContext, logger)) {
    boost::system::error_code error;
    std::string host = boost::asio::ip::host_name(error);
    if (!error && !host.empty())
        m_settings->rtcpCname = host;
}

RTSPClient::~RTSPClient() {
    // The owner's logger may go with this client; the session, which keeps
    // the settings, ends later and logs nowhere.
    m_settings->logger->detach();
    // The session keeps the settings it shares with this client and never
    // reaches the client itself; it is ended here.
    if (boost::shared_ptr<Session> session = m_session.lock()) {
        boost::asio::post(m_ioContext, [session]() {
            session->forgetSinks();
            session->endSession(boost::asio::error::operation_aborted, __FILE__, __LINE__,
                                "QRN8::Utility::RTSPClient::~RTSPClient", "client destroyed");
        });
    }
}

ILogger* RTSPClient::logger() const {
    return m_settings->logger.get();
}

void RTSPClient::start(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path,
                       SessionHandler handler, ISocket* socket) {
    if (!connection) {
        delete socket;
        boost::asio::post(m_ioContext, [handler]() { handler(invalidArgument()); });
        return;
    }
    int steps = m_settings->customSteps == 0 ? ALL_STEPS : m_settings->customSteps;
    boost::system::error_code error =
        initializeInternal(url(connection, path), connection->endpoint, connection->login, connection->password(),
                           handler, steps, connection->isDigestOnlyAuthorization(), socket);
    if (error)
        boost::asio::post(m_ioContext, [handler, error]() { handler(error); });
}

void RTSPClient::start(const UrlInfo& url, bool digestOnly, SessionHandler handler) {
    boost::asio::ip::tcp::endpoint endpoint;
    if (!asio::resolveAddress(url.host, endpoint, std::string())) {
        QRN8_LOG_ERROR(logger()) << "Invalid address " << url.host;
        boost::asio::post(m_ioContext, [handler]() { handler(invalidArgument()); });
        return;
    }
    endpoint.port(url.port ? static_cast<unsigned short>(*url.port) : 554);
    boost::system::error_code notAddress;
    boost::asio::ip::make_address(hostWithoutBrackets(url.host), notAddress);
    std::string text = (url.scheme ? *url.scheme : std::string("rtsp")) + "://" +
                       (notAddress ? url.host : endpoint.address().to_string());
    if (url.port)
        text += ":" + std::to_string(*url.port);
    text += url.path;
    boost::system::error_code error =
        initializeInternal(text, endpoint, url.login(), url.password(), handler, ALL_STEPS, digestOnly, nullptr);
    if (error)
        boost::asio::post(m_ioContext, [handler, error]() { handler(error); });
}

boost::system::error_code RTSPClient::initialize(const std::string& url, const std::string& login,
                                                 const std::string& password, SessionHandler handler, bool digestOnly) {
    return initializeInternal(url, boost::asio::ip::tcp::endpoint(), login, password, handler, 0, digestOnly, nullptr);
}

boost::system::error_code RTSPClient::initialize(boost::shared_ptr<asio::ConnectionInfo> connection,
                                                 const std::string& path, SessionHandler handler) {
    if (!connection)
        return invalidArgument();
    return initializeInternal(url(connection, path), connection->endpoint, connection->login, connection->password(),
                              handler, 0, connection->isDigestOnlyAuthorization(), nullptr);
}

boost::system::error_code RTSPClient::initializeInternal(const std::string& url,
                                                         boost::asio::ip::tcp::endpoint endpoint,
                                                         const std::string& login, const std::string& password,
                                                         SessionHandler handler, int steps, bool digestOnly,
                                                         ISocket* socket) {
    std::unique_ptr<ISocket> owned(socket);
    if (!m_session.expired())
        return boost::system::errc::make_error_code(boost::system::errc::operation_in_progress);
    std::string sessionUrl = url;
    std::string user = login;
    std::string secret = password;
    UrlInfo parsed;
    bool parsedOk = parseUrl(url, parsed);
    if (parsedOk && parsed.userInfo) {
        // The URL's credentials log in; the session URL and every request
        // line go without them.
        if (user.empty() && secret.empty()) {
            user = parsed.login();
            secret = parsed.password();
        }
        sessionUrl = (parsed.scheme ? *parsed.scheme : std::string("rtsp")) + "://" + parsed.host +
                     (parsed.port ? ":" + std::to_string(*parsed.port) : std::string()) + parsed.path;
    }
    if (endpoint == boost::asio::ip::tcp::endpoint()) {
        if (!parsedOk)
            return invalidArgument();
        if (!asio::resolveAddress(hostWithoutBrackets(parsed.host), endpoint, std::string()))
            return invalidArgument();
        endpoint.port(parsed.port ? static_cast<unsigned short>(*parsed.port) : 554);
    }
    boost::shared_ptr<Session> session(
        new Session(m_settings, std::move(handler), sessionUrl, steps, user, secret, digestOnly));
    session->connect(endpoint, owned.release());
    m_session = session;
    return boost::system::error_code();
}

bool RTSPClient::teardown(const boost::system::error_code& reason) {
    boost::shared_ptr<Session> session = m_session.lock();
    if (!session)
        return false;
    boost::asio::dispatch(m_ioContext, [session, reason]() { session->sendTeardownRequest(reason); });
    return true;
}

void RTSPClient::pause(RequestHandler handler) {
    boost::shared_ptr<Session> session = m_session.lock();
    if (!session) {
        boost::asio::post(m_ioContext, [handler]() {
            if (handler)
                handler(invalidArgument(), http::HttpHeaders(), Body());
        });
        return;
    }
    boost::asio::post(m_ioContext, [session, handler]() { session->sendPauseRequest(handler); });
}

void RTSPClient::performDefaultSteps(int steps, StepHandler handler, const http::HttpHeaders& playHeaders) {
    if (!handler) {
        QRN8_LOG_ERROR(logger()) << "Default steps without a handler are refused";
        return;
    }
    boost::shared_ptr<Session> session = m_session.lock();
    if (!session) {
        boost::asio::post(m_ioContext, [handler]() {
            handler(boost::system::errc::make_error_code(boost::system::errc::invalid_argument), StepResult());
        });
        return;
    }
    boost::asio::post(m_ioContext, [session, steps, handler, playHeaders]() {
        session->runDefaultSteps(steps, handler, playHeaders);
    });
}

void RTSPClient::sendRequest(Request&& request) {
    boost::shared_ptr<RequestData> data = std::move(request.m_data);
    if (!data)
        return;
    const RequestHandler* handler = boost::get<RequestHandler>(&data->handler);
    if (handler == nullptr || !*handler) {
        QRN8_LOG_ERROR(logger()) << "Request " << data->method << " without a handler is refused";
        return;
    }
    boost::shared_ptr<Session> session = m_session.lock();
    if (!session) {
        RequestHandler copy = *handler;
        boost::asio::post(m_ioContext, [copy]() { copy(invalidArgument(), http::HttpHeaders(), Body()); });
        return;
    }
    data->responseHandler =
        data->method == http::RTSP_METHOD_PAUSE ? &Session::handlePauseRequest : &Session::handleUserRequest;
    session->postRequest(data);
}

void RTSPClient::sendPacket(boost::weak_ptr<MediaTrack> track, const char* data, unsigned size, unsigned timestamp,
                            boost::function<void(const boost::system::error_code&)> handler) {
    boost::shared_ptr<Session> session = m_session.lock();
    boost::shared_ptr<MediaTrack> target = track.lock();
    bool interleaved = target && target->rtpChannel >= 0;
    // The interleaved length field counts the 12 header bytes too.
    if (!session || !target || size > 65535 || (interleaved && size > 65535 - 12)) {
        boost::asio::post(m_ioContext, [handler]() {
            if (handler)
                handler(invalidArgument());
        });
        return;
    }
    std::vector<char> frame;
    frame.reserve(4 + 12 + size);
    if (interleaved) {
        std::size_t length = 12 + size;
        frame.push_back('$');
        frame.push_back(static_cast<char>(target->rtpChannel & 0xFF));
        frame.push_back(static_cast<char>((length >> 8) & 0xFF));
        frame.push_back(static_cast<char>(length & 0xFF));
    }
    ++target->sequenceNumber;
    auto push32 = [&frame](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>((value >> shift) & 0xFF));
    };
    frame.push_back(static_cast<char>(0x80));
    frame.push_back(static_cast<char>(target->payloadType & 0x7F));
    frame.push_back(static_cast<char>(target->sequenceNumber >> 8));
    frame.push_back(static_cast<char>(target->sequenceNumber & 0xFF));
    push32(timestamp);
    push32(target->ssrc);
    frame.insert(frame.end(), data, data + size);
    session->sendPacket(target, std::move(frame), std::move(handler));
}

boost::weak_ptr<RTSPClient::MediaTrack> RTSPClient::addTrack(TrackInitializer&& initializer) {
    boost::shared_ptr<Session> session = m_session.lock();
    if (!session) {
        initializer.m_track.reset();
        return boost::weak_ptr<MediaTrack>();
    }
    return session->addTrack(std::move(initializer));
}

boost::weak_ptr<RTSPClient::MediaTrack> RTSPClient::addTrack(const SDP::MediaTrack& track) {
    boost::shared_ptr<Session> session = m_session.lock();
    if (!session)
        return boost::weak_ptr<MediaTrack>();
    return session->initializeMediaTrack(track);
}

// Settings -------------------------------------------------------------------

void RTSPClient::setVideoSinkParams(const boost::optional<VideoSinkParams>& params, StatisticCallback callback) {
    m_settings->videoSinkParams = params;
    m_settings->videoStatisticCallback = std::move(callback);
}
void RTSPClient::setAudioSinkParams(const boost::optional<AudioSinkParams>& params) {
    m_settings->audioSinkParams = params;
}
void RTSPClient::setCustomSteps(int steps) {
    m_settings->customSteps = steps;
}
void RTSPClient::setKeepAliveCommand(const std::string& command) {
    m_settings->keepAliveCommand = command;
}
const std::string& RTSPClient::keepAliveCommand() const {
    return m_settings->keepAliveCommand;
}
void RTSPClient::setRangeLive(const std::string& range) {
    m_settings->rangeLive = range;
}
void RTSPClient::setRtspRequestsTimeout(const boost::posix_time::time_duration& timeout) {
    m_settings->rtspRequestsTimeout = timeout;
}
void RTSPClient::setRtpReadTimeout(const boost::posix_time::time_duration& timeout) {
    m_settings->rtpReadTimeout = timeout;
}
boost::posix_time::time_duration RTSPClient::getTrackRtpTimeout(const std::string& trackName) const {
    return m_settings->trackRtpTimeout(trackName);
}
void RTSPClient::setTrackRtpTimeout(const std::string& trackName, const boost::posix_time::time_duration& timeout) {
    m_settings->trackRtpTimeouts[trackName] = timeout;
}
void RTSPClient::setUDPReceiveBufferSize(unsigned size) {
    m_settings->udpReceiveBufferSize = size;
}
void RTSPClient::setTCPReceiveBufferSize(unsigned size) {
    m_settings->tcpReceiveBufferSize = size;
}
void RTSPClient::setPreferredTransportProtocol(TransportProtocol transport) {
    m_settings->transportProtocol = transport;
}
RTSPClient::TransportProtocol RTSPClient::getPreferredTransportProtocol() const {
    return m_settings->transportProtocol;
}
void RTSPClient::setTrackInitializer(CustomTrackInitializer initializer) {
    m_settings->trackInitializer = std::move(initializer);
}
http::HttpHeaders& RTSPClient::persistentHeaders() {
    return m_settings->persistentHeaders;
}
void RTSPClient::setUserAgent(const std::string& userAgent) {
    m_settings->userAgent = userAgent;
}
void RTSPClient::validateRTPSyncronizationSource(bool on) {
    m_settings->validateSsrc = on;
}
void RTSPClient::enableRtpReorderer(bool on) {
    m_settings->useRtpReorderer = on;
}
void RTSPClient::setBlocksizeForSetupStep(unsigned size) {
    m_settings->blocksizeForSetupStep = size;
}
void RTSPClient::setInitEmptySsrc(bool on) {
    m_settings->initEmptySsrc = on;
}
void RTSPClient::enableRestoringTcpStream(bool on) {
    m_settings->restoringTcpStream = on;
}
void RTSPClient::setupOnlyOneTrack(bool on) {
    m_settings->setupOnlyOneTrack = on;
}
void RTSPClient::setMaxResponseBody(std::size_t bytes) {
    m_settings->maxResponseBody = bytes;
}
void RTSPClient::setTlsTrust(const TlsTrust& trust) {
    m_settings->tlsTrust = trust;
}
void RTSPClient::setRtcpReportPeriod(const boost::posix_time::time_duration& period) {
    m_settings->rtcpReportPeriod = period;
}
void RTSPClient::setTeardownTimeout(const boost::posix_time::time_duration& timeout) {
    m_settings->teardownTimeout = timeout;
}
void RTSPClient::setKeepAliveSlack(const boost::posix_time::time_duration& slack) {
    m_settings->keepAliveSlack = slack;
}

// Static helpers ---------------------------------------------------------------

namespace {
const char* const TRANSPORT_NAMES[] = {"udp", "tcp", "multicast", "rtspoverhttp", "ssl/tcp", "rtspoverhttps"};

// The driver descriptions offer the tunnels by their web schemes.
RTSPClient::TransportProtocol descriptionTransport(const std::string& name) {
    if (name == "http")
        return RTSPClient::RTSP_OVER_HTTP;
    if (name == "https")
        return RTSPClient::RTSP_OVER_HTTPS;
    return RTSPClient::getTransportProtocol(name.c_str());
}
} // namespace

std::string RTSPClient::url(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path) {
    if (!connection)
        return std::string();
    // A name stays a name: TLS sends and checks it, the socket goes to the endpoint.
    std::string text = "rtsp://" + connection->host();
    if (connection->endpoint.port() != 0)
        text += ":" + std::to_string(connection->endpoint.port());
    return text + path;
}

RTSPClient::TransportProtocol RTSPClient::getTransportProtocol(const char* name) {
    if (name == nullptr)
        return UNKNOWN_TRANSPORT;
    for (int i = 0; i < UNKNOWN_TRANSPORT; ++i)
        if (std::string(TRANSPORT_NAMES[i]) == name)
            return static_cast<TransportProtocol>(i);
    return UNKNOWN_TRANSPORT;
}

const char* RTSPClient::getTransportProtocolName(TransportProtocol transport) {
    if (transport < UDP || transport >= UNKNOWN_TRANSPORT)
        return "";
    return TRANSPORT_NAMES[transport];
}

namespace {

std::string stringParameter(const ParametersContainer& params, const char* name, const std::string& fallback) {
    boost::any value = params.getPersistentParam(name);
    if (!value.empty())
        return boost::any_cast<std::string>(value);
    std::string defaultValue;
    if (params.getDefaultValue(name, defaultValue))
        return defaultValue;
    return fallback;
}

boost::optional<bool> boolParameter(const ParametersContainer& params, const char* name, bool strict) {
    boost::any value = params.getPersistentParam(name);
    if (!value.empty()) {
        if (strict)
            return boost::any_cast<bool>(value);
        if (const bool* flag = boost::any_cast<bool>(&value))
            return *flag;
        return boost::none;
    }
    bool defaultValue = false;
    if (params.getDefaultValue(name, defaultValue))
        return defaultValue;
    return boost::none;
}

} // namespace

void initializeRTSPClientFromParams(RTSPClient& client, const ParametersContainer& params) {
    ILogger* logger = client.logger();
    std::string transport = stringParameter(params, "transportProtocol", std::string());
    if (!transport.empty()) {
        QRN8_LOG_INFO(logger) << "Initializing RTSPClient transport protocol to " << transport;
        RTSPClient::TransportProtocol value = descriptionTransport(transport);
        if (value == RTSPClient::UNKNOWN_TRANSPORT)
            QRN8_LOG_ERROR(logger) << "Uknown RTSPClient transport protocol: " << transport;
        else
            client.setPreferredTransportProtocol(value);
    }
    if (boost::optional<bool> flag = boolParameter(params, "initEmptySsrc", true)) {
        QRN8_LOG_DEBUG(logger) << " Initializing RTSPClient initEmptySsrc=" << (*flag ? 1 : 0);
        client.setInitEmptySsrc(*flag);
    }
    std::string keepAlive = stringParameter(params, "keepAliveCommand", std::string());
    if (!keepAlive.empty()) {
        QRN8_LOG_DEBUG(logger) << " Initializing RTSPClient keepAliveCommand=" << keepAlive;
        client.setKeepAliveCommand(keepAlive);
    }
    if (boost::optional<bool> flag = boolParameter(params, "useRtpReorderer", false)) {
        QRN8_LOG_DEBUG(logger) << " Initializing RTSPClient useRtpReorderer=" << (*flag ? 1 : 0);
        client.enableRtpReorderer(*flag);
    }
    std::string range = stringParameter(params, "rtspRangeLive", std::string());
    if (!range.empty()) {
        if (range == "custom")
            range = stringParameter(params, "rtspRangeValue", "npt=now-");
        QRN8_LOG_DEBUG(logger) << " Initializing RTSPClient rtspRangeLive=" << range;
        client.setRangeLive(range);
    }
}

bool parametersRequireRTSPClientReconnect(const std::map<std::string, boost::any>& changedParams) {
    return changedParams.count("transportProtocol") != 0 || changedParams.count("useRtpReorderer") != 0;
}

boost::shared_ptr<asio::ConnectionInfo> setDefaultRtspPort(boost::shared_ptr<asio::ConnectionInfo> connection) {
    if (!connection)
        return connection;
    auto copy = boost::make_shared<asio::ConnectionInfo>(*connection);
    copy->endpoint.port(554);
    return copy;
}

} // namespace Utility
} // namespace QRN8
