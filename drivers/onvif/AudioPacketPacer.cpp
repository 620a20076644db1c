/*
 * Filtered audio becomes packets with an offset, which wait in a queue until a single timer fires
 * and the front one is posted to the io_context for sending. The cycle then rests until the owner
 * reports the finished write through written(), which arms the timer for the next packet. Queue,
 * base time and the open flag share one lock, and open() must come before anything leaves.
 */
#include "onvif/AudioPacketPacer.h"

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

namespace OnvifUtil {

AudioPacketPacer::AudioPacketPacer(boost::asio::io_context& context, SendFunction send)
    : context_(context), timer_(context), send_(std::move(send)) {}

void AudioPacketPacer::push(const AudioPacket& packet, const boost::posix_time::time_duration& offset) {
    const Clock::duration at = std::chrono::microseconds(offset.total_microseconds());
    std::lock_guard<std::mutex> guard(lock_);
    const bool wasEmpty = queue_.empty();
    queue_.push_back({packet, at});
    // A non-empty queue is already being served by a wait or a write in progress, so only a packet
    // that finds it empty starts the timer.
    if (!wasEmpty || !open_)
        return;
    // After a gap in the stream the packet is due now.
    if (!base_ || at - lastOffset_ >= 2 * interval_)
        base_ = Clock::now() - at;
    scheduleNext();
}

void AudioPacketPacer::open() {
    std::lock_guard<std::mutex> guard(lock_);
    if (open_)
        return;
    open_ = true;
    if (queue_.empty())
        return;
    // With queued offsets of 40, 60 and 80 ms the base lies 40 ms back, so they leave after 0, 20
    // and 40 ms.
    base_ = Clock::now() - queue_.front().offset;
    lastOffset_ = queue_.front().offset;
    scheduleNext();
}

void AudioPacketPacer::written() {
    std::lock_guard<std::mutex> guard(lock_);
    // Setting the expiry again would cancel a wait in progress, hence the check of armed_.
    if (open_ && armed_.load() == 0)
        scheduleNext();
}

void AudioPacketPacer::cancel() {
    std::lock_guard<std::mutex> guard(lock_);
    timer_.cancel();
    queue_.clear();
    open_ = false;
}

std::size_t AudioPacketPacer::queued() const {
    std::lock_guard<std::mutex> guard(lock_);
    return queue_.size();
}

// The caller holds lock_. The wait keeps only a weak pointer, so it doesn't prolong the pacer's
// life.
void AudioPacketPacer::scheduleNext() {
    if (queue_.empty() || !base_)
        return;
    const Entry& front = queue_.front();
    timer_.expires_at(*base_ + front.offset);
    std::weak_ptr<AudioPacketPacer> weak = shared_from_this();
    timer_.async_wait([weak](const boost::system::error_code& error) {
        if (auto self = weak.lock())
            self->onTimer(error);
    });
    interval_ = front.offset - lastOffset_;
    lastOffset_ = front.offset;
    std::int32_t expected = 0;
    armed_.compare_exchange_strong(expected, 1);
}

void AudioPacketPacer::onTimer(const boost::system::error_code& error) {
    std::int32_t expected = 1;
    armed_.compare_exchange_strong(expected, 0);
    if (!error)
        sendFront();
}

void AudioPacketPacer::sendFront() {
    std::lock_guard<std::mutex> guard(lock_);
    // cancel() can empty the queue after the timer's completion was already queued without an
    // error.
    if (queue_.empty())
        return;
    // The next one is scheduled when this write completed: one packet on its way at a time.
    AudioPacket packet = queue_.front().packet;
    queue_.pop_front();
    SendFunction send = send_;
    // Posting runs send after lock_ is released; called here, a send that reaches written() would
    // lock the mutex twice.
    boost::asio::post(context_, [send, packet] { send(packet); });
}

OnvifAudioSendingFilter::Range OnvifAudioSendingFilter::process(Range& input) {
    const QRN8::Utility::PCMTimeStampGenerator::TimeStamp offset =
        generator_.postInc(static_cast<unsigned int>(input.size()));
    auto packet = boost::make_shared<std::vector<unsigned char>>(input.begin(), input.end());
    // The emptied range tells the chain that nothing is left over.
    input = Range(input.end(), input.end());
    send_(packet, offset.toRegular());
    return input;
}

} // namespace OnvifUtil
