// The driver side of a brand camera's metadata track: while a detector is registered it keeps one RTSP session
// of the "application" track of a video source's main profile open, restarts it after every end or failure, and
// hands every parsed record to the detector filed under the record's "detectorId".
//
// Threading: everything runs on the device thread, the thread that made the receiver; calls from any other thread
// are refused. Timer waits and session completions hold a weak pointer, so none reaches a destroyed receiver.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/deadline_timer.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/thread.hpp>

#include "DynamicStreamFilter.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {
class RTSPClient;
namespace SDP {
struct MediaTrack;
} // namespace SDP
} // namespace Utility
} // namespace QRN8

namespace OnvifUtil {
class ConnectionPolicyBase;
} // namespace OnvifUtil

namespace Norvane {

class IDetector {
public:
    // "PoseDetector" or "CortiqTracker": the key records are routed by.
    virtual std::string getId() = 0;
    // One record: its "objects" (none when the record has none) and the document's time stamp.
    virtual void postData(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp) = 0;

protected:
    ~IDetector() = default;
};

constexpr int METADATA_RESTART_SECONDS = 3;

class MetadataReceiver : public QRN8::LoggerOwner, public boost::enable_shared_from_this<MetadataReceiver> {
public:
    MetadataReceiver(unsigned int channel, OnvifUtil::ConnectionPolicyBase* device, bool fullDebugLogging);
    ~MetadataReceiver() override;

    void addDetector(IDetector* detector);
    // onDone runs once the detector is out of the table (also when it was not in it); not on a foreign thread.
    void removeDetector(IDetector* detector, boost::function<void()> onDone);

    // The device goes: no detector, no retry, the session torn down. Own thread only.
    void shutdown();

    unsigned int channel() const { return channel_; }
    // Tests shorten the wait between failed sessions.
    void setRestartDelay(const boost::posix_time::time_duration& delay) { restartDelay_ = delay; }

private:
    bool isOwnThread() const;
    void handleSessionEvent(const boost::system::error_code& result, const boost::function<void()>& next);
    void startSession();
    void onSessionFinished(const boost::system::error_code& result);
    void scheduleRestart(const boost::system::error_code& result);
    bool initializeTrack(const QRN8::Utility::SDP::MediaTrack& track, QRN8::Utility::DynamicStreamFilter& filter);
    void dispatchRecord(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp,
                        const std::string& detectorId);

    OnvifUtil::ConnectionPolicyBase* device_;
    unsigned int channel_;
    std::unique_ptr<QRN8::Utility::RTSPClient> rtspClient_;
    boost::asio::deadline_timer restartTimer_;
    boost::thread::id ownerThread_;
    bool started_ = false;
    std::map<std::string, IDetector*> detectors_;
    bool fullDebugLogging_;
    boost::posix_time::time_duration restartDelay_ = boost::posix_time::seconds(METADATA_RESTART_SECONDS);
};

} // namespace Norvane
