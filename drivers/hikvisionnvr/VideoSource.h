// The live video channel of one (video source, stream) of a recorder: attaches
// to its media source for live frames, takes JPEG snapshots through the SDK
// on the device thread, and collects encoder and image settings that the
// media source applies.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/any.hpp>

#include "BufferSender.h"
#include "DeviceChannels.h"
#include "LoggerHelper.h"
#include "SimpleAdjuster.h"
#include "hikvisionnvr/MediaSource.h"

namespace QRN8 {
namespace MFF {
struct IMultimediaFrameFactory;
}
} // namespace QRN8

namespace HikvisionNvr {

class Device;

class VideoSource : public QRN8::GDRV::IVideoSource, public QRN8::Utility::SimpleAdjuster, public QRN8::LoggerOwner {
public:
    // Picture buffer of the first capture; a device asking for more (43) gets at most MAX_CAPTURE_RETRIES larger
    // ones, up to MAX_CAPTURE_BUFFER.
    static const unsigned FIRST_CAPTURE_BUFFER = 380000;
    static const unsigned MAX_CAPTURE_BUFFER = 16 * 1024 * 1024;
    static const int MAX_CAPTURE_RETRIES = 3;

    VideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned stream, unsigned videoSource,
                QRN8::MFF::IMultimediaFrameFactory* factory, Device* device);
    ~VideoSource() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;
    unsigned int GetChannelId() override { return sourceIndex_; }
    void Start() override;
    void Stop() override;
    void MakeSnapshot(QRN8::GDRV::ISnapshotHandler* handler) override;
    void BlockConfiguration(bool block) override;
    unsigned int GetStreamId() override { return streamIndex_; }
    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

    // Used by the media source.
    QRN8::Utility::VideoSinkParams sinkParams();
    void pushVendorFrame(const unsigned char* data, unsigned size, bool key);
    void signalLost(long code);
    Device& device() const { return *device_; }

private:
    struct Sender;

    Device* device_;
    const unsigned sourceIndex_;
    const unsigned streamIndex_;
    QRN8::GDRV::IVideoSourceHandler* handler_;
    QRN8::MFF::IMultimediaFrameFactory* factory_;
    std::map<std::string, boost::any> initialValues_;
    // Start and Stop from two host threads: the state and the attachment change together.
    std::mutex controlLock_;
    int state_ = 1;
    std::atomic<bool> lossReported_{false};
    std::shared_ptr<VideoContext> context_;
    // Closed first in the destructor: a Stopped still posted, or a loss, reaches no freed handler.
    QRN8::Utility::ReportGuard reports_;
    // Shared with a frame in delivery, which the host may end by destroying the channel.
    std::shared_ptr<Sender> sender_;
};

// The device's factory of video channels.
struct VideoSourceFactory {
    template <class AnyDevice, class Traits>
    static QRN8::GDRV::IVideoSource* create(const std::string&, QRN8::GDRV::IVideoSourceHandler* handler,
                                            unsigned videoSource, unsigned stream,
                                            QRN8::MFF::IMultimediaFrameFactory* factory, AnyDevice& device, Traits&) {
        return new VideoSource(handler, stream, videoSource, factory, static_cast<Device*>(&device));
    }
};

} // namespace HikvisionNvr
