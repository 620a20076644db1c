// How a channel keeps its host's handler so that reports come in a fixed
// order: Started after the start work ran, Stopped after the stop work and
// every asynchronous operation holding a copy of the holder have finished.
#pragma once

#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "AsyncHandlers.h"
#include "DeviceChannels.h"
#include "ILogger.h"
#include "ReportGuard.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {

// One Stopped for the handler (nothing when null): at once when synchronous,
// otherwise on the process-wide I/O service's thread.
LANBASE_API void reportStopped(GDRV::IAsyncDeviceChannelHandler* handler, IContract* source, bool synchronous);

// Copies share the started state; the last copy still holding it reports
// Stopped when it goes. A channel hands a copy to each operation it starts.
// Every report (Started, Stopped, Failed, SignalLost) and the log line of a
// posted one pass the channel's guard: a copy may outlive the channel.
class LANBASE_API HandlerHolder {
public:
    HandlerHolder(IContract* source, GDRV::IAsyncDeviceChannelHandler* handler, ILogger* logger,
                  boost::asio::io_context& service, ReportGuard::Pass reports);
    HandlerHolder(const HandlerHolder& other);
    HandlerHolder(HandlerHolder&& other) noexcept;
    HandlerHolder& operator=(const HandlerHolder&) = delete;
    ~HandlerHolder();

    // Posts the start work; false (and Started again at once) when started.
    bool start(boost::function<void()> work);
    // Not started from here on; posts the stop work; false (and Stopped at
    // once) when not started.
    bool stop(boost::function<void()> work);
    bool started() const { return startedHandler() != nullptr; }
    void failed(long code, const std::string& message);
    void signalLost(long code, const std::string& message);

    ILogger* getLogger() const { return logger_; }
    boost::asio::io_context& service() const { return service_; }
    IContract* source() const { return source_; }

protected:
    GDRV::IAsyncDeviceChannelHandler* startedHandler() const;

private:
    boost::shared_ptr<GDRV::IAsyncDeviceChannelHandler> started_;
    IContract* source_;
    GDRV::IAsyncDeviceChannelHandler* handler_;
    ILogger* logger_;
    boost::asio::io_context& service_;
    boost::shared_ptr<boost::recursive_mutex> lock_;
    ReportGuard::Pass reports_;
};

// A holder with typed access to its handler: get is null unless started. The
// handler is never looked at to tell: the host may have freed it.
template <class Handler> class TypedHandlerHolder : public HandlerHolder {
public:
    TypedHandlerHolder(IContract* source, Handler* handler, ILogger* logger, boost::asio::io_context& service,
                       ReportGuard::Pass reports)
        : HandlerHolder(source, handler, logger, service, std::move(reports)), typed_(handler) {}
    TypedHandlerHolder(const TypedHandlerHolder& other) = default;
    TypedHandlerHolder(TypedHandlerHolder&& other) noexcept = default;
    ~TypedHandlerHolder() = default;

    Handler* get() const { return started() ? typed_ : nullptr; }

private:
    Handler* typed_;
};

class LANBASE_API HandlerHolderAudioSource : public TypedHandlerHolder<GDRV::IAudioSourceHandler> {
public:
    using TypedHandlerHolder::TypedHandlerHolder;
};
class LANBASE_API HandlerHolderIODevice : public TypedHandlerHolder<GDRV::IIODeviceHandler> {
public:
    using TypedHandlerHolder::TypedHandlerHolder;
};
class LANBASE_API HandlerHolderVideoAnalytic : public TypedHandlerHolder<GDRV::IVideoAnalyticsHandler> {
public:
    using TypedHandlerHolder::TypedHandlerHolder;
};
class LANBASE_API HandlerHolderVideoSource : public TypedHandlerHolder<GDRV::IVideoSourceHandler> {
public:
    using TypedHandlerHolder::TypedHandlerHolder;
};

} // namespace Utility
} // namespace QRN8
