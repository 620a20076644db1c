#include "AsyncConnectionPolicyBase.h"

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/thread/lock_guard.hpp>

#include "ErrorCodes.h"
#include "Worker.h"

namespace QRN8 {
namespace Utility {

namespace {

bool isFinal(const boost::system::error_code& code) {
    if (code.category() == http::get_http_category())
        return code.value() == 401;
    if (code.category() == get_qrn8_category())
        return code.value() == ERR_AUTHORIZATION_FAILED || code.value() == 268;
    return false;
}

} // namespace

ReconnectClock::~ReconnectClock() = default;

struct AsyncConnectionPolicyBase::Context {
    explicit Context(Worker::ErrorSink onError) : device(std::move(onError)) {}

    Worker device;
    boost::asio::io_context& io = device.context();
    boost::asio::deadline_timer reconnectTimer{io};
};

AsyncConnectionPolicyBase::AsyncConnectionPolicyBase(GDRV::IDeviceHandler* handler, ILogger* logger)
    : LoggerOwner(logger, ""), stackSize_(0), reconnectPeriod_(boost::posix_time::seconds(10)), handler_(handler),
      context_(new Context([this](const std::exception& e) { handleDeviceThreadError(e); })), active_(false) {
    QRN8_LOG_DEBUG(this->logger()) << " Create";
}

AsyncConnectionPolicyBase::~AsyncConnectionPolicyBase() {
    QRN8_LOG_DEBUG(logger()) << " Destructing";
    stopDeviceThread();
    QRN8_LOG_DEBUG(logger()) << " Destructed";
}

void AsyncConnectionPolicyBase::stopDeviceThread() {
    interruptBlockingCalls();
    {
        boost::lock_guard<boost::recursive_mutex> state(stateLock_);
        if (clock_)
            clock_->cancel();
    }
    // A device destroyed while active would keep its thread running for ever,
    // and its derived part is going: nothing queued may run.
    context_->device.stop(Worker::RunOut::Never);
}

const void* AsyncConnectionPolicyBase::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IDevice, IContract, GDRV::IDevice>>(this, typeName);
}

void AsyncConnectionPolicyBase::connect(const std::string& connectionString) {
    QRN8_LOG_DEBUG(logger()) << " Start connect";
    boost::lock_guard<boost::recursive_mutex> state(stateLock_);
    if (active_) {
        QRN8_LOG_DEBUG(logger()) << " Already connected, skip";
        return;
    }
    active_ = true;
    context_->device.setStackSize(stackSize_);
    try {
        context_->device.start();
    } catch (...) {
        // Nothing runs, so nothing must look active.
        active_ = false;
        throw;
    }
    {
        boost::lock_guard<boost::recursive_mutex> connection(connectionLock_);
        connectionString_ = connectionString;
    }
    postTryConnect(connectionString);
}

void AsyncConnectionPolicyBase::handleDeviceThreadError(const std::exception& failure) {
    const auto* system = dynamic_cast<const boost::system::system_error*>(&failure);
    const boost::system::error_code error = system ? system->code() : makeErrorCode(ERR_INTERNAL);
    // An escaped failure counts as a failed attempt; the thread goes on, so
    // the retry it arms can run.
    QRN8_LOG_DEBUG(logger()) << " Failed to start device thread, " << error.value();
    handleConnected(error);
}

void AsyncConnectionPolicyBase::postTryConnect(const std::string& connectionString) {
    boost::asio::post(context_->io, [this, connectionString] { tryConnect(connectionString); });
}

void AsyncConnectionPolicyBase::handleConnected(const boost::system::error_code& result) {
    {
        boost::lock_guard<boost::recursive_mutex> state(stateLock_);
        if (!active_)
            return;
    }
    IContract* self = static_cast<GDRV::IDevice*>(this);
    if (!result) {
        QRN8_LOG_DEBUG(logger()) << " End of connect with success";
        if (handler_)
            handler_->Connected(self);
        return;
    }
    if (isFinal(result)) {
        QRN8_LOG_DEBUG(logger()) << " End of connect attempts with error " << result.value() << "." << result.message();
        if (handler_)
            handler_->Failed(self, translateSystemError(result));
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " Connect attempt failed with error " << result.value() << "." << result.message();
    if (handler_)
        handler_->Failed(self, translateSystemError(result));
    boost::lock_guard<boost::recursive_mutex> state(stateLock_);
    if (active_ && clock_) {
        clock_->schedule(reconnectPeriod_, [this] {
            boost::asio::post(context_->io, [this] {
                if (isConnected())
                    handleReconnectTimer(boost::system::error_code());
            });
        });
    } else if (active_) {
        context_->reconnectTimer.expires_from_now(reconnectPeriod_);
        context_->reconnectTimer.async_wait(
            [this](const boost::system::error_code& error) { handleReconnectTimer(error); });
    }
}

void AsyncConnectionPolicyBase::handleReconnectTimer(const boost::system::error_code& error) {
    if (!error)
        postTryConnect(getConnectionInfoString());
}

void AsyncConnectionPolicyBase::disconnect() {
    QRN8_LOG_DEBUG(logger()) << " Start disconnect";
    {
        boost::lock_guard<boost::recursive_mutex> state(stateLock_);
        if (!active_) {
            QRN8_LOG_DEBUG(logger()) << " Already disconnected, skip";
            return;
        }
        active_ = false;
        context_->reconnectTimer.cancel();
        if (clock_)
            clock_->cancel();
    }
    interruptBlockingCalls();
    // On the device thread at once: a stop there leaves what is queued to the
    // next connect, which would hear the cancelled attempt end as a failure.
    boost::asio::dispatch(context_->io, [this] { cancel(); });
    context_->device.stop();
    QRN8_LOG_DEBUG(logger()) << " End of disconnect";
    if (handler_)
        handler_->Disconnected(static_cast<GDRV::IDevice*>(this));
}

asio::ConnectionInfoPtr AsyncConnectionPolicyBase::getConnectionInfo() const {
    boost::lock_guard<boost::recursive_mutex> connection(connectionLock_);
    return asio::parseConnectionInfo(connectionString_.c_str());
}

std::string AsyncConnectionPolicyBase::getConnectionInfoString() const {
    boost::lock_guard<boost::recursive_mutex> connection(connectionLock_);
    return connectionString_;
}

void AsyncConnectionPolicyBase::setConnectionInfo(const std::string& connectionString) {
    boost::lock_guard<boost::recursive_mutex> connection(connectionLock_);
    connectionString_ = connectionString;
}

bool AsyncConnectionPolicyBase::isCalledFromConnectionThread() const {
    return context_->device.isCurrent();
}

bool AsyncConnectionPolicyBase::isConnected() const {
    boost::lock_guard<boost::recursive_mutex> state(stateLock_);
    return active_;
}

boost::asio::io_context& AsyncConnectionPolicyBase::service() {
    return context_->io;
}

void AsyncConnectionPolicyBase::setReconnectPeriod(const boost::posix_time::time_duration& period) {
    boost::lock_guard<boost::recursive_mutex> state(stateLock_);
    reconnectPeriod_ = period;
}

void AsyncConnectionPolicyBase::setReconnectClock(std::shared_ptr<ReconnectClock> clock) {
    boost::lock_guard<boost::recursive_mutex> state(stateLock_);
    if (clock_)
        clock_->cancel();
    clock_ = std::move(clock);
}

boost::posix_time::time_duration AsyncConnectionPolicyBase::reconnectPeriod() const {
    boost::lock_guard<boost::recursive_mutex> state(stateLock_);
    return reconnectPeriod_;
}

} // namespace Utility
} // namespace QRN8
