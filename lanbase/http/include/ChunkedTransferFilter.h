// Decoding of the HTTP/1.1 chunked transfer coding as it arrives, and a
// bounds-checked reader of bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <boost/range/iterator_range.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API ChunkedTransferFilter {
public:
    typedef boost::iterator_range<const char*> Range;

    static constexpr std::size_t DEFAULT_MAX_CHUNK_SIZE = 64 * 1024 * 1024;

    explicit ChunkedTransferFilter(std::size_t maxChunkSize = DEFAULT_MAX_CHUNK_SIZE);
    ~ChunkedTransferFilter();

    // Decodes every complete chunk at the front of input and advances it past
    // them. Returns all decoded bytes not yet consumed when a chunk was taken,
    // else an empty range. Trailer fields after the last chunk are skipped up
    // to the empty line. A size line that holds no size (no hexadecimal digit,
    // more than 32 bits, other bytes after the digits than blanks or a chunk
    // extension), a chunk not followed by CR LF, or one larger than the cap,
    // puts the filter out of sync: input stays where the fault is and nothing
    // more is decoded.
    Range process(Range& input);
    // Drops the decoded bytes before the start of rest, a part of the range
    // the last process returned.
    void consume(Range rest);

    bool outOfSync() const { return state_ == State::OutOfSync; }
    // The empty line after the last chunk has been read; a further size line
    // starts the next body.
    bool finished() const { return finished_; }

private:
    enum class State { Size, Trailer, OutOfSync };

    std::vector<char> buffer_;
    std::size_t start_ = 0;
    std::size_t maxChunkSize_;
    State state_ = State::Size;
    bool finished_ = false;
};

} // namespace Utility

namespace http {

class LANBASE_API ByteBufferReader {
public:
    explicit ByteBufferReader(const std::vector<char>& bytes);
    ByteBufferReader(const ByteBufferReader&) = default;
    ByteBufferReader& operator=(const ByteBufferReader&) = default;

    // Each read throws std::runtime_error "Buffer too small" without moving
    // when the bytes it needs are not all there.
    unsigned char readByte();
    unsigned short readUShort();
    std::string readString(unsigned int length);
    unsigned int remain() const;

private:
    void check(unsigned int n) const;

    std::vector<char>::const_iterator current_;
    std::vector<char>::const_iterator end_;
};

} // namespace http
} // namespace QRN8
