/*
 * Plays a recording back by time and hands its video frames on at the pace of their frame rate.
 * SDK data enters through onData and goes to the analyser, whose callbacks queue frame bytes in
 * onFrame and recording times in onPacket. A timer on the stream's own thread runs handleQueue,
 * which stamps the oldest frame and gives it to the demultiplexer. handleQueue re-arms the timer
 * only while frames remain, so the code that fills an empty queue or resumes play has to arm it.
 */
#include "hikvisionnvr/PlayStream.h"

#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/thread/lock_guard.hpp>

#include "AnalyzeData.h"
#include "FilterInfo.h"
#include "HCNetSDK.h"
#include "LoggerHelper.h"
#include "MpegContainers.h"
#include "Utility.h"
#include "VideoBufferSendingFilter.h"
#include "Worker.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/HikH264FrameAnalyzer.h"
#include "hikvisionnvr/ModuleLog.h"
#include "hikvisionnvr/RecordingSearch.h"

namespace HikvisionNvr {

namespace {

// Serves as the first frame interval and as the wait after a frame lands in an empty queue, so
// more frames can gather before pacing starts.
const std::chrono::microseconds FIRST_FRAME_WAIT = std::chrono::milliseconds(700);
const std::chrono::microseconds STAMP_RETRY = std::chrono::milliseconds(100);
// One playback window: the recorder sends at most 8 hours from the start.
const std::uint64_t WINDOW_MS = 28800000;

// Both callers test the result: without a sender in the chain the flag or stamp is skipped and the
// frame still goes on.
QRN8::Utility::H264Filter* senderOf(QRN8::Utility::DynamicStreamFilter& chain) {
    return chain.findFilter<QRN8::Utility::H264Filter>();
}

// Set on every stream's own thread.
thread_local bool streamThread = false;

} // namespace

bool PlayStream::onStreamThread() {
    return streamThread;
}

struct PlayStream::Loop {
    QRN8::Utility::Worker worker;
    // Declared after the worker whose context it uses, so it is destroyed before it.
    boost::asio::steady_timer timer{worker.context()};
};

PlayStream::PlayStream(long loginId, int channel, std::uint64_t start, std::int32_t offset,
                       std::shared_ptr<QRN8::Utility::MPEGPSFilter> demultiplexer)
    : loop_(std::make_unique<Loop>()), analysis_(std::make_unique<HikH264FrameAnalyzer>(moduleLogger())),
      chain_(moduleLogger()), demultiplexer_(std::move(demultiplexer)), frameInterval_(FIRST_FRAME_WAIT),
      offset_(offset) {
    // Both run inside the data callback, on the SDK's thread, under the main lock.
    analysis_->setPacketCallback([this](const _PACKET_INFO_EX& packet) { onPacket(packet); });
    analysis_->setFrameCallback(
        [this](int type, const unsigned char* data, unsigned size, bool key) { onFrame(type, data, size, key); });
    loop_->worker.start();
    // Posted before the playback opens, so the thread is marked before any timer handler runs on
    // it.
    loop_->worker.post([] { streamThread = true; });
    try {
        // The start is recorder time already, hence the offset of 0; a start at 10:00 asks for
        // 10:00 to 18:00.
        NET_DVR_TIME from = toSdkTime(start, 0);
        NET_DVR_TIME to = toSdkTime(start + WINDOW_MS, 0);
        if (channel == -1)
            throw std::runtime_error("invalid channel number");
        handle_ = NET_DVR_PlayBackByTime(static_cast<int>(loginId), channel, &from, &to, nullptr);
        if (handle_ < 0)
            throw std::runtime_error("NET_DVR_PlayBackByTime return invalid handle");
        if (!NET_DVR_SetPlayDataCallBack_V40(handle_, &PlayStream::onData, this))
            throw std::runtime_error("NET_DVR_PlayBackByTime return invalid handle");
    } catch (...) {
        // A constructor that throws gets no destructor call, so playback and thread are ended
        // here, the playback first because its callback uses this object.
        if (handle_ >= 0)
            NET_DVR_StopPlayBack(handle_);
        loop_->worker.stop();
        throw;
    }
}

PlayStream::~PlayStream() {
    // From here a data callback returns at once, and a timer handler delivers nothing and does not
    // re-arm.
    setStopping(true);
    // Outside the main lock: the stop waits for a data callback that may be waiting for that lock.
    NET_DVR_StopPlayBack(handle_);
    // The pacing wait goes first, so the loop has nothing left to wait for.
    Loop* loop = loop_.get();
    loop_->worker.post([this, loop] {
        boost::lock_guard<boost::recursive_mutex> guard(mainLock_);
        // The data callback and control arm the timer from other threads, so it is touched under
        // the main lock here too.
        loop->timer.cancel();
    });
    loop_->worker.stop();
}

void PlayStream::setStopping(bool on) {
    boost::lock_guard<boost::recursive_mutex> guard(mainLock_);
    stopping_ = on ? 1 : 0;
}

std::chrono::microseconds PlayStream::frameInterval() const {
    boost::lock_guard<boost::recursive_mutex> guard(mainLock_);
    return frameInterval_;
}

bool PlayStream::control(std::uint32_t command) {
    if (command == NET_DVR_PLAYSTART) {
        // Resuming takes two SDK commands: the restart here, then the play command itself at the
        // end of the method.
        if (paused_)
            NET_DVR_PlayBackControl(handle_, NET_DVR_PLAYRESTART, 0, nullptr);
        paused_ = false;
        boost::lock_guard<boost::recursive_mutex> guard(mainLock_);
        stopping_ = 0;
        // No accepted packet rate equals 0, so the next packet with a rate sets the interval
        // afresh.
        lastFrameRate_ = 0;
        // Frames queued before the pause wait for no arrival: their delivery starts again here.
        if (!frames_.empty())
            armQueue(FIRST_FRAME_WAIT, false);
    } else if (command == NET_DVR_PLAYSTOP || command == NET_DVR_PLAYPAUSE) {
        paused_ = true;
        // Raised before the SDK hears of the pause, so data still arriving meanwhile is dropped.
        // Frames already queued stay for the next play.
        setStopping(true);
    }
    NET_DVR_PlayBackControl(handle_, command, 0, nullptr);
    NET_DVR_RefreshPlay(handle_);
    return true;
}

void PlayStream::stop() {
    paused_ = true;
    setStopping(true);
    NET_DVR_PlayBackControl(handle_, NET_DVR_PLAYSTOP, 0, nullptr);
    NET_DVR_RefreshPlay(handle_);
}

void PlayStream::postSetup(std::function<void(QRN8::Utility::DynamicStreamFilter& chain)> setup) {
    // The job runs later on the stream's thread, so whatever the set-up captures must still be
    // valid then.
    loop_->worker.post([this, setup] {
        boost::lock_guard<boost::recursive_mutex> guard(mainLock_);
        setup(chain_);
    });
}

void PlayStream::onData(int, unsigned int type, unsigned char* data, unsigned int size, void* user) {
    if (!user || (type != NET_DVR_SYSHEAD && type != NET_DVR_STREAMDATA))
        return;
    auto* self = static_cast<PlayStream*>(user);
    boost::lock_guard<boost::recursive_mutex> guard(self->mainLock_);
    if (self->stopping_)
        return;
    if (type == NET_DVR_SYSHEAD)
        self->analysis_->updateSysHeader(data, size);
    else
        self->analysis_->inputData(data, size);
}

void PlayStream::onFrame(int type, const unsigned char* data, unsigned size, bool key) {
    if (type != HIKANA_PACKET_VIDEO_KEY && type != HIKANA_PACKET_VIDEO_OTHER)
        return;
    // onData already holds this lock on the same thread; the recursive mutex allows the second
    // take.
    boost::lock_guard<boost::recursive_mutex> guard(mainLock_);
    if (stopping_ || !data || size == 0)
        return;
    if (QRN8::Utility::H264Filter* sender = senderOf(chain_)) {
        QRN8::Utility::FilterInfo::SetKeyFrame info;
        info.value = key;
        sender->handleInfo(info);
    }
    // Tested before the frame is added: a queue that already holds frames has its delivery under
    // way, and arming again would push that back.
    if (frames_.empty())
        armQueue(FIRST_FRAME_WAIT, false);
    frames_.emplace_back(data, data + size);
}

void PlayStream::onPacket(const _PACKET_INFO_EX& packet) {
    // A rate of 0 gives no interval: the last one stays.
    if (packet.frameRate != lastFrameRate_ && packet.frameRate != 0) {
        lastFrameRate_ = packet.frameRate;
        // Whole milliseconds, then microseconds: 25 frames a second give 40 ms, or 40000; 30 give
        // 33 ms, or 33000.
        frameInterval_ = std::chrono::microseconds((1000u / packet.frameRate) * 1000u);
    }
    const NET_DVR_TIME time{static_cast<std::uint32_t>(packet.year),   static_cast<std::uint32_t>(packet.month),
                            static_cast<std::uint32_t>(packet.day),    static_cast<std::uint32_t>(packet.hour),
                            static_cast<std::uint32_t>(packet.minute), static_cast<std::uint32_t>(packet.second)};
    std::uint64_t stamp = 0;
    try {
        // A time that the conversion rejects by throwing adds no stamp to the queue.
        stamp = fromSdkTime(time, offset_) + static_cast<std::uint64_t>(packet.millisecond);
    } catch (const std::exception&) {
        return;
    }
    boost::lock_guard<boost::recursive_mutex> guard(stampLock_);
    stamps_.push_back(stamp);
}

void PlayStream::armQueue(std::chrono::microseconds wait, bool fromLastExpiry) {
    // Following frames keep to the schedule of the first: a late handler does not push the rest back.
    const auto now = boost::asio::steady_timer::clock_type::now();
    // With an expiry at 1000 ms, an interval of 40 and a handler running at 1015, the next is due
    // at 1040, not 1055. Had the handler run at 1100, 1040 would be past and the frame goes out at
    // once.
    auto next = fromLastExpiry ? loop_->timer.expiry() + wait : now + wait;
    if (next < now)
        next = now;
    // Setting a new expiry cancels a pending wait; its handler then gets an error and leaves the
    // queue alone.
    loop_->timer.expires_at(next);
    loop_->timer.async_wait([this](const boost::system::error_code& error) {
        if (!error)
            handleQueue();
    });
}

void PlayStream::handleQueue() {
    boost::lock_guard<boost::recursive_mutex> guard(mainLock_);
    if (stopping_)
        return;
    // No re-arm is needed here, since the next onFrame finds the queue empty and arms the timer
    // itself.
    if (frames_.empty()) {
        QRN8_LOG_WARNING(moduleLogger())
            << "Hikvision: queue is empty, callback is slower than fps. Frames gaps is possible.";
        return;
    }
    std::uint64_t stamp = 0;
    {
        boost::lock_guard<boost::recursive_mutex> stamps(stampLock_);
        if (stamps_.empty()) {
            // The frame stays at the front and is tried again in 100 ms.
            armQueue(STAMP_RETRY, false);
            QRN8_LOG_WARNING(moduleLogger()) << "Hikvision: timestamp queue is empty.";
            return;
        }
        stamp = stamps_.front();
        stamps_.pop_front();
    }
    if (QRN8::Utility::H264Filter* sender = senderOf(chain_)) {
        // The sender gets the stamp before the demultiplexer gets the bytes it belongs to.
        QRN8::Utility::FilterInfo::SetTimeStamp info;
        info.value = stamp;
        sender->handleInfo(info);
    }
    const std::vector<unsigned char>& frame = frames_.front();
    QRN8::Utility::MPEGPSFilter::Range bytes(reinterpret_cast<const char*>(frame.data()),
                                             reinterpret_cast<const char*>(frame.data()) + frame.size());
    demultiplexer_->process(bytes);
    // Removed only after processing, because the byte range points into this queue entry.
    frames_.pop_front();
    // When the last frame has gone the timer rests, and the next arrival starts over with the 700
    // ms wait.
    if (!frames_.empty())
        armQueue(frameInterval_, true);
}

} // namespace HikvisionNvr
