// The storage contracts of a recording device: recording searches, sources,
// playbacks, downloads and controls, their handlers, and the records and
// enumerators they report with. Slot order is part of the contract between
// modules; contracts on IDestroyable have Destroy as their first own slot.
#pragma once

#include <cstdint>

#include "AnalyticsContracts.h"
#include "AsyncHandlers.h"
#include "MultimediaFrames.h"
#include "SearchResults.h"

namespace QRN8 {
namespace GDRV {
namespace Storage {

enum TTrackMediaType : std::int32_t {
    TRACK_MEDIA_OTHER = 0,
    TRACK_MEDIA_VIDEO = 1,
    TRACK_MEDIA_AUDIO = 2,
    TRACK_MEDIA_METADATA = 3,
};

// Texts belong to the record and live as long as it does.
struct LANBASE_API ITrackInfo : IContract {
    virtual const char* GetId() const = 0;
    virtual const char* GetDescription() const = 0;
    virtual TTrackMediaType GetMediaType() const = 0;
};

struct LANBASE_API ITrackInfoEnumerator : IBasicEnumerator {
    virtual ITrackInfo* GetCurrent() const = 0;
};

struct LANBASE_API IRecordingInfo : IContract {
    virtual const char* GetId() const = 0;
    virtual const char* GetName() const = 0;
    virtual const DateTimeRange* GetTimeRange() const = 0;
    virtual ITrackInfoEnumerator* GetTracks() const = 0;
};

struct LANBASE_API IRecordingInfoEnumerator : IBasicEnumerator {
    virtual IRecordingInfo* GetCurrent() const = 0;
};

struct LANBASE_API ITrackRange : IContract {
    virtual const char* GetTrackId() const = 0;
    virtual const DateTimeRange* GetTimeRange() const = 0;
};

struct LANBASE_API ITracksRangeEnumerator : IBasicEnumerator {
    virtual ITrackRange* GetCurrent() const = 0;
};

// One fragment a search found.
struct LANBASE_API IRecordingRange : IContract {
    virtual const char* GetRecordingId() const = 0;
    virtual std::int32_t GetValue() const = 0;
    virtual ITracksRangeEnumerator* GetTracks() const = 0;
};

struct LANBASE_API ITrackIdEnumerator : IBasicEnumerator {
    virtual const char* GetCurrent() const = 0;
};

// The description may be null.
struct LANBASE_API IRecordingJobInfo : IContract {
    virtual const char* GetId() const = 0;
    virtual const char* GetDescription() const = 0;
    virtual std::int32_t GetValue() const = 0;
};

// GetCurrent gives IRecordingJobInfo elements, possibly null.
struct LANBASE_API IRecordingJobInfoEnumerator : IBasicEnumerator {
    virtual IRecordingJobInfo* GetCurrent() const = 0;
};

} // namespace Storage

// Handlers ----------------------------------------------------------------

// Finished (slot 3) ends the search; ranges are lent for the call.
struct LANBASE_API IRecordingSearchHandler : IAsyncActionHandler {
    virtual void RecordingRangeFound(IContract* source, Storage::IRecordingRange* range) = 0;
};

struct LANBASE_API ICalendarHandler : IAsyncActionHandler {
    virtual void CalendarEntryFound(IContract* source, std::uint32_t first, std::uint32_t second) = 0;
};

// The handler owns a received buffer; the event raisers may be null.
struct LANBASE_API IRecordingMediaHandler : IContract {
    virtual void MultimediaFrameReceived(IContract* source, const char* trackId, MFF::IMultimediaBuffer* buffer) = 0;
    virtual Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* source, const char* trackId,
                                                                         const char* name, std::uint64_t time,
                                                                         unsigned int phase) = 0;
    virtual Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract* source, const char* trackId,
                                                                         const char* name, std::uint64_t time) = 0;
};

struct LANBASE_API IRecordingSourceHandler : IAsyncActionHandler, IRecordingMediaHandler {
    // One lookup for both parts; declared here so calls are not ambiguous.
    void* QueryContract(const char* typeName) override = 0;
    const void* QueryConstContract(const char* typeName) const override = 0;
};

struct LANBASE_API IRecordingPlaybackHandler : IRecordingMediaHandler {
    virtual void EndOfStream(long code) = 0;
    virtual void Torndown() = 0;
};

struct LANBASE_API ICreateTrackHandler : IEventHandler {
    virtual void TrackCreated(IContract* source, std::uint32_t value) = 0;
};

struct LANBASE_API ICreateRecordingJobHandler : IEventHandler {
    virtual void RecordingJobCreated(IContract* source, std::uint32_t value) = 0;
};

// The jobs are lent for the call.
struct LANBASE_API IGetRecordingJobsHandler : IEventHandler {
    virtual void RecordingJobsReceived(IContract* source, Storage::IRecordingJobInfoEnumerator* jobs) = 0;
};

// Driver objects ------------------------------------------------------------

// Not a contract: a recording search may answer it beside its own.
struct LANBASE_API ICalendarSearch {
    virtual void RequestCalendar(std::uint32_t request, ICalendarHandler* handler) = 0;
    virtual void CancelCalendar() = 0;

protected:
    ~ICalendarSearch() = default;
};

struct LANBASE_API IRecordingSearch : IDestroyable {
    virtual void FindRecordings(const DateTimeRange* range, IRecordingSearchHandler* handler) = 0;
    virtual void CancelSearch() = 0;
};

// The track ids are valid during the call.
struct LANBASE_API IRecordingSource : IDestroyable {
    virtual void RequestMedia(std::uint32_t request, Storage::ITrackIdEnumerator* tracks,
                              IRecordingSourceHandler* handler) = 0;
    virtual void StopMedia() = 0;
};

// Teardown is answered later with the handler's Torndown.
struct LANBASE_API IRecordingPlayback : IDestroyable {
    virtual void Teardown() = 0;
    virtual void Play(double speed, IAsyncActionHandler* handler) = 0;
    virtual void Seek(std::uint64_t time, IAsyncActionHandler* handler) = 0;
    virtual void Step(int frames, IAsyncActionHandler* handler) = 0;
};

struct LANBASE_API IRecordingDownload : IDestroyable {
    virtual void StartDownloading(const DateTimeRange* range, const char* targetPath, IAsyncActionHandler* handler) = 0;
    virtual void StopDownloading() = 0;
};

struct LANBASE_API IRecordingControl : IDestroyable {
    virtual void CreateTrack(std::uint32_t value, ICreateTrackHandler* handler) = 0;
    virtual void ControlAction1(std::uint32_t value, IAsyncActionHandler* handler) = 0;
    virtual void GetRecordingJobs(IGetRecordingJobsHandler* handler) = 0;
    virtual void CreateRecordingJob(std::uint32_t first, std::uint32_t second, ICreateRecordingJobHandler* handler) = 0;
    virtual void ControlAction2(std::uint32_t value, IAsyncActionHandler* handler) = 0;
    virtual void ControlAction3(std::uint32_t first, std::uint32_t second, IAsyncActionHandler* handler) = 0;
};

} // namespace GDRV
} // namespace QRN8
