#include "LoggerDaemon.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "TimeStamp.h"

namespace QRN8 {

namespace {

const unsigned int MAX_STORED_LINES = 500;
const unsigned int INITIAL_PERIOD = 1000;
// Summaries closer together than this double the collapse period.
const std::uint64_t TOO_OFTEN_MS = 10000;
const char* const DESTRUCTOR_NAME = "QRN8::LoggerDeamon::~LoggerDeamon";

std::uint64_t frameworkClock() {
    return Utility::timeStamp();
}

} // namespace

LoggerDeamon::LoggerDeamon(ILogger* logger, unsigned int storedLines, float similarityGrade)
    : LoggerOwner(logger, ""), storedLines_(storedLines), similarityGrade_(similarityGrade), clock_(&frameworkClock) {
    checkLimits();
}

LoggerDeamon::LoggerDeamon(LoggerOwner* parent, unsigned int storedLines, float similarityGrade)
    : LoggerOwner(parent, ""), storedLines_(storedLines), similarityGrade_(similarityGrade), clock_(&frameworkClock) {
    checkLimits();
}

void LoggerDeamon::checkLimits() const {
    if (storedLines_ == 0 || storedLines_ > MAX_STORED_LINES)
        throw std::range_error("Stored lines count value is not in range (0, 500]");
    // Written so that NaN fails as well.
    if (!(similarityGrade_ >= 0.0f && similarityGrade_ <= 1.0f))
        throw std::range_error("Similarity grade value is not in range [0.0, 1.0]");
}

LoggerDeamon::~LoggerDeamon() {
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, DESTRUCTOR_NAME) << "Destroing log deamon, log all remaining lines";
    boost::recursive_mutex::scoped_lock lock(lock_);
    for (const auto& stored : store_) {
        const Entry& entry = stored.second;
        if (entry.count == 1 || entry.count % entry.period == 0)
            continue;
        if (entry.count >= INITIAL_PERIOD && (entry.period / 2) % entry.count == 0)
            continue;
        QRN8_LOG_AS(logger(), static_cast<int>(entry.level), DESTRUCTOR_NAME)
            << makePrefix(entry.count) << stored.first;
    }
    store_.clear();
}

void LoggerDeamon::setClock(boost::function<std::uint64_t()> clock) {
    boost::recursive_mutex::scoped_lock lock(lock_);
    clock_ = clock ? clock : boost::function<std::uint64_t()>(&frameworkClock);
}

std::string LoggerDeamon::registerLog(const std::string& line, unsigned int level) {
    boost::recursive_mutex::scoped_lock lock(lock_);
    auto match = store_.begin();
    for (; match != store_.end(); ++match)
        if (getSimilarityCoefficient(match->first, line) > similarityGrade_)
            break;

    if (match == store_.end()) {
        if (store_.size() >= storedLines_) {
            for (auto it = store_.begin(); it != store_.end();)
                it = it->second.count == 1 ? store_.erase(it) : std::next(it);
        }
        store_.emplace(line, Entry{level, 1, clock_(), INITIAL_PERIOD});
        return makePrefix(1) + line;
    }

    Entry& entry = match->second;
    ++entry.count;
    if (entry.count % entry.period != 0)
        return std::string();
    const std::uint64_t now = clock_();
    const std::uint64_t sinceLast = now - entry.lastReport;
    entry.lastReport = now;
    std::string result = makePrefix(entry.count) + match->first;
    if (sinceLast <= TOO_OFTEN_MS) {
        const unsigned int old = entry.period;
        entry.period = old * 2;
        result += "\nSimilar line to occurs too often. Increase collapse count from " + std::to_string(old) + " to " +
                  std::to_string(entry.period);
    }
    return result;
}

float LoggerDeamon::getSimilarityCoefficient(const std::string& a, const std::string& b) {
    const std::string& shorter = a.size() <= b.size() ? a : b;
    const std::string& longer = a.size() <= b.size() ? b : a;
    // One row of Levenshtein counters over the shorter text.
    std::vector<std::size_t> row(shorter.size() + 1);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = i;
    for (std::size_t j = 1; j <= longer.size(); ++j) {
        std::size_t diagonal = row[0];
        row[0] = j;
        for (std::size_t i = 1; i <= shorter.size(); ++i) {
            std::size_t above = row[i];
            std::size_t substitution = diagonal + (shorter[i - 1] == longer[j - 1] ? 0 : 1);
            row[i] = std::min({above + 1, row[i - 1] + 1, substitution});
            diagonal = above;
        }
    }
    const std::size_t distance = row[shorter.size()];
    if (distance == 0)
        return 1.0f;
    return 1.0f - static_cast<float>(distance) / static_cast<float>(longer.size());
}

std::string LoggerDeamon::makePrefix(std::uint64_t count) {
    return "[collapsed " + std::to_string(count) + (count <= 1 ? " line] " : " similar lines] ");
}

namespace LoggerDetail {

LogCollapserMaker::LogCollapserMaker() = default;

LogCollapserMaker::~LogCollapserMaker() = default;

unsigned int LogCollapserMaker::logCollapser(const std::string& key, unsigned int n) {
    boost::recursive_mutex::scoped_lock lock(lock_);
    auto it = counters_.find(key);
    if (it == counters_.end()) {
        counters_.emplace(key, 1u);
        return 1;
    }
    if (++it->second == n) {
        it->second = 0;
        return n;
    }
    return 0;
}

} // namespace LoggerDetail
} // namespace QRN8
