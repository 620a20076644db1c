// The small texts of the driver repository that describe a device type's video
// settings, and the two texts read from parameter values: the TV-system
// description, the codec description, the stream restriction, the frame-skip
// table, a TV-dependent value and the TV-system name of a standard.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

namespace QRN8 {
struct ILogger;
} // namespace QRN8

namespace Dynacolor {

struct TVSystemExposure {
    std::string name;
    boost::optional<bool> flag; // set when the ":" flag was written
};

struct TVSystemEntry {
    std::vector<std::pair<std::string, int>> standards;
    std::vector<TVSystemExposure> exposures;
};

// The entries read from the start of the text up to the last complete one; empty when the first does not read.
std::vector<TVSystemEntry> readTVSystemDescription(const std::string& text);

struct CodecDescription {
    std::vector<std::string> codecs;
    std::vector<std::vector<std::string>> codecSets;
};
// Both lists empty when the whole text does not match.
CodecDescription readCodecDescription(const std::string& text);

struct Restriction {
    std::string firstCodec, firstResolution, secondCodec, secondResolution;
};
// The first place in the text where the restriction pattern matches.
boost::optional<Restriction> findRestriction(const std::string& text);

// Frames per second to frame skip; the first pair of a rate wins. Empty when the whole text does not match.
std::map<int, int> readFrameSkipTable(const std::string& text);

// The PAL or NTSC part of a value such as "25/30" for a standard that begins with "pal" or "ntsc"; empty
// for a value that does not match, and with an ERROR line for any other standard.
std::string getSubStringFromTVStandard(const std::string& value, const std::string& standard, QRN8::ILogger* logger);
// The letters before the first "_" of a "tvStandard" value ("ntsc" of ntsc_30); empty when it has no such form.
std::string getTVSystemName(const std::string& standard);

} // namespace Dynacolor
