// Media frames a driver hands to its host, and the host's frame factory they
// are allocated from. The host owns the memory; whoever holds a buffer ends it
// with Destroy exactly once. Slot order is part of the contract between modules.
#pragma once

#include <cstdint>

#include "Contract.h"

namespace QRN8 {
namespace MFF {

enum BufferTypes : std::int32_t {
    BUFFER_COMPRESSED = 0,
    BUFFER_COMPOSITE = 1,
    BUFFER_PLANAR = 2,
    BUFFER_AUDIO_PCM = 3,
    BUFFER_AUDIO_G7XX = 4,
    BUFFER_AUDIO_COMPRESSED = 5,
    BUFFER_AUDIO_MPEG = 7,
};

enum AudioEncoding : std::int32_t {
    AUDIO_G7XX_ENCODING_ALAW = 0,
    AUDIO_G7XX_ENCODING_ULAW = 1,
    AUDIO_G7XX_ENCODING_LINEAR = 2,
};

struct LANBASE_API IMultimediaBuffer : IContract {
    virtual std::uint64_t GetTimeStamp() = 0;
    // The format name given at allocation, the buffer's own copy.
    virtual const char* GetName() = 0;
    virtual BufferTypes GetBufferType() = 0;
    virtual void Destroy() = 0;
};

struct LANBASE_API ICompressedBuffer : IMultimediaBuffer {
    virtual unsigned char* GetData() = 0;
    virtual unsigned int GetSize() = 0;
    virtual bool IsKeyFrame() = 0;
};

struct LANBASE_API ICompressedBuffer2 : ICompressedBuffer {
    virtual std::uint8_t GetFrameFlags() = 0;
};

// The three values are stored and returned, never interpreted.
struct LANBASE_API ICompositeBuffer : IMultimediaBuffer {
    virtual unsigned char* GetData() = 0;
    virtual unsigned int GetSize() = 0;
    virtual unsigned int GetSecondValue() = 0;
    virtual unsigned int GetThirdValue() = 0;
    virtual unsigned int GetFirstValue() = 0;
};

// Planes 0, 1 and 2 (Y, U, V) lie one after the other in one block.
struct LANBASE_API IPlanarBuffer : IMultimediaBuffer {
    virtual unsigned char* GetPlane0() = 0;
    virtual unsigned char* GetPlane1() = 0;
    virtual unsigned char* GetPlane2() = 0;
    virtual unsigned int GetPlaneSize0() = 0;
    virtual unsigned int GetPlaneSize1() = 0;
    virtual unsigned int GetPlaneSize2() = 0;
    virtual unsigned int GetPitch0() = 0;
    virtual unsigned int GetPitch1() = 0;
    virtual unsigned int GetPitch2() = 0;
    virtual unsigned int GetWidth() = 0;
    virtual unsigned int GetHeight() = 0;
};

struct LANBASE_API IAudioBuffer : IMultimediaBuffer {
    virtual unsigned char* GetData() = 0;
    virtual unsigned int GetSize() = 0;
};

struct LANBASE_API IAudioBufferPcm : IAudioBuffer {
    virtual unsigned int GetChannels() = 0;
    virtual unsigned int GetSampleRate() = 0;
    virtual unsigned int GetBitsPerSample() = 0;
};

struct LANBASE_API IAudioBufferEx : IAudioBuffer {
    virtual unsigned int GetChannels() = 0;
    virtual unsigned int GetSampleRate() = 0;
    virtual unsigned int GetBitsPerSample() = 0;
    virtual unsigned int GetExtraValue1() = 0;
    virtual unsigned int GetExtraValue2() = 0;
};

struct LANBASE_API IAudioBufferG7xx : IAudioBuffer {
    virtual unsigned int GetBitRate() = 0;
    virtual AudioEncoding GetEncoding() = 0;
};

// The extra data area holds the decoder configuration (for AAC the
// AudioSpecificConfig).
struct LANBASE_API IAudioBufferMPEG : IAudioBuffer {
    virtual unsigned char* GetExtradata() = 0;
    virtual unsigned int GetExtradataSize() = 0;
};

// Second interface of compressed, composite and planar frames: the data bytes
// actually reserved.
struct LANBASE_API IQuorlineFormedFrame : IContract {
    virtual unsigned int GetAllocatedSize() = 0;
};

// Not a contract: the memory behind a factory's frames.
struct LANBASE_API IAllocator {
    virtual void* allocate(unsigned int size) = 0;
    virtual void free(void* memory) = 0;

protected:
    ~IAllocator() = default;
};

// Every allocator returns a new buffer owned by the caller, or null.
struct LANBASE_API IMultimediaFrameFactory : IContract {
    virtual ICompressedBuffer* AllocateCompressedFrame(const char* formatName, unsigned int size,
                                                       std::uint64_t timeStamp, bool keyFrame) = 0;
    virtual ICompositeBuffer* AllocateCompositeFrame(const char* formatName, unsigned int size, unsigned int firstValue,
                                                     std::uint64_t timeStamp, unsigned int secondValue,
                                                     unsigned int thirdValue) = 0;
    virtual IPlanarBuffer* AllocatePlanarFrame(const char* formatName, unsigned int planeSize0, unsigned int planeSize1,
                                               unsigned int planeSize2, unsigned int pitch0, unsigned int pitch1,
                                               unsigned int pitch2, std::uint64_t timeStamp, unsigned int width,
                                               unsigned int height) = 0;
    virtual IAudioBuffer* AllocateAudioCompressedFrame(const char* formatName, unsigned int size,
                                                       std::uint64_t timeStamp) = 0;
    // An IAudioBufferPcm.
    virtual IAudioBuffer* AllocateAudioPcmFrame(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                                unsigned int sampleRate, unsigned int bitsPerSample,
                                                unsigned int channels) = 0;
    // An IAudioBufferG7xx.
    virtual IAudioBuffer* AllocateAudioG7xxFrame(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                                 unsigned int bitRate, AudioEncoding encoding) = 0;
};

struct LANBASE_API IMultimediaFrameFactory2 : IMultimediaFrameFactory {
    // The key-frame flag is set exactly when the flags byte equals 1.
    virtual ICompressedBuffer2* AllocateCompressedFrame2(const char* formatName, unsigned int size,
                                                         std::uint64_t timeStamp, std::uint8_t frameFlags) = 0;
    // An IAudioBufferMPEG.
    virtual IAudioBuffer* AllocateMpegAudioFrame(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                                 unsigned int extradataSize) = 0;
};

struct LANBASE_API IMultimediaFrameFactory3 : IMultimediaFrameFactory2 {
    virtual IAudioBufferEx* AllocateAudioFrameEx(const char* formatName, unsigned int size, std::uint64_t timeStamp,
                                                 unsigned int sampleRate, unsigned int bitsPerSample,
                                                 unsigned int channels, unsigned int extraValue1,
                                                 unsigned int extraValue2) = 0;
};

} // namespace MFF
} // namespace QRN8
