// The live stream of one (video source, stream) of a recorder, shared by the
// video and audio channels attached to it: vendor real play cut by the frame
// analyser, or RTSP "/av_stream", restarted when it ends; and the channels'
// encoder and image settings. One thread per media source runs its steps;
// SDK callbacks come on the stand-in's threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>

#include "AsyncHandlers.h"
#include "BufferSender.h"
#include "ReportGuard.h"
#include "Worker.h"
#include "hikvisionnvr/HikH264FrameAnalyzer.h"

namespace QRN8 {
namespace Utility {
class RTSPClient;
}
} // namespace QRN8

namespace HikvisionNvr {

class Device;
class VideoSource;
class AudioSource;

class IChannelContext {
public:
    virtual ~IChannelContext() = default;
};

// A channel's attachment to its media source: Started by its channel's Start once the channel is whole, Stopped
// when the last holder lets go. It keeps the handler, the channel's address and its report pass, not the channel,
// so a context outliving its channel touches nothing of it and reports nothing once the channel is gone. Every frame
// and report of the channel passes its gate, which the channel's Stop closes: the session that carries the RTSP
// sinks ends later.
template <class Channel> class ChannelContext : public IChannelContext {
public:
    // contract: the channel as its host sees it.
    ChannelContext(Channel* channel, QRN8::IContract* contract, QRN8::GDRV::IAsyncDeviceChannelHandler* handler,
                   QRN8::Utility::ReportGuard::Pass reports)
        : channel_(channel), contract_(contract), handler_(handler), reports_(std::move(reports)) {}
    // Started; the handler may stop or destroy the channel from it, so the caller holds the context and touches
    // nothing of the channel after it.
    void announce() {
        if (handler_)
            reports_.deliver([this] { handler_->Started(contract_); });
    }
    ~ChannelContext() override {
        try {
            reports_.postStopped(handler_, contract_);
        } catch (const std::exception&) {
            // No service to post to (the module is going): tell the handler here rather than on a thread of its own.
            if (handler_)
                reports_.deliver([this] { handler_->Stopped(contract_); });
        }
    }
    ChannelContext(const ChannelContext&) = delete;
    ChannelContext& operator=(const ChannelContext&) = delete;

    Channel* channel() const { return channel_; }
    // The channel's sink with this attachment's gate.
    auto sinkParams() const {
        auto sink = channel_->sinkParams();
        sink.gate = gate_;
        return sink;
    }
    // Runs f unless the gate is closed.
    template <class F> bool pass(F&& f) { return gate_->pass(std::forward<F>(f)); }
    void closeGate() { gate_->close(); }

private:
    std::shared_ptr<QRN8::Utility::SinkGate> gate_ = std::make_shared<QRN8::Utility::SinkGate>();
    Channel* channel_;
    QRN8::IContract* contract_;
    QRN8::GDRV::IAsyncDeviceChannelHandler* handler_;
    QRN8::Utility::ReportGuard::Pass reports_;
};

// Shared by a channel and the settings steps it posts: a step runs only while
// the channel lives, and the channel's destruction waits for a running step.
struct ChannelLife {
    std::mutex lock;
    bool alive = true;
};

using VideoContext = ChannelContext<VideoSource>;
using AudioContext = ChannelContext<AudioSource>;
using Completion = std::function<void()>;

class MediaSource : public std::enable_shared_from_this<MediaSource> {
public:
    // Throws the thread-resource error when its thread cannot start.
    MediaSource(Device& device, unsigned sourceIndex, unsigned streamIndex);
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    // The end of a channel's Start, once its context announced Started: the attachment and its sinks, unless the
    // channel stopped meanwhile (from that report or from another thread). Nothing of the channel is touched.
    void attachVideo(const std::shared_ptr<VideoContext>& context);
    void attachAudio(const std::shared_ptr<AudioContext>& context);
    std::shared_ptr<VideoContext> videoContext() const;
    std::shared_ptr<AudioContext> audioContext() const;

    void postUpdateSinks();
    // Detaches the channel, whose Stop closed its gate first (so no frame or report reaches it any more); the
    // completion runs once its stream no longer needs it.
    void removeVideoContext(Completion completion);
    void removeAudioContext(Completion completion);
    void postApplyVideoSettings(VideoSource* channel, std::shared_ptr<ChannelLife> life);
    void postApplyAudioSettings(AudioSource* channel, std::shared_ptr<ChannelLife> life);

    // The settings' channel: start channel + source index (0 gives 1) whether or not video is attached.
    int settingsChannelNumber() const;

    unsigned sourceIndex() const { return sourceIndex_; }
    unsigned streamIndex() const { return streamIndex_; }
    // The wait before a stream that delivered no video is tried again; 3 s unless set.
    void setRestartDelay(boost::posix_time::time_duration delay) { restartDelay_ = delay; }

private:
    template <class Context> void attach(const std::shared_ptr<Context>& context, std::weak_ptr<Context>& slot);
    void updateSinks();
    void startGrabStream();
    void onStreamFinished(const boost::system::error_code& error);
    void stopRequest(Completion completion);
    void runCompletions();
    void setSinksFromContexts(bool reportLoss, long code);
    void doApplyVideoSettings(VideoSource* channel);
    void doApplyAudioSettings(AudioSource* channel);

    static void realDataCallback(int handle, unsigned int type, unsigned char* data, unsigned int size, void* user);
    void onFrame(int type, const unsigned char* data, unsigned size, bool key);

    // Runs f(channel, context) while the channel is attached and its gate open, under the gate's lock, which the
    // channel's Stop takes to close it. A report to the handler comes last in f: the handler may stop or destroy the
    // channel from it.
    template <class F> void withVideo(F f);
    template <class F> void withAudio(F f);

    Device& device_;
    const unsigned sourceIndex_;
    const unsigned streamIndex_;
    QRN8::Utility::Worker worker_;
    boost::asio::io_context& io_ = worker_.context();
    mutable std::mutex contextLock_;
    std::weak_ptr<VideoContext> video_;
    std::weak_ptr<AudioContext> audio_;
    bool idle_ = true;
    std::atomic<bool> closing_{false};
    int realHandle_ = -1;
    boost::asio::deadline_timer restartTimer_;
    boost::posix_time::time_duration restartDelay_;
    std::unique_ptr<QRN8::Utility::RTSPClient> rtsp_;
    bool frameSeen_ = false;
    // Set when this source tore a session down to change its sinks: the session's end restarts at once.
    bool rebuilding_ = false;
    std::vector<Completion> pending_;
    HikH264FrameAnalyzer analyzer_;
};

// The device's media registry: one media source per (source, stream), made on first request, kept for the device's
// life.
class MediaSourceChannel {
public:
    // The sources and their lock, apart from the device: a channel's Start keeps them through its Started, from
    // which the host may end the channel and then, from another thread, the device.
    struct Sources {
        std::mutex lock;
        std::map<std::pair<unsigned, unsigned>, std::shared_ptr<MediaSource>> byStream;
        // withSource calls running their work, which clear waits for.
        std::size_t users = 0;
        std::condition_variable unused;
    };

    explicit MediaSourceChannel(Device& device) : device_(device) {}
    ~MediaSourceChannel();

    std::shared_ptr<MediaSource> getMediaSource(unsigned sourceIndex, unsigned streamIndex);
    // The lowest stream index with a media source of that video source; 0 when none.
    unsigned audioStreamFor(unsigned sourceIndex);
    const std::shared_ptr<Sources>& sources() const { return sources_; }
    // Runs f with the stream's media source unless the device dropped them; the device's end waits for f, so the
    // last reference to a source goes where the device ends. f runs without the sources' lock, which the channels'
    // Stop takes from inside their frames.
    template <class F>
    static void withSource(const std::shared_ptr<Sources>& sources, unsigned sourceIndex, unsigned streamIndex, F f) {
        std::shared_ptr<MediaSource> media;
        {
            std::lock_guard<std::mutex> guard(sources->lock);
            const auto found = sources->byStream.find(std::make_pair(sourceIndex, streamIndex));
            if (found == sources->byStream.end())
                return;
            media = found->second;
            ++sources->users;
        }
        f(*media);
        // Let go while the device's end still waits, holding its own.
        media.reset();
        {
            std::lock_guard<std::mutex> guard(sources->lock);
            --sources->users;
        }
        sources->unused.notify_all();
    }
    // Drops every media source; the device calls it before its thread ends.
    void clear();

private:
    Device& device_;
    const std::shared_ptr<Sources> sources_ = std::make_shared<Sources>();
};

} // namespace HikvisionNvr
