/*
 * Measures how often Tick is called. Every 300 ticks the rate is computed, logged if there is a
 * logger, and a new window starts; Recalculate refreshes the rate in between without ending the
 * window. One mutex guards the state, so ticks and reads may come from different threads.
 */
#include "FpsCounter.h"

#include <cstdio>
#include <mutex>

namespace QrnCvTools {
namespace {

class FpsCounter final : public IFpsCounter {
public:
    FpsCounter(const std::string& name, void* owner, QRN8::ILogger* logger, FpsClock clock)
        : logger_(logger), clock_(std::move(clock)), start_(clock_()) {
        // The prefix is used for log lines only, so without a logger it stays empty.
        if (!logger_)
            return;
        if (owner) {
            char text[64];
            std::snprintf(text, sizeof text, ":%p]", owner);
            prefix_ = "[" + name + text;
        } else {
            prefix_ = "[" + name + "]";
        }
    }

    void Reset() override {
        std::lock_guard<std::mutex> guard(lock_);
        count_ = 0;
        fps_ = 0;
        start_ = clock_();
    }

    void Tick() override {
        std::lock_guard<std::mutex> guard(lock_);
        if (++count_ % 300 != 0)
            return;
        const auto now = clock_();
        // 300 ticks in 10000 ms give 30.00. The cast makes this a floating-point division, so
        // fractions are kept.
        fps_ = count_ * 1000 / static_cast<double>(elapsedMilliseconds(now));
        if (logger_) {
            char text[64];
            std::snprintf(text, sizeof text, ":  FPS=%04.2f", fps_);
            logger_->Log(QRN8::LOG_LEVEL_INFO, (prefix_ + text).c_str());
        }
        start_ = now;
        count_ = 0;
    }

    double GetFps() override {
        std::lock_guard<std::mutex> guard(lock_);
        return fps_;
    }

    void Recalculate() override {
        std::lock_guard<std::mutex> guard(lock_);
        // Less than a full millisecond counts as 0; the previous rate then stays, which avoids
        // dividing by zero. 45 ticks after 1500 ms give 30.
        if (long long elapsed = elapsedMilliseconds(clock_()))
            fps_ = count_ * 1000.0 / static_cast<double>(elapsed);
    }

private:
    long long elapsedMilliseconds(std::chrono::steady_clock::time_point now) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
    }

    std::mutex lock_;
    QRN8::ILogger* logger_;
    // Declared before start_, which the constructor fills by calling it. It also runs with lock_
    // held, so it must not call back into the counter.
    FpsClock clock_;
    std::string prefix_;
    std::chrono::steady_clock::time_point start_;
    std::int32_t count_ = 0;
    double fps_ = 0;
};

} // namespace

std::unique_ptr<IFpsCounter> CreateFpsCounter(const std::string& name, void* owner, QRN8::ILogger* logger) {
    // The steady clock is not affected when the system time is changed.
    return CreateFpsCounter(name, owner, logger, [] { return std::chrono::steady_clock::now(); });
}

std::unique_ptr<IFpsCounter> CreateFpsCounter(const std::string& name, void* owner, QRN8::ILogger* logger,
                                              FpsClock clock) {
    return std::make_unique<FpsCounter>(name, owner, logger, std::move(clock));
}

} // namespace QrnCvTools
