// Archive playback over RTSP. One session at a time: an activation runs OPTIONS,
// DESCRIBE and SETUP for the first requested audio and video track; the first
// PLAY after it carries the start time ("Range: clock=T-"), every PLAY a
// "Speed"; pause is PAUSE; a seek replaces the session; a step plays briefly to
// collect frames and reports them one by one. Frames pass the wrapper with the
// archive's own time stamps. A session the device ends continues after the last
// video frame; a broken one is restored by the base.
//
// Everything runs on the playback's I/O context (the base's worker thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/steady_timer.hpp>

#include "RTSPClient.h"
#include "RecordingPlaybackBase.h"
#include "StorageWrappers.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API RecordingPlaybackRTSPBase : public RecordingPlaybackBase {
public:
    struct RTSPParams {
        std::string url;
        boost::shared_ptr<asio::ConnectionInfo> connection;
        RTSPClient::TransportProtocol transport = RTSPClient::UDP;
        std::uint64_t timeToPlay = 0;
    };
    typedef std::function<void(long, const RTSPParams&)> ParamsAnswer;
    typedef boost::function<void(const boost::system::error_code&, const http::HttpHeaders&, RTSPClient::Body)>
        ResponseHandler;

    RecordingPlaybackRTSPBase(const std::string& recordingId, LoggerOwner* parent, boost::asio::io_context& service,
                              MFF::IMultimediaFrameFactory* factory, GDRV::Storage::ITrackIdEnumerator& tracks,
                              GDRV::IRecordingPlaybackHandler* handler,
                              const PlaybackPeriods& periods = PlaybackPeriods());
    ~RecordingPlaybackRTSPBase() override;

    // Ends a step's frame collection at once.
    void Teardown() override;

protected:
    void doPlay(const Done& done) override;
    void doSeek(const Done& done) override;
    void doStep(const Done& done) override;
    void doTeardown(const Done& done) override;

    // Where the next session continues after the device ended one normally.
    virtual std::uint64_t getTimeFinishedFragment();
    // Answers on the playback's context, at once or later; seekTime() says
    // where a seek or a restore wants to play from.
    virtual void requestRTSPParams(const ParamsAnswer& answer) = 0;
    virtual void onSeekFinished(const Done& done, long code);
    // True when a live session is being torn down.
    virtual bool rtspClientTeardown(const boost::system::error_code& reason) = 0;
    virtual void rtspClientPause(const ResponseHandler& handler) = 0;
    virtual void rtspClientPlay(std::uint64_t time, double speed, const ResponseHandler& handler) = 0;
    virtual void rtspClientPerformDescribe(const RTSPParams& params, const RTSPClient::StepHandler& handler) = 0;
    virtual RTSPClient::TrackInitializer rtspClientCreateTrackInitializer(const SDP::MediaTrack& track) = 0;
    virtual void rtspClientAddTrack(const SDP::MediaTrack& track, RTSPClient::TrackInitializer&& initializer) = 0;
    virtual void rtspClientPerformSetup(const RTSPClient::StepHandler& handler) = 0;
    virtual void handleDescribe(const boost::system::error_code& error, const RTSPClient::StepResult& result,
                                const Done& done);

    GDRV::IRecordingPlaybackHandler* playbackHandler() { return wrapper_.get(); }
    RecordingHandlerWrapper& playbackHandlerWrapper() { return wrapper_; }
    std::uint64_t timeToPlay() const { return timeToPlay_; }

    // The session handler to give the RTSP client.
    void handleRtspSession(const boost::system::error_code& error);

private:
    void activateSession(const Done& done);
    void handleSetup(const boost::system::error_code& error, const Done& done);
    bool initializeTrack(const SDP::MediaTrack& track, DynamicStreamFilter& filter);
    void pausePlayback(const Done& done);
    void finishStep(const Done& done, long code);
    // A completion that sets the session flag and goes through onSeekFinished.
    Done activated(const Done& done);

    RecordingHandlerWrapper wrapper_;
    bool sessionActive_ = false;
    Done seekDone_;
    Done teardownDone_;
    bool reactivateAfterSeek_ = false;
    bool stepInProgress_ = false;
    std::uint64_t timeToPlay_ = 0;
    std::uint64_t lastVideoTs_ = 0;
    std::uint32_t videoPacketCount_ = 0;
    // The audio track's last time, so audio-only playback continues where it stopped.
    std::uint64_t lastAudioTs_ = 0;
    std::uint32_t audioPacketCount_ = 0;
    boost::asio::steady_timer stepTimer_;
};

class LANBASE_API RecordingPlaybackRTSP : public RecordingPlaybackRTSPBase {
public:
    static const unsigned RECEIVE_BUFFER_SIZE = 5242880;

    RecordingPlaybackRTSP(const std::string& recordingId, LoggerOwner* parent, boost::asio::io_context& service,
                          MFF::IMultimediaFrameFactory* factory, GDRV::Storage::ITrackIdEnumerator& tracks,
                          GDRV::IRecordingPlaybackHandler* handler, const PlaybackPeriods& periods = PlaybackPeriods());
    ~RecordingPlaybackRTSP() override;

    RTSPClient& rtspClient() { return client_; }

protected:
    bool rtspClientTeardown(const boost::system::error_code& reason) override;
    void rtspClientPause(const ResponseHandler& handler) override;
    void rtspClientPlay(std::uint64_t time, double speed, const ResponseHandler& handler) override;
    void rtspClientPerformDescribe(const RTSPParams& params, const RTSPClient::StepHandler& handler) override;
    RTSPClient::TrackInitializer rtspClientCreateTrackInitializer(const SDP::MediaTrack& track) override;
    void rtspClientAddTrack(const SDP::MediaTrack& track, RTSPClient::TrackInitializer&& initializer) override;
    void rtspClientPerformSetup(const RTSPClient::StepHandler& handler) override;
    virtual void addPlayTimeToRequest(RTSPClient::Request& request, std::uint64_t time);
    virtual void addSpeedToRequest(RTSPClient::Request& request, double speed);

private:
    RTSPClient client_;
};

} // namespace Utility
} // namespace QRN8
