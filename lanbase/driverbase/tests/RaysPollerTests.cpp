#include "RaysPoller.h"

#include <gtest/gtest.h>

#include "PolicyTestSupport.h"
#include "RecordingLogger.h"
#include "ScriptedServer.h"

namespace {

using namespace QRN8;
using namespace QRN8::GDRV;
using OrlanTest::ScriptedServer;

class AddressPolicy : public Utility::AsyncConnectionPolicyBase {
public:
    AddressPolicy() : AsyncConnectionPolicyBase(nullptr, nullptr) {}
    using AsyncConnectionPolicyBase::setConnectionInfo;

protected:
    void tryConnect(const std::string&) override {}
    void cancel() override {}
};
typedef DriverTest::PolicyDevice<AddressPolicy> ParentDevice;

// Replies are one character per ray: '1' active, '0' idle, anything else unknown.
class TestPoller : public Utility::RaysPoller {
public:
    using RaysPoller::RaysPoller;
    std::string url = "/inputs";

    std::string getRaysUrl() override {
        if (url.empty())
            return RaysPoller::getRaysUrl();
        return url;
    }
    void parseRays(const std::vector<char>& reply, std::vector<boost::tribool>& rays) override {
        for (size_t i = 0; i < reply.size() && i < rays.size(); ++i)
            if (reply[i] == '0' || reply[i] == '1')
                rays[i] = reply[i] == '1';
    }
    void SetRelayStatus(IAsyncActionHandler* handler, unsigned int, bool) override {
        if (handler)
            handler->Finished(this, 8);
    }
};

ScriptedServer::Reply reply(const std::string& status, const std::string& body) {
    return {ScriptedServer::response(status, "", body), ScriptedServer::Reply::Close};
}

struct RaysDescription {
    DriverInfo driver;
    DeviceInfo device;
    explicit RaysDescription(int rays) {
        PropertyInt count;
        count.value = rays;
        driver.ioDevices["inputs"].properties["rayCount"] = count;
        device.ioDevices = {"inputs"};
    }
};

class RaysPollerTest : public ::testing::Test {
protected:
    RaysDescription description{3};
    ParentDevice* parent = new ParentDevice();
    DriverTest::IODeviceHandler handler;
    OrlanTest::RecordingLogger log;

    ~RaysPollerTest() override { parent->Destroy(); }

    TestPoller* make(unsigned short port, unsigned int channel = 0) {
        parent->setConnectionInfo("127.0.0.1:" + std::to_string(port) + ":user:pw");
        auto* poller = new TestPoller(&handler, channel, parent, description.driver, description.device, &log);
        poller->setPollTimeout(boost::posix_time::milliseconds(2));
        return poller;
    }
    std::vector<std::string> rayReports() {
        std::vector<std::string> names;
        for (const auto& r : handler.reports())
            if (r.what != "Started" && r.what != "Stopped")
                names.push_back(r.what == "SignalLost" ? "Lost" + std::to_string(r.code) : r.what);
        return names;
    }
};

TEST_F(RaysPollerTest, ReportsChangesOnceAndLossesOncePerLoss) {
    ScriptedServer server({reply("200 OK", "110"), reply("200 OK", "110"), reply("200 OK", "1?1"),
                           reply("404 Not Found", "x"), reply("401 Unauthorized", ""), reply("302 Found", "010"),
                           reply("200 OK", ""), reply("200 OK", "111"), reply("401 Unauthorized", "")});
    TestPoller* poller = make(server.port());
    EXPECT_EQ(poller->rayCount(), 3u);
    poller->Start();
    EXPECT_EQ(handler.names().front(), "Started");
    ASSERT_TRUE(server.waitForRequests(9, std::chrono::seconds(20)));
    ASSERT_TRUE(handler.waitFor("SignalLost", 3));
    poller->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
    EXPECT_EQ(rayReports(),
              (std::vector<std::string>{"Ray0=1", "Ray1=1", "Ray2=0", "Ray2=1", "Lost256", "Ray0=0", "Ray1=1", "Ray2=0",
                                        "Lost2048", "Ray0=1", "Ray1=1", "Ray2=1", "Lost265"}));
    EXPECT_EQ(server.requests().front().substr(0, 16), "GET /inputs HTTP");
    poller->Destroy();
}

TEST_F(RaysPollerTest, AfterARestartOnlyChangedRaysAreReported) {
    ScriptedServer server({reply("200 OK", "110"), reply("200 OK", "100")});
    TestPoller* poller = make(server.port());
    // One poll per start: the next would come only after the period.
    poller->setPollTimeout(boost::posix_time::seconds(60));
    poller->Start();
    ASSERT_TRUE(handler.waitFor("Ray2=0"));
    poller->Stop();
    handler.waitFor("Stopped");
    poller->Start();
    ASSERT_TRUE(handler.waitFor("Ray1=0"));
    poller->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped", 2));
    EXPECT_EQ(rayReports(), (std::vector<std::string>{"Ray0=1", "Ray1=1", "Ray2=0", "Ray1=0"}));
    EXPECT_EQ(server.requests().size(), 2u);
    poller->Destroy();
}

TEST_F(RaysPollerTest, StartStopAndLookupEdges) {
    TestPoller* poller = make(1);
    poller->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped"));
    EXPECT_TRUE(log.contains(" Skip stopping, as not started"));
    EXPECT_EQ(log.entries().back().function,
              "QRN8::Utility::AsyncSource<struct QRN8::GDRV::IIODevice,class QRN8::Utility::RaysPoller,class "
              "QRN8::Utility::AsyncConnectionPolicyBase>::Stop");

    EXPECT_EQ(poller->QueryContract(contractKey<IIODevice>()), static_cast<IIODevice*>(poller));
    EXPECT_EQ(poller->QueryContract(contractKey<IDeviceChannel>()), nullptr);
    EXPECT_EQ(poller->QueryContract(nullptr), nullptr);

    // The base request target fails every poll: one loss, one log line per poll.
    poller->url.clear();
    poller->Start();
    poller->Start();
    EXPECT_TRUE(log.contains(" Skip starting, as already started"));
    ASSERT_TRUE(handler.waitFor("SignalLost"));
    for (const auto& report : handler.reports()) {
        if (report.what == "SignalLost") {
            EXPECT_EQ(report.code, 2048);
        }
    }
    poller->Stop();
    ASSERT_TRUE(handler.waitFor("Stopped", 2));
    EXPECT_EQ(handler.count("Started"), 2u);
    EXPECT_EQ(handler.count("SignalLost"), 1u);
    EXPECT_TRUE(log.contains(" Error during performing request for rays polling: "));
    poller->Destroy();

    TestPoller outside(&handler, 4, parent, description.driver, description.device, nullptr);
    EXPECT_EQ(outside.rayCount(), 0u);
}

// A host whose Started takes a while: the first poll fails at once, yet its loss must follow Started.
class SlowStartHandler : public DriverTest::IODeviceHandler {
public:
    void Started(IContract* source) override {
        waitFor("SignalLost", 1, std::chrono::milliseconds(500));
        IODeviceHandler::Started(source);
    }
};

TEST_F(RaysPollerTest, ThreadsNothingReachesTheHostBeforeStarted) {
    SlowStartHandler slow;
    parent->setConnectionInfo("127.0.0.1:1:user:pw");
    auto* poller = new TestPoller(&slow, 0, parent, description.driver, description.device, &log);
    poller->Start();
    ASSERT_TRUE(slow.waitFor("SignalLost"));
    poller->Stop();
    ASSERT_TRUE(slow.waitFor("Stopped"));
    EXPECT_EQ(slow.names(), (std::vector<std::string>{"Started", "SignalLost", "Stopped"}));
    poller->Destroy();
}

// A host that stops the channel from its Started report: one Stopped, no poll, and a later Start runs as usual.
class StopOnStartHandler : public DriverTest::IODeviceHandler {
public:
    IIODevice* channel = nullptr;
    void Started(IContract* source) override {
        IODeviceHandler::Started(source);
        if (channel && count("Started") == 1)
            channel->Stop();
    }
};

TEST_F(RaysPollerTest, ThreadsAStopFromTheStartedReportEndsTheStart) {
    ScriptedServer server({reply("200 OK", "100")});
    StopOnStartHandler stopping;
    parent->setConnectionInfo("127.0.0.1:" + std::to_string(server.port()) + ":user:pw");
    auto* poller = new TestPoller(&stopping, 0, parent, description.driver, description.device, &log);
    poller->setPollTimeout(boost::posix_time::seconds(60));
    stopping.channel = poller;
    poller->Start();
    ASSERT_TRUE(stopping.waitFor("Stopped"));
    EXPECT_FALSE(log.contains(" Skip stopping, as not started"));
    poller->Start();
    ASSERT_TRUE(stopping.waitFor("Ray0=1"));
    poller->Stop();
    ASSERT_TRUE(stopping.waitFor("Stopped", 2));
    EXPECT_EQ(stopping.names(),
              (std::vector<std::string>{"Started", "Stopped", "Started", "Ray0=1", "Ray1=0", "Ray2=0", "Stopped"}));
    EXPECT_EQ(server.requests().size(), 1u);
    poller->Destroy();
}

TEST_F(RaysPollerTest, DestroyWhileStartedStopsQuietly) {
    ScriptedServer server({reply("200 OK", "111")});
    TestPoller* poller = make(server.port());
    poller->Start();
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    poller->Destroy();
    EXPECT_EQ(handler.count("Stopped"), 0u);
}

} // namespace
