// Recording search operations of the fake device: FindRecordings hands out a search token, and
// GetRecordingSearchResults answers the world's recordings over "recordingPages" answers, Searching until the last.
#include <algorithm>

#include "onvif/tests/fakedevice/FakeDeviceImpl.h"
#include "onvif/tests/fakedevice/WorldRecords.h"

namespace OnvifFake {

namespace {

// Any name other than the three tested becomes Video, "Video" itself included. The world reader
// accepts just Video, Audio, Metadata and Extended, so a world loaded from JSON reaches the last
// return with "Video" alone.
tt__TrackType trackType(const std::string& type) {
    if (type == "Audio")
        return tt__TrackType__Audio;
    if (type == "Metadata")
        return tt__TrackType__Metadata;
    if (type == "Extended")
        return tt__TrackType__Extended;
    return tt__TrackType__Video;
}

// Seconds since the epoch as a gSOAP dateTime. The value is allocated in the soap context and
// released with it, so it must not be kept beyond the request.
timeval* dateTime(soap* s, long long seconds) {
    auto* t = soap_new_xsd__dateTime(s);
    t->tv_sec = static_cast<time_t>(seconds);
    t->tv_usec = 0;
    return t;
}

// Shared by GetRecordingSearchResults and GetRecordingInformation, so both describe a recording
// alike. Everything is allocated from the soap context, which has to outlive the response.
tt__RecordingInformation* information(soap* s, const Recording& recording) {
    auto* r = soap_new_tt__RecordingInformation(s);
    r->RecordingToken = recording.token;
    r->Source = soap_new_tt__RecordingSourceInformation(s);
    // The Source element is present either way; without recording.source only its Description
    // stays empty.
    if (recording.source)
        r->Source->Description = recording.sourceDescription;
    // Zero means "not given", which is also the default of the JSON reader. The pointer then stays
    // unset and the optional element is left out of the answer.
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

// Starting a search retires the one before it: the token carries the counter, "RecordingSearch1"
// and then "RecordingSearch2", and GetRecordingSearchResults accepts the latest number alone.
SOAP_FMAC5 int SOAP_FMAC6 __tse__FindRecordings(struct soap* s, _tse__FindRecordings* q,
                                                _tse__FindRecordingsResponse& r) {
    if (int rc = authorize(s, "search", "FindRecordings"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    connectionOf(s)->current.detail = q ? q->KeepAliveTime : std::string();
    r.SearchToken = "RecordingSearch" + std::to_string(++d->recordingSearches);
    // The page counter belongs to the device and not to a token, so without this reset a new
    // search would go on where the last one stopped.
    d->recordingPagesServed = 0;
    return SOAP_OK;
}

// Each call serves the next page of the current search. The position lives in
// recordingPagesServed, so a repeated request moves on and does not get the same page again.
SOAP_FMAC5 int SOAP_FMAC6 __tse__GetRecordingSearchResults(struct soap* s, _tse__GetRecordingSearchResults* q,
                                                           _tse__GetRecordingSearchResultsResponse& r) {
    if (int rc = authorize(s, "search", "GetRecordingSearchResults"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    // The test for zero searches is needed as well as the comparison: before any FindRecordings
    // the expected text would be "RecordingSearch0", and a request with that token would match.
    if (!q || q->SearchToken != "RecordingSearch" + std::to_string(d->recordingSearches) || !d->recordingSearches)
        return invalidArg(s, "ter:InvalidToken", "No such search session");
    connectionOf(s)->current.detail = q->WaitTime ? *q->WaitTime : std::string();
    const std::vector<Recording>& all = d->world.recordings;
    const int pages = d->world.recordingPages;
    // Keeps the page index within 0 to pages - 1 once all pages are served. The world reader
    // guarantees at least one page, so the upper limit is never negative.
    const int page = std::min(d->recordingPagesServed, pages - 1);
    // Page k holds the recordings from k*n/pages up to (k+1)*n/pages.
    const size_t n = all.size();
    // Allocated even when no recording follows, because SearchState is written through it below.
    r.ResultList = soap_new_tt__FindRecordingResultList(s);
    // With 5 recordings on 2 pages the first holds indexes 0 and 1 (5*1/2 = 2) and the second 2 to
    // 4. With more pages than recordings some pages are empty: 1 recording on 3 pages arrives on
    // the last.
    if (d->recordingPagesServed < pages)
        for (size_t i = n * page / pages; i < n * (page + 1) / pages; ++i)
            r.ResultList->RecordingInformation.push_back(information(s, all[i]));
    // Counted before the state is chosen, so the last page itself says Completed: with 2 pages the
    // first answer is Searching (1 of 2) and the second Completed. Later calls get an empty list
    // and Completed.
    ++d->recordingPagesServed;
    r.ResultList->SearchState =
        d->recordingPagesServed >= pages ? tt__SearchState__Completed : tt__SearchState__Searching;
    return SOAP_OK;
}

// Event search: FindEvents hands out a search token and records what it asked (command "search/FindEvents": the
// window in milliseconds, the recordings, the topic expressions and the namespaces the request declares for their
// prefixes); GetEventSearchResults answers the world's recording history over "eventPages" answers, Searching until
// the last. GetRecordingInformation answers one recording. Replay: GetReplayUri answers "replayUri" for the listed
// transports.
namespace OnvifFake {

namespace {

const char* const kSchemaNamespace = "http://www.onvif.org/ver10/schema";

// Widened before the multiplication so that a narrow time_t cannot overflow. 5 s and 250000 us
// give 5250; what is below a millisecond is cut off.
long long milliseconds(const timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000;
}

// The namespace the request declares for the prefix of a topic expression ("undeclared" when none): the expression
// is text, so only the envelope's declarations give its prefix a meaning.
std::string declaredNamespace(soap* s, const std::string& expression) {
    // The prefix is what stands before the first colon; an expression without one needs no lookup.
    const std::size_t colon = expression.find(':');
    if (colon == std::string::npos)
        return "unprefixed";
    // A plain text search in the request as received: for prefix "a" it looks for xmlns:a=" and
    // takes what follows up to the next quote. The first such declaration in the text wins,
    // whichever element carries it.
    const std::string& request = connectionOf(s)->received;
    const std::string declaration = "xmlns:" + expression.substr(0, colon) + "=\"";
    const std::size_t at = request.find(declaration);
    if (at == std::string::npos)
        return "undeclared";
    const std::size_t begin = at + declaration.size();
    return request.substr(begin, request.find('"', begin) - begin);
}

// Builds the message of one history event as a DOM tree in the soap context. UtcTime is a fixed
// value; the event's own time travels in the Time field that historyResult fills.
soap_dom_element* historyMessage(soap* s, const HistoryEvent& e) {
    soap_dom_element* message = soap_elt_new(s, kSchemaNamespace, "Message");
    soap_att_text(soap_att(message, nullptr, "UtcTime"), "2026-01-01T00:00:00Z");
    // soap_elt looks up the Source or Data child and adds it if missing, so the item lands under
    // the right parent. The attributes are created without a namespace.
    const auto item = [&](const char* list, const char* name, const std::string& value) {
        soap_dom_element* parent = soap_elt(message, kSchemaNamespace, list);
        soap_dom_element* i = soap_elt_new(s, kSchemaNamespace, "SimpleItem");
        soap_att_text(soap_att(i, nullptr, "Name"), name);
        soap_att_text(soap_att(i, nullptr, "Value"), value.c_str());
        soap_add_elt(parent, i);
    };
    if (e.source)
        item("Source", "Track", e.track);
    // A Data item is written in both cases. An event without a value carries State "unknown" in
    // place of IsDataPresent, so a client sees a message that does not tell whether data is
    // present.
    if (!e.value.empty())
        item("Data", "IsDataPresent", e.value);
    else
        item("Data", "State", "unknown");
    return message;
}

// The inverse of milliseconds(): a history time of 5250 becomes 5 s and 250000 us.
tt__FindEventResult* historyResult(soap* s, const HistoryEvent& e) {
    auto* r = soap_new_tt__FindEventResult(s);
    r->RecordingToken = e.recording;
    r->TrackToken = e.track;
    r->Time.tv_sec = static_cast<time_t>(e.time / 1000);
    r->Time.tv_usec = static_cast<suseconds_t>((e.time % 1000) * 1000);
    r->Event = soap_new_wsnt__NotificationMessageHolderType(s);
    // An event with an empty topic gets no Topic element at all, not an empty one.
    if (!e.topic.empty()) {
        r->Event->wsnt__Topic = soap_new_wsnt__TopicExpressionType(s);
        r->Event->wsnt__Topic->Dialect = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
        r->Event->wsnt__Topic->__mixed = soap_strdup(s, e.topic.c_str());
    }
    r->Event->Message = soap_new__wsnt__NotificationMessageHolderType_Message(s);
    // __any holds its elements by value, so the root node is copied into it.
    r->Event->Message->__any.push_back(*historyMessage(s, e));
    r->StartStateEvent = false;
    return r;
}

} // namespace

} // namespace OnvifFake

// Checks the request, records it as a command for the test to look at, then opens the search. A
// refused request records no command here and leaves the current search as it was.
SOAP_FMAC5 int SOAP_FMAC6 __tse__FindEvents(struct soap* s, _tse__FindEvents* q, _tse__FindEventsResponse& r) {
    if (int rc = authorize(s, "search", "FindEvents"))
        return rc;
    // Both pointers are followed without further checks below, so this test must come first.
    if (!q || !q->Scope || !q->SearchFilter)
        return invalidArg(s, "ter:InvalidArgs", "Scope and SearchFilter are required");
    Command c;
    c.operation = "search/FindEvents";
    c.texts["start"] = std::to_string(milliseconds(q->StartPoint));
    c.texts["end"] = q->EndPoint ? std::to_string(milliseconds(*q->EndPoint)) : std::string("none");
    std::string recordings, topics;
    for (const std::string& token : q->Scope->IncludedRecordings)
        recordings += (recordings.empty() ? "" : ",") + token;
    std::string topicNamespaces;
    // Topics and namespaces grow in step, so the nth namespace belongs to the nth topic. A topic
    // without text counts as an empty expression and yields "unprefixed".
    for (const wsnt__TopicExpressionType* topic : q->SearchFilter->wsnt__TopicExpression)
        if (topic) {
            const std::string expression = topic->__mixed ? topic->__mixed : "";
            topics += (topics.empty() ? "" : ",") + topic->Dialect + " " + expression;
            topicNamespaces += (topicNamespaces.empty() ? "" : ",") + declaredNamespace(s, expression);
        }
    c.token = recordings;
    c.texts["recordings"] = recordings;
    c.texts["topics"] = topics;
    c.texts["topicNamespaces"] = topicNamespaces;
    c.texts["includeStartState"] = q->IncludeStartState ? "true" : "false";
    c.texts["maxMatches"] = q->MaxMatches ? std::to_string(*q->MaxMatches) : std::string("none");
    c.texts["keepAlive"] = q->KeepAliveTime;
    // "yes" when the request also narrows the search by sources or by a recording filter, that is,
    // by more than recording tokens.
    c.texts["otherScope"] = q->Scope->IncludedSources.empty() && !q->Scope->RecordingInformationFilter ? "no" : "yes";
    recordCommand(s, std::move(c));
    FakeDevice::Impl* d = deviceOf(s);
    // Event searches have their own counter and page position, so one can run beside a recording
    // search without disturbing it.
    r.SearchToken = "EventSearch" + std::to_string(++d->eventSearches);
    d->eventPagesServed = 0;
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tse__GetEventSearchResults(struct soap* s, _tse__GetEventSearchResults* q,
                                                       _tse__GetEventSearchResultsResponse& r) {
    if (int rc = authorize(s, "search", "GetEventSearchResults"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    if (!q || !d->eventSearches || q->SearchToken != "EventSearch" + std::to_string(d->eventSearches))
        return invalidArg(s, "ter:InvalidToken", "No such search session");
    connectionOf(s)->current.detail = q->WaitTime ? *q->WaitTime : std::string();
    const std::vector<HistoryEvent>& all = d->world.recordingHistory;
    const int pages = d->world.eventPages;
    const int page = std::min(d->eventPagesServed, pages - 1);
    const size_t n = all.size();
    r.ResultList = soap_new_tt__FindEventResultList(s);
    // The same split as for recordings: 3 events on 2 pages give index 0 first, then 1 and 2. Once
    // every page is served the list stays empty.
    if (d->eventPagesServed < pages)
        for (size_t i = n * page / pages; i < n * (page + 1) / pages; ++i)
            r.ResultList->Result.push_back(historyResult(s, all[i]));
    ++d->eventPagesServed;
    r.ResultList->SearchState = d->eventPagesServed >= pages ? tt__SearchState__Completed : tt__SearchState__Searching;
    return SOAP_OK;
}

// The first recording with the token answers. A null request matches none and ends in the same
// fault as an unknown token.
SOAP_FMAC5 int SOAP_FMAC6 __tse__GetRecordingInformation(struct soap* s, _tse__GetRecordingInformation* q,
                                                         _tse__GetRecordingInformationResponse& r) {
    if (int rc = authorize(s, "search", "GetRecordingInformation"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    for (const Recording& recording : d->world.recordings)
        if (q && recording.token == q->RecordingToken) {
            r.RecordingInformation = information(s, recording);
            return SOAP_OK;
        }
    return invalidArg(s, "ter:NoRecording", "No such recording");
}

SOAP_FMAC5 int SOAP_FMAC6 __trp__GetReplayUri(struct soap* s, _trp__GetReplayUri* q, _trp__GetReplayUriResponse& r) {
    if (int rc = authorize(s, "replay", "GetReplayUri"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    if (!q || !q->StreamSetup || !q->StreamSetup->Transport)
        return invalidArg(s, "ter:InvalidStreamSetup", "StreamSetup is required");
    // A protocol that is neither RTSP nor UDP becomes "other", which the world reader does not
    // admit in replayTransports, so such a request is refused below.
    const std::string transport = q->StreamSetup->Transport->Protocol == tt__TransportProtocol__RTSP  ? "RTSP"
                                  : q->StreamSetup->Transport->Protocol == tt__TransportProtocol__UDP ? "UDP"
                                                                                                      : "other";
    // Noted before the transport is judged, so a refused request leaves its transport and token
    // here too.
    connectionOf(s)->current.detail = transport + " " + q->RecordingToken;
    const auto& allowed = d->world.replayTransports;
    // An empty replayUri refuses every transport, with the same fault as one that is not listed.
    if (d->world.replayUri.empty() || std::find(allowed.begin(), allowed.end(), transport) == allowed.end())
        return invalidArg(s, "ter:InvalidStreamSetup", "Transport not supported");
    std::string uri = d->world.replayUri;
    const std::string marker = "{recording}";
    // Fills in every marker, not just the first: "play/{recording}?id={recording}" for token Rec1
    // becomes "play/Rec1?id=Rec1".
    for (size_t at = uri.find(marker); at != std::string::npos; at = uri.find(marker))
        uri.replace(at, marker.size(), q->RecordingToken);
    r.Uri = uri;
    return SOAP_OK;
}
