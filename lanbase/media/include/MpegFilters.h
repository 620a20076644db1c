// MPEG elementary streams: RFC 2250 audio and video payloads, and the framing
// of MPEG-4 Visual and MPEG-2 video start-code units into whole frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/range/iterator_range.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

typedef boost::iterator_range<const char*> MediaRange;

// A buffer a device fills grows no further than this; beyond it the stream
// is out of sync and the frame is dropped.
constexpr std::size_t MAX_MEDIA_FRAME = 10 * 1024 * 1024;

// MPEG audio frames: every whole frame of a packet is handed on, each behind
// its bit rate, sample rate and channel count.
class LANBASE_API MP2OverRTPFilter {
public:
    MediaRange process(MediaRange& input);
    void consume(MediaRange) {}
    void handleInfo(const boost::any&) {}

    virtual void notifyChain(const boost::any& info) = 0;

    struct FrameHeader {
        unsigned int version = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        unsigned int layer = 0;   // field value: 3 Layer I, 2 Layer II
        unsigned int bitRate = 0; // bit/s
        unsigned int sampleRate = 0;
        unsigned int channels = 0;
        unsigned int length = 0; // bytes of the whole frame
    };
    // False for what is no Layer I or II frame header.
    static bool parseHeader(const unsigned char* header, std::size_t available, FrameHeader& out);

protected:
    ~MP2OverRTPFilter() = default;

private:
    MediaRange outOfSync(MediaRange& input);
    // Where the rest of the current packet continues, for its next frames.
    const char* next = nullptr;
    const char* packetEnd = nullptr;
};

// MPEG-1/2 video: payloads of one picture gathered until the marker.
class LANBASE_API MPEGVideoOverRTPFilter {
public:
    MediaRange process(MediaRange& input);
    void consume(MediaRange rest);
    void handleInfo(const boost::any& info);

    virtual void notifyChain(const boost::any& info) = 0;

protected:
    ~MPEGVideoOverRTPFilter() = default;

private:
    bool marker = false;
    std::vector<char> picture;
};

// MPEG-4 Visual: object and layer headers stored, key VOPs handed out behind
// them and the decoder configuration.
class LANBASE_API FramePolicyDefault {
public:
    void setConfig(const std::string& config);
    void handleInfo(const boost::any& info);
    void checkFrame(MediaRange& unit);
    // Every frame leaves with its last unit: nothing is pending.
    MediaRange lastFrame() { return MediaRange(); }

    virtual void notifyChain(const boost::any& info) = 0;
    virtual void processUserData(const MediaRange&) {}

protected:
    ~FramePolicyDefault() = default;

    std::vector<char> objectHeader;
    std::vector<char> layerHeader;
    std::vector<char> frame;
    std::vector<char> configuration;
};

// The same, with user-data units raised to the chain.
class LANBASE_API FramePolicyUserData : public FramePolicyDefault {
public:
    void handleInfo(const boost::any&) {}
    void processUserData(const MediaRange& unit) override;

protected:
    ~FramePolicyUserData() = default;
};

// MPEG-2 video: pictures and field pairs, handed out when the next picture
// starts, with the sequence headers in front of I pictures.
class LANBASE_API Mpeg2FramePolicy {
public:
    static constexpr unsigned int PICTURE_STRUCTURE_EVEN = 1;
    static constexpr unsigned int PICTURE_STRUCTURE_ODD = 2;
    static constexpr unsigned int PICTURE_STRUCTURE_BOTH = 3;

    void setConfig(const std::string&) {}
    void handleInfo(const boost::any&) {}
    void checkFrame(MediaRange& unit);
    // The picture in progress, ended by the stream's end as the next picture
    // start would end it; a field without its pair goes.
    MediaRange lastFrame();

    virtual void notifyChain(const boost::any& info) = 0;

protected:
    ~Mpeg2FramePolicy() = default;

private:
    void overflow();

    std::vector<char> sequenceHeader;
    std::vector<char> sequenceExtension;
    std::vector<char> pendingHeader;
    std::vector<char> frame;
    bool waitingForI = true;
    bool clearFrame = false;
    int temporalReference = 0;
    int previousTemporalReference = 0;
    unsigned int structure = PICTURE_STRUCTURE_BOTH;
    std::size_t insertPosition = 0;
    bool key = false;
};

// Cuts the input into start-code units for the policy. HoldLast 1 keeps the
// last unit of an input in the input until a further start code arrives.
template <int HoldLast, class Policy> class MPEG4PacketizingFilterBasic : public Policy {
public:
    MediaRange process(MediaRange& input) {
        MediaRange output(input.begin(), input.begin());
        if (input.size() < 4)
            return output;
        while (output.empty()) {
            const char* r = input.begin();
            const char* e = input.end();
            const char* unitEnd = nullptr;
            if (e - r >= 6)
                unitEnd = findPrefix(r + 3, e);
            if (unitEnd == nullptr) {
                if (HoldLast == 1)
                    break;
                unitEnd = e;
            }
            input = MediaRange(unitEnd, e);
            MediaRange unit(r, unitEnd);
            // Bytes before the first start code are no unit.
            if (unit.size() > 3 && r[0] == 0 && r[1] == 0 && r[2] == 1) {
                this->checkFrame(unit);
                if (!unit.empty())
                    output = unit;
            }
            if (input.size() < 3)
                break;
        }
        return output;
    }
    // The last unit ends with the stream.
    MediaRange endOfStream(MediaRange& input) {
        MediaRange unit = input;
        input = MediaRange(input.end(), input.end());
        const char* r = unit.begin();
        if (unit.size() > 3 && r[0] == 0 && r[1] == 0 && r[2] == 1) {
            this->checkFrame(unit);
            if (!unit.empty())
                return unit;
        }
        return Policy::lastFrame();
    }
    void consume(MediaRange) {}
    void handleInfo(const boost::any& info) { Policy::handleInfo(info); }
    void config(const std::string& text) { Policy::setConfig(text); }

private:
    static const char* findPrefix(const char* from, const char* end) {
        for (const char* p = from; p + 3 <= end; ++p)
            if (p[2] <= 1 && p[0] == 0 && p[1] == 0 && p[2] == 1)
                return p;
        return nullptr;
    }
};

} // namespace Utility
} // namespace QRN8
