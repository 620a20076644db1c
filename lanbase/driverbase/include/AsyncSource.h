// The life cycle of a polled channel: Start, Stop and Destroy over a private
// I/O context that a Worker runs while the channel is started, with the
// channel's statistics. A template over the channel interface it implements,
// the derived class (its prepareStart and prepareStop) and the parent, the
// device's connection policy.
//
// The derived class provides prepareStart (called by Start before the worker
// runs; Started reaches the host before the worker runs its first job) and
// prepareStop (posted by Stop), and may provide a static
// asyncSourceName() naming the instance in log lines.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/bind/bind.hpp>

#include "DeviceChannels.h"
#include "HandlerHolder.h"
#include "LoggerHelper.h"
#include "ReportGuard.h"
#include "Statistics.h"
#include "Worker.h"

namespace QRN8 {
namespace Utility {

// The host handler type of each channel interface.
template <class Interface> struct ChannelHandlerOf;
template <> struct ChannelHandlerOf<GDRV::IIODevice> { typedef GDRV::IIODeviceHandler type; };
template <> struct ChannelHandlerOf<GDRV::IVideoSource> { typedef GDRV::IVideoSourceHandler type; };
template <> struct ChannelHandlerOf<GDRV::IAudioSource> { typedef GDRV::IAudioSourceHandler type; };
template <> struct ChannelHandlerOf<GDRV::ISerialPort> { typedef GDRV::ISerialPortHandler type; };
template <> struct ChannelHandlerOf<GDRV::IVideoAnalytics> { typedef GDRV::IVideoAnalyticsHandler type; };

template <class Interface, class Derived, class Parent> class AsyncSource : public Interface {
public:
    typedef typename ChannelHandlerOf<Interface>::type Handler;

    AsyncSource(Handler* handler, unsigned int channel, Parent* parent, ILogger* logger)
        : parent_(parent), channel_(channel), handler_(handler), logger_(logger), active_(0) {}
    ~AsyncSource() override = default;
    AsyncSource(const AsyncSource&) = delete;
    AsyncSource& operator=(const AsyncSource&) = delete;

    // A channel still started is stopped quietly first: its handler may be gone.
    void Destroy() override {
        QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, functionName("Destroy")) << " Destroy";
        if (destroyedInStarted_) {
            // From inside the Started of a Start whose worker does not run yet: that Start deletes the channel once
            // the report has returned, and runs nothing of it.
            active_ = 0;
            *destroyedInStarted_ = true;
            return;
        }
        int started = 1;
        if (worker_.running() && active_.compare_exchange_strong(started, 0))
            stopWorker();
        delete this;
    }
    virtual unsigned int GetChannelId() { return channel_; }

    void Start() override {
        const char* name = functionName("Start");
        if (worker_.running()) {
            QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, name) << " Skip starting, as already started";
            if (handler_)
                handler_->Started(interface());
            return;
        }
        QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, name) << " Starting";
        int stopped = 0;
        if (!active_.compare_exchange_strong(stopped, 1))
            return;
        reporter_.reset(new StatisticReporter(logger_, handler_, interface(), worker_.context()));
        connects_.reset(new ConnectsStatistic(getUpdateStatisticMethod()));
        derived().prepareStart();
        // Started goes out before the worker runs what prepareStart queued: nothing may reach the host before it.
        bool destroyed = false;
        destroyedInStarted_ = &destroyed;
        if (handler_)
            handler_->Started(interface());
        if (destroyed) {
            delete this;
            return;
        }
        destroyedInStarted_ = nullptr;
        try {
            worker_.start();
        } catch (...) {
            active_ = 0;
            reporter_.reset();
            reports_.postStopped(handler_, interface());
            throw;
        }
        // A Stop while Started was being reported (from the host's handler) found no worker and has reported
        // Stopped: the worker runs only the stop of what prepareStart began.
        if (active_.load() == 0) {
            stopWorker();
            return;
        }
        QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, name) << " Started";
    }

    void Stop() override {
        const char* name = functionName("Stop");
        if (!worker_.running()) {
            // Started, but its worker not yet running: Start ends it once its Started report returns.
            int starting = 1;
            if (!active_.compare_exchange_strong(starting, 0))
                QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, name) << " Skip stopping, as not started";
            reports_.postStopped(handler_, interface());
            return;
        }
        QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, name) << " Stopping";
        int started = 1;
        if (!active_.compare_exchange_strong(started, 0))
            return;
        stopWorker();
        QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, name) << " Stopped";
        reports_.postStopped(handler_, interface());
    }

    bool active() const { return active_.load() == 1; }
    unsigned int channel() const { return channel_; }
    Derived& derived() { return static_cast<Derived&>(*this); }
    Handler* handler() const { return handler_; }
    Interface* interface() { return this; }
    boost::asio::io_context& ioService() { return worker_.context(); }
    ILogger* logger() const { return logger_; }
    Parent* parent() const { return parent_; }
    // Runs on the worker right before the derived class's prepareStop (a layer's own pending waits end there).
    void internalStop() {}

    // One (re)connection; the statistic exists from the first Start on.
    void onConnectionStart() {
        if (connects_)
            connects_->onConnectionStart();
    }
    StatisticUpdate getUpdateStatisticMethod() {
        return boost::bind(&AsyncSource::updateStatistic, this, boost::placeholders::_1, boost::placeholders::_2);
    }
    void updateStatistic(const std::string& name, const std::string& value) {
        if (reporter_)
            reporter_->updateStatistic(name, value);
    }

private:
    template <class D> static auto nameOf(int) -> decltype(D::asyncSourceName()) { return D::asyncSourceName(); }
    template <class D> static const char* nameOf(long) { return "QRN8::Utility::AsyncSource"; }

    static const char* functionName(const char* operation) {
        static const std::string start = std::string(nameOf<Derived>(0)) + "::Start";
        static const std::string stop = std::string(nameOf<Derived>(0)) + "::Stop";
        static const std::string destroy = std::string(nameOf<Derived>(0)) + "::Destroy";
        return operation[0] == 'S' ? (operation[2] == 'a' ? start.c_str() : stop.c_str()) : destroy.c_str();
    }

    // The worker ends once the derived class's stop leaves nothing to run.
    void stopWorker() {
        // One job: between two, a worker with nothing left to wait for could end before the second. The reporter
        // goes in it too: the worker may be reporting through it (a connection start) until then.
        worker_.post([this] {
            reporter_.reset();
            derived().internalStop();
            derived().prepareStop();
        });
        worker_.stop();
    }

    Parent* parent_;
    unsigned int channel_;
    Handler* handler_;
    ILogger* logger_;
    Worker worker_;
    std::atomic<int> active_;
    // While Start reports Started before its worker runs: where a Destroy from inside that report leaves its end.
    bool* destroyedInStarted_ = nullptr;
    std::unique_ptr<StatisticReporter> reporter_;
    std::unique_ptr<ConnectsStatistic> connects_;
    // Its Stopped reaches the host only while the channel lives: Destroy may follow Stop at once.
    ReportGuard reports_;
};

} // namespace Utility
} // namespace QRN8
