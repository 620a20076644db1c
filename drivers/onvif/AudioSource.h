// The audio input of an ONVIF device: audio joins the profile of the video source with the same index, the host's
// audio settings go to that profile's encoder configuration, and the profile's RTSP stream plays with only its
// ordinary audio track set up. Started, it runs a private I/O context on a thread of its own and restarts the
// session after every end, failure and settings change until Stop.
//
// Threading: host threads call Start, Stop, Destroy, SetValue and ApplySettings; everything else runs on the
// channel's thread, which with the stopped flag and the session's timer and client is the channel's SessionLoop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/system/error_code.hpp>

#include "DeviceChannels.h"
#include "LoggerHelper.h"
#include "ParametersContainer.h"
#include "ReportGuard.h"
#include "SimpleAdjuster.h"
#include "onvif/SessionLoop.h"

namespace QRN8 {
namespace MFF {
struct IMultimediaFrameFactory;
} // namespace MFF
namespace Utility {
class RTSPClient;
class DynamicStreamFilter;
namespace SDP {
struct MediaTrack;
} // namespace SDP
} // namespace Utility
} // namespace QRN8

namespace OnvifUtil {

class CommonDevice;

class AudioSource : public QRN8::GDRV::IAudioSource, public QRN8::Utility::SimpleAdjuster, public QRN8::LoggerOwner {
public:
    AudioSource(QRN8::GDRV::IAudioSourceHandler* handler, unsigned int index,
                QRN8::MFF::IMultimediaFrameFactory* factory, CommonDevice* device);
    // A started channel is stopped and its thread joined (on its own thread: by the process-wide reaper).
    ~AudioSource() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;
    unsigned int GetChannelId() override;
    // As the video channel's (VideoSourceBase.h): Started once the channel is whole; Stop joins the thread and
    // throws boost::thread_resource_error (code 36) from inside a frame or SignalLost; Destroy from there is clean.
    void Start() override;
    void Stop() override;

    virtual void doApplyAllSettings();
    virtual void setAudioEncoderSettings();
    virtual void setGenericAudioEncoderSettings();
    virtual void setGenericAudioEncoder2Settings();
    virtual void initializeSession(const boost::system::error_code& error);
    // 1 when the profile was set up before, else 0 after a set-up attempt; never throws.
    virtual int initializeAudioSource();
    virtual bool initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                                 QRN8::Utility::DynamicStreamFilter& chain);
    virtual void applyApiSettings(const QRN8::Utility::ParameterMap& changed);

    // Seals the values with the handler; the channel's thread applies them and restarts the session.
    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

    // The wait before a retry that followed no frames (3 s).
    void setRestartDelay(std::chrono::milliseconds delay) { session_.setRestartDelay(delay); }
    const std::string& encoderConfigurationToken() const { return encoderConfigurationToken_; }
    CommonDevice& device() const { return *device_; }

private:
    std::string codecName() const;
    template <class Binding> std::unique_ptr<Binding> binding(const std::string& address);

    CommonDevice* device_;
    QRN8::GDRV::IAudioSourceHandler* handler_;
    unsigned int index_;
    QRN8::MFF::IMultimediaFrameFactory* factory_;
    QRN8::Utility::PropertySet codecProperties_;
    SessionLoop session_;
    std::string encoderConfigurationToken_;
    std::atomic<std::int32_t> initialized_{0};
    // Its posted Stopped reaches the host only while the channel lives: Destroy may follow Stop at once.
    QRN8::Utility::ReportGuard reports_;
};

} // namespace OnvifUtil
