#include <algorithm>

#include "AsyncHttpSteps.h"

namespace QRN8 {
namespace http {

HeadReadMatch::result_type HeadReadMatch::operator()(BufferIterator begin, BufferIterator end) const {
    bool armed = false;
    BufferIterator lineFeed = begin;
    for (BufferIterator it = begin; it != end; ++it) {
        const char c = *it;
        if (armed) {
            if (c == '\n')
                return result_type(it + 1, true);
            if (c == '\r')
                continue;
            armed = false;
        }
        if (c == '\n') {
            armed = true;
            lineFeed = it;
        }
    }
    // An armed match resumes at its LF, so CRs that came in this read still count.
    return result_type(armed ? lineFeed : end, false);
}

ChunkReadMatch::ChunkReadMatch(unsigned int& chunkSize, unsigned int& headerSize)
    : chunkSize_(&chunkSize), headerSize_(&headerSize), maxChunkSize_(0xFFFFFFFFu), capped_(false) {
    chunkSize = 0;
    headerSize = 0;
}

ChunkReadMatch::ChunkReadMatch(unsigned int& chunkSize, unsigned int& headerSize, unsigned int maxChunkSize)
    : chunkSize_(&chunkSize), headerSize_(&headerSize), maxChunkSize_(maxChunkSize), capped_(true) {
    chunkSize = 0;
    headerSize = 0;
}

ChunkReadMatch::result_type ChunkReadMatch::operator()(BufferIterator begin, BufferIterator end) const {
    if (begin == end)
        return result_type(begin, false);
    BufferIterator position = begin;
    if (*headerSize_ == 0) {
        BufferIterator lineEnd = begin;
        const ChunkSizeLineResult parsed = parseChunkSizeLine(begin, end, *chunkSize_, lineEnd);
        if (parsed != ChunkSizeLineResult::Complete) {
            // With a cap, what can never become a size line ends the read now.
            if (capped_ &&
                (parsed == ChunkSizeLineResult::Invalid || static_cast<std::size_t>(end - begin) > MAX_CHUNK_SIZE_LINE))
                return result_type(begin, true);
            return result_type(begin, false);
        }
        *headerSize_ = static_cast<unsigned int>(lineEnd - begin);
        position = lineEnd;
        if (capped_ && *chunkSize_ > maxChunkSize_)
            return result_type(position, true);
    }
    if (static_cast<std::size_t>(end - position) < *chunkSize_)
        return result_type(position, false);
    return result_type(position + static_cast<std::ptrdiff_t>(*chunkSize_), true);
}

EventReadMatch::result_type EventReadMatch::operator()(BufferIterator begin, BufferIterator end) const {
    const result_type head = HeadReadMatch()(begin, end);
    if (head.second)
        return head;
    // LF LF and CR LF CR LF already end a head: CR CR is what is left.
    for (BufferIterator it = begin; it != end; ++it) {
        if (*it != '\r')
            continue;
        BufferIterator next = it + 1;
        if (next != end && *next == '\r')
            return result_type(next + 1, true);
    }
    const BufferIterator back = (end - begin) > 3 ? end - 3 : begin;
    return result_type(std::min(head.first, back), false);
}

} // namespace http
} // namespace QRN8
