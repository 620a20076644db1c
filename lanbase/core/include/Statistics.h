// Channel statistics: counters that turn frames, lost packets and connection
// starts into named values, and a reporter that hands the latest values to the
// log and to the host every 30 seconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/function.hpp>

#include "AsyncHandlers.h"
#include "LoggerHelper.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
namespace system {
class error_code;
} // namespace system
} // namespace boost

namespace QRN8 {
namespace Utility {

constexpr const char STATISTIC_FPS[] = "drv_fps";
constexpr const char STATISTIC_LOST_PACKETS[] = "drv_lost_packets";
constexpr const char STATISTIC_RECONNECTS[] = "drv_reconects";

// Receives (name, value); owners bind it to StatisticReporter::updateStatistic.
typedef boost::function<void(const std::string&, const std::string&)> StatisticUpdate;
// The current framework time stamp in milliseconds.
typedef boost::function<std::uint64_t()> StatisticClock;

class LANBASE_API FramesStatistic {
public:
    std::string getFramesStatistic(std::uint64_t now, unsigned int size, bool keyFrame) const;
    // Zeroes counters and times; a period of 0 keeps the current one.
    void resetFrameCounter(unsigned int frames, unsigned int seconds);
    void setUpdateStatistic(StatisticUpdate update);
    // The source of "now"; the framework clock by default.
    void setClock(StatisticClock clock);

protected:
    explicit FramesStatistic(const std::string& name);
    FramesStatistic(const FramesStatistic&) = default;
    FramesStatistic(FramesStatistic&&) = default;
    ~FramesStatistic() = default;

    virtual std::string getAdditionalInfo() const;
    // The logger for frame reports; null means no report line.
    virtual ILogger* getLogger() = 0;

    void onFrame(unsigned int size, bool keyFrame);

    // The time stamp of the latest frame, stored by the deriving class before onFrame.
    std::uint64_t timestamp;
    std::string name;
    std::uint64_t reportedTimestamp;
    std::uint64_t reportTime;
    std::uint64_t fpsTime;
    std::uint32_t frameCounter;
    std::uint32_t fpsFrameCounter;
    std::uint32_t reportFrameCounter;
    std::uint32_t reportFramesPeriod;
    std::uint32_t reportSecondsPeriod;
    StatisticUpdate updateStatistic;

private:
    unsigned int framesSinceLastReport() const;
    unsigned int secondsSinceLastReport(std::uint64_t now, std::uint64_t last) const;

    StatisticClock clock;
};

class LANBASE_API PacketsStatistic {
public:
    PacketsStatistic() = default;
    void setUpdateStatistic(StatisticUpdate update);
    // Passes the figure on as "drv_lost_packets"; nothing is added up here.
    void updateLostPackets(unsigned int lost);

private:
    StatisticUpdate updateStatistic;
};

class LANBASE_API ConnectsStatistic {
public:
    explicit ConnectsStatistic(StatisticUpdate update);
    // Counts one connection start and reports the total as "drv_reconects".
    void onConnectionStart();

private:
    std::uint32_t connectionCounter = 0;
    StatisticUpdate updateStatistic;
};

class LANBASE_API StatisticReporter : public LoggerOwner {
public:
    // Reports every period (30 s unless given) on a thread of io until destroyed.
    StatisticReporter(ILogger* logger, GDRV::IAsyncDeviceChannelHandler* handler, IContract* source,
                      boost::asio::io_context& io, std::chrono::milliseconds period = std::chrono::seconds(30));
    ~StatisticReporter() override;

    // Any thread: keeps the latest value of name.
    void updateStatistic(const std::string& name, const std::string& value);

private:
    struct Shared;

    void onTimer(const boost::system::error_code& error);
    static void step(const std::shared_ptr<Shared>& shared, const boost::system::error_code& error);
    static void arm(const std::shared_ptr<Shared>& shared);

    GDRV::IChannelStatistic* channelStatistic;
    IContract* source;
    // Timer, stop flag and the back pointer live beyond the reporter, so a
    // completion still queued at destruction finds the reporter gone.
    std::shared_ptr<Shared> shared;
    std::mutex statisticsLock;
    std::map<std::string, std::string> statistics;
};

} // namespace Utility
} // namespace QRN8
