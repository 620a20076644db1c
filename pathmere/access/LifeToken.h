// The wrapper's life as the completions see it: jobs reach the worker only
// while the wrapper still takes them, so a late report from a driver thread
// never finds a destroyed wrapper or worker.
#pragma once

#include <functional>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace QRN8 {
namespace Grabber_3_0 {

namespace detail {

class LifeToken {
public:
    explicit LifeToken(boost::asio::io_context& context) : context_(&context) {}

    // False, the job untouched, once closed.
    bool post(std::function<void()>& job) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!open_)
            return false;
        boost::asio::post(*context_, std::move(job));
        return true;
    }
    void close() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = false;
    }

private:
    std::mutex lock_;
    bool open_ = true;
    boost::asio::io_context* context_;
};

} // namespace detail

} // namespace Grabber_3_0
} // namespace QRN8
