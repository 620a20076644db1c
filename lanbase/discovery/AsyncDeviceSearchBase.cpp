#include "AsyncDeviceSearchBase.h"

#include <exception>

#include <boost/thread/exceptions.hpp>

#include "Utility.h"

namespace QRN8 {
namespace Utility {

AsyncDeviceSearchBase::AsyncDeviceSearchBase(GDRV::IDeviceSearchHandler* handler, ILogger* logger,
                                             const std::string& name)
    : LoggerOwner(logger, name), handler_(handler),
      // A completion that throws must not end the search's thread.
      worker_([this](const std::exception& e) {
          QRN8_LOG_ERROR(this->logger()) << " Unexpected exception in search loop: " << e.what();
      }),
      timer_(worker_.context()) {}

AsyncDeviceSearchBase::~AsyncDeviceSearchBase() {
    stopWorker();
}

const void* AsyncDeviceSearchBase::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IDeviceSearch, IContract, GDRV::IDeviceSearch>>(this, typeName);
}

boost::posix_time::time_duration AsyncDeviceSearchBase::getBroadcastTimeout() {
    return boost::posix_time::seconds(10);
}

bool AsyncDeviceSearchBase::onWorkerThread() const {
    return worker_.isCurrent();
}

void AsyncDeviceSearchBase::Start() {
    if (worker_.running()) {
        QRN8_LOG_INFO(logger()) << " Start called while search in progress.";
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " Starting";
    try {
        // A stopped object may be started again: the worker reopens its loop.
        prepareStart();
        startRound();
        const boost::posix_time::time_duration period = getBroadcastTimeout();
        bool stopped = true;
        if (timerStopped_.compare_exchange_strong(stopped, false))
            armTimer(period);
        worker_.start();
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
    if (!worker_.running()) {
        QRN8_LOG_INFO(logger()) << " Stop called while no search in progress.";
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " Stopping";
    try {
        timerStopped_ = true;
        cancelTimer();
        prepareFinish();
    } catch (const std::exception& e) {
        QRN8_LOG_INFO(logger()) << " Failed to stop search: unexpected exception: " << e.what();
        worker_.context().stop();
    }
    try {
        if (onWorkerThread()) {
            // It cannot join itself: the loop ends after this completion and the reaper joins the worker.
            worker_.stop();
            throw boost::thread_resource_error(static_cast<int>(boost::system::errc::resource_deadlock_would_occur),
                                               "the worker cannot join itself");
        }
        worker_.stop();
    } catch (const std::exception& e) {
        QRN8_LOG_DEBUG(logger()) << " std::exception:" << e.what();
    }
    QRN8_LOG_DEBUG(logger()) << " Stopped";
}

void AsyncDeviceSearchBase::Destroy() {
    QRN8_LOG_DEBUG(logger()) << " Destroying";
    if (onWorkerThread()) {
        // Deleting now would pull the object out from under the completion
        // that called us: the reaper joins the worker, then deletes.
        timerStopped_ = true;
        try {
            cancelTimer();
            prepareFinish();
        } catch (const std::exception& e) {
            QRN8_LOG_INFO(logger()) << " Failed to stop search: unexpected exception: " << e.what();
        }
        worker_.retire([this] { delete this; });
        return;
    }
    if (worker_.running()) {
        // Releasing a running search is an ordinary way to end it.
        QRN8_LOG_DEBUG(logger()) << " AsyncDeviceSearchBase: destructor called while search in progress.";
        Stop();
    }
    delete this;
}

void AsyncDeviceSearchBase::stopWorker() {
    if (!worker_.running() || onWorkerThread())
        return;
    QRN8_LOG_ERROR(logger()) << " AsyncDeviceSearchBase: destructor called while search in progress.";
    timerStopped_ = true;
    // The derived search is gone or going: nothing queued may run.
    worker_.stop(Worker::RunOut::Never);
}

// The timer belongs to the worker: cancelled there, after whatever completion
// runs now (which may re-arm it once more); on the worker itself at once.
void AsyncDeviceSearchBase::cancelTimer() {
    if (onWorkerThread()) {
        boost::system::error_code ignored;
        timer_.cancel(ignored);
        return;
    }
    worker_.post([this] {
        boost::system::error_code ignored;
        timer_.cancel(ignored);
    });
}

} // namespace Utility
} // namespace QRN8
