// The search in network namespaces of its own: a host with two interfaces and a
// WS-Discovery responder (wsd_responder.py) behind each. Nothing is sent
// outside the namespaces the tests make.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "DiscoveryLab.h"
#include "NetworkInterfaces.h"
#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "RecordingLogger.h"
#include "SearchHandlerRecorder.h"
#include "WaitUntil.h"
#include "onvif/DeviceSearch.h"

namespace {

using namespace std::chrono_literals;
using DiscoveryTest::DiscoveryLab;
using DiscoveryTest::SearchHandlerRecorder;

const char* const PROBED_M1_SCOPES = "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/hardware/M1 "
                                     "onvif://www.onvif.org/name/Camera";

QRN8::Utility::DriverInfoPtr searchRepository() {
    auto driver = boost::make_shared<QRN8::GDRV::DriverInfo>();
    driver->name = "Orlan.OnvifWrapper";
    driver->version.value = 0x030000;
    QRN8::GDRV::DeviceInfo type;
    type.models.push_back({"Acme", "M1", {"1.0"}, false});
    driver->devices.push_back(type);
    return driver;
}

// The responder in a device namespace, ready (joined) when the constructor returns.
class Responder {
public:
    Responder(const DiscoveryTest::DeviceNetwork& network, std::vector<std::string> options) {
        std::vector<std::string> argv = network.ns->execPrefix();
        for (const char* word : {"python3", ONVIF_WSD_RESPONDER, "--address"})
            argv.push_back(word);
        argv.push_back(network.deviceAddress);
        argv.push_back("--scopes");
        argv.push_back(PROBED_M1_SCOPES);
        argv.push_back("--xaddrs");
        argv.push_back("http://" + network.deviceAddress + ":8080/onvif/device_service");
        argv.insert(argv.end(), options.begin(), options.end());
        process_.reset(new OrlanTest::PeerProcess(argv, "python3"));
        if (!process_->waitForOutput("ready", 20s))
            throw std::runtime_error("responder not ready: " + output());
    }
    std::string output() const { return process_->output(); }

private:
    std::unique_ptr<OrlanTest::PeerProcess> process_;
};

OnvifUtil::SearchLimits quickLimits() {
    OnvifUtil::SearchLimits limits;
    limits.silence = 400ms;
    limits.receivePhase = 5s;
    limits.secondRound = 1500ms;
    return limits;
}

// The search lives in the host namespace: its worker is made there, and so are its sockets.
struct SearchFixture {
    explicit SearchFixture(DiscoveryLab& lab, OnvifUtil::SearchLimits limits = quickLimits()) : lab(lab) {
        search = new OnvifUtil::DeviceSearch(&handler, searchRepository(), &log, limits);
    }
    ~SearchFixture() {
        if (search)
            search->Destroy();
    }
    void start() {
        lab.host().run([this] { search->Start(); });
    }

    DiscoveryLab& lab;
    OrlanTest::RecordingLogger log;
    SearchHandlerRecorder handler;
    OnvifUtil::DeviceSearch* search = nullptr;
};

std::size_t openDescriptors() {
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

TEST(DeviceSearch, TwoRoundsPerStartEachReportingBothTypesOnBothInterfaces) {
    DiscoveryLab lab(2);
    Responder soap12(lab.network(0), {});
    Responder soap11(lab.network(1), {"--soap11"});
    SearchFixture f(lab);
    f.start();
    ASSERT_TRUE(f.handler.waitFor([&] { return f.handler.finishedCount() >= 2; }, 20s)) << soap12.output();
    // A third round would come one delay after the second.
    EXPECT_FALSE(f.handler.waitFor([&] { return f.handler.finishedCount() >= 3; }, 3s));
    f.search->Stop();

    const auto found = f.handler.found();
    ASSERT_EQ(found.size(), 8u) << "two types, two interfaces, two rounds";
    int perNetwork[2] = {};
    for (const auto& result : found) {
        EXPECT_EQ(result.brand, "Acme");
        EXPECT_EQ(result.model, "M1");
        EXPECT_EQ(result.firmware, "auto");
        EXPECT_EQ(result.port, 8080);
        EXPECT_EQ(result.driverName, "Orlan.OnvifWrapper");
        EXPECT_EQ(result.driverVersion, 0x030000);
        EXPECT_TRUE(result.macAddress.empty() && result.extraInfo.empty());
        perNetwork[0] += result.ipAddress == lab.network(0).deviceAddress;
        perNetwork[1] += result.ipAddress == lab.network(1).deviceAddress;
    }
    EXPECT_EQ(perNetwork[0], 4);
    EXPECT_EQ(perNetwork[1], 4);
    EXPECT_TRUE(f.handler.failures().empty());

    // Stop arms the delayed round again: the next Start runs two rounds once more.
    f.start();
    ASSERT_TRUE(f.handler.waitFor([&] { return f.handler.finishedCount() >= 4; }, 20s));
    EXPECT_EQ(f.log.count("Start called while search in progress."), 0u);
    f.search->Start();
    EXPECT_EQ(f.log.count("Start called while search in progress."), 1u);
    f.search->Stop();
    f.search->Stop();
    EXPECT_EQ(f.log.count("Stop called while no search in progress."), 1u);
}

// Only loopback: each round finishes empty, and the search says why once per start, at WARNING.
TEST(DeviceSearch, WithOnlyLoopbackEachStartWarnsOnceAndTheRoundsFinish) {
    OrlanTest::NetNamespace bare;
    OrlanTest::RecordingLogger log;
    SearchHandlerRecorder handler;
    // Destroyed on every way out, before the handler: a failed wait must not leave the worker reporting to a handler
    // that has gone (at the process's exit that report crashed into the sanitizer and hung).
    std::unique_ptr<OnvifUtil::DeviceSearch, void (*)(OnvifUtil::DeviceSearch*)> search(
        new OnvifUtil::DeviceSearch(&handler, searchRepository(), &log, quickLimits()),
        [](OnvifUtil::DeviceSearch* s) { s->Destroy(); });
    for (int start = 1; start <= 2; ++start) {
        bare.run([&search] { search->Start(); });
        ASSERT_TRUE(handler.waitFor([&] { return handler.finishedCount() >= 2 * start; }, 20s));
        search->Stop();
        EXPECT_EQ(log.count(QRN8::Utility::NO_NETWORK_INTERFACES_WARNING), static_cast<std::size_t>(start));
    }
    search.reset();
    EXPECT_TRUE(handler.failures().empty());
    EXPECT_EQ(log.texts(QRN8::LOG_LEVEL_WARNING).size(), 2u);
    EXPECT_TRUE(log.texts(QRN8::LOG_LEVEL_ERROR).empty());
}

TEST(DeviceSearch, ProbesLeaveEachInterfaceFromItsOwnAddressAndNowhereElse) {
    DiscoveryLab lab(2);
    std::vector<std::unique_ptr<DiscoveryTest::Capture>> wires;
    for (int i = 0; i < 2; ++i)
        wires.emplace_back(new DiscoveryTest::Capture(lab.network(i).ns, lab.network(i).deviceInterface,
                                                      "udp dst port 3702", 2, lab.network(i).hostAddress));
    // Whatever reaches this namespace's own interfaces would have left the test namespaces.
    DiscoveryTest::Capture outside(nullptr, "any", "udp port 3702", 1000, "127.0.0.1", 60);
    OnvifUtil::SearchLimits limits = quickLimits();
    limits.secondRound = std::chrono::hours(1);
    SearchFixture f(lab, limits);
    f.start();
    ASSERT_TRUE(f.handler.waitFor([&] { return f.handler.finishedCount() >= 1; }, 20s));
    f.search->Stop();

    for (int i = 0; i < 2; ++i) {
        const std::vector<DiscoveryTest::CapturedDatagram> seen = wires[i]->datagrams();
        ASSERT_EQ(seen.size(), 2u) << "one probe per type";
        const char* types[] = {"dn:NetworkVideoTransmitter", "tds:Device"};
        for (int t = 0; t < 2; ++t) {
            const DiscoveryTest::CapturedDatagram& d = seen[t];
            EXPECT_EQ(d.source, lab.network(i).hostAddress);
            EXPECT_EQ(d.destination, "239.255.255.250");
            EXPECT_EQ(d.destinationPort, 3702u);
            const std::string& p = d.payload;
            EXPECT_NE(p.find("\"http://www.w3.org/2003/05/soap-envelope\""), std::string::npos) << p;
            EXPECT_NE(p.find("\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""), std::string::npos) << p;
            EXPECT_NE(p.find("\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""), std::string::npos) << p;
            const auto id = p.find(":MessageID>uuid:");
            const auto to =
                p.find(":To SOAP-ENV:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery<");
            const auto action = p.find(">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe<");
            ASSERT_NE(id, std::string::npos) << p;
            ASSERT_NE(to, std::string::npos) << p;
            ASSERT_NE(action, std::string::npos) << p;
            EXPECT_TRUE(id < to && to < action) << p;
            EXPECT_EQ(p.find("ReplyTo"), std::string::npos) << p;
            EXPECT_NE(p.find(std::string(":Types>") + types[t] + "</"), std::string::npos) << p;
            EXPECT_TRUE(p.find(":Scopes/>") != std::string::npos || p.find(":Scopes></") != std::string::npos) << p;
        }
    }
    outside.stop();
    EXPECT_TRUE(outside.datagrams().empty());
}

TEST(DeviceSearch, OnlyAnswersToOurProbesCountAndBadDatagramsLeaveTheRoundWhole) {
    DiscoveryLab lab(2);
    Responder hostile(lab.network(0), {"--before", "garbage,truncated,foreign,missing,badport"});
    Responder stranger(lab.network(1), {"--relates", "wrong"});
    OnvifUtil::SearchLimits limits = quickLimits();
    limits.secondRound = std::chrono::hours(1);
    SearchFixture f(lab, limits);
    f.start();
    ASSERT_TRUE(f.handler.waitFor([&] { return f.handler.finishedCount() >= 1; }, 20s));
    f.search->Stop();

    // Per type one true answer from the first network; nothing from the stranger.
    const auto found = f.handler.found();
    ASSERT_EQ(found.size(), 2u) << hostile.output();
    for (const auto& result : found)
        EXPECT_EQ(result.ipAddress, lab.network(0).deviceAddress);
    EXPECT_TRUE(f.handler.failures().empty());
    EXPECT_TRUE(f.log.contains("Failed to receive probe match. SOAP Fault: "));
    EXPECT_TRUE(f.log.contains("Dropped a ProbeMatches that answers no probe of ours"));
    // What devices sent reaches the log only as the search quotes it: printable and cut.
    EXPECT_FALSE(f.log.contains("gSOAP received"));
    for (const std::string& text : f.log.texts())
        EXPECT_EQ(text.find_first_of(std::string("\r\0", 2)), std::string::npos) << text.substr(0, 200);
}

TEST(DeviceSearch, AnExceptionDropsOneMatchAndTheRoundGoesOn) {
    DiscoveryLab lab(1);
    Responder device(lab.network(0), {});
    struct Failing : OnvifUtil::DeviceSearch {
        using DeviceSearch::DeviceSearch;
        bool matchDeviceModel(const QRN8::GDRV::DriverInfo& driver, QRN8::MMD::IpDeviceSearchResult& result) override {
            if (calls++ == 0)
                throw std::runtime_error("no memory for this one");
            return DeviceSearch::matchDeviceModel(driver, result);
        }
        int calls = 0;
    };
    SearchHandlerRecorder handler;
    OrlanTest::RecordingLogger log;
    OnvifUtil::SearchLimits limits = quickLimits();
    limits.secondRound = std::chrono::hours(1);
    auto* search = new Failing(&handler, searchRepository(), &log, limits);
    lab.host().run([&] { search->Start(); });
    const bool finished = handler.waitFor([&] { return handler.finishedCount() >= 1; }, 20s);
    search->Destroy();
    ASSERT_TRUE(finished);
    EXPECT_EQ(handler.foundCount(), 1u) << "the other type's answer";
    EXPECT_TRUE(handler.failures().empty());
    EXPECT_EQ(log.count("Dropped a probe match: no memory for this one"), 1u);
}

TEST(DeviceSearch, FloodEndsAtTheDatagramCap) {
    DiscoveryLab lab(1);
    // The responder repeats its answer, paced, for longer than this test waits.
    Responder flood(lab.network(0), {"--flood", "20000"});
    OnvifUtil::SearchLimits limits = quickLimits();
    limits.silence = 2s;
    limits.receivePhase = std::chrono::minutes(1);
    limits.secondRound = std::chrono::hours(1);
    SearchFixture f(lab, limits);
    f.start();
    ASSERT_TRUE(f.handler.waitFor([&] { return f.handler.finishedCount() >= 1; }, 8s));
    f.search->Stop();
    EXPECT_LE(f.handler.foundCount(), 2u * limits.datagramsPerProbe);
    EXPECT_GE(f.handler.foundCount(), 2u);
}

TEST(DeviceSearch, StopEndsTheWaitAndAReceiveAtOnce) {
    DiscoveryLab lab(1);
    Responder device(lab.network(0), {});
    {
        OnvifUtil::SearchLimits limits = quickLimits();
        limits.secondRound = std::chrono::hours(1);
        SearchFixture f(lab, limits);
        f.start();
        ASSERT_TRUE(f.handler.waitFor([&] { return f.handler.finishedCount() >= 1; }, 20s));
        const auto before = std::chrono::steady_clock::now();
        f.search->Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << "Stop waited for the delayed round";
        EXPECT_EQ(f.handler.finishedCount(), 1);
    }
    {
        OnvifUtil::SearchLimits limits = quickLimits();
        limits.silence = 4s;
        limits.receivePhase = std::chrono::minutes(1);
        SearchFixture f(lab, limits);
        f.start();
        // The first answer is in: the round now waits in a receive.
        ASSERT_TRUE(f.handler.waitFor([&] { return f.handler.foundCount() >= 1; }, 20s));
        const auto before = std::chrono::steady_clock::now();
        f.search->Stop();
        // The receive's wait ends with the stop, long before its silence would.
        EXPECT_LT(std::chrono::steady_clock::now() - before, limits.silence / 2);
        EXPECT_EQ(f.handler.finishedCount(), 1) << "the cut round still finishes";
        EXPECT_EQ(f.handler.foundCount(), 1u);
    }
}

TEST(DeviceSearch, HandlerCallsStopAndDestroyWithoutAnExceptionAcrossTheBoundary) {
    DiscoveryLab lab(1);
    Responder device(lab.network(0), {});
    OnvifUtil::SearchLimits limits = quickLimits();
    limits.secondRound = std::chrono::hours(1);
    {
        SearchFixture f(lab, limits);
        f.handler.onFound = [&](QRN8::IContract*, QRN8::GDRV::IDeviceSearchResult*) { f.search->Stop(); };
        f.start();
        ASSERT_TRUE(f.handler.waitFor([&] { return f.handler.finishedCount() >= 1; }, 20s));
        EXPECT_EQ(f.handler.foundCount(), 2u) << "Stop from a report changes nothing";
        EXPECT_EQ(f.log.count("Stop called from a handler of the search; ignored."), 2u);
        // Destroy of a running search stops it first.
    }
    struct Watched : OnvifUtil::DeviceSearch {
        using DeviceSearch::DeviceSearch;
        ~Watched() override { (*gone) = true; }
        std::atomic<bool>* gone = nullptr;
    };
    std::atomic<bool> gone{false};
    SearchHandlerRecorder handler;
    OrlanTest::RecordingLogger log;
    auto* search = new Watched(&handler, searchRepository(), &log, limits);
    search->gone = &gone;
    // Destroyed once: by the first report, or here when none came in time.
    std::atomic<bool> destroyed{false};
    handler.onFound = [&](QRN8::IContract*, QRN8::GDRV::IDeviceSearchResult*) {
        if (!destroyed.exchange(true))
            search->Destroy();
    };
    lab.host().run([&] { search->Start(); });
    const bool released = OrlanTest::waitUntil([&] { return gone.load(); }, 20s);
    if (!destroyed.exchange(true))
        search->Destroy();
    ASSERT_TRUE(released) << "released after its worker ended";
    EXPECT_EQ(handler.foundCount(), 1u);
    EXPECT_EQ(handler.finishedCount(), 0) << "no report after Destroy";
}

TEST(DeviceSearch, RepeatedRoundsKeepTheDescriptorCount) {
    DiscoveryLab lab(2);
    Responder first(lab.network(0), {});
    Responder second(lab.network(1), {"--before", "garbage"});
    OnvifUtil::SearchLimits limits = quickLimits();
    limits.secondRound = 100ms;
    SearchFixture f(lab, limits);
    const std::size_t before = openDescriptors();
    for (int i = 1; i <= 3; ++i) {
        f.start();
        ASSERT_TRUE(f.handler.waitFor([&] { return f.handler.finishedCount() >= 2 * i; }, 20s));
        f.search->Stop();
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(f.handler.foundCount(), 3u * 2u * 4u);
}

} // namespace
