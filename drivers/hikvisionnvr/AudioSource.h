// The audio channel of one audio source of a recorder: attached to the media
// source of that source's lowest stream, it gets audio frames while video of
// that media source runs over RTSP.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "BufferSender.h"
#include "DeviceChannels.h"
#include "SimpleAdjuster.h"
#include "hikvisionnvr/MediaSource.h"

namespace HikvisionNvr {

class Device;

class AudioSource : public QRN8::GDRV::IAudioSource, public QRN8::Utility::SimpleAdjuster {
public:
    AudioSource(QRN8::GDRV::IAudioSourceHandler* handler, unsigned sourceIndex,
                QRN8::MFF::IMultimediaFrameFactory* factory, Device* device);
    ~AudioSource() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;
    unsigned int GetChannelId() override { return sourceIndex_; }
    void Start() override;
    void Stop() override;
    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

    // Used by the media source.
    QRN8::Utility::AudioSinkParams sinkParams();
    void signalLost(long code);

private:
    Device* device_;
    const unsigned sourceIndex_;
    QRN8::GDRV::IAudioSourceHandler* handler_;
    QRN8::MFF::IMultimediaFrameFactory* factory_;
    std::atomic<bool> lossReported_{false};
    // Start and Stop from two host threads: the state, the stream and the attachment change together.
    std::mutex controlLock_;
    int state_ = 1;
    unsigned streamIndex_ = 0;
    std::shared_ptr<AudioContext> context_;
    // Closed first in the destructor: a Stopped still posted, or a loss, reaches no freed handler.
    QRN8::Utility::ReportGuard reports_;
    std::shared_ptr<ChannelLife> life_ = std::make_shared<ChannelLife>();
};

struct AudioSourceFactory {
    template <class AnyDevice, class Traits>
    static QRN8::GDRV::IAudioSource* create(const std::string&, QRN8::GDRV::IAudioSourceHandler* handler,
                                            unsigned index, QRN8::MFF::IMultimediaFrameFactory* factory,
                                            AnyDevice& device, Traits&) {
        return new AudioSource(handler, index, factory, static_cast<Device*>(&device));
    }
};

} // namespace HikvisionNvr
