// Completion receivers a host hands to a driver: one action code, or one code
// with a value. Each is made with make_shared, holds itself from keepAlive until
// its single report has been delivered, and answers the driver on the thread
// the driver reports on.
#pragma once

#include <functional>
#include <utility>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

#include "AsyncHandlers.h"
#include "DeviceContracts.h"
#include "GrabberSupport.h"

namespace QRN8 {
namespace Grabber_3_0 {

class AsyncActionHandlerImpl : public IAsyncActionHandler,
                               public boost::enable_shared_from_this<AsyncActionHandlerImpl> {
public:
    typedef std::function<void(long)> Callback;

    // An empty callback is refused.
    explicit AsyncActionHandlerImpl(Callback callback) : callback_(std::move(callback)) { requireCallback(callback_); }

    // The handler holds itself until Finished; the caller may drop its pointer.
    IAsyncActionHandler* keepAlive() {
        self_ = shared_from_this();
        return this;
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<ContractsAs<IAsyncActionHandler, IAsyncActionHandler, IContract>>(this, typeName);
    }

    void Finished(IContract*, long code) override {
        boost::shared_ptr<AsyncActionHandlerImpl> self;
        self.swap(self_);
        guarded("AsyncActionHandlerImpl::Finished", [&] { callback_(code); });
    }

private:
    Callback callback_;
    boost::shared_ptr<AsyncActionHandlerImpl> self_;
};

// T the delivered value, I the handler contract (on IEventHandler), F the
// callback of (code, value). The derived class adds the answer slot and calls
// deliver.
template <class T, class I, class F = std::function<void(long, const T&)>>
class AsyncDataHandler : public I, public boost::enable_shared_from_this<AsyncDataHandler<T, I, F>> {
public:
    typedef F Callback;

    explicit AsyncDataHandler(F callback) : callback_(std::move(callback)) { requireCallback(callback_); }

    I* keepAlive() {
        self_ = this->shared_from_this();
        return this;
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<ContractsAs<I, I, IEventHandler, IContract>>(this, typeName);
    }

    void Failed(IContract*, long code) override { deliver(code, T()); }

protected:
    void deliver(long code, const T& value) {
        boost::shared_ptr<AsyncDataHandler> self;
        self.swap(self_);
        guarded("AsyncDataHandler", [&] { callback_(code, value); });
    }

private:
    F callback_;
    boost::shared_ptr<AsyncDataHandler> self_;
};

// The host's receiver of a device-configuration text.
class GetDeviceConfigHandler
    : public AsyncDataHandler<const char*, GDRV::IGetDeviceConfigHandler, std::function<void(long, const char*)>> {
public:
    using AsyncDataHandler::AsyncDataHandler;

    void DataReady(IContract*, const char* text) override {
        // A private copy: the driver's text may go while the callback runs.
        const std::string copy = text ? text : "";
        deliver(0, copy.c_str());
    }
};

} // namespace Grabber_3_0
} // namespace QRN8
