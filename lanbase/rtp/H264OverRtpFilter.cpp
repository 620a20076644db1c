#include "H264OverRtpFilter.h"

#include <stdexcept>

#include <boost/iostreams/device/back_inserter.hpp>

#include "Base64.h"
#include "FilterInfo.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

namespace {

// The tokens of a parameter-set list, or false when the list is not one: a
// ";" anywhere, or an empty token (a leading comma, two commas in a row).
bool splitTokens(const char* begin, const char* end, std::vector<std::pair<const char*, const char*>>& tokens) {
    const char* p = begin;
    while (p != end) {
        const char* start = p;
        while (p != end && *p != ',' && *p != ';')
            ++p;
        if (p == start)
            return false;
        tokens.emplace_back(start, p);
        if (p == end)
            break;
        if (*p == ';')
            return false;
        ++p;
    }
    return true;
}

} // namespace

H264OverRTPFilter::H264OverRTPFilter()
    : output(MAX_OUTPUT), fragmentStarted(false), overflowLogged(false), outOfSyncInfo_(FilterInfo::StreamOutOfSync{}) {
}

H264OverRTPFilter::~H264OverRTPFilter() = default;

void H264OverRTPFilter::appendParameterSet(const char* begin, const char* end) {
    output.appendStartCode();
    // Pieces of 128 characters, each decoded by itself; the first piece that
    // does not decode ends the set.
    std::string decoded;
    Base64::Decoder decoder;
    for (const char* p = begin; p < end; p += 128) {
        std::size_t n = std::min<std::size_t>(128, static_cast<std::size_t>(end - p));
        try {
            boost::iostreams::back_insert_device<std::string> sink(decoded);
            decoder.write(sink, p, static_cast<std::streamsize>(n));
        } catch (const std::exception&) {
            break;
        }
    }
    output.append(decoded.data(), decoded.size());
}

void H264OverRTPFilter::addSpropParameterSets(const std::string& value) {
    std::vector<std::pair<const char*, const char*>> tokens;
    if (!splitTokens(value.data(), value.data() + value.size(), tokens))
        return;
    try {
        for (const auto& token : tokens)
            appendParameterSet(token.first, token.second);
    } catch (const std::length_error&) {
        overflow();
    }
}

void H264OverRTPFilter::addSdp(const std::vector<SDP::SessionDescription>& descriptions) {
    if (descriptions.size() != 1)
        return;
    const SDP::SessionDescription& sd = descriptions.front();
    auto md = SDP::findMediaDescription(sd, SDP::VIDEO_MEDIA_DESCRIPTION);
    if (md == sd.mediaDescriptions.end() || !md->fields)
        return;
    const SDP::Attribute* fmtp = nullptr;
    for (const SDP::Attribute& a : md->fields->attributes)
        if (a.name == SDP::FMTP_ATTRIBUTE) {
            fmtp = &a;
            break;
        }
    if (!fmtp || !fmtp->value)
        return;
    static const char KEY[] = "sprop-parameter-sets=";
    std::size_t at = fmtp->value->find(KEY);
    if (at == std::string::npos)
        return;
    const char* p = fmtp->value->data() + at + sizeof(KEY) - 1;
    const char* end = fmtp->value->data() + fmtp->value->size();
    try {
        while (p != end && *p != ';') {
            const char* start = p;
            while (p != end && *p != ',' && *p != ';')
                ++p;
            if (p == start)
                break;
            appendParameterSet(start, p);
            if (p != end && *p == ',')
                ++p;
        }
    } catch (const std::length_error&) {
        overflow();
    }
}

void H264OverRTPFilter::overflow() {
    if (!overflowLogged) {
        overflowLogged = true;
        QRN8_LOG_ERROR(chainLogger()) << "H264OverRTPFilter output is overflowed: the stream is resynchronised";
    }
    notifyChain(outOfSyncInfo_);
}

ByteRange H264OverRTPFilter::process(ByteRange& payload) {
    std::size_t n = payload.size();
    if (n == 0 || payload.begin() == nullptr)
        return output.emptyAtRead();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(payload.begin());
    unsigned type = p[0] & 0x1F;
    try {
        switch (type) {
        case 9:
            break;
        case 24: {
            std::size_t offset = 1;
            while (n - offset >= 2) {
                std::size_t s = static_cast<std::size_t>(p[offset] << 8 | p[offset + 1]);
                offset += 2;
                if (s > n - offset)
                    break;
                output.appendStartCode();
                output.append(p + offset, s);
                offset += s;
            }
            break;
        }
        case 28:
        case 29: {
            std::size_t h = type == 28 ? 2 : 4;
            if (n < h)
                return output.emptyAtRead();
            unsigned char fu = p[1];
            if (fu & 0x80) {
                fragmentStarted = true;
                output.appendStartCode();
                unsigned char header = static_cast<unsigned char>((p[0] & 0xE0) | (fu & 0x1F));
                output.append(&header, 1);
            }
            if (!fragmentStarted) {
                payload = ByteRange(payload.end(), payload.end());
                return output.emptyAtRead();
            }
            output.append(p + h, n - h);
            // The end bit closes the unit: fragments after a lost start
            // fragment are dropped, not glued onto this one.
            if (fu & 0x40)
                fragmentStarted = false;
            break;
        }
        case 0:
            output.append(p, n);
            break;
        default:
            output.appendStartCode();
            output.append(p, n);
            break;
        }
    } catch (const std::length_error&) {
        output.discard();
        fragmentStarted = false;
        payload = ByteRange(payload.end(), payload.end());
        overflow();
        return output.emptyAtRead();
    }
    payload = ByteRange(payload.end(), payload.end());
    return output.unread();
}

void H264OverRTPFilter::consume(ByteRange rest) {
    output.consume(rest);
}

void H264OverRTPFilter::handleInfo(const boost::any& info) {
    if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info)) {
        output.discard();
        fragmentStarted = false;
    }
}

} // namespace Utility
} // namespace QRN8
