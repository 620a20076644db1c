// The frame factory double, the sender base and the compressed-video sender
// with its H.264 half.
#include <gtest/gtest.h>

#include "H264StreamBuilder.h"
#include "MediaTestSupport.h"

using namespace QRN8;
using namespace QRN8::Utility;
using namespace MediaTest;

namespace {

// Drives the frame factory double and two sending filters, and checks what comes out at recording
// handlers. Stream bytes enter through the chain's filter call, while key flags, time stamps, user
// data and loss of sync enter through processInfo. That side information is remembered by the
// sender and shapes the sends after it, so the order of calls in each test is part of what is
// tested. The sink's factory counts allocations and live buffers, which shows both that dropped
// frames cost no buffer and that delivered ones are given back.
FilterInfo::SetKeyFrame keyInfo(bool value) {
    FilterInfo::SetKeyFrame k;
    k.value = value;
    return k;
}

FilterInfo::SetTimeStamp stampInfo(std::uint64_t value) {
    FilterInfo::SetTimeStamp t;
    t.value = value;
    return t;
}

} // namespace

TEST(FrameFactory, BuffersKeepTheFactoryGuarantees) {
    OrlanTest::RecordingFrameFactory factory;
    // Flags byte 1 alone makes a key frame; the byte comes back unchanged.
    for (std::uint8_t flags : {0, 1, 2}) {
        MFF::ICompressedBuffer2* b = factory.AllocateCompressedFrame2("H264", 0, 7, flags);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->IsKeyFrame(), flags == 1);
        EXPECT_EQ(b->GetFrameFlags(), flags);
        // The buffer does not answer for its own compressed interface through QueryContract, only
        // for the formed-frame one asked for next.
        EXPECT_EQ(b->QueryContract(contractKey<MFF::ICompressedBuffer2>()), nullptr);
        // static_cast checks nothing at run time, so the type cast to must be the one whose key
        // was asked for.
        auto* formed = static_cast<MFF::IQuorlineFormedFrame*>(b->QueryContract(contractKey<MFF::IQuorlineFormedFrame>()));
        ASSERT_NE(formed, nullptr);
        // A request for size 0 still yields a real buffer: the allocated size is 5 while the used
        // size reads 0.
        EXPECT_EQ(formed->GetAllocatedSize(), 5u);
        EXPECT_EQ(b->GetSize(), 0u);
        b->Destroy();
    }
    // dynamic_cast gives null for a refused buffer and for one of the wrong type, so the assertion
    // below covers both.
    auto* pcm = dynamic_cast<MFF::IAudioBufferPcm*>(factory.AllocateAudioPcmFrame("PCM", 4, 1, 8000, 16, 2));
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->GetChannels(), 1u);
    EXPECT_EQ(pcm->GetSampleRate(), 16000u);
    pcm->Destroy();
    auto* mpeg = dynamic_cast<MFF::IAudioBufferMPEG*>(factory.AllocateMpegAudioFrame("AAC", 4, 1, 0));
    ASSERT_NE(mpeg, nullptr);
    EXPECT_EQ(mpeg->GetExtradataSize(), 0u);
    mpeg->Destroy();
    MFF::IPlanarBuffer* planar = factory.AllocatePlanarFrame("YUV420", 16, 4, 4, 4, 2, 2, 3, 4, 4);
    ASSERT_NE(planar, nullptr);
    // The planes lie back to back in one block: plane 1 starts 16 after plane 0, and plane 2
    // starts 4 after plane 1.
    EXPECT_EQ(planar->GetPlane1(), planar->GetPlane0() + 16);
    EXPECT_EQ(planar->GetPlane2(), planar->GetPlane1() + 4);
    planar->Destroy();
    factory.refuseNext(1);
    EXPECT_EQ(factory.AllocateCompressedFrame("H264", 1, 0, true), nullptr);
    // Three compressed buffers, one PCM, one MPEG and one planar make 6; the refused request
    // counts only as a refusal.
    EXPECT_EQ(factory.allocations(), 6u);
    EXPECT_EQ(factory.destroyed(), 6u);
    EXPECT_EQ(factory.refusals(), 1u);
}

namespace {

// Members are built in this order and torn down in reverse, so the chain, which holds a pointer to
// the log, is gone before the log and the sink. The sender pointer is set in the constructor body,
// once both sink and chain exist.
struct VideoChain {
    VideoSink sink;
    OrlanTest::RecordingLogger log;
    DynamicStreamFilter chain{&log};
    VideoBufferSendingFilter* sender;
    VideoChain() { sender = sink.attach(chain.pushFilter<VideoBufferSendingFilter>(), "H264"); }
    void send(const std::string& frame) {
        // The range points into the caller's string without copying it, so it holds only for the
        // length of this call.
        Range r(frame.data(), frame.data() + frame.size());
        chain.filter(r);
    }
};

} // namespace

TEST(VideoSender, KeyFrameGateAndSinks) {
    VideoChain c;
    bool processed = false;
    c.sender->frameProcessedFlag(&processed);
    c.send("dropped before any key frame");
    c.chain.processInfo(keyInfo(false));
    c.send("still dropped: a false key flag does not open the gate");
    EXPECT_FALSE(processed);
    c.chain.processInfo(stampInfo(1234));
    c.chain.processInfo(keyInfo(true));
    c.send("key");
    c.chain.processInfo(keyInfo(false));
    c.send("delta");
    EXPECT_TRUE(processed);
    c.chain.processInfo(FilterInfo::StreamOutOfSync());
    EXPECT_TRUE(c.log.contains("Stream out of sync."));
    // The earlier frames left the flag true; without this reset the next check could not tell a
    // dropped frame from a sent one.
    processed = false;
    c.send("dropped after a gap");
    EXPECT_FALSE(processed);
    c.chain.processInfo(keyInfo(true));
    c.send("");
    EXPECT_TRUE(processed); // an empty frame marks the flag and allocates nothing
    c.send("key again");
    auto frames = c.sink.handler.frames();
    // Only "key", "delta" and "key again" arrive. The last is still a key frame, as the flag set
    // before the empty frame stays in force.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].name, "H264");
    EXPECT_EQ(frames[0].timeStamp, 1234u);
    EXPECT_EQ(std::string(frames[0].data.begin(), frames[0].data.end()), "key");
    EXPECT_TRUE(frames[0].key);
    EXPECT_FALSE(frames[1].key);
    EXPECT_TRUE(frames[2].key);
    EXPECT_EQ(c.sink.factory.allocations(), 3u);
    EXPECT_EQ(c.sink.factory.alive(), 0u);

    // Without a handler the sender ends each buffer itself; refused and
    // factory-less frames are dropped.
    VideoSinkParams noHandler = c.sink.params();
    noHandler.handler = nullptr;
    c.sender->setSinkParams(noHandler);
    c.send("nobody takes this");
    c.sink.factory.refuseNext(1);
    c.send("refused");
    c.sender->factory(nullptr);
    c.send("no factory");
    EXPECT_EQ(c.sink.handler.count(), 3u);
    // Only "nobody takes this" adds to the earlier 3; the refused and the factory-less frame leave
    // the count alone.
    EXPECT_EQ(c.sink.factory.allocations(), 4u);
    EXPECT_EQ(c.sink.factory.alive(), 0u);

    // Storage parameters carry the track and the playback as source; the
    // field setters leave them alone.
    OrlanTest::RecordingPlaybackHandler playback;
    StorageSinkParams storage;
    storage.handler = &playback;
    storage.factory = &c.sink.factory;
    storage.trackId = "track-7";
    storage.source = &playback;
    c.sender->setSinkParams(storage);
    // If the null factory set here reached the storage parameters, "archive" would be dropped; if
    // the handler did, it would land in the sink instead of the playback.
    c.sender->handler(&c.sink.handler).factory(nullptr);
    c.send("archive");
    ASSERT_EQ(playback.count(), 1u);
    EXPECT_EQ(playback.frames()[0].trackId, "track-7");
    EXPECT_EQ(playback.frames()[0].source, &playback);
    EXPECT_EQ(c.sink.factory.alive(), 0u);
}

TEST(VideoSender, UserDataTravelsWithTheNextFrame) {
    VideoChain c;
    std::vector<std::pair<VideoBufferSendingFilter::UserDataList, std::uint64_t>> calls;
    c.sender->userDataHandler([&](const VideoBufferSendingFilter::UserDataList& list, std::uint64_t stamp) {
        calls.emplace_back(list, stamp);
    });
    // The limit for one packet is 0x100000 bytes inclusive: one byte more is dropped with a log
    // message, an empty packet without one.
    const struct {
        std::size_t size;
        bool queued;
    } cases[] = {{3, true}, {0x100000, true}, {0x100001, false}, {0, false}, {5, true}};
    for (const auto& k : cases) {
        Bytes data(k.size, 'u');
        FilterInfo::UserData u;
        u.begin = data.data();
        u.end = data.data() + data.size();
        // Cleared on each pass so that a message found below belongs to this packet.
        c.log.clear();
        c.chain.processInfo(u);
        EXPECT_EQ(c.log.contains("Passed packet size = " + std::to_string(k.size)), !k.queued && k.size > 0)
            << k.size;
    }
    // The stamp is set after the packets were queued, yet the handler gets 99: the list goes out
    // with the time of the frame, not of its arrival.
    c.chain.processInfo(stampInfo(99));
    c.chain.processInfo(keyInfo(true));
    c.send("frame");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].first.size(), 3u);
    EXPECT_EQ(calls[0].first[0].size(), 3u);
    EXPECT_EQ(calls[0].first[1].size(), 0x100000u);
    EXPECT_EQ(calls[0].first[2].size(), 5u);
    EXPECT_EQ(calls[0].second, 99u);
    // The first frame emptied the queue, and a frame with nothing waiting makes no call.
    c.send("next frame");
    EXPECT_EQ(calls.size(), 1u);

    // More than 16 MiB waiting in all is refused.
    Bytes big(0x100000, 'b');
    FilterInfo::UserData u;
    u.begin = big.data();
    u.end = big.data() + big.size();
    c.log.clear();
    // Sixteen packets of 1 MiB fill the limit exactly and are kept; the seventeenth is the single
    // one dropped.
    for (int i = 0; i < 17; ++i)
        c.chain.processInfo(u);
    EXPECT_EQ(c.log.count("User data packet dropped"), 1u);
    c.send("frame");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].first.size(), 16u);

    // Only key frames while keyFramesOnly is on.
    c.sender->keyFramesOnly(true);
    c.chain.processInfo(keyInfo(false));
    c.send("delta");
    // The count stays at the three frames sent before, although the gate is open.
    EXPECT_EQ(c.sink.handler.count(), 3u);
}

TEST(H264Filter, KeyPicturesCarryTheirParameterSetsAndSeiTypesLeaveAsUserData) {
    using namespace RtpTest;
    VideoSink sink;
    DynamicStreamFilter chain;
    Recorder* seen = nullptr;
    H264Filter* filter = sink.attach(chain.pushFilter<H264Filter>(), "H264");
    filter->enableSeiTypeParsing(5).setVersion(3);
    seen = chain.pushFilter<Recorder>();
    std::vector<std::pair<VideoBufferSendingFilter::UserDataList, std::uint64_t>> calls;
    filter->userDataHandler(
        [&](const VideoBufferSendingFilter::UserDataList& l, std::uint64_t s) { calls.emplace_back(l, s); });
    Sps sps;
    const std::string spsNal = sc4(sps.nal());
    const std::string ppsNal = sc4(pps(0, 0));
    // SEI unit with a type-5 message (16 bytes) and a type-6 unit.
    const std::string sei5 = sc4(std::string("\x06\x05\x10", 3) + std::string(16, 'x') + "\x80");
    // Both units start with the SEI header 0x06, then message type and payload size (0x10 is 16,
    // 0x02 is 2); 0x80 after the payload holds the stop bit.
    const std::string sei6 = sc4(std::string("\x06\x06\x02", 3) + std::string("yy") + "\x80");
    Slice idr;
    idr.header = 0x65;
    idr.type = 7;
    Slice p1;
    p1.frameNum = 1;
    Slice p2;
    p2.frameNum = 2;
    const std::string stream = spsNal + ppsNal + sei5 + sc4(idr.nal()) + sei6 + sc4(p1.nal()) + sc4(p2.nal()) +
                               sc4(Slice{0x41, 0, 0, 0, 3}.nal());
    // Pieces of 7 bytes split start codes and units across calls, so the filter has to join them
    // itself.
    for (std::size_t i = 0; i < stream.size(); i += 7) {
        const std::string piece = stream.substr(i, 7);
        Range r(piece.data(), piece.data() + piece.size());
        chain.filter(r);
    }
    auto frames = sink.handler.frames();
    // Four pictures went in but three come out: a picture is complete only when the next one
    // begins, so the last is still held back.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[0].key);
    const std::string first(frames[0].data.begin(), frames[0].data.end());
    EXPECT_EQ(first.find(spsNal), 0u);
    EXPECT_NE(first.find(ppsNal), std::string::npos);
    EXPECT_NE(first.find(idr.nal()), std::string::npos);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const std::string f(frames[i].data.begin(), frames[i].data.end());
        EXPECT_FALSE(frames[i].key);
        EXPECT_EQ(f.find(spsNal), std::string::npos);
    }
    ASSERT_FALSE(calls.empty());
    std::size_t raised = 0;
    // Packets are summed over all calls, so it does not matter how they are grouped. Only type 5
    // was enabled, hence one packet, and its 16 bytes are the payload without type and size.
    for (const auto& call : calls)
        raised += call.first.size();
    EXPECT_EQ(raised, 1u);
    EXPECT_EQ(calls[0].first[0].size(), 16u);
    EXPECT_EQ(sink.factory.alive(), 0u);
    EXPECT_TRUE(seen->outputs.empty()); // the filter is itself the sender

    // A gap drops pictures until the next key picture.
    chain.processInfo(FilterInfo::StreamOutOfSync());
    Slice p9;
    p9.frameNum = 9;
    // Frame 9 falls in the gap, the IDR picture reopens the stream, and p1 is there to complete
    // it, which gives exactly one new frame.
    const std::string after = sc4(p9.nal()) + sc4(idr.nal()) + sc4(p1.nal());
    Range r(after.data(), after.data() + after.size());
    chain.filter(r);
    frames = sink.handler.frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames[3].key);
}
