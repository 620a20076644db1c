#include "hikvisionnvr/VideoSource.h"

#include <vector>

#include <boost/asio/post.hpp>

#include "CodecHelpers.h"
#include "FilterInfo.h"
#include "HCNetSDK.h"
#include "MultimediaFrames.h"
#include "StreamFilter.h"
#include "TimeStamp.h"
#include "VideoBufferSendingFilter.h"
#include "hikvisionnvr/Device.h"

namespace HikvisionNvr {

namespace {

const char* const VENDOR_CODEC = "VNDR.0.6";

std::string prefixOf(unsigned source, unsigned stream) {
    return "vs " + std::to_string(source) + "." + std::to_string(stream);
}

} // namespace

// The sender of vendor-stream frames: one compressed frame a call, behind the key-frame gate. It logs through a
// logger of its own, since a frame's call may outlive the channel.
struct VideoSource::Sender {
    Sender(QRN8::LoggerOwner* device, const std::string& name) : log(device, name) {}
    struct Link : QRN8::Utility::VideoBufferSendingFilter {
        QRN8::ILogger* logger = nullptr;
        QRN8::ILogger* chainLogger() override { return logger; }
    };
    QRN8::LoggerOwner log;
    QRN8::Utility::StreamFilter<Link> chain;
    std::shared_ptr<ChannelLife> life = std::make_shared<ChannelLife>();
};

VideoSource::VideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned stream, unsigned videoSource,
                         QRN8::MFF::IMultimediaFrameFactory* factory, Device* device)
    : QRN8::LoggerOwner(static_cast<QRN8::LoggerOwner*>(device), prefixOf(videoSource, stream)), device_(device),
      sourceIndex_(videoSource), streamIndex_(stream), handler_(handler), factory_(factory),
      sender_(std::make_shared<Sender>(static_cast<QRN8::LoggerOwner*>(device), prefixOf(videoSource, stream))) {
    QRN8::Utility::videoSourceInitializeParams(params(), videoSource, stream, device->deviceType(),
                                               device->driverInfo(), &initialValues_);
    std::string transport;
    params().getDefaultValue("transportProtocol", transport);
    params().setPersistentParam("transportProtocol", transport);
    // A channel nobody configured streams the description's default codec.
    std::string codec;
    if (params().getPersistentParam("codec").empty() && params().getDefaultValue("codec", codec))
        params().setPersistentParam("codec", codec);
    Sender::Link& link = sender_->chain.stage<Sender::Link>();
    link.logger = sender_->log.logger();
    link.setSinkParams(QRN8::Utility::VideoSinkParams{this, handler_, factory_, nullptr, nullptr});
    link.codec(VENDOR_CODEC);
}

VideoSource::~VideoSource() {
    reports_.close();
    Stop();
    {
        std::lock_guard<std::mutex> guard(sender_->life->lock);
        sender_->life->alive = false;
    }
    // The batches whose step will not run now are answered here.
    params().takeAll(static_cast<QRN8::GDRV::IVideoSource*>(this));
}

const void* VideoSource::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<
        QRN8::IAsyncAdjuster, QRN8::ContractsAs<QRN8::GDRV::IVideoSource, QRN8::IContract, QRN8::GDRV::IVideoSource>>(
        this, typeName);
}

void VideoSource::Destroy() {
    delete this;
}

void VideoSource::Start() {
    std::shared_ptr<MediaSourceChannel::Sources> sources;
    std::shared_ptr<VideoContext> context;
    const unsigned source = sourceIndex_, stream = streamIndex_;
    {
        std::lock_guard<std::mutex> guard(controlLock_);
        if (state_ != 1)
            return;
        state_ = 0;
        lossReported_ = false;
        // Made now, so that the attachment finds it.
        device_->mediaRegistry().getMediaSource(source, stream);
        sources = device_->mediaRegistry().sources();
        // A fresh attachment every time: a stop still pending holds the old one, and releases only that.
        context_ = context = std::make_shared<VideoContext>(this, static_cast<QRN8::GDRV::IVideoSource*>(this),
                                                            handler_, reports_.pass());
    }
    // The host may end the channel from Started, and then the device: nothing of either is touched after it, and no
    // reference to the media source is held through it.
    context->announce();
    MediaSourceChannel::withSource(sources, source, stream, [&](MediaSource& media) { media.attachVideo(context); });
}

void VideoSource::Stop() {
    std::shared_ptr<VideoContext> context;
    {
        std::lock_guard<std::mutex> guard(controlLock_);
        if (state_ != 0)
            return;
        state_ = 1;
        context = std::move(context_);
    }
    // No frame reaches the handler once Stop returned, though the session ends later.
    context->closeGate();
    device_->mediaRegistry().getMediaSource(sourceIndex_, streamIndex_)->removeVideoContext([context]() mutable {
        context.reset();
    });
}

void VideoSource::MakeSnapshot(QRN8::GDRV::ISnapshotHandler* handler) {
    // The job keeps what it needs; it never touches the channel, which the host may destroy first.
    Device* device = device_;
    QRN8::IContract* source = static_cast<QRN8::GDRV::IVideoSource*>(this);
    QRN8::MFF::IMultimediaFrameFactory* factory = factory_;
    const int channel = static_cast<int>(sourceIndex_) + 1;
    boost::asio::post(device->service(), [device, source, factory, channel, handler] {
        NET_DVR_JPEGPARA picture{255, 0};
        std::vector<char> buffer(FIRST_CAPTURE_BUFFER);
        unsigned error = 0;
        unsigned returned = 0;
        for (int attempt = 0;; ++attempt) {
            returned = 0;
            NET_DVR_CaptureJPEGPicture_NEW(static_cast<int>(device->getLoginId()), channel, &picture, buffer.data(),
                                           static_cast<unsigned>(buffer.size()), &returned);
            error = NET_DVR_GetLastError();
            if (error != NET_DVR_NOENOUGH_BUF || attempt == MAX_CAPTURE_RETRIES ||
                static_cast<std::size_t>(returned) + 2000 > MAX_CAPTURE_BUFFER)
                break;
            buffer.assign(static_cast<std::size_t>(returned) + 2000, 0);
        }
        if (error != 0) {
            QRN8_LOG_ERROR(device->logger()) << " "
                                             << "Can`t make snapshot. Error code: " << error;
            if (handler)
                handler->Failed(source, 1);
            return;
        }
        // The picture's own size when the device gives one that fits.
        const unsigned size =
            returned >= 1 && returned <= buffer.size() ? returned : static_cast<unsigned>(buffer.size());
        QRN8::MFF::ICompressedBuffer* frame = QRN8::Utility::AllocateBuffer(factory, "MJPEG", size, true);
        if (frame)
            std::memcpy(frame->GetData(), buffer.data(), size);
        if (handler)
            handler->SnapshotTaken(source, frame);
        else if (frame)
            frame->Destroy();
    });
}

void VideoSource::BlockConfiguration(bool block) {
    params().setPersistentParam(QRN8::Utility::BLOCK_CONFIGURATION, block);
}

void VideoSource::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    SimpleAdjuster::ApplySettings(handler);
    device_->mediaRegistry().getMediaSource(sourceIndex_, streamIndex_)->postApplyVideoSettings(this, sender_->life);
}

QRN8::Utility::VideoSinkParams VideoSource::sinkParams() {
    return QRN8::Utility::VideoSinkParams{this, handler_, factory_, nullptr, nullptr};
}

void VideoSource::pushVendorFrame(const unsigned char* data, unsigned size, bool key) {
    if (!data || size == 0)
        return;
    // The handler may destroy the channel from the frame: the chain stays until its call has returned.
    const std::shared_ptr<Sender> sender = sender_;
    Sender::Link& link = sender->chain.stage<Sender::Link>();
    link.handleInfo(boost::any(QRN8::Utility::FilterInfo::SetKeyFrame{key}));
    QRN8::Utility::VideoBufferSendingFilter::Range input(reinterpret_cast<const char*>(data),
                                                         reinterpret_cast<const char*>(data) + size);
    link.process(input);
}

void VideoSource::signalLost(long code) {
    bool expected = false;
    if (lossReported_.compare_exchange_strong(expected, true) && handler_)
        reports_.deliver([this, code] { handler_->SignalLost(static_cast<QRN8::GDRV::IVideoSource*>(this), code); });
}

} // namespace HikvisionNvr
