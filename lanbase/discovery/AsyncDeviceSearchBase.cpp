#include "AsyncDeviceSearchBase.h"

#include <exception>
#include <future>

#include <boost/asio/post.hpp>

#include "DeferredRelease.h"

namespace QRN8 {
namespace Utility {

AsyncDeviceSearchBase::AsyncDeviceSearchBase(GDRV::IDeviceSearchHandler* handler, ILogger* logger,
                                             const std::string& name)
    : LoggerOwner(logger, name), handler_(handler), timer_(io_) {}

AsyncDeviceSearchBase::~AsyncDeviceSearchBase() {
    if (worker_.joinable() && !onWorkerThread()) {
        QRN8_LOG_ERROR(logger()) << " AsyncDeviceSearchBase: destructor called while search in progress.";
        try {
            io_.stop();
            worker_.join();
        } catch (const std::exception& e) {
            QRN8_LOG_DEBUG(logger()) << " std::exception:" << e.what();
        }
    }
}

const void* AsyncDeviceSearchBase::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IDeviceSearch, IContract, GDRV::IDeviceSearch>>(this, typeName);
}

boost::posix_time::time_duration AsyncDeviceSearchBase::getBroadcastTimeout() {
    return boost::posix_time::seconds(10);
}

bool AsyncDeviceSearchBase::onWorkerThread() const {
    return worker_.get_id() == boost::this_thread::get_id();
}

void AsyncDeviceSearchBase::Start() {
    if (worker_.joinable()) {
        QRN8_LOG_INFO(logger()) << " Start called while search in progress.";
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " Starting";
    try {
        // A stopped object may be started again: its loop is reopened.
        io_.restart();
        prepareStart();
        startRound();
        const boost::posix_time::time_duration period = getBroadcastTimeout();
        bool stopped = true;
        if (timerStopped_.compare_exchange_strong(stopped, false))
            armTimer(period);
        // The loop may run a completion at once, and completions ask whether
        // they are on the worker: it only runs once worker_ names it.
        std::promise<void> named;
        std::shared_future<void> ready = named.get_future().share();
        worker_ = boost::thread([this, ready] {
            ready.wait();
            runWorker();
        });
        named.set_value();
        QRN8_LOG_DEBUG(logger()) << " Started";
    } catch (const std::exception& e) {
        timerStopped_ = true;
        boost::system::error_code ignored;
        timer_.cancel(ignored);
        QRN8_LOG_INFO(logger()) << " Failed to start search: unexpected exception: " << e.what();
        if (handler_)
            handler_->Failed(source(), 1);
    }
}

void AsyncDeviceSearchBase::armTimer(boost::posix_time::time_duration period) {
    timer_.expires_from_now(period);
    timer_.async_wait([this, period](const boost::system::error_code& waited) {
        boost::system::error_code error = waited;
        if (!error && timerStopped_)
            error = boost::asio::error::operation_aborted;
        handleTimeout(error);
        // Checked again: Stop may have come during the handler, and its
        // cancel is queued behind this completion.
        if (!error && !timerStopped_)
            armTimer(period);
    });
}

void AsyncDeviceSearchBase::handleTimeout(const boost::system::error_code& error) {
    if (error)
        return;
    if (handler_)
        handler_->SearchFinished(source());
    startRound();
}

void AsyncDeviceSearchBase::Stop() {
    if (!worker_.joinable()) {
        QRN8_LOG_INFO(logger()) << " Stop called while no search in progress.";
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " Stopping";
    try {
        timerStopped_ = true;
        // The timer belongs to the worker: cancel it there, after whatever
        // completion runs now (which may re-arm it once more).
        boost::asio::post(io_, [this] {
            boost::system::error_code ignored;
            timer_.cancel(ignored);
        });
        prepareFinish();
    } catch (const std::exception& e) {
        QRN8_LOG_INFO(logger()) << " Failed to stop search: unexpected exception: " << e.what();
        io_.stop();
    }
    try {
        if (onWorkerThread())
            throw boost::thread_resource_error(static_cast<int>(boost::system::errc::resource_deadlock_would_occur),
                                               "the worker cannot join itself");
        worker_.join();
    } catch (const std::exception& e) {
        QRN8_LOG_DEBUG(logger()) << " std::exception:" << e.what();
    }
    QRN8_LOG_DEBUG(logger()) << " Stopped";
}

void AsyncDeviceSearchBase::Destroy() {
    QRN8_LOG_DEBUG(logger()) << " Destroying";
    if (worker_.joinable() && onWorkerThread()) {
        // Deleting now would pull the event loop out from under the completion
        // that called us: leave the loop first and be released afterwards.
        timerStopped_ = true;
        try {
            prepareFinish();
        } catch (const std::exception& e) {
            QRN8_LOG_INFO(logger()) << " Failed to stop search: unexpected exception: " << e.what();
        }
        releaseWhenIdle_ = true;
        io_.stop();
        return;
    }
    if (worker_.joinable()) {
        // Releasing a running search is an ordinary way to end it.
        QRN8_LOG_DEBUG(logger()) << " AsyncDeviceSearchBase: destructor called while search in progress.";
        Stop();
    }
    delete this;
}

void AsyncDeviceSearchBase::stopWorker() {
    if (!worker_.joinable() || onWorkerThread())
        return;
    QRN8_LOG_ERROR(logger()) << " AsyncDeviceSearchBase: destructor called while search in progress.";
    try {
        timerStopped_ = true;
        io_.stop();
        worker_.join();
    } catch (const std::exception& e) {
        QRN8_LOG_DEBUG(logger()) << " std::exception:" << e.what();
    }
}

void AsyncDeviceSearchBase::runWorker() {
    for (;;) {
        try {
            io_.run();
            break;
        } catch (const std::exception& e) {
            // A completion that throws must not end the search's thread.
            QRN8_LOG_ERROR(logger()) << " Unexpected exception in search loop: " << e.what();
        }
    }
    if (releaseWhenIdle_) {
        // Another thread joins this one and then releases the object.
        Discovery::releaseAfterJoin(std::move(worker_), [this] { delete this; });
    }
}

} // namespace Utility
} // namespace QRN8
