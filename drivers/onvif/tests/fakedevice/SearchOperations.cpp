// Recording search operations of the fake device: FindRecordings hands out a search token, and
// GetRecordingSearchResults answers the world's recordings over "recordingPages" answers, Searching until the last.
#include "FakeDeviceImpl.h"
#include "WorldRecords.h"

namespace OnvifFake {

namespace {

tt__TrackType trackType(const std::string& type) {
    if (type == "Audio")
        return tt__TrackType__Audio;
    if (type == "Metadata")
        return tt__TrackType__Metadata;
    if (type == "Extended")
        return tt__TrackType__Extended;
    return tt__TrackType__Video;
}

timeval* dateTime(soap* s, long long seconds) {
    auto* t = soap_new_xsd__dateTime(s);
    t->tv_sec = static_cast<time_t>(seconds);
    t->tv_usec = 0;
    return t;
}

tt__RecordingInformation* information(soap* s, const Recording& recording) {
    auto* r = soap_new_tt__RecordingInformation(s);
    r->RecordingToken = recording.token;
    r->Source = soap_new_tt__RecordingSourceInformation(s);
    if (recording.source)
        r->Source->Description = recording.sourceDescription;
    if (recording.earliest)
        r->EarliestRecording = dateTime(s, recording.earliest);
    if (recording.latest)
        r->LatestRecording = dateTime(s, recording.latest);
    r->RecordingStatus = tt__RecordingStatus__Recording;
    for (const RecordingTrack& track : recording.tracks) {
        auto* t = soap_new_tt__TrackInformation(s);
        t->TrackToken = track.token;
        t->TrackType = trackType(track.type);
        t->Description = track.description;
        r->Track.push_back(t);
    }
    return r;
}

} // namespace

} // namespace OnvifFake

using namespace OnvifFake;

SOAP_FMAC5 int SOAP_FMAC6 __tse__FindRecordings(struct soap* s, _tse__FindRecordings* q,
                                                _tse__FindRecordingsResponse& r) {
    if (int rc = authorize(s, "search", "FindRecordings"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    connectionOf(s)->current.detail = q ? q->KeepAliveTime : std::string();
    r.SearchToken = "RecordingSearch" + std::to_string(++d->recordingSearches);
    d->recordingPagesServed = 0;
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tse__GetRecordingSearchResults(struct soap* s, _tse__GetRecordingSearchResults* q,
                                                           _tse__GetRecordingSearchResultsResponse& r) {
    if (int rc = authorize(s, "search", "GetRecordingSearchResults"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    if (!q || q->SearchToken != "RecordingSearch" + std::to_string(d->recordingSearches) || !d->recordingSearches)
        return invalidArg(s, "ter:InvalidToken", "No such search session");
    connectionOf(s)->current.detail = q->WaitTime ? *q->WaitTime : std::string();
    const std::vector<Recording>& all = d->world.recordings;
    const int pages = d->world.recordingPages;
    const int page = std::min(d->recordingPagesServed, pages - 1);
    // Page k holds the recordings from k*n/pages up to (k+1)*n/pages.
    const size_t n = all.size();
    r.ResultList = soap_new_tt__FindRecordingResultList(s);
    if (d->recordingPagesServed < pages)
        for (size_t i = n * page / pages; i < n * (page + 1) / pages; ++i)
            r.ResultList->RecordingInformation.push_back(information(s, all[i]));
    ++d->recordingPagesServed;
    r.ResultList->SearchState =
        d->recordingPagesServed >= pages ? tt__SearchState__Completed : tt__SearchState__Searching;
    return SOAP_OK;
}
