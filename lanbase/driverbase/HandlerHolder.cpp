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
    // Through the service, so the report arrives on its thread even when no one else keeps it alive.
    GlobalService::post([handler, source] { handler->Stopped(source); });
}

HandlerHolder::HandlerHolder(IContract* source, GDRV::IAsyncDeviceChannelHandler* handler, ILogger* logger,
                             boost::asio::io_context& service, ReportGuard::Pass reports)
    : source_(source), handler_(handler), logger_(logger), service_(service),
      lock_(boost::make_shared<boost::recursive_mutex>()), reports_(std::move(reports)) {}

HandlerHolder::HandlerHolder(const HandlerHolder& other)
    : source_(other.source_), handler_(other.handler_), logger_(other.logger_), service_(other.service_),
      lock_(other.lock_), reports_(other.reports_) {
    boost::lock_guard<boost::recursive_mutex> guard(*lock_);
    started_ = other.started_;
}

HandlerHolder::HandlerHolder(HandlerHolder&& other) noexcept
    : started_(std::move(other.started_)), source_(other.source_), handler_(other.handler_), logger_(other.logger_),
      service_(other.service_), lock_(std::move(other.lock_)), reports_(other.reports_) {}

HandlerHolder::~HandlerHolder() = default;

GDRV::IAsyncDeviceChannelHandler* HandlerHolder::startedHandler() const {
    if (!lock_)
        return nullptr;
    boost::lock_guard<boost::recursive_mutex> guard(*lock_);
    return started_.get();
}

bool HandlerHolder::start(boost::function<void()> work) {
    // Held for the whole call: a host may destroy the channel, and this holder, from the Started it gets here.
    boost::shared_ptr<boost::recursive_mutex> lock = lock_;
    boost::lock_guard<boost::recursive_mutex> guard(*lock);
    QRN8_LOG_DEBUG(logger_) << " Starting";
    if (started_.use_count() != 0) {
        QRN8_LOG_ERROR(logger_) << " Already started";
        if (handler_)
            reports_.deliver([this] { handler_->Started(source_); });
        return false;
    }
    GDRV::IAsyncDeviceChannelHandler* handler = handler_;
    ILogger* logger = logger_;
    IContract* source = source_;
    ReportGuard::Pass reports = reports_;
    // The count of this reference is what tells that work is still running.
    started_.reset(handler, [handler, logger, source, reports](GDRV::IAsyncDeviceChannelHandler*) {
        reports.post([handler, logger, source] {
            QRN8_LOG_DEBUG(logger) << " Stopped";
            if (handler)
                handler->Stopped(source);
        });
    });
    boost::asio::post(service_, [holder = HandlerHolder(*this), work]() {
        if (work)
            work();
        holder.reports_.deliver([&holder] {
            QRN8_LOG_DEBUG(holder.logger_) << " Started";
            if (holder.handler_)
                holder.handler_->Started(holder.source_);
        });
    });
    return true;
}

bool HandlerHolder::stop(boost::function<void()> work) {
    boost::shared_ptr<boost::recursive_mutex> lock = lock_;
    boost::lock_guard<boost::recursive_mutex> guard(*lock);
    QRN8_LOG_DEBUG(logger_) << " Stoping";
    if (started_.use_count() == 0) {
        QRN8_LOG_DEBUG(logger_) << " Not started";
        if (handler_)
            reports_.deliver([this] { handler_->Stopped(source_); });
        return false;
    }
    // The job keeps the last reference of this holder, never the holder: the channel may go first.
    HandlerHolder last(*this);
    started_.reset();
    boost::asio::post(service_, [last, work]() {
        if (work)
            work();
        last.reports_.deliver([&last] { QRN8_LOG_DEBUG(last.logger_) << " Wait process stopped"; });
    });
    return true;
}

void HandlerHolder::failed(long code, const std::string& message) {
    if (!message.empty()) {
        QRN8_LOG_DEBUG(logger_) << " " << message;
    }
    if (handler_)
        reports_.deliver([&] { handler_->Failed(source_, code); });
}

void HandlerHolder::signalLost(long code, const std::string& message) {
    if (!message.empty()) {
        QRN8_LOG_DEBUG(logger_) << " " << message;
    }
    if (handler_)
        reports_.deliver([&] { handler_->SignalLost(source_, code); });
}

} // namespace Utility
} // namespace QRN8
