/*
 * Feeds arbitrary bytes to the metadata parser and to the readers of CGI replies and storage
 * lists, and traps when a rule of theirs is broken. Both targets cut the input into small reads,
 * so that values split across read borders are exercised too. Where no rule is checked, the calls
 * are there to expose crashes and unexpected exceptions.
 */
#include "dynacolor/fuzz/FuzzTargets.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "dynacolor/CgiRequest.h"
#include "dynacolor/MetadataReader.h"
#include "dynacolor/StorageReaders.h"

namespace DynacolorFuzz {

namespace {

typedef boost::iterator_range<const char*> Range;

// The first byte sets the read size (1-64), the rest is the stream.
std::vector<Range> reads(const std::uint8_t* data, std::size_t size) {
    std::vector<Range> out;
    if (size == 0)
        return out;
    // A first byte of 65 gives reads of 2, so five further bytes arrive as 2, 2 and 1. The ranges
    // point into data and must not outlive it.
    const std::size_t step = data[0] % 64 + 1;
    const char* p = reinterpret_cast<const char*>(data) + 1;
    const char* end = reinterpret_cast<const char*>(data) + size;
    for (; p != end; p += std::min<std::size_t>(step, static_cast<std::size_t>(end - p)))
        out.emplace_back(p, p + std::min<std::size_t>(step, static_cast<std::size_t>(end - p)));
    return out;
}

} // namespace

void motion(const std::uint8_t* data, std::size_t size) {
    Dynacolor::MetadataParser parser;
    for (const Range& read : reads(data, size)) {
        // The parser must consume each read completely and may hold back no more than
        // MAX_HELD_DIGITS.
        const Range rest = parser.process(read);
        if (!rest.empty() || parser.held().size() > Dynacolor::MetadataParser::MAX_HELD_DIGITS)
            __builtin_trap();
    }
    // The parity of the input size picks the way to finish, so both get exercised; either must
    // leave nothing held.
    if (size % 2)
        parser.endOfStream();
    else
        parser.discardHeld();
    if (!parser.held().empty())
        __builtin_trap();
}

void cgiLists(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::vector<char> bytes(body.begin(), body.end());
    // The keys the channels look for, each with its class.
    static const std::pair<const char*, Dynacolor::ValueClass> keys[] = {
        {"Network.RTSP.Port=", Dynacolor::ValueClass::Digits},
        {"MaxFPS=", Dynacolor::ValueClass::Digits},
        {"ImageSource.I0.Video.DetectedType=", Dynacolor::ValueClass::LineEnd},
        {"Brand.ProdShortName=", Dynacolor::ValueClass::LineEnd},
        {"=", Dynacolor::ValueClass::Word}};
    // The string and vector overloads must agree on the same bytes.
    for (const auto& key : keys)
        if (Dynacolor::findValue(body, key.first, key.second) != Dynacolor::findValue(bytes, key.first, key.second))
            __builtin_trap();
    std::int32_t zone = 0;
    try {
        // out_of_range is an accepted outcome and leaves the zone at 0; another exception type
        // would escape and end the run.
        zone = Dynacolor::readTimeZone(body).value_or(0);
    } catch (const std::out_of_range&) {
    }
    // A storage list in reads: what a read leaves comes again in front of the next, as the body reader keeps it.
    Dynacolor::RecordsReader list;
    std::string leftover;
    for (const Range& read : reads(data, size)) {
        // Must stay alive until leftover is assigned, since the returned range may point into it.
        const std::string pending = leftover + std::string(read.begin(), read.end());
        const Range left = list.process(Range(pending.data(), pending.data() + pending.size()));
        leftover.assign(left.begin(), left.end());
    }
    for (const auto& entry : list.entries()) {
        Dynacolor::isPlainFileName(entry.first);
        if (const boost::optional<Dynacolor::Record> record = Dynacolor::makeRecord(entry.first, entry.second, zone))
            Dynacolor::overlaps(*record, record->begin, record->end);
    }
}

} // namespace DynacolorFuzz
