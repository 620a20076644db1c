/*
 * Appends each line passed to either Log overload to one vector, without comparing it with the
 * level set on the logger, and answers queries by scanning that vector. Logging, queries and
 * clearing take the same mutex, so threads under test may log while a test reads.
 */
#include "RecordingLogger.h"

namespace OrlanTest {

const void* RecordingLogger::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::IContract, QRN8::ILogger>(this, typeName);
}

void RecordingLogger::Log(int level, const char* text) {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back({level, "", 0, "", text ? text : ""});
}

void RecordingLogger::Log(int level, const char* file, unsigned int line, const char* function, const char* text) {
    std::lock_guard<std::mutex> guard(lock_);
    // Null pointers become empty strings, because building a std::string from null is undefined.
    entries_.push_back({level, file ? file : "", line, function ? function : "", text ? text : ""});
}

std::vector<LogEntry> RecordingLogger::entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    // The copy is made before the guard is released.
    return entries_;
}

std::vector<std::string> RecordingLogger::texts(int level) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> out;
    // The level must match exactly and is no threshold: texts(3) skips level 4, while a negative
    // level takes every entry.
    for (const LogEntry& e : entries_)
        if (level < 0 || e.level == level)
            out.push_back(e.text);
    return out;
}

bool RecordingLogger::contains(const std::string& fragment) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const LogEntry& e : entries_)
        if (e.text.find(fragment) != std::string::npos)
            return true;
    return false;
}

// Counts entries, not occurrences: "abab" adds one for "ab".
std::size_t RecordingLogger::count(const std::string& fragment) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t found = 0;
    for (const LogEntry& e : entries_)
        if (e.text.find(fragment) != std::string::npos)
            ++found;
    return found;
}

void RecordingLogger::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
}

} // namespace OrlanTest
