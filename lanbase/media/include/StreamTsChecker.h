// Passes each frame whose time stamp it has not seen recently; frames with a
// repeated time stamp, or announced without one, are dropped.
#pragma once

#include <cstdint>
#include <set>

#include <boost/any.hpp>
#include <boost/range/iterator_range.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API StreamTsChecker {
public:
    typedef boost::iterator_range<const char*> Range;

    StreamTsChecker() = default;
    virtual ~StreamTsChecker() = default;

    // maxSize time stamps are kept; when full, the smallest (or the largest)
    // makes room for the next one.
    void setConfig(unsigned int maxSize, bool evictSmallest, bool trackLog);
    void handleInfo(const boost::any& info);
    Range process(Range& input);
    void consume(Range) {}

    virtual void notifyChain(const boost::any& info) = 0;
    virtual ILogger* chainLogger() = 0;

private:
    bool isTrackLog() const { return trackLog; }
    bool update();

    std::set<std::uint64_t> seen;
    std::uint32_t maxSize = 12000;
    bool evictSmallest = true;
    std::uint64_t timeStamp = 0;
    bool haveTimeStamp = false;
    bool trackLog = false;
};

} // namespace Utility
} // namespace QRN8
