// The desktop program's one gateway to DeviceHub. It owns the host settings
// and the hub for the program's life, runs every device request on one worker
// thread in posting order, restarts the search on request and hands the hub's
// reports on through five signals.
//
// Threads: the GUI thread calls the operations and never waits for the
// worker; the worker runs the posted jobs, the timers, the hub calls made from
// them and every state change of a connected operation (driver reports are
// posted there); driver threads raise the found-device signal. Reports that
// arrive after the worker has been joined are dropped through a shared life
// token, so they never reach a destroyed wrapper.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "AccessHandlers.h"
#include "DeviceHub.h"
#include "DriverInfo.h"
#include "HostSettings.h"
#include "MultimediaFrames.h"
#include "SearchResults.h"
#include "Worker.h"

typedef boost::shared_ptr<QRN8::MMD::IpDeviceSearchResultEx> IpDeviceSearchResultExSP;

namespace QRN8 {
namespace Grabber_3_0 {

class Grabber;
class ConnectionWrapper;

// The periods of the host; tests shorten them.
struct AccessPeriods {
    // From the last refresh of a burst to the new search.
    std::chrono::milliseconds restartDelay{1000};
    // Before each device of a configuration list.
    std::chrono::milliseconds stepPause{500};
    // From connect to the request's completion.
    std::chrono::milliseconds snapshotLimit{std::chrono::seconds(60)};
    std::chrono::milliseconds transferLimit{std::chrono::minutes(30)};
    // From the disconnect to the driver's disconnected report.
    std::chrono::milliseconds disconnectLimit{std::chrono::seconds(30)};
    // The destruction's wait for a running autodetect to end.
    std::chrono::milliseconds autodetectLimit{std::chrono::seconds(10)};
};

// The hub's three exports, reached through this one seam.
struct DeviceHubExports {
    MMD::InitializeDeviceHubFunction initialize;
    MMD::GetDeviceHubFunction get;
    MMD::FinalizeDeviceHubFunction finalize;
};
// Those of libdevicehub.so.
DeviceHubExports deviceHubExports();

// The driver folder: "options/path" of the program's settings, else the
// program's default data folder. Defined by the user interface, which owns
// the program's wrapper and destroys it before main returns.
std::string configuredDriverFolder();

namespace detail {
// Posts to the worker while the wrapper lives; shared by every completion.
class LifeToken;
} // namespace detail

class RepositoryWrapper {
public:
    typedef std::function<void(long)> Callback;
    typedef std::function<void(long, const char*)> TextCallback;
    typedef boost::shared_ptr<MFF::IMultimediaBuffer> FramePtr;
    typedef std::function<void(long, FramePtr)> SnapshotCallback;
    typedef std::vector<IpDeviceSearchResultExSP> DeviceList;

    // Starts the worker and the hub over the folder and reads the drivers'
    // descriptions; throws std::runtime_error "Can't load device repository".
    explicit RepositoryWrapper(const std::string& driverFolder, const AccessPeriods& periods = AccessPeriods(),
                               const DeviceHubExports& exports = deviceHubExports());
    ~RepositoryWrapper();
    RepositoryWrapper(const RepositoryWrapper&) = delete;
    RepositoryWrapper& operator=(const RepositoryWrapper&) = delete;

    DeviceFoundSignal& deviceFoundSignal() { return deviceFoundSignal_; }
    SearchFinishedSignal& searchFinishedSignal() { return searchFinishedSignal_; }
    AutodetectedSignal& autodetectedSignal() { return autodetectedSignal_; }
    AutodetectFailedSignal& autodetectFailedSignal() { return autodetectFailedSignal_; }
    AutodetectFinishedSignal& autodetectFinishedSignal() { return autodetectFinishedSignal_; }
    TMDeviceHubSettings& settings() { return settings_; }
    // Filled during construction, unchanged afterwards.
    const std::list<GDRV::DriverInfo>& driverInfos() const { return driverInfos_; }
    const AccessPeriods& periods() const { return periods_; }

    // Posts a restart: the first starts the search at once; later ones stop
    // it, and the new search starts one restart delay after the last of them.
    void refresh();

    // Configuration requests, without a connection. Lists are served from the
    // last device to the first, each after the step pause, one hub call at a
    // time, all on the worker; the first non-zero code ends the request. An
    // empty list answers 0 at once on this thread. No hub answers 1, a hub
    // without its device operations 8, a missing device 10.
    void activate(const std::string& user, const std::string& password, DeviceList devices, Callback callback);
    void updateNetworkParams(const std::string& user, const std::string& password, DeviceList devices,
                             Callback callback);
    void resetPassword(const std::string& user, const std::string& newPassword, const std::string& keyFilePath,
                       IpDeviceSearchResultExSP device, Callback callback);
    // The text is valid during the call and null unless the code is 0.
    void exportKeyRequest(const std::string& user, const std::string& password, IpDeviceSearchResultExSP device,
                          TextCallback callback);

    // Connected operations: each device is connected, served and disconnected
    // in turn, last first; the callback hears one code on the worker.
    void upgradeFirmware(const std::string& user, const std::string& password, const std::string& imagePath,
                         DeviceList devices, Callback callback);
    void uploadApplication(const std::string& user, const std::string& password, const std::string& uploadJson,
                           DeviceList devices, Callback callback);
    void makeSnapshot(const std::string& user, const std::string& password, IpDeviceSearchResultExSP device,
                      SnapshotCallback callback);

    // One autodetect of an address (brand and model may be null); its reports
    // leave through the three autodetect signals.
    void startAutodetect(const char* address, const char* brandName, const char* model);

    // For the connected operations, on the worker.
    boost::shared_ptr<Grabber> createGrabber(const GDRV::DeviceInfo* deviceType, const GDRV::DriverInfo& driverInfo,
                                             const std::string& brand, const std::string& model,
                                             const std::string& firmware);
    boost::shared_ptr<Grabber> createDevice(const IpDeviceSearchResultExSP& device);
    boost::asio::io_context& ioContext() { return worker_.context(); }
    // False once the wrapper has stopped taking jobs; the job is then dropped.
    bool post(std::function<void()> job);
    const std::shared_ptr<detail::LifeToken>& life() const { return life_; }
    // The wrapper owns each open operation on the worker, so that an
    // operation always goes there and never on a driver's thread.
    void registerOperation(const boost::shared_ptr<ConnectionWrapper>& operation);
    void releaseOperation(const ConnectionWrapper* operation);

private:
    enum class HubRequest { Activate, UpdateParams };

    bool loadDeviceHub();
    void restartSearch();
    void onSearchTimer(const boost::system::error_code& error);
    void startSearch();
    void lastJob();
    void stopAutodetect(std::chrono::milliseconds limit);
    void onAutodetectFinished(const char* address);

    void startList(HubRequest kind, const std::string& user, const std::string& password, DeviceList devices,
                   Callback callback);
    void listStep(HubRequest kind, const std::string& user, const std::string& password, DeviceList devices,
                  Callback callback);
    void activateDevice(const std::string& user, const std::string& password, const IpDeviceSearchResultExSP& device,
                        Callback callback);
    void updateDeviceParams(const std::string& user, const std::string& password,
                            const IpDeviceSearchResultExSP& device, Callback callback);
    // Sends one action through the hub's device operations; its handler reports to callback.
    void sendAction(Callback callback, const std::function<void(MMD::IDeviceHub2*, IAsyncActionHandler*)>& send) const;
    void resetDevicePassword(const std::string& user, const std::string& newPassword, const std::string& keyFilePath,
                             const IpDeviceSearchResultExSP& device, Callback callback);
    void getDeviceConfig(const std::string& user, const std::string& password, int kind,
                         const IpDeviceSearchResultExSP& device, TextCallback callback);
    // 0 with the interface, else the code a request reports instead.
    long deviceOperations(MMD::IDeviceHub2*& hub) const;

    template <class Operation, class Text>
    void transferJob(const std::string& user, const std::string& password, const Text& text, DeviceList devices,
                     Callback callback);
    void makeSnapshotJob(const std::string& user, const std::string& password, IpDeviceSearchResultExSP device,
                         SnapshotCallback callback);

    DeviceFoundSignal deviceFoundSignal_;
    SearchFinishedSignal searchFinishedSignal_;
    AutodetectedSignal autodetectedSignal_;
    AutodetectFailedSignal autodetectFailedSignal_;
    AutodetectFinishedSignal autodetectFinishedSignal_;
    TMDeviceHubSettings settings_;
    const AccessPeriods periods_;
    const DeviceHubExports exports_;
    std::shared_ptr<MMD::IDeviceHub> deviceHub_;
    std::unique_ptr<DeviceSearchHandler> searchHandler_;
    std::unique_ptr<DeviceAutodetectHandler> autodetectHandler_;
    // Handlers whose end never came; the hub may still hold them until it is finalised.
    std::vector<std::unique_ptr<DeviceAutodetectHandler>> abandonedAutodetects_;
    bool autodetectSlotConnected_ = false;
    std::condition_variable autodetectCondition_;
    std::mutex autodetectMutex_;
    std::list<GDRV::DriverInfo> driverInfos_;
    std::vector<MMD::IpDeviceSearchResult> searchResults_;
    Utility::Worker worker_;
    std::shared_ptr<detail::LifeToken> life_;
    bool searchStarted_ = false;
    boost::asio::steady_timer searchTimer_;
    // Worker only: the connected operations still open and the pauses still
    // running, so that the last job can end their waits.
    std::vector<boost::shared_ptr<ConnectionWrapper>> operations_;
    std::vector<std::weak_ptr<boost::asio::steady_timer>> pauses_;
};

} // namespace Grabber_3_0
} // namespace QRN8
