#include "hikvisionnvr/RecordingSearch.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "ErrorCodes.h"
#include "HCNetSDK.h"
#include "LoggerHelper.h"
#include "RecordingRecords.h"
#include "TimeStamp.h"
#include "hikvisionnvr/Device.h"

namespace HikvisionNvr {

namespace {

const long ERR_SEARCH_CANCELLED = 12;

// One file the recorder found, alive during its report.
class FoundRange : public QRN8::GDRV::Storage::IRecordingRange {
public:
    FoundRange(const std::string& recordingId, const QRN8::GDRV::DateTimeRange& range)
        : recordingId_(recordingId), tracks_{QRN8::Utility::TrackRange(VIDEO_TRACK_ID, range)} {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::Storage::IRecordingRange, QRN8::IContract,
                                                       QRN8::GDRV::Storage::IRecordingRange>>(this, typeName);
    }
    const char* GetRecordingId() const override { return recordingId_.c_str(); }
    std::int32_t GetValue() const override { return 1; }
    QRN8::GDRV::Storage::ITracksRangeEnumerator* GetTracks() const override {
        enumerator_.Reset();
        return &enumerator_;
    }

private:
    std::string recordingId_;
    std::vector<QRN8::Utility::TrackRange> tracks_;
    mutable QRN8::Utility::BasicEnumeratorImpl<QRN8::GDRV::Storage::ITracksRangeEnumerator,
                                               std::vector<QRN8::Utility::TrackRange>>
        enumerator_{&tracks_};
};

} // namespace

NET_DVR_TIME toSdkTime(std::uint64_t stamp, std::int32_t offset) {
    const NetTime time = toNetTime(static_cast<std::uint64_t>(static_cast<std::int64_t>(stamp) + offset));
    return NET_DVR_TIME{time.year, time.month, time.day, time.hour, time.minute, time.second};
}

std::uint64_t fromSdkTime(const NET_DVR_TIME& time, std::int32_t offset) {
    const NetTime net{time.year, time.month, time.day, time.hour, time.minute, time.second};
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(fromNetTime(net)) - offset);
}

struct RecordingSearch::State : QRN8::LoggerOwner, std::enable_shared_from_this<State> {
    State(const std::string& id, Device* owner, std::chrono::milliseconds period)
        : LoggerOwner(static_cast<QRN8::LoggerOwner*>(owner), "rS " + id), recordingId(id), device(owner),
          pollPeriod(period), pollTimer(owner->service()) {}

    void start(const QRN8::GDRV::DateTimeRange& range, QRN8::GDRV::IRecordingSearchHandler* handler, int channel);
    void poll(const boost::system::error_code& status, int find, QRN8::GDRV::IRecordingSearchHandler* handler);
    void finish(QRN8::GDRV::IRecordingSearchHandler* handler, long code) {
        if (handler)
            handler->Finished(source, code);
    }

    std::string recordingId;
    Device* device;
    std::chrono::milliseconds pollPeriod;
    boost::asio::steady_timer pollTimer;
    std::atomic<std::int32_t> cancelled{0};
    QRN8::IContract* source = nullptr;
};

void RecordingSearch::State::start(const QRN8::GDRV::DateTimeRange& range, QRN8::GDRV::IRecordingSearchHandler* handler,
                                   int channel) {
    if (cancelled.load() == 1) {
        finish(handler, ERR_SEARCH_CANCELLED);
        return;
    }
    NET_DVR_FILECOND condition{};
    try {
        const std::int32_t offset = device->getTimeZoneOffset();
        condition.channel = channel;
        condition.fileType = 255;
        condition.isLocked = 255;
        condition.startTime = toSdkTime(range.start, offset);
        condition.stopTime = toSdkTime(range.end, offset);
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger()) << " Failed to find records: " << e.what();
        finish(handler, QRN8::ERR_INTERNAL);
        return;
    }
    const int find = NET_DVR_FindFile_V30(static_cast<int>(device->getLoginId()), &condition);
    if (find < 0) {
        QRN8_LOG_ERROR(logger()) << " Failed to find records";
        finish(handler, QRN8::ERR_INTERNAL);
        return;
    }
    poll(boost::system::error_code(), find, handler);
}

void RecordingSearch::State::poll(const boost::system::error_code& status, int find,
                                  QRN8::GDRV::IRecordingSearchHandler* handler) {
    if (status == boost::asio::error::operation_aborted) {
        QRN8_LOG_DEBUG(logger()) << " Search aborted";
        NET_DVR_FindClose_V30(find);
        return;
    }
    if (status) {
        QRN8_LOG_ERROR(logger()) << " Search finished with error " << status.value();
        NET_DVR_FindClose_V30(find);
        finish(handler, ERR_SEARCH_CANCELLED);
        return;
    }
    if (cancelled.load() == 1) {
        QRN8_LOG_INFO(logger()) << " Search stopped";
        NET_DVR_FindClose_V30(find);
        finish(handler, ERR_SEARCH_CANCELLED);
        return;
    }
    NET_DVR_FINDDATA_V30 result{};
    const int answer = NET_DVR_FindNextFile_V30(find, &result);
    std::weak_ptr<State> weak = shared_from_this();
    if (answer == NET_DVR_FILE_SUCCESS) {
        const std::int32_t offset = device->getTimeZoneOffset();
        const QRN8::GDRV::DateTimeRange range{fromSdkTime(result.startTime, offset),
                                              fromSdkTime(result.stopTime, offset)};
        QRN8_LOG_DEBUG(logger()) << " Reported record. Device time: from " << range.start << " to " << range.end;
        if (handler) {
            FoundRange found(recordingId, range);
            handler->RecordingRangeFound(source, &found);
        }
        boost::asio::post(device->service(), [weak, find, handler] {
            if (auto self = weak.lock())
                self->poll(boost::system::error_code(), find, handler);
            else
                NET_DVR_FindClose_V30(find);
        });
        return;
    }
    if (answer == NET_DVR_ISFINDING) {
        QRN8_LOG_DEBUG(logger()) << " Search in progress";
        pollTimer.expires_after(pollPeriod);
        pollTimer.async_wait([weak, find, handler](const boost::system::error_code& error) {
            if (auto self = weak.lock())
                self->poll(error, find, handler);
            else
                NET_DVR_FindClose_V30(find);
        });
        return;
    }
    QRN8_LOG_DEBUG(logger()) << " Search ended";
    NET_DVR_FindClose_V30(find);
    finish(handler, 0);
}

RecordingSearch::RecordingSearch(const std::string& recordingId, Device* device, std::chrono::milliseconds pollPeriod)
    : state_(std::make_shared<State>(recordingId, device, pollPeriod)) {
    state_->source = static_cast<QRN8::GDRV::IRecordingSearch*>(this);
}

// The state goes with its last holder, a running step at the latest; its timer's pending wait then ends and closes
// the find.
RecordingSearch::~RecordingSearch() = default;

const void* RecordingSearch::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::IRecordingSearch, QRN8::IContract, QRN8::IDestroyable,
                                                   QRN8::GDRV::IRecordingSearch>>(this, typeName);
}

void RecordingSearch::FindRecordings(const QRN8::GDRV::DateTimeRange* range,
                                     QRN8::GDRV::IRecordingSearchHandler* handler) {
    const QRN8::GDRV::DateTimeRange copied = range ? *range : QRN8::GDRV::DateTimeRange{0, 0};
    QRN8_LOG_DEBUG(state_->logger()) << " Start search records. UTC time: from "
                                     << QRN8::Utility::timestampToString(copied.start) << " to "
                                     << QRN8::Utility::timestampToString(copied.end);
    std::int32_t expected = 1;
    state_->cancelled.compare_exchange_strong(expected, 0);
    const int number = parseChannelNumberFromId(state_->recordingId);
    if (number < 0) {
        if (handler)
            handler->Finished(state_->source, QRN8::ERR_INVALID_PARAMETERS);
        return;
    }
    const int start = state_->device->getStartChannel();
    const int channel = (start == 0 ? 1 : start) + number;
    std::weak_ptr<State> weak = state_;
    boost::asio::post(state_->device->service(), [weak, copied, handler, channel] {
        if (auto self = weak.lock())
            self->start(copied, handler, channel);
    });
}

void RecordingSearch::CancelSearch() {
    std::int32_t expected = 0;
    state_->cancelled.compare_exchange_strong(expected, 1);
}

} // namespace HikvisionNvr
