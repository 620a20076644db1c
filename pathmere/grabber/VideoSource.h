// The host-side object around one video channel of a driver device: it
// forwards host requests to the driver's IVideoSource and turns the driver's
// reports into signals, emitted on the reporting thread.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "DeviceChannels.h"
#include "DriverInfo.h"
#include "GrabberSupport.h"
#include "MultimediaFrames.h"

namespace QRN8 {
namespace Grabber_3_0 {

class VideoSourceGeneric : public GDRV::IVideoSourceHandler,
                           public GDRV::IChannelStatistic,
                           public IAsyncActionHandler,
                           public IDynamicParametersHandler,
                           public ISettingsChangedHandler {
public:
    typedef boost::shared_ptr<MFF::IMultimediaBuffer> FramePtr;

    VideoSourceGeneric();
    // Stops a started stream (a bounded wait), then releases the channel.
    ~VideoSourceGeneric() override;
    VideoSourceGeneric(const VideoSourceGeneric&) = delete;
    VideoSourceGeneric& operator=(const VideoSourceGeneric&) = delete;

    boost::signals2::signal<void(FramePtr)> frameReceived;
    boost::signals2::signal<void()> started;
    boost::signals2::signal<void()> stopped;
    boost::signals2::signal<void()> signalLost;
    OneShotSignal<boost::system::error_code, const char*, unsigned int> dynamicParametersReceived;
    OneShotSignal<boost::system::error_code> actionFinished;
    boost::signals2::signal<void(const char*, unsigned int)> settingsChanged;
    boost::signals2::signal<void(const char*, unsigned int)> statisticReceived;

    // Installed by the Grabber right after the driver created the channel.
    void setChannel(const boost::shared_ptr<GDRV::IVideoSource>& channel) { channel_ = channel; }
    const boost::shared_ptr<GDRV::IVideoSource>& channel() const { return channel_; }

    void start();
    // Only when the driver reported Started: Stop, then wait for Stopped.
    void stop();
    void requestSnapshot(GDRV::ISnapshotHandler* handler);
    void blockConfiguration(bool block);
    unsigned int getChannelId() const;
    unsigned int getStreamId() const;
    void applySettings();
    bool acquireDynamicParameters();
    bool supportsSettings() const;
    bool supportsDynamicParameters() const;
    bool isStarted() const { return running_.isSet(); }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Failed(IContract* source, long code) override;
    void Started(IContract* source) override;
    void Stopped(IContract* source) override;
    void SignalLost(IContract* source, long code) override;
    void MultimediaFrameReceived(IContract* source, MFF::IMultimediaBuffer* buffer) override;
    void ReportStatistic(IContract* sender, const char* text, unsigned int length) override;
    void Finished(IContract* source, long code) override;
    void Finished(IContract* source, const char* text, unsigned int length) override;
    void SettingsChanged(IContract* source, const char* text, unsigned int length) override;

private:
    boost::shared_ptr<GDRV::IVideoSource> channel_;
    RunningFlag running_;
};

// The same object with its repository descriptions.
class VideoSource : public VideoSourceGeneric {
public:
    VideoSource(const GDRV::DriverInfo* driverInfo, const GDRV::VideoSourceInfo* videoSourceInfo,
                const GDRV::VideoStreamingInfo* streamingInfo);

    const GDRV::VideoSourceInfo* getVideoSourceInfo() const { return videoSourceInfo_; }
    const GDRV::VideoStreamingInfo* getVideoStreamingInfo() const { return streamingInfo_; }
    // The codec of the stream's codec reference; null when there is none.
    const GDRV::VideoCodecInfo* getVideoCodecInfo() const;
    const GDRV::VideoCodecInfo* findVideoCodecInfo(const std::string& codecId) const;

    const void* QueryConstContract(const char* typeName) const override;

private:
    const GDRV::VideoSourceInfo* videoSourceInfo_;
    const GDRV::VideoStreamingInfo* streamingInfo_;
    const GDRV::DriverInfo* driverInfo_;
};

} // namespace Grabber_3_0
} // namespace QRN8
