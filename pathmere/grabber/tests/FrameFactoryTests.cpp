#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>

#include "Fakes.h"
#include "MultimediaFrameFactory.h"

namespace {

using namespace QRN8;
using namespace QRN8::MFF;
using GrabberTest::CountingAllocator;

template <class T> bool answers(IContract* object) {
    return object->QueryContract(contractKey<T>()) != nullptr;
}

TEST(FrameFactory, CompressedFramesReportWhatTheyWereMadeWith) {
    CountingAllocator allocator;
    MultimediaFrameFactory factory(&allocator);

    ICompressedBuffer* frame = factory.AllocateCompressedFrame("MJPEG", 1000, 0, true);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSize(), 1000u);
    EXPECT_TRUE(frame->IsKeyFrame());
    EXPECT_EQ(static_cast<ICompressedBuffer2*>(frame)->GetFrameFlags(), 0);
    EXPECT_EQ(frame->GetBufferType(), BUFFER_COMPRESSED);
    EXPECT_STREQ(frame->GetName(), "MJPEG");
    EXPECT_EQ(frame->GetTimeStamp(), 0u);
    auto* formed = queryContract<IQuorlineFormedFrame>(frame);
    ASSERT_NE(formed, nullptr);
    EXPECT_EQ(formed->GetAllocatedSize(), 1005u);
    EXPECT_EQ(allocator.sizeOf(frame->GetData()), 1005u);
    frame->GetData()[1004] = 0x55; // the reserve is the driver's to write
    frame->Destroy();
    EXPECT_EQ(allocator.outstanding(), 0u);

    struct Case {
        std::uint8_t flags;
        bool key;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
    for (const Case& c : cases) {
        ICompressedBuffer2* flagged = factory.AllocateCompressedFrame2("H264", 0, 77, c.flags);
        ASSERT_NE(flagged, nullptr);
        EXPECT_EQ(flagged->IsKeyFrame(), c.key) << int(c.flags);
        EXPECT_EQ(flagged->GetFrameFlags(), c.flags);
        EXPECT_EQ(flagged->GetSize(), 0u);
        EXPECT_EQ(queryContract<IQuorlineFormedFrame>(flagged)->GetAllocatedSize(), 5u);
        EXPECT_EQ(flagged->GetTimeStamp(), 77u);
        // Never answered by name, whichever allocator made it.
        EXPECT_FALSE(answers<ICompressedBuffer2>(flagged));
        flagged->Destroy();
    }
}

TEST(FrameFactory, PlanarAndCompositeFramesLayOutOneBlock) {
    CountingAllocator allocator;
    MultimediaFrameFactory factory(&allocator);
    IPlanarBuffer* planar = factory.AllocatePlanarFrame("I420", 100, 25, 25, 10, 5, 5, 9, 10, 10);
    ASSERT_NE(planar, nullptr);
    EXPECT_EQ(planar->GetPlane1(), planar->GetPlane0() + 100);
    EXPECT_EQ(planar->GetPlane2(), planar->GetPlane0() + 125);
    EXPECT_EQ(queryContract<IQuorlineFormedFrame>(planar)->GetAllocatedSize(), 155u);
    EXPECT_EQ(allocator.sizeOf(planar->GetPlane0()), 155u);
    EXPECT_EQ(planar->GetPitch1(), 5u);
    EXPECT_EQ(planar->GetWidth(), 10u);
    EXPECT_EQ(planar->GetBufferType(), BUFFER_PLANAR);
    EXPECT_EQ(allocator.allocations, 1);
    planar->Destroy();

    ICompositeBuffer* composite = factory.AllocateCompositeFrame("X", 8, 1, 2, 3, 4);
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->GetFirstValue(), 1u);
    EXPECT_EQ(composite->GetTimeStamp(), 2u);
    EXPECT_EQ(composite->GetSecondValue(), 3u);
    EXPECT_EQ(composite->GetThirdValue(), 4u);
    EXPECT_EQ(queryContract<IQuorlineFormedFrame>(composite)->GetAllocatedSize(), 13u);
    composite->Destroy();
    EXPECT_EQ(allocator.outstanding(), 0u);
}

TEST(FrameFactory, AudioFramesReserveExactlyTheirSize) {
    CountingAllocator allocator;
    MultimediaFrameFactory factory(&allocator);

    auto* pcm = static_cast<IAudioBufferPcm*>(factory.AllocateAudioPcmFrame("PCM", 320, 5, 8000, 16, 2));
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->GetChannels(), 1u);
    EXPECT_EQ(pcm->GetSampleRate(), 16000u);
    EXPECT_EQ(pcm->GetBitsPerSample(), 16u);
    EXPECT_EQ(pcm->GetBufferType(), BUFFER_AUDIO_PCM);
    EXPECT_EQ(allocator.sizeOf(pcm->GetData()), 320u);
    pcm->Destroy();

    IAudioBufferEx* extended = factory.AllocateAudioFrameEx("PCM", 0, 5, 8000, 16, 2, 7, 8);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->GetChannels(), 2u);
    EXPECT_EQ(extended->GetSampleRate(), 8000u);
    EXPECT_EQ(extended->GetExtraValue1(), 7u);
    EXPECT_EQ(extended->GetExtraValue2(), 8u);
    extended->Destroy();

    auto* g711 =
        static_cast<IAudioBufferG7xx*>(factory.AllocateAudioG7xxFrame("PCMU", 160, 0, 64000, AUDIO_G7XX_ENCODING_ULAW));
    ASSERT_NE(g711, nullptr);
    EXPECT_EQ(g711->GetBitRate(), 64000u);
    EXPECT_EQ(g711->GetEncoding(), AUDIO_G7XX_ENCODING_ULAW);
    EXPECT_EQ(g711->GetBufferType(), BUFFER_AUDIO_G7XX);
    g711->Destroy();

    auto* aac = static_cast<IAudioBufferMPEG*>(factory.AllocateMpegAudioFrame("AAC", 100, 0, 0));
    ASSERT_NE(aac, nullptr);
    EXPECT_EQ(aac->GetExtradataSize(), 0u);
    EXPECT_EQ(aac->GetBufferType(), BUFFER_AUDIO_MPEG);
    EXPECT_EQ(allocator.allocations, 5);
    aac->Destroy();
    EXPECT_EQ(allocator.outstanding(), 0u);
}

TEST(FrameFactory, FramesAnswerTheirOwnContracts) {
    MultimediaFrameFactory factory;
    EXPECT_EQ(factory.QueryContract(contractKey<IMultimediaFrameFactory3>()),
              static_cast<IMultimediaFrameFactory3*>(&factory));
    EXPECT_NE(factory.QueryContract(contractKey<IMultimediaFrameFactory2>()), nullptr);
    EXPECT_NE(factory.QueryContract(contractKey<IContract>()), nullptr);
    EXPECT_EQ(factory.QueryContract(contractKey<IAllocator>()), nullptr);

    IMultimediaBuffer* frames[] = {
        factory.AllocateCompressedFrame("a", 1, 0, false),
        factory.AllocateCompositeFrame("b", 1, 0, 0, 0, 0),
        factory.AllocatePlanarFrame("c", 1, 1, 1, 1, 1, 1, 0, 1, 1),
        factory.AllocateAudioCompressedFrame("d", 1, 0),
        factory.AllocateAudioPcmFrame("e", 1, 0, 1, 1, 1),
        factory.AllocateAudioFrameEx("f", 1, 0, 1, 1, 1, 0, 0),
        factory.AllocateAudioG7xxFrame("g", 1, 0, 1, AUDIO_G7XX_ENCODING_ALAW),
        factory.AllocateMpegAudioFrame("h", 1, 0, 1),
    };
    struct Case {
        bool buffer, compressed, composite, planar, audio, pcm, ex, g7xx, mpeg, formed;
    } expected[] = {
        {true, true, false, false, false, false, false, false, false, true},
        {true, false, true, false, false, false, false, false, false, true},
        {true, false, false, true, false, false, false, false, false, true},
        {true, false, false, false, true, false, false, false, false, false},
        {false, false, false, false, true, true, false, false, false, false},
        {false, false, false, false, true, false, true, false, false, false},
        {false, false, false, false, true, false, false, true, false, false},
        {false, false, false, false, true, false, false, false, true, false},
    };
    for (int i = 0; i < 8; ++i) {
        IMultimediaBuffer* frame = frames[i];
        ASSERT_NE(frame, nullptr) << i;
        const Case& c = expected[i];
        EXPECT_TRUE(answers<IContract>(frame)) << i;
        EXPECT_EQ(answers<IMultimediaBuffer>(frame), c.buffer) << i;
        EXPECT_EQ(answers<ICompressedBuffer>(frame), c.compressed) << i;
        EXPECT_EQ(answers<ICompositeBuffer>(frame), c.composite) << i;
        EXPECT_EQ(answers<IPlanarBuffer>(frame), c.planar) << i;
        EXPECT_EQ(answers<IAudioBuffer>(frame), c.audio) << i;
        EXPECT_EQ(answers<IAudioBufferPcm>(frame), c.pcm) << i;
        EXPECT_EQ(answers<IAudioBufferEx>(frame), c.ex) << i;
        EXPECT_EQ(answers<IAudioBufferG7xx>(frame), c.g7xx) << i;
        EXPECT_EQ(answers<IAudioBufferMPEG>(frame), c.mpeg) << i;
        EXPECT_EQ(answers<IQuorlineFormedFrame>(frame), c.formed) << i;
        EXPECT_EQ(frame->QueryContract(nullptr), nullptr);
        frame->Destroy();
    }
}

TEST(FrameFactory, FailuresGiveNullAndLeakNothing) {
    CountingAllocator allocator;
    MultimediaFrameFactory factory(&allocator);
    allocator.failAfter(0);
    EXPECT_EQ(factory.AllocateCompressedFrame("a", 1, 0, false), nullptr);
    EXPECT_EQ(factory.AllocateCompressedFrame2("a", 1, 0, 1), nullptr);
    EXPECT_EQ(factory.AllocateCompositeFrame("b", 1, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(factory.AllocatePlanarFrame("c", 1, 1, 1, 1, 1, 1, 0, 1, 1), nullptr);
    EXPECT_EQ(factory.AllocateAudioCompressedFrame("d", 1, 0), nullptr);
    EXPECT_EQ(factory.AllocateAudioPcmFrame("e", 1, 0, 1, 1, 1), nullptr);
    EXPECT_EQ(factory.AllocateAudioFrameEx("f", 1, 0, 1, 1, 1, 0, 0), nullptr);
    EXPECT_EQ(factory.AllocateAudioG7xxFrame("g", 1, 0, 1, AUDIO_G7XX_ENCODING_ALAW), nullptr);
    EXPECT_EQ(factory.AllocateMpegAudioFrame("h", 1, 0, 1), nullptr);
    // The extra block fails: the data block goes back.
    allocator.failAfter(1);
    EXPECT_EQ(factory.AllocateMpegAudioFrame("h", 1, 0, 4), nullptr);
    EXPECT_EQ(allocator.allocations, 1);
    EXPECT_EQ(allocator.outstanding(), 0u);
}

TEST(FrameFactory, SizesThatOverflowTheReserveAllocateNothing) {
    CountingAllocator allocator;
    MultimediaFrameFactory factory(&allocator);
    const unsigned int max = std::numeric_limits<unsigned int>::max();
    EXPECT_EQ(factory.AllocateCompressedFrame("a", max - 4, 0, false), nullptr);
    EXPECT_EQ(factory.AllocateCompressedFrame2("a", max, 0, 1), nullptr);
    EXPECT_EQ(factory.AllocateCompositeFrame("b", max - 2, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(factory.AllocatePlanarFrame("c", max / 2, max / 2, 3, 1, 1, 1, 0, 1, 1), nullptr);
    EXPECT_EQ(factory.AllocatePlanarFrame("c", max, max, max, 1, 1, 1, 0, 1, 1), nullptr);
    EXPECT_EQ(allocator.allocations, 0);
}

TEST(FrameFactory, FramesOutliveTheirFactoryWithTheDefaultAllocator) {
    ICompressedBuffer* frame = nullptr;
    {
        MultimediaFrameFactory factory;
        EXPECT_EQ(factory.allocator(), &AlignedAllocator::instance());
        frame = factory.AllocateCompressedFrame("MJPEG", 16, 0, true);
        ASSERT_NE(frame, nullptr);
    }
    frame->GetData()[15] = 1;
    frame->Destroy();

    CountingAllocator allocator;
    MultimediaFrameFactory factory;
    factory.setAllocator(&allocator);
    factory.AllocateAudioCompressedFrame("a", 0, 0)->Destroy();
    EXPECT_EQ(allocator.allocations, 1);
    factory.setAllocator(nullptr);
    EXPECT_EQ(factory.allocator(), &AlignedAllocator::instance());
}

} // namespace
