// Host-side wrappers of a device's recording objects: searches (and calendar
// searches), playbacks, sources and downloads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "EventlessHandler.h"
#include "GrabberSupport.h"
#include "RecordingRecords.h"
#include "StorageContracts.h"

namespace QRN8 {
namespace Grabber_3_0 {

class RecordingSearch : public GDRV::IRecordingSearchHandler {
public:
    typedef std::function<void(const Utility::RecordingRange&)> RangeCallback;
    typedef std::function<void(const boost::system::error_code&)> FinishedCallback;
    typedef std::function<void(std::uint32_t, std::uint32_t)> CalendarEntryCallback;
    typedef std::function<void(long)> CalendarFinishedCallback;

    // Throws a system error (9, "Unsupported interface") for a null search.
    explicit RecordingSearch(GDRV::IRecordingSearch* search);
    ~RecordingSearch() override;
    RecordingSearch(const RecordingSearch&) = delete;
    RecordingSearch& operator=(const RecordingSearch&) = delete;

    // The callbacks replace earlier ones.
    void startSearch(const GDRV::DateTimeRange* range, const RangeCallback& rangeFound,
                     const FinishedCallback& finished);
    void cancelSearch();
    bool isCalendarSupported() const;
    void requestCalendar(std::uint32_t request, const CalendarEntryCallback& entryFound,
                         const CalendarFinishedCallback& finished);
    void cancelCalendar();

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Finished(IContract* source, long code) override;
    void RecordingRangeFound(IContract* source, GDRV::Storage::IRecordingRange* range) override;

    class CalendarHandler : public GDRV::ICalendarHandler {
    public:
        explicit CalendarHandler(RecordingSearch* search) : search_(search) {}
        QRN8_QUERY_CONTRACT_FORWARD
        const void* QueryConstContract(const char* typeName) const override;
        void Finished(IContract* source, long code) override;
        void CalendarEntryFound(IContract* source, std::uint32_t first, std::uint32_t second) override;

    private:
        RecordingSearch* search_;
    };

private:
    GDRV::ICalendarSearch* calendar() const;

    CalendarEntryCallback calendarEntry_;
    CalendarFinishedCallback calendarFinished_;
    boost::shared_ptr<GDRV::IRecordingSearch> search_;
    RangeCallback rangeFound_;
    FinishedCallback searchFinished_;
    CalendarHandler calendarHandler_;
};

class RecordingPlayback : public Utility::EventlessHandler<GDRV::IRecordingPlaybackHandler> {
public:
    typedef boost::shared_ptr<MFF::IMultimediaBuffer> FramePtr;
    typedef std::function<void(const boost::system::error_code&)> Callback;

    RecordingPlayback();
    // Tears the playback down and waits (bounded) for Torndown.
    ~RecordingPlayback() override;
    RecordingPlayback(const RecordingPlayback&) = delete;
    RecordingPlayback& operator=(const RecordingPlayback&) = delete;

    boost::signals2::signal<void(FramePtr)> videoFrameReceived;
    boost::signals2::signal<void(FramePtr)> audioFrameReceived;
    boost::signals2::signal<void(long)> endOfStream;

    void setPlayback(const boost::shared_ptr<GDRV::IRecordingPlayback>& playback) { playback_ = playback; }
    const boost::shared_ptr<GDRV::IRecordingPlayback>& playback() const { return playback_; }

    void play(double speed, const Callback& callback);
    void seek(std::uint64_t time, const Callback& callback);
    void step(int frames, const Callback& callback);

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void MultimediaFrameReceived(IContract* source, const char* trackId, MFF::IMultimediaBuffer* buffer) override;
    void EndOfStream(long code) override;
    void Torndown() override;

private:
    boost::shared_ptr<GDRV::IRecordingPlayback> playback_;
    RunningFlag tornDown_;
};

class RecordingSource : public Utility::EventlessHandler<GDRV::IRecordingSourceHandler> {
public:
    explicit RecordingSource(GDRV::IRecordingSource* source);
    ~RecordingSource() override;
    RecordingSource(const RecordingSource&) = delete;
    RecordingSource& operator=(const RecordingSource&) = delete;

    void requestMedia(std::uint32_t request, const std::vector<std::string>& trackIds);
    void stopMedia();
    const boost::shared_ptr<GDRV::IRecordingSource>& source() const { return source_; }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Finished(IContract* source, long code) override;
    void MultimediaFrameReceived(IContract* source, const char* trackId, MFF::IMultimediaBuffer* buffer) override;

private:
    boost::shared_ptr<GDRV::IRecordingSource> source_;
};

class RecordingDownload : public IAsyncActionHandler {
public:
    explicit RecordingDownload(GDRV::IRecordingDownload* download);
    ~RecordingDownload() override;
    RecordingDownload(const RecordingDownload&) = delete;
    RecordingDownload& operator=(const RecordingDownload&) = delete;

    void startDownloading(const GDRV::DateTimeRange* range, const std::string& targetPath);
    void stopDownloading();
    const boost::shared_ptr<GDRV::IRecordingDownload>& download() const { return download_; }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Finished(IContract* source, long code) override;

private:
    boost::shared_ptr<GDRV::IRecordingDownload> download_;
};

} // namespace Grabber_3_0
} // namespace QRN8
