#include "Statistics.h"

#include <cstdio>
#include <sstream>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>

#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

namespace {

const std::uint32_t DEFAULT_FRAMES_PERIOD = 1000;
const std::uint32_t DEFAULT_SECONDS_PERIOD = 90;
// A frame rate is measured over windows longer than this many whole seconds.
const std::uint64_t FPS_WINDOW_SECONDS = 10;

std::uint64_t frameworkClock() {
    return timeStamp();
}

std::string printFloat(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

// A millisecond difference as signed seconds with three decimals.
std::string seconds(std::uint64_t difference) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(static_cast<std::int64_t>(difference)) / 1000.0);
    return buffer;
}

} // namespace

FramesStatistic::FramesStatistic(const std::string& name)
    : timestamp(0), name(name), reportedTimestamp(0), reportTime(0), fpsTime(0), frameCounter(0), fpsFrameCounter(0),
      reportFrameCounter(0), reportFramesPeriod(DEFAULT_FRAMES_PERIOD), reportSecondsPeriod(DEFAULT_SECONDS_PERIOD),
      clock(&frameworkClock) {}

std::string FramesStatistic::getAdditionalInfo() const {
    return std::string();
}

void FramesStatistic::setUpdateStatistic(StatisticUpdate update) {
    updateStatistic = update;
}

void FramesStatistic::setClock(StatisticClock source) {
    clock = source ? source : StatisticClock(&frameworkClock);
}

void FramesStatistic::resetFrameCounter(unsigned int frames, unsigned int seconds) {
    frameCounter = 0;
    timestamp = 0;
    reportedTimestamp = 0;
    reportTime = 0;
    fpsTime = 0;
    reportFrameCounter = 0;
    fpsFrameCounter = 0;
    if (frames != 0)
        reportFramesPeriod = frames;
    if (seconds != 0)
        reportSecondsPeriod = seconds;
}

unsigned int FramesStatistic::framesSinceLastReport() const {
    return reportFrameCounter != 0 ? frameCounter - reportFrameCounter : 0;
}

unsigned int FramesStatistic::secondsSinceLastReport(std::uint64_t now, std::uint64_t last) const {
    return last == 0 ? 0 : static_cast<unsigned int>((now - last) / 1000);
}

void FramesStatistic::onFrame(unsigned int size, bool keyFrame) {
    ++frameCounter;
    const std::uint64_t now = clock();

    if (fpsTime == 0) {
        fpsTime = now;
        fpsFrameCounter = frameCounter;
    } else {
        const std::uint64_t elapsed = now - fpsTime;
        if (elapsed / 1000 > FPS_WINDOW_SECONDS) {
            float fps = static_cast<float>((frameCounter - fpsFrameCounter) * 1000.0 / static_cast<double>(elapsed));
            if (updateStatistic)
                updateStatistic(STATISTIC_FPS, printFloat(fps));
            fpsTime = now;
            fpsFrameCounter = frameCounter;
        }
    }

    const bool due = frameCounter == 1 || (isRelativeTimestamp(reportedTimestamp) && !isRelativeTimestamp(timestamp)) ||
                     framesSinceLastReport() >= reportFramesPeriod ||
                     secondsSinceLastReport(now, reportTime) >= reportSecondsPeriod;
    if (!due)
        return;
    QRN8_LOG_AS(getLogger(), LOG_LEVEL_DEBUG, "QRN8::Utility::FramesStatistic::onFrame")
        << getFramesStatistic(now, size, keyFrame);
    reportTime = now;
    reportedTimestamp = timestamp;
    reportFrameCounter = frameCounter;
}

std::string FramesStatistic::getFramesStatistic(std::uint64_t now, unsigned int size, bool keyFrame) const {
    std::ostringstream out;
    out << "Reported " << frameCounter << " " << name << " frames.";
    if (timestamp != 0)
        out << " t=" << timestampToString(timestamp) << "/" << timestamp;
    if (timestamp != 0 && now != 0) {
        if (isRelativeTimestamp(timestamp))
            out << " relative";
        else
            out << " tT=" << seconds(now - timestamp);
    }
    if (timestamp != 0 && reportedTimestamp != 0 && !isRelativeTimestamp(timestamp) &&
        !isRelativeTimestamp(reportedTimestamp))
        out << " d=" << seconds(timestamp - reportedTimestamp);
    if (now != 0 && reportTime != 0)
        out << " dT=" << seconds(now - reportTime);
    if (frameCounter != 0 && reportFrameCounter != 0)
        out << " dF=" << (frameCounter - reportFrameCounter);
    if (now != 0 && reportTime != 0 && frameCounter != 0 && reportFrameCounter != 0 && now != reportTime)
        out << " dFps="
            << printFloat((frameCounter - reportFrameCounter) * 1000.0 / static_cast<double>(now - reportTime));
    if (size != 0)
        out << " size=" << size;
    if (keyFrame)
        out << " key";
    out << " " << getAdditionalInfo();
    return out.str();
}

void PacketsStatistic::setUpdateStatistic(StatisticUpdate update) {
    updateStatistic = update;
}

void PacketsStatistic::updateLostPackets(unsigned int lost) {
    if (updateStatistic)
        updateStatistic(STATISTIC_LOST_PACKETS, std::to_string(lost));
}

ConnectsStatistic::ConnectsStatistic(StatisticUpdate update) : updateStatistic(update) {}

void ConnectsStatistic::onConnectionStart() {
    ++connectionCounter;
    if (updateStatistic)
        updateStatistic(STATISTIC_RECONNECTS, std::to_string(connectionCounter));
}

struct StatisticReporter::Shared {
    Shared(boost::asio::io_context& io, std::chrono::milliseconds every)
        : reportTimer(io), period(boost::posix_time::milliseconds(every.count())) {}

    boost::asio::deadline_timer reportTimer;
    boost::posix_time::time_duration period;
    // 1 stopped, 0 running.
    std::atomic<int> stopped{1};
    // Held while a report runs and while the reporter detaches itself, so the
    // reporter cannot go away in the middle of a report. Recursive, so a host
    // may destroy the reporter from inside its own statistics callback.
    std::recursive_mutex lock;
    StatisticReporter* owner = nullptr;
};

StatisticReporter::StatisticReporter(ILogger* logger, GDRV::IAsyncDeviceChannelHandler* handler, IContract* source,
                                     boost::asio::io_context& io, std::chrono::milliseconds period)
    : LoggerOwner(logger, ""), channelStatistic(handler ? static_cast<GDRV::IChannelStatistic*>(handler->QueryContract(
                                                              contractKey<GDRV::IChannelStatistic>()))
                                                        : nullptr),
      source(source), shared(std::make_shared<Shared>(io, period)) {
    std::lock_guard<std::recursive_mutex> guard(shared->lock);
    shared->owner = this;
    int expected = 1;
    if (shared->stopped.compare_exchange_strong(expected, 0))
        arm(shared);
}

StatisticReporter::~StatisticReporter() {
    {
        std::lock_guard<std::recursive_mutex> guard(shared->lock);
        int expected = 0;
        shared->stopped.compare_exchange_strong(expected, 1);
        shared->owner = nullptr;
        boost::system::error_code ignored;
        shared->reportTimer.cancel(ignored);
    }
    std::lock_guard<std::mutex> guard(statisticsLock);
    statistics.clear();
}

void StatisticReporter::arm(const std::shared_ptr<Shared>& shared) {
    shared->reportTimer.expires_from_now(shared->period);
    std::shared_ptr<Shared> keep = shared;
    shared->reportTimer.async_wait([keep](const boost::system::error_code& error) { step(keep, error); });
}

void StatisticReporter::step(const std::shared_ptr<Shared>& shared, const boost::system::error_code& error) {
    // A cancelled wait ends the reports; the reporter may already be gone.
    if (error)
        return;
    std::lock_guard<std::recursive_mutex> guard(shared->lock);
    if (shared->stopped.load() != 0 || shared->owner == nullptr)
        return;
    shared->owner->onTimer(error);
    // The host may have destroyed the reporter from inside the report.
    if (shared->stopped.load() == 0 && shared->owner != nullptr)
        arm(shared);
}

void StatisticReporter::updateStatistic(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> guard(statisticsLock);
    statistics[name] = value;
}

void StatisticReporter::onTimer(const boost::system::error_code& error) {
    if (error)
        return;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(statisticsLock);
        for (const auto& entry : statistics) {
            if (entry.second.empty())
                continue;
            if (!text.empty())
                text += ", ";
            text += "\"" + entry.first + "\"=" + entry.second;
        }
        statistics.erase(STATISTIC_FPS);
    }
    if (text.empty())
        return;
    QRN8_LOG_AS(logger(), LOG_LEVEL_INFO, "QRN8::Utility::StatisticReporter::onTimer") << " Statistic: " << text;
    const std::string payload = "{" + text + "}";
    // Last use of the reporter: the host may destroy it from inside this call.
    if (channelStatistic != nullptr)
        channelStatistic->ReportStatistic(source, payload.c_str(), static_cast<unsigned int>(payload.size()));
}

} // namespace Utility
} // namespace QRN8
