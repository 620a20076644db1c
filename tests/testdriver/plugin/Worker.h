// One thread of the plug-in's own, running the jobs an object posts to it; the
// object joins it before it goes, so no thread outlives the plug-in.
#pragma once

#include <functional>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace TestDriver {

class Worker {
public:
    Worker() : work_(context_.get_executor()), thread_([this] { context_.run(); }) {}
    // Runs what is still queued, then joins.
    ~Worker() {
        work_.reset();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void post(std::function<void()> job) { boost::asio::post(context_, std::move(job)); }
    bool onWorker() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    boost::asio::io_context context_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;
};

} // namespace TestDriver
