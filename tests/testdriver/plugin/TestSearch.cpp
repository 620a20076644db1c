// The test driver's device search and its operations on found devices. Every
// report comes from the search's own thread.
//
// Sections read here:
//   "search":   {"create": bool (true), "results": [record...], "rounds": n (1),
//                "end": "finished" | "failed" | "none" ("finished"), "failCode": n (1)}
//               Each round reports every record; a stopped search reports no more; a record
//               with "gate" waits for that gate to open before it is reported.
//   "searchEx": {"offer": bool (true), "UpdateDeviceParams": code, "ActivateDevice": code,
//                "ResetPassword": code, "GetDeviceConfig": code, "config": text}
//                "byAddress": {"<ip>": {the four codes}}}
//               Codes default to 0; GetDeviceConfig answers DataReady(config) for 0, else Failed.
//               A device whose address "byAddress" names answers its own codes. Each request
//               also records "<request>.values": the password and the record as the driver reads it.
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "Records.h"
#include "Scenario.h"
#include "TestDriver.h"
#include "TestProbe.h"
#include "Worker.h"

namespace TestDriver {

using namespace QRN8;

namespace {

// None ends the reports with no call to the handler, which leaves the host with a search that
// never says it is done.
enum class SearchEnd { Finished, Failed, None };

struct SearchScenario {
    bool create = true;
    std::vector<ScenarioRecord> results;
    int rounds = 1;
    SearchEnd end = SearchEnd::Finished;
    int failCode = 1;
} g_search;

struct SearchExCodes {
    int update = 0;
    int activate = 0;
    int reset = 0;
    int config = 0;
};

struct SearchExScenario {
    bool offer = true;
    SearchExCodes codes;
    std::map<std::string, SearchExCodes> byAddress;
    std::string configText;

    // A null device, a null address or an address not listed falls back to the general codes. The
    // result refers into this object and is valid only as long as it is.
    const SearchExCodes& of(const GDRV::IIpDeviceSearchResult* device) const {
        if (device && device->GetIpAddress()) {
            const auto special = byAddress.find(device->GetIpAddress());
            if (special != byAddress.end())
                return special->second;
        }
        return codes;
    }
} g_searchEx;

void readSearch(const Json::Value& section) {
    expectKeys(section, "search", {"create", "results", "rounds", "end", "failCode"});
    // The section is parsed into a local and assigned at the end, so a section that throws leaves
    // the earlier scenario whole.
    SearchScenario parsed;
    parsed.create = flag(section, "create", true);
    parsed.rounds = number(section, "rounds", 1);
    parsed.failCode = number(section, "failCode", 1);
    const std::string end = text(section, "end", "finished");
    if (end == "failed")
        parsed.end = SearchEnd::Failed;
    else if (end == "none")
        parsed.end = SearchEnd::None;
    else if (end != "finished")
        throw ScenarioError("scenario: search end \"" + end + "\"");
    // A section that is not an object gives no records. Within an object, a missing "results"
    // reads as a null value, and the loop runs zero times.
    if (section.isObject())
        for (const Json::Value& record : section["results"])
            parsed.results.push_back({makeRecord(record), text(record, "gate", "")});
    g_search = parsed;
}

// Codes missing from the section come from base. With a general UpdateDeviceParams of 5, an
// address that gives only ActivateDevice 7 answers 5 for the update and 7 for the activation.
SearchExCodes readCodes(const Json::Value& section, const SearchExCodes& base) {
    SearchExCodes codes;
    codes.update = number(section, "UpdateDeviceParams", base.update);
    codes.activate = number(section, "ActivateDevice", base.activate);
    codes.reset = number(section, "ResetPassword", base.reset);
    codes.config = number(section, "GetDeviceConfig", base.config);
    return codes;
}

void readSearchEx(const Json::Value& section) {
    expectKeys(
        section, "searchEx",
        {"offer", "UpdateDeviceParams", "ActivateDevice", "ResetPassword", "GetDeviceConfig", "config", "byAddress"});
    SearchExScenario parsed;
    parsed.offer = flag(section, "offer", true);
    // The general codes must be read before "byAddress", because they are the defaults for each
    // address there.
    parsed.codes = readCodes(section, SearchExCodes());
    parsed.configText = text(section, "config", "");
    if (section.isObject() && section.isMember("byAddress")) {
        const Json::Value& addresses = section["byAddress"];
        if (!addresses.isObject())
            throw ScenarioError("searchEx.byAddress: an object");
        for (const std::string& address : addresses.getMemberNames()) {
            expectKeys(addresses[address], "searchEx.byAddress",
                       {"UpdateDeviceParams", "ActivateDevice", "ResetPassword", "GetDeviceConfig"});
            parsed.byAddress[address] = readCodes(addresses[address], parsed.codes);
        }
    }
    g_searchEx = parsed;
}

ScenarioSection searchSection("search", readSearch);
ScenarioSection searchExSection("searchEx", readSearchEx);

// Device and handler are recorded as pointer texts, so a test can check identity, not content. The
// handler is converted to IContract first; a test must convert its own pointer the same way, as
// another base of the same object may have another address.
std::string callDetail(const char* user, const GDRV::IIpDeviceSearchResult* device, const IContract* handler) {
    return std::string("user=") + (user ? user : "") + " device=" + TestProbe::pointerText(device) +
           " handler=" + TestProbe::pointerText(handler);
}

const char* orEmpty(const char* text) {
    return text ? text : "";
}

// What the driver reads from a request, as it reads it: through the record's
// contracts. Recorded as "<request>.values" so a test sees what a device got.
std::string valuesDetail(const char* password, const GDRV::IIpDeviceSearchResult* device) {
    std::string detail = std::string("password=") + orEmpty(password);
    if (device == nullptr)
        return detail + " device=(null)";
    detail += std::string(" ip=") + orEmpty(device->GetIpAddress()) + " mac=" + orEmpty(device->GetMacAddress());
    // The contract comes back as an untyped pointer, so the type in the cast must be the one whose
    // key was asked for.
    if (auto ex = static_cast<const GDRV::IIpDeviceSearchResultEx*>(
            device->QueryConstContract(contractKey<GDRV::IIpDeviceSearchResultEx>())))
        detail +=
            std::string(" serial=") + orEmpty(ex->GetSerialNumber()) + " activated=" + (ex->IsActivated() ? "1" : "0");
    auto params = static_cast<const GDRV::INetworkParamsInfo*>(
        device->QueryConstContract(contractKey<GDRV::INetworkParamsInfo>()));
    // A record without network parameters ends its text here, with no addresses, gateway, dhcp or
    // protocols fields at all.
    if (params == nullptr)
        return detail;
    detail += " addresses=";
    if (GDRV::IPrefixedIPAddressEnumerator* walk = params->GetAddresses()) {
        // The enumerator belongs to the record and may have been walked before, so it is rewound
        // first. It stands before the first item until MoveNext is called. Two addresses A and B
        // come out as "A/24,B/16".
        walk->Reset();
        for (bool first = true; walk->MoveNext(); first = false)
            if (const GDRV::IPrefixedIPAddress* item = walk->GetCurrent())
                detail += std::string(first ? "" : ",") + orEmpty(item->GetAddress()) + "/" +
                          std::to_string(item->GetPrefixLength());
    }
    detail += std::string(" gateway=") + orEmpty(params->GetGateway()) +
              " dhcp=" + std::to_string(params->GetDhcpMode()) + " protocols=";
    if (GDRV::INetworkProtocolEnumerator* walk = params->GetProtocols()) {
        walk->Reset();
        // Each protocol is written as type and port, so type 0 on port 80 reads "0:80".
        for (bool first = true; walk->MoveNext(); first = false)
            if (const GDRV::INetworkProtocol* item = walk->GetCurrent())
                detail += std::string(first ? "" : ",") + std::to_string(item->GetType()) + ":" +
                          std::to_string(item->GetPort());
    }
    return detail;
}

class Search final : public GDRV::IDeviceSearch, public GDRV::IDeviceSearchEx {
public:
    // Both scenarios are copied into constant members, so a scenario loaded later does not change
    // a running search and the worker can read them without a lock. The thread starts in the body,
    // once all members exist.
    Search(GDRV::IDeviceSearchHandler* handler, const SearchScenario& scenario, const SearchExScenario& ex)
        : handler_(handler), scenario_(scenario), ex_(ex) {
        worker_.start();
    }

    const void* QueryConstContract(const char* typeName) const override {
        // The class has two contract bases, so IContract is answered through IDeviceSearch. The
        // callbacks below name their sender through the same base, which gives the host one
        // identity for the search.
        if (isContractKey<IContract>(typeName) || isContractKey<GDRV::IDeviceSearch>(typeName))
            return static_cast<const GDRV::IDeviceSearch*>(this);
        // With "offer" false the host sees a plain search, although the operations are still
        // implemented.
        if (ex_.offer && isContractKey<GDRV::IDeviceSearchEx>(typeName))
            return static_cast<const GDRV::IDeviceSearchEx*>(this);
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD

    unsigned int GetAlgorithmId() const override { return 0; }
    unsigned int GetVersion() const override { return 1; }

    void Start() override {
        probe("search.Start");
        // Start only queues the report, so it returns before or while devices are reported. The
        // stop flag is never cleared: a Start after Stop reports no device and no end.
        worker_.post([this] { report(); });
    }
    void Stop() override {
        probe("search.Stop");
        // The flag is set before the gate, so the worker stops reporting even while the caller is
        // held here. Stop does not wait for the worker, and a DeviceFound already under way may
        // finish after it returns.
        stopped_ = true;
        // A driver whose stop takes its time, on the caller's thread.
        gate("search.Stop");
    }
    void Destroy() override {
        // The detail tells whether the host destroyed the search from inside one of its callbacks.
        // It has to be recorded before the delete, since it asks the worker.
        probe("search.Destroy", worker_.isCurrent() ? "on own thread" : "");
        delete this;
    }

    void UpdateDeviceParams(const char* user, const char* password, GDRV::IIpDeviceSearchResult* device,
                            IAsyncActionHandler* handler) override {
        // The password and the record are read here, on the caller's thread, before the answer is
        // queued. The queued job carries only the handler, the code and the gate name, so it
        // doesn't touch the caller's texts or record.
        probe("searchEx.UpdateDeviceParams.values", valuesDetail(password, device));
        answer("searchEx.UpdateDeviceParams", callDetail(user, device, handler), handler, ex_.of(device).update);
    }
    void ActivateDevice(const char* user, const char* password, GDRV::IIpDeviceSearchResult* device,
                        IAsyncActionHandler* handler) override {
        probe("searchEx.ActivateDevice.values", valuesDetail(password, device));
        answer("searchEx.ActivateDevice", callDetail(user, device, handler), handler, ex_.of(device).activate);
    }
    void ResetPassword(const char* user, const char* newPassword, const char* keyFilePath,
                       GDRV::IIpDeviceSearchResult* device, IAsyncActionHandler* handler) override {
        probe("searchEx.ResetPassword.values", valuesDetail(newPassword, device));
        answer("searchEx.ResetPassword", callDetail(user, device, handler) + " key=" + (keyFilePath ? keyFilePath : ""),
               handler, ex_.of(device).reset);
    }
    void GetDeviceConfig(const char* user, const char* password, int kind, GDRV::IIpDeviceSearchResult* device,
                         GDRV::IGetDeviceConfigHandler* handler) override {
        probe("searchEx.GetDeviceConfig.values", valuesDetail(password, device));
        probe("searchEx.GetDeviceConfig", callDetail(user, device, handler) + " kind=" + std::to_string(kind));
        const int code = ex_.of(device).config;
        const std::string text = ex_.configText;
        worker_.post([this, handler, code, text] {
            // The gate comes before the null check, so a request without a handler is held as
            // well.
            gate("searchEx.GetDeviceConfig");
            if (handler == nullptr)
                return;
            // The text passed to DataReady belongs to this job's copy and ends with the job; a
            // handler that needs it longer must copy it.
            if (code == 0)
                handler->DataReady(static_cast<GDRV::IDeviceSearch*>(this), text.c_str());
            else
                handler->Failed(static_cast<GDRV::IDeviceSearch*>(this), code);
        });
    }

private:
    ~Search() override = default;

    // Records the request on the caller's thread and answers it later on the worker. Requests are
    // queued behind one another and behind a running report, so a closed gate in one delays those
    // after it.
    void answer(const char* what, const std::string& detail, IAsyncActionHandler* handler, int code) {
        probe(what, detail);
        // The name is copied for the job and serves twice: "searchEx.ActivateDevice" is both the
        // recorded event and the gate that holds its answer.
        const std::string name = what;
        worker_.post([this, handler, code, name] {
            gate(name);
            if (handler)
                handler->Finished(static_cast<GDRV::IDeviceSearch*>(this), code);
        });
    }

    void report() {
        IContract* self = static_cast<GDRV::IDeviceSearch*>(this);
        // Two rounds over three records make six DeviceFound calls, with the same record objects
        // in both rounds, and then one end.
        for (int round = 0; round < scenario_.rounds; ++round)
            for (const auto& record : scenario_.results) {
                if (!record.gate.empty())
                    gate(record.gate);
                // The flag is checked after the gate, so a Stop made while the record is held
                // still suppresses it.
                if (stopped_)
                    return;
                handler_->DeviceFound(self, record.record.get());
            }
        // This second check catches a Stop that came after the last record, and covers a scenario
        // with no records or no rounds. A stopped search sends neither SearchFinished nor Failed.
        if (stopped_)
            return;
        if (scenario_.end == SearchEnd::Finished)
            handler_->SearchFinished(self);
        else if (scenario_.end == SearchEnd::Failed)
            handler_->Failed(self, scenario_.failCode);
        // Recorded for every report that was not stopped, including one with end "none", where a
        // test has no callback to wait for.
        probe("search.Reported");
    }

    // Not owned. The report calls it unchecked, which holds because createDeviceSearch refuses a
    // null handler.
    GDRV::IDeviceSearchHandler* handler_;
    const SearchScenario scenario_;
    const SearchExScenario ex_;
    // Atomic because Stop sets it on the caller's thread while the report reads it on the worker.
    std::atomic<bool> stopped_{false};
    // Last: joined first when the search goes, while the rest is whole.
    Utility::Worker worker_;
};

} // namespace

GDRV::IDeviceSearch* createDeviceSearch(GDRV::IDeviceSearchHandler* handler) {
    probe("search.Create");
    // The request is recorded above even when it is refused here, by the scenario or for want of a
    // handler.
    if (!g_search.create || handler == nullptr)
        return nullptr;
    return new Search(handler, g_search, g_searchEx);
}

} // namespace TestDriver
