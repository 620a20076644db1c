#include "BaseEventSource.h"

#include <exception>
#include <optional>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "LoggerHelper.h"
#include "ModuleSettings.h"
#include "RunContext.h"
#include "Utility.h"

namespace OnvifUtil {

// Shared with the worker's function and the reaper, so a release on the worker leaves the context alive until its
// run loop has returned.
struct BaseEventSource::Loop {
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
};

BaseEventSource::BaseEventSource() : loop_(std::make_shared<Loop>()) {
    loop_->work.emplace(loop_->io.get_executor());
    std::shared_ptr<Loop> loop = loop_;
    worker_ = boost::thread([loop] { QRN8::Utility::runContext(loop->io); });
    workerId_ = worker_.get_id();
}

BaseEventSource::~BaseEventSource() {
    stopThread();
}

boost::asio::io_context& BaseEventSource::ioContext() {
    return loop_->io;
}

bool BaseEventSource::onWorker() const {
    return boost::this_thread::get_id() == workerId_;
}

void BaseEventSource::stopThread() {
    if (!loop_->work)
        return;
    try {
        loop_->work.reset();
        if (onWorker()) {
            loop_->io.stop();
            auto thread = std::make_shared<boost::thread>(std::move(worker_));
            std::shared_ptr<Loop> loop = loop_;
            QRN8::Utility::reapThread([thread, loop] { thread->join(); });
            return;
        }
        worker_.join();
    } catch (const std::exception& error) {
        QRN8_LOG_AS(ModuleSettings::instance().logger(), QRN8::LOG_LEVEL_ERROR,
                    "OnvifUtil::BaseEventSource::stopThread")
            << "OnvifUtil"
            << ". Unexpected exception while stopping BaseEventSource: " << error.what();
    }
}

FakeEventSource::~FakeEventSource() {
    stopThread();
}

} // namespace OnvifUtil
