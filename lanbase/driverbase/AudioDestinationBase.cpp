#include "AudioDestinationBase.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/format.hpp>

#include "ConnectionInfo.h"
#include "Worker.h"

namespace QRN8 {
namespace Utility {

std::string formatAudioDestinationName(unsigned int index) {
    return (boost::format("ad %1%") % index).str();
}

struct AudioDestinationWorker::Core {
    Core() : watchdog(worker.context()) {}

    Worker worker;
    boost::asio::steady_timer watchdog;
    std::chrono::milliseconds timeout{QRN8::asio::DEFAULT_CONNECT_TIMEOUT};
    // Worker only: an expiry of an older arming, already queued, must not end a later call.
    std::uint64_t armings = 0;
    // Worker only: set once the channel goes, so no later write keeps the worker waiting for the watchdog.
    bool closing = false;
    std::function<void()> teardown;
};

AudioDestinationWorker::AudioDestinationWorker(ILogger* logger, std::function<void()> teardown)
    : logger_(logger), core_(std::make_shared<Core>()) {
    core_->teardown = std::move(teardown);
    core_->worker.start();
}

AudioDestinationWorker::~AudioDestinationWorker() {
    joinThread();
}

boost::asio::io_context& AudioDestinationWorker::context() {
    return core_->worker.context();
}

void AudioDestinationWorker::post(std::function<void()> job) {
    core_->worker.post(std::move(job));
}

bool AudioDestinationWorker::onWorker() const {
    return core_->worker.isCurrent();
}

bool AudioDestinationWorker::call(std::function<void()> job) {
    std::int32_t expected = 1;
    if (!idle_.compare_exchange_strong(expected, 0))
        return false;
    QRN8_LOG(logger_, LOG_LEVEL_DEBUG) << " Call";
    sent_.store(0);
    post(std::move(job));
    return true;
}

std::uint32_t AudioDestinationWorker::countFrame() {
    const std::uint32_t n = sent_.fetch_add(1) + 1;
    if (n % 1000 == 1)
        QRN8_LOG(logger_, LOG_LEVEL_DEBUG) << " sending frame " << n;
    return n;
}

bool AudioDestinationWorker::processHangUp() {
    std::int32_t expected = 0;
    if (!idle_.compare_exchange_strong(expected, 1))
        return false;
    cancelWatchdog();
    QRN8_LOG(logger_, LOG_LEVEL_DEBUG) << " HangUp, sent: " << sent_.load();
    post(core_->teardown);
    return true;
}

void AudioDestinationWorker::armWatchdog() {
    Core& core = *core_;
    if (core.closing)
        return;
    const std::uint64_t arming = ++core.armings;
    core.watchdog.expires_after(core.timeout);
    core.watchdog.async_wait([this, &core, arming](const boost::system::error_code& error) {
        if (!error && arming == core.armings)
            processHangUp();
    });
}

void AudioDestinationWorker::cancelWatchdog() {
    // The timer belongs to the worker; a host thread's cancel goes there in order with the rest.
    if (onWorker()) {
        ++core_->armings;
        core_->watchdog.cancel();
        return;
    }
    Core* core = core_.get();
    post([core] {
        ++core->armings;
        core->watchdog.cancel();
    });
}

void AudioDestinationWorker::setWatchdogTimeout(std::chrono::milliseconds timeout) {
    core_->timeout = timeout;
}

void AudioDestinationWorker::joinThread() {
    Worker& worker = core_->worker;
    if (!worker.running())
        return;
    if (onWorker()) {
        QRN8_LOG(logger_, LOG_LEVEL_ERROR) << " std::exception:boost thread: trying joining itself";
        // Nothing of the channel may run once the present job returns; the reaper keeps the context till then.
        worker.stop();
        return;
    }
    Core* closing = core_.get();
    post([closing] {
        closing->closing = true;
        ++closing->armings;
        closing->watchdog.cancel();
    });
    worker.stop();
}

} // namespace Utility
} // namespace QRN8
