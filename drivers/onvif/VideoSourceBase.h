// The live video channel of an ONVIF device: one stream of one video source. Started, it runs a private I/O
// context on a thread of its own; a restart timer there prepares the channel's media profile, applies the settings
// sealed since the last session, asks the device for the stream URI and runs an RTSP session whose frames go
// straight to the host's handler. A broken session is reported once as SignalLost and started again (at once after
// frames had flowed, else after the restart delay) until Stop.
//
// Threading: host threads call Start, Stop, Destroy, SetValue and ApplySettings; everything else runs on the
// channel's thread, which with the stopped flag and the session's timer and client is the channel's SessionLoop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/system/error_code.hpp>

#include "DeviceChannels.h"
#include "LoggerHelper.h"
#include "ParametersContainer.h"
#include "ReportGuard.h"
#include "SimpleAdjuster.h"
#include "onvif/SessionLoop.h"

struct soap;
class MediaBinding;
class Media2Binding;
class SoapWrapper;
class tt__VideoEncoderConfiguration;
class tt__VideoEncoderConfigurationOptions;
class tt__VideoEncoder2Configuration;
class tt__VideoEncoder2ConfigurationOptions;
class tt__VideoSourceConfiguration;
class tt__VideoSourceConfigurationOptions;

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

constexpr long ERR_BATCH_OF_STOPPED_CHANNEL = 12;
constexpr int DEFAULT_SIGNAL_LOST_TIMEOUT = 10;
constexpr unsigned int VIDEO_UDP_RECEIVE_BUFFER = 2097152;

class VideoSourceBase : public QRN8::GDRV::IVideoSource,
                        public QRN8::Utility::SimpleAdjuster,
                        public QRN8::LoggerOwner {
public:
    VideoSourceBase(QRN8::GDRV::IVideoSourceHandler* handler, int videoSource, unsigned int stream,
                    QRN8::MFF::IMultimediaFrameFactory* factory, CommonDevice* device);
    // A started channel is stopped and its thread joined (on its own thread: by the process-wide reaper).
    ~VideoSourceBase() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;
    unsigned int GetChannelId() override;
    // Started comes on the caller's thread once the channel is whole; the handler may stop or destroy it there.
    void Start() override;
    // Joins the channel's thread, so it waits for a frame being delivered, and may call into the handler (a batch's
    // Finished). From inside a frame or a SignalLost (the channel's own thread) it throws
    // boost::thread_resource_error (code 36, resource_deadlock_would_occur) after stopping the channel: no Stopped
    // follows. A Destroy from there is clean, and the session ends right after the handler returns.
    void Stop() override;
    // "transportProtocol" in any letter case: hosts and users write "HTTP" as often as "http".
    using QRN8::Utility::SimpleAdjuster::SetValue;
    long SetValue(const char* name, const char* value) override;
    // Snapshots are not offered: Failed with 8 at once.
    void MakeSnapshot(QRN8::GDRV::ISnapshotHandler* handler) override;
    void BlockConfiguration(bool block) override;
    unsigned int GetStreamId() override;

    // Media ver10: an encoder configuration of the encoding in the profile; it lives in the binding's context.
    virtual tt__VideoEncoderConfiguration*
    addVideoEncoderConfigurationToProfile(MediaBinding& binding, const std::string& profileToken, int encoding) = 0;
    virtual std::string getCodecName();
    virtual void applySettingsBatch();
    virtual void setVideoEncoderSettings(bool blocked);
    virtual void setImaging2Settings();
    virtual void setImagingSettings();
    virtual void applyApiSettings(const QRN8::Utility::ParameterMap& changed);
    virtual bool initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                                 QRN8::Utility::DynamicStreamFilter& chain);
    virtual void initializeSession(const boost::system::error_code& error);

    // Seals the values with the handler and restarts the session, whose start applies them.
    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

    // "signalLostDetectTimeout" in seconds: stored, else declared, else 10; kept within 1..65535.
    int getSignalLostDetectTimeout() const;
    // The wait before a retry that followed no frames (3 s).
    void setRestartDelay(std::chrono::milliseconds delay) { session_.setRestartDelay(delay); }

    // Profile set-up, once per channel; never throws.
    void initializeVideoSource();
    void initializeMediaProfile();
    void initializeMedia2Profile();
    std::string getVEncoderByProperties(const std::vector<tt__VideoEncoderConfiguration*>& configurations);
    std::string getVEncoderByProperties(const std::vector<tt__VideoEncoder2Configuration*>& configurations);

    long applyGenericSettings(bool blocked);
    long applyRegularSettings(const QRN8::Utility::ParameterMap& changed, bool blocked);
    // The regular step over Media2, for a device without Media ver10: values fitted to the option block of the
    // codec as the ver10 step fits them.
    void setVideoEncoder2Settings(bool blocked);
    void setGenericVideoEncoderSettings();
    void setGenericVideoEncoder2Settings();
    // The encoder part of the Media2 step; false when the step ends there (no configuration, codec "AUTO").
    bool writeGenericVideoEncoder2Settings(Media2Binding& media2);
    void setGenericImagingSettings(int version);
    void setVideoSourceConfigurationSettings(Media2Binding& binding, tt__VideoSourceConfiguration* configuration);

    int videoSourceIndex() const { return videoSource_; }
    unsigned int streamIndex() const { return stream_; }
    const std::string& encoderConfigurationToken() const { return encoderConfigurationToken_; }
    const std::string& originSettings() const { return originSettings_; }
    CommonDevice& device() const { return *device_; }
    QRN8::Utility::RTSPClient& rtspClient();

protected:
    // Runs the job on the channel's thread after what is queued there; while stopped it waits for the next Start.
    void post(std::function<void()> job);
    // DEBUG for a job's failure once a Stop or Destroy cut it, else ERROR.
    QRN8::LogLevel failureLevel() const { return session_.failureLevel(); }

private:
    void answerQueuedBatches();
    template <class Binding> std::unique_ptr<Binding> binding(const std::string& address);

    CommonDevice* device_;
    int videoSource_;
    unsigned int stream_;
    QRN8::GDRV::IVideoSourceHandler* handler_;
    QRN8::MFF::IMultimediaFrameFactory* factory_;
    QRN8::Utility::PropertySet initialValues_;
    SessionLoop session_;
    std::atomic<std::int32_t> profileInitialized_{0};
    std::string encoderConfigurationToken_;
    std::string originSettings_;
    // Its posted Stopped reaches the host only while the channel lives: Destroy may follow Stop at once.
    QRN8::Utility::ReportGuard reports_;
};

// One request each; a SOAP failure throws its code with the message and the fault, a missing answer code 512.
tt__VideoEncoderConfigurationOptions* requestVideoEncoderConfigurationOptions(MediaBinding& binding,
                                                                              const std::string& configurationToken,
                                                                              const std::string& profileToken);
tt__VideoEncoderConfiguration* requestVideoEncoderConfiguration(MediaBinding& binding,
                                                                const std::string& configurationToken);
std::vector<tt__VideoEncoder2Configuration*> requestVideoEncoder2Configurations(Media2Binding& binding,
                                                                                const std::string& profileToken,
                                                                                const std::string& configurationToken);
std::vector<tt__VideoEncoder2ConfigurationOptions*>
requestVideoEncoder2ConfigurationOptions(Media2Binding& binding, const std::string& profileToken,
                                         const std::string& configurationToken);
tt__VideoSourceConfiguration* requestVideoSource2Configuration(Media2Binding& binding);
void setVideoSource2Configuration(Media2Binding& binding, tt__VideoSourceConfiguration* configuration);

// The BitrateRange of the encoding's block in the options' extension; false when there is none.
bool getBitrateRange(const tt__VideoEncoderConfigurationOptions& options, int encoding, int& min, int& max);

} // namespace OnvifUtil
