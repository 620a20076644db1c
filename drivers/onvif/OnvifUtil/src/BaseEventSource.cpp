/*
 * Gives event sources a worker thread that runs one io_context, and offers helpers that read the
 * topic and the message of a notification. The constructor starts the thread, a work guard keeps
 * the loop alive while idle, and stopThread ends it from either side.
 */
#include "BaseEventSource.h"

#include <exception>
#include <optional>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "LoggerHelper.h"
#include "ModuleSettings.h"
#include "RunContext.h"
#include "Utility.h"
#include "soapH.h"

namespace OnvifUtil {

// Trims blanks round the topic text; a missing topic or one of blanks alone gives an empty string.
std::string topicOf(const wsnt__NotificationMessageHolderType& message) {
    if (!message.wsnt__Topic || !message.wsnt__Topic->__mixed)
        return std::string();
    const std::string text = message.wsnt__Topic->__mixed;
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

const _tt__Message* messageOf(const wsnt__NotificationMessageHolderType& message) {
    if (!message.Message)
        return nullptr;
    // The type is checked before the cast, as __any may hold any element. The result points into
    // the message's own data and is not a copy.
    for (const soap_dom_element& element : message.Message->__any)
        if (element.type == SOAP_TYPE__tt__Message && element.node)
            return static_cast<const _tt__Message*>(element.node);
    return nullptr;
}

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
    // An empty guard means already stopped, which lets a derived destructor and the base
    // destructor both call this.
    if (!loop_->work)
        return;
    try {
        loop_->work.reset();
        // A thread cannot join itself, so here the loop is stopped at once and the join is left to
        // the reaper.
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

// Stops the worker while the derived object is still whole; the base destructor then finds nothing
// left to do.
FakeEventSource::~FakeEventSource() {
    stopThread();
}

} // namespace OnvifUtil
