// The size line of one chunk of the HTTP/1.1 chunked coding as the client reads
// it: white space (the CR LF left from the previous chunk), hexadecimal digits
// that fit 32 bits, blanks, a chunk extension after ';' (skipped, as the
// synchronous client skips it), then CR LF, a lone LF or a lone CR.
#pragma once

#include "StringUtils.h"

namespace QRN8 {
namespace http {

enum class ChunkSizeLineResult { Complete, Incomplete, Invalid };

// On Complete, `lineEnd` stands after the line end. `size` holds the value of
// the digits read so far in every case. A CR that is the last byte available
// is not taken as a line end yet: its LF may be in the next read.
template <class Iterator>
ChunkSizeLineResult parseChunkSizeLine(Iterator begin, Iterator end, unsigned int& size, Iterator& lineEnd) {
    size = 0;
    Iterator it = begin;
    while (it != end && Utility::isSpace(*it))
        ++it;
    unsigned long long value = 0;
    int digits = 0;
    for (; it != end; ++it, ++digits) {
        const int digit = Utility::hexValue(*it);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<unsigned long long>(digit);
        if (value > 0xFFFFFFFFull)
            return ChunkSizeLineResult::Invalid;
        size = static_cast<unsigned int>(value);
    }
    if (it == end)
        return ChunkSizeLineResult::Incomplete;
    if (digits == 0)
        return ChunkSizeLineResult::Invalid;
    while (it != end && (*it == ' ' || *it == '\t'))
        ++it;
    if (it != end && *it == ';')
        while (it != end && *it != '\r' && *it != '\n')
            ++it;
    if (it == end)
        return ChunkSizeLineResult::Incomplete;
    if (*it == '\n') {
        lineEnd = ++it;
        return ChunkSizeLineResult::Complete;
    }
    if (*it != '\r')
        return ChunkSizeLineResult::Invalid;
    ++it;
    if (it == end)
        return ChunkSizeLineResult::Incomplete;
    if (*it == '\n')
        ++it;
    lineEnd = it;
    return ChunkSizeLineResult::Complete;
}

} // namespace http
} // namespace QRN8
