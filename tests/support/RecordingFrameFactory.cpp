#include "RecordingFrameFactory.h"

#include <cstdlib>
#include <new>

namespace OrlanTest {

using namespace QRN8;
using namespace QRN8::MFF;

namespace {

// The shared part of every buffer: name, stamp, type and the way back.
template <class Interface> class BufferBase : public Interface {
public:
    BufferBase(RecordingFrameFactory& owner, const char* name, std::uint64_t stamp, BufferTypes type)
        : owner_(owner), name_(name != nullptr ? name : ""), stamp_(stamp), type_(type) {}
    ~BufferBase() override {
        owner_.release(data_);
        owner_.release(extra_);
    }
    std::uint64_t GetTimeStamp() override { return stamp_; }
    const char* GetName() override { return name_.c_str(); }
    BufferTypes GetBufferType() override { return type_; }
    void Destroy() override {
        owner_.destroyedOne();
        delete this;
    }

    RecordingFrameFactory& owner_;
    std::string name_;
    std::uint64_t stamp_;
    BufferTypes type_;
    unsigned char* data_ = nullptr;
    unsigned char* extra_ = nullptr;
};

class Compressed : public BufferBase<ICompressedBuffer2>, public IQuorlineFormedFrame {
public:
    Compressed(RecordingFrameFactory& o, const char* n, std::uint64_t s, unsigned int size, std::uint8_t flags,
               bool key)
        : BufferBase(o, n, s, BUFFER_COMPRESSED), size_(size), flags_(flags), key_(key) {}
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* key) const override {
        return answerContracts<ContractsAs<IMultimediaBuffer, IContract, IMultimediaBuffer>, ICompressedBuffer,
                               IQuorlineFormedFrame>(this, key);
    }
    unsigned char* GetData() override { return data_; }
    unsigned int GetSize() override { return size_; }
    bool IsKeyFrame() override { return key_; }
    std::uint8_t GetFrameFlags() override { return flags_; }
    unsigned int GetAllocatedSize() override { return size_ + 5; }

    unsigned int size_;
    std::uint8_t flags_;
    bool key_;
};

class Composite : public BufferBase<ICompositeBuffer>, public IQuorlineFormedFrame {
public:
    Composite(RecordingFrameFactory& o, const char* n, std::uint64_t s, unsigned int size, unsigned int a,
              unsigned int b, unsigned int c)
        : BufferBase(o, n, s, BUFFER_COMPOSITE), size_(size), first_(a), second_(b), third_(c) {}
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* key) const override {
        return answerContracts<ContractsAs<IMultimediaBuffer, IContract, IMultimediaBuffer>, ICompositeBuffer,
                               IQuorlineFormedFrame>(this, key);
    }
    unsigned char* GetData() override { return data_; }
    unsigned int GetSize() override { return size_; }
    unsigned int GetSecondValue() override { return second_; }
    unsigned int GetThirdValue() override { return third_; }
    unsigned int GetFirstValue() override { return first_; }
    unsigned int GetAllocatedSize() override { return size_ + 5; }

    unsigned int size_, first_, second_, third_;
};

class Planar : public BufferBase<IPlanarBuffer>, public IQuorlineFormedFrame {
public:
    Planar(RecordingFrameFactory& o, const char* n, std::uint64_t s) : BufferBase(o, n, s, BUFFER_PLANAR) {}
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* key) const override {
        return answerContracts<ContractsAs<IMultimediaBuffer, IContract, IMultimediaBuffer>, IPlanarBuffer,
                               IQuorlineFormedFrame>(this, key);
    }
    unsigned char* GetPlane0() override { return data_; }
    unsigned char* GetPlane1() override { return data_ + sizes_[0]; }
    unsigned char* GetPlane2() override { return data_ + sizes_[0] + sizes_[1]; }
    unsigned int GetPlaneSize0() override { return sizes_[0]; }
    unsigned int GetPlaneSize1() override { return sizes_[1]; }
    unsigned int GetPlaneSize2() override { return sizes_[2]; }
    unsigned int GetPitch0() override { return pitches_[0]; }
    unsigned int GetPitch1() override { return pitches_[1]; }
    unsigned int GetPitch2() override { return pitches_[2]; }
    unsigned int GetWidth() override { return width_; }
    unsigned int GetHeight() override { return height_; }
    unsigned int GetAllocatedSize() override { return sizes_[0] + sizes_[1] + sizes_[2] + 5; }

    unsigned int sizes_[3] = {};
    unsigned int pitches_[3] = {};
    unsigned int width_ = 0, height_ = 0;
};

// Audio buffers answer for their own interface beside IAudioBuffer; the
// compressed one also for IMultimediaBuffer.
template <class Interface> class Audio : public BufferBase<Interface> {
public:
    Audio(RecordingFrameFactory& o, const char* n, std::uint64_t s, BufferTypes t, unsigned int size)
        : BufferBase<Interface>(o, n, s, t), size_(size) {}
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* key) const override {
        if (isContractKey<IContract>(key) || isContractKey<IAudioBuffer>(key) || isContractKey<Interface>(key))
            return static_cast<const Interface*>(this);
        if (this->type_ == BUFFER_AUDIO_COMPRESSED && isContractKey<IMultimediaBuffer>(key))
            return static_cast<const IMultimediaBuffer*>(this);
        return nullptr;
    }
    unsigned char* GetData() override { return this->data_; }
    unsigned int GetSize() override { return size_; }

    unsigned int size_;
};

class Pcm : public Audio<IAudioBufferPcm> {
public:
    using Audio::Audio;
    unsigned int GetChannels() override { return channels_; }
    unsigned int GetSampleRate() override { return rate_; }
    unsigned int GetBitsPerSample() override { return bits_; }
    unsigned int channels_ = 0, rate_ = 0, bits_ = 0;
};

class PcmEx : public Audio<IAudioBufferEx> {
public:
    using Audio::Audio;
    unsigned int GetChannels() override { return channels_; }
    unsigned int GetSampleRate() override { return rate_; }
    unsigned int GetBitsPerSample() override { return bits_; }
    unsigned int GetExtraValue1() override { return extra1_; }
    unsigned int GetExtraValue2() override { return extra2_; }
    unsigned int channels_ = 0, rate_ = 0, bits_ = 0, extra1_ = 0, extra2_ = 0;
};

class G7xx : public Audio<IAudioBufferG7xx> {
public:
    using Audio::Audio;
    unsigned int GetBitRate() override { return bitRate_; }
    AudioEncoding GetEncoding() override { return encoding_; }
    unsigned int bitRate_ = 0;
    AudioEncoding encoding_ = AUDIO_G7XX_ENCODING_ALAW;
};

class Mpeg : public Audio<IAudioBufferMPEG> {
public:
    using Audio::Audio;
    unsigned char* GetExtradata() override { return extra_; }
    unsigned int GetExtradataSize() override { return extraSize_; }
    unsigned int extraSize_ = 0;
};

// Creates the object and its data block; null and nothing left over on failure.
template <class B, class... Args>
B* make(RecordingFrameFactory& owner, std::size_t bytes, Args&&... args) {
    B* buffer = new (std::nothrow) B(owner, std::forward<Args>(args)...);
    if (buffer == nullptr)
        return nullptr;
    buffer->data_ = static_cast<unsigned char*>(owner.reserve(bytes));
    if (buffer->data_ == nullptr) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

} // namespace

RecordingFrameFactory::RecordingFrameFactory(IAllocator* given) : allocator(given) {}
RecordingFrameFactory::~RecordingFrameFactory() = default;

const void* RecordingFrameFactory::QueryConstContract(const char* key) const {
    return answerContracts<ContractsAs<IMultimediaFrameFactory3, IContract, IMultimediaFrameFactory,
                                       IMultimediaFrameFactory2, IMultimediaFrameFactory3>>(this, key);
}

void RecordingFrameFactory::refuseNext(std::size_t count) {
    std::lock_guard<std::mutex> guard(lock);
    refuseCount = count;
}

void RecordingFrameFactory::refuseAll(bool on) {
    std::lock_guard<std::mutex> guard(lock);
    refuseEvery = on;
}

bool RecordingFrameFactory::admit() {
    std::lock_guard<std::mutex> guard(lock);
    if (refuseEvery || refuseCount > 0) {
        if (refuseCount > 0)
            --refuseCount;
        ++refusalCount;
        return false;
    }
    ++allocationCount;
    return true;
}

std::size_t RecordingFrameFactory::allocations() const {
    std::lock_guard<std::mutex> guard(lock);
    return allocationCount;
}
std::size_t RecordingFrameFactory::refusals() const {
    std::lock_guard<std::mutex> guard(lock);
    return refusalCount;
}
std::size_t RecordingFrameFactory::destroyed() const {
    std::lock_guard<std::mutex> guard(lock);
    return destroyCount;
}
std::size_t RecordingFrameFactory::alive() const {
    std::lock_guard<std::mutex> guard(lock);
    return allocationCount - destroyCount;
}

void* RecordingFrameFactory::reserve(std::size_t size) {
    return allocator != nullptr ? allocator->allocate(static_cast<unsigned int>(size)) : std::malloc(size);
}

void RecordingFrameFactory::release(void* memory) {
    if (memory == nullptr)
        return;
    if (allocator != nullptr)
        allocator->free(memory);
    else
        std::free(memory);
}

void RecordingFrameFactory::destroyedOne() {
    std::lock_guard<std::mutex> guard(lock);
    ++destroyCount;
}

ICompressedBuffer* RecordingFrameFactory::AllocateCompressedFrame(const char* name, unsigned int size,
                                                                  std::uint64_t stamp, bool key) {
    if (!admit())
        return nullptr;
    return make<Compressed>(*this, std::size_t(size) + 5, name, stamp, size, std::uint8_t(0), key);
}

ICompressedBuffer2* RecordingFrameFactory::AllocateCompressedFrame2(const char* name, unsigned int size,
                                                                    std::uint64_t stamp, std::uint8_t flags) {
    if (!admit())
        return nullptr;
    return make<Compressed>(*this, std::size_t(size) + 5, name, stamp, size, flags, flags == 1);
}

ICompositeBuffer* RecordingFrameFactory::AllocateCompositeFrame(const char* name, unsigned int size,
                                                                unsigned int first, std::uint64_t stamp,
                                                                unsigned int second, unsigned int third) {
    if (!admit())
        return nullptr;
    return make<Composite>(*this, std::size_t(size) + 5, name, stamp, size, first, second, third);
}

IPlanarBuffer* RecordingFrameFactory::AllocatePlanarFrame(const char* name, unsigned int s0, unsigned int s1,
                                                          unsigned int s2, unsigned int p0, unsigned int p1,
                                                          unsigned int p2, std::uint64_t stamp, unsigned int width,
                                                          unsigned int height) {
    if (!admit())
        return nullptr;
    Planar* buffer = make<Planar>(*this, std::size_t(s0) + s1 + s2 + 5, name, stamp);
    if (buffer != nullptr) {
        buffer->sizes_[0] = s0;
        buffer->sizes_[1] = s1;
        buffer->sizes_[2] = s2;
        buffer->pitches_[0] = p0;
        buffer->pitches_[1] = p1;
        buffer->pitches_[2] = p2;
        buffer->width_ = width;
        buffer->height_ = height;
    }
    return buffer;
}

IAudioBuffer* RecordingFrameFactory::AllocateAudioCompressedFrame(const char* name, unsigned int size,
                                                                  std::uint64_t stamp) {
    if (!admit())
        return nullptr;
    return make<Audio<IAudioBuffer>>(*this, size, name, stamp, BUFFER_AUDIO_COMPRESSED, size);
}

IAudioBuffer* RecordingFrameFactory::AllocateAudioPcmFrame(const char* name, unsigned int size, std::uint64_t stamp,
                                                           unsigned int rate, unsigned int bits,
                                                           unsigned int channels) {
    if (!admit())
        return nullptr;
    Pcm* buffer = make<Pcm>(*this, size, name, stamp, BUFFER_AUDIO_PCM, size);
    if (buffer != nullptr) {
        // Interleaved channels as one channel at the combined rate.
        buffer->channels_ = 1;
        buffer->rate_ = rate * channels;
        buffer->bits_ = bits;
    }
    return buffer;
}

IAudioBufferEx* RecordingFrameFactory::AllocateAudioFrameEx(const char* name, unsigned int size,
                                                            std::uint64_t stamp, unsigned int rate,
                                                            unsigned int bits, unsigned int channels,
                                                            unsigned int extra1, unsigned int extra2) {
    if (!admit())
        return nullptr;
    PcmEx* buffer = make<PcmEx>(*this, size, name, stamp, BUFFER_AUDIO_PCM, size);
    if (buffer != nullptr) {
        buffer->channels_ = channels;
        buffer->rate_ = rate;
        buffer->bits_ = bits;
        buffer->extra1_ = extra1;
        buffer->extra2_ = extra2;
    }
    return buffer;
}

IAudioBuffer* RecordingFrameFactory::AllocateAudioG7xxFrame(const char* name, unsigned int size, std::uint64_t stamp,
                                                            unsigned int bitRate, AudioEncoding encoding) {
    if (!admit())
        return nullptr;
    G7xx* buffer = make<G7xx>(*this, size, name, stamp, BUFFER_AUDIO_G7XX, size);
    if (buffer != nullptr) {
        buffer->bitRate_ = bitRate;
        buffer->encoding_ = encoding;
    }
    return buffer;
}

IAudioBuffer* RecordingFrameFactory::AllocateMpegAudioFrame(const char* name, unsigned int size, std::uint64_t stamp,
                                                            unsigned int extradataSize) {
    if (!admit())
        return nullptr;
    Mpeg* buffer = make<Mpeg>(*this, size, name, stamp, BUFFER_AUDIO_MPEG, size);
    if (buffer == nullptr)
        return nullptr;
    buffer->extraSize_ = extradataSize;
    if (extradataSize > 0) {
        buffer->extra_ = static_cast<unsigned char*>(reserve(extradataSize));
        if (buffer->extra_ == nullptr) {
            delete buffer;
            return nullptr;
        }
    }
    return buffer;
}

ReceivedFrame describe(IMultimediaBuffer* buffer) {
    ReceivedFrame frame;
    frame.name = buffer->GetName();
    frame.type = buffer->GetBufferType();
    frame.timeStamp = buffer->GetTimeStamp();
    const unsigned char* data = nullptr;
    unsigned int size = 0;
    if (auto* c = dynamic_cast<ICompressedBuffer*>(buffer)) {
        data = c->GetData();
        size = c->GetSize();
        frame.key = c->IsKeyFrame();
    } else if (auto* a = dynamic_cast<IAudioBuffer*>(buffer)) {
        data = a->GetData();
        size = a->GetSize();
        if (auto* pcm = dynamic_cast<IAudioBufferPcm*>(buffer)) {
            frame.sampleRate = pcm->GetSampleRate();
            frame.channels = pcm->GetChannels();
            frame.bitsPerSample = pcm->GetBitsPerSample();
        } else if (auto* g = dynamic_cast<IAudioBufferG7xx*>(buffer)) {
            frame.bitRate = g->GetBitRate();
        } else if (auto* m = dynamic_cast<IAudioBufferMPEG*>(buffer)) {
            frame.extradata.assign(m->GetExtradata(), m->GetExtradata() + m->GetExtradataSize());
        }
    } else if (auto* p = dynamic_cast<IPlanarBuffer*>(buffer)) {
        // The three planes one after the other.
        frame.data.assign(p->GetPlane0(), p->GetPlane0() + p->GetPlaneSize0());
        frame.data.insert(frame.data.end(), p->GetPlane1(), p->GetPlane1() + p->GetPlaneSize1());
        frame.data.insert(frame.data.end(), p->GetPlane2(), p->GetPlane2() + p->GetPlaneSize2());
    }
    if (data != nullptr)
        frame.data.assign(data, data + size);
    return frame;
}

RecordingFrames::~RecordingFrames() {
    for (IMultimediaBuffer* buffer : kept)
        buffer->Destroy();
}

void RecordingFrames::received(IContract* source, const char* trackId, IMultimediaBuffer* buffer) {
    ReceivedFrame frame = describe(buffer);
    frame.source = source;
    frame.trackId = trackId != nullptr ? trackId : "";
    std::lock_guard<std::mutex> guard(lock);
    list.push_back(std::move(frame));
    if (keep)
        kept.push_back(buffer);
    else
        buffer->Destroy();
}

std::vector<ReceivedFrame> RecordingFrames::frames() const {
    std::lock_guard<std::mutex> guard(lock);
    return list;
}

std::size_t RecordingFrames::count() const {
    std::lock_guard<std::mutex> guard(lock);
    return list.size();
}

std::vector<char> RecordingFrames::joined() const {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<char> all;
    for (const ReceivedFrame& f : list)
        all.insert(all.end(), f.data.begin(), f.data.end());
    return all;
}

std::size_t RecordingFrames::keptBuffers() const {
    std::lock_guard<std::mutex> guard(lock);
    return kept.size();
}

} // namespace OrlanTest
