#include "onvif/SessionLoop.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/lock_guard.hpp>

#include "ErrorCodes.h"
#include "RTSPClient.h"
#include "RtspConstants.h"
#include "Url.h"
#include "Worker.h"
#include "onvif/gSoap/DigestSession.h"

namespace OnvifUtil {

// Shared: jobs hold it weakly, so a job that never runs keeps nothing alive.
struct SessionLoop::Loop {
    explicit Loop(QRN8::ILogger* logger)
        : timer(worker.context()), client(new QRN8::Utility::RTSPClient(worker.context(), logger)) {}

    QRN8::Utility::Worker worker;
    boost::asio::steady_timer timer;
    std::unique_ptr<QRN8::Utility::RTSPClient> client;
};

SessionLoop::SessionLoop(QRN8::ILogger* logger, Hooks hooks)
    : hooks_(std::move(hooks)), loop_(std::make_shared<Loop>(logger)), calls_(std::make_shared<CallGroup>()) {}

SessionLoop::~SessionLoop() {
    shutDown();
}

QRN8::Utility::RTSPClient& SessionLoop::client() {
    return *loop_->client;
}

bool SessionLoop::start(const std::function<void()>& announce) {
    {
        boost::lock_guard<boost::mutex> lock(stateLock_);
        if (!stopped_)
            return false;
        stopped_ = false;
    }
    calls_->allow();
    announce();
    signalPresent_ = true;
    scheduleSessionStart(std::chrono::milliseconds::min());
    try {
        loop_->worker.start();
    } catch (...) {
        {
            boost::lock_guard<boost::mutex> lock(stateLock_);
            stopped_ = true;
        }
        loop_->timer.cancel();
        throw;
    }
    return true;
}

bool SessionLoop::end() {
    {
        boost::lock_guard<boost::mutex> lock(stateLock_);
        if (stopped_)
            return false;
        stopped_ = true;
    }
    calls_->abort();
    wind();
    if (loop_->worker.isCurrent())
        throw boost::thread_resource_error(static_cast<int>(boost::system::errc::resource_deadlock_would_occur),
                                           "boost thread: trying joining itself");
    loop_->worker.stop();
    return true;
}

void SessionLoop::shutDown() {
    bool started = false;
    {
        boost::lock_guard<boost::mutex> lock(stateLock_);
        started = !stopped_;
        stopped_ = true;
    }
    calls_->abort();
    if (started)
        wind();
    // Inside one of its own handlers nothing else of this channel runs once the handler returns.
    loop_->worker.stop();
    loop_->client.reset();
}

bool SessionLoop::stopped() const {
    boost::lock_guard<boost::mutex> lock(stateLock_);
    return stopped_;
}

void SessionLoop::unlessStopped(const std::function<void()>& step) {
    boost::lock_guard<boost::mutex> lock(stateLock_);
    if (!stopped_)
        step();
}

void SessionLoop::scheduleSessionStart(std::chrono::milliseconds delay) {
    boost::lock_guard<boost::mutex> lock(stateLock_);
    if (stopped_)
        return;
    if (delay == std::chrono::milliseconds::min())
        loop_->timer.expires_at(boost::asio::steady_timer::time_point::min());
    else
        loop_->timer.expires_after(delay);
    loop_->timer.async_wait([start = hooks_.startSession, calls = calls_](const boost::system::error_code& error) {
        CallGroup::Scope scope(calls);
        start(error);
    });
}

void SessionLoop::startClient(const QRN8::Utility::UrlInfo& url) {
    QRN8::Utility::RTSPClient& client = *loop_->client;
    client.setKeepAliveCommand(QRN8::http::RTSP_METHOD_SET_PARAMETER);
    unlessStopped([&] {
        client.start(QRN8::Utility::genConnectionInfo(url), url.path,
                     [this](const boost::system::error_code& ended) { onSessionEnded(ended); });
    });
}

void SessionLoop::onSessionEnded(const boost::system::error_code& error) {
    if (stopped())
        return;
    scheduleSessionStart(!error || signalPresent_ ? std::chrono::milliseconds::min() : restartDelay());
    if (error)
        reportSignalLost(QRN8::Utility::translateSystemError(error));
}

void SessionLoop::setUpFailed(long code) {
    if (stopped())
        return;
    reportSignalLost(code);
    scheduleSessionStart(restartDelay());
}

void SessionLoop::reportSignalLost(long code) {
    if (!signalPresent_)
        return;
    signalPresent_ = false;
    hooks_.signalLost(code);
}

void SessionLoop::restartSession(std::function<void()> before) {
    std::weak_ptr<Loop> weak = loop_;
    loop_->worker.post([weak, calls = calls_, before = std::move(before)] {
        auto loop = weak.lock();
        if (!loop)
            return;
        if (before) {
            CallGroup::Scope scope(calls);
            before();
        }
        if (loop->client)
            loop->client->teardown(boost::system::error_code());
    });
}

void SessionLoop::post(std::function<void()> job) {
    loop_->worker.post([calls = calls_, job = std::move(job)] {
        CallGroup::Scope scope(calls);
        job();
    });
}

void SessionLoop::wind() {
    std::weak_ptr<Loop> weak = loop_;
    loop_->worker.post([weak] {
        if (auto loop = weak.lock()) {
            loop->timer.cancel();
            if (loop->client)
                loop->client->teardown(boost::system::error_code());
        }
    });
}

} // namespace OnvifUtil
