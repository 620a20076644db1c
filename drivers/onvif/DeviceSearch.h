// The WS-Discovery search of the ONVIF plug-in. Each round probes every local
// IPv4 interface in turn with two Probe messages ("dn:NetworkVideoTransmitter",
// "tds:Device") and reports one result per HTTP address of every answer whose
// model the driver's repository lists.
//
// Threading: Start, Stop and Destroy come from the owner's thread; rounds,
// receives and every handler call run on the search's own worker, one at a
// time. Stop reaches a running round through `stopped`, seen after each
// receive, and the wake signal, which ends a receive's wait at once.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>

#include "DriverModule.h"
#include "LoggerDaemon.h"
#include "LoggerHelper.h"
#include "ModuleDriver.h"
#include "SearchResults.h"
#include "Worker.h"
#include "onvif/DiscoveryTexts.h"

struct wsdd__ProbeMatchType;

namespace OnvifUtil {

// The search's clocks and bounds; tests shorten them.
struct SearchLimits {
    std::chrono::milliseconds silence{2000};       // a receive phase ends after this long without a datagram,
    std::chrono::milliseconds receivePhase{10000}; // this long after its probe,
    unsigned datagramsPerProbe = 256;              // or after this many datagrams
    std::chrono::milliseconds secondRound{30000};  // the delayed round after Start
};

constexpr unsigned MAX_PROBE_MATCHES = 64;     // ProbeMatch elements handled per message
constexpr unsigned MAX_SERVICE_ADDRESSES = 16; // XAddrs entries handled per match

// "uuid:" and a random version-4 UUID; throws std::runtime_error when the system generator fails.
std::string makeMessageId();

class DeviceSearch : public QRN8::GDRV::IDeviceSearch, public QRN8::LoggerOwner {
public:
    DeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler, QRN8::Utility::DriverInfoPtr driverInfo,
                 QRN8::ILogger* logger, SearchLimits limits = SearchLimits());
    ~DeviceSearch() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    unsigned int GetAlgorithmId() const override { return 0; }
    unsigned int GetVersion() const override { return 0; }
    void Start() override;
    void Stop() override;
    void Destroy() override;

    virtual bool matchDeviceModel(const QRN8::GDRV::DriverInfo& driver, QRN8::MMD::IpDeviceSearchResult& result);
    virtual void applyModelAlias(std::string& model);
    virtual bool checkFoundModel(const std::string& scopes, std::string& model, const QRN8::GDRV::DriverInfo& driver);
    virtual void reportFoundDevice(const std::string& host, int port);

protected:
    // One ProbeMatch of an answer that passed the RelatesTo check.
    void processResults(const wsdd__ProbeMatchType& match);

private:
    bool onWorker() const { return worker_.isCurrent(); }
    void round(const boost::system::error_code& error);
    void discoverForInterface(const std::string& address);
    bool getModel(const std::string& scopes, std::string& model, ScopeKind kind);
    // Flags and timer as Stop leaves them; the worker then runs out.
    void signalStop();
    bool collapse(const std::string& key);

    QRN8::GDRV::IDeviceSearchHandler* handler_;
    QRN8::Utility::DriverInfoPtr driverInfo_;
    QRN8::MMD::IpDeviceSearchResult pending_;
    const SearchLimits limits_;
    QRN8::Utility::Worker worker_;
    boost::asio::deadline_timer delayTimer_;
    std::atomic<int> armTimer_{1};
    std::atomic<int> stopped_{1};
    // An eventfd written by a stop and read by the next Start; without one (-1) a stop waits for the receive.
    int wake_;
    // Set by the worker's rounds, cleared by Start before the worker runs.
    bool interfacesMissing_ = false;
    QRN8::LoggerDetail::LogCollapserMaker collapser_;
};

} // namespace OnvifUtil
