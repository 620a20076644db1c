#include "norvane/MetadataReceiver.h"

#include <exception>
#include <locale>
#include <sstream>

#include <boost/asio/error.hpp>
#include <boost/property_tree/ptree.hpp>

#include "ErrorCodes.h"
#include "RTSPClient.h"
#include "RtpFilter.h"
#include "Sdp.h"
#include "norvane/MetadataParser.h"
#include "onvif/DeviceBase.h"
#include "onvif/Requests.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace Norvane {

namespace {

std::string loggerName(unsigned int channel) {
    std::ostringstream name;
    name.imbue(std::locale::classic());
    name << "va " << channel << ", MetadataReceiver";
    return name.str();
}

} // namespace

MetadataReceiver::MetadataReceiver(unsigned int channel, OnvifUtil::ConnectionPolicyBase* device, bool fullDebugLogging)
    : QRN8::LoggerOwner(static_cast<QRN8::LoggerOwner*>(device), loggerName(channel)), device_(device),
      channel_(channel), rtspClient_(std::make_unique<QRN8::Utility::RTSPClient>(device->service(), logger())),
      restartTimer_(device->service()), ownerThread_(boost::this_thread::get_id()),
      fullDebugLogging_(fullDebugLogging) {}

MetadataReceiver::~MetadataReceiver() {
    detectors_.clear();
    boost::system::error_code ignored;
    restartTimer_.cancel(ignored);
    rtspClient_.reset();
}

void MetadataReceiver::shutdown() {
    detectors_.clear();
    boost::system::error_code ignored;
    restartTimer_.cancel(ignored);
    rtspClient_->teardown(boost::system::error_code());
}

bool MetadataReceiver::isOwnThread() const {
    return boost::this_thread::get_id() == ownerThread_;
}

void MetadataReceiver::addDetector(IDetector* detector) {
    static const char* const FUNCTION = "Norvane::MetadataReceiver::addDetector";
    if (!isOwnThread()) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, FUNCTION) << " Incorrect start";
        return;
    }
    if (!detectors_.emplace(detector->getId(), detector).second) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, FUNCTION) << " Incorrect add detection";
        return;
    }
    handleSessionEvent(boost::system::error_code(), boost::function<void()>());
}

void MetadataReceiver::removeDetector(IDetector* detector, boost::function<void()> onDone) {
    static const char* const FUNCTION = "Norvane::MetadataReceiver::removeDetector";
    if (!isOwnThread()) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, FUNCTION) << " Incorrect stop";
        return;
    }
    if (detectors_.erase(detector->getId()) != 0) {
        handleSessionEvent(boost::system::error_code(), onDone);
        return;
    }
    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, FUNCTION) << " Incorrect remove detection";
    if (onDone)
        onDone();
}

void MetadataReceiver::handleSessionEvent(const boost::system::error_code& result,
                                          const boost::function<void()>& next) {
    if (result == boost::asio::error::operation_aborted)
        return;
    if (!started_ && !detectors_.empty()) {
        if (result)
            scheduleRestart(result);
        else
            startSession();
    } else {
        // Every running session serves the current set: a change tears it down and its end starts the next.
        rtspClient_->teardown(boost::system::error_code());
        if (detectors_.empty()) {
            boost::system::error_code ignored;
            restartTimer_.cancel(ignored);
        }
    }
    if (next)
        next();
}

void MetadataReceiver::startSession() {
    if (detectors_.empty())
        return;
    // A retry still due would tear down the session this one starts.
    boost::system::error_code ignored;
    restartTimer_.cancel(ignored);
    const QRN8::asio::ConnectionInfoPtr connection = device_->getConnectionInfo();
    if (!connection) {
        started_ = false;
        handleSessionEvent(QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_PARAMETERS), boost::function<void()>());
        return;
    }
    QRN8::Utility::RTSPClient& client = *rtspClient_;
    client.enableRestoringTcpStream(false);
    client.setPreferredTransportProtocol(QRN8::Utility::RTSPClient::TCP);
    device_->trustAsDevice(client);
    const boost::weak_ptr<MetadataReceiver> weak = weak_from_this();
    client.setTrackInitializer(
        [weak](const QRN8::Utility::SDP::MediaTrack& track, QRN8::Utility::DynamicStreamFilter& filter) {
            const boost::shared_ptr<MetadataReceiver> self = weak.lock();
            return self && self->initializeTrack(track, filter);
        });
    client.setRtpReadTimeout(boost::posix_time::pos_infin);
    try {
        const OnvifUtil::ServiceAddresses addresses = device_->serviceAddresses();
        Media2Binding binding(addresses.media2.address, connection, SoapWrapper::Logger(this, logger()),
                              &device_->digestSession());
        const std::uint16_t portOverride = device_->getOverridedRTSPPort();
        const bool hostOverride = device_->overrideServiceAddress();
        const OnvifUtil::MediaProfile profile = device_->getMediaProfile(static_cast<int>(channel_), 0);
        const QRN8::Utility::UrlInfo url = OnvifUtil::requestProfileRtspUri(
            binding, profile.profileToken, connection, OnvifUtil::TRANSPORT_TCP, hostOverride, portOverride);
        client.start(QRN8::Utility::genConnectionInfo(url), url.path, [weak](const boost::system::error_code& ended) {
            if (const boost::shared_ptr<MetadataReceiver> self = weak.lock())
                self->onSessionFinished(ended);
        });
        started_ = true;
    } catch (const std::exception&) {
        // The ONVIF layer logged its own failure.
        onSessionFinished(QRN8::Utility::makeErrorCode(QRN8::ERR_GENERAL));
    }
}

void MetadataReceiver::onSessionFinished(const boost::system::error_code& result) {
    started_ = false;
    handleSessionEvent(result, boost::function<void()>());
}

void MetadataReceiver::scheduleRestart(const boost::system::error_code&) {
    boost::system::error_code ignored;
    restartTimer_.cancel(ignored);
    restartTimer_.expires_at(boost::posix_time::microsec_clock::universal_time() + restartDelay_);
    const boost::weak_ptr<MetadataReceiver> weak = weak_from_this();
    restartTimer_.async_wait([weak](const boost::system::error_code& waited) {
        if (waited)
            return;
        // A timer that had expired before a session started still comes here; that session serves the set.
        const boost::shared_ptr<MetadataReceiver> self = weak.lock();
        if (self && !self->started_)
            self->startSession();
    });
}

bool MetadataReceiver::initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                                       QRN8::Utility::DynamicStreamFilter& filter) {
    if (track.media != "application")
        return false;
    filter.pushFilter<QRN8::Utility::RTPFilter>()->passFurtherOnMarker(true);
    const boost::weak_ptr<MetadataReceiver> weak = weak_from_this();
    filter.pushFilter<MetadataParser>(
        [weak](boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp,
               const std::string& detectorId) {
            if (const boost::shared_ptr<MetadataReceiver> self = weak.lock())
                self->dispatchRecord(objects, timeStamp, detectorId);
        },
        logger(), fullDebugLogging_);
    return true;
}

void MetadataReceiver::dispatchRecord(boost::optional<const boost::property_tree::ptree&> objects,
                                      std::uint64_t timeStamp, const std::string& detectorId) {
    const auto found = detectors_.find(detectorId);
    if (found != detectors_.end())
        found->second->postData(objects, timeStamp);
}

} // namespace Norvane
