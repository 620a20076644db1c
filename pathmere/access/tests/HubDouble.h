// A recording stand-in for the hub's three exports: it shows the calls the
// real hub hides (a StopSearch with nothing running, the thread of each call)
// and answers the device operations inside the call, as the hub does with its
// own codes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceHub.h"
#include "RepositoryWrapper.h"

namespace AccessTest {

inline std::string pointerText(const void* pointer) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(pointer));
}

struct HubCall {
    std::string what;
    std::thread::id thread;
    std::string detail;
};

class HubDouble : public QRN8::MMD::IDeviceHub4 {
public:
    static HubDouble& instance() {
        static HubDouble hub;
        return hub;
    }
    static QRN8::Grabber_3_0::DeviceHubExports exports() { return {&initialize, &get, &finalize}; }

    void reset() {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.clear();
        initializeAnswer = true;
        offerDeviceOperations = true;
        codes.clear();
    }
    std::vector<HubCall> calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const HubCall& call : calls())
            list.push_back(call.what);
        return list;
    }
    std::size_t count(const std::string& what) const {
        std::size_t n = 0;
        for (const HubCall& call : calls())
            n += call.what == what;
        return n;
    }

    // Waits until the hub has seen count calls named what.
    bool waitFor(const std::string& what, std::size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(20), [&] {
            std::size_t n = 0;
            for (const HubCall& call : calls_)
                n += call.what == what;
            return n >= count;
        });
    }

    bool initializeAnswer = true;
    bool offerDeviceOperations = true;
    // The code ActivateDevice answers for an address (0 when not listed).
    std::vector<std::pair<std::string, long>> codes;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        using namespace QRN8;
        if (isContractKey<IContract>(typeName) || isContractKey<MMD::IDeviceHub>(typeName))
            return static_cast<const MMD::IDeviceHub*>(this);
        if (offerDeviceOperations &&
            (isContractKey<MMD::IDeviceHub2>(typeName) || isContractKey<MMD::IDeviceHub3>(typeName) ||
             isContractKey<MMD::IDeviceHub4>(typeName)))
            return this;
        return nullptr;
    }

    void EnumerateDeviceInfo(QRN8::MMD::IDeviceInfoWriter*, bool) override { record("EnumerateDeviceInfo"); }
    QRN8::GDRV::IDevice* CreateDevice(QRN8::GDRV::IDeviceHandler*, const char*, const char*, const char*, const char*,
                                      QRN8::GDRV::Version) override {
        record("CreateDevice");
        return nullptr;
    }
    void StartAutodetect(QRN8::MMD::IAutodetectHandler* handler, const char* address, const char*) override {
        record("StartAutodetect", address);
    }
    void StartAutodetect(QRN8::MMD::IAutodetectHandler* handler, const char* address) override {
        record("StartAutodetect", address);
    }
    // Reports the end at once, inside the call, as the hub does for a request without jobs.
    void StartAutodetect(QRN8::MMD::IAutodetectHandler* handler, const char* address, const char*,
                         const char*) override {
        record("StartAutodetect", address);
        handler->AutodetectFinished(this);
    }
    void StopAutodetect(const char* address) override { record("StopAutodetect", address); }
    void StopAutodetectByHandle(QRN8::MMD::IAutodetectHandler*) override {}
    void StartSearch(QRN8::MMD::IDeviceSearchHandler* handler, bool continuous) override {
        record("StartSearch", pointerText(handler) + (continuous ? " continuous" : ""));
    }
    void StopSearch() override { record("StopSearch"); }
    void UpdateDeviceParams(const char*, const char*, QRN8::GDRV::IIpDeviceSearchResult* device,
                            QRN8::IAsyncActionHandler* handler) override {
        answer("UpdateDeviceParams", device, handler);
    }
    void ActivateDevice(const char*, const char*, QRN8::GDRV::IIpDeviceSearchResult* device,
                        QRN8::IAsyncActionHandler* handler) override {
        answer("ActivateDevice", device, handler);
    }
    void ResetPassword(const char*, const char*, const char*, QRN8::GDRV::IIpDeviceSearchResult* device,
                       QRN8::IAsyncActionHandler* handler) override {
        answer("ResetPassword", device, handler);
    }
    void GetDeviceConfig(const char*, const char*, int kind, QRN8::GDRV::IIpDeviceSearchResult* device,
                         QRN8::GDRV::IGetDeviceConfigHandler* handler) override {
        record("GetDeviceConfig", std::string(device->GetIpAddress()) + " kind=" + std::to_string(kind));
        handler->DataReady(this, "key text");
    }

    // What FinalizeDeviceHub saw of the settings: they must still be whole.
    std::string driverPathAtFinalize;

private:
    static bool initialize(QRN8::MMD::IDeviceHubSettings* settings) {
        HubDouble& hub = instance();
        hub.settings_ = settings;
        hub.record("InitializeDeviceHub", settings ? settings->GetDriverPath() : "(null)");
        return hub.initializeAnswer;
    }
    static QRN8::MMD::IDeviceHub4* get() {
        instance().record("GetDeviceHub");
        return &instance();
    }
    static void finalize() {
        HubDouble& hub = instance();
        hub.driverPathAtFinalize = hub.settings_ ? hub.settings_->GetDriverPath() : "";
        hub.record("FinalizeDeviceHub");
    }

    void answer(const char* what, QRN8::GDRV::IIpDeviceSearchResult* device, QRN8::IAsyncActionHandler* handler) {
        const std::string address = device ? device->GetIpAddress() : "(null)";
        record(what, address);
        long code = 0;
        for (const auto& entry : codes)
            if (entry.first == address)
                code = entry.second;
        handler->Finished(this, code);
    }
    void record(const std::string& what, const std::string& detail = "") {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back({what, std::this_thread::get_id(), detail});
        changed_.notify_all();
    }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<HubCall> calls_;
    QRN8::MMD::IDeviceHubSettings* settings_ = nullptr;
};

} // namespace AccessTest
