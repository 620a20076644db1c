#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include <boost/make_shared.hpp>

#include "Fakes.h"
#include "GrabberFixture.h"
#include "Grabber.h"
#include "MultimediaFrameFactory.h"
#include "grabber/VideoSource.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using namespace GrabberTest;

// Device control that keeps the handler of its last request for the test to answer.
class FakeDeviceControl : public GDRV::IDeviceControl {
public:
    explicit FakeDeviceControl(CallLog& log) : log_(log) {}
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void Reboot(IAsyncActionHandler* handler) override { keep("Reboot", handler); }
    void SoftwareDefault(IAsyncActionHandler* handler) override { keep("SoftwareDefault", handler); }
    void FactoryDefault(IAsyncActionHandler* handler) override { keep("FactoryDefault", handler); }
    void FirmwareUpgrade(const char* file, IAsyncActionHandler* handler) override {
        keep(std::string("FirmwareUpgrade ") + file, handler);
    }
    void GetSystemDateTime(GDRV::IGetSystemDateTimeHandler*) override {}
    void SetSystemDateTime(const GDRV::ISystemDateAndTimeInfo&, IAsyncActionHandler* handler) override {
        keep("SetSystemDateTime", handler);
    }
    void GetNTPServer(GDRV::IGetNTPServerHandler*) override {}
    void SetNTPServer(const GDRV::INTPServerInfo&, IAsyncActionHandler* handler) override {
        keep("SetNTPServer", handler);
    }
    void GetNetworkParams(GDRV::IGetNetworkParamsHandler*) override {}
    void SetNetworkParams(const GDRV::INetworkParamsInfo&, IAsyncActionHandler* handler) override {
        keep("SetNetworkParams", handler);
    }

    IAsyncActionHandler* handler = nullptr;

private:
    void keep(const std::string& call, IAsyncActionHandler* last) {
        log_.add(call);
        handler = last;
    }
    CallLog& log_;
};

class FakePersons : public PersonsDB::IPersonsDBManager {
public:
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    long Request(const char* text) override { return static_cast<long>(std::string(text).size()); }
    const char* GetList() override { return list.c_str(); }
    std::string list;
};

class GrabberTest : public GrabberFixture {};

TEST_F(GrabberTest, AnswersItsHandlerPartsAndNothingElse) {
    struct Case {
        const char* key;
        const void* expected;
    } cases[] = {
        {contractKey<GDRV::IDeviceHandler>(), static_cast<GDRV::IDeviceHandler*>(grabber.get())},
        {contractKey<IAsyncActionHandler>(), static_cast<IAsyncActionHandler*>(grabber.get())},
        {contractKey<IDynamicParametersHandler>(), static_cast<IDynamicParametersHandler*>(grabber.get())},
        {contractKey<IContract>(), nullptr},
        {contractKey<IEventHandler>(), nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grabber->QueryContract(c.key), c.expected) << (c.key ? c.key : "null");
    EXPECT_STREQ(contractKey<GDRV::IDeviceHandler>(), typeid(GDRV::IDeviceHandler).name());
}

TEST_F(GrabberTest, ForwardsConnectionAndPublishesEveryReport) {
    std::vector<std::string> heard;
    grabber->connected.connect([&] { heard.push_back("connected"); });
    grabber->disconnected.connect([&] { heard.push_back("disconnected"); });
    grabber->stateChanged.connect([&](int state) { heard.push_back("state " + std::to_string(state)); });
    grabber->failed.connect([&](long code) { heard.push_back("failed " + std::to_string(code)); });
    grabber->connect("192.0.2.1:80:admin:secret");
    grabber->Connected(device);
    grabber->StateChanged(device, 77);
    grabber->Failed(device, 256);
    static_cast<IDynamicParametersHandler*>(grabber.get())->Failed(device, 265);
    grabber->Disconnected(device);
    grabber->disconnect();
    EXPECT_EQ(heard, (std::vector<std::string>{"connected", "state 77", "failed 256", "failed 265", "disconnected"}));
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"Connect 192.0.2.1:80:admin:secret", "Disconnect"}));
}

TEST_F(GrabberTest, MissingContractsAnswerUnsupportedOnTheCallingThread) {
    std::vector<long> codes;
    const auto caller = std::this_thread::get_id();
    auto record = [&](long code) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        codes.push_back(code);
    };
    grabber->reboot(record);
    grabber->upgradeFirmware("/tmp/fw.bin", record);
    grabber->uploadApplication("{}", record);
    grabber->configureApplication("a", "b", record);
    grabber->removeUser("u", record);
    grabber->deleteRecording("r", record);
    EXPECT_EQ(codes, std::vector<long>(6, 8));
    EXPECT_FALSE(grabber->supportsDeviceControl());
    EXPECT_FALSE(grabber->supportsSerialNumber());
    EXPECT_FALSE(grabber->supportsDefaultProperties());
    EXPECT_FALSE(grabber->acquireDynamicParameters());
    grabber->applySettings();
    EXPECT_EQ(grabber->personsDBRequest("x"), 0);
    EXPECT_TRUE(grabber->personsDBList().empty());
    EXPECT_THROW(grabber->reboot({}), std::invalid_argument);

    // Without a device at all.
    Grabber bare(&driver.devices[0], &driver);
    long code = -1;
    bare.upgradeFirmware("x", [&](long c) { code = c; });
    EXPECT_EQ(code, 8);
    EXPECT_FALSE(bare.createVideoSource(0, 0));
}

TEST_F(GrabberTest, ActionsHandTheDriverTheirArgumentsAndHearItsCodeOnce) {
    FakeDeviceControl control(log);
    device->table.offer<GDRV::IDeviceControl>(&control);
    EXPECT_TRUE(grabber->supportsDeviceControl());
    std::vector<long> codes;
    grabber->upgradeFirmware("/firmware/image.bin", [&](long code) { codes.push_back(code); });
    EXPECT_TRUE(codes.empty());
    ASSERT_NE(control.handler, nullptr);
    EXPECT_NE(control.handler->QueryContract(contractKey<IAsyncActionHandler>()), nullptr);
    EXPECT_NE(control.handler->QueryContract(contractKey<IContract>()), nullptr);
    IAsyncActionHandler* handler = control.handler;
    DriverThread([&] { handler->Finished(device, 264); });
    EXPECT_EQ(codes, std::vector<long>{264});
    EXPECT_EQ(log.calls().back(), "FirmwareUpgrade /firmware/image.bin");
}

TEST_F(GrabberTest, PersonsListSplitsAtEverySemicolon) {
    FakePersons persons;
    device->table.offer<PersonsDB::IPersonsDBManager>(&persons);
    struct Case {
        const char* list;
        std::vector<std::string> entries;
    } cases[] = {
        {"", {}}, {"anna", {"anna"}}, {"anna;;bob", {"anna", "", "bob"}}, {";", {"", ""}}, {"anna;", {"anna", ""}},
    };
    for (const Case& c : cases) {
        persons.list = c.list;
        EXPECT_EQ(grabber->personsDBList(), c.entries) << c.list;
    }
    EXPECT_EQ(grabber->personsDBRequest("four"), 4);
}

TEST_F(GrabberTest, VideoSourceCreatorsCheckTheDeviceTypeBeforeAskingTheDriver) {
    struct Case {
        int videoSource, stream;
    } refused[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {1, 1}, {0, 1}};
    for (const Case& c : refused)
        EXPECT_FALSE(grabber->createVideoSource(c.videoSource, c.stream)) << c.videoSource << "," << c.stream;
    EXPECT_TRUE(log.calls().empty());
    EXPECT_EQ(grabber->frameFactory(), nullptr);

    // The driver gives no channel: no object, but the factory made for it stays.
    EXPECT_FALSE(grabber->createVideoSource(0, 0));
    MFF::MultimediaFrameFactory* factory = grabber->frameFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(device->lastFactory, factory);

    device->videoSources = {new FakeVideoSource(log, "video"), new FakeVideoSource(log, "generic")};
    auto source = grabber->createVideoSource(0, 0);
    ASSERT_TRUE(source);
    EXPECT_EQ(device->videoHandler, static_cast<GDRV::IVideoSourceHandler*>(source.get()));
    EXPECT_EQ(source->getVideoSourceInfo(), &driver.videoSources["vs0"]);
    EXPECT_EQ(source->getVideoStreamingInfo(), &driver.videoStreamings["main"]);
    ASSERT_NE(source->getVideoCodecInfo(), nullptr);
    EXPECT_EQ(source->getVideoCodecInfo()->name, "MJPEG");
    EXPECT_EQ(source->findVideoCodecInfo("h264"), nullptr);
    EXPECT_EQ(source->getChannelId(), 3u);
    EXPECT_EQ(source->getStreamId(), 4u);

    auto generic = grabber->createVideoSourceGeneric(7, 9);
    ASSERT_TRUE(generic);
    EXPECT_EQ(device->lastFactory, factory);
    EXPECT_EQ(log.calls(),
              (std::vector<std::string>{"CreateVideoSource 0 0", "CreateVideoSource 0 0", "CreateVideoSource 7 9"}));
    EXPECT_EQ(source->QueryContract(contractKey<VideoSource>()), source.get());
    EXPECT_EQ(generic->QueryContract(contractKey<VideoSource>()), nullptr);
    source.reset();
    generic.reset();
    EXPECT_EQ(log.count("video.Destroy"), 1);
    EXPECT_EQ(log.count("generic.Destroy"), 1);
}

TEST_F(GrabberTest, OneShotAnswersReachExactlyTheSubscribersOfTheirEmission) {
    std::vector<std::string> heard;
    grabber->dynamicParametersReceived.connect(
        [&](const boost::system::error_code& code, const char* json, unsigned int length) {
            heard.push_back("first " + std::to_string(code.value()) + " " + std::string(json, length));
            // Subscribing again from the slot hears the next answer, not this one.
            grabber->dynamicParametersReceived.connect(
                [&](const boost::system::error_code&, const char* again, unsigned int size) {
                    heard.push_back("second " + std::string(again, size));
                });
        });
    const char json[] = "{\"a\":1}xyz";
    grabber->Finished(device, json, 7);
    grabber->Finished(device, json, 2);
    grabber->Finished(device, json, 3);
    EXPECT_EQ(heard, (std::vector<std::string>{"first 0 {\"a\":1}", "second {\""}));
    // A failure goes to failed and leaves the subscribers in place.
    long failure = 0;
    grabber->failed.connect([&](long code) { failure = code; });
    grabber->dynamicParametersReceived.connect(
        [&](const boost::system::error_code&, const char*, unsigned int) { heard.push_back("third"); });
    static_cast<IDynamicParametersHandler*>(grabber.get())->Failed(device, 5);
    EXPECT_EQ(failure, 5);
    EXPECT_EQ(grabber->dynamicParametersReceived.size(), 1u);

    boost::system::error_code settled;
    grabber->actionFinished.connect([&](const boost::system::error_code& code) { settled = code; });
    grabber->Finished(device, 9L);
    EXPECT_EQ(settled.value(), 9);
    EXPECT_EQ(&settled.category(), &Utility::get_qrn8_category());
    EXPECT_TRUE(grabber->actionFinished.empty());
}

TEST_F(GrabberTest, SubscriberExceptionsStopAtTheHandler) {
    DebugCapture debug;
    grabber->connected.connect([] { throw std::runtime_error("subscriber broke"); });
    EXPECT_NO_THROW(grabber->Connected(device));
    EXPECT_TRUE(debug.contains("subscriber broke"));

    FakeDeviceControl control(log);
    device->table.offer<GDRV::IDeviceControl>(&control);
    grabber->reboot([](long) { throw std::logic_error("callback broke"); });
    EXPECT_NO_THROW(control.handler->Finished(device, 0));
    EXPECT_TRUE(debug.contains("callback broke"));
}

TEST_F(GrabberTest, DestroysTheDeviceBeforeTheFactoryAndFramesOutliveBoth) {
    MFF::IMultimediaBuffer* frame = nullptr;
    bool factoryAtDeviceDestroy = false;
    device->videoSources = {new FakeVideoSource(log, "video")};
    {
        auto source = grabber->createVideoSource(0, 0);
        ASSERT_TRUE(source);
        frame = device->lastFactory->AllocateCompressedFrame("MJPEG", 64, 0, true);
    }
    Grabber* raw = grabber.get();
    device->onDestroy = [&] { factoryAtDeviceDestroy = raw->frameFactory() != nullptr; };
    grabber.reset();
    EXPECT_TRUE(factoryAtDeviceDestroy);
    EXPECT_EQ(log.count("device.Destroy"), 1);
    ASSERT_NE(frame, nullptr);
    static_cast<MFF::ICompressedBuffer*>(frame)->GetData()[63] = 1;
    frame->Destroy();
}

} // namespace
