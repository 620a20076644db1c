// The hub object: the host's IDeviceHub4 and description factory, and the
// handler every driver search and autodetect tool reports to.
//
// Locks: m_mutex (recursive; host handler, searches, routing) before
// m_resultsMutex and before a driver record's moduleMutex; m_autodetectMutex
// (autodetect jobs and the two name sets) before a record's moduleMutex, and
// never together with m_mutex. Tools are stopped and destroyed on the worker
// thread only, searches on their driver's search lane.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "DeviceHub.h"
#include "DriverRecord.h"
#include "PureCppDriverInfo.h"
#include "PureCppDriverInfoWrappers.h"
#include "RepoLoader.h"
#include "SearchResultList.h"
#include "Worker.h"

namespace QRN8 {
namespace MMD {

// What a white-box test replaces; a host gets the defaults.
struct DeviceHubOptions {
    // Replaces the registry's unload time-out (still disabled by "0").
    std::optional<std::chrono::milliseconds> unloadPeriod;
    // Draws autodetect request numbers; default: the process's mt19937, 1..65535.
    std::function<unsigned int()> drawRequestNumber;
    // How long destruction waits for running autodetects.
    std::chrono::milliseconds finalizeWait = std::chrono::seconds(10);
    // How long an unload waits for the global I/O service after finiModule.
    std::chrono::milliseconds drainWait = std::chrono::seconds(5);
    // How long a device request made between the host's StopSearch and its next
    // StartSearch waits for the restarted search before it answers 1.
    std::chrono::milliseconds routeWait = std::chrono::seconds(10);
};

// The registry's unload time-out: null when disabled.
std::shared_ptr<const std::chrono::seconds> readUnloadDriverTimeout(IDeviceHubSettings* settings);

class DeviceHub : public IDeviceHub4,
                  public IPureCppDriverInfo,
                  public GDRV::IAutodetectHandler,
                  public GDRV::IDeviceSearchHandler {
public:
    explicit DeviceHub(IDeviceHubSettings* settings, DeviceHubOptions options = DeviceHubOptions());
    ~DeviceHub() override;
    DeviceHub(const DeviceHub&) = delete;
    DeviceHub& operator=(const DeviceHub&) = delete;

    bool initialize();

    // IContract, shared by every view
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    // IDeviceHub .. IDeviceHub4
    void EnumerateDeviceInfo(IDeviceInfoWriter* writer, bool latestOnly) override;
    GDRV::IDevice* CreateDevice(GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                const char* firmware, const char* driverName, GDRV::Version driverVersion) override;
    void StartAutodetect(MMD::IAutodetectHandler* handler, const char* address, const char* brandName) override;
    void StartAutodetect(MMD::IAutodetectHandler* handler, const char* address) override;
    void StartAutodetect(MMD::IAutodetectHandler* handler, const char* address, const char* brandName,
                         const char* model) override;
    void StopAutodetect(const char* address) override;
    void StartSearch(MMD::IDeviceSearchHandler* handler, bool continuous) override;
    void StopSearch() override;
    void UpdateDeviceParams(const char* user, const char* password, GDRV::IIpDeviceSearchResult* device,
                            IAsyncActionHandler* handler) override;
    void ActivateDevice(const char* user, const char* password, GDRV::IIpDeviceSearchResult* device,
                        IAsyncActionHandler* handler) override;
    void ResetPassword(const char* user, const char* newPassword, const char* keyFilePath,
                       GDRV::IIpDeviceSearchResult* device, IAsyncActionHandler* handler) override;
    void GetDeviceConfig(const char* user, const char* password, int kind, GDRV::IIpDeviceSearchResult* device,
                         GDRV::IGetDeviceConfigHandler* handler) override;
    void StopAutodetectByHandle(MMD::IAutodetectHandler* handler) override;

    // IPureCppDriverInfo
    IDriverInfo* LoadDriverInfo(const char* repositoryPath) override;

    // The drivers' handler views
    void Failed(IContract* source, long code) override;
    void Autodetected(IContract* source, GDRV::IDeviceSearchResult* result) override;
    void DeviceFound(IContract* source, GDRV::IDeviceSearchResult* result) override;
    void SearchFinished(IContract* source) override;

    IDeviceHub4* primary() { return this; }
    IContract* source() { return static_cast<IDeviceHub4*>(this); }
    // The worker or a search lane: a thread the hub's destruction joins.
    bool onWorkerThread();

    // White-box views
    std::vector<DriverInfoPtr> drivers() const { return m_drivers; }
    std::size_t knownResults() const;
    std::size_t autodetectJobs() const;
    const std::string& driverFolder() const { return m_folder; }
    // Returns once the worker and the search lanes have run everything posted before the call.
    void flushWorker();

    ILogger* logger() const;

private:
    struct SearchEntry {
        std::shared_ptr<GDRV::IDeviceSearch> search;
        std::string driverName;
        // False while its Start waits on the worker behind the stops posted before it.
        bool started = false;
    };
    // One of the four device requests, kept when it cannot be sent at once.
    struct RoutedRequest {
        enum class Kind { UpdateParams, Activate, ResetPassword, GetConfig };
        Kind kind = Kind::Activate;
        std::string user;
        std::string password;
        std::string keyFilePath;
        int configKind = 0;
        std::string driverName;
        // The caller's result while the call lasts; the copy once the request waits.
        GDRV::IIpDeviceSearchResult* device = nullptr;
        std::shared_ptr<IpDeviceSearchResultEx> copy;
        IAsyncActionHandler* action = nullptr;
        GDRV::IGetDeviceConfigHandler* config = nullptr;
        std::shared_ptr<boost::asio::steady_timer> timer;
    };
    typedef std::shared_ptr<RoutedRequest> RequestPtr;
    struct AutodetectJob {
        unsigned int id;
        std::string address;
        std::shared_ptr<GDRV::IAutodetect> tool;
        MMD::IAutodetectHandler* handler;
        std::string driverName;
        ModulePtr module;
    };
    typedef std::list<AutodetectJob>::iterator JobPosition;

    void registerRepository(const std::string& path, GDRV::RepoLoader& reader);
    void startAutodetect(MMD::IAutodetectHandler* handler, const char* address, const char* brand, const char* model);
    unsigned int drawRequestNumberLocked();
    JobPosition findJob(const IContract* tool);
    std::string jobTail(const AutodetectJob& job) const;
    void postClearTool(AutodetectJob& job, const char* function);
    void postAutodetectFinished(const AutodetectJob& job, const char* function, const char* message);
    void stopAutodetects(const char* function, const char* stopping,
                         const std::function<bool(const AutodetectJob&)>& matches);
    void autodetectFailed(GDRV::IAutodetect* tool, long code);
    // After the tool's Stop on the worker: ends the job its stopped probe left without a report.
    void endStoppedJob(const GDRV::IAutodetect* tool, const char* function);
    // Under the autodetect lock, the job removed; left: the jobs of its request still registered.
    void endJobLocked(AutodetectJob& ended, std::size_t left, const char* function, const char* finished);
    void searchFailed(GDRV::IDeviceSearch* search, long code);
    // The thread that stops, releases and restarts one driver's searches, started at its first use.
    Utility::Worker& laneLocked(const std::string& driverName);
    void postStopAndRelease(std::shared_ptr<GDRV::IDeviceSearch> search, const std::string& driverName);
    void postStart(std::shared_ptr<GDRV::IDeviceSearch> search, const std::string& driverName);
    // Keeps the result unless it repeats a kept one; true when the host is to hear of it.
    bool addSearchResult(const GDRV::IIpDeviceSearchResult& result);
    void armUnloadTimer();
    void unloadUnusedDrivers(const boost::system::error_code& status);
    void unloadDriverIfUnused(const std::string& name);
    void releaseLeftJobs();
    // Sends the request to the running search of the device's driver, or keeps
    // it until that search has started; reports 1, 8 or 10 itself.
    static RequestPtr makeRequest(RoutedRequest::Kind kind, const char* user, const char* password,
                                  GDRV::IIpDeviceSearchResult* device);
    void route(const RequestPtr& request);
    void routeLocked(const RequestPtr& request);
    void sendLocked(GDRV::IDeviceSearchEx& search, const RoutedRequest& request);
    void report(const RoutedRequest& request, long code);
    void keepCopy(RoutedRequest& request);
    void parkLocked(const RequestPtr& request);
    void routeParkedLocked();
    void onRouteWaitEnded(const std::weak_ptr<RoutedRequest>& parked, const boost::system::error_code& error);
    template <class Interface> std::shared_ptr<Interface> hold(Interface* object, const ModulePtr& module);

    IDeviceHubSettings* m_settings;
    std::recursive_mutex m_mutex;
    mutable std::mutex m_autodetectMutex;
    mutable std::recursive_mutex m_resultsMutex;
    std::vector<DriverInfoPtr> m_drivers;
    std::list<AutodetectJob> m_autodetects;
    std::vector<SearchEntry> m_searches;
    // Per driver, the stop jobs posted and not yet run: its new search starts behind them.
    std::map<std::string, std::size_t> m_stopsPending;
    // Per driver, its search lane: one driver's slow stop holds no other driver's start, nor the worker.
    std::map<std::string, std::unique_ptr<Utility::Worker>> m_lanes;
    // Between the host's StopSearch of a running search and its next StartSearch.
    bool m_restartAwaited = false;
    bool m_closing = false;
    std::vector<RequestPtr> m_parked;
    MMD::IDeviceSearchHandler* m_searchHandler = nullptr;
    bool m_continuous = false;
    SearchResultList m_searchResults;
    Utility::Worker m_worker;
    std::shared_ptr<const std::chrono::milliseconds> m_unloadTimeout;
    boost::asio::steady_timer m_unloadTimer;
    std::set<std::string> m_autodetectDrivers;
    std::set<std::string> m_deviceDrivers;

    DeviceHubOptions m_options;
    std::condition_variable m_autodetectsChanged;
    std::string m_folder;
    std::string m_signatureKey;
    // The host's logger, lent to the TLS lines of requests that carry none; taken back when the hub goes.
    ILogger* m_tlsLog = nullptr;
};

} // namespace MMD
} // namespace QRN8
