// Process-wide services every module shares: the global I/O service, logging
// wrappers for a host's completion handlers, the library's own folder, random
// identifiers and a colour conversion.
#pragma once

#include <functional>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "AsyncHandlers.h"
#include "ILogger.h"
#include "Worker.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {

LANBASE_API bool drainDeferredWork(std::chrono::milliseconds limit);

// One I/O context run by one thread for the whole process, alive while someone
// holds a reference from instance(). Its destruction waits until every pending
// operation on the context has completed or been cancelled.
class LANBASE_API GlobalService {
public:
    static boost::shared_ptr<GlobalService> instance();
    // The live service's context; the caller must hold a reference from instance()
    // while it uses it. Throws std::runtime_error when no service is alive.
    static boost::asio::io_context& get();
    // Runs job on the thread of the live service (made when none is), which stays
    // alive until the job starts; the job lets go of it first, so a host that ends
    // the process after hearing the job's report is not waited for. The caller may
    // hold a lock the job waits for: its own hold never ends the service on its
    // thread, where that last release would wait for the job. Throws what
    // instance() throws.
    static void post(std::function<void()> job);

    ~GlobalService();
    GlobalService(const GlobalService&) = delete;
    GlobalService& operator=(const GlobalService&) = delete;

private:
    GlobalService();
    // Runs the live service's queue up to now, and waits for the services no longer alive to be joined.
    static bool drainQueue(std::chrono::steady_clock::time_point deadline);
    friend bool drainDeferredWork(std::chrono::milliseconds limit);

    // A release on its own thread leaves the context to the reaper until its run loop has returned.
    Worker worker_;
};

// Waits, at most limit, until nothing handed to the process-wide services so far
// can still run: the global service's queue (also that of a service whose last
// reference went on its own thread and which still runs it out) and the
// reaper's tasks (the joins of workers stopped on their own threads and the
// releases of their owners, see Worker::retire). A host calls it after a
// plug-in's finalisation and before unloading it, so no code of the plug-in runs
// after. False when the limit passed first.
LANBASE_API bool drainDeferredWork(std::chrono::milliseconds limit);

// Logs a host's action request and its completion, and passes the first
// completion on; later ones are ignored. Made by wrapAsyncActionHandler, it lives
// until its first completion.
class LANBASE_API LoggeredAsyncActionHandler : public IAsyncActionHandler,
                                               public boost::enable_shared_from_this<LoggeredAsyncActionHandler> {
public:
    LoggeredAsyncActionHandler(IAsyncActionHandler* handler, ILogger* logger, const std::string& name);
    ~LoggeredAsyncActionHandler() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Finished(IContract* source, long code) override;

    // name "-" sequence "(" wrapped handler ")"
    std::string title() const;

private:
    friend IAsyncActionHandler* wrapAsyncActionHandler(IAsyncActionHandler*, ILogger*, const std::string&);

    IAsyncActionHandler* handler_;
    ILogger* logger_;
    std::atomic<std::int32_t> done_;
    std::string name_;
    unsigned int sequence_;
    boost::shared_ptr<LoggeredAsyncActionHandler> self_;
};

// The same for a request of dynamic parameters; its first completion is either
// Failed or Finished.
class LANBASE_API LoggeredDynamicParametersHandler
    : public IDynamicParametersHandler,
      public boost::enable_shared_from_this<LoggeredDynamicParametersHandler> {
public:
    LoggeredDynamicParametersHandler(IDynamicParametersHandler* handler, ILogger* logger, const std::string& name);
    ~LoggeredDynamicParametersHandler() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Failed(IContract* source, long code) override;
    void Finished(IContract* source, const char* text, unsigned int length) override;

    // name "(" wrapped handler ")"
    std::string title() const;

private:
    friend IDynamicParametersHandler* wrapDynamicParametersHandler(IDynamicParametersHandler*, ILogger*,
                                                                   const std::string&);
    // True for the one call that completes the request.
    bool complete();

    IDynamicParametersHandler* handler_;
    ILogger* logger_;
    std::atomic<std::int32_t> done_;
    std::string name_;
    boost::shared_ptr<LoggeredDynamicParametersHandler> self_;
};

// The two wrappers log a request and its completion with a readable title and
// pass the first completion on; later completions are ignored. A wrapper lives
// until its first completion.
LANBASE_API IAsyncActionHandler* wrapAsyncActionHandler(IAsyncActionHandler* handler, ILogger* logger,
                                                        const std::string& name);
LANBASE_API IDynamicParametersHandler* wrapDynamicParametersHandler(IDynamicParametersHandler* handler, ILogger* logger,
                                                                    const std::string& name);

LANBASE_API std::string getAsyncActionHandlerTitle(IAsyncActionHandler* handler);
LANBASE_API std::string getDynamicParametersHandlerTitle(IDynamicParametersHandler* handler);

// The folder of the module that holds Lanbase, ending in "/".
LANBASE_API std::string getCurrentSharedLibLocation();

// A random value for protocol identifiers (RTP and RTCP sources); bits 15 and 31
// are always 0.
std::uint32_t generateRandom32();

// r, g, b in 0..255; h in degrees 0..360, s and v in 0..1.
LANBASE_API void RGBtoHSV(const double& r, const double& g, const double& b, double& h, double& s, double& v);

} // namespace Utility
} // namespace QRN8
