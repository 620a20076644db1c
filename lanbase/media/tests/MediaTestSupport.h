// Helpers of the media tests: a link that records what reaches it, a chain
// ending in a sender over the recording factory, a bit writer for hand-made
// headers, and a feed in chunks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>

#include "DynamicStreamFilter.h"
#include "FilterInfo.h"
#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RtpTestSupport.h"
#include "VideoBufferSendingFilter.h"

namespace MediaTest {

typedef QRN8::Utility::DynamicStreamFilter::Range Range;
using RtpTest::Bytes;
using RtpTest::bytes;

inline Bytes operator+(Bytes a, const Bytes& b) {
    return RtpTest::concat(std::move(a), b);
}
inline Range range(const Bytes& b) { return Range(b.data(), b.data() + b.size()); }
inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
// 1, 2, 3, ... (modulo 256): n bytes whose order shows.
inline Bytes counting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>(i + 1);
    return b;
}

// Feeds the bytes in chunks through a stream buffer, as a socket would; what a
// link leaves stays for the next chunk, or ends the stream with endOfStream.
void feed(QRN8::Utility::DynamicStreamFilter& chain, const std::string& data, std::size_t chunk,
          bool endOfStream = false);

// Takes every output whole and notes the key flag and time stamp raised before it.
struct Recorder {
    struct Output {
        Bytes data;
        bool key;
        std::uint64_t stamp;
    };
    std::vector<Output> outputs;
    std::vector<Bytes> userData;
    std::vector<std::uint32_t> bitRates, sampleRates, channels;
    int outOfSync = 0;
    bool key = false;
    std::uint64_t stamp = 0;

    Range process(Range& input) {
        outputs.push_back({Bytes(input.begin(), input.end()), key, stamp});
        input = Range(input.end(), input.end());
        return input;
    }
    void consume(Range) {}
    void handleInfo(const boost::any& info) {
        using namespace QRN8::Utility::FilterInfo;
        if (const auto* k = boost::any_cast<SetKeyFrame>(&info))
            key = k->value;
        else if (const auto* t = boost::any_cast<SetTimeStamp>(&info))
            stamp = t->value;
        else if (const auto* u = boost::any_cast<UserData>(&info))
            userData.emplace_back(u->begin, u->end);
        else if (boost::any_cast<StreamOutOfSync>(&info) != nullptr)
            ++outOfSync;
        else if (const auto* b = boost::any_cast<SetBitrate>(&info))
            bitRates.push_back(b->value);
        else if (const auto* s = boost::any_cast<SetSampleRate>(&info))
            sampleRates.push_back(s->value);
        else if (const auto* c = boost::any_cast<SetChannels>(&info))
            channels.push_back(c->value);
    }
};

// A factory, a video handler and the sink parameters that join them.
struct VideoSink {
    OrlanTest::RecordingFrameFactory factory;
    OrlanTest::RecordingVideoHandler handler;
    QRN8::Utility::VideoSinkParams params() {
        QRN8::Utility::VideoSinkParams p;
        p.handler = &handler;
        p.factory = &factory;
        return p;
    }
    template <class Sender> Sender* attach(Sender* sender, const char* codec) {
        sender->setSinkParams(params());
        sender->codec(codec);
        return sender;
    }
};

// Writes bit fields most significant first; emulation prevention on request.
class BitWriter {
public:
    void u(std::uint32_t value, unsigned int n) {
        for (unsigned int i = n; i-- > 0;)
            bit((value >> i) & 1u);
    }
    void ue(std::uint32_t value) {
        const std::uint64_t v = std::uint64_t(value) + 1;
        unsigned int bits = 0;
        while ((v >> bits) > 1)
            ++bits;
        u(0, bits);
        for (unsigned int i = bits + 1; i-- > 0;)
            bit(static_cast<unsigned int>((v >> i) & 1u));
    }
    // rbsp_trailing_bits
    void trailing() {
        bit(1);
        while (count % 8 != 0)
            bit(0);
    }
    Bytes data() const { return out; }
    // The bytes with 03 after every 00 00 that precedes a byte up to 3.
    Bytes escaped() const {
        Bytes e;
        int zeros = 0;
        for (char c : out) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (zeros >= 2 && b <= 3) {
                e.push_back(3);
                zeros = 0;
            }
            e.push_back(c);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return e;
    }

private:
    void bit(unsigned int b) {
        if (count % 8 == 0)
            out.push_back(0);
        if (b)
            out.back() = static_cast<char>(out.back() | (0x80 >> (count % 8)));
        ++count;
    }
    Bytes out;
    std::size_t count = 0;
};

} // namespace MediaTest
