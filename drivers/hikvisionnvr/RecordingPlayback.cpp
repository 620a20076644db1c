#include "hikvisionnvr/RecordingPlayback.h"

#include <atomic>
#include <cmath>
#include <exception>

#include <boost/any.hpp>
#include <boost/asio/post.hpp>

#include "BufferSender.h"
#include "DynamicStreamFilter.h"
#include "ErrorCodes.h"
#include "HCNetSDK.h"
#include "LoggerHelper.h"
#include "MpegContainers.h"
#include "TimeStamp.h"
#include "VideoBufferSendingFilter.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/ModuleLog.h"
#include "hikvisionnvr/PlayStream.h"

namespace HikvisionNvr {

namespace {

int playbackSpeedOf(const Device& device) {
    const QRN8::GDRV::DeviceInfo* type = device.deviceType();
    if (!type)
        return 0;
    auto found = type->properties.find("playbackSpeed");
    if (found == type->properties.end())
        return 0;
    const auto* value = boost::any_cast<QRN8::GDRV::PropertyInt>(&found->second);
    return value ? value->value : 0;
}

} // namespace

struct RecordingPlayback::State : QRN8::LoggerOwner {
    State(const std::string& id, Device* owner, QRN8::MFF::IMultimediaFrameFactory* frames,
          QRN8::GDRV::IRecordingPlaybackHandler* receiver)
        : LoggerOwner(static_cast<QRN8::LoggerOwner*>(owner), "rP " + id), recordingId(id), device(owner),
          factory(frames), handler(receiver), maximumSpeed(playbackSpeedOf(*owner)) {}

    void doSeek(std::uint64_t time, QRN8::IAsyncActionHandler* done);
    bool prepareStream();
    void doPlay(double speed, QRN8::IAsyncActionHandler* done);
    void teardown();
    void finish(QRN8::IAsyncActionHandler* done, long code) {
        if (done)
            done->Finished(source, code);
    }

    std::string recordingId;
    Device* device;
    QRN8::MFF::IMultimediaFrameFactory* factory;
    QRN8::GDRV::IRecordingPlaybackHandler* handler;
    std::atomic<std::int32_t> active{1};
    const int maximumSpeed;
    bool prepared = false;
    std::uint64_t seekPosition = 0;
    std::unique_ptr<PlayStream> stream;
    QRN8::IContract* source = nullptr;
    // Frames and Torndown pass it; Destroy closes it, so nothing reaches the handler the host frees then.
    const std::shared_ptr<QRN8::Utility::SinkGate> gate = std::make_shared<QRN8::Utility::SinkGate>();
};

void RecordingPlayback::State::doSeek(std::uint64_t time, QRN8::IAsyncActionHandler* done) {
    QRN8_LOG_DEBUG(moduleLogger()) << "Hikvision: seek " << QRN8::Utility::timestampToString(time);
    seekPosition = time + static_cast<std::uint64_t>(static_cast<std::int64_t>(device->getTimeZoneOffset()));
    prepared = prepareStream();
    finish(done, prepared ? 0L : static_cast<long>(QRN8::ERR_INTERNAL));
}

bool RecordingPlayback::State::prepareStream() {
    try {
        const int number = parseChannelNumberFromId(recordingId);
        stream.reset();
        if (number < 0)
            throw std::runtime_error("invalid channel number");
        const int start = device->getStartChannel();
        const int channel = (start == 0 ? 1 : start) + number;
        auto demultiplexer = std::make_shared<QRN8::Utility::MPEGPSFilter>(moduleLogger());
        stream.reset(
            new PlayStream(device->getLoginId(), channel, seekPosition, device->getTimeZoneOffset(), demultiplexer));
        QRN8::Utility::StorageSinkParams sink;
        sink.source = source;
        sink.handler = handler;
        sink.trackId = VIDEO_TRACK_ID;
        sink.factory = factory;
        sink.gate = gate;
        stream->postSetup([sink, demultiplexer](QRN8::Utility::DynamicStreamFilter& chain) {
            QRN8::Utility::H264Filter* sender = chain.pushFilter<QRN8::Utility::H264Filter>();
            sender->setSinkParams(QRN8::Utility::SinkParams(sink));
            sender->codec("H264");
            demultiplexer->setVideoStreamNum(0, chain);
        });
        return true;
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger()) << " Hikvision: " << e.what();
        return false;
    }
}

void RecordingPlayback::State::doPlay(double speed, QRN8::IAsyncActionHandler* done) {
    QRN8_LOG_DEBUG(moduleLogger()) << "Hikvision: speed " << speed;
    // Without a "playbackSpeed" there is no limit.
    if (maximumSpeed > 0 && std::fabs(speed) > static_cast<double>(maximumSpeed)) {
        const double clamped = speed > 0 ? maximumSpeed : -maximumSpeed;
        QRN8_LOG_WARNING(moduleLogger()) << "Hikvision: invalid speed value " << speed << " changed to acceptable "
                                         << clamped;
        speed = clamped;
    }
    if (!prepared || !stream) {
        QRN8_LOG_WARNING(moduleLogger()) << "Hikvision: stream not initialised";
        finish(done, QRN8::ERR_INTERNAL);
        return;
    }
    if (speed < 0) {
        finish(done, QRN8::ERR_INTERNAL);
        return;
    }
    if (speed == 0) {
        stream->control(NET_DVR_PLAYPAUSE);
    } else {
        stream->control(speed == 1 ? NET_DVR_PLAYNORMAL : (speed < 1 ? NET_DVR_PLAYSLOW : NET_DVR_PLAYFAST));
        stream->control(NET_DVR_PLAYSTART);
    }
    finish(done, 0);
}

void RecordingPlayback::State::teardown() {
    if (stream) {
        stream->stop();
        prepared = false;
        stream.reset();
    }
    if (handler)
        gate->pass([this] { handler->Torndown(); });
}

RecordingPlayback::RecordingPlayback(const std::string& recordingId, Device* device,
                                     QRN8::MFF::IMultimediaFrameFactory* factory,
                                     QRN8::GDRV::Storage::ITrackIdEnumerator*,
                                     QRN8::GDRV::IRecordingPlaybackHandler* handler)
    : state_(std::make_shared<State>(recordingId, device, factory, handler)) {
    state_->source = static_cast<QRN8::GDRV::IRecordingPlayback*>(this);
}

// The state goes with its last holder, a running step at the latest; its stream stops with it. Destroyed from
// inside a frame, on the stream's own thread, which the stream's end joins, the state goes on the device thread.
RecordingPlayback::~RecordingPlayback() {
    state_->gate->close();
    if (PlayStream::onStreamThread()) {
        Device* device = state_->device;
        boost::asio::post(device->service(), [state = std::move(state_)] {});
    }
}

const void* RecordingPlayback::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::IRecordingPlayback, QRN8::IContract, QRN8::IDestroyable,
                                                   QRN8::GDRV::IRecordingPlayback>>(this, typeName);
}

int RecordingPlayback::maximumSpeed() const {
    return state_->maximumSpeed;
}

void RecordingPlayback::Play(double speed, QRN8::IAsyncActionHandler* handler) {
    std::int32_t expected = 0;
    state_->active.compare_exchange_strong(expected, 1);
    std::weak_ptr<State> weak = state_;
    boost::asio::post(state_->device->service(), [weak, speed, handler] {
        if (auto self = weak.lock())
            self->doPlay(speed, handler);
    });
}

void RecordingPlayback::Seek(std::uint64_t time, QRN8::IAsyncActionHandler* handler) {
    std::weak_ptr<State> weak = state_;
    boost::asio::post(state_->device->service(), [weak, time, handler] {
        if (auto self = weak.lock())
            self->doSeek(time, handler);
    });
}

void RecordingPlayback::Step(int, QRN8::IAsyncActionHandler* handler) {
    if (handler)
        handler->Finished(state_->source, QRN8::ERR_UNSUPPORTED);
}

void RecordingPlayback::Teardown() {
    // A stream that is there is stopped whatever the active flag, and every Teardown is answered.
    std::int32_t expected = 1;
    state_->active.compare_exchange_strong(expected, 0);
    std::weak_ptr<State> weak = state_;
    boost::asio::post(state_->device->service(), [weak] {
        if (auto self = weak.lock())
            self->teardown();
    });
}

} // namespace HikvisionNvr
