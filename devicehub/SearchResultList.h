// The results one search has reported: a repeated report is dropped, and a
// device whose 17-character MAC address was seen before replaces its old entry.
// A repeat is a report equal in the nine values and in everything else a row
// shows (serial number, activation, network parameters), so a device that
// changes only its activation state still reaches the host.
// The list keeps report order; two indexes find an equal entry and an entry of
// the same MAC address without scanning it.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "SearchResults.h"

namespace QRN8 {
namespace MMD {

class SearchResultList {
public:
    // True when the result is new or changed (then stored); false for a repeat.
    bool add(const GDRV::IIpDeviceSearchResult& result);
    void clear();

    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        IpDeviceSearchResult values;
        // The extended values a row shows, in one comparable text; empty when the result offers none.
        std::string shown;
    };
    typedef std::list<Entry>::iterator Position;

    void forget(Position position);

    std::list<Entry> entries_;
    // Hash of all stored values -> entries with that hash.
    std::unordered_multimap<std::size_t, Position> byValues_;
    // Only 17-character MAC addresses identify a device; at most one entry each.
    std::unordered_map<std::string, Position> byMac_;
};

} // namespace MMD
} // namespace QRN8
