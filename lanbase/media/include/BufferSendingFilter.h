// The last link of a filter chain: it takes one whole frame per call, fills a
// buffer from the host's frame factory and hands it to the sink held in its
// parameters (a live channel's handler or a recording playback's).
#pragma once

#include <cstring>
#include <string>

#include <boost/any.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/variant.hpp>

#include "BufferSender.h"
#include "DeviceChannels.h"
#include "MultimediaFrames.h"
#include "Statistics.h"
#include "StorageContracts.h"

namespace QRN8 {
namespace Utility {
namespace detail {

template <class K> struct SinkTraits;
template <> struct SinkTraits<VideoSinkParams> {
    typedef GDRV::IVideoSource Source;
    typedef GDRV::IVideoSourceHandler Handler;
};
template <> struct SinkTraits<AudioSinkParams> {
    typedef GDRV::IAudioSource Source;
    typedef GDRV::IAudioSourceHandler Handler;
};

// Where a sender's frames go and under which format name.
template <class K> class BasicSenderParams {
public:
    typedef typename SinkTraits<K>::Source Source;
    typedef typename SinkTraits<K>::Handler Handler;

    BasicSenderParams() : sinkParams(K()), codecName(nullptr) {}

    // The field setters change the K alternative only; while storage
    // parameters are held they do nothing.
    BasicSenderParams& source(Source* value) {
        if (K* k = boost::get<K>(&sinkParams))
            k->source = value;
        return *this;
    }
    BasicSenderParams& handler(Handler* value) {
        if (K* k = boost::get<K>(&sinkParams))
            k->handler = value;
        return *this;
    }
    BasicSenderParams& factory(MFF::IMultimediaFrameFactory* value) {
        if (K* k = boost::get<K>(&sinkParams))
            k->factory = value;
        return *this;
    }
    BasicSenderParams& frameProcessedFlag(bool* value) {
        if (K* k = boost::get<K>(&sinkParams))
            k->frameProcessedFlag = value;
        return *this;
    }
    // The text must outlive the sender.
    BasicSenderParams& codec(const char* name) {
        codecName = name;
        return *this;
    }
    BasicSenderParams& setSinkParams(const SinkParams& params) {
        sinkParams = params;
        return *this;
    }
    const SinkParams& getSinkParams() const { return sinkParams; }
    const char* getCodec() const { return codecName; }

protected:
    MFF::IMultimediaFrameFactory* getFactory() const {
        return boost::apply_visitor([](const auto& p) { return p.factory; }, sinkParams);
    }
    // Raises the sink's flag, while its gate is open.
    void markFrameProcessed() {
        boost::apply_visitor(
            [](const auto& p) {
                if (p.frameProcessedFlag != nullptr)
                    throughGate(p, [&p] { *p.frameProcessedFlag = true; });
            },
            sinkParams);
    }

    // The sink owns the buffer from here on; without a handler it is destroyed.
    void deliverToSink(MFF::IMultimediaBuffer* buffer) {
        if (buffer == nullptr)
            return;
        if (const auto* video = boost::get<VideoSinkParams>(&sinkParams))
            deliverLive(*video, buffer);
        else if (const auto* audio = boost::get<AudioSinkParams>(&sinkParams))
            deliverLive(*audio, buffer);
        else if (const auto* storage = boost::get<StorageSinkParams>(&sinkParams)) {
            if (storage->handler == nullptr || !throughGate(*storage, [&] {
                    storage->handler->MultimediaFrameReceived(storage->source, storage->trackId.c_str(), buffer);
                }))
                buffer->Destroy();
        }
    }

    SinkParams sinkParams;
    const char* codecName;

private:
    template <class P, class F> static bool throughGate(const P& params, F&& deliver) {
        if (!params.gate) {
            deliver();
            return true;
        }
        return params.gate->pass(deliver);
    }
    template <class P> static void deliverLive(const P& params, MFF::IMultimediaBuffer* buffer) {
        if (params.handler == nullptr ||
            !throughGate(params, [&] { params.handler->MultimediaFrameReceived(params.source, buffer); }))
            buffer->Destroy();
    }
};

// One call of process is one frame. Derived supplies allocateBuffer (null
// when no buffer can be had) and handleInfo; the chain link supplies the
// logger through chainLogger.
template <class K, class Derived, class Buffer>
class MultimediaBufferSendingFilter : public BasicSenderParams<K>, public FramesStatistic {
public:
    typedef boost::iterator_range<const char*> Range;

    explicit MultimediaBufferSendingFilter(const std::string& statisticName) : FramesStatistic(statisticName) {}

    Range process(Range& input) {
        if (input.empty())
            return Range(input.begin(), input.begin());
        const unsigned int size = static_cast<unsigned int>(input.size());
        if (Buffer* buffer = static_cast<Derived*>(this)->allocateBuffer(size)) {
            bool key = false;
            if (auto* compressed = dynamic_cast<MFF::ICompressedBuffer*>(buffer))
                key = compressed->IsKeyFrame();
            std::memcpy(buffer->GetData(), input.begin(), size);
            this->deliverToSink(buffer);
            onFrame(size, key);
        }
        input = Range(input.end(), input.end());
        return input;
    }
    void consume(Range) {}

    std::uint64_t getLastReportedTimestamp() const { return timestamp; }

    virtual ILogger* chainLogger() = 0;

protected:
    ILogger* getLogger() override { return chainLogger(); }
    // A sender without factory or codec name has nowhere to put a frame.
    bool canAllocate() const { return this->getFactory() != nullptr && this->codecName != nullptr; }
};

} // namespace detail
} // namespace Utility
} // namespace QRN8
