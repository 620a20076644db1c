#include "RepositoryWrapper.h"

#include <algorithm>
#include <stdexcept>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "ConnectionOperations.h"
#include "DriverInfoLoader.h"
#include "ErrorCodes.h"
#include "Grabber.h"
#include "HostHandlers.h"
#include "HostLog.h"
#include "LifeToken.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Grabber_3_0 {

namespace {

// A list is walked from its back; once it is empty the callback hears OK.
bool takeNextDevice(RepositoryWrapper::DeviceList& devices, const RepositoryWrapper::Callback& callback,
                    IpDeviceSearchResultExSP& device) {
    if (devices.empty()) {
        callback(ERR_OK);
        return false;
    }
    device = devices.back();
    devices.pop_back();
    return true;
}

} // namespace

DeviceHubExports deviceHubExports() {
    return DeviceHubExports{&InitializeDeviceHub, &GetDeviceHub, &FinalizeDeviceHub};
}

RepositoryWrapper::RepositoryWrapper(const std::string& driverFolder, const AccessPeriods& periods,
                                     const DeviceHubExports& exports)
    : periods_(periods), exports_(exports), worker_([](const std::exception& error) {
          QRN8_LOG_AS(hostLog(), LOG_LEVEL_ERROR, "RepositoryWrapper::worker") << error.what();
      }),
      searchTimer_(worker_.context()) {
    life_ = std::make_shared<detail::LifeToken>(worker_.context());
    worker_.start();
    try {
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_INFO, "RepositoryWrapper::RepositoryWrapper")
            << "DeviceHubSettings set driver load path : \"" << driverFolder << "\"";
        settings_.setDriverPath(driverFolder.c_str());
        if (!loadDeviceHub())
            throw std::runtime_error("Can't load device repository");
    } catch (...) {
        // The worker goes before the I/O context does.
        life_->close();
        worker_.stop();
        deviceHub_.reset();
        throw;
    }
}

RepositoryWrapper::~RepositoryWrapper() {
    boost::asio::post(worker_.context(), [this] { lastJob(); });
    worker_.stop();
    // Operations still open lose their subscriptions and Grabbers: their
    // devices go before the hub does, and their callbacks are not called.
    for (const auto& operation : operations_)
        operation->abandon();
    operations_.clear();
    stopAutodetect(periods_.autodetectLimit);
    searchResults_.clear();
    driverInfos_.clear();
    {
        std::lock_guard<std::mutex> guard(autodetectMutex_);
        autodetectHandler_.reset();
    }
    searchHandler_.reset();
    deviceHub_.reset();
    abandonedAutodetects_.clear();
}

bool RepositoryWrapper::post(std::function<void()> job) {
    return life_->post(job);
}

void RepositoryWrapper::lastJob() {
    life_->close();
    searchTimer_.cancel();
    if (deviceHub_)
        deviceHub_->StopSearch();
    for (const auto& operation : operations_)
        operation->cancelTimers();
    for (const auto& weak : pauses_)
        if (std::shared_ptr<boost::asio::steady_timer> pause = weak.lock())
            pause->cancel();
}

bool RepositoryWrapper::loadDeviceHub() {
    if (deviceHub_)
        return false;
    if (!exports_.initialize(static_cast<MMD::IDeviceHubSettings*>(&settings_)))
        return false;
    const MMD::FinalizeDeviceHubFunction finalize = exports_.finalize;
    deviceHub_ = std::shared_ptr<MMD::IDeviceHub>(exports_.get(), [finalize](MMD::IDeviceHub*) { finalize(); });
    if (!deviceHub_)
        return false;
    DriverInfoLoader loader(driverInfos_);
    deviceHub_->EnumerateDeviceInfo(&loader, false);
    return true;
}

void RepositoryWrapper::refresh() {
    post([this] { restartSearch(); });
}

void RepositoryWrapper::restartSearch() {
    if (searchStarted_)
        deviceHub_->StopSearch();
    // Setting the expiry cancels a wait still pending: a burst gives one search.
    searchTimer_.expires_after(searchStarted_ ? periods_.restartDelay : std::chrono::milliseconds(0));
    searchStarted_ = true;
    searchTimer_.async_wait([this](const boost::system::error_code& error) { onSearchTimer(error); });
}

void RepositoryWrapper::onSearchTimer(const boost::system::error_code& error) {
    if (!error)
        startSearch();
}

void RepositoryWrapper::startSearch() {
    if (!searchHandler_)
        searchHandler_.reset(new DeviceSearchHandler(searchResults_, deviceFoundSignal_, searchFinishedSignal_));
    // The hub holds no handler now: the copies of the last search can go.
    searchResults_.clear();
    deviceHub_->StartSearch(searchHandler_.get(), true);
}

void RepositoryWrapper::startAutodetect(const char* address, const char* brandName, const char* model) {
    stopAutodetect(periods_.autodetectLimit);
    DeviceAutodetectHandler* handler = nullptr;
    {
        std::lock_guard<std::mutex> guard(autodetectMutex_);
        if (!autodetectSlotConnected_) {
            autodetectFinishedSignal_.connect([this](const char* finished) { onAutodetectFinished(finished); });
            autodetectSlotConnected_ = true;
        }
        autodetectHandler_.reset(new DeviceAutodetectHandler(address ? address : "", autodetectedSignal_,
                                                             autodetectFailedSignal_, autodetectFinishedSignal_));
        handler = autodetectHandler_.get();
    }
    // Without the lock: the hub may report the end inside the call.
    const char* target = handler->address().c_str();
    if (auto hub4 = queryContract<MMD::IDeviceHub4>(deviceHub_.get()))
        hub4->StartAutodetect(handler, target, brandName, model);
    else if (brandName)
        deviceHub_->StartAutodetect(handler, target, brandName);
    else
        deviceHub_->StartAutodetect(handler, target);
}

void RepositoryWrapper::stopAutodetect(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(autodetectMutex_);
    if (!autodetectHandler_)
        return;
    const std::string address = autodetectHandler_->address();
    guard.unlock();
    deviceHub_->StopAutodetect(address.c_str());
    guard.lock();
    if (!autodetectCondition_.wait_for(guard, limit, [this] { return !autodetectHandler_; })) {
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_ERROR, "RepositoryWrapper::stopAutodetect")
            << "The autodetect did not end in time.";
        // The hub may still report to it until it is finalised.
        abandonedAutodetects_.push_back(std::move(autodetectHandler_));
    }
}

void RepositoryWrapper::onAutodetectFinished(const char* address) {
    std::lock_guard<std::mutex> guard(autodetectMutex_);
    // Only the running autodetect's end clears it, not an abandoned one's.
    if (autodetectHandler_ && address == autodetectHandler_->address().c_str()) {
        autodetectHandler_.reset();
        autodetectCondition_.notify_all();
    }
}

// Configuration requests ------------------------------------------------------

void RepositoryWrapper::activate(const std::string& user, const std::string& password, DeviceList devices,
                                 Callback callback) {
    startList(HubRequest::Activate, user, password, std::move(devices), std::move(callback));
}

void RepositoryWrapper::updateNetworkParams(const std::string& user, const std::string& password, DeviceList devices,
                                            Callback callback) {
    startList(HubRequest::UpdateParams, user, password, std::move(devices), std::move(callback));
}

// An empty list is answered at once on the caller's thread; every step of a
// list runs on the worker.
void RepositoryWrapper::startList(HubRequest kind, const std::string& user, const std::string& password,
                                  DeviceList devices, Callback callback) {
    if (devices.empty()) {
        callback(ERR_OK);
        return;
    }
    post([=] { listStep(kind, user, password, devices, callback); });
}

void RepositoryWrapper::listStep(HubRequest kind, const std::string& user, const std::string& password,
                                 DeviceList devices, Callback callback) {
    IpDeviceSearchResultExSP device;
    if (!takeNextDevice(devices, callback, device))
        return;
    auto pause = std::make_shared<boost::asio::steady_timer>(worker_.context(), periods_.stepPause);
    pauses_.erase(std::remove_if(pauses_.begin(), pauses_.end(),
                                 [](const std::weak_ptr<boost::asio::steady_timer>& weak) { return weak.expired(); }),
                  pauses_.end());
    pauses_.push_back(pause);
    pause->async_wait(
        [this, pause, kind, user, password, devices, callback, device](const boost::system::error_code& error) {
            if (error)
                return; // the wrapper is closing
            std::shared_ptr<detail::LifeToken> life = life_;
            Callback completion = [this, life, kind, user, password, devices, callback](long code) {
                if (code != ERR_OK) {
                    callback(code);
                    return;
                }
                std::function<void()> next = [this, kind, user, password, devices, callback] {
                    listStep(kind, user, password, devices, callback);
                };
                life->post(next);
            };
            if (kind == HubRequest::Activate)
                activateDevice(user, password, device, completion);
            else
                updateDeviceParams(user, password, device, completion);
        });
}

long RepositoryWrapper::deviceOperations(MMD::IDeviceHub2*& hub) const {
    if (!deviceHub_)
        return ERR_GENERAL;
    hub = queryContract<MMD::IDeviceHub2>(deviceHub_.get());
    return hub ? ERR_OK : ERR_UNSUPPORTED;
}

void RepositoryWrapper::sendAction(Callback callback,
                                   const std::function<void(MMD::IDeviceHub2*, IAsyncActionHandler*)>& send) const {
    MMD::IDeviceHub2* hub = nullptr;
    if (long code = deviceOperations(hub)) {
        callback(code);
        return;
    }
    auto handler = boost::make_shared<AsyncActionHandlerImpl>(std::move(callback));
    send(hub, handler->keepAlive());
}

void RepositoryWrapper::activateDevice(const std::string& user, const std::string& password,
                                       const IpDeviceSearchResultExSP& device, Callback callback) {
    sendAction(std::move(callback), [&](MMD::IDeviceHub2* hub, IAsyncActionHandler* handler) {
        hub->ActivateDevice(user.c_str(), password.c_str(), device.get(), handler);
    });
}

void RepositoryWrapper::updateDeviceParams(const std::string& user, const std::string& password,
                                           const IpDeviceSearchResultExSP& device, Callback callback) {
    sendAction(std::move(callback), [&](MMD::IDeviceHub2* hub, IAsyncActionHandler* handler) {
        hub->UpdateDeviceParams(user.c_str(), password.c_str(), device.get(), handler);
    });
}

void RepositoryWrapper::resetPassword(const std::string& user, const std::string& newPassword,
                                      const std::string& keyFilePath, IpDeviceSearchResultExSP device,
                                      Callback callback) {
    if (!device) {
        callback(ERR_INVALID_PARAMETERS);
        return;
    }
    post([=] { resetDevicePassword(user, newPassword, keyFilePath, device, callback); });
}

void RepositoryWrapper::exportKeyRequest(const std::string& user, const std::string& password,
                                         IpDeviceSearchResultExSP device, TextCallback callback) {
    if (!device) {
        callback(ERR_INVALID_PARAMETERS, nullptr);
        return;
    }
    post([=] { getDeviceConfig(user, password, 1, device, callback); });
}

void RepositoryWrapper::resetDevicePassword(const std::string& user, const std::string& newPassword,
                                            const std::string& keyFilePath, const IpDeviceSearchResultExSP& device,
                                            Callback callback) {
    sendAction(std::move(callback), [&](MMD::IDeviceHub2* hub, IAsyncActionHandler* handler) {
        hub->ResetPassword(user.c_str(), newPassword.c_str(), keyFilePath.c_str(), device.get(), handler);
    });
}

void RepositoryWrapper::getDeviceConfig(const std::string& user, const std::string& password, int kind,
                                        const IpDeviceSearchResultExSP& device, TextCallback callback) {
    MMD::IDeviceHub2* hub = nullptr;
    if (long code = deviceOperations(hub)) {
        callback(code, nullptr);
        return;
    }
    auto handler = boost::make_shared<GetDeviceConfigHandler>(std::move(callback));
    hub->GetDeviceConfig(user.c_str(), password.c_str(), kind, device.get(), handler->keepAlive());
}

// Connected operations -----------------------------------------------------------

void RepositoryWrapper::upgradeFirmware(const std::string& user, const std::string& password,
                                        const std::string& imagePath, DeviceList devices, Callback callback) {
    post([=] { transferJob<FirmwareUpdater>(user, password, imagePath, devices, callback); });
}

void RepositoryWrapper::uploadApplication(const std::string& user, const std::string& password,
                                          const std::string& uploadJson, DeviceList devices, Callback callback) {
    post([=] { transferJob<ApplicationUploader>(user, password, uploadJson, devices, callback); });
}

void RepositoryWrapper::makeSnapshot(const std::string& user, const std::string& password,
                                     IpDeviceSearchResultExSP device, SnapshotCallback callback) {
    post([=] { makeSnapshotJob(user, password, device, callback); });
}

template <class Operation, class Text>
void RepositoryWrapper::transferJob(const std::string& user, const std::string& password, const Text& text,
                                    DeviceList devices, Callback callback) {
    IpDeviceSearchResultExSP device;
    if (!takeNextDevice(devices, callback, device))
        return;
    // Runs in the operation's report step, on the worker.
    Callback continuation = [this, user, password, text, devices, callback](long code) {
        if (code != ERR_OK) {
            callback(code);
            return;
        }
        post([=] { transferJob<Operation>(user, password, text, devices, callback); });
    };
    auto operation = boost::make_shared<Operation>(*this, device, user, password, text, continuation);
    registerOperation(operation);
    operation->connect();
}

void RepositoryWrapper::makeSnapshotJob(const std::string& user, const std::string& password,
                                        IpDeviceSearchResultExSP device, SnapshotCallback callback) {
    if (!device) {
        callback(ERR_INVALID_PARAMETERS, FramePtr());
        return;
    }
    auto operation = boost::make_shared<ScreenshotMaker>(*this, device, user, password, callback);
    registerOperation(operation);
    operation->connect();
}

void RepositoryWrapper::registerOperation(const boost::shared_ptr<ConnectionWrapper>& operation) {
    operations_.push_back(operation);
}

void RepositoryWrapper::releaseOperation(const ConnectionWrapper* operation) {
    operations_.erase(std::remove_if(operations_.begin(), operations_.end(),
                                     [operation](const boost::shared_ptr<ConnectionWrapper>& open) {
                                         return open.get() == operation;
                                     }),
                      operations_.end());
}

boost::shared_ptr<Grabber> RepositoryWrapper::createDevice(const IpDeviceSearchResultExSP& device) {
    if (!device)
        return boost::shared_ptr<Grabber>();
    const std::string driverName = device->driverName;
    const GDRV::DriverInfo* driver = nullptr;
    for (const GDRV::DriverInfo& info : driverInfos_)
        if (info.name == driverName) {
            driver = &info;
            break;
        }
    if (driver == nullptr || driver->devices.empty()) {
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_ERROR, "createDevice")
            << "Driver does not load or device list is empty. DriverName: \"" << driverName << "\"";
        return boost::shared_ptr<Grabber>();
    }
    const GDRV::DeviceInfo* type = nullptr;
    const GDRV::ModelInfo* entry = nullptr;
    for (const GDRV::DeviceInfo& candidate : driver->devices)
        for (const GDRV::ModelInfo& model : candidate.models)
            if (model.name == device->model) {
                type = &candidate;
                entry = &model;
            }
    if (entry == nullptr) {
        if (driver->devices.front().models.empty()) {
            QRN8_LOG_AS(hostLog(), LOG_LEVEL_ERROR, "createDevice")
                << "Driver does not load or device list is empty. DriverName: \"" << driverName << "\"";
            return boost::shared_ptr<Grabber>();
        }
        // Generic device types rely on this fallback.
        type = &driver->devices.front();
        entry = &type->models.front();
        QRN8_LOG_AS(hostLog(), LOG_LEVEL_WARNING, "createDevice")
            << "No model entry for \"" << device->model << "\"; using \"" << entry->name << "\"";
    }
    // An entry without firmware passes an empty one, which matches any.
    const std::string firmware = entry->firmwares.empty() ? std::string() : entry->firmwares.front();
    return createGrabber(type, *driver, entry->brand, entry->name, firmware);
}

boost::shared_ptr<Grabber> RepositoryWrapper::createGrabber(const GDRV::DeviceInfo* deviceType,
                                                            const GDRV::DriverInfo& driverInfo,
                                                            const std::string& brand, const std::string& model,
                                                            const std::string& firmware) {
    auto grabber = boost::make_shared<Grabber>(deviceType, &driverInfo);
    GDRV::IDevice* device = deviceHub_->CreateDevice(grabber.get(), brand.c_str(), model.c_str(), firmware.c_str(),
                                                     driverInfo.name.c_str(), driverInfo.version);
    grabber->setDevice(device);
    if (device == nullptr || deviceType == nullptr)
        return boost::shared_ptr<Grabber>();
    return grabber;
}

} // namespace Grabber_3_0
} // namespace QRN8
