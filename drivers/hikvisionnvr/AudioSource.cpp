#include "hikvisionnvr/AudioSource.h"

#include "CodecHelpers.h"
#include "hikvisionnvr/Device.h"

namespace HikvisionNvr {

AudioSource::AudioSource(QRN8::GDRV::IAudioSourceHandler* handler, unsigned sourceIndex,
                         QRN8::MFF::IMultimediaFrameFactory* factory, Device* device)
    : device_(device), sourceIndex_(sourceIndex), handler_(handler), factory_(factory) {
    QRN8::Utility::audioSourceInitializeParams(params(), sourceIndex, device->deviceType(), device->driverInfo(),
                                               nullptr);
}

AudioSource::~AudioSource() {
    reports_.close();
    Stop();
    {
        std::lock_guard<std::mutex> guard(life_->lock);
        life_->alive = false;
    }
    // The batches whose step will not run now are answered here.
    params().takeAll(static_cast<QRN8::GDRV::IAudioSource*>(this));
}

const void* AudioSource::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<
        QRN8::IAsyncAdjuster, QRN8::ContractsAs<QRN8::GDRV::IAudioSource, QRN8::IContract, QRN8::GDRV::IAudioSource>>(
        this, typeName);
}

void AudioSource::Destroy() {
    delete this;
}

void AudioSource::Start() {
    std::shared_ptr<MediaSourceChannel::Sources> sources;
    std::shared_ptr<AudioContext> context;
    const unsigned source = sourceIndex_;
    unsigned stream = 0;
    {
        std::lock_guard<std::mutex> guard(controlLock_);
        if (state_ != 1)
            return;
        state_ = 0;
        stream = streamIndex_ = device_->mediaRegistry().audioStreamFor(source);
        // Made now, so that the attachment finds it.
        device_->mediaRegistry().getMediaSource(source, stream);
        sources = device_->mediaRegistry().sources();
        context_ = context = std::make_shared<AudioContext>(this, static_cast<QRN8::GDRV::IAudioSource*>(this),
                                                            handler_, reports_.pass());
    }
    // As the video channel's: nothing of the channel or its device after Started, no media source held through it.
    context->announce();
    MediaSourceChannel::withSource(sources, source, stream, [&](MediaSource& media) { media.attachAudio(context); });
}

void AudioSource::Stop() {
    std::shared_ptr<AudioContext> context;
    unsigned stream = 0;
    {
        std::lock_guard<std::mutex> guard(controlLock_);
        if (state_ != 0)
            return;
        state_ = 1;
        context = std::move(context_);
        stream = streamIndex_;
    }
    // No frame reaches the handler once Stop returned, though the session ends later.
    context->closeGate();
    device_->mediaRegistry().getMediaSource(sourceIndex_, stream)->removeAudioContext([context]() mutable {
        context.reset();
    });
}

void AudioSource::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    SimpleAdjuster::ApplySettings(handler);
    device_->mediaRegistry()
        .getMediaSource(sourceIndex_, device_->mediaRegistry().audioStreamFor(sourceIndex_))
        ->postApplyAudioSettings(this, life_);
}

QRN8::Utility::AudioSinkParams AudioSource::sinkParams() {
    return QRN8::Utility::AudioSinkParams{this, handler_, factory_, nullptr, nullptr};
}

void AudioSource::signalLost(long code) {
    bool expected = false;
    if (lossReported_.compare_exchange_strong(expected, true) && handler_)
        reports_.deliver([this, code] { handler_->SignalLost(static_cast<QRN8::GDRV::IAudioSource*>(this), code); });
}

} // namespace HikvisionNvr
