// The host's frame factory: drivers allocate every frame they hand over from
// it. Frames keep a pointer to the allocator, not to the factory; the default
// allocator is one stateless instance for the whole process that is never
// destroyed, so a frame may outlive the factory that made it.
#pragma once

#include "MultimediaFrames.h"

namespace QRN8 {
namespace MFF {

// The C heap, with its own alignment.
class AlignedAllocator : public IAllocator {
public:
    void* allocate(unsigned int size) override;
    void free(void* memory) override;

    // The process-wide instance factories use by default.
    static AlignedAllocator& instance();
};

class MultimediaFrameFactory : public IMultimediaFrameFactory3 {
public:
    // Null takes the process-wide AlignedAllocator; a given allocator stays the
    // caller's and must outlive every frame made from it.
    explicit MultimediaFrameFactory(IAllocator* allocator = nullptr);
    MultimediaFrameFactory(const MultimediaFrameFactory&) = delete;
    MultimediaFrameFactory& operator=(const MultimediaFrameFactory&) = delete;

    // Not while allocations run.
    void setAllocator(IAllocator* allocator);
    IAllocator* allocator() const { return allocator_; }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    ICompressedBuffer* AllocateCompressedFrame(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                               bool keyFrame) override;
    ICompositeBuffer* AllocateCompositeFrame(const char* formatName, unsigned int size, unsigned int firstValue,
                                             std::uint64_t timeStamp, unsigned int secondValue,
                                             unsigned int thirdValue) override;
    IPlanarBuffer* AllocatePlanarFrame(const char* formatName, unsigned int planeSize0, unsigned int planeSize1,
                                       unsigned int planeSize2, unsigned int pitch0, unsigned int pitch1,
                                       unsigned int pitch2, std::uint64_t timeStamp, unsigned int width,
                                       unsigned int height) override;
    IAudioBuffer* AllocateAudioCompressedFrame(const char* formatName, unsigned int size,
                                               std::uint64_t timeStamp) override;
    IAudioBuffer* AllocateAudioPcmFrame(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                        unsigned int sampleRate, unsigned int bitsPerSample,
                                        unsigned int channels) override;
    IAudioBuffer* AllocateAudioG7xxFrame(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                         unsigned int bitRate, AudioEncoding encoding) override;
    ICompressedBuffer2* AllocateCompressedFrame2(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                                 std::uint8_t frameFlags) override;
    IAudioBuffer* AllocateMpegAudioFrame(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                         unsigned int extradataSize) override;
    IAudioBufferEx* AllocateAudioFrameEx(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                         unsigned int sampleRate, unsigned int bitsPerSample, unsigned int channels,
                                         unsigned int extraValue1, unsigned int extraValue2) override;

private:
    IAllocator* allocator_;
};

} // namespace MFF
} // namespace QRN8
