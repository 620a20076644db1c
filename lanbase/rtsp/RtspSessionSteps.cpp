// The default steps (OPTIONS, DESCRIBE, SETUP, PLAY) and the PAUSE, TEARDOWN
// and user requests with their answers.
#include "RtspSession.h"

#include <algorithm>

#include <boost/asio/post.hpp>

#include "RtspConstants.h"
#include "RtspSessionShared.h"
#include "TrafficMask.h"

namespace QRN8 {
namespace Utility {

namespace {

// Tells by the type the variant holds, not by whether it can be called: an empty StepHandler still
// counts, and postStepResult then drops the result. Error paths use this to choose between
// reporting to the caller and ending the session.
bool isStepHandler(const RTSPClient::Session::CallerHandler& handler) {
    return boost::get<RTSPClient::StepHandler>(&handler) != nullptr;
}

// An empty range counts as blank, so a parser that stopped exactly at the end passes. The
// characters are compared one by one, so neither the locale nor a negative char value plays a
// part.
bool onlyBlanks(const char* begin, const char* end) {
    for (const char* c = begin; c != end; ++c)
        if (!(*c == ' ' || *c == '\t' || *c == '\n' || *c == '\v' || *c == '\f' || *c == '\r'))
            return false;
    return true;
}

} // namespace

using namespace RtspSessionShared;

// Starts a run: the bits in steps are stored in m_steps, and each reply handler then asks
// nextDefaultStep for the next request. The result reaches the handler through a post to the io
// context, not from inside this call.
void RTSPClient::Session::runDefaultSteps(int steps, StepHandler handler, const http::HttpHeaders& playHeaders) {
    if (!handler) {
        QRN8_LOG_ERROR(logger()) << "Default steps without a handler are refused";
        return;
    }
    // Both members are needed. A step's bit is cleared before its request goes out, so while the
    // last reply is awaited m_steps is already 0 and m_stepsAwaited alone shows that the run is
    // still on.
    if (m_steps != 0 || m_stepsAwaited != 0) {
        boost::asio::post(m_settings->ioContext,
                          [handler]() { handler(generic(boost::system::errc::operation_in_progress), StepResult()); });
        return;
    }
    m_steps = steps & ALL_STEPS;
    nextDefaultStep(CallerHandler(handler), playHeaders);
}

// The order comes from the array, not from the bit values. With DESCRIBE, SETUP and PLAY
// requested, the first call sends DESCRIBE, a later one goes to the tracks, and the one after the
// last track sends PLAY. False means that no requested step was left, and then the caller has to
// post the final result itself.
bool RTSPClient::Session::nextDefaultStep(const CallerHandler& handler, const http::HttpHeaders& playHeaders) {
    static const int order[] = {STEP_OPTIONS, STEP_DESCRIBE, STEP_SETUP, STEP_PLAY};
    for (int step : order) {
        if ((m_steps & step) == 0)
            continue;
        m_steps &= ~step;
        // One bit stands for the SETUP of all tracks. setupNextTrack and handleSetupRequest call
        // each other until no track is left and then come back here for PLAY. True is right even
        // if no request went out, because setupNextTrack has then reported the outcome itself.
        if (step == STEP_SETUP) {
            setupNextTrack(handler);
            return true;
        }
        RequestPtr request;
        if (step == STEP_OPTIONS) {
            request = makeRequest(http::RTSP_METHOD_OPTIONS, &Session::handleOptionsRequest, handler);
        } else if (step == STEP_DESCRIBE) {
            request = makeRequest(http::RTSP_METHOD_DESCRIBE, &Session::handleDescribeRequest, handler);
            request->headers.headers().emplace(http::HTTP_HEADER_ACCEPT, http::CONTENT_TYPE_SDP);
        } else {
            request = makeRequest(http::RTSP_METHOD_PLAY, &Session::handlePlayRequest, handler);
            // Erasing before adding leaves one Range header, whatever the request already carried.
            // The loop treats the caller's headers the same way, so a Range in playHeaders
            // replaces rangeLive.
            request->headers.headers().erase(http::RTSP_HEADER_RANGE);
            request->headers.headers().emplace(http::RTSP_HEADER_RANGE, m_settings->rangeLive);
            for (const auto& header : playHeaders.headers()) {
                request->headers.headers().erase(header.first);
                request->headers.headers().insert(header);
            }
        }
        m_stepsAwaited = 1;
        postRequest(request);
        return true;
    }
    return false;
}

// Clearing both members lets runDefaultSteps accept a new run. With a step handler the error is
// reported and the session stays open; without one nobody could react, so the session ends. Tracks
// already marked setUp keep that mark, and a later SETUP step goes on with the first one that
// lacks it.
void RTSPClient::Session::processDefaultStepError(const boost::system::error_code& error, RequestPtr request) {
    m_stepsAwaited = 0;
    // The sequence stops here; a later run may start it again.
    m_steps = 0;
    if (isStepHandler(request->handler))
        postStepResult(request->handler, error, StepResult());
    else
        END_SESSION(error, nullptr);
}

// The handler is copied because the request that holds it may be gone when the posted call runs,
// and self keeps the session alive until then. Posting also means that a handler which starts the
// next run does so after the current reply handler has returned.
void RTSPClient::Session::postStepResult(const CallerHandler& handler, const boost::system::error_code& error,
                                         StepResult result) {
    const StepHandler* step = boost::get<StepHandler>(&handler);
    if (step == nullptr || !*step)
        return;
    StepHandler copy = *step;
    boost::shared_ptr<Session> self = shared_from_this();
    boost::asio::post(m_settings->ioContext, [self, copy, error, result]() { copy(error, result); });
}

// A missing Public header costs a warning and no more: the keep-alive command stays as configured
// and the sequence goes on.
void RTSPClient::Session::handleOptionsRequest(const boost::system::error_code& error, RequestPtr request, Body) {
    m_stepsAwaited = 0;
    if (error) {
        processDefaultStepError(error, request);
        return;
    }
    auto found = request->responseHeaders.headers().find("Public");
    if (found == request->responseHeaders.headers().end()) {
        QRN8_LOG_WARNING(logger()) << " Can't find Public header in OPTIONS response ";
    } else {
        // Runs of commas and blanks separate; one at either end leaves an
        // empty token there.
        std::vector<std::string> tokens;
        // "PLAY, PAUSE" is cut like this: the comma stores "PLAY", the blank after it is skipped
        // because inSeparator is set, and "PAUSE" is stored after the loop. "PLAY," would give
        // "PLAY" and an empty token.
        std::string token;
        bool inSeparator = false;
        for (char c : found->second) {
            if (c == ',' || c == ' ') {
                if (!inSeparator) {
                    tokens.push_back(token);
                    token.clear();
                    inSeparator = true;
                }
            } else {
                token += c;
                inSeparator = false;
            }
        }
        tokens.push_back(token);
        // This is a reference into the settings, so a replacement chosen below is what
        // startKeepAliveTimer and sendKeepAlive use later. The comparison is exact, including
        // case.
        std::string& command = m_settings->keepAliveCommand;
        if (std::find(tokens.begin(), tokens.end(), command) == tokens.end()) {
            QRN8_LOG_WARNING(logger()) << " Device does not support selected keepAlive method " << command;
            for (const std::string& candidate : tokens) {
                // The server's order decides: whichever of the two methods it lists first is
                // taken. If it lists neither, the configured command stays.
                if (candidate == http::RTSP_METHOD_GET_PARAMETER || candidate == http::RTSP_METHOD_OPTIONS) {
                    QRN8_LOG_WARNING(logger()) << " Trying to use " << candidate << " as a keepAlive";
                    command = candidate;
                    break;
                }
            }
        }
    }
    if (!nextDefaultStep(request->handler, http::HttpHeaders()))
        postStepResult(request->handler, boost::system::error_code(), StepResult());
}

// Fallback for a body that parseSDP rejects or that yields no media: everything before a line
// starting with "m=" is skipped and parsing begins there. Both failures are logged with the text
// passed through maskTraffic, so callers need no log line of their own.
bool parseMediaDescriptions(const char* first, const char* last, std::vector<SDP::MediaDescription>& out,
                            ILogger* logger) {
    const char* media = nullptr;
    std::size_t size = static_cast<std::size_t>(last - first);
    if (size >= 3) {
        // The bound keeps c[2] inside the range: for the three bytes "\nm=" just the first
        // position is tried. Asking for the newline keeps an "m=" in the middle of a line from
        // matching.
        for (const char* c = first; c + 2 < last; ++c)
            if (c[0] == '\n' && c[1] == 'm' && c[2] == '=') {
                media = c + 1;
                break;
            }
    }
    if (media == nullptr && size >= 2 && first[0] == 'm' && first[1] == '=')
        media = first;
    if (media == nullptr) {
        QRN8_LOG_ERROR(logger) << "Couldn't find media description in SDP. SDP body:\n"
                               << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(first, last), "\t\t");
        return false;
    }
    // On failure cursor divides the text for the log into the part before it and the part from it
    // on.
    const char* cursor = media;
    if (SDP::parseMediaDescription(cursor, last, out))
        return true;
    QRN8_LOG_ERROR(logger) << "Couldn't parse media description. Parsed part:\n"
                           << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(first, cursor), "\t\t")
                           << "\nUnparsed part:\n"
                           << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(cursor, last), "\t\t");
    return false;
}

// What happens to the SDP depends on whether steps remain. If DESCRIBE was the last one, the
// description goes to the handler and no tracks are made; otherwise tracks are created from it and
// the sequence moves on.
void RTSPClient::Session::handleDescribeRequest(const boost::system::error_code& error, RequestPtr request, Body body) {
    m_stepsAwaited = 0;
    if (error) {
        processDefaultStepError(error, request);
        return;
    }
    // The base becomes m_url, to which setupNextTrack joins relative track controls, so it has to
    // be stored before any SETUP. An empty value or "*" leaves the URL as it was.
    const std::string& base = request->responseHeaders.get(http::HTTP_HEADER_CONTENT_BASE);
    if (!base.empty() && base != "*")
        m_url = base;
    QRN8_LOG_DEBUG(logger()) << "Received SDP:\n"
                             << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(body.begin(), body.end()), "\t\t");
    m_sdp = SDP::SessionDescription();
    const char* cursor = body.begin();
    bool parsed = SDP::parseSDP(cursor, body.end(), m_sdp);
    if (parsed) {
        // Trailing line ends do not spoil a good parse, but other text does. In that case the
        // cursor moves over the blanks, so the unparsed part in the log starts at the character
        // that stopped the parser.
        parsed = onlyBlanks(cursor, body.end());
        if (!parsed)
            while (cursor != body.end() && onlyBlanks(cursor, cursor + 1))
                ++cursor;
    }
    if (!parsed) {
        QRN8_LOG_DEBUG(logger()) << "Couldn't parse SDP. Parsed part:\n"
                                 << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(body.begin(), cursor), "\t\t")
                                 << "\nUnparsed part:\n"
                                 << LoggerDetail::prepareBuffer(QRN8::asio::maskTraffic(cursor, body.end()), "\t\t");
    }
    if (m_steps == 0) {
        if (parsed) {
            postStepResult(request->handler, boost::system::error_code(), StepResult(m_sdp));
            return;
        }
        std::vector<SDP::MediaDescription> descriptions;
        if (!parseMediaDescriptions(body.begin(), body.end(), descriptions, logger())) {
            // Not processDefaultStepError, because m_steps and m_stepsAwaited are already 0 here
            // and the handler is given m_sdp along with the error.
            if (isStepHandler(request->handler))
                postStepResult(request->handler, generic(boost::system::errc::invalid_argument), StepResult(m_sdp));
            else
                END_SESSION(generic(boost::system::errc::invalid_argument), nullptr);
            return;
        }
        m_sdp.mediaDescriptions = descriptions;
        postStepResult(request->handler, boost::system::error_code(), StepResult(m_sdp));
        return;
    }
    // A description that parses but names no media also takes the fallback below.
    if (parsed && !m_sdp.mediaDescriptions.empty()) {
        initializeTracksFromSDP();
    } else {
        std::vector<SDP::MediaDescription> descriptions;
        if (!parseMediaDescriptions(body.begin(), body.end(), descriptions, logger())) {
            processDefaultStepError(generic(boost::system::errc::invalid_argument), request);
            return;
        }
        initializeTracksFromMediaDescription(descriptions);
    }
    // The two initializers log their failures and return nothing, so an empty list is how a
    // failure shows here.
    if (m_tracks.empty()) {
        QRN8_LOG_INFO(logger()) << "No tracks to play. Ending session.";
        END_SESSION(boost::asio::error::eof, nullptr);
        return;
    }
    nextDefaultStep(request->handler, http::HttpHeaders());
}

// From here on silence counts: each track gets its first RTP time-out, which processRTPPacket
// restarts with every packet. A track that gets no packet in time ends the session through
// handleSessionTimeout.
void RTSPClient::Session::handlePlayRequest(const boost::system::error_code& error, RequestPtr request, Body) {
    m_stepsAwaited = 0;
    if (error) {
        processDefaultStepError(error, request);
        return;
    }
    startKeepAliveTimer();
    for (const auto& track : m_tracks)
        startTrackTimer(track->rtpTimer, m_settings->trackRtpTimeout(track->control), "first rtp timeout");
    postStepResult(request->handler, boost::system::error_code(), StepResult());
}

// The user's handler is called directly and, on an error, before the session ends, so it sees the
// PAUSE error itself.
void RTSPClient::Session::handlePauseRequest(const boost::system::error_code& error, RequestPtr request, Body body) {
    const RequestHandler* handler = boost::get<RequestHandler>(&request->handler);
    if (error) {
        if (handler != nullptr && *handler)
            (*handler)(error, request->responseHeaders, body);
        END_SESSION(error, nullptr);
        return;
    }
    QRN8_LOG_DEBUG(logger()) << "Process PAUSE response";
    boost::system::error_code ignored;
    // A paused stream brings no RTP, so a timer left running would end the session with a
    // time-out. The keep-alive goes on, since the server's session time-out still applies during a
    // pause.
    for (const auto& track : m_tracks)
        track->rtpTimer.cancel(ignored);
    startKeepAliveTimer();
    if (handler != nullptr && *handler)
        (*handler)(boost::system::error_code(), request->responseHeaders, body);
}

// An error is passed on and nothing more; unlike a failed PAUSE it does not end the session.
void RTSPClient::Session::handleUserRequest(const boost::system::error_code& error, RequestPtr request, Body body) {
    const RequestHandler* handler = boost::get<RequestHandler>(&request->handler);
    if (handler != nullptr && *handler)
        (*handler)(error, request->responseHeaders, body);
}

// Without a connection the handler gets not_connected through a post, and the session ends without
// an error.
void RTSPClient::Session::sendPauseRequest(RequestHandler handler) {
    if (!m_connected) {
        if (handler)
            boost::asio::post(m_settings->ioContext,
                              [handler]() { handler(boost::asio::error::not_connected, http::HttpHeaders(), Body()); });
        END_SESSION(boost::system::error_code(), nullptr);
        return;
    }
    postRequest(makeRequest(http::RTSP_METHOD_PAUSE, &Session::handlePauseRequest, CallerHandler(handler)));
}

// Three ways out: not connected, the session ends at once; a SETUP is out and no id is known, the
// teardown waits for that reply; otherwise TEARDOWN is sent now. While one waits, further calls
// return early and the first reason stands.
void RTSPClient::Session::sendTeardownRequest(const boost::system::error_code& reason) {
    if (!m_connected) {
        END_SESSION(reason, nullptr);
        return;
    }
    // The server makes its session on the SETUP that is out; a TEARDOWN
    // without its id would leave that session behind until it times out.
    const bool setupOut = std::any_of(m_requests.begin(), m_requests.end(), [](const RequestPtr& request) {
        return request->method == http::RTSP_METHOD_SETUP;
    });
    if (m_sessionId.empty() && setupOut) {
        if (m_teardownAfterSetup)
            return;
        m_teardownAfterSetup = true;
        m_teardownReason = reason;
        // No longer than a TEARDOWN's own wait; the connect timer is free once connected.
        boost::system::error_code ignored;
        m_connectTimer.expires_from_now(m_settings->teardownTimeout, ignored);
        boost::shared_ptr<Session> self = shared_from_this();
        m_connectTimer.async_wait([self](const boost::system::error_code& error) {
            // The flag is tested as well as the error, because a timer that has already expired
            // can no longer be cancelled: its handler may run after the SETUP reply was dealt
            // with, and finishDeferredTeardown has cleared the flag by then.
            if (error || !self->m_teardownAfterSetup)
                return;
            self->m_teardownAfterSetup = false;
            self->END_SESSION(self->m_teardownReason, "no SETUP reply to tear down after");
        });
        return;
    }
    postRequest(makeRequest(http::RTSP_METHOD_TEARDOWN, &Session::handleTearDownRequest, CallerHandler(boost::none)));
    // From now on keep-alives and new track timers are held back. endSession leaves m_firstError
    // alone once m_closing is set, so the reason stored here survives the plain end in
    // handleTearDownRequest. An error recorded earlier takes precedence.
    m_closing = true;
    if (!m_firstError)
        m_firstError = reason;
}

// The SETUP that held a teardown back has its reply: the session it made, if
// any, is torn down by its id.
void RTSPClient::Session::finishDeferredTeardown(const boost::system::error_code& error, RequestPtr request) {
    m_teardownAfterSetup = false;
    // Drops the steps still to come, so that no further SETUP or PLAY follows; the waiting step
    // handler learns of it as operation_aborted.
    m_steps = 0;
    if (isStepHandler(request->handler))
        postStepResult(request->handler, boost::asio::error::operation_aborted, StepResult());
    // Without an id there is nothing on the server to name in a TEARDOWN, so the session ends
    // locally. With one, m_sessionId is now set and the call below no longer takes the waiting
    // branch.
    if (error || !adoptSessionId(*request)) {
        END_SESSION(m_teardownReason, nullptr);
        return;
    }
    sendTeardownRequest(m_teardownReason);
}

// The reply's error is ignored, since the session ends either way.
void RTSPClient::Session::handleTearDownRequest(const boost::system::error_code&, RequestPtr, Body) {
    END_SESSION(boost::system::error_code(), nullptr);
}

// Serves keep-alives, whose replies change nothing here, failed ones included.
void RTSPClient::Session::ignoreResponse(const boost::system::error_code&, RequestPtr, Body) {}

} // namespace Utility
} // namespace QRN8
