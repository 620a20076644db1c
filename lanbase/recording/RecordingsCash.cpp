#include "RecordingsCash.h"

#include <algorithm>
#include <iterator>

#include "LoggerHelper.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

// One request; alive until the last callback that holds it is gone.
class RecordingsCash::SearchData : public std::enable_shared_from_this<SearchData> {
public:
    SearchData(RecordingsCash* cache, ILogger* logger, const std::string& recordingId, const GDRV::DateTimeRange& range,
               const SearchFunction& search, const FragmentFunction& report, const DoneFunction& completion)
        : cache_(cache), logger_(logger), recordingId_(recordingId), range_(range), search_(search), report_(report),
          completion_(completion), searchId_(cache->getNewSearchId()),
          title_("Cashed search " + std::to_string(searchId_) + " " + rangeToString(range)), cursor_(range) {}

    ~SearchData() {
        QRN8_LOG_DEBUG(logger_) << " " << title_ << " is finished with result=" << result_ << ", " << reported_.size()
                                << " recordings reported"
                                << ", " << cached_ << " cashed";
        if (completion_)
            completion_(result_);
    }

    const std::string& title() const { return title_; }

    void searchNext() {
        while (cursor_.start < range_.end) {
            std::unique_lock<std::mutex> lock(cache_->lock_);
            static const Intervals none;
            auto found = cache_->cache_.find(recordingId_);
            const Intervals& intervals = found == cache_->cache_.end() ? none : found->second;
            auto next = intervals.lower_bound(cursor_.start);
            if (next != intervals.begin() && std::prev(next)->second->range.end > cursor_.start) {
                if (!reportFromCash(*std::prev(next)->second))
                    return;
                continue;
            }
            if (next != intervals.end() && next->first == cursor_.start) {
                if (!reportFromCash(*next->second))
                    return;
                continue;
            }
            GDRV::DateTimeRange device{cursor_.start, range_.end};
            if (next != intervals.end() && next->first <= range_.end)
                device.end = next->first;
            lock.unlock();
            search(device);
            return;
        }
    }

private:
    // Cache lock held; false when the host stopped the request.
    bool reportFromCash(const interval_t& interval) {
        QRN8_LOG_DEBUG(logger_) << " " << title_ << " report fragments from cashed interval "
                                << rangeToString(interval.range);
        auto fragment = interval.fragments.lower_bound(range_.start);
        if (fragment != interval.fragments.begin())
            --fragment;
        for (; fragment != interval.fragments.end() && fragment->first < range_.end; ++fragment)
            if (!reportFragment(fragment->first, fragment->second))
                return false;
        cursor_.start = interval.range.end;
        return true;
    }

    bool reportFragment(std::uint64_t begin, std::uint64_t end) {
        if (end <= range_.start || begin >= range_.end)
            return true;
        if (begin != 0 && end != 0) {
            if (reported_.count(begin))
                return true;
            reported_[begin] = end;
        }
        if (!report_(begin, end)) {
            result_ = 12;
            return false;
        }
        return true;
    }

    void search(const GDRV::DateTimeRange& range) {
        QRN8_LOG_DEBUG(logger_) << " " << title_ << " make search on device for " << rangeToString(range);
        auto interval = std::make_shared<interval_t>();
        interval->range = range;
        std::shared_ptr<SearchData> self = shared_from_this();
        SearchData* request = this;
        FragmentFunction onFragment = [interval, request](std::uint64_t begin, std::uint64_t end) {
            if (begin != 0 && end != 0)
                insert(interval->fragments, begin, end);
            return request->reportFragment(begin, end);
        };
        DoneFunction onDone = [self, interval](long code) { self->searchFinished(code, interval); };
        search_(title_, range, onFragment, onDone);
    }

    void searchFinished(long code, const std::shared_ptr<interval_t>& interval) {
        if (code != 0)
            result_ = code;
        // A search the host stopped is not complete either: only what it found
        // up to its last fragment counts as searched.
        const bool complete = code == 0 && result_ == 0;
        if (!complete && !interval->fragments.empty())
            interval->range.end = interval->fragments.rbegin()->second;
        if (complete || !interval->fragments.empty()) {
            QRN8_LOG_DEBUG(logger_) << " " << title_ << " update cash with interval " << rangeToString(interval->range)
                                    << ", with " << interval->fragments.size() << " fragments";
            cached_ += static_cast<unsigned>(interval->fragments.size());
            bool logged = false;
            std::lock_guard<std::mutex> lock(cache_->lock_);
            cache_->add(recordingId_, interval, [this, &logged](std::uint64_t begin, std::uint64_t end) {
                if (result_ != 0)
                    return true;
                if (!logged) {
                    QRN8_LOG_DEBUG(logger_) << " " << title_ << " report fragments from uniting cashed interval ";
                    logged = true;
                }
                reportFragment(begin, end);
                return true;
            });
            if (cache_->isTrackLog()) {
                QRN8_LOG_ERROR(logger_) << "TRACE: "
                                        << "Cash updated:\n"
                                        << cache_->toStringShortLocked();
            }
        }
        if (result_ == 0) {
            cursor_.start = interval->range.end;
            searchNext();
        }
    }

    RecordingsCash* cache_;
    ILogger* logger_;
    std::string recordingId_;
    GDRV::DateTimeRange range_;
    SearchFunction search_;
    FragmentFunction report_;
    DoneFunction completion_;
    unsigned searchId_;
    std::string title_;
    GDRV::DateTimeRange cursor_;
    long result_ = 0;
    unsigned cached_ = 0;
    Fragments reported_;
};

void RecordingsCash::operator()(ILogger* logger, const std::string& recordingId, const GDRV::DateTimeRange& range,
                                const SearchFunction& search, const FragmentFunction& report,
                                const DoneFunction& completion) {
    auto request = std::make_shared<SearchData>(this, logger, recordingId, range, search, report, completion);
    QRN8_LOG_DEBUG(logger) << " " << request->title() << " is started";
    request->searchNext();
}

void RecordingsCash::insert(Fragments& fragments, std::uint64_t begin, std::uint64_t end) {
    fragments.insert(std::make_pair(begin, end));
}

bool RecordingsCash::isFragmentInRange(const GDRV::DateTimeRange& fragment, const GDRV::DateTimeRange& range) {
    return fragment.start < range.end && fragment.end > range.start;
}

void RecordingsCash::add(const std::string& recordingId, const std::shared_ptr<interval_t>& interval,
                         const FragmentFunction& report) {
    Intervals& intervals = cache_[recordingId];
    const std::uint64_t begin = interval->range.start;
    auto current = intervals.find(begin);
    if (current != intervals.end()) {
        for (const auto& fragment : interval->fragments)
            current->second->fragments[fragment.first] = fragment.second;
        current->second->range.end = std::max(current->second->range.end, interval->range.end);
    } else {
        current = intervals.emplace(begin, interval).first;
    }
    while (current != intervals.begin()) {
        auto previous = std::prev(current);
        if (previous->second->range.end < begin)
            break;
        for (const auto& fragment : current->second->fragments)
            previous->second->fragments[fragment.first] = fragment.second;
        previous->second->range.end = std::max(previous->second->range.end, current->second->range.end);
        intervals.erase(current);
        current = previous;
    }
    for (auto next = std::next(current); next != intervals.end() && next->first <= interval->range.end;
         next = std::next(current)) {
        interval_t& united = *current->second;
        const std::uint64_t rememberedEnd = united.range.end;
        united.fragments.insert(next->second->fragments.begin(), next->second->fragments.end());
        united.range.end = std::max(united.range.end, next->second->range.end);
        auto fragment = united.fragments.lower_bound(rememberedEnd);
        if (fragment != united.fragments.begin())
            --fragment;
        for (; fragment != united.fragments.end(); ++fragment)
            report(fragment->first, fragment->second);
        interval->range.end = united.range.end;
        intervals.erase(next);
    }
}

std::string RecordingsCash::toString(const Fragments& fragments) {
    std::string text;
    for (const auto& fragment : fragments) {
        if (!text.empty())
            text += "\n";
        text += "\t\t" + rangeToString(GDRV::DateTimeRange{fragment.first, fragment.second});
    }
    return text;
}

std::string RecordingsCash::toString() const {
    std::lock_guard<std::mutex> lock(lock_);
    std::string text;
    for (const auto& recording : cache_) {
        if (!text.empty())
            text += "\n";
        text += recording.first + ":";
        for (const auto& interval : recording.second)
            text += "\n\t" + rangeToString(interval.second->range) + ":\n" + toString(interval.second->fragments);
    }
    return text;
}

std::string RecordingsCash::toStringShort() const {
    std::lock_guard<std::mutex> lock(lock_);
    return toStringShortLocked();
}

std::string RecordingsCash::toStringShortLocked() const {
    std::string text;
    for (const auto& recording : cache_) {
        if (!text.empty())
            text += "\n";
        text += "\t\t" + recording.first + ":";
        for (const auto& interval : recording.second)
            text += "\n\t\t\t" + rangeToString(interval.second->range) + " " +
                    std::to_string(interval.second->fragments.size());
    }
    return text;
}

} // namespace Utility
} // namespace QRN8
