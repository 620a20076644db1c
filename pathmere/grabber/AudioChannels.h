// The host-side objects around a device's audio inputs (frames to the host)
// and audio outputs (back channels the host calls and feeds).
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "DeviceChannels.h"
#include "DriverInfo.h"
#include "GrabberSupport.h"
#include "MultimediaFrames.h"

namespace QRN8 {
namespace Grabber_3_0 {

class AudioSourceGeneric : public GDRV::IAudioSourceHandler,
                           public IAsyncActionHandler,
                           public IDynamicParametersHandler {
public:
    typedef boost::shared_ptr<MFF::IMultimediaBuffer> FramePtr;

    AudioSourceGeneric();
    ~AudioSourceGeneric() override;
    AudioSourceGeneric(const AudioSourceGeneric&) = delete;
    AudioSourceGeneric& operator=(const AudioSourceGeneric&) = delete;

    boost::signals2::signal<void(FramePtr)> frameReceived;
    boost::signals2::signal<void()> started;
    boost::signals2::signal<void()> stopped;
    boost::signals2::signal<void()> signalLost;
    OneShotSignal<boost::system::error_code, const char*, unsigned int> dynamicParametersReceived;
    OneShotSignal<boost::system::error_code> actionFinished;

    void setChannel(const boost::shared_ptr<GDRV::IAudioSource>& channel) { channel_ = channel; }
    const boost::shared_ptr<GDRV::IAudioSource>& channel() const { return channel_; }

    void start();
    // Stop, then wait (bounded) until the driver reported Stopped.
    void stop();
    unsigned int getChannelId() const;
    void applySettings();
    bool acquireDynamicParameters();

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Failed(IContract* source, long code) override;
    void Started(IContract* source) override;
    void Stopped(IContract* source) override;
    void SignalLost(IContract* source, long code) override;
    void MultimediaFrameReceived(IContract* source, MFF::IMultimediaBuffer* buffer) override;
    void Finished(IContract* source, long code) override;
    void Finished(IContract* source, const char* text, unsigned int length) override;

private:
    boost::shared_ptr<GDRV::IAudioSource> channel_;
    RunningFlag running_;
};

class AudioSource : public AudioSourceGeneric {
public:
    AudioSource(const GDRV::DriverInfo* driverInfo, const GDRV::AudioStreamInfo* info)
        : info_(info), driverInfo_(driverInfo) {}

    const GDRV::AudioStreamInfo* getAudioSourceInfo() const { return info_; }
    const GDRV::CodecInfo* getAudioCodecInfo() const;
    const GDRV::CodecInfo* findAudioCodecInfo(const std::string& id) const;

private:
    const GDRV::AudioStreamInfo* info_;
    const GDRV::DriverInfo* driverInfo_;
};

class AudioDestinationGeneric : public IAsyncActionHandler,
                                public GDRV::IAudioDestinationHandler,
                                public IDynamicParametersHandler {
public:
    AudioDestinationGeneric();
    // Releases the channel without hanging up: the call state is the driver's.
    ~AudioDestinationGeneric() override;
    AudioDestinationGeneric(const AudioDestinationGeneric&) = delete;
    AudioDestinationGeneric& operator=(const AudioDestinationGeneric&) = delete;

    boost::signals2::signal<void()> callStarted;
    boost::signals2::signal<void()> callEnded;
    OneShotSignal<boost::system::error_code, const char*, unsigned int> dynamicParametersReceived;
    OneShotSignal<boost::system::error_code> actionFinished;

    void setChannel(const boost::shared_ptr<GDRV::IAudioDestination>& channel) { channel_ = channel; }
    const boost::shared_ptr<GDRV::IAudioDestination>& channel() const { return channel_; }

    // The channel takes the frame; its result code comes back (8 without a channel).
    virtual long pushAudioFrame(MFF::IAudioBuffer* frame);
    virtual void call();
    virtual void hangUp();
    virtual void applySettings();
    bool acquireDynamicParameters();
    unsigned int getChannelId() const;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Failed(IContract* source, long code) override;
    void CallStarted(IContract* source) override;
    void CallEnded(IContract* source) override;
    void Finished(IContract* source, long code) override;
    void Finished(IContract* source, const char* text, unsigned int length) override;

private:
    boost::shared_ptr<GDRV::IAudioDestination> channel_;
};

class AudioDestination : public AudioDestinationGeneric {
public:
    AudioDestination(const GDRV::DriverInfo* driverInfo, const GDRV::AudioStreamInfo* info)
        : info_(info), driverInfo_(driverInfo) {}

    const GDRV::AudioStreamInfo* getAudioDestinationInfo() const { return info_; }

private:
    const GDRV::AudioStreamInfo* info_;
    const GDRV::DriverInfo* driverInfo_;
};

} // namespace Grabber_3_0
} // namespace QRN8
