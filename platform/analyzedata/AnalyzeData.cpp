#include "AnalyzeData.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <deque>
#include <vector>

#include "NvrWorld.h"

namespace {

using Bytes = std::vector<unsigned char>;

const unsigned char PACK = 0xBA;
const unsigned char PROGRAM_END = 0xB9;
const std::size_t PES_PREFIX = 6;
const std::size_t MAX_PES_PAYLOAD = 65535 - 3 - 5;
const std::int64_t PTS_HZ = 90000;
const std::int64_t DEFAULT_STEP = 3600; // 25 frames per second until two PTS tell otherwise
const Bytes DEFAULT_PACK = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};

// One access unit of the video, cut from the elementary stream.
struct Unit {
    Bytes es;
    bool key = false;
    bool stamped = false;
    std::int64_t pts = 0;
    std::uint32_t frameRate = 0;
};

struct Ready {
    Bytes bytes; // a pack header and the unit in PES packets
    std::int32_t type = HIKANA_PACKET_VIDEO_OTHER;
    std::uint32_t frameRate = 0;
    std::int64_t pts = 0;
};

// One analysis. The program stream is walked unit by unit; the video bytes
// gather in `es`, where access units are found by their first NAL; each unit
// gets the PTS of the PES in which it begins, and units between two PTS are
// spread evenly over the step.
struct Stream {
    std::size_t capacity = 0;
    std::int64_t originMs = 0;
    bool failed = false;

    Bytes ps; // program-stream bytes not yet walked whole
    Bytes pack = DEFAULT_PACK;
    Bytes es;             // video bytes from the start of the unit being gathered
    std::size_t scan = 0; // es offset up to which start codes were looked for
    bool unitHasSlice = false;
    bool unitKey = false;
    bool unitStamped = false;
    std::int64_t unitPts = 0;
    std::deque<std::pair<std::size_t, std::int64_t>> marks; // es offset of a PES payload with its PTS

    std::deque<Unit> waiting; // cut, waiting for the next PTS
    bool known = false;       // a PTS was seen: lastPts, lastStep hold
    std::int64_t lastPts = 0;
    std::int64_t lastStep = DEFAULT_STEP;

    std::deque<Ready> ready;
    Ready current; // the packet last handed out; its bytes live until the next call

    std::size_t held() const {
        std::size_t n = ps.size() + es.size();
        for (const Unit& u : waiting)
            n += u.es.size();
        return n;
    }
};

std::uint32_t rateOf(std::int64_t step) {
    return step > 0 ? static_cast<std::uint32_t>((PTS_HZ + step / 2) / step) : 0;
}

void appendPes(Bytes& out, const unsigned char* data, std::size_t size, bool first, std::int64_t pts) {
    const std::size_t headerData = first ? 5 : 0;
    const std::size_t length = 3 + headerData + size;
    const unsigned char head[] = {0x00,
                                  0x00,
                                  0x01,
                                  0xE0,
                                  static_cast<unsigned char>(length >> 8),
                                  static_cast<unsigned char>(length & 0xFF),
                                  0x81,
                                  static_cast<unsigned char>(first ? 0x80 : 0x00),
                                  static_cast<unsigned char>(headerData)};
    out.insert(out.end(), head, head + sizeof head);
    if (first) {
        out.push_back(static_cast<unsigned char>(0x21 | ((pts >> 29) & 0x0E)));
        out.push_back(static_cast<unsigned char>(pts >> 22));
        out.push_back(static_cast<unsigned char>(0x01 | ((pts >> 14) & 0xFE)));
        out.push_back(static_cast<unsigned char>(pts >> 7));
        out.push_back(static_cast<unsigned char>(0x01 | ((pts << 1) & 0xFE)));
    }
    out.insert(out.end(), data, data + size);
}

void emit(Stream& s, Unit& unit) {
    Ready r;
    r.bytes = s.pack;
    std::size_t at = 0;
    do {
        const std::size_t part = std::min(MAX_PES_PAYLOAD, unit.es.size() - at);
        appendPes(r.bytes, unit.es.data() + at, part, at == 0, unit.pts);
        at += part;
    } while (at < unit.es.size());
    r.type = unit.key ? HIKANA_PACKET_VIDEO_KEY : HIKANA_PACKET_VIDEO_OTHER;
    r.frameRate = unit.frameRate;
    r.pts = unit.pts;
    s.ready.push_back(std::move(r));
}

std::size_t nextStamped(const Stream& s, std::size_t from) {
    for (std::size_t i = from; i < s.waiting.size(); ++i)
        if (s.waiting[i].stamped)
            return i;
    return SIZE_MAX;
}

void emitFront(Stream& s, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        emit(s, s.waiting[i]);
    s.waiting.erase(s.waiting.begin(), s.waiting.begin() + static_cast<std::ptrdiff_t>(count));
}

// Hands out the units whose time is known: a unit with a PTS once the step to
// the one before it is known (for the first, the step to the next PTS), the
// units between them spread over that step; at the end, all of them.
void release(Stream& s, bool end) {
    for (;;) {
        const std::size_t first = nextStamped(s, 0);
        if (first == SIZE_MAX)
            break;
        const std::int64_t pts = s.waiting[first].pts;
        if (!s.known) {
            // The next PTS: of a unit cut, else of the one being gathered.
            std::size_t second = nextStamped(s, first + 1);
            std::int64_t secondPts = second != SIZE_MAX ? s.waiting[second].pts : s.unitPts;
            if (second == SIZE_MAX && s.unitStamped)
                second = s.waiting.size();
            if (second == SIZE_MAX && !end)
                break;
            if (second != SIZE_MAX && secondPts > pts)
                s.lastStep = (secondPts - pts) / static_cast<std::int64_t>(second - first);
            for (std::size_t i = 0; i < first; ++i)
                s.waiting[i].pts = pts - s.lastStep * static_cast<std::int64_t>(first - i);
        } else {
            if (pts > s.lastPts)
                s.lastStep = (pts - s.lastPts) / static_cast<std::int64_t>(first + 1);
            for (std::size_t i = 0; i < first; ++i)
                s.waiting[i].pts = s.lastPts + s.lastStep * static_cast<std::int64_t>(i + 1);
        }
        for (std::size_t i = 0; i <= first; ++i)
            s.waiting[i].frameRate = rateOf(s.lastStep);
        s.known = true;
        s.lastPts = pts;
        emitFront(s, first + 1);
    }
    if (end) {
        for (Unit& u : s.waiting) {
            s.lastPts += s.known ? s.lastStep : 0;
            s.known = true;
            u.pts = s.lastPts;
            u.frameRate = rateOf(s.lastStep);
        }
        emitFront(s, s.waiting.size());
    }
}

// Closes the unit being gathered at es offset `end`.
void cutUnit(Stream& s, std::size_t end) {
    if (end > 0 && s.unitHasSlice) {
        Unit u;
        u.es.assign(s.es.begin(), s.es.begin() + static_cast<std::ptrdiff_t>(end));
        u.key = s.unitKey;
        u.stamped = s.unitStamped;
        u.pts = s.unitPts;
        s.waiting.push_back(std::move(u));
    }
    s.es.erase(s.es.begin(), s.es.begin() + static_cast<std::ptrdiff_t>(end));
    s.scan -= end;
    for (auto& mark : s.marks)
        mark.first = mark.first >= end ? mark.first - end : 0;
    s.unitHasSlice = false;
    s.unitKey = false;
    s.unitStamped = false;
}

// A PTS belongs to the first unit that begins in its PES.
void stampFrom(Stream& s, std::size_t startCode) {
    while (!s.marks.empty() && s.marks.front().first <= startCode) {
        if (!s.unitStamped) {
            s.unitStamped = true;
            s.unitPts = s.marks.front().second;
        }
        s.marks.pop_front();
    }
}

// Looks for NAL start codes in the gathered video bytes; at the end, closes the last unit.
void scanUnits(Stream& s, bool end) {
    for (;;) {
        std::size_t i = s.scan;
        while (i + 4 < s.es.size() && !(s.es[i] == 0 && s.es[i + 1] == 0 && s.es[i + 2] == 1))
            ++i;
        if (i + 4 >= s.es.size()) {
            s.scan = s.es.size() >= 4 ? std::max(s.scan, s.es.size() - 4) : s.scan;
            break;
        }
        const unsigned type = s.es[i + 3] & 0x1F;
        const bool slice = type == 1 || type == 5;
        const bool opensUnit = (type >= 6 && type <= 9) || (type >= 14 && type <= 18) ||
                               (slice && (s.es[i + 4] & 0x80) != 0); // first_mb_in_slice is 0
        if (s.unitHasSlice && opensUnit) {
            const std::size_t begin = i > 0 && s.es[i - 1] == 0 ? i - 1 : i;
            cutUnit(s, begin);
            i -= begin;
        }
        if (!s.unitHasSlice && !s.unitStamped)
            stampFrom(s, i);
        if (slice)
            s.unitHasSlice = true;
        if (type == 5)
            s.unitKey = true;
        s.scan = i + 3;
    }
    if (end) {
        cutUnit(s, s.es.size());
        s.marks.clear();
        s.scan = 0;
    }
    release(s, end);
}

std::int64_t readPts(const unsigned char* t) {
    return (static_cast<std::int64_t>(t[0] & 0x0E) << 29) | (static_cast<std::int64_t>(t[1]) << 22) |
           (static_cast<std::int64_t>(t[2] & 0xFE) << 14) | (static_cast<std::int64_t>(t[3]) << 7) | (t[4] >> 1);
}

// Walks the whole units of ps; false when the bytes are no program stream.
bool walk(Stream& s) {
    const Bytes& p = s.ps;
    std::size_t at = 0;
    bool ok = true;
    for (;;) {
        if (p.size() - at < 4)
            break;
        if (p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1 || p[at + 3] < PROGRAM_END) {
            ok = false;
            break;
        }
        const unsigned char code = p[at + 3];
        std::size_t length = 4;
        if (code == PACK) {
            if (p.size() - at < 14)
                break;
            // MPEG-2 packs carry stuffing; MPEG-1 packs are 12 bytes.
            length = (p[at + 4] & 0xC0) == 0x40 ? 14u + (p[at + 13] & 7) : 12u;
        } else if (code != PROGRAM_END) {
            if (p.size() - at < PES_PREFIX)
                break;
            length = PES_PREFIX + (static_cast<std::size_t>(p[at + 4]) << 8 | p[at + 5]);
        }
        if (p.size() - at < length)
            break;
        if (code == PACK) {
            s.pack.assign(p.begin() + static_cast<std::ptrdiff_t>(at),
                          p.begin() + static_cast<std::ptrdiff_t>(at + length));
        } else if (code == PROGRAM_END) {
            scanUnits(s, true);
        } else if (code >= 0xE0 && code <= 0xEF && length >= 9 && (p[at + 6] & 0xC0) == 0x80) {
            const std::size_t headerEnd = 9u + p[at + 8];
            if (headerEnd > length) {
                ok = false;
                break;
            }
            if ((p[at + 7] & 0x80) && p[at + 8] >= 5)
                s.marks.emplace_back(s.es.size(), readPts(&p[at + 9]));
            s.es.insert(s.es.end(), p.begin() + static_cast<std::ptrdiff_t>(at + headerEnd),
                        p.begin() + static_cast<std::ptrdiff_t>(at + length));
        }
        at += length;
    }
    s.ps.erase(s.ps.begin(), s.ps.begin() + static_cast<std::ptrdiff_t>(at));
    if (ok)
        scanUnits(s, false);
    return ok;
}

void calendar(std::int64_t ms, _PACKET_INFO_EX& out) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    out.millisecond = static_cast<std::int32_t>(ms % 1000);
}

} // namespace

extern "C" {

void* HIKANA_CreateStreamEx(unsigned int bufferSize, const unsigned char* header, unsigned int headerSize) {
    if (!header || headerSize < 4 || header[0] != 0 || header[1] != 0 || header[2] != 1 || header[3] != PACK)
        return nullptr;
    auto* stream = new Stream;
    stream->capacity = bufferSize;
    try {
        stream->originMs = NvrWorld::originOf(NvrWorld::read());
    } catch (const NvrWorld::Error&) {
        stream->originMs = NvrWorld::originOf(Json::Value());
    }
    return stream;
}

int HIKANA_InputData(void* handle, const unsigned char* data, unsigned int size) {
    auto* s = static_cast<Stream*>(handle);
    if (!s || s->failed || (!data && size))
        return 0;
    if (s->held() + size > s->capacity) {
        s->failed = true;
        return 0;
    }
    s->ps.insert(s->ps.end(), data, data + size);
    if (!walk(*s)) {
        s->failed = true;
        return 0;
    }
    return 1;
}

int HIKANA_GetOnePacketEx(void* handle, _PACKET_INFO_EX* packet) {
    auto* s = static_cast<Stream*>(handle);
    if (!s || !packet)
        return -1;
    if (s->ready.empty())
        return 1;
    s->current = std::move(s->ready.front());
    s->ready.pop_front();
    *packet = _PACKET_INFO_EX{};
    calendar(s->originMs + s->current.pts * 1000 / PTS_HZ, *packet);
    packet->frameRate = s->current.frameRate;
    packet->packetType = s->current.type;
    packet->packetSize = static_cast<std::uint32_t>(s->current.bytes.size());
    packet->packetBuffer = s->current.bytes.data();
    return 0;
}

int HIKANA_ClearBuffer(void* handle) {
    auto* s = static_cast<Stream*>(handle);
    if (!s)
        return 0;
    const std::size_t capacity = s->capacity;
    const std::int64_t origin = s->originMs;
    *s = Stream{};
    s->capacity = capacity;
    s->originMs = origin;
    return 1;
}

int HIKANA_Destroy(void* handle) {
    delete static_cast<Stream*>(handle);
    return handle ? 1 : 0;
}

} // extern "C"
