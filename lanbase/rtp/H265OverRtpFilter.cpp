#include "H265OverRtpFilter.h"

#include <limits>
#include <sstream>
#include <stdexcept>

#include <boost/iostreams/device/back_inserter.hpp>

#include "Base64.h"
#include "FilterInfo.h"
#include "H265FilterException.h"
#include "LoggerDaemon.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

namespace {

void readNalHeader(const unsigned char* p, H265OverRTPFilter::AU& au) {
    unsigned v = static_cast<unsigned>(p[0] << 8 | p[1]);
    au.forbiddenZeroBit = static_cast<std::uint8_t>(v >> 15);
    au.nalUnitType = static_cast<std::uint8_t>((v >> 9) & 0x3F);
    au.layerId = static_cast<std::uint8_t>((v >> 3) & 0x3F);
    au.temporalIdPlus1 = static_cast<std::uint8_t>(v & 0x07);
    if (au.forbiddenZeroBit)
        throw H265FilterException::StreamError(1, "");
    if (au.temporalIdPlus1 == 0)
        throw H265FilterException::StreamError(5, "");
}

// "sprop-max-don-diff=" digits, then one ";" or "," ending the text.
bool matchMaxDonDiff(const std::string& text, std::string& digits) {
    static const char KEY[] = "sprop-max-don-diff=";
    const std::size_t k = sizeof(KEY) - 1;
    if (text.size() < k + 2 || text.compare(0, k, KEY) != 0)
        return false;
    std::size_t i = k;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == k || i + 1 != text.size() || (text[i] != ';' && text[i] != ','))
        return false;
    digits.assign(text, k, i - k);
    return true;
}

} // namespace

H265OverRTPFilter::H265OverRTPFilter()
    : output(MAX_OUTPUT), outOfSync(false), maxDonDiff(0), fragmentInProgress(false), overflowLogged(false) {}

H265OverRTPFilter::~H265OverRTPFilter() = default;

void H265OverRTPFilter::error(const std::string& text) {
    if (!logCollapser)
        return;
    ILogger* logger = LoggerDetail::admit(logCollapser->logger(), LOG_LEVEL_ERROR);
    if (!logger)
        return;
    std::string line = logCollapser->registerLog(text, LOG_LEVEL_ERROR);
    if (!line.empty()) {
        QRN8_LOG_ERROR(logger) << line;
    }
}

// The stream waits for a key frame after a payload too short for its type.
ByteRange H265OverRTPFilter::tooShort(const char* text, std::size_t size) {
    std::ostringstream line;
    line << text << size;
    error(line.str());
    outOfSync = true;
    return output.emptyAtRead();
}

void H265OverRTPFilter::addSpropParameterSets(const std::string& value) {
    try {
        std::string digits;
        if (matchMaxDonDiff(value, digits)) {
            long long v = 0;
            for (char c : digits) {
                v = v * 10 + (c - '0');
                if (v > std::numeric_limits<std::int32_t>::max())
                    throw std::runtime_error("bad lexical cast: source type value could not be interpreted as target");
            }
            maxDonDiff = static_cast<std::int32_t>(v);
            return;
        }
        QRN8_LOG_INFO(chainLogger()) << "RTP SDP not contains sprop-max-don-diff.";
        std::vector<std::string> parts(1);
        for (char c : value) {
            if (c == ':' || c == ',')
                parts.emplace_back();
            else
                parts.back().push_back(c);
        }
        if (parts.size() != 2 && parts.size() != 3) {
            QRN8_LOG_ERROR(chainLogger()) << "SpropParameterSets doesn't include VPS, SPS and PPS.";
            return;
        }
        SpropParameters sets;
        Base64::Decoder decoder;
        for (const std::string& part : parts) {
            std::string decoded;
            boost::iostreams::back_insert_device<std::string> sink(decoded);
            decoder.write(sink, part.data(), static_cast<std::streamsize>(part.size()));
            sets.parameterSets.append(reinterpret_cast<const char*>(AnnexBOutput::START_CODE),
                                      sizeof(AnnexBOutput::START_CODE));
            sets.parameterSets += decoded;
        }
        notifyChain(boost::any(sets));
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(chainLogger()) << "Cannot parse sprop-max-don-diff from SDP: " << e.what();
    }
}

ByteRange H265OverRTPFilter::process(ByteRange& payload) {
    std::size_t n = payload.size();
    if (n == 0)
        return output.emptyAtRead();
    if (!logCollapser)
        logCollapser = std::make_shared<LoggerDeamon>(chainLogger(), 25, 0.9f);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(payload.begin());
    if (p == nullptr) {
        if (n >= 2) {
            payload = ByteRange(payload.end(), payload.end());
            error("Can't convert buffer to char");
        }
        return output.emptyAtRead();
    }
    if (outOfSync) {
        if (n > 2) {
            std::size_t k = 0;
            if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)
                k = 4;
            else if (p[0] == 0 && p[1] == 0 && p[2] == 1)
                k = 3;
            bool key = false;
            unsigned shown = 0;
            if (k < n) {
                unsigned type = (p[k] >> 1) & 0x3F;
                shown = type;
                if (type == 19 || type == 20 || type == 32 || type == 35 || type == 48) {
                    key = true;
                } else if (type == 49 && k + 2 < n) {
                    unsigned fu = p[k + 2];
                    unsigned fuType = fu & 0x3F;
                    shown = fuType;
                    key = (fu & 0x80) && !(fu & 0x40) && (fuType == 19 || fuType == 20);
                }
            }
            if (key) {
                QRN8_LOG_INFO(chainLogger()) << "Got keyframe (nalu type: " << shown << "). Stream will be restored.";
                outOfSync = false;
            }
            output.discard();
        }
        if (outOfSync) {
            payload = ByteRange(payload.end(), payload.end());
            return output.unread();
        }
    }
    if (n < 2) {
        return tooShort("Insufficient input size.", n);
    }
    unsigned type = (p[0] >> 1) & 0x3F;
    try {
        if (type == 49) {
            if (n < 4) {
                return tooShort("Insufficient input size: ", n);
            }
            unsigned offset = 2;
            accumulateBuffer(p, n, offset);
            payload = ByteRange(payload.end(), payload.end());
            if (currentFragment->endBit) {
                fragmentInProgress = false;
                return output.unread();
            }
            return output.emptyAtRead();
        }
        if (type == 48) {
            if (fragmentInProgress) {
                error("The aggregation packet was received before the fragmentation units did not end. The internal "
                      "buffer will be consumed.");
                fragmentInProgress = false;
            }
            if (n < 4) {
                return tooShort("Insufficient input size.", n);
            }
            unsigned offset = 2;
            trimBuffer(p, n, offset);
            payload = ByteRange(payload.end(), payload.end());
            return output.unread();
        }
        output.appendStartCode();
        output.append(p, n);
        payload = ByteRange(payload.end(), payload.end());
        return output.unread();
    } catch (const H265FilterException::StreamError& e) {
        error(e.what());
    } catch (const std::length_error&) {
        // A NAL unit that never ends: the stream waits for the next key frame.
        if (!overflowLogged) {
            overflowLogged = true;
            QRN8_LOG_ERROR(chainLogger()) << "H265OverRTPFilter output is overflowed: waiting for a key frame";
        }
        fragmentInProgress = false;
    }
    outOfSync = true;
    payload = ByteRange(payload.end(), payload.end());
    output.discard();
    return output.emptyAtRead();
}

void H265OverRTPFilter::accumulateBuffer(const unsigned char* p, std::size_t size, unsigned& offset) {
    // The record is reused while nobody else holds it: no allocation per packet.
    if (!currentFragment || currentFragment.use_count() != 1)
        currentFragment = std::make_shared<FU>();
    FU* fu = currentFragment.get();
    *fu = FU();
    readNalHeader(p, *fu);
    unsigned char h = p[2];
    fu->startBit = (h >> 7) & 1;
    fu->endBit = (h >> 6) & 1;
    fu->fuType = h & 0x3F;
    if (fu->startBit && fu->endBit)
        throw H265FilterException::StreamError(2, "");
    if (fu->startBit) {
        fragmentInProgress = true;
        output.discard();
        output.appendStartCode();
        unsigned header =
            static_cast<unsigned>(fu->fuType) << 9 | static_cast<unsigned>(fu->layerId) << 3 | fu->temporalIdPlus1;
        unsigned char bytes[2] = {static_cast<unsigned char>(header >> 8), static_cast<unsigned char>(header)};
        output.append(bytes, 2);
    }
    offset = maxDonDiff != 0 ? 5 : 3;
    if (offset < size)
        output.append(p + offset, size - offset);
}

void H265OverRTPFilter::trimBuffer(const unsigned char* p, std::size_t size, unsigned& offset) {
    output.discard();
    if (!currentAggregation || currentAggregation.use_count() != 1)
        currentAggregation = std::make_shared<AU>();
    readNalHeader(p, *currentAggregation);
    offset = 2;
    while (offset < size) {
        if (size - offset < 2)
            break;
        std::size_t s = static_cast<std::size_t>(p[offset] << 8 | p[offset + 1]);
        offset += 2;
        if (size - offset < s)
            break;
        // A unit shorter than its NAL header ends the packet.
        if (s < 2)
            break;
        readNalHeader(p + offset, *currentAggregation);
        output.appendStartCode();
        output.append(p + offset, s);
        offset += static_cast<unsigned>(s);
    }
}

void H265OverRTPFilter::consume(ByteRange rest) {
    output.consume(rest);
}

void H265OverRTPFilter::handleInfo(const boost::any& info) {
    if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info)) {
        QRN8_LOG_ERROR(chainLogger()) << "H265OverRTPFilter stream out of sync";
        output.discard();
        outOfSync = true;
    }
}

} // namespace Utility
} // namespace QRN8
