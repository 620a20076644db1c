#include "MultimediaFrameFactory.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace QRN8 {
namespace MFF {

namespace {

// Video frames reserve this much beyond what they report.
const std::uint64_t VIDEO_RESERVE = 5;

class NotEnoughMemory : public std::runtime_error {
public:
    NotEnoughMemory() : std::runtime_error("Not enough memory") {}
};

// One data block from the allocator, returned to it at destruction.
class Block {
public:
    Block(IAllocator* allocator, unsigned int size) : allocator_(allocator), data_(allocator->allocate(size)) {
        if (data_ == nullptr)
            throw NotEnoughMemory();
    }
    ~Block() { allocator_->free(data_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    unsigned char* data() const { return static_cast<unsigned char*>(data_); }

private:
    IAllocator* allocator_;
    void* data_;
};

// size + 5 as a block size; false when it does not fit 32 bits.
bool reservedSize(std::uint64_t size, unsigned int& result) {
    const std::uint64_t total = size + VIDEO_RESERVE;
    if (total > std::numeric_limits<unsigned int>::max())
        return false;
    result = static_cast<unsigned int>(total);
    return true;
}

template <class Interface> class Frame : public Interface {
public:
    std::uint64_t GetTimeStamp() override { return timeStamp_; }
    const char* GetName() override { return name_.c_str(); }
    BufferTypes GetBufferType() override { return type_; }
    void Destroy() override { delete this; }

protected:
    Frame(BufferTypes type, const char* name, std::uint64_t timeStamp)
        : type_(type), name_(name ? name : ""), timeStamp_(timeStamp) {}

    BufferTypes type_;
    std::string name_;
    std::uint64_t timeStamp_;
};

template <class Interface> class FormedFrame : public Frame<Interface>, public IQuorlineFormedFrame {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<ContractsAs<Interface, IContract, IMultimediaBuffer, Interface>, IQuorlineFormedFrame>(
            this, typeName);
    }
    unsigned int GetAllocatedSize() override { return allocated_; }

protected:
    FormedFrame(BufferTypes type, const char* name, std::uint64_t timeStamp, IAllocator* allocator,
                unsigned int allocated)
        : Frame<Interface>(type, name, timeStamp), allocated_(allocated), block_(allocator, allocated) {}

    unsigned int allocated_;
    Block block_;
};

class CompressedBuffer : public FormedFrame<ICompressedBuffer2> {
public:
    CompressedBuffer(const char* name, unsigned int size, unsigned int allocated, std::uint64_t timeStamp,
                     bool keyFrame, std::uint8_t flags, IAllocator* allocator)
        : FormedFrame(BUFFER_COMPRESSED, name, timeStamp, allocator, allocated), size_(size), keyFrame_(keyFrame),
          flags_(flags) {}

    // ICompressedBuffer2 is not answered by name: the caller of
    // AllocateCompressedFrame2 uses the pointer it got.
    const void* QueryConstContract(const char* typeName) const override {
        if (isContractKey<ICompressedBuffer>(typeName))
            return static_cast<const ICompressedBuffer*>(this);
        if (isContractKey<ICompressedBuffer2>(typeName))
            return nullptr;
        return FormedFrame::QueryConstContract(typeName);
    }

    unsigned char* GetData() override { return block_.data(); }
    unsigned int GetSize() override { return size_; }
    bool IsKeyFrame() override { return keyFrame_; }
    std::uint8_t GetFrameFlags() override { return flags_; }

private:
    unsigned int size_;
    bool keyFrame_;
    std::uint8_t flags_;
};

class CompositeBuffer : public FormedFrame<ICompositeBuffer> {
public:
    CompositeBuffer(const char* name, unsigned int size, unsigned int allocated, unsigned int first,
                    std::uint64_t timeStamp, unsigned int second, unsigned int third, IAllocator* allocator)
        : FormedFrame(BUFFER_COMPOSITE, name, timeStamp, allocator, allocated), size_(size), first_(first),
          second_(second), third_(third) {}

    unsigned char* GetData() override { return block_.data(); }
    unsigned int GetSize() override { return size_; }
    unsigned int GetSecondValue() override { return second_; }
    unsigned int GetThirdValue() override { return third_; }
    unsigned int GetFirstValue() override { return first_; }

private:
    unsigned int size_;
    unsigned int first_;
    unsigned int second_;
    unsigned int third_;
};

class PlanarBuffer : public FormedFrame<IPlanarBuffer> {
public:
    PlanarBuffer(const char* name, const unsigned int (&sizes)[3], const unsigned int (&pitches)[3],
                 unsigned int allocated, std::uint64_t timeStamp, unsigned int width, unsigned int height,
                 IAllocator* allocator)
        : FormedFrame(BUFFER_PLANAR, name, timeStamp, allocator, allocated), width_(width), height_(height) {
        for (int plane = 0; plane < 3; ++plane) {
            sizes_[plane] = sizes[plane];
            pitches_[plane] = pitches[plane];
        }
    }

    unsigned char* GetPlane0() override { return block_.data(); }
    unsigned char* GetPlane1() override { return GetPlane0() + sizes_[0]; }
    unsigned char* GetPlane2() override { return GetPlane1() + sizes_[1]; }
    unsigned int GetPlaneSize0() override { return sizes_[0]; }
    unsigned int GetPlaneSize1() override { return sizes_[1]; }
    unsigned int GetPlaneSize2() override { return sizes_[2]; }
    unsigned int GetPitch0() override { return pitches_[0]; }
    unsigned int GetPitch1() override { return pitches_[1]; }
    unsigned int GetPitch2() override { return pitches_[2]; }
    unsigned int GetWidth() override { return width_; }
    unsigned int GetHeight() override { return height_; }

private:
    unsigned int sizes_[3];
    unsigned int pitches_[3];
    unsigned int width_;
    unsigned int height_;
};

// Audio frames reserve exactly their size.
template <class Interface> class AudioFrame : public Frame<Interface> {
public:
    unsigned char* GetData() override { return block_.data(); }
    unsigned int GetSize() override { return size_; }

protected:
    AudioFrame(BufferTypes type, const char* name, unsigned int size, std::uint64_t timeStamp, IAllocator* allocator)
        : Frame<Interface>(type, name, timeStamp), size_(size), block_(allocator, size) {}

    // The contracts an audio frame answers: IContract, IAudioBuffer and its own.
    const void* answer(const char* typeName) const {
        if (isContractKey<IContract>(typeName) || isContractKey<IAudioBuffer>(typeName) ||
            isContractKey<Interface>(typeName))
            return static_cast<const Interface*>(this);
        return nullptr;
    }

    unsigned int size_;
    Block block_;
};

class AudioBuffer : public AudioFrame<IAudioBuffer> {
public:
    AudioBuffer(const char* name, unsigned int size, std::uint64_t timeStamp, IAllocator* allocator)
        : AudioFrame(BUFFER_AUDIO_COMPRESSED, name, size, timeStamp, allocator) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        if (isContractKey<IMultimediaBuffer>(typeName))
            return static_cast<const IAudioBuffer*>(this);
        return answer(typeName);
    }
};

template <class Interface> class AudioBufferPcmLike : public AudioFrame<Interface> {
public:
    AudioBufferPcmLike(const char* name, unsigned int size, std::uint64_t timeStamp, unsigned int sampleRate,
                       unsigned int bitsPerSample, unsigned int channels, IAllocator* allocator)
        : AudioFrame<Interface>(BUFFER_AUDIO_PCM, name, size, timeStamp, allocator), sampleRate_(sampleRate),
          bitsPerSample_(bitsPerSample), channels_(channels) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override { return this->answer(typeName); }

    unsigned int GetChannels() override { return channels_; }
    unsigned int GetSampleRate() override { return sampleRate_; }
    unsigned int GetBitsPerSample() override { return bitsPerSample_; }

private:
    unsigned int sampleRate_;
    unsigned int bitsPerSample_;
    unsigned int channels_;
};

class AudioBufferEx : public AudioBufferPcmLike<IAudioBufferEx> {
public:
    AudioBufferEx(const char* name, unsigned int size, std::uint64_t timeStamp, unsigned int sampleRate,
                  unsigned int bitsPerSample, unsigned int channels, unsigned int extra1, unsigned int extra2,
                  IAllocator* allocator)
        : AudioBufferPcmLike(name, size, timeStamp, sampleRate, bitsPerSample, channels, allocator), extra1_(extra1),
          extra2_(extra2) {}

    unsigned int GetExtraValue1() override { return extra1_; }
    unsigned int GetExtraValue2() override { return extra2_; }

private:
    unsigned int extra1_;
    unsigned int extra2_;
};

class AudioBufferG7xx : public AudioFrame<IAudioBufferG7xx> {
public:
    AudioBufferG7xx(const char* name, unsigned int size, std::uint64_t timeStamp, unsigned int bitRate,
                    AudioEncoding encoding, IAllocator* allocator)
        : AudioFrame(BUFFER_AUDIO_G7XX, name, size, timeStamp, allocator), bitRate_(bitRate), encoding_(encoding) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override { return answer(typeName); }

    unsigned int GetBitRate() override { return bitRate_; }
    AudioEncoding GetEncoding() override { return encoding_; }

private:
    unsigned int bitRate_;
    AudioEncoding encoding_;
};

class AudioBufferMPEG : public AudioFrame<IAudioBufferMPEG> {
public:
    AudioBufferMPEG(const char* name, unsigned int size, std::uint64_t timeStamp, unsigned int extradataSize,
                    IAllocator* allocator)
        : AudioFrame(BUFFER_AUDIO_MPEG, name, size, timeStamp, allocator), extradataSize_(extradataSize),
          extradata_(allocator, extradataSize) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override { return answer(typeName); }

    unsigned char* GetExtradata() override { return extradata_.data(); }
    unsigned int GetExtradataSize() override { return extradataSize_; }

private:
    unsigned int extradataSize_;
    Block extradata_; // released before the data block
};

// No failure of an allocation reaches the driver.
template <class F> auto noThrow(F&& make) noexcept -> decltype(make()) {
    try {
        return make();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* AlignedAllocator::allocate(unsigned int size) {
    return std::malloc(size);
}

void AlignedAllocator::free(void* memory) {
    std::free(memory);
}

AlignedAllocator& AlignedAllocator::instance() {
    // Never destroyed: frames kept by the host may outlive every factory.
    static AlignedAllocator* shared = new AlignedAllocator;
    return *shared;
}

MultimediaFrameFactory::MultimediaFrameFactory(IAllocator* allocator)
    : allocator_(allocator ? allocator : &AlignedAllocator::instance()) {}

void MultimediaFrameFactory::setAllocator(IAllocator* allocator) {
    allocator_ = allocator ? allocator : &AlignedAllocator::instance();
}

const void* MultimediaFrameFactory::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IMultimediaFrameFactory3, IContract, IMultimediaFrameFactory,
                                       IMultimediaFrameFactory2, IMultimediaFrameFactory3>>(this, typeName);
}

ICompressedBuffer* MultimediaFrameFactory::AllocateCompressedFrame(const char* formatName, unsigned int size,
                                                                   std::uint64_t timeStamp, bool keyFrame) {
    return noThrow([&]() -> ICompressedBuffer* {
        unsigned int allocated = 0;
        if (!reservedSize(size, allocated))
            return nullptr;
        return new CompressedBuffer(formatName, size, allocated, timeStamp, keyFrame, 0, allocator_);
    });
}

ICompositeBuffer* MultimediaFrameFactory::AllocateCompositeFrame(const char* formatName, unsigned int size,
                                                                 unsigned int firstValue, std::uint64_t timeStamp,
                                                                 unsigned int secondValue, unsigned int thirdValue) {
    return noThrow([&]() -> ICompositeBuffer* {
        unsigned int allocated = 0;
        if (!reservedSize(size, allocated))
            return nullptr;
        return new CompositeBuffer(formatName, size, allocated, firstValue, timeStamp, secondValue, thirdValue,
                                   allocator_);
    });
}

IPlanarBuffer* MultimediaFrameFactory::AllocatePlanarFrame(const char* formatName, unsigned int planeSize0,
                                                           unsigned int planeSize1, unsigned int planeSize2,
                                                           unsigned int pitch0, unsigned int pitch1,
                                                           unsigned int pitch2, std::uint64_t timeStamp,
                                                           unsigned int width, unsigned int height) {
    return noThrow([&]() -> IPlanarBuffer* {
        unsigned int allocated = 0;
        if (!reservedSize(std::uint64_t(planeSize0) + planeSize1 + planeSize2, allocated))
            return nullptr;
        const unsigned int sizes[3] = {planeSize0, planeSize1, planeSize2};
        const unsigned int pitches[3] = {pitch0, pitch1, pitch2};
        return new PlanarBuffer(formatName, sizes, pitches, allocated, timeStamp, width, height, allocator_);
    });
}

IAudioBuffer* MultimediaFrameFactory::AllocateAudioCompressedFrame(const char* formatName, unsigned int size,
                                                                   std::uint64_t timeStamp) {
    return noThrow([&]() -> IAudioBuffer* { return new AudioBuffer(formatName, size, timeStamp, allocator_); });
}

IAudioBuffer* MultimediaFrameFactory::AllocateAudioPcmFrame(const char* formatName, unsigned int size,
                                                            std::uint64_t timeStamp, unsigned int sampleRate,
                                                            unsigned int bitsPerSample, unsigned int channels) {
    // Interleaved channels are presented as one channel at the combined rate.
    return noThrow([&]() -> IAudioBuffer* {
        return new AudioBufferPcmLike<IAudioBufferPcm>(formatName, size, timeStamp, sampleRate * channels,
                                                       bitsPerSample, 1, allocator_);
    });
}

IAudioBuffer* MultimediaFrameFactory::AllocateAudioG7xxFrame(const char* formatName, unsigned int size,
                                                             std::uint64_t timeStamp, unsigned int bitRate,
                                                             AudioEncoding encoding) {
    return noThrow([&]() -> IAudioBuffer* {
        return new AudioBufferG7xx(formatName, size, timeStamp, bitRate, encoding, allocator_);
    });
}

ICompressedBuffer2* MultimediaFrameFactory::AllocateCompressedFrame2(const char* formatName, unsigned int size,
                                                                     std::uint64_t timeStamp, std::uint8_t frameFlags) {
    return noThrow([&]() -> ICompressedBuffer2* {
        unsigned int allocated = 0;
        if (!reservedSize(size, allocated))
            return nullptr;
        return new CompressedBuffer(formatName, size, allocated, timeStamp, frameFlags == 1, frameFlags, allocator_);
    });
}

IAudioBuffer* MultimediaFrameFactory::AllocateMpegAudioFrame(const char* formatName, unsigned int size,
                                                             std::uint64_t timeStamp, unsigned int extradataSize) {
    return noThrow(
        [&]() -> IAudioBuffer* { return new AudioBufferMPEG(formatName, size, timeStamp, extradataSize, allocator_); });
}

IAudioBufferEx* MultimediaFrameFactory::AllocateAudioFrameEx(const char* formatName, unsigned int size,
                                                             std::uint64_t timeStamp, unsigned int sampleRate,
                                                             unsigned int bitsPerSample, unsigned int channels,
                                                             unsigned int extraValue1, unsigned int extraValue2) {
    return noThrow([&]() -> IAudioBufferEx* {
        return new AudioBufferEx(formatName, size, timeStamp, sampleRate, bitsPerSample, channels, extraValue1,
                                 extraValue2, allocator_);
    });
}

} // namespace MFF
} // namespace QRN8
