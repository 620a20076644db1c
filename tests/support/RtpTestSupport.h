// Small builders for RTP tests: datagrams, hex text, and chains whose first
// links are the filters under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DynamicStreamFilter.h"
#include "RtpPacketHeader.h"

namespace RtpTest {

typedef std::vector<char> Bytes;

// Takes ints so that tests can write 0x80 to 0xFF without the narrowing error a braced list of
// char would give.
inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The first argument is taken by value, so the caller's vector stays unchanged.
inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string hex(const char* data, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (i)
            out += ' ';
        // Where char is signed, a byte such as 0xFF would be negative and give a negative index
        // into digits; the cast prevents that. Bytes 0x0A 0xFF give "0A FF".
        unsigned char b = static_cast<unsigned char>(data[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::string hex(const Bytes& b) {
    return hex(b.data(), b.size());
}

inline std::string hex(const QRN8::Utility::ByteRange& r) {
    return hex(r.begin(), r.size());
}

// Fields of one RTP packet, with defaults that build a bare 12-byte header. The build method
// writes them in network byte order and does not mask them, so csrcCount must stay within 0 to 15
// and payloadType within 0 to 127 to keep out of the neighbouring bits.
struct Packet {
    std::uint16_t seq = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0x11223344;
    std::uint8_t payloadType = 96;
    bool marker = false;
    Bytes payload;
    unsigned csrcCount = 0;
    bool extension = false;
    std::uint16_t extensionProfile = 0;
    Bytes extensionData;

    Bytes build() const {
        Bytes out;
        // 0x80 is RTP version 2 in the top two bits, 0x10 the extension flag, and the low four
        // bits the CSRC count: an extension and two CSRCs give 0x92.
        out.push_back(static_cast<char>(0x80 | (extension ? 0x10 : 0) | csrcCount));
        // The marker shares its byte with the payload type: type 96 with the marker set gives
        // 0xE0.
        out.push_back(static_cast<char>((marker ? 0x80 : 0) | payloadType));
        out.push_back(static_cast<char>(seq >> 8));
        out.push_back(static_cast<char>(seq));
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>(timestamp >> shift));
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>(ssrc >> shift));
        // Each CSRC is four bytes of filler counting up from 0, so two of them are 00 to 07.
        for (unsigned i = 0; i < 4 * csrcCount; ++i)
            out.push_back(static_cast<char>(i));
        if (extension) {
            out.push_back(static_cast<char>(extensionProfile >> 8));
            out.push_back(static_cast<char>(extensionProfile));
            // The length field counts 32-bit words and leaves out the extension's own four-byte
            // header: 8 bytes of data give 2.
            std::size_t words = extensionData.size() / 4;
            out.push_back(static_cast<char>(words >> 8));
            out.push_back(static_cast<char>(words));
            out.insert(out.end(), extensionData.begin(), extensionData.end());
        }
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
};

inline QRN8::Utility::ByteRange range(const Bytes& b) {
    return QRN8::Utility::ByteRange(b.data(), b.data() + b.size());
}

} // namespace RtpTest

#include <boost/any.hpp>

#include "FilterInfo.h"

namespace RtpTest {

// The last link of a test chain: takes all it is given (or only `take` bytes
// per call when set) and records outputs and information objects.
struct Collector {
    std::vector<Bytes> outputs;
    std::vector<std::string> infos;
    std::vector<std::uint64_t> timeStamps;
    std::vector<bool> keyFrames;
    int take = -1;

    QRN8::Utility::ByteRange process(QRN8::Utility::ByteRange& input) {
        // A negative take means no limit. With take 3 and 8 bytes of input, 3 are recorded and 5
        // stay in input.
        std::size_t n = take < 0 ? input.size() : std::min<std::size_t>(input.size(), static_cast<std::size_t>(take));
        outputs.emplace_back(input.begin(), input.begin() + n);
        // Moving the caller's range forward shows how much was taken; what is left stays there for
        // a later call.
        input = QRN8::Utility::ByteRange(input.begin() + n, input.end());
        // An empty range: the last link has nothing to pass on.
        return QRN8::Utility::ByteRange(input.end(), input.end());
    }
    void consume(QRN8::Utility::ByteRange) {}
    void handleInfo(const boost::any& info) {
        using namespace QRN8::Utility::FilterInfo;
        // The pointer form of any_cast gives null for another type instead of throwing, so the
        // chain can try one type after another. Each object adds one entry to infos, which keeps
        // the order across types; time stamps and key frame flags also have their values stored.
        if (boost::any_cast<StreamOutOfSync>(&info))
            infos.push_back("outOfSync");
        else if (const SetTimeStamp* t = boost::any_cast<SetTimeStamp>(&info)) {
            infos.push_back("timeStamp");
            timeStamps.push_back(t->value);
        } else if (const SetRTPMarker* m = boost::any_cast<SetRTPMarker>(&info))
            infos.push_back(m->value ? "marker" : "nomarker");
        else if (const SetKeyFrame* k = boost::any_cast<SetKeyFrame>(&info)) {
            infos.push_back("keyFrame");
            keyFrames.push_back(k->value);
        } else
            infos.push_back("other");
    }
    // Joins the outputs, so a test can compare the bytes whatever pieces they came in.
    Bytes all() const {
        Bytes out;
        for (const Bytes& b : outputs)
            out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

} // namespace RtpTest
