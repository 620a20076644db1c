// A worker pool whose thread count follows the load: workers are added when a
// task finds nobody idle and end after staying idle too long, down to a floor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/thread/future.hpp>

#include "ILogger.h"
#include "QrnCvExport.h"

namespace QrnCvTools {

class QRNCV_API IDynamicThreadPool {
public:
    using Task = std::function<void()>;

    virtual ~IDynamicThreadPool() = default;
    // Starts the shutdown once; the future is ready when every worker has ended.
    // Queued tasks still run. Called from a task, it returns at once.
    virtual boost::shared_future<void> Shutdown() = 0;
    virtual void SetMaxThreads(unsigned count) = 0;
    virtual unsigned GetMaxThreads() = 0;
    virtual unsigned GetThreadCount() = 0;
    virtual bool IsWorkerThread() = 0;
    virtual void SetMinIdleThreads(unsigned count) = 0;
    virtual unsigned GetMinIdleThreads() = 0;
    virtual void SetMaxQueueLength(unsigned length) = 0;
    virtual unsigned GetMaxQueueLength() = 0;
    virtual void SetMaxIdleTime(std::int64_t milliseconds) = 0;
    // False (and a warning) when the queue is full or the pool shuts down. A task
    // that throws ends the process.
    virtual bool Post(Task task) = 0;
};

// Throws std::invalid_argument "invalid initial configuration" when
// maxQueueLength or maxThreads is 0 or maxThreads is below minIdleThreads.
// The logger may be null and must outlive the pool.
QRNCV_API std::shared_ptr<IDynamicThreadPool> CreateDynamicThreadPool(QRN8::ILogger* logger, const std::string& name,
                                                                      unsigned maxThreads, unsigned minIdleThreads,
                                                                      unsigned maxQueueLength);

} // namespace QrnCvTools
