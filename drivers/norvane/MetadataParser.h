// The last link of the metadata track's chain: one whole analytics document per buffer (the RTP filter before it
// frames on the marker bit), optionally inside a tt:MetadataStream element. Every detector record of the document
// goes, in document order, to the record handler with the time stamp the chain announced last.
//
// Camera input never escapes the link: a document that does not read, nests too deep or has a record without
// "detectorId" is dropped from that point on; the records handed on before stay delivered.
#pragma once

#include <cstdint>
#include <string>

#include <boost/any.hpp>
#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include "DynamicStreamFilter.h"
#include "ILogger.h"

namespace Norvane {

// Real documents nest five levels; the tree reader recurses per level.
constexpr int MAX_METADATA_NESTING = 64;

// The envelope rule: what follows the first opening marker, up to the first closing marker after it (or the end).
// False, and result untouched, without an opening marker.
bool extractWrapped(const std::string& text, const std::string& opening, const std::string& closing,
                    std::string& result);

// True when no object or array of the JSON text nests deeper than the limit; strings are skipped.
bool nestingWithin(const std::string& json, int limit);

// A camera number: the whole text, blanks around allowed. Anything else, out of range included, throws
// ptree_bad_data. (The tree's own stream conversion would read "-1" as an unsigned 4294967295.)
template <class T> T readNumber(const std::string& text);
extern template int readNumber<int>(const std::string&);
extern template unsigned int readNumber<unsigned int>(const std::string&);
extern template std::uint64_t readNumber<std::uint64_t>(const std::string&);
extern template double readNumber<double>(const std::string&);

// The member's value read by readNumber; a missing member throws ptree_bad_path.
template <class T> T childNumber(const boost::property_tree::ptree& node, const char* name) {
    return readNumber<T>(node.get_child(boost::property_tree::ptree::path_type(name, '\0')).data());
}

class MetadataParser {
public:
    typedef QRN8::Utility::DynamicStreamFilter::Range Range;
    typedef boost::function<void(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp,
                                 const std::string& detectorId)>
        RecordHandler;

    MetadataParser(RecordHandler recordHandler, QRN8::ILogger* logger, bool fullDebugLogging);

    Range process(Range& input);
    void consume(Range) {}
    void handleInfo(const boost::any& info);

    void parseInput(Range input);
    std::uint64_t timeStamp() const { return timeStamp_; }

private:
    void dropDocument(const char* reason);

    RecordHandler recordHandler_;
    QRN8::ILogger* logger_;
    bool fullDebugLogging_;
    std::uint64_t timeStamp_ = 0;
    bool dropLogged_ = false;
};

} // namespace Norvane
