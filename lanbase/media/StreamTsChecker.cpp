#include "StreamTsChecker.h"

#include "FilterInfo.h"
#include "LoggerHelper.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

void StreamTsChecker::setConfig(unsigned int size, bool smallest, bool log) {
    maxSize = size;
    evictSmallest = smallest;
    trackLog = log;
}

void StreamTsChecker::handleInfo(const boost::any& info) {
    if (const auto* t = boost::any_cast<FilterInfo::SetTimeStamp>(&info)) {
        timeStamp = t->value;
        haveTimeStamp = true;
    }
}

bool StreamTsChecker::update() {
    if (!seen.empty() && seen.size() >= maxSize)
        seen.erase(evictSmallest ? seen.begin() : std::prev(seen.end()));
    return seen.insert(timeStamp).second;
}

StreamTsChecker::Range StreamTsChecker::process(Range& input) {
    const bool announced = haveTimeStamp;
    haveTimeStamp = false;
    if (announced && update())
        return input;
    if (announced && isTrackLog()) {
        QRN8_LOG_AS(chainLogger(), LOG_LEVEL_ERROR, "QRN8::Utility::StreamTsChecker::process")
            << " "
            << "TRACE: "
            << "Skip frame " << timestampToString(timeStamp) << " as duplicated";
    }
    input = Range(input.end(), input.end());
    return input;
}

} // namespace Utility
} // namespace QRN8
