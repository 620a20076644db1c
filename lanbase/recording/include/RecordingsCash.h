// A cache of recording searches: per recording, which time intervals were
// already searched on the device and which fragments they held. A request
// reports what the cache knows, sends only the unsearched gaps to the device,
// stores and merges what it found, and reports each overlapping fragment once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "AsyncHandlers.h"
#include "ILogger.h"

namespace QRN8 {
namespace Utility {

// Intervals only grow and merge; nothing expires while the object lives.
class LANBASE_API RecordingsCash {
public:
    typedef std::map<std::uint64_t, std::uint64_t> Fragments;
    typedef std::function<bool(std::uint64_t begin, std::uint64_t end)> FragmentFunction;
    typedef std::function<void(long)> DoneFunction;
    typedef std::function<void(const std::string& title, const GDRV::DateTimeRange& range,
                               const FragmentFunction& onFragment, const DoneFunction& onDone)>
        SearchFunction;

    struct interval_t {
        GDRV::DateTimeRange range;
        Fragments fragments;
    };
    class SearchData;

    explicit RecordingsCash(bool trackLog = false) : trackLog_(trackLog) {}
    RecordingsCash(const RecordingsCash&) = delete;
    RecordingsCash& operator=(const RecordingsCash&) = delete;

    // Returns once the request finished or handed itself to search; completion
    // runs exactly once, when the request ends. report runs with the cache
    // locked for cached fragments and must not call back into this cache.
    void operator()(ILogger* logger, const std::string& recordingId, const GDRV::DateTimeRange& range,
                    const SearchFunction& search, const FragmentFunction& report, const DoneFunction& completion);

    static void insert(Fragments& fragments, std::uint64_t begin, std::uint64_t end);
    // Touching is not overlapping.
    static bool isFragmentInRange(const GDRV::DateTimeRange& fragment, const GDRV::DateTimeRange& range);

    bool isTrackLog() const { return trackLog_; }
    std::string toString() const;
    static std::string toString(const Fragments& fragments);
    std::string toStringShort() const;

private:
    typedef std::map<std::uint64_t, std::shared_ptr<interval_t>> Intervals;

    // Cache lock held.
    void add(const std::string& recordingId, const std::shared_ptr<interval_t>& interval,
             const FragmentFunction& report);
    std::string toStringShortLocked() const;
    unsigned getNewSearchId() { return ++searchId_; }

    bool trackLog_;
    std::atomic<unsigned> searchId_{0};
    std::map<std::string, Intervals> cache_;
    mutable std::mutex lock_;
};

} // namespace Utility
} // namespace QRN8
