// Real-time pacing of a sending path: packets come with their offset from the
// stream's start and go to the sink one at a time, each at base time +
// offset, on the I/O context. A packet that finds the scheduler idle after a
// gap (its due time passed) moves the base so that it is due at once; packets
// queued faster than real time keep their spacing. The owner calls proceed()
// when the sink's send completed; the next packet is then timed.
//
// Made by std::make_shared (the timer's completion holds it weakly). push,
// proceed and cancel may come from any thread; the sink runs on the context.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace QRN8 {
namespace Utility {

template <class Packet> class SendPacketScheduler : public std::enable_shared_from_this<SendPacketScheduler<Packet>> {
public:
    typedef std::function<void(const Packet&)> Sink;
    typedef std::chrono::steady_clock Clock;

    SendPacketScheduler(boost::asio::io_context& context, Sink sink)
        : context_(context), timer_(context), sink_(std::move(sink)) {}
    SendPacketScheduler(const SendPacketScheduler&) = delete;
    SendPacketScheduler& operator=(const SendPacketScheduler&) = delete;

    void push(Packet packet, Clock::duration offset) {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(Entry{std::move(packet), offset});
        if (busy_)
            return;
        if (queue_.size() == 1 && (!based_ || base_ + offset < Clock::now())) {
            base_ = Clock::now() - offset;
            based_ = true;
        }
        timeFront();
    }

    // The last packet's send completed.
    void proceed() {
        std::lock_guard<std::mutex> guard(lock_);
        if (waiting_)
            return;
        busy_ = false;
        timeFront();
    }

    // Drops what is queued and stops the timer; the next push starts a new base.
    void cancel() {
        std::lock_guard<std::mutex> guard(lock_);
        boost::asio::post(context_, [self = this->shared_from_this()] { self->timer_.cancel(); });
        queue_.clear();
        busy_ = false;
        waiting_ = false;
        based_ = false;
        ++generation_;
    }

    std::size_t queued() const {
        std::lock_guard<std::mutex> guard(lock_);
        return queue_.size();
    }

private:
    struct Entry {
        Packet packet;
        Clock::duration offset;
    };

    // Under the lock: one wait at a time, armed on the context (the timer is not shared between threads).
    void timeFront() {
        if (queue_.empty())
            return;
        busy_ = true;
        waiting_ = true;
        const Clock::time_point due = base_ + queue_.front().offset;
        std::weak_ptr<SendPacketScheduler> weak = this->shared_from_this();
        const unsigned generation = generation_;
        boost::asio::post(context_, [weak, due, generation] {
            auto self = weak.lock();
            if (!self)
                return;
            {
                std::lock_guard<std::mutex> guard(self->lock_);
                if (generation != self->generation_)
                    return;
            }
            self->timer_.expires_at(due);
            self->timer_.async_wait([weak, generation](const boost::system::error_code& error) {
                if (auto alive = weak.lock())
                    alive->onTimer(error, generation);
            });
        });
    }

    void onTimer(const boost::system::error_code& error, unsigned generation) {
        Packet packet;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (error || generation != generation_ || queue_.empty())
                return;
            waiting_ = false;
            packet = std::move(queue_.front().packet);
            queue_.pop_front();
        }
        sink_(packet);
    }

    boost::asio::io_context& context_;
    boost::asio::steady_timer timer_;
    Sink sink_;
    mutable std::mutex lock_;
    std::deque<Entry> queue_;
    Clock::time_point base_;
    bool based_ = false;
    // A packet is timed or with the sink.
    bool busy_ = false;
    bool waiting_ = false;
    unsigned generation_ = 0;
};

} // namespace Utility
} // namespace QRN8
