#include "hikvisionnvr/MediaSource.h"

#include <cstring>
#include <stdexcept>

#include <boost/asio/post.hpp>
#include <boost/optional.hpp>

#include "CodecHelpers.h"
#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "HCNetSDK.h"
#include "LoggerHelper.h"
#include "RTSPClient.h"
#include "Utility.h"
#include "hikvisionnvr/AudioSource.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/ModuleLog.h"
#include "hikvisionnvr/VideoSource.h"

namespace HikvisionNvr {

namespace {

const char* const VENDOR_STREAM_CODEC = "VNDR.0.6";

QRN8::ILogger* mediaLogger() {
    return moduleLogger();
}

// Start channel + source index; a sum of 0 gives 1.
int liveChannel(const Device& device, unsigned sourceIndex) {
    const int channel = device.getStartChannel() + static_cast<int>(sourceIndex);
    return channel == 0 ? 1 : channel;
}

} // namespace

MediaSource::MediaSource(Device& device, unsigned sourceIndex, unsigned streamIndex)
    : device_(device), sourceIndex_(sourceIndex), streamIndex_(streamIndex), restartTimer_(io_),
      restartDelay_(boost::posix_time::seconds(3)), rtsp_(new QRN8::Utility::RTSPClient(io_, mediaLogger())),
      analyzer_(mediaLogger()) {
    analyzer_.setFrameCallback(
        [this](int type, const unsigned char* data, unsigned size, bool key) { onFrame(type, data, size, key); });
    worker_.start();
}

MediaSource::~MediaSource() {
    closing_ = true;
    io_.stop();
    worker_.stop();
    // The thread is gone: its state is ours now.
    if (realHandle_ >= 0)
        NET_DVR_StopRealPlay(realHandle_);
    realHandle_ = -1;
    // A session keeps itself until its end has run, which the client's destruction posts: it runs here, on the
    // stopped context, so no session outlives the source (the steps still queued see closing_ and do nothing).
    rtsp_.reset();
    io_.restart();
    io_.poll();
    runCompletions();
    analyzer_.release();
}

template <class Context>
void MediaSource::attach(const std::shared_ptr<Context>& context, std::weak_ptr<Context>& slot) {
    // The channel's Stop closes the gate before it detaches: a stop that came first leaves nothing attached.
    const bool attached = context->pass([&] {
        std::lock_guard<std::mutex> guard(contextLock_);
        slot = context;
    });
    if (attached)
        postUpdateSinks();
}

void MediaSource::attachVideo(const std::shared_ptr<VideoContext>& context) {
    attach(context, video_);
}

void MediaSource::attachAudio(const std::shared_ptr<AudioContext>& context) {
    attach(context, audio_);
}

std::shared_ptr<VideoContext> MediaSource::videoContext() const {
    std::lock_guard<std::mutex> guard(contextLock_);
    return video_.lock();
}

std::shared_ptr<AudioContext> MediaSource::audioContext() const {
    std::lock_guard<std::mutex> guard(contextLock_);
    return audio_.lock();
}

template <class F> void MediaSource::withVideo(F f) {
    if (std::shared_ptr<VideoContext> context = videoContext())
        context->pass([&] { f(*context->channel(), *context); });
}

template <class F> void MediaSource::withAudio(F f) {
    if (std::shared_ptr<AudioContext> context = audioContext())
        context->pass([&] { f(*context->channel(), *context); });
}

void MediaSource::postUpdateSinks() {
    boost::asio::post(io_, [this] {
        if (!closing_)
            updateSinks();
    });
}

void MediaSource::removeVideoContext(Completion completion) {
    {
        std::lock_guard<std::mutex> guard(contextLock_);
        video_.reset();
    }
    boost::asio::post(io_,
                      [this, completion = std::move(completion)]() mutable { stopRequest(std::move(completion)); });
}

void MediaSource::removeAudioContext(Completion completion) {
    {
        std::lock_guard<std::mutex> guard(contextLock_);
        audio_.reset();
    }
    boost::asio::post(io_,
                      [this, completion = std::move(completion)]() mutable { stopRequest(std::move(completion)); });
}

void MediaSource::postApplyVideoSettings(VideoSource* channel, std::shared_ptr<ChannelLife> life) {
    boost::asio::post(io_, [this, channel, life] {
        std::lock_guard<std::mutex> guard(life->lock);
        if (life->alive && !closing_)
            doApplyVideoSettings(channel);
    });
}

void MediaSource::postApplyAudioSettings(AudioSource* channel, std::shared_ptr<ChannelLife> life) {
    boost::asio::post(io_, [this, channel, life] {
        std::lock_guard<std::mutex> guard(life->lock);
        if (life->alive && !closing_)
            doApplyAudioSettings(channel);
    });
}

int MediaSource::settingsChannelNumber() const {
    return liveChannel(device_, sourceIndex_);
}

void MediaSource::updateSinks() {
    bool haveVideo = false;
    withVideo([&](VideoSource&, VideoContext& context) {
        QRN8::Utility::VideoSinkParams params = context.sinkParams();
        params.frameProcessedFlag = &frameSeen_;
        rtsp_->setVideoSinkParams(params, QRN8::Utility::RTSPClient::StatisticCallback());
        haveVideo = true;
    });
    if (!haveVideo)
        return;
    withAudio([&](AudioSource&, AudioContext& context) { rtsp_->setAudioSinkParams(context.sinkParams()); });
    // A running session takes new sinks only in a new session: its end is no loss, and it starts the next one
    // (also when the session was still ending after a stop).
    const bool sessionEnding = realHandle_ < 0 && rtsp_->teardown(boost::system::error_code());
    if (sessionEnding)
        rebuilding_ = true;
    if (idle_) {
        idle_ = false;
        if (!sessionEnding)
            startGrabStream();
    }
}

void MediaSource::startGrabStream() {
    if (closing_)
        return;
    try {
        std::string codec;
        bool haveVideo = false;
        // The channel's number is taken with the video seen: a Stop may detach it before the request goes out, and
        // its stop, queued behind, ends what this starts.
        int number = 0;
        withVideo([&](VideoSource& channel, VideoContext&) {
            codec = QRN8::Utility::getCodecValue(channel.params(), device_.driverInfo(), "");
            number = liveChannel(device_, sourceIndex_);
            haveVideo = true;
        });
        if (!haveVideo)
            return;
        const int login = static_cast<int>(device_.getLoginId());
        if (codec == VENDOR_STREAM_CODEC) {
            NET_DVR_CLIENTINFO client{};
            client.channel = number;
            client.linkMode = streamIndex_ != 0 ? 0x80000000u : 0;
            realHandle_ = NET_DVR_RealPlay_V30(login, &client, &MediaSource::realDataCallback, this, 0);
            if (realHandle_ < 0)
                onStreamFinished(boost::system::error_code());
            return;
        }
        QRN8::asio::ConnectionInfoPtr connection = device_.getConnectionInfo();
        NET_DVR_RTSPCFG record;
        std::memset(&record, 0, sizeof record);
        if (NET_DVR_GetRtspConfig(login, 0, &record, sizeof record))
            connection = QRN8::asio::changePort(connection, record.port);
        else
            connection = QRN8::Utility::setDefaultRtspPort(connection);
        const std::string path =
            "/" + codec + "/ch" + std::to_string(number) + "/" + (streamIndex_ != 0 ? "sub" : "main") + "/av_stream";
        withVideo([&](VideoSource& channel, VideoContext&) {
            QRN8::Utility::initializeRTSPClientFromParams(*rtsp_, channel.params());
        });
        rtsp_->start(connection, path, [this](const boost::system::error_code& error) { onStreamFinished(error); });
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(mediaLogger()) << "Hikvision"
                                      << " exception : " << e.what();
    }
}

void MediaSource::setSinksFromContexts(bool reportLoss, long code) {
    bool haveVideo = false;
    withVideo([&](VideoSource& channel, VideoContext& context) {
        QRN8::Utility::VideoSinkParams params = context.sinkParams();
        params.frameProcessedFlag = &frameSeen_;
        rtsp_->setVideoSinkParams(params, QRN8::Utility::RTSPClient::StatisticCallback());
        haveVideo = true;
        if (reportLoss)
            channel.signalLost(code);
    });
    if (!haveVideo)
        rtsp_->setVideoSinkParams(boost::none, QRN8::Utility::RTSPClient::StatisticCallback());
    bool haveAudio = false;
    withAudio([&](AudioSource& channel, AudioContext& context) {
        rtsp_->setAudioSinkParams(context.sinkParams());
        haveAudio = true;
        if (reportLoss)
            channel.signalLost(code);
    });
    if (!haveAudio)
        rtsp_->setAudioSinkParams(boost::none);
}

void MediaSource::onStreamFinished(const boost::system::error_code& error) {
    runCompletions();
    const bool rebuilt = rebuilding_;
    rebuilding_ = false;
    if (idle_ || closing_)
        return;
    if (frameSeen_ || rebuilt) {
        frameSeen_ = false;
        setSinksFromContexts(false, 0);
        boost::asio::post(io_, [this] { startGrabStream(); });
        return;
    }
    setSinksFromContexts(true, QRN8::Utility::translateSystemError(error));
    restartTimer_.expires_from_now(restartDelay_);
    // A cancelled wait belongs to a stop: the next start comes from the next channel.
    restartTimer_.async_wait([this](const boost::system::error_code& wait) {
        if (wait != boost::asio::error::operation_aborted)
            startGrabStream();
    });
}

void MediaSource::stopRequest(Completion completion) {
    if (closing_)
        return;
    if (completion)
        pending_.push_back(std::move(completion));
    // An RTSP session's filters hold the channels' sinks, and its teardown flushes them: while a session ends (also
    // one a stop before this one tore down), its end (onStreamFinished) runs the completions, so that Stopped
    // follows the last frame.
    const bool sessionEnding = realHandle_ < 0 && rtsp_->teardown(boost::system::error_code());
    if (sessionEnding)
        rebuilding_ = true;
    if (!videoContext()) {
        if (realHandle_ >= 0) {
            NET_DVR_StopRealPlay(realHandle_);
            realHandle_ = -1;
        }
        boost::system::error_code ignored;
        restartTimer_.cancel(ignored);
        idle_ = true;
    }
    // Nothing ends later that holds the sinks (a real play kept for the next channel delivers through its gate
    // only): the stop is done.
    if (!sessionEnding)
        runCompletions();
}

void MediaSource::runCompletions() {
    std::vector<Completion> completions;
    completions.swap(pending_);
    for (Completion& completion : completions)
        if (completion)
            completion();
}

void MediaSource::realDataCallback(int, unsigned int type, unsigned char* data, unsigned int size, void* user) {
    auto* self = static_cast<MediaSource*>(user);
    if (!self)
        return;
    if (type == NET_DVR_SYSHEAD)
        self->analyzer_.updateSysHeader(data, size);
    else if (type == NET_DVR_STREAMDATA || type == 3)
        self->analyzer_.inputData(data, size);
}

void MediaSource::onFrame(int type, const unsigned char* data, unsigned size, bool key) {
    if (type != HIKANA_PACKET_VIDEO_KEY && type != HIKANA_PACKET_VIDEO_OTHER)
        return;
    withVideo([&](VideoSource& channel, VideoContext&) { channel.pushVendorFrame(data, size, key); });
}

MediaSourceChannel::~MediaSourceChannel() {
    clear();
}

std::shared_ptr<MediaSource> MediaSourceChannel::getMediaSource(unsigned sourceIndex, unsigned streamIndex) {
    std::lock_guard<std::mutex> guard(sources_->lock);
    const auto key = std::make_pair(sourceIndex, streamIndex);
    auto found = sources_->byStream.find(key);
    if (found == sources_->byStream.end())
        found = sources_->byStream.emplace(key, std::make_shared<MediaSource>(device_, sourceIndex, streamIndex)).first;
    return found->second;
}

unsigned MediaSourceChannel::audioStreamFor(unsigned sourceIndex) {
    std::lock_guard<std::mutex> guard(sources_->lock);
    for (const auto& entry : sources_->byStream)
        if (entry.first.first == sourceIndex)
            return entry.first.second;
    return 0;
}

void MediaSourceChannel::clear() {
    std::map<std::pair<unsigned, unsigned>, std::shared_ptr<MediaSource>> sources;
    {
        std::unique_lock<std::mutex> guard(sources_->lock);
        sources.swap(sources_->byStream);
        sources_->unused.wait(guard, [this] { return sources_->users == 0; });
    }
}

} // namespace HikvisionNvr
