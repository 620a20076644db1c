// A stream filter that decodes the chunked transfer coding one chunk per call,
// drops input it cannot resynchronise on, and hands the raw input on once no
// chunk has been decoded for longer than the time-out. A user derives from it
// and supplies the information sink (notifyInfo) and the logger.
#pragma once

#include <cstddef>
#include <vector>

#include <boost/any.hpp>
#include <boost/range/iterator_range.hpp>

#include "FilterTimeoutNotifyer.h"
#include "LanbaseExport.h"

namespace QRN8 {

struct ILogger;

namespace Utility {

class LANBASE_API ChunkedTransferEncodingFilter : public FilterTimeoutNotifyer {
public:
    typedef boost::iterator_range<const char*> Range;

    ChunkedTransferEncodingFilter();
    ChunkedTransferEncodingFilter(const ChunkedTransferEncodingFilter&) = delete;
    ChunkedTransferEncodingFilter& operator=(const ChunkedTransferEncodingFilter&) = delete;
    virtual ~ChunkedTransferEncodingFilter();

    // The logger of the filter's messages; null for none.
    virtual ILogger* getLogger() = 0;

    // Decodes at most one chunk from the front of input and advances it over
    // what was used. Returns every decoded byte not yet consumed, an empty
    // range when more input is needed, or input itself after a time-out. The
    // result stays valid until the next call of process, consume or handleInfo.
    Range process(Range& input);
    // Drops the decoded bytes before rest's begin.
    void consume(Range rest);
    // FilterInfo::StreamOutOfSync drops every decoded byte.
    void handleInfo(const boost::any& info);

private:
    void dropAll();

    std::vector<char> buffer_;
    std::size_t start_ = 0;
};

} // namespace Utility
} // namespace QRN8
