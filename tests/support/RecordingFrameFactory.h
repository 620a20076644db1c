// A frame factory for tests: every buffer kind with the factory guarantees
// (reserved sizes, plane layout, getters, contract keys), counts of
// allocations and Destroy calls, refusal on cue; and handlers that record
// what they receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceChannels.h"
#include "MultimediaFrames.h"
#include "StorageContracts.h"
#include "TestHandlers.h"

namespace OrlanTest {

class RecordingFrameFactory : public QRN8::MFF::IMultimediaFrameFactory3 {
public:
    // With no allocator the C heap is used.
    explicit RecordingFrameFactory(QRN8::MFF::IAllocator* allocator = nullptr);
    ~RecordingFrameFactory() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    QRN8::MFF::ICompressedBuffer* AllocateCompressedFrame(const char* name, unsigned int size, std::uint64_t timeStamp,
                                                          bool keyFrame) override;
    QRN8::MFF::ICompositeBuffer* AllocateCompositeFrame(const char* name, unsigned int size, unsigned int first,
                                                        std::uint64_t timeStamp, unsigned int second,
                                                        unsigned int third) override;
    QRN8::MFF::IPlanarBuffer* AllocatePlanarFrame(const char* name, unsigned int size0, unsigned int size1,
                                                  unsigned int size2, unsigned int pitch0, unsigned int pitch1,
                                                  unsigned int pitch2, std::uint64_t timeStamp, unsigned int width,
                                                  unsigned int height) override;
    QRN8::MFF::IAudioBuffer* AllocateAudioCompressedFrame(const char* name, unsigned int size,
                                                          std::uint64_t timeStamp) override;
    QRN8::MFF::IAudioBuffer* AllocateAudioPcmFrame(const char* name, unsigned int size, std::uint64_t timeStamp,
                                                   unsigned int sampleRate, unsigned int bitsPerSample,
                                                   unsigned int channels) override;
    QRN8::MFF::IAudioBuffer* AllocateAudioG7xxFrame(const char* name, unsigned int size, std::uint64_t timeStamp,
                                                    unsigned int bitRate,
                                                    QRN8::MFF::AudioEncoding encoding) override;
    QRN8::MFF::ICompressedBuffer2* AllocateCompressedFrame2(const char* name, unsigned int size,
                                                            std::uint64_t timeStamp, std::uint8_t flags) override;
    QRN8::MFF::IAudioBuffer* AllocateMpegAudioFrame(const char* name, unsigned int size, std::uint64_t timeStamp,
                                                    unsigned int extradataSize) override;
    QRN8::MFF::IAudioBufferEx* AllocateAudioFrameEx(const char* name, unsigned int size, std::uint64_t timeStamp,
                                                    unsigned int sampleRate, unsigned int bitsPerSample,
                                                    unsigned int channels, unsigned int extra1,
                                                    unsigned int extra2) override;

    // The next count allocations give null.
    void refuseNext(std::size_t count);
    // Every allocation gives null while on.
    void refuseAll(bool on);

    std::size_t allocations() const;
    std::size_t refusals() const;
    std::size_t destroyed() const;
    // Buffers allocated and not yet destroyed.
    std::size_t alive() const;

    // Used by the buffers.
    void* reserve(std::size_t size);
    void release(void* memory);
    void destroyedOne();

private:
    bool admit();

    QRN8::MFF::IAllocator* allocator;
    mutable std::mutex lock;
    std::size_t refuseCount = 0;
    bool refuseEvery = false;
    std::size_t allocationCount = 0;
    std::size_t refusalCount = 0;
    std::size_t destroyCount = 0;
};

// One frame as a handler received it.
struct ReceivedFrame {
    QRN8::IContract* source = nullptr;
    std::string trackId;
    std::string name;
    int type = -1;
    std::uint64_t timeStamp = 0;
    bool key = false;
    std::vector<char> data;
    unsigned int sampleRate = 0;
    unsigned int channels = 0;
    unsigned int bitsPerSample = 0;
    unsigned int bitRate = 0;
    // MPEG audio: the decoder configuration.
    std::vector<char> extradata;
};

// Copies what a buffer holds; the buffer stays the caller's.
ReceivedFrame describe(QRN8::MFF::IMultimediaBuffer* buffer);

// The handlers record every frame and destroy its buffer at once, unless
// told to keep the buffers (they are destroyed with the handler then).
class RecordingFrames {
public:
    std::vector<ReceivedFrame> frames() const;
    std::size_t count() const;
    // Frames joined in arrival order.
    std::vector<char> joined() const;
    void keepBuffers(bool on) { keep = on; }
    std::size_t keptBuffers() const;

protected:
    ~RecordingFrames();
    void received(QRN8::IContract* source, const char* trackId, QRN8::MFF::IMultimediaBuffer* buffer);

private:
    mutable std::mutex lock;
    std::vector<ReceivedFrame> list;
    std::vector<QRN8::MFF::IMultimediaBuffer*> kept;
    bool keep = false;
};

// A video or audio source handler keeping every frame it is given.
template <class SourceHandler> class RecordingSourceHandler : public SourceHandler, public RecordingFrames {
public:
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void Failed(QRN8::IContract*, long) override {}
    void Started(QRN8::IContract*) override {}
    void Stopped(QRN8::IContract*) override {}
    void SignalLost(QRN8::IContract*, long) override {}
    void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
        received(source, nullptr, buffer);
    }
};

typedef RecordingSourceHandler<QRN8::GDRV::IVideoSourceHandler> RecordingVideoHandler;
typedef RecordingSourceHandler<QRN8::GDRV::IAudioSourceHandler> RecordingAudioHandler;

// The host's playback handler (event raisers refused, Torndown noted) that
// records the frames.
class RecordingPlaybackHandler : public DriverTest::PlaybackHandler, public RecordingFrames {
public:
    void MultimediaFrameReceived(QRN8::IContract* source, const char* trackId,
                                 QRN8::MFF::IMultimediaBuffer* buffer) override {
        received(source, trackId, buffer);
    }
};

} // namespace OrlanTest
