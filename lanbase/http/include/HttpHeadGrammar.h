// The status line and the header block of an HTTP or RTSP response held in
// memory. The parsers move first past what they consumed.
#pragma once

#include <string>
#include <utility>

#include <boost/optional.hpp>

#include "HttpMessages.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

struct LANBASE_API StatusLine {
    std::string protocol;
    int versionMajor = 0;
    int versionMinor = 0;
    int code = 0;
    boost::optional<std::string> reason;
};

// Just past the empty line that ends a header block: an LF, any CRs, an LF.
// {begin, false} when [begin, end) holds none.
template <class Iterator> std::pair<Iterator, bool> findHeaderBlockEnd(Iterator begin, Iterator end) {
    for (Iterator i = begin; i != end; ++i) {
        if (*i != '\n')
            continue;
        Iterator j = i;
        ++j;
        while (j != end && *j == '\r')
            ++j;
        if (j == end)
            break;
        if (*j == '\n')
            return std::make_pair(++j, true);
    }
    return std::make_pair(begin, false);
}

// Provided for const char* iterators.
template <class Iterator> LANBASE_API bool parseStatusLine(Iterator& first, Iterator last, StatusLine& line);

// Header lines up to and including the empty line; "name: value" or the
// lenient "name=value".
template <class Iterator>
LANBASE_API bool parseHeaders(Iterator& first, Iterator last, http::HttpHeaders::Map& headers);

// The same with ":" as the only separator.
LANBASE_API bool parseHeadersStrictly(const char*& first, const char* last, http::HttpHeaders::Map& headers);

extern template LANBASE_API bool parseStatusLine<const char*>(const char*& first, const char* last, StatusLine& line);
extern template LANBASE_API bool parseHeaders<const char*>(const char*& first, const char* last,
                                                           http::HttpHeaders::Map& headers);

} // namespace Utility
} // namespace QRN8
