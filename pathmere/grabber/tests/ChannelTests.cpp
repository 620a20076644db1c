// The audio, I/O, serial and telemetry channel objects, played by fake drivers.
#include <gtest/gtest.h>

#include <chrono>

#include <boost/make_shared.hpp>

#include "AudioChannels.h"
#include "Fakes.h"
#include "GrabberFixture.h"
#include "Grabber.h"
#include "grabber/IODevice.h"
#include "MultimediaFrameFactory.h"
#include "grabber/TelemetryChannel.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using namespace GrabberTest;

// A channel of any kind with Start and Stop, recording every call.
template <class Channel> class FakeStartable : public FakeChannelBase<Channel> {
public:
    using FakeChannelBase<Channel>::FakeChannelBase;
    // The base class depends on the template parameter, so record is found only through this->.
    // Logging precedes the delete, which ends the object the tests hold by raw pointer.
    void Destroy() override {
        this->record("Destroy");
        delete this;
    }
    unsigned int GetChannelId() override { return 2; }
    void Start() override { this->record("Start"); }
    // Logs the call without reporting Stopped. A started host object therefore waits until its
    // limit, unless the test reports for the driver.
    void Stop() override { this->record("Stop"); }
};

// Needs no overrides of its own: the shared base already answers the calls made on an audio
// source.
class FakeAudioSource : public FakeStartable<GDRV::IAudioSource> {
public:
    using FakeStartable::FakeStartable;
};

// Built on the plain channel base, because a destination is driven by Call and HangUp and not by
// Start and Stop.
class FakeAudioDestination : public FakeChannelBase<GDRV::IAudioDestination> {
public:
    using FakeChannelBase::FakeChannelBase;
    void Destroy() override {
        record("Destroy");
        delete this;
    }
    unsigned int GetChannelId() override { return 5; }
    void Call() override { record("Call"); }
    void HangUp() override { record("HangUp"); }
    // Takes over the frame and destroys it, so the caller must not use it after the push. The 0
    // travels back as the result of pushAudioFrame.
    long PushAudioFrame(MFF::IAudioBuffer* frame) override {
        record("Push");
        frame->Destroy();
        return 0;
    }
};

class FakeIODevice : public FakeStartable<GDRV::IIODevice> {
public:
    using FakeStartable::FakeStartable;
    // Keeps the handler and does not answer, which lets the test decide when, and how often, the
    // action finishes.
    void SetRelayStatus(IAsyncActionHandler* handler, unsigned int relay, bool state) override {
        record("Relay " + std::to_string(relay) + (state ? " on" : " off"));
        relayHandler = handler;
    }
    // Null until a relay is set; a later call replaces the handler of an earlier one.
    IAsyncActionHandler* relayHandler = nullptr;
};

class FakeSerialPort : public FakeStartable<GDRV::ISerialPort> {
public:
    using FakeStartable::FakeStartable;
    // Reports the full size as sent without looking at the bytes, so sending three bytes returns
    // 3.
    long Send(const unsigned char*, unsigned int size) override { return static_cast<long>(size); }
};

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ChannelTest : public GrabberFixture {};

TEST_F(ChannelTest, CreatorsLookUpDescriptionsAndShareTheFrameFactory) {
    // An index without a description, below or above the range, yields an empty pointer. The empty
    // log further down proves that the driver is not asked in these cases.
    EXPECT_FALSE(grabber->createAudioSource(-1));
    EXPECT_FALSE(grabber->createAudioSource(2));
    EXPECT_FALSE(grabber->createIODevice(1));
    EXPECT_FALSE(grabber->createSerialPort(-1));
    EXPECT_FALSE(grabber->createTelemetryChannel(1));
    EXPECT_FALSE(grabber->createAudioDestination(3));
    EXPECT_FALSE(grabber->createVideoAnalytics(1, "motion")); // lists no detector
    // Device channel 0 does list a detector, but not one with this id.
    EXPECT_FALSE(grabber->createVideoAnalytics(0, "people"));
    EXPECT_TRUE(log.calls().empty());

    device->audioSource = new FakeAudioSource(log, "mic");
    auto mic = grabber->createAudioSource(0);
    ASSERT_TRUE(mic);
    ASSERT_NE(mic->getAudioCodecInfo(), nullptr);
    EXPECT_EQ(mic->getAudioCodecInfo()->name, "G711");
    // An id that the description does not contain is answered with null.
    EXPECT_EQ(mic->findAudioCodecInfo("aac"), nullptr);
    // The driver receives the grabber's own frame factory. The same check after the second
    // creation shows that channels share it.
    EXPECT_EQ(device->lastFactory, grabber->frameFactory());
    // A fresh fake is needed, because the first one now belongs to mic and is destroyed along with
    // it.
    device->audioSource = new FakeAudioSource(log, "mute");
    auto mute = grabber->createAudioSource(1);
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->getAudioCodecInfo(), nullptr); // its codec reference names nothing
    EXPECT_EQ(device->lastFactory, grabber->frameFactory());

    device->ioDevice = new FakeIODevice(log, "io");
    auto io = grabber->createIODevice(0);
    ASSERT_TRUE(io);
    EXPECT_EQ(io->getIODeviceInfo(), &driver.ioDevices["io"]);
    // Here the description exists but the driver returns no channel. The creator gives back an
    // empty pointer, and unlike the failed lookups the attempt is logged as "CreateTelemetry 0".
    device->telemetry = nullptr;
    EXPECT_FALSE(grabber->createTelemetry(0));
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"CreateAudioSource 0", "CreateAudioSource 1", "CreateIODevice 0",
                                                     "CreateTelemetry 0"}));
}

TEST_F(ChannelTest, AudioSourceReportsEveryStartAndStop) {
    device->audioSource = new FakeAudioSource(log, "mic");
    auto mic = grabber->createAudioSource(0);
    ASSERT_TRUE(mic);
    std::vector<std::string> heard;
    mic->started.connect([&] { heard.push_back("started"); });
    mic->stopped.connect([&] { heard.push_back("stopped"); });
    // Repeated reports are passed on one by one: two Started and two Stopped give four entries. A
    // subscriber must therefore cope with duplicates.
    mic->Started(nullptr);
    mic->Started(nullptr);
    mic->Stopped(nullptr);
    mic->Stopped(nullptr);
    mic->stop(); // never waits on a clear flag
    EXPECT_EQ(heard, (std::vector<std::string>{"started", "started", "stopped", "stopped"}));
    // The driver is told to stop even though the source is not running. The count is taken before
    // mic is released, so the destruction plays no part in it.
    EXPECT_EQ(log.count("mic.Stop"), 1);
    EXPECT_EQ(mic->QueryContract(contractKey<GDRV::IAudioSourceHandler>()),
              static_cast<GDRV::IAudioSourceHandler*>(mic.get()));
    // The common base interface is not answered, as a query has to name a specific contract.
    EXPECT_EQ(mic->QueryContract(contractKey<IContract>()), nullptr);

    CountingAllocator allocator;
    // Installed before the frame is allocated, so that its memory is counted.
    grabber->frameFactory()->setAllocator(&allocator);
    // Nobody is connected to the frame signal here. The source owns the frame it is given and must
    // release it even so, which the outstanding count of 0 confirms.
    mic->MultimediaFrameReceived(nullptr, grabber->frameFactory()->AllocateAudioCompressedFrame("AAC", 4, 0));
    EXPECT_EQ(allocator.outstanding(), 0u);
    mic.reset();
    // The allocator is a local object while the factory belongs to the grabber, so it is detached
    // before it goes out of scope.
    grabber->frameFactory()->setAllocator(nullptr);
}

TEST_F(ChannelTest, AudioDestinationForwardsCallsAndIsReleasedWithoutHangingUp) {
    device->audioDestination = new FakeAudioDestination(log, "speaker");
    auto speaker = grabber->createAudioDestination(0);
    ASSERT_TRUE(speaker);
    std::vector<std::string> heard;
    speaker->callStarted.connect([&] { heard.push_back("callStarted"); });
    speaker->callEnded.connect([&] { heard.push_back("callEnded"); });
    speaker->call();
    speaker->CallStarted(nullptr);
    MFF::MultimediaFrameFactory factory;
    // The speaker hands the frame to the driver, which destroys it; the test does not release it.
    EXPECT_EQ(speaker->pushAudioFrame(factory.AllocateAudioCompressedFrame("G711", 160, 0)), 0);
    speaker->CallEnded(nullptr);
    EXPECT_EQ(speaker->getChannelId(), 5u);
    EXPECT_EQ(speaker->QueryContract(contractKey<IAsyncActionHandler>()),
              static_cast<IAsyncActionHandler*>(speaker.get()));
    speaker.reset();
    EXPECT_EQ(heard, (std::vector<std::string>{"callStarted", "callEnded"}));
    // HangUp is missing although call() was made: releasing the object destroys the channel and
    // nothing more. The driver's own reports are not calls to it and so are not logged.
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"CreateAudioDestination 0", "speaker.Call", "speaker.Push",
                                                     "speaker.Destroy"}));
}

TEST_F(ChannelTest, IODevicePublishesInputsRelaysAndOneShotAnswers) {
    device->ioDevice = new FakeIODevice(log, "io");
    // The cast is valid because the line above created exactly this type. The pointer stays usable
    // while io holds the channel.
    auto* channel = static_cast<FakeIODevice*>(device->ioDevice);
    auto io = grabber->createIODevice(0);
    ASSERT_TRUE(io);
    std::vector<std::string> heard;
    io->inputStateChanged.connect(
        [&](int index, bool state) { heard.push_back("input " + std::to_string(index) + (state ? " 1" : " 0")); });
    io->outputStateChanged.connect(
        [&](int index, bool state) { heard.push_back("relay " + std::to_string(index) + (state ? " 1" : " 0")); });
    device->ioHandler->RayStateChanged(channel, 3, true);
    // Relay reports go through a second interface, which the driver gets by querying the handler
    // it was given at creation.
    auto* outputs = queryContract<GDRV::IDigitalOutputHandler>(device->ioHandler);
    ASSERT_NE(outputs, nullptr);
    outputs->OutputStateChanged(channel, 0, false);

    io->actionFinished.connect(
        [&](const boost::system::error_code& code) { heard.push_back("finished " + std::to_string(code.value())); });
    io->setRelayStatus(1, true);
    // Checked with an assertion, since the next line calls through the pointer.
    ASSERT_NE(channel->relayHandler, nullptr);
    // Two answers arrive but one is heard: the signal serves its subscribers once, so "finished 8"
    // appears and the 0 is dropped.
    channel->relayHandler->Finished(channel, 8);
    channel->relayHandler->Finished(channel, 0);

    io->dynamicParametersReceived.connect([&](const boost::system::error_code&, const char* text, unsigned int n) {
        // The text is built from pointer and length, so it need not end with a zero character.
        heard.push_back("parameters " + std::string(text, n));
    });
    io->Finished(channel, "{}", 2);
    // Parameters follow the same one-shot rule: "{}" is heard, "[]" is not.
    io->Finished(channel, "[]", 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"input 3 1", "relay 0 0", "finished 8", "parameters {}"}));
}

TEST_F(ChannelTest, SerialPortKeepsItsSubscribersAndIgnoresSettingsAnswers) {
    device->serialPort = new FakeSerialPort(log, "rs485");
    auto port = grabber->createSerialPort(0);
    ASSERT_TRUE(port);
    int answers = 0;
    port->dynamicParametersReceived.connect(
        [&](const boost::system::error_code&, const char*, unsigned int) { ++answers; });
    // Four reports give three answers. Subscribers stay connected after an answer, unlike those of
    // the I/O device, and one of the reports emits nothing.
    port->Finished(nullptr, "{}", 2);
    port->Finished(nullptr, "{}", 2);
    port->Failed(nullptr, 1);
    port->Finished(nullptr, 0L);
    EXPECT_EQ(answers, 3);
    std::vector<unsigned char> received;
    port->dataReceived.connect(
        [&](const unsigned char* data, unsigned int size) { received.assign(data, data + size); });
    const unsigned char bytes[] = {1, 2, 3};
    port->DataReceived(nullptr, bytes, 3);
    EXPECT_EQ(received, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(port->send(bytes, 3), 3);
    EXPECT_EQ(port->getSerialPortInfo(), &driver.serialPorts["rs485"]);
}

// A telemetry channel offering IAbsoluteTelemetry only when told to.
class FakeTelemetry : public FakeChannelBase<GDRV::ITelemetry> {
public:
    using FakeChannelBase::FakeChannelBase;
    // Leaves no log entry, unlike the other fakes, so the release of a telemetry channel cannot be
    // counted.
    void Destroy() override { delete this; }
    unsigned int GetChannelId() override { return 0; }
    // The offset makes the forwarded argument visible in the result: preset 5 returns 105.
    long SetPreset(unsigned int preset) override { return 100 + preset; }
    long ClearPreset(unsigned int) override { return 0; }
    long StartFillTour(unsigned int) override { return 0; }
    long SetPoint(unsigned int, unsigned int, unsigned int, unsigned int) override { return 0; }
    void RequestTours(IAsyncActionHandler*) override {}
    long StartMemorizeCruise(unsigned int) override { return 0; }
    long StopMemorizeCruise() override { return 0; }
    // Weights the two arguments differently, so that swapped ones would show: 3 and 4 give 34, the
    // other way round 43.
    long MoveContinuous(int pan, int tilt) override { return pan * 10 + tilt; }
    long MoveDiscrete(int, unsigned int, int, unsigned int) override { return 0; }
    long MoveDirect(int, int, unsigned int) override { return 0; }
    long ZoomContinuous(int) override { return 0; }
    long ZoomDiscrete(int, unsigned int) override { return 0; }
    long ZoomDirect(int, unsigned int) override { return 0; }
    long FocusContinuous(int) override { return 0; }
    long FocusDiscrete(int, unsigned int) override { return 0; }
    long FocusDirect(int, unsigned int) override { return 0; }
    long FocusAuto() override { return 0; }
    long IrisContinuous(int) override { return 0; }
    long IrisDiscrete(int, unsigned int) override { return 0; }
    long IrisDirect(int, unsigned int) override { return 0; }
    long IrisAuto() override { return 0; }
    long GoPreset(unsigned int, unsigned int) override { return 0; }
    long PlayTour(unsigned int) override { return 0; }
    long StopTour() override { return 0; }
    long PlayCruise(unsigned int) override { return 0; }
    long StopCruise() override { return 0; }
};

// Not a channel but an extra contract. It lives on the test's stack and is not destroyed through
// the interface.
struct FakeTours : GDRV::INamedTourController {
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    // Remembers the handler, so that the test can send tour reports the way a driver would.
    long SetToursHandler(GDRV::IToursEventHandler* h) override {
        handler = h;
        return 0;
    }
    long GetToursCount() override { return 4; }
    long ResetToursHandler() override { return 0; }
    long StartNamedTour(unsigned int) override { return 0; }
    long StopNamedTour(unsigned int) override { return 0; }
    long PauseNamedTour(unsigned int) override { return 0; }
    long RemoveNamedTour(unsigned int) override { return 0; }
    // Returns the sum, so 1, 2 and 3 give 6, which differs from the 8 answered when the contract
    // is missing.
    long AddTourPoint(unsigned int a, unsigned int b, unsigned int c) override { return a + b + c; }
    long ClearNamedTour(unsigned int) override { return 0; }
    long SaveNamedTour(unsigned int) override { return 0; }
    long RequestTours() override { return 0; }
    GDRV::IToursEventHandler* handler = nullptr;
};

TEST_F(ChannelTest, TelemetryForwardsResultsAndAnswersMissingContracts) {
    device->telemetry = new FakeTelemetry(log, "ptz");
    auto* channel = static_cast<FakeTelemetry*>(device->telemetry);
    auto ptz = grabber->createTelemetry(0);
    ASSERT_TRUE(ptz);
    EXPECT_EQ(ptz->moveContinuous(3, 4), 34);
    EXPECT_EQ(ptz->setPreset(5), 105);
    // The calls run while the array is being filled, before any contract is offered below.
    // Commands then answer 8, whereas the mode and count queries answer 0.
    struct Case {
        const char* what;
        long result;
        long expected;
    } missing[] = {
        {"absoluteMoveEx", ptz->absoluteMoveEx(1, 1, 1, 1, 1, 1, 7), 8},
        {"centerOnPoint", ptz->centerOnPoint(PointF{0.5, 0.5}), 8},
        {"getFocusMode", ptz->getFocusMode(), 0},
        {"getIrisMode", ptz->getIrisMode(), 0},
        {"setWiper", ptz->setWiper(1), 8},
        {"goHomePosition", ptz->goHomePosition(), 8},
        {"getToursCount", ptz->getToursCount(), 0},
        {"addTourPoint", ptz->addTourPoint(1, 2, 3), 8},
    };
    // The name is printed on a mismatch, because the loop itself would not tell which call failed.
    for (const Case& c : missing)
        EXPECT_EQ(c.result, c.expected) << c.what;

    FakeTours tours;
    // Once the contract is offered, the same object forwards to it: the tour count changes from 0
    // to 4 and addTourPoint from 8 to 6. The result of the earlier miss is not kept.
    channel->table.offer<GDRV::INamedTourController>(&tours);
    EXPECT_EQ(ptz->getToursCount(), 4);
    EXPECT_EQ(ptz->addTourPoint(1, 2, 3), 6);
    EXPECT_EQ(ptz->setToursHandler(), 0);
    // The telemetry object registers itself as the handler. This is an assertion because the
    // reports below are sent through the pointer.
    ASSERT_EQ(tours.handler, static_cast<GDRV::IToursEventHandler*>(ptz.get()));
    std::vector<std::string> heard;
    ptz->failed.connect([&](long code) { heard.push_back("failed " + std::to_string(code)); });
    ptz->toursNotified.connect([&] { heard.push_back("notified"); });
    ptz->toursReported.connect(
        [&](unsigned int a, unsigned int b) { heard.push_back("reported " + std::to_string(a + b)); });
    tours.handler->Failed(nullptr, 5);
    tours.handler->ToursNotify(nullptr);
    // The slot adds up both numbers, so 2 and 3 are heard as "reported 5".
    tours.handler->ToursReport(nullptr, 2, 3);
    // A finished action adds no entry to the list; it is neither a failure nor a tour report.
    ptz->Finished(nullptr, 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"failed 5", "notified", "reported 5"}));
    EXPECT_EQ(ptz->QueryContract(contractKey<GDRV::IToursEventHandler>()),
              static_cast<GDRV::IToursEventHandler*>(ptz.get()));
}

// Threads --------------------------------------------------------------------

TEST_F(ChannelTest, ChannelThreadsStopWaitsEndWithinTheLimitOnASilentDriver) {
    // Without the short limit the waits below would run for their normal length, as no fake ever
    // reports Stopped.
    ShortWaits waits;
    device->audioSource = new FakeAudioSource(log, "mic");
    device->ioDevice = new FakeIODevice(log, "io");
    device->serialPort = new FakeSerialPort(log, "rs485");
    auto mic = grabber->createAudioSource(0);
    auto io = grabber->createIODevice(0);
    auto port = grabber->createSerialPort(0);
    ASSERT_TRUE(mic && io && port);
    // Marks the three objects as started from a foreign thread, so that their stops have something
    // to wait for. The calls below count on these reports having arrived.
    DriverThread([&] {
        mic->Started(nullptr);
        io->Started(nullptr);
        port->Started(nullptr);
    });
    // One measurement spans the three stops and the three releases, so all their waits together
    // have to fit into the five seconds.
    const auto begin = std::chrono::steady_clock::now();
    mic->stop();
    io->stop();
    port->stop();
    // Releasing the source after a stop that got no answer sends Stop once more, which makes two
    // in the log.
    mic.reset();
    io.reset();
    port.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_EQ(log.count("mic.Stop"), 2);
    // The channel is destroyed exactly once, even though the driver never confirmed the stop.
    EXPECT_EQ(log.count("io.Destroy"), 1);
    EXPECT_EQ(log.count("rs485.Destroy"), 1);
}

} // namespace
