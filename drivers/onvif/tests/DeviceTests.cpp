// The ONVIF device object against the fake device: both connect routes, the failure paths, the profile builds
// of both variants, and the device-level rules (parameters, events, settings, storage).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "HttpPeers.h"
#include "ManualClock.h"
#include "RecordingLogger.h"
#include "SearchResults.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "WaitUntil.h"
#include "onvif/ModuleSettings.h"
#include "onvif/RecordingsEnumerator.h"
#include "onvif/Requests.h"
#include "onvif/generic/Device.h"
#include "onvif/onvif2x/Device.h"
#include "onvif/tests/EventTestSupport.h"
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "onvif/tests/fakedevice/tests/Certificate.h"
#include "soapH.h"

namespace {

using EventTest::operations;
using OnvifFake::FakeDevice;
using OnvifFake::World;

// Notifies every waiter on each line.
class WaitingLogger : public OrlanTest::RecordingLogger {
public:
    using RecordingLogger::Log;
    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override {
        RecordingLogger::Log(level, file, line, function, text);
        std::lock_guard<std::mutex> guard(lock_);
        changed_.notify_all();
    }
    bool waitFor(const std::string& fragment, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return contains(fragment); });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
};

// Accepts and drops connections on 127.0.0.1, counting them.
class CountingListener {
public:
    CountingListener() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~CountingListener() {
        boost::asio::post(io_, [this] { acceptor_.close(); });
        thread_.join();
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    bool waitFor(int n, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return accepted_ >= n; });
    }
    int accepted() {
        std::lock_guard<std::mutex> guard(lock_);
        return accepted_;
    }

private:
    void accept() {
        acceptor_.async_accept([this](const boost::system::error_code& error, boost::asio::ip::tcp::socket) {
            if (error)
                return;
            {
                std::lock_guard<std::mutex> guard(lock_);
                ++accepted_;
            }
            changed_.notify_all();
            accept();
        });
    }
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    int accepted_ = 0;
};

QRN8::GDRV::DeviceInfo deviceType(const std::string& model, std::vector<std::vector<std::string>> streamings,
                                  std::vector<std::string> generic = {}) {
    QRN8::GDRV::DeviceInfo type;
    type.models.push_back({"Orlan", model, {"1.0"}, false});
    for (auto& s : streamings) {
        QRN8::GDRV::VideoSourceRef source;
        source.streamings = s;
        type.videoSources.push_back(source);
    }
    for (const std::string& name : generic)
        type.properties[name] = QRN8::GDRV::PropertyBool();
    QRN8::GDRV::PropertyIntRange port;
    port.range.minimum = 0;
    port.range.maximum = 65535;
    type.properties["overrideRTSPPort"] = port;
    type.properties["blockConfiguration"] = QRN8::GDRV::PropertyBool();
    type.properties["servicesSource"] = QRN8::GDRV::PropertyStringAny();
    type.properties["eventSource"] = QRN8::GDRV::PropertyIntRange();
    return type;
}

// A host: the module logger, the driver description with a generic and a non-generic type.
struct Host {
    Host() {
        OnvifUtil::ModuleSettings::instance().assign(nullptr, &log, nullptr);
        driver.devices.push_back(deviceType("FC-1", {{"main", "sub"}}));
        driver.devices.push_back(deviceType("FC-G", {{"main", "sub"}, {"main"}}, {"generic"}));
        driver.devices.push_back(deviceType("FC-2", {{"main"}}));
        driver.devices.push_back(deviceType("FC-3", {{"main", "sub"}, {"main"}}));
    }
    ~Host() { OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }
    template <class Variant> std::unique_ptr<Variant, void (*)(Variant*)> make(int type) {
        const auto& t = driver.devices[type];
        return {new Variant(&handler, &t, t.models[0].name.c_str(), "1.0", &driver,
                            OnvifUtil::ModuleSettings::instance().logger()),
                [](Variant* d) { d->Destroy(); }};
    }
    WaitingLogger log;
    QRN8::GDRV::DriverInfo driver;
    DriverTest::DeviceHandler handler;
};

std::string connection(int port, const std::string& credentials = "admin:secret") {
    return "127.0.0.1:" + std::to_string(port) + ":" + credentials;
}

bool sent(const FakeDevice& fake, const std::string& operation) {
    const auto ops = operations(fake);
    return std::find(ops.begin(), ops.end(), operation) != ops.end();
}

// Runs after everything the device thread has queued so far, twice over.
template <class Device> void drain(Device& device) {
    std::promise<void> done;
    boost::asio::post(device.service(), [&] { boost::asio::post(device.service(), [&] { done.set_value(); }); });
    done.get_future().wait();
}

std::string media2World(int rtspPort) {
    const std::string uri = "rtsp://127.0.0.1:" + std::to_string(rtspPort);
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
        "services": ["device", "media2", "deviceio"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "name": "VSC0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0", "name": "E0"}],
        "profiles": [{"token": "A", "name": "A", "videoSourceConfiguration": "vsc0",
                      "videoEncoderConfiguration": "vec0", "streamUri": ")" +
           uri + R"(/a"},
                     {"token": "B", "name": "B", "streamUri": ")" +
           uri + R"(/b"}]})";
}

TEST(OnvifConnect, Media2RouteBuildsProfilesAndChecksTheRtspPort) {
    Host host;
    CountingListener rtsp;
    FakeDevice fake(World::fromJsonText(media2World(rtsp.port())));
    auto device = host.make<OnvifUtil::Generic::Device>(1);
    device->Connect(connection(fake.port()).c_str());
    ASSERT_TRUE(host.handler.waitFor("Connected"));
    EXPECT_EQ(host.handler.names(), std::vector<std::string>{"Connected"});
    EXPECT_TRUE(device->isMedia2Used());
    EXPECT_TRUE(sent(fake, "deviceio/GetVideoSources"));
    EXPECT_TRUE(sent(fake, "media2/AddConfiguration"));
    EXPECT_TRUE(sent(fake, "media2/GetStreamUri"));
    EXPECT_FALSE(sent(fake, "GetCapabilities"));
    EXPECT_EQ(device->getMediaProfile(0, 0).profileToken, "A");
    EXPECT_EQ(device->getMediaProfile(0, 0).videoEncoderConfigurationToken, "vec0");
    const OnvifUtil::MediaProfile& added = device->getMediaProfile(0, 1);
    EXPECT_EQ(added.profileToken, "B");
    EXPECT_EQ(added.videoSourceConfigurationToken, "vsc0");
    EXPECT_EQ(added.videoSourceToken, "vs0");
    // The port is open: the check connects and logs nothing.
    ASSERT_TRUE(rtsp.waitFor(1));
    drain(*device);
    EXPECT_FALSE(host.log.contains("is not reachable"));
    EXPECT_FALSE(device->rtspPortUnreachable);
    device->Disconnect();
}

TEST(OnvifConnect, ClosedRtspPortWarnsAndSetsTheFlagForGood) {
    Host host;
    const unsigned short closed = OrlanTest::freeLoopbackPort();
    FakeDevice fake(World::fromJsonText(media2World(closed)));
    auto device = host.make<OnvifUtil::Generic::Device>(1);
    device->Connect(connection(fake.port()).c_str());
    ASSERT_TRUE(host.handler.waitFor("Connected"));
    ASSERT_TRUE(host.log.waitFor(" A RTSP port #" + std::to_string(closed) + " is not reachable. Reason: "));
    EXPECT_TRUE(device->rtspPortUnreachable);
    device->Disconnect();
}

// A regular device whose service table names Media2: its profiles come from the Media ver10 build where the device
// has Media ver10 too, else from the profiles it keeps for each of its sources.
TEST(OnvifConnect, RegularDeviceOverMedia2HasProfilesOfItsOwn) {
    {
        Host host;
        std::string text = media2World(OrlanTest::freeLoopbackPort());
        const std::string services = R"("device", "media2", "deviceio")";
        text.replace(text.find(services), services.size(), R"("device", "media", "media2")");
        FakeDevice fake(World::fromJsonText(text));
        auto device = host.make<OnvifUtil::Spec2x::Device>(0);
        device->Connect(connection(fake.port()).c_str());
        ASSERT_TRUE(host.handler.waitFor("Connected"));
        EXPECT_TRUE(device->isMedia2Used());
        EXPECT_TRUE(sent(fake, "CreateProfile"));
        EXPECT_EQ(device->getMediaProfile(0, 0).profileToken, "profile0F");
        EXPECT_EQ(device->getMediaProfile(0, 1).profileToken, "profile0S");
        device->Disconnect();
    }
    Host host;
    FakeDevice fake(World::fromJsonText(R"({"services": ["device", "media2", "deviceio"],
        "videoSources": [{"token": "vs0"}, {"token": "vs1"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}, {"token": "vsc1", "sourceToken": "vs1"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "profiles": [{"token": "A", "name": "A", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0"},
                     {"token": "B", "name": "B"},
                     {"token": "C", "name": "C", "videoSourceConfiguration": "vsc1"}]})"));
    auto device = host.make<OnvifUtil::Spec2x::Device>(3);
    device->Connect(connection(fake.port()).c_str());
    ASSERT_TRUE(host.handler.waitFor("Connected"));
    const OnvifUtil::MediaProfile main = device->getMediaProfile(0, 0);
    EXPECT_EQ(main.profileToken, "A");
    EXPECT_EQ(main.videoEncoderConfigurationToken, "vec0");
    // Source 0 has one profile of its own: its sub stream takes the device's second.
    EXPECT_EQ(device->getMediaProfile(0, 1).profileToken, "B");
    EXPECT_EQ(device->getMediaProfile(1, 0).profileToken, "C");
    EXPECT_EQ(device->getMediaProfile(1, 0).videoSourceToken, "vs1");
    EXPECT_THROW(device->getMediaProfile(1, 1), boost::system::system_error);
    // Nothing is created or changed on a device that offers Media2 alone.
    EXPECT_FALSE(sent(fake, "media2/AddConfiguration"));
    EXPECT_FALSE(sent(fake, "GetProfiles"));
    device->Disconnect();
}

// A listener whose accept queue is full: the kernel drops further SYNs, so a connect waits for its deadline.
TEST(OnvifConnect, UnansweredRtspCheckEndsAtItsDeadline) {
    Host host;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int queued = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(at);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
    ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    device->setRtspCheckDeadline(boost::posix_time::milliseconds(200));
    device->Connect("not a connection string"); // only to run the device thread
    ASSERT_TRUE(host.handler.waitFor("Failed"));
    const std::uint16_t port = ntohs(at.sin_port);
    boost::asio::post(device->service(),
                      [&] { device->checkRtspPortReachable(boost::asio::ip::make_address("127.0.0.1"), port); });
    EXPECT_TRUE(host.log.waitFor(" A RTSP port #" + std::to_string(port) +
                                 " is not reachable. Reason: " + std::to_string(ETIMEDOUT) + "."));
    EXPECT_TRUE(device->rtspPortUnreachable);
    device->Disconnect();
    ::close(queued);
    ::close(listener);
}

std::string media10World(const std::string& extra = "") {
    return R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
        "services": ["device", "media", "ptz"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "name": "VSC0", "sourceToken": "vs0"}],
        "ptzNodes": [{"token": "node0", "name": "N0"}],
        "ptzConfigurations": [{"token": "ptz0", "name": "P0", "nodeToken": "node0",
            "spaces": {"DefaultContinuousPanTiltVelocitySpace": "http://example.org/old",
                       "DefaultRelativeZoomTranslationSpace": "http://example.org/old"}}],
        "profiles": [{"token": "existing", "name": "E", "videoSourceConfiguration": "vsc0",
                      "streamUri": "rtsp://127.0.0.1/e"}])" +
           extra + "}";
}

TEST(OnvifConnect, Media10RouteCreatesMainAndSubProfilesOnce) {
    Host host;
    FakeDevice fake(World::fromJsonText(media10World()));
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    device->Connect(connection(fake.port()).c_str());
    ASSERT_TRUE(host.handler.waitFor("Connected"));
    EXPECT_FALSE(device->isMedia2Used());
    const OnvifUtil::MediaProfile main = device->getMediaProfile(0, 0);
    EXPECT_EQ(main.profileToken, "profile0F");
    EXPECT_EQ(main.videoSourceConfigurationToken, "vsc0");
    EXPECT_EQ(main.ptzNodeToken, "node0");
    EXPECT_EQ(main.ptzConfigurationToken, "ptz0");
    const OnvifUtil::MediaProfile sub = device->getMediaProfile(0, 1);
    EXPECT_EQ(sub.profileToken, "profile0S");
    EXPECT_TRUE(sub.ptzConfigurationToken.empty());
    EXPECT_THROW(device->getMediaProfile(0, 2), boost::system::system_error);
    EXPECT_THROW(device->getMediaProfile(1, 0), boost::system::system_error);
    // The present default spaces are rewritten, the absent stay absent.
    const World after = fake.world();
    ASSERT_EQ(after.ptzConfigurations.size(), 1u);
    EXPECT_EQ(
        after.ptzConfigurations[0].spaces,
        (std::map<std::string, std::string>{{"DefaultContinuousPanTiltVelocitySpace",
                                             "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace"},
                                            {"DefaultRelativeZoomTranslationSpace",
                                             "http://www.onvif.org/ver10/tptz/ZoomSpaces/TranslationGenericSpace"}}));
    const auto ops = operations(fake);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "CreateProfile"), 2);
    device->Disconnect();

    const std::size_t before = fake.requests().size();
    host.handler.clear();
    device->Connect(connection(fake.port()).c_str());
    ASSERT_TRUE(host.handler.waitFor("Connected"));
    const auto again = operations(fake);
    EXPECT_EQ(std::count(again.begin() + before, again.end(), "CreateProfile"), 0);
    EXPECT_EQ(device->getMediaProfile(0, 0).profileToken, "profile0F");
    device->Disconnect();
}

TEST(OnvifConnect, Media10FaultsOnTheWayToTheProfile) {
    struct Case {
        const char* what;
        int type;
        const char* inject;
        const char* sentOperation;
        const char* mainToken;
        const char* line;
    } cases[] = {
        // The device says the profile exists: it is completed as if just created (the fake then knows no such
        // profile, so the main stream falls back to the device's first profile).
        {"profile exists", 2,
         R"(, "inject": {"CreateProfile": {"kind": "fault", "code": "Sender",
                         "subcodes": ["ter:InvalidArgVal", "ter:ProfileExists"], "reason": "exists"}})",
         "GetCompatibleVideoSourceConfigurations", "existing", "Failing back to existing media profiles."},
        // PTZ fails: the record keeps the profile and its video source, the PTZ fields stay empty.
        {"ptz nodes refused", 0, R"(, "inject": {"ptz/GetNodes": {"kind": "fault", "reason": "no"}})",
         "AddVideoSourceConfiguration", "profile0F", "OnvifUtil PTZ initialization failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        FakeDevice fake(World::fromJsonText(media10World(c.inject)));
        auto device = host.make<OnvifUtil::Spec2x::Device>(c.type);
        device->Connect(connection(fake.port()).c_str());
        ASSERT_TRUE(host.handler.waitFor("Connected"));
        EXPECT_TRUE(sent(fake, c.sentOperation));
        const OnvifUtil::MediaProfile main = device->getMediaProfile(0, 0);
        EXPECT_EQ(main.profileToken, c.mainToken);
        EXPECT_EQ(main.videoSourceConfigurationToken, "vsc0");
        EXPECT_TRUE(main.ptzConfigurationToken.empty());
        EXPECT_TRUE(host.log.contains(c.line));
        device->Disconnect();
    }
}

TEST(OnvifConnect, ServiceTableFallsBackToTheOtherSource) {
    struct Case {
        const char* what;
        const char* source;
        const char* device; // the device's entry in the world's services
        const char* inject;
        const char* first;
        const char* then;
    } cases[] = {
        {"services fail", "getServices", R"("device")", R"(, "inject": {"GetServices": {"kind": "fault"}})",
         "GetServices", "GetCapabilities"},
        {"services name no device", "getServices", R"({"name": "device", "listed": false})", "", "GetServices",
         "GetCapabilities"},
        {"capabilities name no device", "getCapabilities", R"({"name": "device", "capability": false})", "",
         "GetCapabilities", "GetServices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string world = media10World(c.inject);
        const std::string plain = R"("services": ["device",)";
        world.replace(world.find(plain), plain.size(), std::string(R"("services": [)") + c.device + ",");
        Host host;
        FakeDevice fake(World::fromJsonText(world));
        auto device = host.make<OnvifUtil::Spec2x::Device>(0);
        device->parametersContainer().setPersistentParam("servicesSource", std::string(c.source));
        device->Connect(connection(fake.port()).c_str());
        ASSERT_TRUE(host.handler.waitFor("Connected"));
        const auto ops = operations(fake);
        const auto first = std::find(ops.begin(), ops.end(), c.first);
        EXPECT_NE(std::find(first, ops.end(), c.then), ops.end());
        EXPECT_FALSE(device->serviceAddresses().device.address.empty());
        EXPECT_FALSE(device->serviceAddresses().media.address.empty());
        device->Disconnect();
    }
}

TEST(OnvifConnect, PortZeroReachesTheSchemesPort) {
    const OnvifFakeTest::Certificate certificate;
    struct Case {
        const char* scheme;
        int port;
        bool tls;
    } cases[] = {{"https://", 443, true}, {"", 80, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        World world = World::fromJsonText(media10World());
        if (c.tls)
            world.tlsKeyFile = certificate.pem;
        Host host;
        // The fake answers TLS only when it has a key, so a request in its log came the connection's way.
        FakeDevice fake(std::move(world), "127.0.0.1", c.port);
        auto device = host.make<OnvifUtil::Spec2x::Device>(0);
        device->Connect((std::string(c.scheme) + "127.0.0.1:0:admin:secret").c_str());
        ASSERT_TRUE(host.handler.waitFor("Connected"));
        EXPECT_TRUE(sent(fake, "GetServices"));
        device->Disconnect();
    }
}

TEST(OnvifConnect, GenericMedia10TakesTheFixedProfilesOfTheInUseEncoders) {
    Host host;
    FakeDevice fake(World::fromJsonText(R"({"services": ["device", "media"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "name": "C0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "e1", "name": "e1", "useCount": 1},
                                       {"token": "e2", "name": "e2", "useCount": 1, "encoding": "JPEG"}],
        "encoderCounts": {"vsc0": {"total": 1, "h264": 1}},
        "profiles": [{"token": "F2", "name": "F2", "fixed": true, "videoSourceConfiguration": "vsc0",
                      "videoEncoderConfiguration": "e2"},
                     {"token": "F1", "name": "F1", "fixed": true, "videoSourceConfiguration": "vsc0",
                      "videoEncoderConfiguration": "e1", "streamUri": "rtsp://127.0.0.1/f1"}]})"));
    auto device = host.make<OnvifUtil::Generic::Device>(1);
    device->Connect(connection(fake.port(), ":").c_str());
    ASSERT_TRUE(host.handler.waitFor("Connected"));
    EXPECT_EQ(device->getMediaProfile(0, 0).profileToken, "F1");
    EXPECT_EQ(device->getMediaProfile(0, 1).profileToken, "F2");
    EXPECT_FALSE(sent(fake, "CreateProfile"));
    EXPECT_FALSE(sent(fake, "AddVideoSourceConfiguration"));
    EXPECT_EQ(device->guaranteedEncoderInstances().total, 1);
    device->Disconnect();
}

TEST(OnvifConnect, FailedAttemptsAndTheInjectedClock) {
    // An answer that is no HTTP: the attempt fails and is retried once the clock passes 10 seconds.
    Host host;
    CountingListener listener;
    auto clock = std::make_shared<DriverTest::ManualClock>();
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    device->setReconnectClock(clock);
    device->Connect(connection(listener.port()).c_str());
    ASSERT_TRUE(host.handler.waitFor("Failed"));
    EXPECT_NE(host.handler.reports()[0].code, QRN8::ERR_AUTHORIZATION_FAILED);
    EXPECT_TRUE(host.log.contains("OnvifUtil: Can't connect to device: "));
    ASSERT_TRUE(clock->waitScheduled());
    const int first = listener.accepted();
    clock->advance(boost::posix_time::seconds(9));
    drain(*device);
    EXPECT_EQ(listener.accepted(), first);
    clock->advance(boost::posix_time::seconds(1));
    EXPECT_TRUE(listener.waitFor(first + 1));
    ASSERT_TRUE(host.handler.waitFor("Failed", 2));
    device->Disconnect();
}

// A Disconnect right after Connect: the attempt still queued behind other work of the device thread does not
// run, so nothing reaches the device and the Disconnect waits for no connect sequence.
TEST(OnvifConnect, AttemptQueuedAtDisconnectDoesNotRun) {
    Host host;
    CountingListener listener;
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    boost::asio::post(device->service(), [open] { open.wait(); });
    device->Connect(connection(listener.port()).c_str());
    const auto begun = std::chrono::steady_clock::now();
    std::thread disconnecting([&] { device->Disconnect(); });
    // The gate opens once the Disconnect has aborted the calls: the attempt then runs during its wait.
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return device->digestSession().callsAborted(); }));
    gate.set_value();
    disconnecting.join();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count(),
              1000);
    ASSERT_TRUE(host.handler.waitFor("Disconnected"));
    EXPECT_EQ(listener.accepted(), 0);
    EXPECT_EQ(host.handler.count("Failed"), 0u);
    EXPECT_EQ(host.handler.count("Connected"), 0u);

    // The next Connect runs its attempt.
    device->Connect(connection(listener.port()).c_str());
    EXPECT_TRUE(listener.waitFor(1));
    device->Disconnect();
}

TEST(OnvifConnect, WrongPasswordFailsOnceAndUnparsableStringSendsNothing) {
    for (const char* auth : {"digest", "usernametoken"}) {
        SCOPED_TRACE(auth);
        Host host;
        FakeDevice fake(World::fromJsonText(std::string(R"({"auth": ")") + auth +
                                            R"(", "users": [{"name": "admin", "password": "secret"}]})"));
        auto clock = std::make_shared<DriverTest::ManualClock>();
        auto device = host.make<OnvifUtil::Spec2x::Device>(0);
        device->setReconnectClock(clock);
        device->Connect(connection(fake.port(), "admin:wrong").c_str());
        ASSERT_TRUE(host.handler.waitFor("Failed"));
        EXPECT_EQ(host.handler.reports()[0].code, QRN8::ERR_AUTHORIZATION_FAILED);
        const std::size_t requests = fake.requests().size();
        clock->advance(boost::posix_time::seconds(60));
        drain(*device);
        EXPECT_EQ(fake.requests().size(), requests);
        EXPECT_EQ(host.handler.names(), std::vector<std::string>{"Failed"});
        device->Disconnect();
    }
    Host host;
    FakeDevice fake(World::fromJsonText("{}"));
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    device->setReconnectClock(std::make_shared<DriverTest::ManualClock>());
    device->Connect("not a connection string");
    ASSERT_TRUE(host.handler.waitFor("Failed"));
    EXPECT_EQ(host.handler.reports()[0].code, QRN8::ERR_CONNECTION);
    EXPECT_TRUE(fake.requests().empty());
    device->Disconnect();
}

// The request lines lighttpd logged, each with its Authorization header ("-" for none).
std::vector<std::string> accessLines(const std::string& path) {
    std::istringstream in(OrlanTest::readFile(path));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// lighttpd's Digest in front of the fake device, as a Digest-only camera: a wrong password reaches it once by
// Digest and once as a token, and the service-table fall-back sends nothing more.
TEST(OnvifConnect, WrongPasswordCostsOneRefusedRequestPerScheme) {
    Host host;
    FakeDevice fake(World::fromJsonText("{}"));
    OrlanTest::TempFolder scratch("onvif-lighttpd");
    const std::string accessLog = scratch.file("access.log");
    OrlanTest::LighttpdPeer peer(
        {{"admin", "secret"}}, false,
        "server.modules += ( \"mod_proxy\", \"mod_accesslog\" )\n"
        "accesslog.filename = \"" +
            accessLog +
            "\"\n"
            "accesslog.format = \"%r %s %{Authorization}i\"\n"
            "auth.require += ( \"/onvif/\" => ( \"method\" => \"digest\", \"realm\" => \"cam\", \"require\" => "
            "\"valid-user\" ) )\n"
            "$HTTP[\"url\"] =^ \"/onvif/\" { proxy.server = ( \"\" => (( \"host\" => \"127.0.0.1\", \"port\" => " +
            std::to_string(fake.port()) + " )) ) }\n");
    auto clock = std::make_shared<DriverTest::ManualClock>();
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    device->setReconnectClock(clock);
    device->Connect(connection(peer.port(), "admin:wrong").c_str());
    ASSERT_TRUE(host.handler.waitFor("Failed"));
    EXPECT_EQ(host.handler.reports()[0].code, QRN8::ERR_AUTHORIZATION_FAILED);
    clock->advance(boost::posix_time::seconds(60));
    drain(*device);
    // lighttpd writes a line once its answer is out.
    ASSERT_TRUE(OrlanTest::waitUntil([&] { return accessLines(accessLog).size() >= 3; }));
    const std::vector<std::string> seen = accessLines(accessLog);
    ASSERT_EQ(seen.size(), 3u) << ::testing::PrintToString(seen);
    for (const std::string& line : seen)
        EXPECT_NE(line.find(" 401 "), std::string::npos) << line;
    EXPECT_EQ(seen[0].substr(seen[0].size() - 2), " -");
    EXPECT_NE(seen[1].find(" Digest "), std::string::npos);
    EXPECT_EQ(seen[2].substr(seen[2].size() - 2), " -");
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(host.handler.names(), std::vector<std::string>{"Failed"});
    device->Disconnect();
}

// A Digest-only camera refuses an operation above the account's level: the caller gets the fault, and the next
// nonce expiry is answered by Digest again, by every binding of the device, without a new connect.
TEST(OnvifConnect, RefusedOperationAfterTheConnectChangesNoScheme) {
    Host host;
    FakeDevice fake(World::fromJsonText(media10World(R"(, "inject": {"SetRelayOutputState": {"code": "Sender",
        "subcodes": ["ter:NotAuthorized"], "reason": "Sender not authorized", "status": 400}})")));
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    device->setReconnectClock(std::make_shared<DriverTest::ManualClock>());
    device->Connect(connection(fake.port()).c_str());
    ASSERT_TRUE(host.handler.waitFor("Connected"));
    auto info = QRN8::asio::parseConnectionInfo(connection(fake.port()).c_str());
    SoapWrapper::Logger logger(nullptr, &host.log);
    DeviceBinding relays(fake.deviceServiceUrl(), info, logger, &device->digestSession());
    _tds__SetRelayOutputState relay;
    relay.RelayOutputToken = "r0";
    relay.LogicalState = tt__RelayLogicalState__active;
    _tds__SetRelayOutputStateResponse relayResponse;
    EXPECT_NE(relays.SetRelayOutputState(&relay, relayResponse), SOAP_OK);
    EXPECT_EQ(OnvifUtil::makeErrorCode(relays.soap()), QRN8::Utility::makeErrorCode(QRN8::ERR_AUTHORIZATION_FAILED));
    fake.expireNonces();
    const std::size_t before = fake.requests().size();
    DeviceBinding other(fake.deviceServiceUrl(), info, logger, &device->digestSession());
    _tds__GetHostname request;
    _tds__GetHostnameResponse response;
    EXPECT_EQ(other.GetHostname(&request, response), SOAP_OK);
    EXPECT_EQ(relays.GetHostname(&request, response), SOAP_OK);
    std::vector<std::string> seen;
    const auto requests = fake.requests();
    for (auto r = requests.begin() + before; r != requests.end(); ++r)
        seen.push_back(r->operation + ":" + r->authentication + ":" + std::to_string(r->status));
    // Each binding sends the nonce it holds, the expired one, once and answers the fresh challenge by Digest.
    EXPECT_EQ(seen, (std::vector<std::string>{"GetHostname:none:401", "GetHostname:digest:200", "GetHostname:none:401",
                                              "GetHostname:digest:200"}));
    EXPECT_EQ(device->digestSession().get().second, OnvifUtil::AuthMode::HttpDigest);
    device->Disconnect();
}

TEST(OnvifConnect, PasswordWithSeparatorsReachesNoLine) {
    Host host;
    FakeDevice fake(World::fromJsonText(
        R"({"auth": "digest", "users": [{"name": "admin", "password": "p:a@ss"}], "services": ["device", "media"]})"));
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    device->Connect(connection(fake.port(), "admin:p:a@ss").c_str());
    ASSERT_TRUE(host.handler.waitFor("Connected"));
    device->Disconnect();
    ASSERT_FALSE(host.log.entries().empty());
    for (const std::string& text : host.log.texts()) {
        EXPECT_EQ(text.find("a@ss"), std::string::npos) << text;
        EXPECT_EQ(text.find("p:a"), std::string::npos) << text;
    }
}

// A device that puts its own login into stream URIs: neither password reaches a line, over either media service.
TEST(OnvifConnect, StreamUriCredentialsReachNoLine) {
    const std::string uri = "rtsp://camuser:devpass@127.0.0.1:" + std::to_string(OrlanTest::freeLoopbackPort());
    for (const bool media2 : {false, true}) {
        SCOPED_TRACE(media2 ? "Media2" : "Media ver10");
        Host host;
        FakeDevice fake(World::fromJsonText(std::string(R"({"auth": "digest",
            "users": [{"name": "admin", "password": "userpass"}],
            "services": ["device", ")") + (media2 ? "media2" : "media") +
                                            R"("],
            "videoSources": [{"token": "vs0"}],
            "videoSourceConfigurations": [{"token": "vsc0", "name": "VSC0", "sourceToken": "vs0"}],
            "videoEncoderConfigurations": [{"token": "vec0", "name": "E0"}],
            "profiles": [{"token": "A", "name": "A", "videoSourceConfiguration": "vsc0",
                          "videoEncoderConfiguration": "vec0", "streamUri": ")" +
                                            uri + R"(/a?user=camuser&password=devpass"}]})"));
        auto device = host.make<OnvifUtil::Generic::Device>(1);
        device->Connect(connection(fake.port(), "admin:userpass").c_str());
        ASSERT_TRUE(host.handler.waitFor("Connected"));
        ASSERT_TRUE(host.log.waitFor(" is not reachable. Reason: "));
        device->Disconnect();
        EXPECT_TRUE(host.log.contains("rtsp://***@127.0.0.1:"));
        for (const std::string& text : host.log.texts()) {
            EXPECT_EQ(text.find("devpass"), std::string::npos) << text;
            EXPECT_EQ(text.find("userpass"), std::string::npos) << text;
        }
    }
}

// The Media2 profile without video source configuration goes to the first source only.
TEST(OnvifRulings, EmptyMedia2ProfileGoesToTheFirstSource) {
    Host host;
    FakeDevice fake(World::fromJsonText(R"({"services": ["device", "media2", "deviceio"],
        "videoSources": [{"token": "vs0"}, {"token": "vs1"}],
        "videoSourceConfigurations": [{"token": "vsc0", "name": "C0", "sourceToken": "vs0"},
                                      {"token": "vsc1", "name": "C1", "sourceToken": "vs1"}],
        "profiles": [{"token": "P0", "name": "P0", "videoSourceConfiguration": "vsc0"},
                     {"token": "P1", "name": "P1", "videoSourceConfiguration": "vsc1"},
                     {"token": "E", "name": "E"}]})"));
    auto device = host.make<OnvifUtil::Generic::Device>(1);
    device->Connect(connection(fake.port(), ":").c_str());
    ASSERT_TRUE(host.handler.waitFor("Connected"));
    EXPECT_EQ(device->getMediaProfile(0, 0).profileToken, "P0");
    EXPECT_EQ(device->getMediaProfile(0, 1).profileToken, "E");
    EXPECT_EQ(device->getMediaProfile(1, 0).profileToken, "P1");
    EXPECT_THROW(device->getMediaProfile(1, 1), boost::system::system_error);
    const auto ops = operations(fake);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "media2/AddConfiguration"), 1);
    device->Disconnect();
}

TEST(OnvifRulings, TablesStayReadableWhileConnectsReplaceThem) {
    Host host;
    FakeDevice fake(World::fromJsonText(media2World(OrlanTest::freeLoopbackPort())));
    auto device = host.make<OnvifUtil::Generic::Device>(1);
    host.log.setLevel(QRN8::LOG_LEVEL_ERROR);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                try {
                    const OnvifUtil::MediaProfile& p = device->getMediaProfile(0, 0);
                    if (!p.profileToken.empty() && !device->serviceAddresses().media2.address.empty())
                        ++reads;
                } catch (const boost::system::system_error&) {
                }
            }
        });
    for (int round = 1; round <= 4; ++round) {
        device->Connect(connection(fake.port()).c_str());
        const bool connected = host.handler.waitFor("Connected", round);
        device->Disconnect();
        if (!connected) {
            ADD_FAILURE() << "round " << round;
            break;
        }
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_GT(reads.load(), 0);
}

TEST(OnvifRulings, BlockedSettingsAreRefusedAndNotStored) {
    Host host;
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    std::vector<QRN8::Utility::ParameterMap> raised;
    device->parametersChanged.connect([&](const QRN8::Utility::ParameterMap& m) { raised.push_back(m); });
    DriverTest::ActionHandler first, second;
    ASSERT_EQ(device->SetValue("servicesSource", "getCapabilities"), 0);
    device->ApplySettings(&first);
    ASSERT_EQ(device->SetValue("blockConfiguration", true), 0);
    device->ApplySettings(&first);
    ASSERT_EQ(device->SetValue("servicesSource", "getServices"), 0);
    device->ApplySettings(&second);
    device->Connect("not a connection string");
    ASSERT_TRUE(second.waitFor("Finished"));
    const auto reports = first.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].code, 0);
    EXPECT_EQ(reports[0].source, static_cast<QRN8::IContract*>(static_cast<QRN8::GDRV::IDevice*>(device.get())));
    EXPECT_EQ(reports[1].code, 2817); // the batch that sets the block is blocked by it
    EXPECT_EQ(second.reports()[0].code, 2817);
    EXPECT_EQ(device->servicesSource(), "getCapabilities");
    EXPECT_EQ(raised.size(), 1u);
    device->Disconnect();
}

TEST(OnvifDevice, ParameterReads) {
    Host host;
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    auto& params = device->parametersContainer();
    EXPECT_TRUE(device->overrideServiceAddress());
    EXPECT_EQ(device->servicesSource(), "getServices");
    EXPECT_EQ(device->getOverridedRTSPPort(), 0);
    params.setPersistentParam("overrideServiceAddress", std::string("false"));
    params.setPersistentParam("preferMedia2Service", false);
    params.setPersistentParam("servicesSource", 7);
    EXPECT_TRUE(device->overrideServiceAddress());
    EXPECT_FALSE(device->preferMedia2Service());
    EXPECT_EQ(device->servicesSource(), "getServices");
    struct Port {
        boost::any value;
        std::uint16_t expected;
        bool warned;
    } ports[] = {{8554, 8554, false}, {0, 0, false}, {70000, 0, true}, {-1, 0, true}, {std::string("8554"), 0, false}};
    for (const Port& p : ports) {
        host.log.clear();
        params.setPersistentParam("overrideRTSPPort", p.value);
        EXPECT_EQ(device->getOverridedRTSPPort(), p.expected);
        EXPECT_EQ(host.log.count("is not a port"), p.warned ? 1u : 0u);
    }
    params.setPersistentParam("eventSource", std::string("1"));
    EXPECT_THROW(device->eventSource(0), boost::bad_any_cast);
}

TEST(OnvifDevice, TypeQueriesAndAllowedConnections) {
    Host host;
    QRN8::GDRV::PropertyInt four;
    four.value = 4;
    host.driver.embeddedStorages["s4"].properties["allowedConnectionsCount"] = four;
    host.driver.embeddedStorages["text"].properties["allowedConnectionsCount"] = QRN8::GDRV::PropertyStringAny();
    struct Case {
        std::vector<std::string> properties;
        std::string storage;
        bool generic, generic2, generic3;
        int allowed;
    } cases[] = {
        {{"generic"}, "", true, false, false, 1000},
        {{"generic3"}, "s4", true, false, true, 4},
        {{"generic2"}, "text", true, true, false, 1000},
        {{}, "missing", false, false, false, 1000},
    };
    for (const Case& c : cases) {
        host.driver.devices[0] = deviceType("FC-1", {{"main"}}, c.properties);
        host.driver.devices[0].embeddedStorage = c.storage;
        auto device = host.make<OnvifUtil::Spec2x::Device>(0);
        EXPECT_EQ(device->isGeneric(), c.generic);
        EXPECT_EQ(device->isGeneric2(), c.generic2);
        EXPECT_EQ(device->isGeneric3(), c.generic3);
        EXPECT_EQ(device->GetAllowedConnectionsCount(), c.allowed);
    }
}

TEST(OnvifDevice, ChannelCreatorsCheckTheTypeAndRecordingsNeedAConnection) {
    Host host;
    auto device = host.make<OnvifUtil::Spec2x::Device>(1); // two sources: two streams, then one
    int built = 0;
    device->traits().videoSource = [&](QRN8::GDRV::IVideoSourceHandler*, unsigned int, unsigned int,
                                       QRN8::MFF::IMultimediaFrameFactory*) -> QRN8::GDRV::IVideoSource* {
        ++built;
        return nullptr;
    };
    for (auto at : {std::make_pair(0u, 0u), {0u, 1u}, {1u, 0u}, {0u, 2u}, {1u, 1u}, {2u, 0u}, {~0u, 0u}})
        device->CreateVideoSource(nullptr, at.first, at.second, nullptr);
    EXPECT_EQ(built, 3);
    EXPECT_EQ(device->CreateSerialPort(nullptr, 0), nullptr);
    using QRN8::contractKey;
    EXPECT_EQ(device->QueryConstContract(contractKey<QRN8::GDRV::IDeviceControl>()), nullptr);
    auto* storage =
        static_cast<QRN8::GDRV::IStorageDevice*>(device->QueryContract(contractKey<QRN8::GDRV::IStorageDevice>()));
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->QueryContract(contractKey<QRN8::GDRV::IDevice>()),
              device->QueryContract(contractKey<QRN8::IContract>()));
    EXPECT_EQ(storage->QueryContract(contractKey<QRN8::GDRV::IDeviceControl>()), nullptr);
    // A search for the host to own: its own contract and IContract, not IDestroyable.
    QRN8::GDRV::IRecordingSearch* search = storage->CreateRecordingSearch("r");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->QueryContract(contractKey<QRN8::GDRV::IRecordingSearch>()), search);
    EXPECT_EQ(search->QueryContract(contractKey<QRN8::IContract>()), search);
    EXPECT_EQ(search->QueryContract(contractKey<QRN8::IDestroyable>()), nullptr);
    search->Destroy();
    EXPECT_FALSE(device->findRecording("r"));
    struct Recordings : DriverTest::ContractOf<QRN8::GDRV::IRecordingsInfoHandler>, DriverTest::ReportLog {
        void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
        void DataReady(QRN8::IContract*, QRN8::GDRV::Storage::IRecordingInfoEnumerator*) override {
            add("Data", nullptr);
        }
    } recordings;
    storage->RequestRecordings(&recordings);
    device->Connect("not a connection string");
    ASSERT_TRUE(recordings.waitFor("Failed"));
    EXPECT_EQ(recordings.reports()[0].code, QRN8::ERR_INTERNAL);
    EXPECT_EQ(recordings.reports()[0].source, storage);
    EXPECT_TRUE(host.log.contains(" Can't request recordings info: it seems a device is not connected yet!"));
    device->Disconnect();
}

TEST(OnvifDevice, EventSourceChoiceAndSharing) {
    Host host;
    auto device = host.make<OnvifUtil::Spec2x::Device>(0);
    struct Source : OnvifUtil::BaseEventSource {
        OnvifUtil::EventSourceKind kind;
        int shutdowns = 0;
        explicit Source(OnvifUtil::EventSourceKind k) : kind(k) {}
        void start() override {}
        void stop() override {}
        void shutdown() override { ++shutdowns; }
    };
    device->setEventSourceFactory([](OnvifUtil::EventSourceKind kind, OnvifUtil::ConnectionPolicyBase&, int, bool) {
        return std::make_shared<Source>(kind);
    });
    auto& params = device->parametersContainer();
    auto metadata0 = std::dynamic_pointer_cast<Source>(device->eventSource(0));
    ASSERT_TRUE(metadata0);
    EXPECT_EQ(metadata0->kind, OnvifUtil::EventSourceKind::Metadata);
    EXPECT_EQ(device->eventSource(0), metadata0);
    EXPECT_NE(device->eventSource(1), metadata0);
    params.setPersistentParam("eventSource", 1);
    auto pull = std::dynamic_pointer_cast<Source>(device->eventSource(0));
    ASSERT_TRUE(pull);
    EXPECT_EQ(pull->kind, OnvifUtil::EventSourceKind::PullPoint);
    EXPECT_EQ(device->eventSource(1), pull);
    EXPECT_EQ(metadata0->shutdowns, 1);
    params.setPersistentParam("eventSource", 0);
    EXPECT_EQ(device->eventSource(0), metadata0); // the entry keeps its source
    EXPECT_EQ(pull->shutdowns, 1);
    params.setPersistentParam("eventSource", 2);
    auto off = device->eventSource(0);
    EXPECT_FALSE(std::dynamic_pointer_cast<Source>(off));
    EXPECT_EQ(device->eventSource(1), off);
    EXPECT_EQ(host.log.count("OnvifUtil: Event receiving is disabled!"), 2u);
}

TEST(OnvifRequests, StreamUriRules) {
    Host host;
    FakeDevice fake(World::fromJsonText(R"({"services": ["device", "media", "media2"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "name": "C0", "sourceToken": "vs0"}],
        "profiles": [{"token": "own", "name": "own", "videoSourceConfiguration": "vsc0",
                      "streamUri": "rtsp://cam:pw@10.9.9.9:8555/own"},
                     {"token": "bare", "name": "bare", "videoSourceConfiguration": "vsc0",
                      "streamUri": "rtsp://10.9.9.9/bare"},
                     {"token": "bad", "name": "bad", "videoSourceConfiguration": "vsc0",
                      "streamUri": "rtsp://us:se@cr:et@10.9.9.9:99999/x"}]})"));
    auto info = QRN8::asio::parseConnectionInfo(("127.0.0.1:" + std::to_string(fake.port()) + ":admin:secret").c_str());
    SoapWrapper::Logger logger(nullptr, &host.log);
    OnvifUtil::DigestSession store;
    MediaBinding media(fake.serviceUrl("media"), info, logger, &store);
    Media2Binding media2(fake.serviceUrl("media2"), info, logger, &store);
    struct Case {
        const char* token;
        int transport;
        bool overrideHost;
        std::uint16_t overridePort;
        const char* host10;
        const char* host20;
        int port;
    } cases[] = {
        {"own", OnvifUtil::TRANSPORT_UDP, false, 0, "10.9.9.9", "10.9.9.9", 8555},
        {"own", OnvifUtil::TRANSPORT_HTTP, true, 0, "127.0.0.1", "127.0.0.1", fake.port()},
        {"bare", OnvifUtil::TRANSPORT_UDP, true, 0, "127.0.0.1", "127.0.0.1", 554},
        {"bare", OnvifUtil::TRANSPORT_UDP, true, 8554, "127.0.0.1", "127.0.0.1", 8554},
        {"own", OnvifUtil::TRANSPORT_MULTICAST, true, 0, "127.0.0.1", "10.9.9.9", 8555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " " + std::to_string(c.transport));
        const auto v10 =
            OnvifUtil::requestProfileRtspUri(media, c.token, info, c.transport, c.overrideHost, c.overridePort);
        const auto v20 =
            OnvifUtil::requestProfileRtspUri(media2, c.token, info, c.transport, c.overrideHost, c.overridePort);
        EXPECT_EQ(v10.host, c.host10);
        EXPECT_EQ(v20.host, c.host20);
        EXPECT_EQ(v10.port.value_or(-1), c.port);
        EXPECT_EQ(v20.port.value_or(-1), c.port);
        EXPECT_EQ(v10.login(), "admin");
        EXPECT_EQ(v20.password(), "secret");
    }
    host.log.clear();
    try {
        OnvifUtil::requestProfileRtspUri(media, "bad", info, 0, true, 0);
        ADD_FAILURE() << "parsed";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code().value(), 512);
    }
    // The wire log shows the answer as it came; our own line masks the user information.
    ASSERT_EQ(host.log.count("Failed to parse url: "), 1u);
    for (const std::string& text : host.log.texts()) {
        if (text.find("Failed to parse url: ") != std::string::npos) {
            EXPECT_NE(text.find("Failed to parse url: rtsp://***@10.9.9.9:99999/x"), std::string::npos) << text;
            EXPECT_EQ(text.find("us:se"), std::string::npos) << text;
            EXPECT_EQ(text.find("cr:et"), std::string::npos) << text;
        }
    }
}

tt__VideoEncoderConfiguration* encoder(::soap* context, const char* token, tt__VideoEncoding encoding) {
    auto* c = soap_new_tt__VideoEncoderConfiguration(context);
    c->token = token;
    c->Encoding = encoding;
    return c;
}

TEST(OnvifRequests, InterleaveEncoderConfigurations) {
    ::soap* context = soap_new();
    const auto H = tt__VideoEncoding__H264, J = tt__VideoEncoding__JPEG;
    auto* a = encoder(context, "a", H);
    auto* b = encoder(context, "b", H);
    auto* c = encoder(context, "c", J);
    auto* d = encoder(context, "d", H);
    auto* x = encoder(context, "x", static_cast<tt__VideoEncoding>(3)); // no encoding of the three
    struct Case {
        std::vector<tt__VideoEncoderConfiguration*> in;
        OnvifUtil::GuaranteedEncoderInstances counts;
        std::string out;
    } cases[] = {
        {{a, b, c, d}, {1, 0, 2, 0}, "acbd"},
        {{a, b, c, d}, {0, 0, 0, 0}, "cabd"},
        {{a}, {0, 0, 0, 0}, "a"},
        {{x, a, c}, {1, 0, 1, 0}, "cax"},
    };
    for (Case& k : cases) {
        OnvifUtil::interleaveEncoderConfigurations(k.in, k.counts);
        std::string order;
        for (auto* e : k.in)
            order += e->token;
        EXPECT_EQ(order, k.out);
    }
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
}

TEST(OnvifRequests, StreamingCount) {
    Host host;
    FakeDevice fake(World::fromJsonText(R"({"services": ["device", "media"],
        "videoSourceConfigurations": [{"token": "one", "name": "1", "sourceToken": "vs0"},
                                      {"token": "two", "name": "2", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "e1", "name": "e1", "useCount": 1},
                                       {"token": "e2", "name": "e2", "useCount": 1, "encoding": "JPEG"},
                                       {"token": "e3", "name": "e3", "useCount": 1},
                                       {"token": "e4", "name": "e4"}],
        "encoderCounts": {"one": {"total": 1, "h264": 1}, "two": {"total": 2, "jpeg": 1, "h264": 1}},
        "inject": {}})"));
    auto info = QRN8::asio::parseConnectionInfo(("127.0.0.1:" + std::to_string(fake.port()) + "::").c_str());
    SoapWrapper::Logger logger(nullptr, &host.log);
    MediaBinding media(fake.serviceUrl("media"), info, logger, nullptr);
    OnvifUtil::GuaranteedEncoderInstances counts;
    EXPECT_EQ(OnvifUtil::requestStreamingCount(media, "two", counts, nullptr, false), 2);
    EXPECT_EQ(counts.jpeg, 1);
    std::vector<tt__VideoEncoderConfiguration*> inUse;
    // Total 1, three in use: three streams.
    EXPECT_EQ(OnvifUtil::requestStreamingCount(media, "one", counts, &inUse, false), 3);
    // Total 2, three in use, interleaved by encoding: H264 e1, JPEG e2, then e3.
    EXPECT_EQ(OnvifUtil::requestStreamingCount(media, "two", counts, &inUse, true), 3);
    ASSERT_EQ(inUse.size(), 3u);
    EXPECT_EQ(inUse[0]->token + inUse[1]->token + inUse[2]->token, "e1e2e3");
}

} // namespace

// The recordings list over the search service -----------------------------------------------------------------------

namespace {

const char* const RECORDINGS_WORLD = R"({"auth": "digest", "users": [{"name": "admin", "password": "secret"}],
    "services": ["device", "search"], "recordingPages": 2,
    "recordings": [
        {"token": "R1", "sourceDescription": "Gate", "earliest": 1700000000, "latest": 1700003600,
         "tracks": [{"token": "VIDEO001", "type": "Video", "description": "main"},
                    {"token": "AUDIO001", "type": "Audio"}, {"token": "META001", "type": "Metadata"},
                    {"token": "EXT001", "type": "Extended"}]},
        {"token": "R2", "sourceDescription": ""},
        {"token": "R3", "source": false}]})";

// Runs one enumeration on an I/O context of its own and waits for its report.
struct Enumeration {
    boost::system::error_code error;
    boost::shared_ptr<OnvifUtil::RecordingList> list;
    int reports = 0;

    void run(const std::string& address, const std::string& connectionString) {
        boost::asio::io_context io;
        OnvifUtil::DigestSession digest;
        auto info = QRN8::asio::parseConnectionInfo(connectionString.c_str());
        OnvifUtil::RecordingsEnumerator::create(
            io, info, address, &digest,
            [this](const boost::system::error_code& e, const boost::shared_ptr<OnvifUtil::RecordingList>& l) {
                error = e;
                list = l;
                ++reports;
            },
            std::chrono::milliseconds(10));
        io.run(); // ends when the last step and the report are done
    }
};

std::string searchAddress(const FakeDevice& fake) {
    return "http://127.0.0.1:" + std::to_string(fake.port()) + "/onvif/search_service";
}

} // namespace

TEST(OnvifRecordings, PagesAreCollectedInOrderAndMapped) {
    Host host;
    FakeDevice fake(World::fromJsonText(RECORDINGS_WORLD));
    Enumeration e;
    e.run(searchAddress(fake), connection(fake.port()));
    EXPECT_EQ(e.reports, 1);
    EXPECT_FALSE(e.error);
    EXPECT_EQ(e.error.category(), QRN8::Utility::get_qrn8_category());
    ASSERT_TRUE(e.list);
    ASSERT_EQ(e.list->size(), 3u);
    const QRN8::Utility::RecordingInfo& r1 = *(*e.list)[0];
    EXPECT_STREQ(r1.GetId(), "R1");
    EXPECT_STREQ(r1.GetName(), "Gate");
    EXPECT_EQ(r1.GetTimeRange()->start, 1700000000000ull);
    EXPECT_EQ(r1.GetTimeRange()->end, 1700003600000ull);
    struct Track {
        std::string id, description;
        QRN8::GDRV::Storage::TTrackMediaType type;
    };
    std::vector<Track> tracks;
    auto* walk = r1.GetTracks();
    walk->Reset();
    while (walk->MoveNext())
        tracks.push_back(
            {walk->GetCurrent()->GetId(), walk->GetCurrent()->GetDescription(), walk->GetCurrent()->GetMediaType()});
    ASSERT_EQ(tracks.size(), 4u);
    const Track expected[] = {{"VIDEO001", "main", QRN8::GDRV::Storage::TRACK_MEDIA_VIDEO},
                              {"AUDIO001", "", QRN8::GDRV::Storage::TRACK_MEDIA_AUDIO},
                              {"META001", "", QRN8::GDRV::Storage::TRACK_MEDIA_METADATA},
                              {"EXT001", "", QRN8::GDRV::Storage::TRACK_MEDIA_OTHER}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tracks[i].id, expected[i].id);
        EXPECT_EQ(tracks[i].description, expected[i].description);
        EXPECT_EQ(tracks[i].type, expected[i].type);
    }
    // The second page: a Source with an empty description, and none; no times give {0, 0}.
    for (size_t i : {1u, 2u}) {
        EXPECT_STREQ((*e.list)[i]->GetName(), "");
        EXPECT_EQ((*e.list)[i]->GetTimeRange()->start, 0u);
        EXPECT_EQ((*e.list)[i]->GetTimeRange()->end, 0u);
    }
    EXPECT_STREQ((*e.list)[1]->GetId(), "R2");
    // Each call is first refused for its Digest challenge, then answered.
    std::vector<std::string> answered;
    for (const auto& r : fake.requests())
        if (r.status == 200)
            answered.push_back(r.operation);
    EXPECT_EQ(answered,
              (std::vector<std::string>{"FindRecordings", "GetRecordingSearchResults", "GetRecordingSearchResults"}));
    // The last record of each operation is the one that passed the login.
    std::map<std::string, std::string> detail;
    for (const auto& r : fake.requests())
        detail[r.operation] = r.detail;
    EXPECT_EQ(detail["FindRecordings"], "PT10S");
    EXPECT_EQ(detail["GetRecordingSearchResults"], "PT1S");
}

TEST(OnvifRecordings, FailuresEndTheSearchWithTheirCode) {
    struct Case {
        const char* what;
        const char* credentials;
        const char* extra; // world keys
        long code;         // translated
        const char* log;
        std::vector<std::string> ops;
    } cases[] = {
        {"refused login",
         "admin:wrong",
         "",
         QRN8::ERR_AUTHORIZATION_FAILED,
         "OnvifUtilCould not init search session: ",
         {"FindRecordings"}},
        {"results refused",
         "admin:secret",
         R"(, "inject": {"GetRecordingSearchResults": {"kind": "fault"}})",
         -1,
         "OnvifUtilGetRecordingSearchResults failed: ",
         {"FindRecordings", "GetRecordingSearchResults"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        std::string world = RECORDINGS_WORLD;
        world.insert(world.rfind('}'), c.extra);
        FakeDevice fake(World::fromJsonText(world));
        Enumeration e;
        e.run(searchAddress(fake), "127.0.0.1:" + std::to_string(fake.port()) + ":" + c.credentials);
        EXPECT_EQ(e.reports, 1);
        EXPECT_TRUE(e.error);
        if (c.code >= 0) {
            EXPECT_EQ(QRN8::Utility::translateSystemError(e.error), c.code);
        }
        EXPECT_TRUE(host.log.contains(c.log));
        // A refused login is retried within its one request; no poll follows a failure.
        std::vector<std::string> ops = operations(fake);
        ops.erase(std::unique(ops.begin(), ops.end()), ops.end());
        EXPECT_EQ(ops, c.ops);
        ASSERT_TRUE(e.list);
        EXPECT_TRUE(e.list->empty());
    }
}

TEST(OnvifRecordings, DeviceKeepsTheListAndHandsItToTheHost) {
    Host host;
    const unsigned short closed = OrlanTest::freeLoopbackPort();
    std::string world = media2World(closed);
    world.replace(world.find(R"("services": ["device", "media2", "deviceio"])"),
                  std::string(R"("services": ["device", "media2", "deviceio"])").size(),
                  R"("services": ["device", "media2", "deviceio", "search"], "recordings": [
                      {"token": "R1", "tracks": [{"token": "VIDEO001"}]}, {"token": "R2"}])");
    FakeDevice fake(World::fromJsonText(world));
    auto device = host.make<OnvifUtil::Generic::Device>(1);
    device->Connect(connection(fake.port()).c_str());
    ASSERT_TRUE(host.handler.waitFor("Connected"));
    struct Recordings : DriverTest::ContractOf<QRN8::GDRV::IRecordingsInfoHandler>, DriverTest::ReportLog {
        std::vector<std::string> ids;
        void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
        void DataReady(QRN8::IContract* source, QRN8::GDRV::Storage::IRecordingInfoEnumerator* list) override {
            list->Reset();
            while (list->MoveNext())
                ids.push_back(list->GetCurrent()->GetId());
            add("Data", source);
        }
    } recordings;
    auto* storage = static_cast<QRN8::GDRV::IStorageDevice*>(
        device->QueryContract(QRN8::contractKey<QRN8::GDRV::IStorageDevice>()));
    storage->RequestRecordings(&recordings);
    ASSERT_TRUE(recordings.waitFor("Data"));
    EXPECT_EQ(recordings.reports()[0].source, storage);
    EXPECT_EQ(recordings.ids, (std::vector<std::string>{"R1", "R2"}));
    ASSERT_TRUE(device->findRecording("R1"));
    EXPECT_STREQ(device->findRecording("R1")->GetId(), "R1");
    EXPECT_FALSE(device->findRecording("r1"));
    device->Disconnect();
}
