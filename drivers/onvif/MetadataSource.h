// The metadata-stream event source: one per video source, it prepares that source's stream-0 profile (analytics
// and metadata configurations, events and analytics on), keeps an RTSP session on the profile's metadata track while
// it has users, and publishes each document's notifications, analytics frames and PTZ status on its signals.
// The profile functions below do the preparation; their changes stay on the camera.
//
// Threading: the session, its parser, the timer and every emission run on the source's worker. shutdown and the
// device's parameter-change slot only touch the atomic user count and ask the RTSP client for a teardown.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <boost/any.hpp>
#include <boost/asio/deadline_timer.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/system/error_code.hpp>

#include "DynamicStreamFilter.h"
#include "LoggerHelper.h"
#include "ParametersContainer.h"
#include "onvif/BaseEventSource.h"

class MediaBinding;
class Media2Binding;
class tt__MetadataConfiguration;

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

// Profile preparation, media (ver10) and Media2 forms. Failures that the source cannot go on from throw a
// boost::system::system_error; the others are logged and passed over.
void requestMediaProfile(MediaBinding& binding, const std::string& profileToken, unsigned int videoSource);
void addVideoAnalyticsConfiguration(MediaBinding& binding, const std::string& profileToken);
void addVideoAnalyticsConfiguration(Media2Binding& binding, const std::string& profileToken, QRN8::ILogger* logger);
void addMetadataConfiguration(MediaBinding& binding, const std::string& profileToken, unsigned int videoSource);
void addMetadataConfiguration(Media2Binding& binding, const std::string& profileToken, unsigned int videoSource,
                              QRN8::ILogger* logger);
void setMetadataConfiguration(MediaBinding& binding, tt__MetadataConfiguration* configuration);
void setMetadataConfiguration(Media2Binding& binding, tt__MetadataConfiguration* configuration);

// The last link of the metadata track's chain: one complete tt:MetadataStream document per call (the RTP filter
// before it frames on the marker bit), parsed with a SoapWrapper of its own, kept from one document to the next, and
// published on the owner's signals in document order. Nothing passes down the chain.
class MetadataParser {
public:
    typedef QRN8::Utility::DynamicStreamFilter::Range Range;

    MetadataParser();
    virtual ~MetadataParser();
    // Supplied by the chain link.
    virtual QRN8::ILogger* chainLogger() = 0;

    // The source whose signals carry the document; parsed runs after each document that parsed.
    void setOwner(BaseEventSource* owner, std::function<void()> parsed = {});

    Range process(Range& input);
    void consume(Range) {}
    void handleInfo(const boost::any&) {}

private:
    BaseEventSource* owner_ = nullptr;
    std::function<void()> parsed_;
    std::unique_ptr<SoapWrapper> wrapper_; // made at the first document
};

class MetadataSource : public BaseEventSource,
                       public QRN8::LoggerOwner,
                       public std::enable_shared_from_this<MetadataSource> {
public:
    MetadataSource(ConnectionPolicyBase* device, unsigned int videoSource);
    ~MetadataSource() override;

    void start() override;
    void stop() override;
    void shutdown() override;

    // The delay between failed sessions after the first (10 s); before the first start.
    void setRetryDelay(const boost::posix_time::time_duration& delay) { retryDelay_ = delay; }

private:
    void setSynchronizationPoint();
    void updateConnection(const boost::system::error_code& error);
    void initializeConnection(const boost::system::error_code& error);
    void handleGrab(const boost::system::error_code& error);
    bool initializeTrack(const QRN8::Utility::SDP::MediaTrack& track, QRN8::Utility::DynamicStreamFilter& chain);
    void onParametersChanged(const QRN8::Utility::ParameterMap& changed);
    void post(void (MetadataSource::*step)(const boost::system::error_code&), const boost::system::error_code& error);

    ConnectionPolicyBase* device_;
    unsigned int videoSource_;
    std::unique_ptr<QRN8::Utility::RTSPClient> client_;
    std::atomic<int> users_{0};
    bool sessionActive_ = false;
    boost::asio::deadline_timer retryTimer_;
    bool failureReported_ = false;
    boost::signals2::connection parameterListener_;
    boost::posix_time::time_duration retryDelay_ = boost::posix_time::seconds(10);
};

} // namespace OnvifUtil
