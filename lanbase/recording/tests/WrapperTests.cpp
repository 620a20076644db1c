// The frame wrapper's states and step reports, and the completion wrapper.
#include <gtest/gtest.h>

#include "PlaybackTestKit.h"
#include "StorageWrappers.h"

using namespace QRN8::Utility;

namespace {

struct WrapperFixture : ::testing::Test {
    OrlanTest::RecordingFrameFactory factory;
    PlaybackTest::Host host;
    RecordingHandlerWrapper wrapper{&host};
    QRN8::IContract* sender = reinterpret_cast<QRN8::IContract*>(&factory);

    // Frames are told apart by their time stamps.
    void video(std::uint64_t id, bool key) {
        wrapper.MultimediaFrameReceived(sender, "rec", factory.AllocateCompressedFrame("H264", 8, id, key));
    }
    void audio(std::uint64_t id) {
        wrapper.MultimediaFrameReceived(sender, "rec", factory.AllocateAudioCompressedFrame("AAC", 8, id));
    }
    std::vector<std::uint64_t> forwarded() const {
        std::vector<std::uint64_t> ids;
        for (const OrlanTest::ReceivedFrame& frame : host.frames())
            ids.push_back(frame.timeStamp);
        return ids;
    }
    typedef std::vector<std::uint64_t> Ids;
};

TEST_F(WrapperFixture, BuffersWhilePausedAndFlushesFromTheFirstKeyFrame) {
    wrapper.play(0);
    audio(1);
    video(2, false);
    video(3, true);
    EXPECT_EQ(wrapper.bufferedSize(), 3u);
    EXPECT_TRUE(forwarded().empty());
    wrapper.play(1.0);
    video(4, false);
    EXPECT_EQ(forwarded(), Ids({1, 3, 4}));
    EXPECT_EQ(wrapper.bufferedSize(), 0u);
    EXPECT_EQ(factory.alive(), 0u);
    EXPECT_EQ(host.frames()[0].source, sender);
}

TEST_F(WrapperFixture, DropsFramesWhileSeekingAndForgetsTheOldBuffer) {
    wrapper.play(0);
    video(1, true);
    wrapper.seek();
    EXPECT_EQ(wrapper.getPrevState(), Buffering);
    EXPECT_EQ(wrapper.bufferedSize(), 0u);
    video(2, true);
    wrapper.play(2.0);
    video(3, false);
    EXPECT_EQ(forwarded(), Ids({3}));
    EXPECT_EQ(factory.alive(), 0u);
}

TEST_F(WrapperFixture, PlayingBackwardPassesKeyFramesOnly) {
    wrapper.play(-1.0);
    EXPECT_EQ(wrapper.getState(), PlayBackward);
    video(1, false);
    video(2, true);
    audio(3);
    EXPECT_EQ(forwarded(), Ids({2}));
    EXPECT_EQ(factory.alive(), 0u);
}

TEST_F(WrapperFixture, StepsReportOneVideoAndOneAudioFrame) {
    wrapper.play(0);
    audio(1);
    video(2, true);
    audio(3);
    audio(4);
    video(5, false);
    wrapper.step(1);
    EXPECT_TRUE(wrapper.reportFrame());
    EXPECT_EQ(forwarded(), Ids({2, 3}));
    EXPECT_TRUE(wrapper.reportFrame());
    EXPECT_EQ(forwarded(), Ids({2, 3, 5}));
    EXPECT_FALSE(wrapper.reportFrame());
    // Only what was reported lives on, in the host.
    EXPECT_EQ(factory.alive(), 0u);
    EXPECT_EQ(factory.destroyed(), 5u);
}

TEST_F(WrapperFixture, StepWithoutAKeyFrameReportsNothing) {
    wrapper.play(0);
    video(1, false);
    video(2, false);
    wrapper.play(1.0);
    wrapper.waitStepAction(true);
    EXPECT_FALSE(wrapper.reportFrame());
    EXPECT_EQ(wrapper.bufferedSize(), 2u);
}

TEST_F(WrapperFixture, WaitingForAStepCallsTheVideoHandlerOnce) {
    int calls = 0;
    wrapper.waitStepAction(true);
    wrapper.setVideoFrameHandler([&] { ++calls; });
    audio(1);
    video(2, true);
    video(3, false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(wrapper.bufferedSize(), 3u);
    wrapper.setVideoFrameHandler([&] { ++calls; });
    video(4, false);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(wrapper.reportFrame());
    video(5, false);
    EXPECT_EQ(calls, 2);
}

TEST_F(WrapperFixture, TorndownReleasesTheBufferAndTellsTheHost) {
    wrapper.play(0);
    video(1, true);
    wrapper.MultimediaFrameReceived(sender, "rec", nullptr);
    wrapper.Torndown();
    wrapper.EndOfStream(264);
    EXPECT_EQ(factory.alive(), 0u);
    EXPECT_EQ(host.seen(), std::vector<std::string>({"Torndown", "EndOfStream=264"}));
    QRN8::IContract* contract = wrapper.get();
    EXPECT_NE(QRN8::queryContract<QRN8::GDRV::IRecordingMediaHandler>(contract), nullptr);
    EXPECT_EQ(QRN8::queryContract<QRN8::IAsyncActionHandler>(contract), nullptr);
}

TEST(AsyncActionWrapper, ActionMayChangeTheCodeAndTheHostHearsOnce) {
    PlaybackTest::Host host;
    AsyncActionWrapper wrapper(host.handler("action"));
    wrapper.setActionHandler([](long& code) { code = 0; });
    wrapper.Finished(nullptr, 7);
    wrapper.Finished(nullptr, 9);
    EXPECT_EQ(host.seen(), std::vector<std::string>({"action=0"}));
    EXPECT_NE(QRN8::queryContract<QRN8::IContract>(&wrapper), nullptr);
    EXPECT_EQ(QRN8::queryContract<QRN8::IAsyncActionHandler>(&wrapper), nullptr);
}

} // namespace
