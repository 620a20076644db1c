// The live video channel: one stream of one video source, an RTSP receiver on
// the device's shared stream of that source and stream index. The stream does
// the session and the depacketising; the channel names the RTSP service (the
// port the connection check learnt), the URL path (the codec, or a per-stream
// access name on stream-group models), sets up each client and takes the
// video track. Host calls come on host threads; the receiver calls and the
// settings step run on the stream's context.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "RTSPReceivers.h"
#include "SourceSupport.h"
#include "dynacolor/DeviceTraits.h"

namespace QRN8 {
namespace http {
class HttpResponse;
} // namespace http
} // namespace QRN8

namespace Dynacolor {

class Device;
class DefaultSettingsStrategy;
class ResolutionSelector;
class TVSystemConfigImplBase;

constexpr long ERR_NO_ACCESS_NAME = 10;

class VideoSource : public QRN8::Utility::RTSPReceiverVideoSource<Device> {
public:
    typedef QRN8::Utility::RTSPReceiverVideoSource<Device> Base;

    VideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned stream, unsigned videoSource,
                QRN8::MFF::IMultimediaFrameFactory* factory, Device* device);
    ~VideoSource() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    // On a stream-group model the access name is read first, blocking the caller (never the device thread).
    void Start() override;
    void Stop() override;
    // A started channel leaves the traits' list before its stream.
    void Destroy() override;

    QRN8::Utility::RTSPStream& getRtspStream() override;
    void applySettings() override;

    boost::shared_ptr<QRN8::asio::ConnectionInfo> getConnectionInfo(unsigned, unsigned) override;
    std::string getStreamPath(unsigned, unsigned) override;
    void initializeClient(QRN8::Utility::RTSPClient& client) override;
    bool initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                         QRN8::Utility::DynamicStreamFilter& filter) override;
    // One SignalLost until a frame went out again; true when it reported.
    bool onSignalLost(long code) override;

    // The requests of one settings application: the update, encoding-priority and camera-control paths that got
    // fields, in that order, and whether the stream needs a new session; or the code that refuses the main-stream
    // entry, when nothing may be sent. A value of the wrong type throws boost::bad_any_cast.
    struct SettingsPlan {
        std::vector<std::string> paths;
        bool restart = false;
        long refusal = 0;
    };
    SettingsPlan composeSettings(const QRN8::Utility::ParameterMap& changed, bool allStreams);
    // The waits of an application: between refused connections (5 s) and after a TV-standard switch (30 s).
    void setSettingsTimings(std::chrono::milliseconds retry, std::chrono::milliseconds settling);

    // The codec the channel streams (its path's: "jpeg" unless set) and the persistent "resolution" (empty when
    // the host set none).
    std::pair<std::string, std::string> getCodecAndResolution();
    std::string streamedCodec();
    std::string getDefaultResolutionFromStreaming(unsigned stream);
    std::string accessName() const;

    bool useH264FrameSkip() const { return useH264FrameSkip_; }
    bool useH264Compression() const { return useH264Compression_; }
    bool useFramerate() const { return useFramerate_; }
    bool substitutionFps() const { return substitutionFps_; }
    bool useQfactor() const { return useQfactor_; }
    bool checkTVStandard() const { return checkTVStandard_; }
    // The restriction texts of every stream of the channel's video source, in stream order.
    const std::vector<std::string>& restrictions() const { return restrictions_; }
    const std::shared_ptr<ResolutionSelector>& resolutionSelector() const { return resolutionSelector_; }
    const DefaultSettingsStrategy& settingsStrategy() const { return *settingsStrategy_; }
    TVSystemConfigImplBase& tvSystemConfig() const { return *tvSystemConfig_; }

protected:
    void onStart() override;

private:
    // The channel as the settings completions see it: null once the channel is gone.
    struct SettingsLife {
        explicit SettingsLife(VideoSource* owner) : self(owner) {}
        std::mutex lock;
        VideoSource* self;
        // The batches taken and not yet answered; the destructor answers those still here.
        struct Held {
            QRN8::Utility::BatchAnswer answer;
            // The stored values the batch changed, as they were: put back when the camera did not take it.
            StoredBatch before;
            // The device's settings turn, once the batch's application runs.
            std::shared_ptr<SettingsTurn> turn;
        };
        std::mutex heldLock;
        std::vector<Held> held;
    };
    struct SettingsRun;

    bool readAccessName();
    // The batch's application in the device's turn: its values stored, the camera's entry read where needed.
    void startSettings(QRN8::Utility::ParameterBatch item, std::shared_ptr<SettingsTurn> turn);
    void applyAllSettings(QRN8::Utility::ParameterBatch item, bool allStreams);
    void sendRequests(std::shared_ptr<SettingsRun> run, const boost::system::error_code& result);
    void finishSettings(const QRN8::Utility::ParameterBatch& item, long code);
    void switchTVStandard(QRN8::Utility::ParameterBatch item, const std::string& standard);
    // A "resolution" or "codec" change that writes the main-stream entry first reads the camera's, whose other
    // places stay; then the batch goes on as if read at once (applyTakenSettings).
    bool needsCameraResolutions(const QRN8::Utility::ParameterMap& changed);
    void readCameraResolutions(QRN8::Utility::ParameterBatch item);
    void applyTakenSettings(QRN8::Utility::ParameterBatch item);
    void handleTVSInfo(QRN8::Utility::ParameterBatch item, const std::string& standard,
                       const boost::system::error_code& error, const std::vector<char>& body);
    void handleCheckTVS(QRN8::Utility::ParameterBatch item, int code, const std::vector<char>& body,
                        const QRN8::http::HttpResponse& response);
    void sendTvSystem(QRN8::Utility::ParameterBatch item, int code);
    void waitSettling(QRN8::Utility::ParameterBatch item);
    ResolutionEntry resolutionText(const std::string& codec, const std::string& resolution);
    // The path of the stored values, and whether the stream's last session asked for another one.
    std::string storedPath();
    bool sessionPathDiffers();

    QRN8::Utility::PropertySet initialValues_;
    std::shared_ptr<ResolutionSelector> resolutionSelector_;
    bool useH264FrameSkip_ = false;
    bool useH264Compression_ = false;
    bool useFramerate_ = false;
    std::shared_ptr<DefaultSettingsStrategy> settingsStrategy_;
    std::vector<std::string> restrictions_;
    bool substitutionFps_ = false;
    bool useQfactor_ = false;
    std::unique_ptr<TVSystemConfigImplBase> tvSystemConfig_;
    bool checkTVStandard_ = false;
    mutable std::mutex accessNameLock_;
    std::string accessName_;
    std::mutex sessionPathLock_;
    std::string sessionPath_; // the path the stream last asked for; empty before its first session
    bool signalLostReported_ = false;
    std::shared_ptr<SettingsLife> settingsLife_;
    std::chrono::milliseconds retryDelay_{5000};
    std::chrono::milliseconds settlingTime_{30000};
};

} // namespace Dynacolor
