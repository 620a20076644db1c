// The layers a driver's RTSP channel is built from, each a template over the
// channel interface and the driver's device class:
//   RTSPReceiverBase        Start, Stop, Destroy, statistics, registration
//   RTSPReceiverAdjustable  ApplySettings, the apply step on the stream's thread
//   RTSPReceiverSource      one SignalLost a loss
//   RTSPReceiverVideoSource / RTSPReceiverAudioSource  the sink of each kind
// The device class is a LoggerOwner (the parent of the channel's log name)
// with getConnectionInfo() -> boost::shared_ptr<asio::ConnectionInfo>. The
// derived channel gives getRtspStream and, from the adjuster on, applySettings,
// and ends through Destroy.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "AsyncSource.h"
#include "BufferSender.h"
#include "ErrorCodes.h"
#include "HandlerHolder.h"
#include "LoggerHelper.h"
#include "RTSPStream.h"
#include "ReportGuard.h"
#include "SimpleAdjuster.h"
#include "Statistics.h"
#include "Utility.h"

namespace QRN8 {
namespace Utility {

template <class Interface, class Device> class RTSPReceiverBase : public Interface, public RTSPReceiver {
public:
    typedef typename ChannelHandlerOf<Interface>::type Handler;

    RTSPReceiverBase(Handler* handler, unsigned int channel, Device* device)
        : handler_(handler), channel_(channel), device_(device), log_(device, "vs " + std::to_string(channel)) {
        QRN8_LOG_DEBUG(logger()) << " Create handler=" << static_cast<const void*>(handler)
                                 << ", parent=" << static_cast<const void*>(device);
    }
    ~RTSPReceiverBase() override {
        leave(StopHandler());
        closeFrames();
        std::lock_guard<std::recursive_mutex> guard(shared_->lock);
        shared_->connects.reset();
    }
    RTSPReceiverBase(const RTSPReceiverBase&) = delete;
    RTSPReceiverBase& operator=(const RTSPReceiverBase&) = delete;

    // The stream this channel belongs on; asked at every Start.
    virtual RTSPStream& getRtspStream() = 0;

    void Start() override {
        startJoining();
        reportStarted();
    }

    // Stopped reaches the handler once the stream no longer uses the channel; no frame of this start reaches it
    // after Stop returns, though the session that carried them ends later.
    void Stop() override {
        closeFrames();
        Handler* handler = handler_;
        IContract* source = channelContract();
        // The stream may finish leaving after a Destroy: the guard then drops the report.
        ReportGuard::Pass reports = reports_.pass();
        bool left = false;
        withStreams(nullptr, [&] {
            RTSPStream* stream = stream_.load();
            if (stream == nullptr)
                return;
            QRN8_LOG_DEBUG(logger()) << " Stopping...";
            left = true;
            // The stream runs the completion itself; its logger then is the one
            // of its current client.
            leave([stream, handler, source, reports] {
                QRN8_LOG_DEBUG(stream->getLogger()) << " Stopped.";
                reports.postStopped(handler, source);
            });
        });
        if (!left) {
            QRN8_LOG_DEBUG(logger()) << " Stopping not started";
            reportStopped(handler, source, true);
        }
    }

    // A channel still registered leaves quietly (its handler may be gone),
    // before any of its layers is destroyed.
    void Destroy() override {
        QRN8_LOG_DEBUG(logger()) << " Destroy";
        closeFrames();
        reports_.close();
        withStreams(nullptr, [&] { leave(StopHandler()); });
        delete this;
    }
    unsigned int GetChannelId() override { return channel_; }

    boost::shared_ptr<asio::ConnectionInfo> getConnectionInfo(unsigned, unsigned) override {
        return setDefaultRtspPort(device_->getConnectionInfo());
    }
    std::string getStreamPath(unsigned, unsigned) override { return std::string(); }
    // Every fresh client is one (re)connection.
    void initializeClient(RTSPClient&) override {
        std::lock_guard<std::recursive_mutex> guard(shared_->lock);
        if (shared_->connects)
            shared_->connects->onConnectionStart();
    }
    bool initializeTrack(const SDP::MediaTrack&, DynamicStreamFilter&) override { return false; }
    bool onSignalLost(long) override { return false; }

    ILogger* logger() const { return log_.logger(); }
    Handler* handler() const { return handler_; }
    unsigned int channel() const { return channel_; }
    Device* device() const { return device_; }
    IContract* channelContract() { return static_cast<Interface*>(this); }
    // Feeds the reporter of the current start; nothing while stopped.
    StatisticUpdate statisticUpdate() {
        std::shared_ptr<Shared> shared = shared_;
        return [shared](const std::string& name, const std::string& value) {
            std::lock_guard<std::recursive_mutex> guard(shared->lock);
            if (shared->reporter)
                shared->reporter->updateStatistic(name, value);
        };
    }
    // Set by the senders with every frame they hand on; read and cleared on
    // the stream's thread.
    bool* frameProcessedFlag() { return &shared_->frameProcessed; }
    // The current start's gate, for every sink the channel hands a client: Stop and Destroy close it.
    std::shared_ptr<SinkGate> frameGate() {
        std::lock_guard<std::recursive_mutex> guard(shared_->lock);
        return shared_->frames;
    }
    // The sink of this channel's frames (VideoSinkParams or AudioSinkParams).
    template <class Sink> Sink sinkOf(MFF::IMultimediaFrameFactory* factory) {
        Sink sink;
        sink.source = static_cast<Interface*>(this);
        sink.handler = handler_;
        sink.factory = factory;
        sink.frameProcessedFlag = frameProcessedFlag();
        sink.gate = frameGate();
        return sink;
    }

protected:
    typedef RTSPStream::StopHandler StopHandler;

    // Runs in Start before the channel joins its stream.
    virtual void onStart() {}
    // Start in two: the channel made whole on its stream, then the report, after which it touches nothing of itself.
    void startJoining() {
        QRN8_LOG_DEBUG(logger()) << " Starting...";
        RTSPStream& stream = getRtspStream();
        withStreams(&stream, [&] {
            {
                std::lock_guard<std::recursive_mutex> guard(shared_->lock);
                shared_->reporter.reset(new StatisticReporter(logger(), handler_, channelContract(), stream.service()));
                shared_->connects.reset(new ConnectsStatistic(statisticUpdate()));
                // A Start while started keeps the gate its running session's sinks hold.
                if (!shared_->frames->open())
                    shared_->frames = std::make_shared<SinkGate>();
            }
            onStart();
            join(stream, StopHandler());
        });
        QRN8_LOG_DEBUG(logger()) << " Started";
    }
    // Last: the handler may stop or destroy the channel from its report.
    void reportStarted() {
        if (handler_)
            handler_->Started(channelContract());
    }
    void renameLog(const std::string& name) { log_.rename(name); }
    // A started channel moves to another stream as Start does: it leaves the old one (which then runs stopped)
    // and registers on the new; nothing waits for either stream. A stopped channel stays stopped.
    void rejoin(RTSPStream& stream, StopHandler stopped = StopHandler()) {
        withStreams(&stream, [&] {
            if (stream_.load() != nullptr)
                join(stream, std::move(stopped));
        });
    }

private:
    // What a client of the stream may still reach after the channel is gone.
    struct Shared {
        // Recursive: the connection statistic reports while it is held.
        std::recursive_mutex lock;
        std::unique_ptr<StatisticReporter> reporter;
        std::unique_ptr<ConnectsStatistic> connects;
        bool frameProcessed = false;
        // Closed until the first Start.
        std::shared_ptr<SinkGate> frames = closedGate();
    };
    static std::shared_ptr<SinkGate> closedGate() {
        auto gate = std::make_shared<SinkGate>();
        gate->close();
        return gate;
    }
    // Waits for a frame in progress on the stream's thread (unless this is that thread).
    void closeFrames() {
        std::shared_ptr<SinkGate> frames;
        {
            std::lock_guard<std::recursive_mutex> guard(shared_->lock);
            shared_->reporter.reset();
            frames = shared_->frames;
        }
        frames->close();
    }
    struct ChannelLog : LoggerOwner {
        ChannelLog(LoggerOwner* parent, const std::string& name) : LoggerOwner(parent, name) {}
        void rename(const std::string& name) {
            ownPrefix_ = name;
            updatePrefix();
        }
    };

    void leave(StopHandler stopped) {
        if (RTSPStream* stream = stream_.exchange(nullptr))
            stream->unregReceiver(this, stopped);
    }
    void join(RTSPStream& stream, StopHandler leftOld) {
        if (stream_.load() == &stream)
            return;
        leave(std::move(leftOld));
        stream_ = &stream;
        stream.regReceiver(this);
    }
    // Runs change under the receiver lock of the channel's stream and of the one it moves to (next, when given).
    // The stream calls its receivers under that lock, so host calls from two threads, and a handler's call from
    // inside a report on the stream's thread, come one after the other and always take the locks in one order.
    template <class Change> void withStreams(RTSPStream* next, Change change) {
        for (;;) {
            RTSPStream* current = stream_.load();
            std::unique_lock<std::recursive_mutex> first, second;
            if (current != nullptr && next != nullptr && next != current) {
                first = std::unique_lock<std::recursive_mutex>(current->receiversLock(), std::defer_lock);
                second = std::unique_lock<std::recursive_mutex>(next->receiversLock(), std::defer_lock);
                std::lock(first, second);
            } else if (RTSPStream* only = current != nullptr ? current : next) {
                first = std::unique_lock<std::recursive_mutex>(only->receiversLock());
            }
            // Another thread moved the channel meanwhile: take the locks of where it is now.
            if (stream_.load() != current)
                continue;
            change();
            return;
        }
    }

    Handler* handler_;
    unsigned int channel_;
    Device* device_;
    ChannelLog log_;
    std::atomic<RTSPStream*> stream_{nullptr};
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    ReportGuard reports_;
};

template <class Interface, class Device>
class RTSPReceiverAdjustable : public RTSPReceiverBase<Interface, Device>, public SimpleAdjuster {
public:
    typedef typename RTSPReceiverBase<Interface, Device>::Handler Handler;

    RTSPReceiverAdjustable(Handler* handler, unsigned int channel, Device* device)
        : RTSPReceiverBase<Interface, Device>(handler, channel, device), life_(std::make_shared<Life>(this)) {}
    ~RTSPReceiverAdjustable() override { forget(); }

    void Destroy() override {
        forget();
        RTSPReceiverBase<Interface, Device>::Destroy();
    }

    // The batch is queued here; applySettings takes it on the stream's thread. One still queued when the channel
    // goes is answered 9 by Destroy: the host frees its handler once the channel is gone.
    void ApplySettings(IAsyncActionHandler* handler) override {
        SimpleAdjuster::ApplySettings(wrapAsyncActionHandler(handler, this->logger(), "ApplySettings"));
        std::shared_ptr<Life> life = life_;
        boost::asio::post(this->getRtspStream().service(), [life] {
            std::lock_guard<std::mutex> guard(life->lock);
            if (life->self)
                life->self->applySettings();
        });
    }
    virtual void applySettings() = 0;

private:
    void forget() {
        std::vector<ParameterBatch> untaken;
        {
            std::lock_guard<std::mutex> guard(life_->lock);
            if (!life_->self)
                return;
            life_->self = nullptr;
            while (ParameterBatch batch = this->params().popParameters())
                untaken.push_back(batch);
        }
        for (const ParameterBatch& batch : untaken)
            if (batch->second)
                batch->second->Finished(static_cast<IAsyncAdjuster*>(this), ERR_INVALID_STATE);
    }

    // A step still queued when the channel goes finds it gone.
    struct Life {
        explicit Life(RTSPReceiverAdjustable* owner) : self(owner) {}
        std::mutex lock;
        RTSPReceiverAdjustable* self;
    };
    std::shared_ptr<Life> life_;
};

template <class Interface, class Device> class RTSPReceiverSource : public RTSPReceiverAdjustable<Interface, Device> {
public:
    typedef typename RTSPReceiverAdjustable<Interface, Device>::Handler Handler;

    using RTSPReceiverAdjustable<Interface, Device>::RTSPReceiverAdjustable;

    // One SignalLost until a frame has gone out again.
    bool onSignalLost(long code) override {
        bool& frameProcessed = *this->frameProcessedFlag();
        if (frameProcessed) {
            frameProcessed = false;
            lossReported_ = false;
        }
        if (!lossReported_) {
            lossReported_ = true;
            if (this->handler())
                this->handler()->SignalLost(this->channelContract(), code);
        }
        return false;
    }

protected:
    void onStart() override {
        *this->frameProcessedFlag() = false;
        lossReported_ = false;
    }

private:
    bool lossReported_ = false;
};

template <class Device> class RTSPReceiverVideoSource : public RTSPReceiverSource<GDRV::IVideoSource, Device> {
public:
    typedef GDRV::IVideoSourceHandler Handler;

    RTSPReceiverVideoSource(Handler* handler, unsigned int channel, unsigned int streamIndex, Device* device,
                            MFF::IMultimediaFrameFactory* factory)
        : RTSPReceiverSource<GDRV::IVideoSource, Device>(handler, channel, device), streamIndex_(streamIndex),
          factory_(factory) {
        this->renameLog("vs " + std::to_string(channel) + "." + std::to_string(streamIndex));
    }

    void MakeSnapshot(GDRV::ISnapshotHandler* handler) override {
        if (handler)
            handler->Failed(this->channelContract(), 8);
    }
    void BlockConfiguration(bool block) override { this->params().setPersistentParam("blockConfiguration", block); }
    unsigned int GetStreamId() override { return streamIndex_; }

    void initializeClient(RTSPClient& client) override {
        client.setVideoSinkParams(this->template sinkOf<VideoSinkParams>(factory_), this->statisticUpdate());
        initializeRTSPClientFromParams(client, this->params());
        RTSPReceiverSource<GDRV::IVideoSource, Device>::initializeClient(client);
    }

    unsigned int streamIndex() const { return streamIndex_; }
    MFF::IMultimediaFrameFactory* factory() const { return factory_; }

private:
    unsigned int streamIndex_;
    MFF::IMultimediaFrameFactory* factory_;
};

template <class Device> class RTSPReceiverAudioSource : public RTSPReceiverSource<GDRV::IAudioSource, Device> {
public:
    typedef GDRV::IAudioSourceHandler Handler;

    RTSPReceiverAudioSource(Handler* handler, unsigned int channel, Device* device,
                            MFF::IMultimediaFrameFactory* factory)
        : RTSPReceiverSource<GDRV::IAudioSource, Device>(handler, channel, device), factory_(factory) {
        this->renameLog("as " + std::to_string(channel));
    }

    void initializeClient(RTSPClient& client) override {
        client.setAudioSinkParams(this->template sinkOf<AudioSinkParams>(factory_));
        initializeRTSPClientFromParams(client, this->params());
        RTSPReceiverSource<GDRV::IAudioSource, Device>::initializeClient(client);
    }

    MFF::IMultimediaFrameFactory* factory() const { return factory_; }

private:
    MFF::IMultimediaFrameFactory* factory_;
};

} // namespace Utility
} // namespace QRN8
