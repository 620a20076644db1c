/*
 * Fetches the list of a device's recordings by opening a search session and polling it on a timer,
 * gathering the items in one shared list. The object owns itself: the queued step or pending wait
 * holds the reference that keeps it alive. A step that returns without arming the timer ends the
 * enumeration, whether it succeeded or failed. The destructor then posts the callback with m_error
 * and the list, so each ending step has to set m_error before it returns.
 */
#include "onvif/RecordingsEnumerator.h"

#include <utility>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "TimeStamp.h"
#include "onvif/ModuleLog.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

// The device is asked to keep the session for ten seconds between requests, so the poll delay must
// stay clearly shorter.
const char* const KEEP_ALIVE = "PT10S";
const char* const WAIT_TIME = "PT1S";

// Types without a case of their own are reported as OTHER, so a track of such a type stays in the
// list.
QRN8::GDRV::Storage::TTrackMediaType mediaType(tt__TrackType type) {
    switch (type) {
    case tt__TrackType__Video:
        return QRN8::GDRV::Storage::TRACK_MEDIA_VIDEO;
    case tt__TrackType__Audio:
        return QRN8::GDRV::Storage::TRACK_MEDIA_AUDIO;
    case tt__TrackType__Metadata:
        return QRN8::GDRV::Storage::TRACK_MEDIA_METADATA;
    default:
        return QRN8::GDRV::Storage::TRACK_MEDIA_OTHER;
    }
}

} // namespace

// The list is created here, so the callback receives a list, possibly empty, even when the first
// request fails.
RecordingsEnumerator::RecordingsEnumerator(boost::asio::io_context& ioContext,
                                           const QRN8::asio::ConnectionInfoPtr& connectionInfo,
                                           const std::string& searchAddress, DigestSession* digestSession,
                                           RecordingsCallback callback, std::chrono::milliseconds pollDelay)
    : m_ioContext(ioContext), m_connectionInfo(connectionInfo), m_searchAddress(searchAddress),
      m_callback(std::move(callback)), m_timer(ioContext), m_recordings(boost::make_shared<RecordingList>()),
      m_error(0, boost::system::system_category()), m_digestSession(digestSession), m_pollDelay(pollDelay) {}

// Returns before anything is sent; results come only through the callback. The I/O context is held
// by reference and the digest session by plain pointer, so both must outlive the enumeration.
void RecordingsEnumerator::create(boost::asio::io_context& ioContext,
                                  const QRN8::asio::ConnectionInfoPtr& connectionInfo, const std::string& searchAddress,
                                  DigestSession* digestSession, RecordingsCallback callback,
                                  std::chrono::milliseconds pollDelay) {
    // The shared pointer has to own the object before scheduleResponse can call shared_from_this,
    // which is why the first request is posted from here and not made in the constructor.
    boost::shared_ptr<RecordingsEnumerator> self(new RecordingsEnumerator(
        ioContext, connectionInfo, searchAddress, digestSession, std::move(callback), pollDelay));
    boost::asio::post(ioContext, [self] { self->sendFindRecordingRequest(); });
}

RecordingsEnumerator::~RecordingsEnumerator() {
    // The lambda copies the members because the object is gone by the time it runs. Posting also
    // keeps an exception of the callback from leaving the destructor. With an empty callback
    // nothing is posted.
    if (m_callback)
        boost::asio::post(m_ioContext,
                          [callback = m_callback, error = m_error, list = m_recordings] { callback(error, list); });
}

// Optional parts of the item may be absent: without a Source the name is empty, and a missing
// earliest or latest time leaves that end of the range at 0. Null track entries are skipped.
boost::shared_ptr<QRN8::Utility::RecordingInfo>
RecordingsEnumerator::toRecordingInfo(const tt__RecordingInformation& item) {
    auto info = boost::make_shared<QRN8::Utility::RecordingInfo>();
    info->setId(item.RecordingToken);
    info->setName(item.Source ? item.Source->Description : std::string());
    QRN8::GDRV::DateTimeRange range{0, 0};
    if (item.EarliestRecording)
        range.start = QRN8::Utility::timeStamp(*item.EarliestRecording);
    if (item.LatestRecording)
        range.end = QRN8::Utility::timeStamp(*item.LatestRecording);
    info->setTimeRange(range);
    for (const tt__TrackInformation* track : item.Track)
        if (track)
            info->addTrack(
                QRN8::Utility::TrackInfo(track->TrackToken, track->Description, mediaType(track->TrackType)));
    return info;
}

void RecordingsEnumerator::sendFindRecordingRequest() {
    try {
        SearchBinding binding(m_searchAddress, m_connectionInfo, SoapWrapper::Logger(this, moduleLogger()),
                              m_digestSession);
        // Left empty, so that no source, recording or filter narrows the search.
        tt__SearchScope scope;
        _tse__FindRecordings request;
        request.Scope = &scope;
        request.KeepAliveTime = KEEP_ALIVE;
        _tse__FindRecordingsResponse response;
        if (binding.FindRecordings(&request, response) != SOAP_OK) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR,
                        "OnvifUtil::RecordingsEnumerator::sendFindRecordingRequest")
                << "OnvifUtil"
                << "Could not init search session: " << SoapFault(binding.soap());
            // No timer is armed on this path, so the reference held by the posted lambda is the
            // last one and the callback goes out with this error.
            m_error = makeErrorCode(binding.soap());
            return;
        }
        m_searchToken = response.SearchToken;
        scheduleResponse();
    } catch (const boost::system::system_error& e) {
        // This catch must stand before the one for std::exception, from which system_error
        // derives; otherwise the specific code would be lost and the host would get ERR_INTERNAL.
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::RecordingsEnumerator::sendFindRecordingRequest")
            << "OnvifUtil"
            << ": boost::system::system_error text:" << e.what();
        m_error = e.code();
    } catch (const std::exception& e) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::RecordingsEnumerator::sendFindRecordingRequest")
            << "OnvifUtil"
            << ": std::exception text:" << e.what();
        m_error = QRN8::Utility::makeErrorCode(QRN8::ERR_INTERNAL);
    }
}

void RecordingsEnumerator::scheduleResponse() {
    m_timer.expires_after(m_pollDelay);
    // Once the calling step has returned, the pointer captured here is what keeps the enumerator
    // alive. Capturing plain this would let it be destroyed, and the callback sent, before the
    // first results.
    m_timer.async_wait(
        [self = shared_from_this()](const boost::system::error_code& error) { self->getResponse(error); });
}

void RecordingsEnumerator::getResponse(const boost::system::error_code& error) {
    if (error) {
        // A failed wait ends the enumeration; recordings from earlier polls still reach the
        // callback together with the error.
        m_error = error;
        return;
    }
    try {
        SearchBinding binding(m_searchAddress, m_connectionInfo, SoapWrapper::Logger(this, moduleLogger()),
                              m_digestSession);
        _tse__GetRecordingSearchResults request;
        request.SearchToken = m_searchToken;
        std::string waitTime = WAIT_TIME;
        request.WaitTime = &waitTime;
        _tse__GetRecordingSearchResultsResponse response;
        if (binding.GetRecordingSearchResults(&request, response) != SOAP_OK) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::RecordingsEnumerator::getResponse")
                << "OnvifUtil"
                << "GetRecordingSearchResults failed: " << SoapFault(binding.soap());
            m_error = makeErrorCode(binding.soap());
            return;
        }
        if (!response.ResultList) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::RecordingsEnumerator::getResponse")
                << "OnvifUtil"
                << "GetRecordingSearchResults failed: Can't parse device response.";
            // The same code that RecordingSearch reports for an answer without a result list.
            m_error = QRN8::Utility::makeErrorCode(512);
            return;
        }
        // Each poll adds its items to those already gathered. This comes before the state check
        // because the completing answer can bring items too.
        for (const tt__RecordingInformation* item : response.ResultList->RecordingInformation)
            if (item)
                m_recordings->push_back(toRecordingInfo(*item));
        if (response.ResultList->SearchState == tt__SearchState__Completed) {
            m_error = QRN8::Utility::makeErrorCode(QRN8::ERR_OK);
            return;
        }
        // Any state other than Completed leads to another poll with the same search token.
        scheduleResponse();
    } catch (const boost::system::system_error& e) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::RecordingsEnumerator::getResponse")
            << "OnvifUtil"
            << ": boost::system::system_error text:" << e.what();
        // Recordings added before the exception stay in the list that the callback receives.
        m_error = e.code();
    } catch (const std::exception& e) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::RecordingsEnumerator::getResponse")
            << "OnvifUtil"
            << ": std::exception text:" << e.what();
        m_error = QRN8::Utility::makeErrorCode(QRN8::ERR_INTERNAL);
    }
}

} // namespace OnvifUtil
