/*
 * Collects one recording's data-present changes from an ONVIF event search and hands them to the
 * host as time ranges per track. FindRecordings stores the handler and posts sendFindRequest,
 * which opens a search session on the device and arms a timer; getResponse then fetches one batch
 * per tick, and processRecordingEvent files the usable events by track. A search that completes,
 * fails or is cancelled while its owner is alive ends in makeRecordingRanges, which reports the
 * ranges gathered so far and then calls Finished. The SOAP calls are synchronous, so each one
 * occupies the device's I/O context until it returns.
 */
#include "onvif/RecordingSearch.h"

#include <algorithm>
#include <atomic>
#include <locale>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "RecordingRecords.h"
#include "TimeStamp.h"
#include "onvif/DeviceBase.h"
#include "onvif/ModuleLog.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

extern SOAP_NMAC struct Namespace namespaces[];

namespace OnvifUtil {

namespace {

const char* const TOPIC_PREFIX = "tns1";
const char* const TOPIC_NAMESPACE = "http://www.onvif.org/ver10/topics";
// Serves twice: as the filter text sent with FindEvents and as the exact text, prefix included,
// that processRecordingEvent expects on an event.
const char* const TOPIC = "tns1:RecordingHistory/Track/State";
const char* const CONCRETE_SET = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
// Ten seconds, as an xsd:duration, for which the device is asked to keep an idle session. The poll
// delay has to stay well below it, or the search token can expire between two polls.
const char* const SEARCH_KEEP_ALIVE = "PT10S";
// How long the device may hold back an answer while it has no results; a longer wait would hold up
// the other work of the I/O context as well.
const char* const SEARCH_WAIT_TIME = "PT1S";
const std::uint64_t EARLIEST_SEARCH = 978307200000ULL; // 2001-01-01T00:00:00Z
const long SEARCH_CANCELLED = 12;
const long PARSE_FAILED = 512;

QRN8::ILogger* searchLogger() {
    return moduleLogger();
}

// An xsd:boolean after lower-casing, or nothing.
bool readBoolean(std::string text, bool& value) {
    // The classic locale keeps the outcome independent of the host's global locale. "True" and "1"
    // give true and "FALSE" gives false; "yes", an empty text or one with blanks around it is
    // refused and leaves value untouched.
    const std::locale& classic = std::locale::classic();
    for (char& c : text)
        c = std::tolower(c, classic);
    if (text == "true" || text == "1")
        value = true;
    else if (text == "false" || text == "0")
        value = false;
    else
        return false;
    return true;
}

// The process's namespace table and the topic prefix: the topic expression is text, so its prefix is declared only
// when the table names it and the canonical output is told to include it.
const Namespace* topicNamespaces() {
    // Built once on first use and not changed afterwards, because the soap context keeps the
    // pointer and not a copy. The loop stops at the null id that closes gSOAP's table; the topic
    // prefix follows the copied entries, and a new null entry has to close the result, since gSOAP
    // finds the end of a table by it.
    static const std::vector<Namespace> table = [] {
        std::vector<Namespace> all;
        for (const Namespace* entry = namespaces; entry->id; ++entry)
            all.push_back(*entry);
        all.push_back({TOPIC_PREFIX, TOPIC_NAMESPACE, nullptr, nullptr});
        all.push_back({nullptr, nullptr, nullptr, nullptr});
        return all;
    }();
    return table.data();
}

} // namespace

// The set's order by time matters here, not the order of arrival. With now = 12000, the changes
// (data, 1000), (no data, 5000), (data, 9000) give [1000, 5000] and [9000, 12000]. A change
// without data that comes first has no range to end and is dropped.
std::vector<QRN8::GDRV::DateTimeRange> rangesOf(const std::set<TrackStateChange>& changes, std::uint64_t now) {
    std::vector<QRN8::GDRV::DateTimeRange> ranges;
    for (const TrackStateChange& change : changes) {
        if (change.dataPresent)
            ranges.push_back({change.time, now});
        else if (!ranges.empty())
            ranges.back().end = change.time;
    }
    return ranges;
}

// Splits milliseconds since 1970 into seconds and microseconds: 1700000000123 becomes 1700000000 s
// and 123000 us. A stamp of 0 is raised to the lower limit and becomes 978307200 s and 0 us.
struct timeval searchTime(std::uint64_t stamp) {
    stamp = std::max(stamp, EARLIEST_SEARCH);
    struct timeval tv {};
    tv.tv_sec = static_cast<time_t>(stamp / 1000);
    tv.tv_usec = static_cast<suseconds_t>((stamp % 1000) * 1000);
    return tv;
}

struct RecordingSearch::State : std::enable_shared_from_this<State> {
    State(const std::string& token, ConnectionPolicyBase& device, QRN8::IContract* sender,
          std::chrono::milliseconds pollDelay)
        : token(token), device(device), sender(sender), pollDelay(pollDelay), timer(device.service()) {}

    void sendFindRequest(QRN8::GDRV::DateTimeRange range);
    void schedulePoll();
    void getResponse(const boost::system::error_code& error);
    void processRecordingEvent(const tt__FindEventResult* result);
    void reject(const char* text, const std::string& topic);
    void makeRecordingRanges(long code);
    // The answer can be outdated as soon as the lock is released. It only spares a dead search its
    // next request; makeRecordingRanges checks again under the lock before it touches the handler.
    bool alive() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        return living;
    }
    // The end of a request step's exceptions, as the search reports them.
    void failed(const char* function, const std::exception& e);

    const std::string token;
    // Held by reference, so the device and its I/O context must outlive the search and any step
    // still running for it.
    ConnectionPolicyBase& device;
    // The owning RecordingSearch, not kept alive by this pointer; it is passed to the handler only
    // after living was checked under the lock.
    QRN8::IContract* const sender;
    const std::chrono::milliseconds pollDelay;

    // The handler marks a running search; it, the liveness and every handler call are under this lock, which a
    // handler may take again (a new search or Destroy from within Finished).
    std::recursive_mutex lock;
    bool living = true;
    QRN8::GDRV::IRecordingSearchHandler* handler = nullptr;

    // 1 before the first search and after a cancel, 0 once a search is started. Atomic because the
    // device thread reads it without taking the lock.
    std::atomic<std::int32_t> cancelRequested{1};

    // Device thread only.
    std::string searchToken;
    boost::asio::steady_timer timer;
    std::map<std::string, std::set<TrackStateChange>> eventsByTrack;
    // Carries on from one search to the next; an accepted event sets it back.
    std::int32_t rejectedEvents = 1;
};

RecordingSearch::RecordingSearch(const std::string& recordingToken, ConnectionPolicyBase& device,
                                 std::chrono::milliseconds pollDelay)
    : state_(std::make_shared<State>(recordingToken, device, this, pollDelay)) {}

RecordingSearch::~RecordingSearch() {
    {
        // Waits for a handler call in progress on another thread. Once the lock is released again
        // no further call is made, so the handler may go away after Destroy.
        std::lock_guard<std::recursive_mutex> guard(state_->lock);
        state_->living = false;
        state_->handler = nullptr;
    }
    // Aborts a pending wait so that it gives up its hold on the state now and not at the end of
    // the poll delay.
    boost::asio::post(state_->device.service(), [state = state_] { state->timer.cancel(); });
}

const void* RecordingSearch::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<
        QRN8::ContractsAs<QRN8::GDRV::IRecordingSearch, QRN8::IContract, QRN8::GDRV::IRecordingSearch>>(this, typeName);
}

void RecordingSearch::Destroy() {
    // The object must come from new, and the caller must not use it after this call.
    delete this;
}

void RecordingSearch::FindRecordings(const QRN8::GDRV::DateTimeRange* range,
                                     QRN8::GDRV::IRecordingSearchHandler* handler) {
    if (!handler)
        return;
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    if (state_->handler) {
        // One search at a time: the new handler is refused here, within the call, and the running
        // search goes on undisturbed.
        handler->Finished(this, QRN8::ERR_INVALID_STATE);
        return;
    }
    state_->handler = handler;
    std::int32_t expected = 1;
    // Clears a cancel left from earlier. This has to precede the post, or the device thread could
    // still see the old 1 and end the new search as cancelled. After a search that was not
    // cancelled the flag is already 0 and the exchange changes nothing.
    state_->cancelRequested.compare_exchange_strong(expected, 0);
    // Taken by value because the request is built later on the device thread, when the caller's
    // range may be gone.
    const QRN8::GDRV::DateTimeRange copy = range ? *range : QRN8::GDRV::DateTimeRange{0, 0};
    boost::asio::post(state_->device.service(), [state = state_, copy] { state->sendFindRequest(copy); });
}

// Does not call the handler itself; Finished comes later from the device thread. With no search
// running, the flag stays 1 until the next FindRecordings.
void RecordingSearch::CancelSearch() {
    std::int32_t expected = 0;
    state_->cancelRequested.compare_exchange_strong(expected, 1);
    // The device thread may be re-arming the timer; cancel it there.
    boost::asio::post(state_->device.service(), [state = state_] { state->timer.cancel(); });
}

void RecordingSearch::State::failed(const char* function, const std::exception& e) {
    // Tested first because a system_error carries a code that can be translated for the host;
    // other exceptions have only a text and become ERR_INTERNAL.
    if (const auto* system = dynamic_cast<const boost::system::system_error*>(&e)) {
        QRN8_LOG_AS(searchLogger(), QRN8::LOG_LEVEL_ERROR, function)
            << "OnvifUtil"
            << ": boost::system::system_error text:" << system->what();
        makeRecordingRanges(QRN8::Utility::translateSystemError(system->code()));
        return;
    }
    QRN8_LOG_AS(searchLogger(), QRN8::LOG_LEVEL_ERROR, function) << "OnvifUtil"
                                                                 << ": std::exception text:" << e.what();
    makeRecordingRanges(QRN8::ERR_INTERNAL);
}

void RecordingSearch::State::sendFindRequest(QRN8::GDRV::DateTimeRange range) {
    static const char* const function = "OnvifUtil::RecordingSearch::sendFindRequest";
    if (!alive())
        return;
    try {
        SearchBinding binding(device.serviceAddresses().search.address, device.getConnectionInfo(), device.soapLogger(),
                              &device.digestSession());
        soap_set_namespaces(binding.soap(), topicNamespaces());
        binding.soap()->c14ninclude = TOPIC_PREFIX;
        wsnt__TopicExpressionType topic;
        topic.Dialect = CONCRETE_SET;
        std::string topicText = TOPIC;
        // gSOAP wants a mutable char pointer, hence the local string. It and the other locals the
        // request points to must stay in scope until FindEvents has returned.
        topic.__mixed = &topicText[0];
        tt__EventFilter filter;
        filter.wsnt__TopicExpression.push_back(&topic);
        tt__SearchScope scope;
        scope.IncludedRecordings.push_back(token);
        _tse__FindEvents request;
        request.StartPoint = searchTime(range.start);
        struct timeval end = searchTime(range.end);
        request.EndPoint = &end;
        request.Scope = &scope;
        request.SearchFilter = &filter;
        request.IncludeStartState = false;
        request.KeepAliveTime = SEARCH_KEEP_ALIVE;
        _tse__FindEventsResponse response;
        if (binding.FindEvents(&request, response) != SOAP_OK) {
            QRN8_LOG_AS(searchLogger(), QRN8::LOG_LEVEL_ERROR, function)
                << "OnvifUtil"
                << " Could not init search session: " << SoapFault(binding.soap());
            makeRecordingRanges(QRN8::ERR_INTERNAL);
            return;
        }
        searchToken = response.SearchToken;
        schedulePoll();
    } catch (const std::exception& e) {
        failed(function, e);
    }
}

void RecordingSearch::State::schedulePoll() {
    // Catches a cancel that arrived during the SOAP call just made. One that arrives after this
    // check is caught by the timer cancel that CancelSearch posts.
    if (cancelRequested.load() != 0) {
        makeRecordingRanges(SEARCH_CANCELLED);
        return;
    }
    timer.expires_after(pollDelay);
    // The captured pointer keeps the state, and with it the timer, alive until the wait completes,
    // even if the owner is destroyed meanwhile.
    timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) { self->getResponse(error); });
}

void RecordingSearch::State::getResponse(const boost::system::error_code& error) {
    static const char* const function = "OnvifUtil::RecordingSearch::getResponse";
    if (!alive())
        return;
    // Both conditions are needed: a cancel usually aborts the wait, but if the timer had already
    // expired the handler arrives without an error and only the flag tells. The flag also wins
    // over the abort error, so the host sees the cancel code.
    if (error || cancelRequested.load() != 0) {
        makeRecordingRanges(cancelRequested.load() != 0 ? SEARCH_CANCELLED
                                                        : QRN8::Utility::translateSystemError(error));
        return;
    }
    try {
        SearchBinding binding(device.serviceAddresses().search.address, device.getConnectionInfo(), device.soapLogger(),
                              &device.digestSession());
        // The notification's any-typed message is decoded into the typed tt:Message.
        soap_set_imode(binding.soap(), SOAP_DOM_NODE);
        _tse__GetEventSearchResults request;
        request.SearchToken = searchToken;
        std::string waitTime = SEARCH_WAIT_TIME;
        request.WaitTime = &waitTime;
        _tse__GetEventSearchResultsResponse response;
        if (binding.GetEventSearchResults(&request, response) != SOAP_OK) {
            QRN8_LOG_AS(searchLogger(), QRN8::LOG_LEVEL_ERROR, function)
                << "OnvifUtil"
                << "GetRecordingSearchResults failed: " << SoapFault(binding.soap());
            makeRecordingRanges(QRN8::Utility::translateSystemError(makeErrorCode(binding.soap())));
            return;
        }
        if (!response.ResultList) {
            QRN8_LOG_AS(searchLogger(), QRN8::LOG_LEVEL_ERROR, function)
                << "OnvifUtil"
                << "GetRecordingSearchResults failed: Can't parse device response.";
            makeRecordingRanges(PARSE_FAILED);
            return;
        }
        // Handled before the state is looked at, because the answer that says Completed can still
        // carry results. What is kept is copied, as the response's data goes away with the
        // binding.
        for (const tt__FindEventResult* result : response.ResultList->Result)
            processRecordingEvent(result);
        if (response.ResultList->SearchState == tt__SearchState__Completed)
            makeRecordingRanges(QRN8::ERR_OK);
        else
            schedulePoll();
    } catch (const std::exception& e) {
        failed(function, e);
    }
}

void RecordingSearch::State::processRecordingEvent(const tt__FindEventResult* result) {
    if (!result)
        return;
    if (result->RecordingToken != token) {
        QRN8_LOG_AS(searchLogger(), QRN8::LOG_LEVEL_WARNING, "OnvifUtil::RecordingSearch::processRecordingEvent")
            << "OnvifUtil"
            << ": Dropping recording event with wrong recording id. Expected recording id = '" << token
            << "' event recording id='" << result->RecordingToken << "'.";
        return;
    }
    const wsnt__NotificationMessageHolderType* event = result->Event;
    if (!event || !event->Message || event->Message->__any.empty())
        return;
    const xsd__anyType& content = event->Message->__any.front();
    // The type tag is what makes the cast below valid: node is an untyped pointer, and only
    // content decoded as tt:Message may be read as one.
    if (content.type != SOAP_TYPE__tt__Message || !content.node)
        return;
    const auto* message = static_cast<const _tt__Message*>(content.node);
    if (!message->Source || !message->Data || message->Data->SimpleItem.empty())
        return;
    // No topic to compare: ignored like an undecoded message.
    if (!event->wsnt__Topic || !event->wsnt__Topic->__mixed)
        return;
    const std::string topic = event->wsnt__Topic->__mixed;
    if (topic != TOPIC) {
        reject(": ignoring irrelevant event with topic : ", topic);
        return;
    }
    const auto item = std::find_if(message->Data->SimpleItem.begin(), message->Data->SimpleItem.end(),
                                   [](const _tt__ItemList_SimpleItem* i) { return i && i->Name == "IsDataPresent"; });
    bool present = false;
    // The order of the two tests matters, since the end iterator must not be dereferenced. The
    // item name is compared with its case, the value without it.
    if (item == message->Data->SimpleItem.end() || !readBoolean((*item)->Value, present)) {
        reject(" Could not find isDataPresent field for event: ", topic);
        return;
    }
    rejectedEvents = 0;
    // A second change of the same track at the same time is ignored by the set, whatever its flag,
    // so the first to arrive stays. Results repeated by a later poll therefore do no harm.
    eventsByTrack[result->TrackToken].insert({present, QRN8::Utility::timeStamp(result->Time)});
}

void RecordingSearch::State::reject(const char* text, const std::string& topic) {
    static const char* const function = "OnvifUtil::RecordingSearch::processRecordingEvent";
    // Keeps a device that sends many unusable events from flooding the log: counts 1, 101, 201 and
    // so on are warnings, those between go to the debug level.
    if (rejectedEvents % 100 == 1)
        QRN8_LOG_AS(searchLogger(), QRN8::LOG_LEVEL_WARNING, function) << "OnvifUtil" << text << topic;
    else
        QRN8_LOG_AS(searchLogger(), QRN8::LOG_LEVEL_DEBUG, function)
            << "OnvifUtil" << text << topic << ", this error occure " << rejectedEvents << " in a row";
    ++rejectedEvents;
}

void RecordingSearch::State::makeRecordingRanges(long code) {
    std::map<std::string, std::set<TrackStateChange>> events;
    // Emptied before the handler is called, so a new search starts without old events, and an
    // exception thrown by the handler cannot make failed() report the same ranges twice.
    events.swap(eventsByTrack);
    searchToken.clear();
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const auto& track : events)
        for (const QRN8::GDRV::DateTimeRange& range : rangesOf(track.second, QRN8::Utility::timeStamp())) {
            // Repeated for each range because the handler may destroy the search from within
            // RecordingRangeFound; the recursive lock lets that happen on this thread.
            if (!living || !handler)
                return;
            // A local object: the pointer given to the handler is valid only during the call.
            QRN8::Utility::RecordingRange found(token, 0, {QRN8::Utility::TrackRange(track.first, range)});
            handler->RecordingRangeFound(sender, &found);
        }
    if (!living || !handler)
        return;
    // Cleared before Finished, so a search started from within Finished keeps its handler.
    QRN8::GDRV::IRecordingSearchHandler* done = handler;
    handler = nullptr;
    done->Finished(sender, code);
}

} // namespace OnvifUtil
