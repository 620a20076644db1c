#include "PSParserFilter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "AudioBufferSenders.h"
#include "DynamicStreamFilter.h"
#include "FilterInfo.h"
#include "H265Filter.h"
#include "LoggerHelper.h"
#include "MpegFilters.h"
#include "TimeStamp.h"
#include "VideoBufferSendingFilter.h"

namespace QRN8 {
namespace Utility {

namespace {

const char PS_PROCESS[] = "QRN8::Utility::PSParserFilter::process";
const std::uint64_t PTS_MODULO = std::uint64_t(1) << 33;

std::string hex(unsigned int byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte & 0xFFu);
    return text;
}

unsigned int be16(const unsigned char* p) {
    return (unsigned(p[0]) << 8) | p[1];
}

bool startCode(const unsigned char* p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

} // namespace

// RFC 4571 --------------------------------------------------------------------

RFC4571Filter::Range RFC4571Filter::process(Range& input) {
    if (input.size() < 2)
        return Range(input.begin(), input.begin());
    const std::size_t length = be16(reinterpret_cast<const unsigned char*>(input.begin()));
    if (input.size() < 2 + length)
        return Range(input.begin(), input.begin());
    const Range packet(input.begin() + 2, input.begin() + 2 + length);
    input = Range(packet.end(), input.end());
    return packet;
}

// Program stream parser ---------------------------------------------------------

PSParserFilter::PSParserFilter() = default;
PSParserFilter::~PSParserFilter() = default;

void PSParserFilter::setVideoStreamNum(unsigned int number) {
    videoId = static_cast<unsigned char>(0xE0 | (number & 0x0F));
    videoType = 0;
}
void PSParserFilter::setOnVideoStreamCodecFound(CodecFound callback) {
    onVideo = std::move(callback);
    videoType = 0;
}
void PSParserFilter::setOnAudioStreamCodecFound(CodecFound callback) {
    onAudio = std::move(callback);
    audioType = 0;
}
void PSParserFilter::setOnStreamCodecChanged(CodecChanged callback) {
    onChanged = std::move(callback);
}
void PSParserFilter::setOnAudioFrame(AudioFrame callback) {
    onAudioFrame = std::move(callback);
}
void PSParserFilter::setBaseTime(std::uint64_t time) {
    baseTime = time;
}
void PSParserFilter::setReversePlayback(bool on) {
    reverse = on;
}

void PSParserFilter::handleInfo(const boost::any& info) {
    if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr) {
        payloadLength = 0;
        state = START;
    }
}

void PSParserFilter::unexpected(unsigned char type) {
    state = RESYNC;
    QRN8_LOG_AS(chainLogger(), LOG_LEVEL_ERROR, PS_PROCESS) << " Unexpected block type 0x" << hex(type);
}

// d holds the whole map (size bytes). False when its lengths do not fit it.
bool PSParserFilter::parseMap(const unsigned char* d, std::size_t size) {
    const std::size_t infoLength = be16(d + 8);
    if (12 + infoLength > size)
        return false;
    std::size_t remaining = be16(d + 10 + infoLength);
    std::size_t pos = 12 + infoLength;
    if (remaining > size - pos)
        return false;
    while (remaining > 0 && pos + 4 <= size) {
        const unsigned char type = d[pos];
        const unsigned char id = d[pos + 1];
        const std::size_t entrySize = std::size_t(be16(d + pos + 2)) + 4;
        bool announce = false;
        auto known = streamTypes.find(id);
        if (known == streamTypes.end()) {
            streamTypes[id] = type;
            announce = true;
            const char* name = "unexpected";
            if (id == videoId && videoType == 0) {
                videoType = type;
                if (onVideo)
                    onVideo(static_cast<char>(type));
                name = "video";
            } else if (id == audioId && audioType == 0) {
                audioType = type;
                if (onAudio)
                    onAudio(static_cast<char>(type));
                name = "audio";
            }
            QRN8_LOG_AS(chainLogger(), LOG_LEVEL_DEBUG, PS_PROCESS)
                << " Found new " << name << " PS stream 0x" << hex(id) << " type 0x" << hex(type);
        } else if (known->second != type) {
            announce = true;
            QRN8_LOG_AS(chainLogger(), LOG_LEVEL_ERROR, PS_PROCESS)
                << " Type of PS stream 0x" << hex(id) << " changed from 0x" << hex(known->second) << " to 0x"
                << hex(type);
            known->second = type;
            if ((id == videoId || id == audioId) && onChanged)
                onChanged();
        }
        if (entrySize >= remaining)
            break;
        if (announce && entrySize > 6) {
            const std::size_t entryEnd = pos + entrySize;
            for (std::size_t at = pos + 4; at + 2 <= entryEnd;) {
                const std::size_t length = d[at + 1];
                if (at + 2 + length > entryEnd)
                    break;
                if (ILogger* log = LoggerDetail::admit(chainLogger(), LOG_LEVEL_DEBUG)) {
                    std::string bytes;
                    for (std::size_t i = 0; i < length; ++i)
                        bytes += hex(d[at + 2 + i]) + ".";
                    QRN8_LOG_AS(log, LOG_LEVEL_DEBUG, PS_PROCESS)
                        << "  attrubute 0x" << hex(d[at]) << " len: " << length << ": " << bytes;
                }
                at += 2 + length;
            }
        }
        pos += entrySize;
        remaining -= entrySize;
    }
    return true;
}

PSParserFilter::Range PSParserFilter::process(Range& input) {
    for (;;) {
        const auto* d = reinterpret_cast<const unsigned char*>(input.begin());
        const std::size_t size = input.size();
        const Range wait(input.begin(), input.begin());
        switch (state) {
        case START: {
            if (size <= 3)
                return wait;
            if (!startCode(d)) {
                unexpected(d[3]);
                break;
            }
            if (d[3] == 0xBA) {
                if (size < 14)
                    return wait;
                const std::size_t total = 14 + (d[13] & 7);
                if (size < total)
                    return wait;
                input = Range(input.begin() + total, input.end());
                state = AFTER_PACK;
            } else if (d[3] == videoId || d[3] == audioId || d[3] == 0xBD) {
                state = PES;
            } else {
                unexpected(d[3]);
            }
            break;
        }
        case AFTER_PACK: {
            if (size <= 6)
                return wait;
            if (!startCode(d)) {
                unexpected(d[3]);
            } else if (d[3] == 0xBB) {
                const std::size_t total = 6 + be16(d + 4);
                if (size < total)
                    return wait;
                input = Range(input.begin() + total, input.end());
                state = MAP;
            } else if (d[3] == 0xBC) {
                state = MAP;
            } else if (d[3] == videoId || d[3] == audioId) {
                state = PES;
            } else {
                unexpected(d[3]);
            }
            break;
        }
        case MAP: {
            if (size < 7)
                return wait;
            if (!startCode(d) || d[3] != 0xBC) {
                unexpected(d[3]);
                break;
            }
            const std::size_t total = 6 + be16(d + 4);
            if (total < 16) {
                unexpected(d[3]);
                break;
            }
            if (size < total)
                return wait;
            if (!parseMap(d, total)) {
                QRN8_LOG_AS(chainLogger(), LOG_LEVEL_ERROR, PS_PROCESS) << " Program stream map lengths exceed the map";
                state = RESYNC;
                break;
            }
            input = Range(input.begin() + total, input.end());
            state = PES;
            break;
        }
        case PES: {
            if (size < 5)
                return wait;
            if (!startCode(d) || !(d[3] == videoId || d[3] == audioId || d[3] == 0xBD)) {
                unexpected(d[3]);
                break;
            }
            if (size < 10 || 9 + std::size_t(d[8]) >= size)
                return wait;
            const unsigned int packetLength = be16(d + 4);
            const unsigned int headerLength = d[8];
            // A header longer than its packet means the stream is broken.
            if (packetLength < 3 + headerLength) {
                QRN8_LOG_AS(chainLogger(), LOG_LEVEL_ERROR, PS_PROCESS)
                    << " PES header of " << headerLength << " bytes does not fit a packet of " << packetLength;
                state = RESYNC;
                break;
            }
            if ((d[7] & 0x80) != 0 && headerLength >= 5) {
                const std::uint64_t pts = (std::uint64_t((d[9] >> 1) & 7) << 30) | (std::uint64_t(d[10]) << 22) |
                                          (std::uint64_t(d[11] >> 1) << 15) | (std::uint64_t(d[12]) << 7) |
                                          (d[13] >> 1);
                processTimestamp(pts, d[3] == videoId);
            }
            payloadLength = static_cast<std::uint16_t>(packetLength - 3 - headerLength);
            state = d[3] == videoId ? VIDEO : d[3] == audioId ? AUDIO : OTHER;
            input = Range(input.begin() + 9 + headerLength, input.end());
            break;
        }
        case VIDEO:
        case AUDIO:
        case OTHER: {
            if (size < payloadLength)
                return wait;
            const Range payload(input.begin(), input.begin() + payloadLength);
            input = Range(payload.end(), input.end());
            const int was = state;
            payloadLength = 0;
            state = START;
            if (was == VIDEO) {
                if (videoTiming.lastTime != 0) {
                    FilterInfo::SetTimeStamp stamp;
                    stamp.value = videoTiming.lastTime;
                    notifyChain(stamp);
                }
                return payload;
            }
            if (was == AUDIO && onAudioFrame)
                onAudioFrame(payload.begin(), static_cast<unsigned int>(payload.size()), audioTiming.lastTime);
            break;
        }
        default: {
            static const unsigned char PACK[4] = {0, 0, 1, 0xBA};
            const auto* found = std::search(d, d + size, PACK, PACK + 4);
            if (found == d + size) {
                payloadLength = 0;
                input = Range(input.end(), input.end());
                return input;
            }
            input = Range(reinterpret_cast<const char*>(found), input.end());
            state = START;
            break;
        }
        }
    }
}

void PSParserFilter::processTimestamp(std::uint64_t pts, bool video) {
    if (pts == 0)
        return;
    Timing& t = video ? videoTiming : audioTiming;
    // Time stamps are 33-bit: the step from the last one is taken modulo 2^33,
    // forward when below half the range.
    std::uint64_t unwrapped = pts;
    bool backwards = false;
    if (t.lastPts != 0) {
        const std::uint64_t step = (pts - t.lastPts) & (PTS_MODULO - 1);
        backwards = step >= PTS_MODULO / 2;
        unwrapped = backwards ? t.unwrapped - (PTS_MODULO - step) : t.unwrapped + step;
    }
    const std::uint64_t ms = unwrapped / 90;
    if (t.firstPts == 0)
        t.firstPts = ms;
    const std::uint64_t time = baseTime + ms - t.firstPts;
    if (!reverse && backwards) {
        if (video) {
            QRN8_LOG_AS(chainLogger(), LOG_LEVEL_ERROR, "QRN8::Utility::PSParserFilter::processTimestamp")
                << " Unexpected "
                << "video"
                << " pts was received: " << pts << "=(" << timestampToString(time) << "), when prev pts=" << t.lastPts
                << "=(" << timestampToString(t.previousTime) << ")";
        }
        return;
    }
    t.previousTime = t.lastTime;
    t.lastPts = pts;
    t.unwrapped = unwrapped;
    t.lastTime = time;
}

// Payload collector -----------------------------------------------------------

StreamOverPS::Range StreamOverPS::process(Range& input) {
    if (input.size() < 4)
        return Range(input.begin(), input.begin());
    // A payload that opens with a start code begins the next unit. A unit the
    // next links left unfinished is not handed out again before more data.
    if (input.front() == 0 && !buffer.empty() && !handedOut) {
        handedOut = true;
        return Range(buffer.data(), buffer.data() + buffer.size());
    }
    if (buffer.size() + input.size() > MAX_UNIT) {
        QRN8_LOG_AS(chainLogger(), LOG_LEVEL_WARNING, "QRN8::Utility::StreamOverPS::process")
            << " Access unit above " << MAX_UNIT << " bytes; " << buffer.size() + input.size()
            << " gathered bytes dropped";
        buffer.clear();
    } else {
        buffer.insert(buffer.end(), input.begin(), input.end());
    }
    handedOut = false;
    input = Range(input.end(), input.end());
    return input;
}

void StreamOverPS::consume(Range rest) {
    const char* first = buffer.data();
    if (rest.begin() >= first && rest.begin() <= first + buffer.size())
        buffer.erase(buffer.begin(), buffer.begin() + (rest.begin() - first));
}

// Chain builders ----------------------------------------------------------------

namespace {
template <class Sender> Sender* configured(Sender* sender, const SinkParams& sink, const char* codec) {
    sender->setSinkParams(sink);
    sender->codec(codec);
    return sender;
}
} // namespace

VideoBufferSendingFilter* updateVideoFilterForPSStrem(DynamicStreamFilter& chain, char streamType,
                                                      const SinkParams& sink, ILogger* logger) {
    const char* function = "QRN8::Utility::updateVideoFilterForPSStrem";
    switch (static_cast<unsigned char>(streamType)) {
    case 0x10:
        QRN8_LOG_AS(logger, LOG_LEVEL_DEBUG, function) << " Receiving MPEG4 video stream";
        chain.pushFilter<StreamOverPS>();
        chain.pushFilter<MPEG4PacketizingFilterBasic<0, FramePolicyDefault>>();
        return configured(chain.pushFilter<VideoBufferSendingFilter>(), sink, "MPEG4");
    case 0x1B:
        QRN8_LOG_AS(logger, LOG_LEVEL_DEBUG, function) << " Receiving H264 video stream";
        return configured(chain.pushFilter<H264Filter>(), sink, "H264");
    case 0x24:
        QRN8_LOG_AS(logger, LOG_LEVEL_DEBUG, function) << " Receiving H265 video stream";
        chain.pushFilter<StreamOverPS>();
        chain.pushFilter<H265Filter>();
        return configured(chain.pushFilter<VideoBufferSendingFilter>(), sink, "H265");
    default:
        QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, function) << " Unsupported stream ID = 0x" << hex(streamType);
        return nullptr;
    }
}

void updateAudioFilterForPSStrem(DynamicStreamFilter& chain, char streamType, const SinkParams& sink, ILogger* logger) {
    const char* function = "QRN8::Utility::updateAudioFilterForPSStrem";
    struct Row {
        unsigned char type;
        const char* codec;
        unsigned int encoding;
        unsigned int bitRate;
        const char* message;
    };
    static const Row rows[] = {{0x90, "G.711", MFF::AUDIO_G7XX_ENCODING_ALAW, 64000, " Receiving audio in G711a"},
                               {0x91, "G.711", MFF::AUDIO_G7XX_ENCODING_ULAW, 64000, " Receiving audio in G711u"},
                               {0x96, "G.726", MFF::AUDIO_G7XX_ENCODING_ALAW, 16000, " Receiving audio in G726a"}};
    for (const Row& row : rows) {
        if (row.type != static_cast<unsigned char>(streamType))
            continue;
        auto* sender = configured(chain.pushFilter<AudioBufferG7xxSendingFilter>(), sink, row.codec);
        sender->encoding(row.encoding).bitRate(row.bitRate);
        QRN8_LOG_AS(logger, LOG_LEVEL_DEBUG, function) << row.message;
        return;
    }
    QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, function) << " Unsupported audio stream codec type 0x" << hex(streamType);
}

} // namespace Utility
} // namespace QRN8
