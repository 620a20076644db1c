// The list of a device's recordings: one FindRecordings over all of them, then GetRecordingSearchResults every
// half second until the device reports the search complete. Every step runs on the device's I/O context and holds
// the enumerator by a shared pointer; the callback goes out, posted, once the last step has let it go.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "ConnectionInfo.h"
#include "RecordingRecords.h"

class tt__RecordingInformation;

namespace OnvifUtil {

class DigestSession;

using RecordingList = std::vector<boost::shared_ptr<QRN8::Utility::RecordingInfo>>;
using RecordingsCallback =
    boost::function<void(const boost::system::error_code&, const boost::shared_ptr<RecordingList>&)>;

class RecordingsEnumerator : public boost::enable_shared_from_this<RecordingsEnumerator> {
public:
    // The poll delay is a parameter so tests need not wait the device's half second.
    static void create(boost::asio::io_context& ioContext, const QRN8::asio::ConnectionInfoPtr& connectionInfo,
                       const std::string& searchAddress, DigestSession* digestSession, RecordingsCallback callback,
                       std::chrono::milliseconds pollDelay = std::chrono::milliseconds(500));
    ~RecordingsEnumerator();
    RecordingsEnumerator(const RecordingsEnumerator&) = delete;
    RecordingsEnumerator& operator=(const RecordingsEnumerator&) = delete;

    // One search result item as the host sees it.
    static boost::shared_ptr<QRN8::Utility::RecordingInfo> toRecordingInfo(const tt__RecordingInformation& item);

private:
    RecordingsEnumerator(boost::asio::io_context& ioContext, const QRN8::asio::ConnectionInfoPtr& connectionInfo,
                         const std::string& searchAddress, DigestSession* digestSession, RecordingsCallback callback,
                         std::chrono::milliseconds pollDelay);
    void sendFindRecordingRequest();
    void scheduleResponse();
    void getResponse(const boost::system::error_code& error);

    boost::asio::io_context& m_ioContext;
    QRN8::asio::ConnectionInfoPtr m_connectionInfo;
    std::string m_searchAddress;
    RecordingsCallback m_callback;
    std::string m_searchToken;
    boost::asio::steady_timer m_timer;
    boost::shared_ptr<RecordingList> m_recordings;
    boost::system::error_code m_error;
    DigestSession* m_digestSession;
    std::chrono::milliseconds m_pollDelay;
};

} // namespace OnvifUtil
