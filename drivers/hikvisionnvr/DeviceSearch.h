// The SADP search: recorders reported by the vendor's discovery library, loaded
// at run time from the plug-in folder, and the operations on found devices
// (network parameters, activation, password reset, key request) it offers as
// IDeviceSearchEx. Every delivery and every operation runs on the search's
// worker thread, in queue order, from Start to Stop.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "AsyncDeviceSearchBase.h"
#include "DllProcInitializer.h"
#include "DriverInfo.h"
#include "Sadp.h"
#include "SearchResults.h"

namespace HikvisionNvr {

// The SADP library and its eight procedures, resolved by name in this order.
class SdkDll : public QRN8::DllInitializerBase<SdkDll> {
public:
    // Throws std::runtime_error naming the library or the missing procedure.
    explicit SdkDll(const std::string& path);

    DllProcInitialize<int(SADP_FOUND_CALLBACK, int, void*)> start;
    DllProcInitialize<int()> clearup;
    DllProcInitialize<int()> stop;
    DllProcInitialize<int(const char*, const char*, const tagSADP_DEV_NET_PARAM*)> modifyDeviceNetParam;
    DllProcInitialize<unsigned int()> getLastError;
    DllProcInitialize<int(const char*, const char*)> activateDevice;
    DllProcInitialize<int(const char*, const tagSADP_RESET_PARAM*)> resetPasswd;
    DllProcInitialize<int(const char*, unsigned int, void*, unsigned int, void*, unsigned int)> getDeviceConfig;

    // The process's binding; null until a search made it.
    static SdkDll* current();
    // Loads "<plug-in folder>/libsadp.so" when there is no binding yet; an ERROR when that fails.
    static void ensureLoaded(const std::string& folder, QRN8::ILogger* logger);
};

// The framework code of a SADP error number.
long sadpErrorToCode(unsigned int error);
// The prefix length of a dotted mask within the first 16 bytes of the text; 0 without one.
unsigned short prefixFromMask(const char* mask, std::size_t size);
// The dotted mask of a prefix length from 0 to 32.
std::string maskFromPrefix(unsigned int prefix);

class DeviceSearch : public QRN8::Utility::AsyncDeviceSearchBase, public QRN8::GDRV::IDeviceSearchEx {
public:
    DeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler, boost::shared_ptr<const QRN8::GDRV::DriverInfo> driver);
    ~DeviceSearch() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void UpdateDeviceParams(const char* user, const char* password, QRN8::GDRV::IIpDeviceSearchResult* device,
                            QRN8::IAsyncActionHandler* handler) override;
    void ActivateDevice(const char* user, const char* password, QRN8::GDRV::IIpDeviceSearchResult* device,
                        QRN8::IAsyncActionHandler* handler) override;
    void ResetPassword(const char* user, const char* newPassword, const char* keyFilePath,
                       QRN8::GDRV::IIpDeviceSearchResult* device, QRN8::IAsyncActionHandler* handler) override;
    void GetDeviceConfig(const char* user, const char* password, int kind, QRN8::GDRV::IIpDeviceSearchResult* device,
                         QRN8::GDRV::IGetDeviceConfigHandler* handler) override;

    // SADP's found-device callback: the search object comes as user data.
    static void foundCallback(const tagSADP_DEVICE_INFO* device, void* user);
    // One report turned into a result whose delivery is queued on the worker.
    void onFound(const tagSADP_DEVICE_INFO& device);

    // The period after which the base reports SearchFinished; 10 seconds unless set before Start.
    void setPeriod(boost::posix_time::time_duration period) { period_ = period; }

    QRN8::IContract* exSource() { return static_cast<QRN8::GDRV::IDeviceSearchEx*>(this); }

private:
    struct Job;

    void prepareStart() override;
    void prepareFinish() override;
    void startRound() override {}
    boost::posix_time::time_duration getBroadcastTimeout() override { return period_; }

    // Queues the job; a search not started answers 9 at once.
    void queue(std::shared_ptr<Job> job);
    boost::shared_ptr<QRN8::MMD::IpDeviceSearchResultEx> build(const tagSADP_DEVICE_INFO& device) const;

    boost::shared_ptr<const QRN8::GDRV::DriverInfo> driver_;
    boost::posix_time::time_duration period_;
    std::atomic<bool> running_{false};
};

} // namespace HikvisionNvr
