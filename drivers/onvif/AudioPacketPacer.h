// Paced sending of the back channel: 160-byte packets leave at base time + their offset, one write at a time, on
// the steady clock, so a clock step neither bursts nor stalls the audio. Nothing leaves before open(): audio pushed
// before the session plays waits and then plays in real time from that moment.
//
// Threading: every call comes from the channel's worker; the lock still guards the queue, as the timer's
// completion and the write completion meet there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/function.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/shared_ptr.hpp>

#include "PcmPacketizingFilter.h"

namespace OnvifUtil {

using AudioPacket = boost::shared_ptr<std::vector<unsigned char>>;

class AudioPacketPacer : public std::enable_shared_from_this<AudioPacketPacer> {
public:
    using SendFunction = std::function<void(const AudioPacket&)>;
    using Clock = std::chrono::steady_clock;

    AudioPacketPacer(boost::asio::io_context& context, SendFunction send);

    void push(const AudioPacket& packet, const boost::posix_time::time_duration& offset);
    // Sending may start: the front packet is due now, the rest keep their spacing.
    void open();
    // The last write completed: the next packet is scheduled unless a wait is armed.
    void written();
    void cancel();

    bool armed() const { return armed_.load() == 1; }
    std::size_t queued() const;

private:
    struct Entry {
        AudioPacket packet;
        Clock::duration offset;
    };

    void scheduleNext();
    void sendFront();
    void onTimer(const boost::system::error_code& error);

    boost::asio::io_context& context_;
    boost::asio::steady_timer timer_;
    SendFunction send_;
    mutable std::mutex lock_;
    std::deque<Entry> queue_;
    std::optional<Clock::time_point> base_;
    std::atomic<std::int32_t> armed_{0};
    Clock::duration lastOffset_{0};
    Clock::duration interval_{0};
    bool open_ = false;
};

// The sending stage of the chain: one offset per packet from the bytes sent (8000 bytes per second), the packet
// copied once into a shared vector, handed to the send function.
class OnvifAudioSendingFilter {
public:
    using Range = boost::iterator_range<const char*>;
    using SendFunction = boost::function<void(const AudioPacket&, const boost::posix_time::time_duration&)>;

    OnvifAudioSendingFilter() : generator_(64000, 8000) {}

    void setSendFunction(SendFunction send) { send_ = std::move(send); }
    QRN8::Utility::PCMTimeStampGenerator& generator() { return generator_; }
    // Takes the whole packet; an empty send function throws boost::bad_function_call.
    Range process(Range& input);

private:
    SendFunction send_;
    QRN8::Utility::PCMTimeStampGenerator generator_;
};

} // namespace OnvifUtil
