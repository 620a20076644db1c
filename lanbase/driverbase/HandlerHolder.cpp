#include "HandlerHolder.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "LoggerHelper.h"
#include "Utility.h"

namespace QRN8 {
namespace Utility {

void reportStopped(GDRV::IAsyncDeviceChannelHandler* handler, IContract* source, bool synchronous) {
    if (handler == nullptr)
        return;
    if (synchronous) {
        handler->Stopped(source);
        return;
    }
    // The job holds the service, so the report arrives on its thread even when
    // no one else keeps it alive. It lets go before the report: the host may
    // end the process once it heard Stopped, and a last release on the thread
    // after that would hand the thread to a reaper already destroyed.
    boost::shared_ptr<GlobalService> service = GlobalService::instance();
    boost::asio::post(GlobalService::get(), [service, handler, source]() mutable {
        service.reset();
        handler->Stopped(source);
    });
}

HandlerHolder::HandlerHolder(IContract* source, GDRV::IAsyncDeviceChannelHandler* handler, ILogger* logger,
                             boost::asio::io_context& service)
    : source_(source), handler_(handler), logger_(logger), service_(service),
      lock_(boost::make_shared<boost::recursive_mutex>()) {}

HandlerHolder::HandlerHolder(const HandlerHolder& other)
    : source_(other.source_), handler_(other.handler_), logger_(other.logger_), service_(other.service_),
      lock_(other.lock_) {
    boost::lock_guard<boost::recursive_mutex> guard(*lock_);
    started_ = other.started_;
}

HandlerHolder::HandlerHolder(HandlerHolder&& other) noexcept
    : started_(std::move(other.started_)), source_(other.source_), handler_(other.handler_), logger_(other.logger_),
      service_(other.service_), lock_(std::move(other.lock_)) {}

HandlerHolder::~HandlerHolder() = default;

GDRV::IAsyncDeviceChannelHandler* HandlerHolder::startedHandler() const {
    if (!lock_)
        return nullptr;
    boost::lock_guard<boost::recursive_mutex> guard(*lock_);
    return started_.get();
}

void HandlerHolder::onStop(GDRV::IAsyncDeviceChannelHandler* handler, ILogger* logger, IContract* source) {
    QRN8_LOG_DEBUG(logger) << " Stopped";
    reportStopped(handler, source, false);
}

bool HandlerHolder::start(boost::function<void()> work) {
    boost::lock_guard<boost::recursive_mutex> guard(*lock_);
    QRN8_LOG_DEBUG(logger_) << " Starting";
    if (started_.use_count() != 0) {
        QRN8_LOG_ERROR(logger_) << " Already started";
        if (handler_)
            handler_->Started(source_);
        return false;
    }
    GDRV::IAsyncDeviceChannelHandler* handler = handler_;
    ILogger* logger = logger_;
    IContract* source = source_;
    // The count of this reference is what tells that work is still running.
    started_.reset(handler,
                   [handler, logger, source](GDRV::IAsyncDeviceChannelHandler*) { onStop(handler, logger, source); });
    boost::asio::post(service_, [holder = HandlerHolder(*this), work]() {
        if (work)
            work();
        QRN8_LOG_DEBUG(holder.logger_) << " Started";
        if (holder.handler_)
            holder.handler_->Started(holder.source_);
    });
    return true;
}

bool HandlerHolder::stop(boost::function<void()> work) {
    boost::lock_guard<boost::recursive_mutex> guard(*lock_);
    QRN8_LOG_DEBUG(logger_) << " Stoping";
    if (started_.use_count() == 0) {
        QRN8_LOG_DEBUG(logger_) << " Not started";
        reportStopped(handler_, source_, true);
        return false;
    }
    boost::asio::post(service_, [this, work]() {
        HandlerHolder last(*this);
        {
            boost::lock_guard<boost::recursive_mutex> clear(*lock_);
            started_.reset();
        }
        if (work)
            work();
        QRN8_LOG_DEBUG(logger_) << " Wait process stopped";
    });
    return true;
}

void HandlerHolder::failed(long code, const std::string& message) {
    if (!message.empty()) {
        QRN8_LOG_DEBUG(logger_) << " " << message;
    }
    if (handler_)
        handler_->Failed(source_, code);
}

void HandlerHolder::signalLost(long code, const std::string& message) {
    if (!message.empty()) {
        QRN8_LOG_DEBUG(logger_) << " " << message;
    }
    if (handler_)
        handler_->SignalLost(source_, code);
}

} // namespace Utility
} // namespace QRN8
