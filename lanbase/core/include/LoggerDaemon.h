// Keeping repeated log lines out of the log: LoggerDeamon collapses lines that
// are similar to recent ones, LogCollapserMaker counts offers per call site.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/function.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "LoggerHelper.h"

namespace QRN8 {

class LANBASE_API LoggerDeamon : public LoggerOwner {
public:
    // Throws std::range_error unless 0 < storedLines <= 500 and 0.0 <= similarityGrade <= 1.0.
    LoggerDeamon(ILogger* logger, unsigned int storedLines, float similarityGrade);
    LoggerDeamon(LoggerOwner* parent, unsigned int storedLines, float similarityGrade);
    // Writes a last summary for every line with unreported repetitions.
    ~LoggerDeamon() override;

    // The text to write through logger() at the same level, or empty when the
    // line repeats a stored one and no summary is due.
    std::string registerLog(const std::string& line, unsigned int level);

    // The source of "now" in milliseconds; the framework clock by default.
    void setClock(boost::function<std::uint64_t()> clock);

private:
    struct Entry {
        unsigned int level;
        std::uint64_t count;
        std::uint64_t lastReport;
        unsigned int period;
    };

    static float getSimilarityCoefficient(const std::string& a, const std::string& b);
    static std::string makePrefix(std::uint64_t count);
    void checkLimits() const;

    unsigned int storedLines_;
    float similarityGrade_;
    boost::recursive_mutex lock_;
    std::map<std::string, Entry> store_;
    boost::function<std::uint64_t()> clock_;
};

namespace LoggerDetail {

// Lets the first offer of a key through and then every n-th one.
class LANBASE_API LogCollapserMaker {
public:
    LogCollapserMaker();
    ~LogCollapserMaker();

    // 1 for a new key, n when the key's counter reaches n (and restarts), else 0.
    unsigned int logCollapser(const std::string& key, unsigned int n);

private:
    boost::recursive_mutex lock_;
    std::map<std::string, unsigned int> counters_;
};

} // namespace LoggerDetail
} // namespace QRN8
