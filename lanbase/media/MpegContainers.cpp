#include "MpegContainers.h"

#include <algorithm>
#include <cstring>

#include "DynamicStreamFilter.h"
#include "FilterInfo.h"
#include "LoggerHelper.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

// Program stream ----------------------------------------------------------------

namespace {
const char PS_FUNCTION[] = "QRN8::Utility::MPEGPSFilter::process";
std::uint32_t word(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
} // namespace

MPEGPSFilter::MPEGPSFilter(ILogger* log) : logger(log) {}

void MPEGPSFilter::setVideoStreamNum(unsigned int number, DynamicStreamFilter& chain) {
    if (videoChains.count(number) != 0) {
        QRN8_LOG_AS(logger, LOG_LEVEL_WARNING, "QRN8::Utility::MPEGPSFilter::setVideoStreamNum")
            << "MPEGPSFilter: Video Stream-Filter pair already exists, overwriting.";
    }
    videoChains[number] = &chain;
}

void MPEGPSFilter::setAudioStreamNum(unsigned int number, DynamicStreamFilter& chain) {
    if (audioChains.count(number) != 0) {
        QRN8_LOG_AS(logger, LOG_LEVEL_WARNING, "QRN8::Utility::MPEGPSFilter::setAudioStreamNum")
            << "MPEGPSFilter: Audio Stream-Filter pair already exists, overwriting.";
    }
    audioChains[number] = &chain;
}

bool MPEGPSFilter::setStreamNumber(std::uint32_t code, unsigned int& number, StreamType& type) const {
    if ((code >> 8) != 1)
        return false;
    const unsigned int id = code & 0xFF;
    if ((id & 0xE0) == 0xC0) {
        type = AUDIO;
        number = id & 0x1F;
    } else if (id >= 0xE0) {
        type = VIDEO;
        number = id & 0x0F;
    } else {
        return false;
    }
    const auto& chains = type == AUDIO ? audioChains : videoChains;
    return chains.count(number) != 0;
}

void MPEGPSFilter::proceed(const Range& payload, unsigned int number, StreamType type) {
    if (payload.empty()) {
        QRN8_LOG_AS(logger, LOG_LEVEL_WARNING, PS_FUNCTION) << "MPEGPSFilter: empty result proceeded.";
        return;
    }
    const auto& chains = type == AUDIO ? audioChains : videoChains;
    auto found = chains.find(number);
    if (found == chains.end() || found->second == nullptr)
        return;
    Range data = payload;
    found->second->filter(data);
}

bool MPEGPSFilter::process(Range& buffer) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer.begin());
    const unsigned char* const end = reinterpret_cast<const unsigned char*>(buffer.end());
    buffer = Range(buffer.end(), buffer.end());
    state = 0;
    payloadLength = 0;
    if (end - p <= 6)
        return false;
    auto giveUp = [this] {
        payloadLength = 0;
        state = 0;
        return false;
    };
    while (end - p > 6) {
        const std::size_t left = static_cast<std::size_t>(end - p);
        switch (state) {
        case 0: {
            const std::uint32_t code = word(p);
            if (code == 0x000001BA)
                state = 1;
            else if (code == 0x000001BB)
                state = 2;
            else if (code == 0x000001BC)
                state = 3;
            else if (setStreamNumber(code, streamNumber, streamType))
                state = 4;
            else if ((code >> 8) == 1 && (p[2] & 1) != 0 && p[3] >= 0xC0)
                state = 5;
            else
                state = 8;
            break;
        }
        case 1: {
            if (left < 14)
                return giveUp();
            if ((p[4] & 0x80) != 0 || (p[4] & 0x44) != 0x44) {
                QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, PS_FUNCTION)
                    << "MPEGPSFilter: MPEGPS Pack Header (0x01BA) corrupted.";
                return giveUp();
            }
            const std::size_t header = 14 + (p[13] & 7);
            if (left <= header)
                return giveUp();
            p += header;
            state = 0;
            break;
        }
        case 2:
        case 3: {
            const std::size_t unit = 6 + ((std::size_t(p[4]) << 8) | p[5]);
            if (left <= unit)
                return giveUp();
            p += unit;
            state = 0;
            break;
        }
        case 4:
        case 5: {
            const std::size_t packetLength = (std::size_t(p[4]) << 8) | p[5];
            const unsigned char* body = p + 6;
            const std::size_t available = static_cast<std::size_t>(end - body);
            if (packetLength < 3 || available < packetLength || available < 3)
                return giveUp();
            const std::size_t headerData = body[2];
            if (3 + headerData > packetLength)
                return giveUp();
            p = body + 3 + headerData;
            payloadLength = static_cast<std::uint32_t>(packetLength - 3 - headerData);
            state = state == 4 ? 6 : 7;
            break;
        }
        case 6: {
            const Range payload(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(p) + payloadLength);
            proceed(payload, streamNumber, streamType);
            p += payloadLength;
            payloadLength = 0;
            state = 0;
            break;
        }
        case 7:
            p += payloadLength;
            payloadLength = 0;
            state = 0;
            break;
        case 8: {
            static const unsigned char PACK[] = {0, 0, 1, 0xBA};
            const unsigned char* found = std::search(p + 1, end, PACK, PACK + 4);
            if (found == end)
                return giveUp();
            p = found;
            state = 0;
            break;
        }
        default:
            return giveUp();
        }
    }
    // A payload that ends the buffer within its last six bytes.
    if (state == 6 && payloadLength <= static_cast<std::size_t>(end - p)) {
        const Range payload(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(p) + payloadLength);
        proceed(payload, streamNumber, streamType);
    }
    payloadLength = 0;
    state = 0;
    return true;
}

// Transport stream ----------------------------------------------------------------

namespace {
const char TS_FUNCTION[] = "QRN8::Utility::MPEG2TSParser::process";
typedef std::pair<const char*, const char*> MediaCodec;
const std::map<unsigned int, MediaCodec>& streamTypes() {
    static const std::map<unsigned int, MediaCodec> table = {
        {0x02, {"video", "MPV"}},
        {0x10, {"video", "MP4V-ES"}},
        {0x1B, {"video", "H264"}},
        {0x24, {"video", "H265"}},
    };
    return table;
}
bool strippedStreamId(unsigned int id) {
    return (id >= 0xC0 && id <= 0xCF) || (id >= 0xE0 && id <= 0xEF) || id == 0xBD || id == 0xFD;
}
// Sections are no longer than 1024 bytes.
constexpr int MAX_SECTION = 1024;
} // namespace

MPEG2TSParser::MPEG2TSParser() = default;
MPEG2TSParser::~MPEG2TSParser() = default;

const std::pair<const char*, const char*>* MPEG2TSParser::streamTypeOf(unsigned int streamType) {
    const auto& table = streamTypes();
    auto found = table.find(streamType);
    return found == table.end() ? nullptr : &found->second;
}

void MPEG2TSParser::setStreamSelectCallback(StreamSelect callback) {
    select = std::move(callback);
}

void MPEG2TSParser::dropPes() {
    pes.clear();
    pesBegin = 0;
    pesRemaining = -1;
    pesHeaderPending = false;
    pesActive = false;
    pesHeader.clear();
}

void MPEG2TSParser::handleInfo(const boost::any& info) {
    if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr)
        dropPes();
}

void MPEG2TSParser::consume(Range rest) {
    const char* base = pes.data();
    std::size_t taken = pes.size();
    if (rest.begin() >= base && rest.begin() <= base + pes.size())
        taken = static_cast<std::size_t>(rest.begin() - base);
    pes.erase(pes.begin(), pes.begin() + static_cast<std::ptrdiff_t>(taken));
    pesBegin -= std::min(pesBegin, taken);
}

MPEG2TSParser::Range MPEG2TSParser::endOfStream(Range& input) {
    // A TS packet cut by the end is no packet.
    input = Range(input.end(), input.end());
    if (pesActive && pesRemaining > 0)
        pes.resize(std::min(pesBegin, pes.size()));
    pesHeader.clear();
    pesHeaderPending = false;
    pesActive = false;
    pesRemaining = -1;
    pesBegin = 0;
    if (pes.empty())
        return input;
    return Range(pes.data(), pes.data() + pes.size());
}

MPEG2TSParser::Range MPEG2TSParser::process(Range& input) {
    const char* p = input.begin();
    const char* const e = input.end();
    while (static_cast<std::size_t>(e - p) >= PACKET) {
        if (static_cast<unsigned char>(*p) == 0x47) {
            const unsigned char* packet = reinterpret_cast<const unsigned char*>(p);
            p += PACKET;
            input = Range(p, e);
            const std::size_t n = processTSPacket(packet);
            if (n > 0 && n <= pes.size())
                return Range(pes.data(), pes.data() + n);
            continue;
        }
        QRN8_LOG_AS(chainLogger(), LOG_LEVEL_DEBUG, TS_FUNCTION) << "MPEGTS, out of sync.";
        const void* sync = std::memchr(p, 0x47, static_cast<std::size_t>(e - p));
        p = sync == nullptr ? e : static_cast<const char*>(sync);
        input = Range(p, e);
    }
    return Range(p, p);
}

std::size_t MPEG2TSParser::processTSPacket(const unsigned char* packet) {
    const unsigned char* const end = packet + PACKET;
    const bool unitStart = (packet[1] & 0x40) != 0;
    const int pid = ((packet[1] & 0x1F) << 8) | packet[2];
    const unsigned int control = (packet[3] >> 4) & 3;
    const unsigned char* payload = packet + 4;
    if (control == 0)
        return 0;
    if (control == 2 || control == 3) {
        const std::size_t length = packet[4];
        // The field must fit the packet; with a payload it leaves room for one.
        if (length > 183 || (control == 3 && length > 182))
            return 0;
        processAdaptationField(packet + 4, end, pid);
        if (control == 2)
            return 0;
        payload = packet + 5 + length;
    }
    if (payload >= end)
        return 0;
    if (pid == pesPid_)
        return processPESPacket(payload, end, unitStart);
    if (pid == pmtPid_ && pesPid_ == -1)
        processPMTPacket(payload, end, unitStart);
    else if (pid == 0 && pmtPid_ == -1)
        processPATPacket(payload, end, unitStart);
    return 0;
}

void MPEG2TSParser::processAdaptationField(const unsigned char* field, const unsigned char* packetEnd, int pid) {
    const std::size_t length = field[0];
    if (length <= 6 || field + 1 + length > packetEnd || (field[1] & 0x10) == 0)
        return;
    // Only the selected program's clock counts.
    if (pcrPid_ < 0 || pid != pcrPid_)
        return;
    const unsigned char* pcr = field + 2;
    const std::uint64_t base = (std::uint64_t(pcr[0]) << 25) | (std::uint64_t(pcr[1]) << 17) |
                               (std::uint64_t(pcr[2]) << 9) | (std::uint64_t(pcr[3]) << 1) | (pcr[4] >> 7);
    const std::uint64_t extension = (std::uint64_t(pcr[4] & 1) << 8) | pcr[5];
    lastPcr = (base * 300 + extension) / 27000;
    FilterInfo::SetTimeStamp stamp;
    // A position on the stream's own clock, not a date.
    stamp.value = lastPcr | TIMESTAMP_RELATIVE_FLAG;
    notifyChain(stamp);
}

bool MPEG2TSParser::addSectionData(const unsigned char* begin, const unsigned char* end, bool unitStart,
                                   std::vector<unsigned char>& section, int& sectionSize) {
    if (unitStart) {
        const unsigned int pointer = begin[0];
        if (pointer != 0) {
            QRN8_LOG_AS(chainLogger(), LOG_LEVEL_INFO, TS_FUNCTION)
                << "MPEGTS, encountered section with non-zero pointer field. This is not supported yet.";
        }
        section.clear();
        sectionSize = -1;
        if (static_cast<std::size_t>(end - begin) <= pointer + 1u)
            return false;
        begin += pointer + 1;
    } else if (section.empty()) {
        return false;
    }
    if (section.size() + static_cast<std::size_t>(end - begin) > 2 * MAX_SECTION) {
        section.clear();
        sectionSize = -1;
        return false;
    }
    section.insert(section.end(), begin, end);
    if (sectionSize == -1 && section.size() > 3) {
        sectionSize = (((section[1] & 0x0F) << 8) | section[2]) + 3;
        if (sectionSize > MAX_SECTION) {
            section.clear();
            sectionSize = -1;
            return false;
        }
    }
    if (sectionSize == -1 || section.size() < static_cast<std::size_t>(sectionSize))
        return false;
    section.resize(static_cast<std::size_t>(sectionSize));
    return true;
}

void MPEG2TSParser::processPATPacket(const unsigned char* begin, const unsigned char* end, bool unitStart) {
    if (!addSectionData(begin, end, unitStart, patSection, patSectionSize) || patSection[0] != 0)
        return;
    ILogger* log = chainLogger();
    QRN8_LOG_AS(log, LOG_LEVEL_DEBUG, TS_FUNCTION) << "MPEGTS, Got PAT of size: " << patSectionSize;
    const std::size_t size = patSection.size();
    for (std::size_t i = 8; size >= 4 && i + 4 <= size - 4; i += 4) {
        const unsigned int program = (patSection[i] << 8) | patSection[i + 1];
        const int pid = ((patSection[i + 2] & 0x1F) << 8) | patSection[i + 3];
        if (program == 0)
            continue;
        QRN8_LOG_AS(log, LOG_LEVEL_DEBUG, TS_FUNCTION)
            << "MPEGTS, program: num=" << program << ", PMT pid=" << pid;
        if (pmtPid_ == -1)
            pmtPid_ = pid;
        else if (pid != pmtPid_) {
            QRN8_LOG_AS(log, LOG_LEVEL_INFO, TS_FUNCTION)
                << "MPEGTS, more than one PMT table in stream. Current PMT pid = " << pmtPid_
                << ", while in the stream found pid = " << pid;
        }
    }
}

void MPEG2TSParser::processPMTPacket(const unsigned char* begin, const unsigned char* end, bool unitStart) {
    if (!addSectionData(begin, end, unitStart, pmtSection, pmtSectionSize) || pmtSection[0] != 2 ||
        pmtSection.size() < 16)
        return;
    ILogger* log = chainLogger();
    const std::vector<unsigned char>& s = pmtSection;
    const std::size_t size = s.size();
    const unsigned int program = (s[3] << 8) | s[4];
    const int pcrPid = ((s[8] & 0x1F) << 8) | s[9];
    const std::size_t programInfo = ((s[10] & 0x0F) << 8) | s[11];
    QRN8_LOG_AS(log, LOG_LEVEL_DEBUG, TS_FUNCTION)
        << "MPEGTS, Got PMT of size: " << size << ". program=" << program << ", pcrPID=" << pcrPid;
    const std::size_t entriesEnd = size - 4;
    std::size_t i = 12 + programInfo;
    int selected = -1;
    while (i + 5 <= entriesEnd) {
        const unsigned int type = s[i];
        const int pid = ((s[i + 1] & 0x1F) << 8) | s[i + 2];
        const std::size_t esInfo = ((s[i + 3] & 0x0F) << 8) | s[i + 4];
        QRN8_LOG_AS(log, LOG_LEVEL_DEBUG, TS_FUNCTION) << "MPEGTS, found PES: pid=" << pid << ", type=" << type;
        i += 5 + esInfo;
        if (i > entriesEnd)
            break;
        if (!select) {
            selected = pid;
            break;
        }
        if (const MediaCodec* row = streamTypeOf(type))
            if (select(row->first, row->second)) {
                selected = pid;
                break;
            }
    }
    if (selected == -1) {
        QRN8_LOG_AS(log, LOG_LEVEL_INFO, TS_FUNCTION) << "MPEGTS, no PES stream selected from PMT.";
        return;
    }
    pesPid_ = selected;
    pcrPid_ = pcrPid;
}

std::size_t MPEG2TSParser::processPESPacket(const unsigned char* begin, const unsigned char* end, bool unitStart) {
    std::size_t done = 0;
    if (unitStart) {
        // The packet before is complete now.
        if (!pes.empty())
            done = pes.size();
        pesHeader.clear();
        pesHeaderPending = true;
        pesActive = false;
        pesRemaining = -1;
    }
    if (pesHeaderPending) {
        // The header may run into the next packet.
        for (;;) {
            const std::size_t need = pesHeader.size() < 9 ? 9 : 9 + static_cast<unsigned char>(pesHeader[8]);
            if (pesHeader.size() >= need || begin == end)
                break;
            const std::size_t take = std::min(need - pesHeader.size(), static_cast<std::size_t>(end - begin));
            pesHeader.insert(pesHeader.end(), begin, begin + take);
            begin += take;
        }
        if (pesHeader.size() < 9 || pesHeader.size() < 9u + static_cast<unsigned char>(pesHeader[8]))
            return done;
        pesHeaderPending = false;
        const unsigned char* h = reinterpret_cast<const unsigned char*>(pesHeader.data());
        if (h[0] != 0 || h[1] != 0 || h[2] != 1)
            return done; // no PES packet starts here: dropped until the next one
        const long long packetLength = (h[4] << 8) | h[5];
        const long long headerLength = 9 + h[8];
        // Other streams than audio, video and private data keep their header.
        pesBegin = pes.size();
        if (!strippedStreamId(h[3]))
            pes.insert(pes.end(), pesHeader.begin(), pesHeader.end());
        pesRemaining = packetLength == 0 ? -1 : std::max(0LL, packetLength + 6 - headerLength);
        pesActive = true;
    }
    if (!pesActive)
        return done;
    std::size_t bytes = static_cast<std::size_t>(end - begin);
    if (pesRemaining >= 0)
        bytes = std::min<std::size_t>(bytes, static_cast<std::size_t>(pesRemaining));
    if (pes.size() + bytes > MAX_PES) {
        QRN8_LOG_AS(chainLogger(), LOG_LEVEL_WARNING, TS_FUNCTION)
            << "MPEGTS, PES packet beyond its size limit dropped.";
        notifyChain(FilterInfo::StreamOutOfSync());
        dropPes();
        return 0;
    }
    pes.insert(pes.end(), begin, begin + bytes);
    if (pesRemaining >= 0) {
        pesRemaining -= static_cast<long long>(bytes);
        if (pesRemaining == 0) {
            pesRemaining = -1;
            pesActive = false;
            if (done > 0) {
                QRN8_LOG_AS(chainLogger(), LOG_LEVEL_INFO, TS_FUNCTION)
                    << "MPEGTS, two consequential PES packets in single TS packet. The returned packet may be broken.";
            }
            return pes.size();
        }
    }
    return done;
}

} // namespace Utility
} // namespace QRN8
