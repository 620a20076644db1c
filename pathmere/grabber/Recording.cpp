#include "Recording.h"

#include <boost/system/system_error.hpp>

#include "HandlerAdapter.h"

namespace QRN8 {
namespace Grabber_3_0 {

// RecordingSearch -------------------------------------------------------------

RecordingSearch::RecordingSearch(GDRV::IRecordingSearch* search)
    : search_(driverOwner(search)), calendarHandler_(this) {
    if (!search_)
        throw boost::system::system_error(errorCode(ERR_INVALID_STATE), "Unsupported interface");
}

RecordingSearch::~RecordingSearch() {
    search_.reset();
}

GDRV::ICalendarSearch* RecordingSearch::calendar() const {
    return search_ ? static_cast<GDRV::ICalendarSearch*>(search_->QueryContract(contractKey<GDRV::ICalendarSearch>()))
                   : nullptr;
}

void RecordingSearch::startSearch(const GDRV::DateTimeRange* range, const RangeCallback& rangeFound,
                                  const FinishedCallback& finished) {
    rangeFound_ = rangeFound;
    searchFinished_ = finished;
    search_->FindRecordings(range, this);
}

void RecordingSearch::cancelSearch() {
    search_->CancelSearch();
}

bool RecordingSearch::isCalendarSupported() const {
    return calendar() != nullptr;
}

void RecordingSearch::requestCalendar(std::uint32_t request, const CalendarEntryCallback& entryFound,
                                      const CalendarFinishedCallback& finished) {
    calendarEntry_ = entryFound;
    calendarFinished_ = finished;
    if (GDRV::ICalendarSearch* search = calendar())
        search->RequestCalendar(request, &calendarHandler_);
}

void RecordingSearch::cancelCalendar() {
    if (GDRV::ICalendarSearch* search = calendar())
        search->CancelCalendar();
}

const void* RecordingSearch::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IRecordingSearchHandler, GDRV::IRecordingSearchHandler, IContract>>(
        this, typeName);
}

void RecordingSearch::Finished(IContract*, long code) {
    if (searchFinished_)
        guarded("RecordingSearch::Finished", [&] { searchFinished_(errorCode(code)); });
}

void RecordingSearch::RecordingRangeFound(IContract*, GDRV::Storage::IRecordingRange* range) {
    if (!rangeFound_ || range == nullptr)
        return;
    guarded("RecordingSearch::RecordingRangeFound", [&] {
        const Utility::RecordingRange copy(*range);
        rangeFound_(copy);
    });
}

const void* RecordingSearch::CalendarHandler::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::ICalendarHandler, GDRV::ICalendarHandler, IContract>>(this, typeName);
}

void RecordingSearch::CalendarHandler::Finished(IContract*, long code) {
    if (search_->calendarFinished_)
        guarded("RecordingSearch::CalendarHandler::Finished", [&] { search_->calendarFinished_(code); });
}

void RecordingSearch::CalendarHandler::CalendarEntryFound(IContract*, std::uint32_t first, std::uint32_t second) {
    if (search_->calendarEntry_)
        guarded("RecordingSearch::CalendarHandler::CalendarEntryFound",
                [&] { search_->calendarEntry_(first, second); });
}

// RecordingPlayback -------------------------------------------------------------

RecordingPlayback::RecordingPlayback() = default;

RecordingPlayback::~RecordingPlayback() {
    if (playback_) {
        playback_->Teardown();
        tornDown_.waitUntilSet();
    }
    playback_.reset();
}

void RecordingPlayback::play(double speed, const Callback& callback) {
    if (playback_)
        playback_->Play(speed, detail::HandlerAdapter::create(callback));
}

void RecordingPlayback::seek(std::uint64_t time, const Callback& callback) {
    if (playback_)
        playback_->Seek(time, detail::HandlerAdapter::create(callback));
}

void RecordingPlayback::step(int frames, const Callback& callback) {
    if (playback_)
        playback_->Step(frames, detail::HandlerAdapter::create(callback));
}

const void* RecordingPlayback::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IRecordingPlaybackHandler, GDRV::IRecordingPlaybackHandler,
                                       GDRV::IRecordingMediaHandler, IContract>>(this, typeName);
}

void RecordingPlayback::MultimediaFrameReceived(IContract*, const char*, MFF::IMultimediaBuffer* buffer) {
    if (buffer == nullptr)
        return;
    FramePtr frame = driverOwner(buffer);
    guarded("RecordingPlayback::MultimediaFrameReceived", [&] {
        switch (buffer->GetBufferType()) {
        case MFF::BUFFER_COMPRESSED:
        case MFF::BUFFER_COMPOSITE:
        case MFF::BUFFER_PLANAR:
            videoFrameReceived(frame);
            break;
        case MFF::BUFFER_AUDIO_PCM:
        case MFF::BUFFER_AUDIO_G7XX:
        case MFF::BUFFER_AUDIO_COMPRESSED:
            audioFrameReceived(frame);
            break;
        default:
            break;
        }
    });
}

void RecordingPlayback::EndOfStream(long code) {
    guarded("RecordingPlayback::EndOfStream", [&] {
        diagnostic("End of stream error received. ErrorCode : " + std::to_string(code) + "\n");
        endOfStream(code);
    });
}

void RecordingPlayback::Torndown() {
    tornDown_.set();
    guarded("RecordingPlayback::Torndown", [] { diagnostic("Recording reported Torndown\n"); });
}

// RecordingSource ---------------------------------------------------------------

RecordingSource::RecordingSource(GDRV::IRecordingSource* source) : source_(driverOwner(source)) {}

RecordingSource::~RecordingSource() {
    source_.reset();
}

void RecordingSource::requestMedia(std::uint32_t request, const std::vector<std::string>& trackIds) {
    if (!source_)
        return;
    std::vector<std::string> tracks(trackIds);
    Utility::BasicEnumeratorImpl<GDRV::Storage::ITrackIdEnumerator, std::vector<std::string>> enumerator(&tracks);
    source_->RequestMedia(request, &enumerator, this);
}

void RecordingSource::stopMedia() {
    if (source_)
        source_->StopMedia();
}

const void* RecordingSource::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IRecordingSourceHandler, GDRV::IRecordingSourceHandler, IContract>,
                           GDRV::IRecordingMediaHandler, IAsyncActionHandler>(this, typeName);
}

void RecordingSource::Finished(IContract*, long code) {
    guarded("RecordingSource::Finished",
            [&] { diagnostic("RecordingSource operation completed. Result: " + std::to_string(code) + "\n"); });
}

void RecordingSource::MultimediaFrameReceived(IContract*, const char*, MFF::IMultimediaBuffer* buffer) {
    if (buffer)
        buffer->Destroy();
}

// RecordingDownload -------------------------------------------------------------

RecordingDownload::RecordingDownload(GDRV::IRecordingDownload* download) : download_(driverOwner(download)) {}

RecordingDownload::~RecordingDownload() {
    download_.reset();
}

void RecordingDownload::startDownloading(const GDRV::DateTimeRange* range, const std::string& targetPath) {
    if (download_)
        download_->StartDownloading(range, targetPath.c_str(), this);
}

void RecordingDownload::stopDownloading() {
    if (download_)
        download_->StopDownloading();
}

const void* RecordingDownload::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IAsyncActionHandler, IAsyncActionHandler, IContract>>(this, typeName);
}

void RecordingDownload::Finished(IContract*, long code) {
    guarded("RecordingDownload::Finished",
            [&] { diagnostic("RecordingDownload operation completed. Result: " + std::to_string(code) + "\n"); });
}

} // namespace Grabber_3_0
} // namespace QRN8
