#include "Utility.h"
#include "RunContext.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <future>
#include <link.h>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/thread/thread.hpp>
#include <boost/weak_ptr.hpp>

#include "LoggerHelper.h"
#include "Reaper.h"

namespace QRN8 {
namespace Utility {

namespace {

// Joins the threads of services whose last reference went on their own thread:
// that thread cannot join itself, and its run loop is still on the stack, so the
// context must outlive it too. Lives until static destruction, which joins it.
class Reaper {
public:
    ~Reaper() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // The task joins the thread and releases what it used.
    void adopt(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(lock_);
        if (stopping_) {
            // The process is ending and nobody is left to join: keep the thread
            // object alive rather than detach it.
            static std::vector<std::function<void()>>* late = new std::vector<std::function<void()>>;
            late->push_back(std::move(task));
            return;
        }
        orphans_.push_back(std::move(task));
        ++handedOver_;
        if (!thread_.joinable())
            thread_ = boost::thread([this] { run(); });
        wake_.notify_all();
    }

    std::uint64_t handedOver() {
        std::lock_guard<std::mutex> lock(lock_);
        return handedOver_;
    }

    bool waitForTasks(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(lock_);
        if (thread_.joinable() && thread_.get_id() == boost::this_thread::get_id())
            return true;
        const std::uint64_t target = handedOver_;
        return ran_.wait_until(lock, deadline, [&] { return done_ >= target; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            wake_.wait(lock, [this] { return !orphans_.empty() || stopping_; });
            if (orphans_.empty())
                return;
            std::vector<std::function<void()>> batch;
            batch.swap(orphans_);
            lock.unlock();
            for (std::function<void()>& task : batch) {
                task();
                // What the task held goes before it counts as done.
                task = nullptr;
            }
            lock.lock();
            done_ += batch.size();
            ran_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable ran_;
    std::vector<std::function<void()>> orphans_;
    std::uint64_t handedOver_ = 0;
    std::uint64_t done_ = 0;
    bool stopping_ = false;
    boost::thread thread_;
};

Reaper& reaper() {
    static Reaper instance;
    return instance;
}

// The process-wide weak reference and its mutex. Never destroyed, so a service
// released during static destruction still finds them.
struct ServiceRegistry {
    std::mutex lock;
    boost::weak_ptr<GlobalService> current;
    // Services made and not yet joined: one whose last reference went may still run out its queue.
    std::size_t unjoined = 0;
    std::condition_variable joined;
};

ServiceRegistry& registry() {
    static ServiceRegistry* instance = new ServiceRegistry;
    return *instance;
}

const char* const SERVICE_NOT_INITIALIZED = "Global service was not initialized";

std::string pointerText(const void* pointer) {
    std::ostringstream out;
    out << pointer;
    return out.str();
}

std::atomic<unsigned int> actionHandlerCounter{0};

} // namespace

std::size_t runContext(boost::asio::io_context& context) {
    return context.run();
}

void reapThread(std::function<void()> task) {
    reaper().adopt(std::move(task));
}

bool waitForReaper(std::chrono::steady_clock::time_point deadline) {
    return reaper().waitForTasks(deadline);
}

GlobalService::GlobalService() {
    worker_.start();
}

GlobalService::~GlobalService() {
    // Released on its own thread, the loop still runs out what the others posted;
    // it counts as gone once the reaper has joined it.
    worker_.retire(
        [] {
            ServiceRegistry& r = registry();
            {
                std::lock_guard<std::mutex> lock(r.lock);
                --r.unjoined;
            }
            r.joined.notify_all();
        },
        Worker::RunOut::Always);
}

boost::shared_ptr<GlobalService> GlobalService::instance() {
    ServiceRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    if (boost::shared_ptr<GlobalService> alive = r.current.lock())
        return alive;
    boost::shared_ptr<GlobalService> created(new GlobalService);
    r.current = created;
    ++r.unjoined;
    return created;
}

boost::asio::io_context& GlobalService::get() {
    ServiceRegistry& r = registry();
    boost::shared_ptr<GlobalService> alive;
    {
        std::lock_guard<std::mutex> lock(r.lock);
        alive = r.current.lock();
    }
    // The temporary reference goes outside the lock: were it the last one, the
    // service's destruction must not wait for its thread while holding the lock.
    if (!alive)
        throw std::runtime_error(SERVICE_NOT_INITIALIZED);
    return alive->worker_.context();
}

void GlobalService::post(std::function<void()> job) {
    // The caller and the job each hold a claim; who gives up the second one lets go of the service.
    struct Hold {
        boost::shared_ptr<GlobalService> service;
        std::atomic<int> claims{2};
        boost::shared_ptr<GlobalService> giveUp() {
            return claims.fetch_sub(1) == 1 ? std::move(service) : boost::shared_ptr<GlobalService>();
        }
    };
    auto hold = std::make_shared<Hold>();
    hold->service = instance();
    // The caller's claim lasts the whole post: the context is in use until it returns.
    boost::asio::post(hold->service->worker_.context(), [hold, job = std::move(job)] {
        // A last release here is one on the service's own thread: the reaper joins it.
        hold->giveUp().reset();
        job();
    });
    // The job may already wait for a lock this thread holds: a last release goes to the reaper, whose wait for the
    // service's thread blocks nobody. Moved, not copied: a reaper quicker than this return would leave the last
    // reference here.
    if (boost::shared_ptr<GlobalService> last = hold->giveUp())
        reapThread([last = std::move(last)]() mutable { last.reset(); });
}

bool GlobalService::drainQueue(std::chrono::steady_clock::time_point deadline) {
    ServiceRegistry& r = registry();
    boost::shared_ptr<GlobalService> alive;
    {
        std::lock_guard<std::mutex> lock(r.lock);
        alive = r.current.lock();
    }
    bool drained = true;
    if (alive && !alive->worker_.isCurrent()) {
        // One thread runs the service: the mark runs after everything queued before it.
        auto mark = std::make_shared<std::promise<void>>();
        std::future<void> reached = mark->get_future();
        alive->worker_.post([mark] { mark->set_value(); });
        drained = reached.wait_until(deadline) == std::future_status::ready;
    }
    if (drained) {
        std::unique_lock<std::mutex> lock(r.lock);
        // Every other service, alive no more, runs out its queue before it is joined.
        drained = r.joined.wait_until(lock, deadline, [&] { return r.unjoined <= (r.current.expired() ? 0u : 1u); });
    }
    // Were it the last reference, the service goes here, from outside: it runs out and is joined.
    alive.reset();
    return drained;
}

bool drainDeferredWork(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A task of the reaper may queue more for the service, and a job of the service hand more to the
    // reaper: done after a round in which nothing new went to the reaper.
    for (;;) {
        const std::uint64_t handedOver = reaper().handedOver();
        if (!waitForReaper(deadline) || !GlobalService::drainQueue(deadline))
            return false;
        if (reaper().handedOver() == handedOver)
            return true;
    }
}

LoggeredAsyncActionHandler::LoggeredAsyncActionHandler(IAsyncActionHandler* handler, ILogger* logger,
                                                       const std::string& name)
    : handler_(handler), logger_(logger), done_(0), name_(name), sequence_(++actionHandlerCounter) {
    QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, "QRN8::Utility::LoggeredAsyncActionHandler::LoggeredAsyncActionHandler")
        << " " << title() << " requested";
}

LoggeredAsyncActionHandler::~LoggeredAsyncActionHandler() = default;

const void* LoggeredAsyncActionHandler::QueryConstContract(const char* typeName) const {
    return answerContracts<IContract, IAsyncActionHandler>(this, typeName);
}

void LoggeredAsyncActionHandler::Finished(IContract* source, long code) {
    std::int32_t expected = 0;
    if (!done_.compare_exchange_strong(expected, 1))
        return;
    QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, "QRN8::Utility::LoggeredAsyncActionHandler::Finished")
        << " " << title() << " finished with code: " << code;
    if (handler_ != nullptr)
        handler_->Finished(source, code);
    // May end this object's life: nothing of it is touched after this.
    boost::shared_ptr<LoggeredAsyncActionHandler> self;
    self.swap(self_);
}

std::string LoggeredAsyncActionHandler::title() const {
    return name_ + "-" + std::to_string(sequence_) + "(" + pointerText(handler_) + ")";
}

LoggeredDynamicParametersHandler::LoggeredDynamicParametersHandler(IDynamicParametersHandler* handler, ILogger* logger,
                                                                   const std::string& name)
    : handler_(handler), logger_(logger), done_(0), name_(name) {
    QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG,
                "QRN8::Utility::LoggeredDynamicParametersHandler::LoggeredDynamicParametersHandler")
        << " " << title() << " requested";
}

LoggeredDynamicParametersHandler::~LoggeredDynamicParametersHandler() = default;

const void* LoggeredDynamicParametersHandler::QueryConstContract(const char* typeName) const {
    return answerContracts<IContract, IDynamicParametersHandler>(this, typeName);
}

bool LoggeredDynamicParametersHandler::complete() {
    std::int32_t expected = 0;
    return done_.compare_exchange_strong(expected, 1);
}

void LoggeredDynamicParametersHandler::Failed(IContract* source, long code) {
    if (!complete())
        return;
    QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, "QRN8::Utility::LoggeredDynamicParametersHandler::Failed")
        << " " << title() << " failed with code: " << code;
    if (handler_ != nullptr)
        handler_->Failed(source, code);
    boost::shared_ptr<LoggeredDynamicParametersHandler> self;
    self.swap(self_);
}

void LoggeredDynamicParametersHandler::Finished(IContract* source, const char* text, unsigned int length) {
    if (!complete())
        return;
    QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, "QRN8::Utility::LoggeredDynamicParametersHandler::Finished")
        << " " << title() << " finished:\n"
        << (length != 0 && text != nullptr ? std::string(text, length) : std::string());
    if (handler_ != nullptr)
        handler_->Finished(source, text, length);
    boost::shared_ptr<LoggeredDynamicParametersHandler> self;
    self.swap(self_);
}

std::string LoggeredDynamicParametersHandler::title() const {
    return name_ + "(" + pointerText(handler_) + ")";
}

IAsyncActionHandler* wrapAsyncActionHandler(IAsyncActionHandler* handler, ILogger* logger, const std::string& name) {
    boost::shared_ptr<LoggeredAsyncActionHandler> wrapper(new LoggeredAsyncActionHandler(handler, logger, name));
    wrapper->self_ = wrapper;
    return wrapper.get();
}

IDynamicParametersHandler* wrapDynamicParametersHandler(IDynamicParametersHandler* handler, ILogger* logger,
                                                        const std::string& name) {
    boost::shared_ptr<LoggeredDynamicParametersHandler> wrapper(
        new LoggeredDynamicParametersHandler(handler, logger, name));
    wrapper->self_ = wrapper;
    return wrapper.get();
}

std::string getAsyncActionHandlerTitle(IAsyncActionHandler* handler) {
    if (auto* wrapper = dynamic_cast<LoggeredAsyncActionHandler*>(handler))
        return wrapper->title();
    return "AsyncAction(" + pointerText(handler) + ")";
}

std::string getDynamicParametersHandlerTitle(IDynamicParametersHandler* handler) {
    if (auto* wrapper = dynamic_cast<LoggeredDynamicParametersHandler*>(handler))
        return wrapper->title();
    return "DynamicParametersHandler(" + pointerText(handler) + ")";
}

namespace {

std::string moduleFileName() {
    // The module that holds this very function: liblanbase.so, or the program
    // itself when Lanbase is linked in statically.
    Dl_info info{};
    link_map* module = nullptr;
    if (::dladdr1(reinterpret_cast<void*>(&getCurrentSharedLibLocation), &info, reinterpret_cast<void**>(&module),
                  RTLD_DL_LINKMAP) != 0 &&
        module != nullptr && module->l_name != nullptr && module->l_name[0] != '\0')
        return module->l_name;
    // The program's own entry has no name; its file is known to the kernel.
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string computeSharedLibLocation() {
    std::string path = moduleFileName();
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return path.substr(0, slash) + "/";
}

} // namespace

std::string getCurrentSharedLibLocation() {
    static const std::string location = computeSharedLibLocation();
    return location;
}

std::uint32_t generateRandom32() {
    // The system generator, not a clock-seeded one: calls in one millisecond
    // must still differ. Bits 15 and 31 stay clear as identifiers always had them.
    std::uint32_t value = 0;
    unsigned char* out = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        ssize_t n = ::getrandom(out + got, sizeof value - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            static thread_local std::random_device device;
            value = static_cast<std::uint32_t>(device());
            break;
        }
    }
    return value & 0x7FFF7FFFu;
}

void RGBtoHSV(const double& r, const double& g, const double& b, double& h, double& s, double& v) {
    const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
    const double max = std::max(R, std::max(G, B));
    const double min = std::min(R, std::min(G, B));
    const double d = max - min;
    if (d == 0)
        h = 0;
    else if (max == R)
        h = 60 * (G - B) / d + (G < B ? 360 : 0);
    else if (max == G)
        h = 60 * (B - R) / d + 120;
    else
        h = 60 * (R - G) / d + 240;
    s = max == 0 ? 0 : 1 - min / max;
    v = max;
}

} // namespace Utility
} // namespace QRN8
