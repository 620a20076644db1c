/*
 * Plays a recording over RTSP by filling in the play, seek, step and teardown hooks of the base
 * class. A play without an active session first requests the URL parameters, goes through
 * DESCRIBE, track selection and SETUP, and then sends PLAY. The end of a session arrives in
 * handleRtspSession, which answers a teardown, starts the session a seek is waiting for, or hands
 * over to the restore logic of the base class. Timestamps and packet counts of the current session
 * are members that the RTP filters reach by pointer. The last class binds these steps to the RTSP
 * client.
 */
#include "RecordingPlaybackRTSP.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "PreciseTimestampGenerator.h"
#include "RtpFilter.h"
#include "RtspConstants.h"
#include "SdpRange.h"
#include "StorageTracks.h"
#include "StreamParsersDynamic.h"
#include "TimeStamp.h"
#include "Url.h"

namespace QRN8 {
namespace Utility {

namespace {
std::string codeText(const boost::system::error_code& error) {
    return std::to_string(error.value()) + "." + error.message();
}

// Runs f only while the playback lives.
template <class F> auto guarded(std::function<bool()> alive, F f) {
    // The check is copied into the callback and asked first, so a reply that arrives after the
    // object is deleted is dropped without touching the captured `this`.
    return [alive = std::move(alive), f = std::move(f)](auto&&... args) {
        if (alive())
            f(std::forward<decltype(args)>(args)...);
    };
}
} // namespace

// The base class gets the address of wrapper_ before wrapper_ is constructed, so its constructor
// may store the pointer but must not call through it. Host notifications made by the base class
// pass through the wrapper from then on.
RecordingPlaybackRTSPBase::RecordingPlaybackRTSPBase(const std::string& recordingId, LoggerOwner* parent,
                                                     boost::asio::io_context& service,
                                                     MFF::IMultimediaFrameFactory* factory,
                                                     GDRV::Storage::ITrackIdEnumerator& tracks,
                                                     GDRV::IRecordingPlaybackHandler* handler,
                                                     const PlaybackPeriods& periods)
    : RecordingPlaybackBase(recordingId, parent, service, factory, tracks, &wrapper_, periods), wrapper_(handler),
      stepTimer_(service) {}

RecordingPlaybackRTSPBase::~RecordingPlaybackRTSPBase() = default;

void RecordingPlaybackRTSPBase::Teardown() {
    // The base call comes first, so the state is Terminated by the time the timer is cancelled. A
    // step that is collecting frames then ends with 12 at once, and the teardown queued behind it
    // need not wait for stepCollection to run out.
    RecordingPlaybackBase::Teardown();
    // The step timer belongs to the worker thread.
    boost::asio::post(service(), guarded(lifeToken(), [this] { stepTimer_.cancel(); }));
}

RecordingPlaybackBase::Done RecordingPlaybackRTSPBase::activated(const Done& done) {
    // Wraps a set-up callback so that sessionActive_ is right before the callback runs. doPlay
    // depends on this order, because its callback calls doPlay again and must find the session
    // active.
    return [this, done](long code) {
        sessionActive_ = code == 0;
        onSeekFinished(done, code);
    };
}

void RecordingPlaybackRTSPBase::onSeekFinished(const Done& done, long code) {
    if (done)
        done(code);
}

std::uint64_t RecordingPlaybackRTSPBase::getTimeFinishedFragment() {
    // One past the later of the two timestamps, so the next request does not begin on a frame
    // already received: video 1000 and audio 1040 give 1041. With nothing received the result is
    // 1, not 0.
    return std::max(lastVideoTs_, lastAudioTs_) + 1;
}

// Session set-up -------------------------------------------------------------------

void RecordingPlaybackRTSPBase::activateSession(const Done& done) {
    // Timestamps and counters belong to one session. handleRtspSession reads them at its end to
    // decide where to go on and whether anything came in at all.
    lastVideoTs_ = 0;
    videoPacketCount_ = 0;
    lastAudioTs_ = 0;
    audioPacketCount_ = 0;
    requestRTSPParams(guarded(lifeToken(), [this, done](long code, const RTSPParams& params) {
        if (code != 0) {
            // Answered first, so the failed operation has left the list before a restore is
            // considered. As complete keeps the state on failure, isRestore still holds for a
            // restore attempt, and restorePlayback either reports the end of the stream or
            // schedules another try.
            done(code);
            if (isRestore())
                restorePlayback(code, seekTime());
            return;
        }
        // A nonzero value marks a session that has not been positioned yet; the first PLAY uses it
        // and clears it.
        timeToPlay_ = params.timeToPlay;
        QRN8_LOG_INFO(logger()) << " Start rtsp by url: '" << asio::targetToDisplay(params.url)
                                << "', time to play: " << timestampToString(timeToPlay_) << ", using transport "
                                << RTSPClient::getTransportProtocolName(params.transport);
        rtspClientPerformDescribe(params, guarded(lifeToken(), [this, done](const boost::system::error_code& error,
                                                                            const RTSPClient::StepResult& result) {
                                      handleDescribe(error, result, done);
                                  }));
    }));
}

void RecordingPlaybackRTSPBase::handleDescribe(const boost::system::error_code& error,
                                               const RTSPClient::StepResult& result, const Done& done) {
    // Teardown waits in the list behind this operation, so a cancelled set-up must still be
    // answered for the teardown to get its turn.
    if (isTerminated()) {
        QRN8_LOG_DEBUG(logger()) << " Canceled";
        done(12);
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " Describe result: " << codeText(error);
    if (error) {
        rtspClientTeardown(error);
        done(translateSystemError(error));
        return;
    }
    if (!result) {
        QRN8_LOG_ERROR(logger()) << " boost::bad_get exception: " << boost::bad_get().what();
        rtspClientTeardown(makeErrorCode(ERR_INTERNAL));
        done(ERR_INTERNAL);
        return;
    }
    bool videoAdded = false;
    bool audioAdded = false;
    for (const SDP::MediaDescription& description : result->mediaDescriptions) {
        SDP::MediaTrack track;
        if (!SDP::parseMediaTrackInfo(description, track))
            continue;
        // Takes at most one video and one audio track, and those only if the host listed them.
        // With video, video and audio offered, the second video is passed over.
        if (!isMediaRequested(track.media)) {
            QRN8_LOG_INFO(logger()) << " Ignoring track because it is not listed in playback tracks list. Track:"
                                    << track.media;
            continue;
        }
        const bool video = track.media == VIDEO_TRACK_ID;
        const bool audio = track.media == AUDIO_TRACK_ID;
        if ((!video && !audio) || (video && videoAdded) || (audio && audioAdded))
            continue;
        RTSPClient::TrackInitializer initializer = rtspClientCreateTrackInitializer(track);
        // A track whose filter cannot be built does not count as added, so a later track of the
        // same kind still gets its chance.
        if (!initializeTrack(track, initializer.filter()))
            continue;
        // The generator is given the start time and pointers to this object's counters, so those
        // members have to outlive the filter. It is attached before the initializer is moved into
        // the client.
        if (RTPFilter* rtp = initializer.filter().findFilter<RTPFilter>())
            rtp->setTimeStampGenerator(PreciseTimestampGenerator(
                timeToPlay_, track.format.clockRate, logger(), video ? VIDEO_TRACK_ID : AUDIO_TRACK_ID,
                video ? &lastVideoTs_ : &lastAudioTs_, video ? &videoPacketCount_ : &audioPacketCount_));
        rtspClientAddTrack(track, std::move(initializer));
        (video ? videoAdded : audioAdded) = true;
    }
    rtspClientPerformSetup(
        guarded(lifeToken(), [this, done](const boost::system::error_code& error, const RTSPClient::StepResult&) {
            handleSetup(error, done);
        }));
}

bool RecordingPlaybackRTSPBase::initializeTrack(const SDP::MediaTrack& track, DynamicStreamFilter& filter) {
    StorageSinkParams sink;
    sink.source = static_cast<GDRV::IRecordingPlayback*>(this);
    sink.handler = wrapper_.get();
    // The sink is identified by the recording id; the media name serves just to choose between the
    // video and audio filters below.
    sink.trackId = recordingId();
    sink.factory = factory();
    if (track.media == VIDEO_TRACK_ID)
        return initializeVideoFilter(track, filter, VideoSinkVariant(sink), StatisticUpdate(), logger());
    if (track.media == AUDIO_TRACK_ID)
        return initializeAudioFilter(track, filter, AudioSinkVariant(sink));
    return false;
}

void RecordingPlaybackRTSPBase::handleSetup(const boost::system::error_code& error, const Done& done) {
    if (isTerminated()) {
        QRN8_LOG_DEBUG(logger()) << " Canceled";
        done(12);
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " Setup result: " << codeText(error);
    if (error)
        rtspClientTeardown(error);
    // A result of 0 travels back through the wrapper made by activated, which marks the session
    // active and lets a waiting doPlay go on to PLAY.
    done(translateSystemError(error));
}

// Hooks ----------------------------------------------------------------------------

void RecordingPlaybackRTSPBase::doPlay(const Done& done) {
    const double speed = playSpeed();
    // Refused before the wrapper or the session is touched, so a request for -1.0 leaves a running
    // session as it is.
    if (speed < 0) {
        QRN8_LOG_ERROR(logger()) << " Couldn't process backward play request with speed = " << speed
                                 << ". Backward playback is not supported.";
        done(ERR_INVALID_STATE);
        return;
    }
    wrapper_.play(speed);
    // Play(1.0) without a session comes through here twice: the first pass sets the session up,
    // the second finds it active and sends PLAY. A pause takes the same route and ends in
    // pausePlayback.
    if (!sessionActive_) {
        QRN8_LOG_DEBUG(logger()) << " There are no active sessions, try to activate";
        activateSession(activated([this, done](long code) {
            if (code == 0)
                doPlay(done);
            else
                done(code);
        }));
        return;
    }
    if (speed == 0) {
        pausePlayback(done);
        return;
    }
    // Copied because the member is cleared before the request goes out. The first PLAY of a
    // session carries the time; later ones pass 0, which means continue from the current position.
    const std::uint64_t time = timeToPlay_;
    if (time != 0) {
        QRN8_LOG_DEBUG(logger()) << " Play with speed = " << speed << ", use seek time=" << timestampToString(time)
                                 << ", requested time=" << timestampToString(seekTime());
        timeToPlay_ = 0;
    } else {
        QRN8_LOG_DEBUG(logger()) << " Continue play with speed = " << speed;
    }
    rtspClientPlay(time, speed,
                   guarded(lifeToken(), [this, done](const boost::system::error_code& error, const http::HttpHeaders&,
                                                     RTSPClient::Body) {
                       if (!error) {
                           done(0);
                           return;
                       }
                       // When the teardown is accepted, a queued Play counts as successful:
                       // complete moves the state to Playing, one of the two states in which
                       // restorePlayback acts.
                       QRN8_LOG_ERROR(logger()) << " RTSP Play request returns error: " << codeText(error);
                       // A session being torn down reports its end, which drives the restore.
                       if (rtspClientTeardown(error))
                           done(0);
                       else
                           done(translateSystemError(error));
                   }));
}

void RecordingPlaybackRTSPBase::pausePlayback(const Done& done) {
    QRN8_LOG_DEBUG(logger()) << " Pause playback";
    rtspClientPause(guarded(
        lifeToken(), [this, done](const boost::system::error_code& error, const http::HttpHeaders&, RTSPClient::Body) {
            // A later restore resumes at the last frame shown.
            if (lastVideoTs_ != 0)
                setSeekTime(lastVideoTs_);
            // A failed PAUSE still counts as paused. The session is torn down, and once the state
            // is Paused its end does not trigger a restore; a later Play then sets up a new
            // session.
            if (error) {
                QRN8_LOG_ERROR(logger()) << " Cancel RTSP session because of error during sending Pause: "
                                         << codeText(error);
                rtspClientTeardown(error);
            }
            done(0);
        }));
}

void RecordingPlaybackRTSPBase::doSeek(const Done& done) {
    try {
        wrapper_.seek();
        // An active session cannot be repositioned here, it is replaced. The caller's callback is
        // parked in seekDone_ until handleRtspSession sees the old session end and starts the new
        // one.
        if (sessionActive_) {
            sessionActive_ = false;
            rtspClientTeardown(boost::system::error_code());
            reactivateAfterSeek_ = true;
            seekDone_ = done;
        } else {
            activateSession(activated(done));
        }
    } catch (const std::exception& e) {
        // An exception has to be turned into an answer as well, or the seek would stay at the
        // front of the list and nothing after it would run.
        QRN8_LOG_ERROR(logger()) << " std::exception:" << e.what();
        done(ERR_GENERAL);
    }
}

void RecordingPlaybackRTSPBase::doStep(const Done& done) {
    const int count = stepDirection();
    // Stepping works forwards only: 0 and negative counts are answered with ERR_UNSUPPORTED.
    if (count <= 0) {
        done(ERR_UNSUPPORTED);
        return;
    }
    if (isPlaying()) {
        QRN8_LOG_DEBUG(logger()) << " Step during play, just make pause instead";
        wrapper_.play(0);
        pausePlayback(done);
        return;
    }
    wrapper_.step(count);
    // The cheap case: while paused, the wrapper may already have a frame to report, and then no
    // network traffic is needed.
    if (isPaused() && wrapper_.reportFrame()) {
        done(0);
        return;
    }
    wrapper_.waitStepAction(true);
    // Set before playing starts, so that a session ending during the collection is not restored as
    // if it were normal playback.
    stepInProgress_ = true;
    // doPlay reads this speed. It remains 1.0 after the step, yet a following Play(1.0) is not
    // skipped, because the state is then Paused and not Playing.
    setPlaySpeed(1.0);
    QRN8_LOG_DEBUG(logger()) << " No frames to report in step, start play to collect frames";
    doPlay([this, done](long code) {
        if (code != 0) {
            QRN8_LOG_DEBUG(logger()) << " Start playing for step is failed. Error = " << code;
            finishStep(done, code);
            return;
        }
        if (isTerminated()) {
            finishStep(done, 12);
            return;
        }
        QRN8_LOG_DEBUG(logger()) << " Play for step started, wait util frames will be collected";
        // Playback runs for stepCollection to gather frames and is then paused; finishStep reports
        // what has come in.
        stepTimer_.expires_after(periods().stepCollection);
        stepTimer_.async_wait(guarded(lifeToken(), [this, done](const boost::system::error_code& error) {
            if (error || isTerminated()) {
                finishStep(done, 12);
                return;
            }
            QRN8_LOG_DEBUG(logger()) << " Pause play for step";
            pausePlayback([this, done](long code) { finishStep(done, code); });
        }));
    });
}

void RecordingPlaybackRTSPBase::finishStep(const Done& done, long code) {
    // Each way out of a started step comes through here, so the flags cannot stay set and block a
    // later restore. The code is passed on unchanged even if no frame was found.
    stepInProgress_ = false;
    wrapper_.waitStepAction(false);
    if (!wrapper_.reportFrame()) {
        QRN8_LOG_DEBUG(logger()) << " No video frames collected for action Step";
    }
    done(code);
}

void RecordingPlaybackRTSPBase::doTeardown(const Done& done) {
    // Stored before the client is asked, because handleRtspSession takes the callback from here.
    // If the client returns false, no session end is to be expected, so the callback is removed
    // and answered directly.
    teardownDone_ = done;
    if (!rtspClientTeardown(boost::system::error_code())) {
        teardownDone_ = Done();
        done(0);
    }
}

// Session end ----------------------------------------------------------------------

void RecordingPlaybackRTSPBase::handleRtspSession(const boost::system::error_code& error) {
    long code = translateSystemError(error);
    std::uint64_t time = lastVideoTs_;
    const bool nothingReceived = videoPacketCount_ == 0 && audioPacketCount_ == 0;
    // ERR_FILE_NOT_FOUND is treated like a normal end. With last video 5000 and audio 5020, such
    // an end continues at once from 5021, while another error keeps its code and retries from 5000
    // after the delay.
    if (code != 0 && code != ERR_FILE_NOT_FOUND) {
        QRN8_LOG_ERROR(logger()) << " Session finished with error"
                                 << ", received packets: " << videoPacketCount_
                                 << ", last ts=" << timestampToString(time) << ", code=" << codeText(error);
    } else {
        QRN8_LOG_DEBUG(logger()) << " Session finished "
                                 << ", received packets: " << videoPacketCount_
                                 << ", last ts=" << timestampToString(time) << ", code=" << codeText(error);
        code = 0;
        time = getTimeFinishedFragment();
    }
    // Tested before everything else, so that a terminated playback starts no new session for a
    // seek or a restore.
    if (isTerminated()) {
        if (teardownDone_) {
            // Moved to a local first: the call can lead to Torndown and from there to Destroy,
            // after which no member may be used.
            Done done = std::move(teardownDone_);
            teardownDone_ = Done();
            done(code);
        }
        return;
    }
    sessionActive_ = false;
    if (reactivateAfterSeek_) {
        reactivateAfterSeek_ = false;
        QRN8_LOG_DEBUG(logger()) << " Reactivate session after seek to " << timestampToString(seekTime());
        Done done = std::move(seekDone_);
        // A moved-from std::function has unspecified content, so it is emptied explicitly.
        seekDone_ = Done();
        activateSession(activated(done));
    } else if (stepInProgress_) {
        QRN8_LOG_DEBUG(logger()) << " Do not restore playback for step operation";
    } else if (code == 0 && nothingReceived && (isPlaying() || isRestore())) {
        // Continuing from 1970 would replay the archive from its start.
        reportEndOfStream(ERR_FILE_NOT_FOUND);
    } else {
        restorePlayback(code, time);
    }
}

// RTSP binding ---------------------------------------------------------------------

RecordingPlaybackRTSP::RecordingPlaybackRTSP(const std::string& recordingId, LoggerOwner* parent,
                                             boost::asio::io_context& service, MFF::IMultimediaFrameFactory* factory,
                                             GDRV::Storage::ITrackIdEnumerator& tracks,
                                             GDRV::IRecordingPlaybackHandler* handler, const PlaybackPeriods& periods)
    : RecordingPlaybackRTSPBase(recordingId, parent, service, factory, tracks, handler, periods),
      client_(service, logger()) {
    client_.setUDPReceiveBufferSize(RECEIVE_BUFFER_SIZE);
    client_.setTCPReceiveBufferSize(RECEIVE_BUFFER_SIZE);
}

RecordingPlaybackRTSP::~RecordingPlaybackRTSP() = default;

bool RecordingPlaybackRTSP::rtspClientTeardown(const boost::system::error_code& reason) {
    // Callers take true to mean that a session end will follow in handleRtspSession, and false to
    // mean that they have to answer for themselves.
    return client_.teardown(reason);
}

void RecordingPlaybackRTSP::rtspClientPause(const ResponseHandler& handler) {
    // A paused session must not end for want of RTP data.
    client_.setRtpReadTimeout(boost::posix_time::pos_infin);
    client_.pause(handler);
}

void RecordingPlaybackRTSP::rtspClientPlay(std::uint64_t time, double speed, const ResponseHandler& handler) {
    RTSPClient::Request request(http::RTSP_METHOD_PLAY, handler, client_);
    // Without a Range header the server resumes where it was paused, so 0 must not be sent as a
    // time.
    if (time != 0)
        addPlayTimeToRequest(request, time);
    addSpeedToRequest(request, speed);
    // Puts back a finite limit, since an earlier pause may have left the timeout infinite and a
    // stalled stream would then go unnoticed.
    client_.setRtpReadTimeout(boost::posix_time::seconds(asio::DEFAULT_CONNECT_TIMEOUT.count()));
    client_.sendRequest(std::move(request));
}

void RecordingPlaybackRTSP::addPlayTimeToRequest(RTSPClient::Request& request, std::uint64_t time) {
    SDP::RangeAttribute range;
    // Just the start is set, so the range names no end of its own.
    range.from = absoluteTimestampToPtime(time);
    request.headers().set(http::RTSP_HEADER_RANGE, SDP::toString(range));
}

void RecordingPlaybackRTSP::addSpeedToRequest(RTSPClient::Request& request, double speed) {
    request.headers().set("Speed", speedText(speed));
}

void RecordingPlaybackRTSP::rtspClientPerformDescribe(const RTSPParams& params,
                                                      const RTSPClient::StepHandler& handler) {
    // The client's own TCP restoring is switched off; whether and from where to resume is decided
    // in handleRtspSession.
    client_.enableRestoringTcpStream(false);
    client_.setPreferredTransportProtocol(params.transport);
    // The client joins the connection's address with a path: an absolute URL
    // gives its path, and its address when no connection is given.
    std::string path = params.url;
    boost::shared_ptr<asio::ConnectionInfo> connection = params.connection;
    UrlInfo url;
    // A text that does not parse as a URL with a scheme is used as the path unchanged. An absolute
    // URL without a path yields "/", and a connection passed in the parameters takes precedence
    // over the URL's address.
    if (parseUrl(params.url, url) && url.scheme) {
        path = url.path.empty() ? "/" : url.path;
        if (!connection)
            connection = genConnectionInfo(url);
    }
    // Without a session the steps below fail, and that reaches handleDescribe.
    client_.initialize(connection, path, guarded(lifeToken(), [this](const boost::system::error_code& error) {
                           handleRtspSession(error);
                       }));
    // Stops after DESCRIBE, because tracks have to be chosen from its answer and added to the
    // client before SETUP can be run for them.
    client_.performDefaultSteps(RTSPClient::STEP_OPTIONS | RTSPClient::STEP_DESCRIBE, handler, http::HttpHeaders());
}

RTSPClient::TrackInitializer RecordingPlaybackRTSP::rtspClientCreateTrackInitializer(const SDP::MediaTrack& track) {
    return RTSPClient::TrackInitializer(track, client_);
}

void RecordingPlaybackRTSP::rtspClientAddTrack(const SDP::MediaTrack&, RTSPClient::TrackInitializer&& initializer) {
    client_.addTrack(std::move(initializer));
}

void RecordingPlaybackRTSP::rtspClientPerformSetup(const RTSPClient::StepHandler& handler) {
    client_.performDefaultSteps(RTSPClient::STEP_SETUP, handler, http::HttpHeaders());
}

} // namespace Utility
} // namespace QRN8
