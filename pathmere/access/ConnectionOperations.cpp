#include "ConnectionOperations.h"

#include <boost/asio/post.hpp>

#include "DeviceConnectionString.h"
#include "ErrorCodes.h"
#include "Grabber.h"
#include "HostLog.h"
#include "LifeToken.h"
#include "LoggerHelper.h"
#include "grabber/VideoSource.h"

namespace QRN8 {
namespace Grabber_3_0 {

ConnectionWrapper::ConnectionWrapper(RepositoryWrapper& wrapper, IpDeviceSearchResultExSP device, std::string user,
                                     std::string password, std::chrono::milliseconds limit)
    : wrapper_(wrapper), life_(wrapper.life()), device_(std::move(device)), grabber_(wrapper.createDevice(device_)),
      user_(std::move(user)), password_(std::move(password)), limit_(limit), operationTimer_(wrapper.ioContext()),
      disconnectTimer_(wrapper.ioContext()) {}

ConnectionWrapper::~ConnectionWrapper() = default;

namespace {

// Runs step on the worker while the operation lives; touches nothing of it here.
void postStep(const std::shared_ptr<detail::LifeToken>& life, const boost::weak_ptr<ConnectionWrapper>& weak,
              const std::function<void(ConnectionWrapper&)>& step) {
    std::function<void()> job = [weak, step] {
        if (boost::shared_ptr<ConnectionWrapper> self = weak.lock())
            step(*self);
    };
    life->post(job);
}

} // namespace

void ConnectionWrapper::postToSelf(std::function<void(ConnectionWrapper&)> step) {
    postStep(life_, weak_from_this(), step);
}

void ConnectionWrapper::connect() {
    if (!device_) {
        reportAtOnce(ERR_INVALID_PARAMETERS);
        return;
    }
    if (!grabber_) {
        // No driver, device type or device: nothing to connect.
        reportAtOnce(ERR_GENERAL);
        return;
    }
    std::string connectionString;
    if (makeConnectionString(device_->ipAddress, device_->port, user_, password_, connectionString) != ERR_OK) {
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_ERROR, "ConnectionWrapper::connect")
            << "The device's address or the credentials cannot form a connection string.";
        reportAtOnce(ERR_INVALID_PARAMETERS);
        return;
    }
    // The reports are handled on the worker, which alone holds the object: it
    // never goes on a driver's thread.
    const boost::weak_ptr<ConnectionWrapper> weak = weak_from_this();
    const std::shared_ptr<detail::LifeToken> life = life_;
    grabber_->connected.connect(
        [weak, life] { postStep(life, weak, [](ConnectionWrapper& self) { self.onConnect(); }); });
    grabber_->disconnected.connect(
        [weak, life] { postStep(life, weak, [](ConnectionWrapper& self) { self.onDisconnect(); }); });
    grabber_->failed.connect(
        [weak, life](long code) { postStep(life, weak, [code](ConnectionWrapper& self) { self.onFailed(code); }); });
    QRN8_LOG_AS(hostLog(), LOG_LEVEL_DEBUG, "ConnectionWrapper::connect")
        << "Try connect. ConnectionStr:\"" << connectionStringToLog(device_->ipAddress, device_->port, user_) << "\"";
    state_ = State::Connecting;
    operationTimer_.expires_after(limit_);
    operationTimer_.async_wait([weak](const boost::system::error_code& error) {
        boost::shared_ptr<ConnectionWrapper> owner = weak.lock();
        if (error || !owner || owner->state_ == State::Finishing || owner->state_ == State::Reporting)
            return;
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_ERROR, "ConnectionWrapper::connect") << "Device operation timed out.";
        owner->finish(ERR_CONNECTION);
    });
    grabber_->connect(connectionString.c_str());
}

void ConnectionWrapper::onConnect() {
    if (state_ != State::Connecting)
        return;
    state_ = State::Running;
    QRN8_LOG_AS(hostLog(), LOG_LEVEL_DEBUG, "ConnectionWrapper::onConnect") << "Device connected.";
    startRequest();
}

void ConnectionWrapper::onFailed(long code) {
    if (state_ == State::Reporting)
        return;
    QRN8_LOG_AS(hostLog(), LOG_LEVEL_ERROR, "ConnectionWrapper::onFailed") << "Device connect failed. Result:" << code;
    finish(code);
}

void ConnectionWrapper::finish(long code) {
    if (state_ == State::Reporting)
        return;
    result_ = code;
    state_ = State::Finishing;
    operationTimer_.cancel();
    terminate();
}

void ConnectionWrapper::terminate() {
    boost::shared_ptr<ConnectionWrapper> self = shared_from_this();
    boost::asio::post(wrapper_.ioContext(), [self] {
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_DEBUG, "ConnectionWrapper::terminate") << "Try disconnect.";
        self->grabber_->disconnect();
    });
    if (disconnectArmed_)
        return;
    disconnectArmed_ = true;
    disconnectTimer_.expires_after(wrapper_.periods().disconnectLimit);
    boost::weak_ptr<ConnectionWrapper> weak = self;
    disconnectTimer_.async_wait([weak](const boost::system::error_code& error) {
        boost::shared_ptr<ConnectionWrapper> owner = weak.lock();
        if (error || !owner || owner->state_ == State::Reporting)
            return;
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_WARNING, "ConnectionWrapper::terminate")
            << "The device did not report its disconnection.";
        owner->onDisconnect();
    });
}

void ConnectionWrapper::onDisconnect() {
    if (state_ == State::Reporting)
        return;
    if (state_ != State::Finishing) {
        // The connection went before the request ended: that is no success.
        result_ = ERR_CONNECTION;
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_ERROR, "ConnectionWrapper::onDisconnect")
            << "The device disconnected before the request ended.";
    }
    state_ = State::Reporting;
    QRN8_LOG_AS(hostLog(), LOG_LEVEL_DEBUG, "ConnectionWrapper::onDisconnect") << "Device disconnected.";
    operationTimer_.cancel();
    disconnectTimer_.cancel();
    boost::shared_ptr<ConnectionWrapper> self = shared_from_this();
    grabber_->connected.disconnect_all_slots();
    grabber_->failed.disconnect_all_slots();
    grabber_->disconnected.disconnect_all_slots();
    const long result = result_;
    boost::asio::post(wrapper_.ioContext(), [self, result] {
        self->reportResult(result);
        self->wrapper_.releaseOperation(self.get());
    });
}

void ConnectionWrapper::reportAtOnce(long code) {
    state_ = State::Reporting;
    reportResult(code);
    wrapper_.releaseOperation(this);
}

void ConnectionWrapper::abandon() {
    dropChannels();
    if (grabber_) {
        grabber_->connected.disconnect_all_slots();
        grabber_->failed.disconnect_all_slots();
        grabber_->disconnected.disconnect_all_slots();
    }
    grabber_.reset();
}

void ConnectionWrapper::cancelTimers() {
    operationTimer_.cancel();
    disconnectTimer_.cancel();
}

// Firmware and applications --------------------------------------------------------

FirmwareUpdater::FirmwareUpdater(RepositoryWrapper& wrapper, IpDeviceSearchResultExSP device, std::string user,
                                 std::string password, std::string imagePath, RepositoryWrapper::Callback completion)
    : ConnectionWrapper(wrapper, std::move(device), std::move(user), std::move(password),
                        wrapper.periods().transferLimit),
      imagePath_(std::move(imagePath)), completion_(std::move(completion)) {}

void FirmwareUpdater::startRequest() {
    boost::weak_ptr<ConnectionWrapper> weak = weak_from_this();
    std::shared_ptr<detail::LifeToken> life = life_;
    grabber_->upgradeFirmware(imagePath_, [weak, life](long code) {
        postStep(life, weak,
                 [code](ConnectionWrapper& self) { static_cast<FirmwareUpdater&>(self).onFirmwareUpgraded(code); });
    });
}

void FirmwareUpdater::onFirmwareUpgraded(long code) {
    if (!running())
        return;
    if (code != ERR_OK) {
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_ERROR, "FirmwareUpdater::onFirmwareUpgraded")
            << "Upgrade firmware failed. Result:" << code;
    }
    finish(code);
}

ApplicationUploader::ApplicationUploader(RepositoryWrapper& wrapper, IpDeviceSearchResultExSP device, std::string user,
                                         std::string password, std::string uploadJson,
                                         RepositoryWrapper::Callback completion)
    : ConnectionWrapper(wrapper, std::move(device), std::move(user), std::move(password),
                        wrapper.periods().transferLimit),
      uploadJson_(std::move(uploadJson)), completion_(std::move(completion)) {}

void ApplicationUploader::startRequest() {
    boost::weak_ptr<ConnectionWrapper> weak = weak_from_this();
    std::shared_ptr<detail::LifeToken> life = life_;
    grabber_->uploadApplication(uploadJson_, [weak, life](long code) {
        postStep(life, weak, [code](ConnectionWrapper& self) {
            static_cast<ApplicationUploader&>(self).onApplicationUploaded(code);
        });
    });
}

void ApplicationUploader::onApplicationUploaded(long code) {
    if (!running())
        return;
    if (code != ERR_OK) {
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_ERROR, "ApplicationUploader::onApplicationUploaded")
            << "Upload application finished with result : " << code;
    }
    finish(code);
}

// Snapshots --------------------------------------------------------------------------

ScreenshotMaker::ScreenshotMaker(RepositoryWrapper& wrapper, IpDeviceSearchResultExSP device, std::string user,
                                 std::string password, RepositoryWrapper::SnapshotCallback callback)
    : ConnectionWrapper(wrapper, std::move(device), std::move(user), std::move(password),
                        wrapper.periods().snapshotLimit),
      callback_(std::move(callback)) {}

ScreenshotMaker::~ScreenshotMaker() {
    // Our frame first; then the channel and the device, whose last answers
    // still find this object whole.
    frame_.reset();
    videoSource_.reset();
    grabber_.reset();
}

const void* ScreenshotMaker::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::ISnapshotHandler, GDRV::ISnapshotHandler, IContract>>(this, typeName);
}

void ScreenshotMaker::startRequest() {
    videoSource_ = grabber_->createVideoSource(0, 0);
    if (!videoSource_) {
        finish(ERR_UNSUPPORTED);
        return;
    }
    videoSource_->requestSnapshot(this);
}

void ScreenshotMaker::Failed(IContract*, long code) {
    postToSelf([code](ConnectionWrapper& self) {
        auto& maker = static_cast<ScreenshotMaker&>(self);
        if (maker.running())
            maker.finish(code);
    });
}

void ScreenshotMaker::SnapshotTaken(IContract*, MFF::IMultimediaBuffer* frame) {
    // Ours from here on, whether or not this object still wants it.
    RepositoryWrapper::FramePtr owned(frame, CheckedDestroy<MFF::IMultimediaBuffer>());
    postToSelf([owned](ConnectionWrapper& self) {
        auto& maker = static_cast<ScreenshotMaker&>(self);
        if (!maker.running())
            return;
        if (!owned) {
            maker.finish(11);
            return;
        }
        maker.frame_ = owned;
        maker.finish(ERR_OK);
    });
}

} // namespace Grabber_3_0
} // namespace QRN8
