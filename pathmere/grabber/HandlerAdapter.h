// A completion receiver that turns one Finished into a callback with an error
// code; it keeps itself alive from the hand-over until the driver reports.
#pragma once

#include <functional>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "AsyncHandlers.h"
#include "GrabberSupport.h"

namespace QRN8 {
namespace Grabber_3_0 {
namespace detail {

class HandlerAdapter : public IAsyncActionHandler, public boost::enable_shared_from_this<HandlerAdapter> {
public:
    typedef std::function<void(const boost::system::error_code&)> Callback;

    explicit HandlerAdapter(Callback callback) : callback_(std::move(callback)) {}

    static IAsyncActionHandler* create(const Callback& callback) {
        auto adapter = boost::make_shared<HandlerAdapter>(callback);
        adapter->self_ = adapter;
        return adapter.get();
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<ContractsAs<IAsyncActionHandler, IContract, IAsyncActionHandler>>(this, typeName);
    }

    void Finished(IContract*, long code) override {
        boost::shared_ptr<HandlerAdapter> self;
        self.swap(self_);
        if (callback_)
            guarded("HandlerAdapter::Finished", [&] { callback_(errorCode(code)); });
    }

private:
    Callback callback_;
    boost::shared_ptr<HandlerAdapter> self_;
};

} // namespace detail
} // namespace Grabber_3_0
} // namespace QRN8
