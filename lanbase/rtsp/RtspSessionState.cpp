// Keep-alive and session state: the keep-alive period and timer, the track
// time-outs, and the one end of a session.
#include "RtspSession.h"

#include <algorithm>

#include "RtspSessionShared.h"
#include "TlsClient.h"

namespace QRN8 {
namespace Utility {

boost::posix_time::time_duration keepAlivePeriod(int sessionTimeout, boost::posix_time::time_duration slack) {
    const boost::posix_time::time_duration shortest = boost::posix_time::seconds(1);
    // Short time-outs leave no room for a fixed slack.
    if (sessionTimeout <= 10)
        return std::max<boost::posix_time::time_duration>(shortest,
                                                          boost::posix_time::milliseconds(sessionTimeout * 500));
    // A slack as long as the time-out must not make the timer spin.
    return std::max<boost::posix_time::time_duration>(shortest, boost::posix_time::seconds(sessionTimeout) - slack);
}

using namespace RtspSessionShared;

void RTSPClient::Session::startKeepAliveTimer() {
    if (m_sessionTimeout <= 0 || m_settings->keepAliveCommand.empty())
        return;
    boost::shared_ptr<Session> self = shared_from_this();
    m_keepAliveTimer.start(
        keepAlivePeriod(m_sessionTimeout, m_settings->keepAliveSlack),
        PeriodicTimer::CheckedAction([self](const boost::system::error_code& error) { self->sendKeepAlive(error); }));
}

void RTSPClient::Session::sendKeepAlive(const boost::system::error_code& error) {
    if (error || m_closing)
        return;
    postRequest(makeRequest(m_settings->keepAliveCommand, &Session::ignoreResponse, CallerHandler(boost::none)));
}

void RTSPClient::Session::startTrackTimer(boost::asio::deadline_timer& timer, boost::posix_time::time_duration timeout,
                                          const char* name) {
    if (m_closing)
        return;
    boost::system::error_code ignored;
    timer.expires_from_now(timeout, ignored);
    boost::shared_ptr<Session> self = shared_from_this();
    timer.async_wait([self, name](const boost::system::error_code& error) { self->handleSessionTimeout(error, name); });
}

void RTSPClient::Session::handleSessionTimeout(const boost::system::error_code& error, const char* name) {
    if (error)
        return;
    END_SESSION(generic(boost::system::errc::timed_out), name);
}

void RTSPClient::Session::endSession(const boost::system::error_code& error, const char* file, int line,
                                     const char* function, const char* reason) {
    // The first call decides, also for a connection that never opened.
    if (m_ended)
        return;
    m_ended = true;
    if (error) {
        // After the trust rule's refusal its one ERROR says it all.
        const int level = tls::failureLevel(error);
        if (ILogger* target = LoggerDetail::admit(logger(), level)) {
            LoggerDetail::LogLine entry(target, level, file, static_cast<unsigned>(line), function, false);
            entry.stream() << " Ending RTSP session with error (code " << error.value() << "): " << error.message()
                           << ":";
            if (reason != nullptr)
                entry.stream() << " Reason : " << reason;
        }
    }
    if (!m_tracks.empty())
        m_tracks.front()->filter.logLastFrameStatistic();
    m_socket->close();
    if (!m_closing) {
        m_firstError = error;
        m_closing = true;
    }
    m_connected = false;
    boost::system::error_code ignored;
    for (const auto& track : m_tracks) {
        // What a track's links held back leaves now, when it is complete.
        if (!m_sinksGone)
            track->filter.endOfStream();
        if (track->rtpSocket)
            track->rtpSocket->close(ignored);
        if (track->rtcpSocket)
            track->rtcpSocket->close(ignored);
        track->rtpTimer.cancel(ignored);
        track->rtcpTimer.stop();
    }
    std::list<RequestPtr> queued;
    queued.swap(m_requests);
    for (const RequestPtr& request : queued)
        callRequestHandler(boost::asio::error::operation_aborted, request, Body());
    m_connectTimer.cancel(ignored);
    m_keepAliveTimer.stop();
    m_rtspOverHttpRequester.reset();
}

} // namespace Utility
} // namespace QRN8
