#include <gtest/gtest.h>

#include <chrono>

#include <boost/make_shared.hpp>

#include "Fakes.h"
#include "MultimediaFrameFactory.h"
#include "grabber/VideoSource.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using namespace GrabberTest;

class VideoSourceTest : public testing::Test {
protected:
    VideoSourceTest() : channel(new FakeVideoSource(log, "video")) {
        source = boost::make_shared<VideoSourceGeneric>();
        source->setChannel(boost::shared_ptr<GDRV::IVideoSource>(channel, CheckedDestroy<GDRV::IVideoSource>()));
        source->started.connect([this] { heard.push_back("started"); });
        source->stopped.connect([this] { heard.push_back("stopped"); });
        source->signalLost.connect([this] { heard.push_back("signalLost"); });
    }

    CallLog log;
    FakeVideoSource* channel;
    boost::shared_ptr<VideoSourceGeneric> source;
    std::vector<std::string> heard;
};

TEST_F(VideoSourceTest, StartedAndStoppedAreReportedOncePerChange) {
    source->stop();
    source->Stopped(channel);
    source->Started(channel);
    source->Started(channel);
    source->SignalLost(channel, 42);
    source->Stopped(channel);
    source->Stopped(channel);
    EXPECT_EQ(heard, (std::vector<std::string>{"started", "signalLost", "stopped"}));
    // Neither stop asked the driver: the stream had not started.
    EXPECT_EQ(log.count("video.Stop"), 0);
}

TEST_F(VideoSourceTest, AnswersTheDriversContractsInOrder) {
    struct Case {
        const char* key;
        const void* expected;
    } cases[] = {
        {contractKey<GDRV::IVideoSourceHandler>(), static_cast<GDRV::IVideoSourceHandler*>(source.get())},
        {contractKey<IAsyncActionHandler>(), static_cast<IAsyncActionHandler*>(source.get())},
        {contractKey<IDynamicParametersHandler>(), static_cast<IDynamicParametersHandler*>(source.get())},
        {contractKey<ISettingsChangedHandler>(), static_cast<ISettingsChangedHandler*>(source.get())},
        {contractKey<GDRV::IChannelStatistic>(), static_cast<GDRV::IChannelStatistic*>(source.get())},
        {contractKey<IContract>(), nullptr},
        {contractKey<IEventHandler>(), nullptr},
        {contractKey<GDRV::IAsyncDeviceChannelHandler>(), nullptr},
        {contractKey<VideoSource>(), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(source->QueryContract(c.key), c.expected) << c.key;
}

TEST_F(VideoSourceTest, FramesNobodyKeepsAreDestroyedBeforeTheReportReturns) {
    CountingAllocator allocator;
    MFF::MultimediaFrameFactory factory(&allocator);
    source->MultimediaFrameReceived(channel, factory.AllocateCompressedFrame("H264", 10, 1, false));
    EXPECT_EQ(allocator.outstanding(), 0u);

    VideoSourceGeneric::FramePtr kept;
    source->frameReceived.connect([&](VideoSourceGeneric::FramePtr f) { kept = f; });
    source->MultimediaFrameReceived(channel, factory.AllocateCompressedFrame("H264", 10, 2, false));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetTimeStamp(), 2u);
    EXPECT_EQ(kept.use_count(), 1);
    kept.reset();
    EXPECT_EQ(allocator.outstanding(), 0u);
}

TEST_F(VideoSourceTest, ForwardsRequestsAndTheirOneShotAnswers) {
    source->start();
    source->blockConfiguration(true);
    EXPECT_FALSE(source->supportsSettings());
    EXPECT_FALSE(source->acquireDynamicParameters());
    source->applySettings();

    struct Provider : IDynamicParametersProvider, IAsyncAdjuster {
        void* QueryContract(const char*) override { return nullptr; }
        const void* QueryConstContract(const char*) const override { return nullptr; }
        void AcquireDynamicParameters(IDynamicParametersHandler* h) override { handler = h; }
        long SetValue(const char*, const char*) override { return 0; }
        long SetValue(const char*, double) override { return 0; }
        long SetValue(const char*, int) override { return 0; }
        long SetValue(const char*, bool) override { return 0; }
        void ApplySettings(IAsyncActionHandler* h) override { action = h; }
        IDynamicParametersHandler* handler = nullptr;
        IAsyncActionHandler* action = nullptr;
    } provider;
    channel->table.offer<IDynamicParametersProvider>(&provider);
    channel->table.offer<IAsyncAdjuster>(&provider);
    EXPECT_TRUE(source->supportsDynamicParameters());

    std::vector<int> answers;
    source->dynamicParametersReceived.connect(
        [&](const boost::system::error_code& code, const char*, unsigned int) { answers.push_back(code.value()); });
    ASSERT_TRUE(source->acquireDynamicParameters());
    ASSERT_EQ(provider.handler, static_cast<IDynamicParametersHandler*>(source.get()));
    provider.handler->Finished(channel, "{}", 2);
    provider.handler->Finished(channel, "{}", 2);
    source->dynamicParametersReceived.connect(
        [&](const boost::system::error_code& code, const char* text, unsigned int) {
            EXPECT_EQ(text, nullptr);
            answers.push_back(code.value());
        });
    source->Failed(channel, 257);
    EXPECT_EQ(answers, (std::vector<int>{0, 257}));

    int settled = -1;
    source->actionFinished.connect([&](const boost::system::error_code& code) { settled = code.value(); });
    source->applySettings();
    ASSERT_NE(provider.action, nullptr);
    provider.action->Finished(channel, 0);
    EXPECT_EQ(settled, 0);

    std::string settings;
    std::string statistic;
    source->settingsChanged.connect([&](const char* text, unsigned int length) { settings.assign(text, length); });
    source->statisticReceived.connect([&](const char* text, unsigned int length) { statistic.assign(text, length); });
    source->SettingsChanged(channel, "{\"fps\":25}", 10);
    source->ReportStatistic(channel, "drv_lost_packets=0", 18);
    EXPECT_EQ(settings, "{\"fps\":25}");
    EXPECT_EQ(statistic, "drv_lost_packets=0");
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"video.Start", "video.Block"}));
}

// Threads --------------------------------------------------------------------

// Answers Stop with Stopped from a thread of its own.
class AnsweringVideoSource : public FakeVideoSource {
public:
    using FakeVideoSource::FakeVideoSource;
    ~AnsweringVideoSource() override {
        if (reporter_.joinable())
            reporter_.join();
    }
    void Stop() override {
        FakeVideoSource::Stop();
        reporter_ = std::thread([this] { handler->Stopped(this); });
    }
    GDRV::IVideoSourceHandler* handler = nullptr;

private:
    std::thread reporter_;
};

TEST(VideoSourceThreads, StopReturnsWhenTheDriverReportsStopped) {
    ShortWaits waits(std::chrono::seconds(10));
    CallLog log;
    auto* channel = new AnsweringVideoSource(log, "video");
    auto source = boost::make_shared<VideoSourceGeneric>();
    channel->handler = source.get();
    source->setChannel(boost::shared_ptr<GDRV::IVideoSource>(channel, CheckedDestroy<GDRV::IVideoSource>()));
    DriverThread([&] { source->Started(channel); });
    ASSERT_TRUE(source->isStarted());
    std::atomic<int> stoppedHeard{0};
    source->stopped.connect([&] { ++stoppedHeard; });
    const auto begin = std::chrono::steady_clock::now();
    source->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_EQ(stoppedHeard, 1);
    EXPECT_FALSE(source->isStarted());
    source.reset();
    EXPECT_EQ(log.count("video.Stop"), 1);
}

TEST(VideoSourceThreads, ReleasingASourceWhoseDriverNeverStopsEndsWithinTheLimit) {
    ShortWaits waits;
    CallLog log;
    auto* channel = new FakeVideoSource(log, "video");
    auto source = boost::make_shared<VideoSourceGeneric>();
    source->setChannel(boost::shared_ptr<GDRV::IVideoSource>(channel, CheckedDestroy<GDRV::IVideoSource>()));
    DriverThread([&] { source->Started(channel); });
    const auto begin = std::chrono::steady_clock::now();
    source.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"video.Stop", "video.Destroy"}));
}

} // namespace
