// The main road through the test plug-in, loaded with QRN8::Library: connect,
// firmware upgrade, application upload and snapshot, each ending with one code
// on the driver's thread.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Fakes.h"
#include "Grabber.h"
#include "MultimediaFrameFactory.h"
#include "TestDriverCopy.h"
#include "TestDriverRoad.h"
#include "TestProbe.h"
#include "grabber/VideoSource.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

const auto LIMIT = std::chrono::seconds(20);

// One code and the thread it came on.
struct Outcome {
    long code = -1;
    std::thread::id thread;
};

class PluginRoad : public testing::Test, protected ::GrabberTest::TestDriverRoad {
protected:
    PluginRoad() : TestDriverRoad("grabber") {}

    // Loads the plug-in with a scenario of its "device" section.
    void load(const std::string& device) { loadTestDriver("{\"device\": " + device + "}"); }

    // Runs the operation from the connected subscriber, as the host does, and
    // waits for its one code.
    Outcome connectAndRun(const std::function<void(const std::function<void(long)>&)>& operation) {
        auto done = std::make_shared<std::promise<Outcome>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        grabber->connected.connect([=] {
            connectedThread = std::this_thread::get_id();
            operation([=](long code) {
                if (++*calls == 1)
                    done->set_value(Outcome{code, std::this_thread::get_id()});
            });
        });
        grabber->connect("192.0.2.20:80:admin:secret");
        auto future = done->get_future();
        if (future.wait_for(LIMIT) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return Outcome();
        }
        Outcome outcome = future.get();
        EXPECT_EQ(*calls, 1);
        return outcome;
    }

    void TearDown() override { unloadTestDriver(); }

    std::thread::id connectedThread;
};

TEST_F(PluginRoad, PluginThreadsFirmwareUpgradeReportsTheDriversCodeOnItsThread) {
    load(R"({"FirmwareUpgrade": 264})");
    const std::string path = "/var/lib/orlan/firmware image.bin";
    Outcome outcome =
        connectAndRun([&](const std::function<void(long)>& done) { grabber->upgradeFirmware(path, done); });
    EXPECT_EQ(outcome.code, 264);
    EXPECT_NE(connectedThread, std::this_thread::get_id());
    EXPECT_EQ(outcome.thread, connectedThread); // the device's one worker thread
    EXPECT_EQ(TestProbe::details(OrlanTest::TEST_DRIVER, "device.FirmwareUpgrade"), std::vector<std::string>{path});
}

TEST_F(PluginRoad, PluginThreadsApplicationUploadPassesTheJsonUnchanged) {
    load(R"({"UploadApplication": 0})");
    const std::string json = R"({"application": "cortiq", "sshPort": 22, "path": "/opt/app.tar"})";
    Outcome outcome =
        connectAndRun([&](const std::function<void(long)>& done) { grabber->uploadApplication(json, done); });
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(TestProbe::details(OrlanTest::TEST_DRIVER, "device.UploadApplication"), std::vector<std::string>{json});
}

TEST_F(PluginRoad, PluginThreadsMissingContractsAnswerUnsupportedBeforeTheCallReturns) {
    load(R"({"deviceControl": false, "applications": false})");
    Outcome outcome = connectAndRun([this](const std::function<void(long)>& done) {
        // Only the operation's own state: once done runs, the test may end.
        long answered = -1;
        grabber->upgradeFirmware("/fw.bin", [&answered](long code) { answered = code; });
        EXPECT_NE(answered, -1) << "no answer before the call returned";
        done(answered);
    });
    EXPECT_EQ(outcome.code, 8);
    EXPECT_EQ(outcome.thread, connectedThread);
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "device.FirmwareUpgrade"), 0u);
}

// The host's snapshot request: it keeps the frame it is given.
class Snapshot : public GDRV::ISnapshotHandler {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return isContractKey<GDRV::ISnapshotHandler>(name) ? this : nullptr;
    }
    void Failed(IContract*, long code) override { finish(code); }
    void SnapshotTaken(IContract*, MFF::IMultimediaBuffer* picture) override {
        frame = boost::shared_ptr<MFF::IMultimediaBuffer>(picture, CheckedDestroy<MFF::IMultimediaBuffer>());
        finish(picture ? 0 : 11);
    }
    void finish(long code) {
        if (done)
            done(code);
    }

    std::function<void(long)> done;
    boost::shared_ptr<MFF::IMultimediaBuffer> frame;
};

TEST_F(PluginRoad, PluginThreadsSnapshotDeliversAnMjpegKeyFrameFromTheGrabbersFactory) {
    load(R"({"snapshot": "frame", "frameSize": 2048})");
    ::GrabberTest::CountingAllocator allocator;
    Snapshot snapshot;
    boost::shared_ptr<VideoSource> source;
    Outcome outcome = connectAndRun([&](const std::function<void(long)>& done) {
        source = grabber->createVideoSource(0, 0);
        if (!source) {
            done(8);
            return;
        }
        grabber->frameFactory()->setAllocator(&allocator);
        snapshot.done = done;
        source->requestSnapshot(&snapshot);
    });
    ASSERT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.thread, connectedThread);
    EXPECT_EQ(TestProbe::details(OrlanTest::TEST_DRIVER, "device.CreateVideoSource"),
              std::vector<std::string>{"0|0|" + TestProbe::pointerText(grabber->frameFactory())});
    ASSERT_TRUE(snapshot.frame);
    auto* picture = queryContract<MFF::ICompressedBuffer>(snapshot.frame.get());
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(picture->GetName(), "MJPEG");
    EXPECT_TRUE(picture->IsKeyFrame());
    EXPECT_EQ(picture->GetSize(), 2048u);
    EXPECT_EQ(picture->GetData()[2047], static_cast<unsigned char>(2047 & 0xff));
    EXPECT_EQ(allocator.outstanding(), 1u);
    EXPECT_FALSE(source->isStarted());

    // The host keeps the frame after the channel, the Grabber and the plug-in's module are gone.
    source.reset();
    grabber.reset();
    fini();
    fini = nullptr;
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "video.Destroy"), 1u);
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "device.Destroy"), 1u);
    EXPECT_EQ(allocator.outstanding(), 1u);
    snapshot.frame.reset();
    EXPECT_EQ(allocator.outstanding(), 0u);
}

TEST_F(PluginRoad, PluginThreadsSnapshotFailureCarriesTheDriversCode) {
    load(R"({"snapshot": "failed"})");
    Snapshot snapshot;
    boost::shared_ptr<VideoSource> source;
    Outcome outcome = connectAndRun([&](const std::function<void(long)>& done) {
        source = grabber->createVideoSource(0, 0);
        ASSERT_TRUE(source);
        snapshot.done = done;
        source->requestSnapshot(&snapshot);
    });
    EXPECT_EQ(outcome.code, 8);
    EXPECT_FALSE(snapshot.frame);
    source.reset();
}

TEST_F(PluginRoad, NoChannelGivesAnEmptyPointerAndKeepsTheFactory) {
    load(R"({"videoSource": false})");
    EXPECT_FALSE(grabber->createVideoSource(0, 0));
    MFF::MultimediaFrameFactory* factory = grabber->frameFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_FALSE(grabber->createVideoSource(0, 1)); // outside the device type: no driver call
    EXPECT_EQ(grabber->frameFactory(), factory);
    EXPECT_EQ(TestProbe::count(OrlanTest::TEST_DRIVER, "device.CreateVideoSource"), 1u);
}

} // namespace
