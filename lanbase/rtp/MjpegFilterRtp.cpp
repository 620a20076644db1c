#include "MjpegFilterRtp.h"

#include <algorithm>
#include <cstring>

#include "FilterInfo.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

namespace {

// ITU-T T.81 Table K.1 and K.2 in natural order; written in zig-zag order.
const unsigned char LUMA_QUANTIZER[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                          14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                          18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const unsigned char CHROMA_QUANTIZER[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                            24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                            99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                            99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Natural-order index of each zig-zag position.
std::array<unsigned char, 64> zigZag() {
    std::array<unsigned char, 64> order{};
    int i = 0;
    for (int s = 0; s < 15; ++s) {
        int lo = std::max(0, s - 7);
        int hi = std::min(s, 7);
        for (int k = 0; k <= hi - lo; ++k) {
            int row = (s % 2 == 0) ? hi - k : lo + k;
            int col = s - row;
            order[i++] = static_cast<unsigned char>(row * 8 + col);
        }
    }
    return order;
}

const unsigned char DC_LUMA_BITS[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const unsigned char DC_CHROMA_BITS[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const unsigned char DC_VALUES[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const unsigned char AC_LUMA_BITS[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const unsigned char AC_LUMA_VALUES[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const unsigned char AC_CHROMA_BITS[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const unsigned char AC_CHROMA_VALUES[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

void makeTables(int q, unsigned char* out) {
    static const std::array<unsigned char, 64> order = zigZag();
    int factor = std::min(std::max(q, 1), 99);
    int scale = factor < 50 ? 5000 / factor : 200 - factor * 2;
    for (int i = 0; i < 64; ++i) {
        int luma = (LUMA_QUANTIZER[order[i]] * scale + 50) / 100;
        int chroma = (CHROMA_QUANTIZER[order[i]] * scale + 50) / 100;
        out[i] = static_cast<unsigned char>(std::min(std::max(luma, 1), 255));
        out[64 + i] = static_cast<unsigned char>(std::min(std::max(chroma, 1), 255));
    }
}

void put(std::vector<unsigned char>& out, std::initializer_list<unsigned char> bytes) {
    out.insert(out.end(), bytes);
}

void putHuffman(std::vector<unsigned char>& out, unsigned char tableClass, const unsigned char* bits,
                const unsigned char* values, std::size_t count) {
    std::size_t length = 2 + 1 + 16 + count;
    put(out, {0xFF, 0xC4, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length), tableClass});
    out.insert(out.end(), bits, bits + 16);
    out.insert(out.end(), values, values + count);
}

void putQuantizer(std::vector<unsigned char>& out, unsigned char id, const unsigned char* table, std::size_t n) {
    std::size_t length = n + 3;
    put(out, {0xFF, 0xDB, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length), id});
    out.insert(out.end(), table, table + n);
}

} // namespace

MJPEGFilterRTP::MJPEGFilterRTP()
    : markerState(0), offsetMismatchLogged(false), scanBytes(0), dropping(false), dimensionsFromTypeSpecific(false),
      defaultWidth(0), defaultHeight(0), frameStarted(false),
      cachedTables(std::make_shared<std::array<std::vector<unsigned char>, 128>>()), overflowLogged(false),
      keyFrameInfo_(FilterInfo::SetKeyFrame{true}) {}

void MJPEGFilterRTP::dropInternalBuffer() {
    frame.clear();
    scanBytes = 0;
    frameStarted = false;
}

void MJPEGFilterRTP::handleInfo(const boost::any& info) {
    if (const FilterInfo::SetRTPMarker* marker = boost::any_cast<FilterInfo::SetRTPMarker>(&info)) {
        if (marker->value)
            markerState = 2;
    } else if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info)) {
        dropInternalBuffer();
        dropping = true;
    }
}

ByteRange MJPEGFilterRTP::process(ByteRange& payload) {
    const char* begin = payload.begin();
    const char* end = payload.end();
    payload = ByteRange(end, end);
    const ByteRange nothing(nullptr, nullptr);
    if (dropping) {
        if (markerState == 2) {
            dropping = false;
            markerState = 0;
        }
        return nothing;
    }
    const char* scan = begin == nullptr ? end : generateJPEGHeader(begin, end);
    std::size_t n = static_cast<std::size_t>(end - scan);
    if (n > 0 && frameStarted) {
        if (frame.size() + n > MAX_FRAME) {
            if (!overflowLogged) {
                overflowLogged = true;
                QRN8_LOG_ERROR(chainLogger()) << "JPEG over RTP: frame too large, dropped up to the next marker";
            }
            dropInternalBuffer();
            if (markerState != 2) {
                dropping = true;
                return nothing;
            }
        } else {
            frame.insert(frame.end(), reinterpret_cast<const unsigned char*>(scan),
                         reinterpret_cast<const unsigned char*>(end));
        }
    }
    if (markerState != 2) {
        markerState = 1;
        return nothing;
    }
    markerState = 0;
    scanBytes = 0;
    // Only an image that began with its first fragment is whole.
    bool whole = frameStarted;
    frameStarted = false;
    if (!whole || frame.size() < 2) {
        frame.clear();
        return nothing;
    }
    if (!(frame[frame.size() - 2] == 0xFF && frame.back() == 0xD9))
        put(frame, {0xFF, 0xD9});
    notifyChain(keyFrameInfo_);
    const char* data = reinterpret_cast<const char*>(frame.data());
    return ByteRange(data, data + frame.size());
}

const char* MJPEGFilterRTP::generateJPEGHeader(const char* begin, const char* end) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
    const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
    if (e - p < 8)
        return end;
    unsigned typeSpecific = p[0];
    std::uint32_t offset = static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    unsigned type = p[4];
    unsigned q = p[5];
    std::uint32_t w = p[6];
    std::uint32_t h = p[7];
    p += 8;
    if (offset != scanBytes && !offsetMismatchLogged) {
        QRN8_LOG_ERROR(chainLogger()) << "JPEG over RTP: frame offset number mismatch. Current payload size: "
                                      << scanBytes << ", received offset: " << offset;
        offsetMismatchLogged = true;
    }
    if (dimensionsFromTypeSpecific) {
        w |= (typeSpecific >> 4) << 8;
        h |= (typeSpecific & 0x0F) << 8;
    }
    std::uint32_t width = w * 8;
    std::uint32_t height = h * 8;
    bool defaultCheck = true;
    if (!firstDimensionSum) {
        firstDimensionSum = std::make_shared<std::uint32_t>(width + height);
    } else if (width + height != *firstDimensionSum && width != 0 && height != 0) {
        defaultCheck = false;
    }
    if (defaultCheck && (defaultWidth > 2040 || defaultHeight > 2040)) {
        width = defaultWidth;
        height = defaultHeight;
    }
    if ((width == 0 || height == 0) && defaultWidth != 0 && defaultHeight != 0) {
        width = defaultWidth;
        height = defaultHeight;
    }
    if (extensionResolution && *extensionResolution != 0) {
        if (width == 0 && height == 0) {
            width = *extensionResolution & 0xFFFF;
            height = *extensionResolution >> 16;
        } else if (width == 0) {
            width = 2048;
        }
    }
    if (width == 0)
        width = 2048;
    if (height == 0)
        height = 2048;
    unsigned restartInterval = 0;
    if (type > 63) {
        if (e - p < 4)
            return end;
        restartInterval = static_cast<unsigned>(p[0] << 8 | p[1]);
        p += 4;
    }
    if (offset != 0) {
        scanBytes += static_cast<std::uint32_t>(e - p);
        return reinterpret_cast<const char*>(p);
    }
    // A first fragment: the frame starts over here.
    dropInternalBuffer();
    unsigned char computed[128];
    const unsigned char* tables = computed;
    std::size_t length = 128;
    if (q >= 128) {
        if (e - p < 4)
            return end;
        unsigned mbz = p[0];
        if (mbz == 0) {
            std::size_t l = static_cast<std::size_t>(p[2] << 8 | p[3]);
            p += 4;
            if (static_cast<std::size_t>(e - p) < l || l > MAX_TABLES)
                return end;
            std::vector<unsigned char>& cached = (*cachedTables)[q - 128];
            if (l != 0) {
                cached.assign(p, p + l);
                tables = cached.data();
                length = l;
                p += l;
            } else {
                // Tables sent in an earlier frame with this Q.
                if (cached.empty())
                    return end;
                tables = cached.data();
                length = cached.size();
            }
        } else {
            p += 1;
            makeTables(static_cast<signed char>(q), computed);
        }
    } else {
        makeTables(static_cast<int>(q), computed);
    }
    std::size_t n1 = length > 64 ? length / 2 : length;
    put(frame, {0xFF, 0xD8});
    put(frame,
        {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
    if (restartInterval > 0)
        put(frame, {0xFF, 0xDD, 0x00, 0x04, static_cast<unsigned char>(restartInterval >> 8),
                    static_cast<unsigned char>(restartInterval)});
    putQuantizer(frame, 0, tables, n1);
    if (length > 64)
        putQuantizer(frame, 1, tables + n1, length - n1);
    unsigned char chromaTable = length > 64 ? 1 : 0;
    put(frame,
        {0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
         static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width), 0x03, 0x01,
         static_cast<unsigned char>((type & 1) ? 0x22 : 0x21), 0x00, 0x02, 0x11, chromaTable, 0x03, 0x11, chromaTable});
    putHuffman(frame, 0x00, DC_LUMA_BITS, DC_VALUES, sizeof(DC_VALUES));
    putHuffman(frame, 0x10, AC_LUMA_BITS, AC_LUMA_VALUES, sizeof(AC_LUMA_VALUES));
    putHuffman(frame, 0x01, DC_CHROMA_BITS, DC_VALUES, sizeof(DC_VALUES));
    putHuffman(frame, 0x11, AC_CHROMA_BITS, AC_CHROMA_VALUES, sizeof(AC_CHROMA_VALUES));
    put(frame, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
    frameStarted = true;
    scanBytes += static_cast<std::uint32_t>(e - p);
    return reinterpret_cast<const char*>(p);
}

ByteRange MJPEGFilter::process(ByteRange& input) {
    const char* b = input.begin();
    const char* e = input.end();
    const char* soi = b;
    while (soi + 1 < e && !(static_cast<unsigned char>(soi[0]) == 0xFF && static_cast<unsigned char>(soi[1]) == 0xD8))
        ++soi;
    if (soi + 1 >= e) {
        input = ByteRange(e, e);
        return ByteRange(e, e);
    }
    input = ByteRange(soi, e);
    for (const char* p = soi + 2; p + 1 < e; ++p) {
        if (static_cast<unsigned char>(p[0]) == 0xFF && static_cast<unsigned char>(p[1]) == 0xD9) {
            notifyChain(boost::any(FilterInfo::SetKeyFrame{true}));
            input = ByteRange(p + 2, e);
            return ByteRange(soi, p + 2);
        }
    }
    return ByteRange(e, e);
}

ByteRange JpegCommentParser::process(ByteRange& input) {
    ByteRange result = input;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(input.begin());
    const unsigned char* e = reinterpret_cast<const unsigned char*>(input.end());
    input = ByteRange(input.end(), input.end());
    if (e - b < 2)
        return result;
    const unsigned char* sos = b;
    while (sos + 1 < e && !(sos[0] == 0xFF && sos[1] == 0xDA))
        ++sos;
    if (sos + 1 >= e || sos - b <= 2)
        return result;
    const unsigned char* p = b;
    while (sos - p > 2) {
        if (p[0] == 0xFF && p[1] == 0xFE) {
            if (sos - p < 4)
                break;
            std::size_t l = static_cast<std::size_t>(p[2] << 8 | p[3]);
            if (l >= 2 && static_cast<std::size_t>(sos - (p + 2)) >= l) {
                FilterInfo::UserData data;
                data.begin = reinterpret_cast<const char*>(p + 4);
                data.end = reinterpret_cast<const char*>(p + 2 + l);
                notifyChain(boost::any(data));
                p += 2 + l;
                continue;
            }
        }
        ++p;
    }
    return result;
}

} // namespace Utility
} // namespace QRN8
