#include "JpegFilters.h"

#include <algorithm>
#include <sstream>

#include "FilterInfo.h"
#include "LoggerHelper.h"
#include "RtpPacketHeader.h"

namespace QRN8 {
namespace Utility {

// JPEG 2000 ------------------------------------------------------------------

namespace {
const char* stateName(int state) {
    switch (state) {
    case Jpeg2000OverRtpFilter::S_MainHeader:
        return "S_MainHeader";
    case Jpeg2000OverRtpFilter::S_FrameData:
        return "S_FrameData";
    case Jpeg2000OverRtpFilter::S_EndOfFrame:
        return "S_EndOfFrame";
    default:
        return "S_Unknown";
    }
}
const char* mainHeaderName(int state) {
    switch (state) {
    case Jpeg2000OverRtpFilter::MHS_NotSeen:
        return "MHS_NotSeen";
    case Jpeg2000OverRtpFilter::MHS_Whole:
        return "MHS_Whole";
    case Jpeg2000OverRtpFilter::MHS_Fragmented:
        return "MHS_Fragmented";
    default:
        return "MHS_Unknown";
    }
}
const char* flagName(const Jpeg2000OverRtpFilter::PayloadHeader* header) {
    if (header == nullptr)
        return "NoPayload";
    switch (header->mhf) {
    case 0:
        return "MHF_NoHeader";
    case 1:
        return "MHF_Fragment";
    case 2:
        return "MHF_LastFragment";
    default:
        return "MHF_WholeHeader";
    }
}
} // namespace

Jpeg2000OverRtpFilter::Jpeg2000OverRtpFilter() {
    frame.reserve(2 * 1024 * 1024);
}

Jpeg2000OverRtpFilter::~Jpeg2000OverRtpFilter() = default;

void Jpeg2000OverRtpFilter::reset() {
    state = S_MainHeader;
    mainHeaderState = MHS_NotSeen;
}

void Jpeg2000OverRtpFilter::consume(Range) {
    reset();
    frame.clear();
}

void Jpeg2000OverRtpFilter::logWithState(unsigned int level, const PayloadHeader* header, const std::string& text) {
    ILogger* logger = LoggerDetail::admit(chainLogger(), static_cast<int>(level));
    if (logger == nullptr)
        return;
    std::ostringstream line;
    line << "[" << stateName(state) << " " << mainHeaderName(mainHeaderState) << " " << flagName(header)
         << "]: " << text;
    logger->Log(static_cast<int>(level), __FILE__, __LINE__, "QRN8::Utility::Jpeg2000OverRtpFilter::logWithState",
                line.str().c_str());
}

void Jpeg2000OverRtpFilter::addFrameFragment(const Range& payload, unsigned int offset) {
    if (payload.size() + std::size_t(offset) > MAX_FRAME)
        throw std::runtime_error("frame exceeds maximum allowed size, something must be wrong");
    if (offset != frame.size())
        throw std::runtime_error("invalid frame fragment offset");
    frame.insert(frame.end(), payload.begin(), payload.end());
}

bool Jpeg2000OverRtpFilter::checkMainHeader(const PayloadHeader& header) {
    if (state != S_MainHeader)
        throw std::runtime_error("consistency error: object is not in S_MainHeader state");
    if (mainHeaderState == MHS_NotSeen) {
        if (header.mhf == 1) {
            mainHeaderState = MHS_Fragmented;
            return false;
        }
        if (header.mhf == 3) {
            mainHeaderState = MHS_Whole;
            return true;
        }
        throw std::runtime_error("bad header: start of main header expected");
    }
    if (mainHeaderState == MHS_Fragmented) {
        if (header.mhf == 1)
            return false;
        if (header.mhf == 2)
            return true;
        throw std::runtime_error("bad header: main header fragment expected");
    }
    throw std::runtime_error("consistency error: object is not in S_MainHeader state");
}

void Jpeg2000OverRtpFilter::validateFrame() const {
    if (frame.size() <= 4)
        throw std::runtime_error("dropping invalid frame: too short");
    const unsigned char* f = reinterpret_cast<const unsigned char*>(frame.data());
    const std::size_t n = frame.size();
    if (f[0] != 0xFF || f[1] != 0x4F || f[n - 2] != 0xFF || f[n - 1] != 0xD9)
        throw std::runtime_error("dropping invalid frame: SOC/EOC check failed");
}

Jpeg2000OverRtpFilter::Range Jpeg2000OverRtpFilter::finishFrame() {
    validateFrame();
    reset();
    FilterInfo::SetKeyFrame key;
    key.value = true;
    notifyChain(key);
    return Range(frame.data(), frame.data() + frame.size());
}

Jpeg2000OverRtpFilter::Range Jpeg2000OverRtpFilter::process(Range& input) {
    const bool marker = packetMarker;
    packetMarker = false;
    const char* end = input.end();
    if (input.size() <= 8) {
        input = Range(end, end);
        return input;
    }
    const unsigned char* h = reinterpret_cast<const unsigned char*>(input.begin());
    PayloadHeader header;
    header.mhf = (h[0] >> 4) & 3;
    header.fragmentOffset = (std::uint32_t(h[5]) << 16) | (std::uint32_t(h[6]) << 8) | h[7];
    const Range payload(input.begin() + 8, end);
    input = Range(end, end);
    if (header.mhf == 3 || (header.mhf == 1 && !(state == S_MainHeader && mainHeaderState == MHS_Fragmented))) {
        reset();
        frame.clear();
    }
    try {
        addFrameFragment(payload, header.fragmentOffset);
        if (state == S_MainHeader && checkMainHeader(header))
            state = S_FrameData;
        if (marker) {
            // The marker came before this payload: it ends this packet's frame.
            if (state == S_FrameData || state == S_EndOfFrame)
                return finishFrame();
            reset();
            logWithState(0, nullptr, "unexpected RTP marker");
        }
    } catch (const std::runtime_error& error) {
        logWithState(0, &header, error.what());
        reset();
    }
    return Range(end, end);
}

void Jpeg2000OverRtpFilter::handleInfo(const boost::any& info) {
    if (const auto* marker = boost::any_cast<FilterInfo::SetRTPMarker>(&info)) {
        packetMarker = marker->value;
        if (marker->value && state == S_FrameData)
            state = S_EndOfFrame;
    } else if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr) {
        reset();
        packetMarker = false;
    }
}

// Motion JPEG header extension ---------------------------------------------------

namespace {
const char SOF0[] = {'\xFF', '\xC0'};
const char EOI[] = {'\xFF', '\xD9'};
const char DQT[] = {'\xFF', '\xDB'};

template <class It> It findMarker(It begin, It end, const char* marker) {
    return std::search(begin, end, marker, marker + 2);
}
std::size_t segmentLength(const char* at) {
    return (std::size_t(static_cast<unsigned char>(at[2])) << 8) | static_cast<unsigned char>(at[3]);
}
} // namespace

MpJpegParser::MpJpegParser() = default;
MpJpegParser::~MpJpegParser() = default;

void MpJpegParser::handleHeaderExtention(const RTPHeaderExtension& extension) {
    if (extension.profile != 0xFFFF && extension.profile != 0xFFD8)
        return;
    const char* b = extension.data.data();
    const char* e = b + extension.data.size();
    if (resolution && *resolution == 0) {
        const char* sof = findMarker(b, e, SOF0);
        if (sof != e && e - sof >= 9) {
            const unsigned char* s = reinterpret_cast<const unsigned char*>(sof);
            const std::uint32_t height = (std::uint32_t(s[5]) << 8) | s[6];
            const std::uint32_t width = (std::uint32_t(s[7]) << 8) | s[8];
            *resolution = (height << 16) | width;
        }
    }
    if (extension.profile == 0xFFD8) {
        buffer.assign({'\xFF', '\xD8'});
        delivered = false;
    }
    if (buffer.size() + extension.data.size() > MAX_EXTENSION) {
        buffer.clear();
        return;
    }
    buffer.insert(buffer.end(), b, e);
}

void MpJpegParser::handleInfo(const boost::any& info) {
    if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr) {
        buffer.clear();
        image.clear();
    } else if (const auto* marker = boost::any_cast<FilterInfo::SetRTPMarker>(&info)) {
        if (marker->value)
            sendFrame();
    }
}

void MpJpegParser::sendFrame() {
    if (buffer.empty())
        return;
    FilterInfo::SetKeyFrame key;
    key.value = true;
    notifyChain(key);
    image.clear();
    auto eoi = findMarker(buffer.begin(), buffer.end(), EOI);
    if (eoi != buffer.end())
        image.assign(buffer.begin(), eoi + 2);
}

// Once a frame is out both buffers go, so an old image is never sent again.
void MpJpegParser::consume(Range) {
    if (delivered) {
        buffer.clear();
        image.clear();
        delivered = false;
    }
}

MpJpegParser::Range MpJpegParser::process(Range& input) {
    const char* end = input.end();
    if (buffer.empty()) {
        Range out = input;
        input = Range(end, end);
        return out;
    }
    if (!image.empty()) {
        input = Range(end, end);
        delivered = true;
        return Range(image.data(), image.data() + image.size());
    }
    auto sof = findMarker(buffer.begin(), buffer.end(), SOF0);
    if (sof == buffer.end() || buffer.end() - sof < 5) {
        Range out = input;
        input = Range(end, end);
        return out;
    }
    const std::size_t offset = static_cast<std::size_t>(sof - buffer.begin());
    const std::size_t length = segmentLength(&*sof);
    if (offset + 2 + length > buffer.size()) {
        std::ostringstream self;
        self << static_cast<const void*>(this);
        QRN8_LOG_AS(chainLogger(), LOG_LEVEL_ERROR, "QRN8::Utility::MpJpegParser::process")
            << "Attempt to erase from buffer outside of range." << " c0Length=" << length
            << " m_buffer.size()=" << buffer.size() << " offset=" << offset << " this=" << self.str();
        buffer.clear();
        input = Range(end, end);
        return input;
    }
    buffer.resize(offset + 2 + length);
    const char* in = input.begin();
    input = Range(end, end);
    const char* inSof = findMarker(in, end, SOF0);
    if (inSof == end || end - inSof < 5) {
        buffer.clear();
        return input;
    }
    const char* dqt = findMarker(in, inSof, DQT);
    const char* segmentEnd = inSof + 2 + segmentLength(inSof);
    if (segmentEnd > end || segmentEnd < inSof + 4) {
        buffer.clear();
        return input;
    }
    if (buffer.size() + static_cast<std::size_t>(end - in) > MAX_EXTENSION) {
        buffer.clear();
        return input;
    }
    if (dqt != inSof)
        buffer.insert(buffer.begin() + static_cast<std::ptrdiff_t>(offset), dqt, inSof);
    buffer.insert(buffer.end(), segmentEnd, end);
    delivered = true;
    return Range(buffer.data(), buffer.data() + buffer.size());
}

} // namespace Utility
} // namespace QRN8
