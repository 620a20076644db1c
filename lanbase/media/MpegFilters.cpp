#include "MpegFilters.h"

#include <algorithm>
#include <cstring>

#include "FilterInfo.h"

namespace QRN8 {
namespace Utility {

// Audio ----------------------------------------------------------------------

namespace {

// kbit/s by [MPEG-1][layer field 3 = I, 2 = II][index]; index 0 and 15 none.
const unsigned int BITRATES_MPEG1[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},   // Layer II
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // Layer I
};
const unsigned int BITRATES_LSF[2][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},       // Layer II
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}, // Layer I
};
const unsigned int SAMPLE_RATES[4][3] = {
    {11025, 12000, 8000}, // MPEG-2.5
    {0, 0, 0},            // reserved
    {22050, 24000, 16000},
    {44100, 48000, 32000},
};

} // namespace

bool MP2OverRTPFilter::parseHeader(const unsigned char* h, std::size_t available, FrameHeader& out) {
    if (available < 4 || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    out.version = (h[1] >> 3) & 3;
    out.layer = (h[1] >> 1) & 3;
    const unsigned int bitRateIndex = h[2] >> 4;
    const unsigned int sampleIndex = (h[2] >> 2) & 3;
    const unsigned int padding = (h[2] >> 1) & 1;
    const unsigned int mode = h[3] >> 6;
    // Layer III frames are no business of this filter.
    if (out.version == 1 || (out.layer != 2 && out.layer != 3) || bitRateIndex == 0 || bitRateIndex == 15 ||
        sampleIndex == 3)
        return false;
    const unsigned int (*table)[16] = out.version == 3 ? BITRATES_MPEG1 : BITRATES_LSF;
    out.bitRate = table[out.layer - 2][bitRateIndex] * 1000;
    out.sampleRate = SAMPLE_RATES[out.version][sampleIndex];
    out.channels = mode == 3 ? 1 : 2;
    if (out.layer == 3)
        out.length = (12 * out.bitRate / out.sampleRate + padding) * 4;
    else
        out.length = 144 * out.bitRate / out.sampleRate + padding;
    return out.length > 4;
}

MediaRange MP2OverRTPFilter::outOfSync(MediaRange& input) {
    next = packetEnd = nullptr;
    notifyChain(FilterInfo::StreamOutOfSync());
    input = MediaRange(input.end(), input.end());
    return input;
}

MediaRange MP2OverRTPFilter::process(MediaRange& input) {
    const char* b = input.begin();
    const char* e = input.end();
    const bool continuation = b == next && e == packetEnd && b != nullptr;
    next = packetEnd = nullptr;
    if (!continuation) {
        if (e - b < 4 || b[0] != 0 || b[1] != 0)
            return outOfSync(input);
        const unsigned int offset = (static_cast<unsigned char>(b[2]) << 8) | static_cast<unsigned char>(b[3]);
        b += 4;
        if (offset > static_cast<std::size_t>(e - b))
            return outOfSync(input);
        b += offset;
    }
    FrameHeader header;
    if (!parseHeader(reinterpret_cast<const unsigned char*>(b), static_cast<std::size_t>(e - b), header)) {
        // What follows the last frame of a packet (padding) is dropped quietly.
        if (continuation) {
            input = MediaRange(e, e);
            return input;
        }
        return outOfSync(input);
    }
    FilterInfo::SetBitrate bitRate;
    bitRate.value = header.bitRate;
    notifyChain(bitRate);
    FilterInfo::SetSampleRate sampleRate;
    sampleRate.value = header.sampleRate;
    notifyChain(sampleRate);
    FilterInfo::SetChannels channels;
    channels.value = header.channels;
    notifyChain(channels);
    const char* end = header.length < static_cast<std::size_t>(e - b) ? b + header.length : e;
    if (end < e) {
        next = end;
        packetEnd = e;
    }
    input = MediaRange(end, e);
    return MediaRange(b, end);
}

// Video over RTP ---------------------------------------------------------------

void MPEGVideoOverRTPFilter::handleInfo(const boost::any& info) {
    if (const auto* m = boost::any_cast<FilterInfo::SetRTPMarker>(&info))
        marker = m->value;
    else if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr)
        picture.clear();
}

MediaRange MPEGVideoOverRTPFilter::process(MediaRange& input) {
    const char* b = input.begin();
    const char* e = input.end();
    if (e - b < 4)
        return MediaRange(b, b);
    if ((static_cast<unsigned char>(b[0]) & 0xF8) != 0) {
        notifyChain(FilterInfo::StreamOutOfSync());
        picture.clear();
        input = MediaRange(e, e);
        return input;
    }
    const bool extension = (static_cast<unsigned char>(b[0]) & 0x04) != 0;
    b += extension ? std::min<std::ptrdiff_t>(8, e - b) : 4;
    input = MediaRange(e, e);
    if (picture.size() + static_cast<std::size_t>(e - b) > MAX_MEDIA_FRAME) {
        notifyChain(FilterInfo::StreamOutOfSync());
        picture.clear();
        return input;
    }
    picture.insert(picture.end(), b, e);
    if (marker && !picture.empty())
        return MediaRange(picture.data(), picture.data() + picture.size());
    return input;
}

void MPEGVideoOverRTPFilter::consume(MediaRange rest) {
    const char* base = picture.data();
    if (!rest.empty() && rest.begin() >= base && rest.begin() <= base + picture.size())
        picture.erase(picture.begin(), picture.begin() + (rest.begin() - base));
    else
        picture.clear();
}

// MPEG-4 Visual ------------------------------------------------------------------

void FramePolicyDefault::setConfig(const std::string& config) {
    configuration.assign(config.begin(), config.end());
}

void FramePolicyDefault::handleInfo(const boost::any& info) {
    // The decoder configuration comes from the session and outlives a gap.
    if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr) {
        objectHeader.clear();
        layerHeader.clear();
        frame.clear();
    }
}

void FramePolicyDefault::checkFrame(MediaRange& unit) {
    const unsigned char code = static_cast<unsigned char>(unit.begin()[3]);
    if (code == 0xB6) {
        if (unit.size() < 5) {
            unit = MediaRange(unit.end(), unit.end());
            return;
        }
        FilterInfo::SetKeyFrame key;
        key.value = static_cast<unsigned char>(unit.begin()[4]) < 0x40;
        if (!key.value) {
            notifyChain(key);
            return;
        }
        const std::size_t size = objectHeader.size() + configuration.size() + layerHeader.size() + unit.size();
        if (size > MAX_MEDIA_FRAME) {
            notifyChain(FilterInfo::StreamOutOfSync());
            unit = MediaRange(unit.end(), unit.end());
            return;
        }
        notifyChain(key);
        frame.clear();
        frame.insert(frame.end(), objectHeader.begin(), objectHeader.end());
        frame.insert(frame.end(), configuration.begin(), configuration.end());
        frame.insert(frame.end(), layerHeader.begin(), layerHeader.end());
        frame.insert(frame.end(), unit.begin(), unit.end());
        unit = MediaRange(frame.data(), frame.data() + frame.size());
        return;
    }
    if (code <= 0x1F) {
        objectHeader.assign(unit.begin(), unit.end());
        objectHeader[3] = 0;
    } else if (code >= 0x20 && code <= 0x2F) {
        layerHeader.assign(unit.begin(), unit.end());
    } else if (code == 0xB2) {
        processUserData(unit);
    }
    unit = MediaRange(unit.end(), unit.end());
}

void FramePolicyUserData::processUserData(const MediaRange& unit) {
    FilterInfo::UserData data;
    data.begin = unit.begin() + 4;
    data.end = unit.end();
    notifyChain(data);
}

// MPEG-2 video ---------------------------------------------------------------------

void Mpeg2FramePolicy::overflow() {
    notifyChain(FilterInfo::StreamOutOfSync());
    frame.clear();
    pendingHeader.clear();
    insertPosition = 0;
    structure = PICTURE_STRUCTURE_BOTH;
    waitingForI = true;
}

void Mpeg2FramePolicy::checkFrame(MediaRange& unit) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(unit.begin());
    const std::size_t size = unit.size();
    const unsigned char code = u[3];
    if (clearFrame) {
        frame.clear();
        clearFrame = false;
        insertPosition = 0;
    }
    bool consumed = false;
    if (code == 0xB3) {
        sequenceHeader.assign(unit.begin(), unit.end());
        consumed = true;
    } else if (code == 0xB5 && size >= 5) {
        const unsigned int identifier = u[4] >> 4;
        if (identifier == 1) {
            sequenceExtension.assign(unit.begin(), unit.end());
            consumed = true;
        } else if (identifier == 8 && size >= 7) {
            const unsigned int s = u[6] & 3;
            if (s == PICTURE_STRUCTURE_BOTH) {
                structure = PICTURE_STRUCTURE_BOTH;
            } else if (structure == PICTURE_STRUCTURE_BOTH) {
                structure = s;
            } else if (previousTemporalReference != temporalReference) {
                // The fields do not pair: nothing of them is handed out.
                waitingForI = true;
                clearFrame = true;
                pendingHeader.clear();
                structure = PICTURE_STRUCTURE_BOTH;
                unit = MediaRange(unit.end(), unit.end());
                return;
            } else {
                structure |= s;
            }
        }
    } else if (code == 0xB2) {
        consumed = true;
    }
    if (code != 0x00) {
        if (!waitingForI && !consumed) {
            if (frame.size() + size > MAX_MEDIA_FRAME) {
                overflow();
            } else {
                frame.insert(frame.end(), unit.begin(), unit.end());
            }
        }
        unit = MediaRange(unit.end(), unit.end());
        return;
    }
    unit = MediaRange(unit.end(), unit.end());
    if (size < 6)
        return;
    previousTemporalReference = temporalReference;
    temporalReference = (u[4] << 2) | (u[5] >> 6);
    const bool intra = ((u[5] >> 3) & 7) == 1;
    if (intra) {
        waitingForI = false;
    } else if (waitingForI) {
        key = false;
        return;
    }
    if (frame.size() + pendingHeader.size() + sequenceHeader.size() + sequenceExtension.size() + size >
        MAX_MEDIA_FRAME) {
        overflow();
        return;
    }
    frame.insert(frame.begin() + static_cast<std::ptrdiff_t>(std::min(insertPosition, frame.size())),
                 pendingHeader.begin(), pendingHeader.end());
    pendingHeader.clear();
    if (intra) {
        pendingHeader.insert(pendingHeader.end(), sequenceHeader.begin(), sequenceHeader.end());
        pendingHeader.insert(pendingHeader.end(), sequenceExtension.begin(), sequenceExtension.end());
    }
    pendingHeader.insert(pendingHeader.end(), u, u + size);
    if (!frame.empty() && structure == PICTURE_STRUCTURE_BOTH) {
        FilterInfo::SetKeyFrame keyInfo;
        keyInfo.value = key;
        notifyChain(keyInfo);
        key = intra;
        clearFrame = true;
        unit = MediaRange(frame.data(), frame.data() + frame.size());
        return;
    }
    if (!frame.empty())
        insertPosition = frame.size();
    key = intra;
}

MediaRange Mpeg2FramePolicy::lastFrame() {
    if (clearFrame) {
        frame.clear();
        clearFrame = false;
        insertPosition = 0;
    }
    const bool whole = !waitingForI && !pendingHeader.empty() && structure == PICTURE_STRUCTURE_BOTH;
    if (whole && frame.size() + pendingHeader.size() <= MAX_MEDIA_FRAME)
        frame.insert(frame.begin() + static_cast<std::ptrdiff_t>(std::min(insertPosition, frame.size())),
                     pendingHeader.begin(), pendingHeader.end());
    else
        frame.clear();
    pendingHeader.clear();
    insertPosition = 0;
    waitingForI = true;
    structure = PICTURE_STRUCTURE_BOTH;
    if (frame.empty())
        return MediaRange();
    FilterInfo::SetKeyFrame keyInfo;
    keyInfo.value = key;
    notifyChain(keyInfo);
    clearFrame = true;
    return MediaRange(frame.data(), frame.data() + frame.size());
}

} // namespace Utility
} // namespace QRN8
