#include "dynacolor/EventSwitch.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "ErrorCodes.h"
#include "dynacolor/Device.h"
#include "dynacolor/ModuleLog.h"

namespace Dynacolor {

EventSwitch::EventSwitch(Device* device, const char* path, const char* what, const char* prefix)
    : device_(device), path_(path), what_(what), prefix_(prefix) {}

void EventSwitch::start(QRN8::GDRV::IAsyncDeviceChannelHandler* host, QRN8::IContract* source,
                        QRN8::Utility::ReportGuard::Pass reports, Ended ended) {
    unsigned start = 0;
    {
        std::lock_guard<std::mutex> guard(runLock);
        bool stopped = false;
        if (running.compare_exchange_strong(stopped, true)) {
            waitingStarts_ = 1;
            start = ++start_;
        } else if (waitingStarts_) {
            // The switch-on in flight answers this Start too.
            ++waitingStarts_;
            return;
        }
    }
    if (!start) {
        if (host)
            host->Started(source);
        return;
    }
    std::weak_ptr<EventSwitch> weak = shared_from_this();
    boost::asio::post(device_->service(), [weak, start, host, source, reports, ended] {
        std::shared_ptr<EventSwitch> self = weak.lock();
        if (!self)
            return;
        self->pending_ = QRN8::http::asyncGetEx(
            self->device_->getConnectionInfo(), self->path_, self->device_->service(), 0,
            [weak, start, host, source, reports, ended](const boost::system::error_code& error,
                                                        const std::vector<char>& body,
                                                        const QRN8::http::HttpResponse& response) {
                if (std::shared_ptr<EventSwitch> owner = weak.lock())
                    owner->finish(start, error, body, response, host, source, reports, ended);
            },
            nullptr);
    });
}

void EventSwitch::stop() {
    running = false;
    waitingStarts_ = 0;
}

void EventSwitch::cancel() {
    if (pending_)
        pending_->cancel();
    pending_.reset();
}

void EventSwitch::finish(unsigned start, const boost::system::error_code& error, const std::vector<char>& body,
                         const QRN8::http::HttpResponse& response, QRN8::GDRV::IAsyncDeviceChannelHandler* host,
                         QRN8::IContract* source, const QRN8::Utility::ReportGuard::Pass& reports, const Ended& ended) {
    unsigned starts = 0;
    {
        std::lock_guard<std::mutex> guard(runLock);
        // A Stop came first (and answered with Stopped), or the request was an earlier Start's.
        if (start != start_ || !running)
            return;
        starts = waitingStarts_;
        waitingStarts_ = 0;
        if (error)
            running = false;
    }
    pending_.reset();
    QRN8::ILogger* log = moduleLogger();
    if (error && error.category() != QRN8::http::get_http_category())
        QRN8_LOG_ERROR(log) << prefix_ << ": error trying enable " << what_ << ": " << error.message();
    else if (error)
        QRN8_LOG_ERROR(log) << "Can not enable " << what_ << ", code: " << response.code()
                            << ", response: " << response.reason();
    else if (body.empty())
        QRN8_LOG_ERROR(log) << prefix_ << ": http data is empty";
    if (error) {
        const long code = QRN8::Utility::translateSystemError(error);
        ended(code);
        if (host)
            reports.post([host, source, starts, code] {
                for (unsigned i = 0; i < starts; ++i)
                    host->Failed(source, code);
            });
        return;
    }
    if (host)
        reports.post([host, source, starts] {
            for (unsigned i = 0; i < starts; ++i)
                host->Started(source);
        });
    ended(0);
}

} // namespace Dynacolor
