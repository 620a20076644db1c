/*
 * Decodes a chunked body from input that arrives in arbitrary pieces, and reads big-endian values
 * and strings from a byte vector. process takes only complete lines and complete chunks, moves the
 * caller's input past them and gathers the payload in buffer_; consume then tells it how much
 * payload was used. The state goes from Size to Trailer after the zero chunk and back to Size
 * after the empty line, while OutOfSync is final.
 */
#include "ChunkedTransferFilter.h"

#include "ChunkSize.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace QRN8 {
namespace Utility {

namespace {

// Both bytes must be present: a lone CR at the end of the input isn't a line end yet, and the
// caller waits for more.
const char* findLineEnd(const char* first, const char* last) {
    for (const char* p = first; p + 1 < last; ++p)
        if (p[0] == '\r' && p[1] == '\n')
            return p;
    return nullptr;
}

} // namespace

ChunkedTransferFilter::ChunkedTransferFilter(std::size_t maxChunkSize) : maxChunkSize_(maxChunkSize) {}

ChunkedTransferFilter::~ChunkedTransferFilter() = default;

ChunkedTransferFilter::Range ChunkedTransferFilter::process(Range& input) {
    bool took = false;
    const char* p = input.begin();
    const char* last = input.end();
    while (state_ != State::OutOfSync) {
        const char* lineEnd = findLineEnd(p, last);
        if (lineEnd == nullptr)
            break;
        if (state_ == State::Trailer) {
            bool empty = lineEnd == p;
            p = lineEnd + 2;
            took = true;
            if (empty) {
                state_ = State::Size;
                finished_ = true;
            }
            continue;
        }
        std::uint32_t size = 0;
        // p stays on the damaged line, so the input handed back still starts with it.
        if (!http::detail::parseChunkSize(p, lineEnd, size) || size > maxChunkSize_) {
            state_ = State::OutOfSync;
            break;
        }
        const char* data = lineEnd + 2;
        if (size == 0) {
            p = data;
            took = true;
            // The zero chunk alone doesn't end the body; finished_ is set once the empty line
            // after the trailers is read.
            finished_ = false;
            state_ = State::Trailer;
            continue;
        }
        // A chunk is taken whole or not at all. For "5", CRLF, "hello", CRLF, 7 bytes must follow
        // the size line; with 6 the loop stops and the size line is parsed again next time.
        if (static_cast<std::size_t>(last - data) < static_cast<std::size_t>(size) + 2)
            break;
        if (data[size] != '\r' || data[size + 1] != '\n') {
            state_ = State::OutOfSync;
            break;
        }
        // Keep the unconsumed bytes at the front so the buffer does not creep.
        if (start_ > 0 && start_ >= buffer_.size() / 2) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
        }
        buffer_.insert(buffer_.end(), data, data + size);
        p = data + size + 2;
        took = true;
        finished_ = false;
    }
    input = Range(p, last);
    const char* begin = buffer_.data() + start_;
    const char* end = buffer_.data() + buffer_.size();
    // If this call took nothing, the result is empty even when earlier payload is still waiting in
    // the buffer.
    return took ? Range(begin, end) : Range(begin, begin);
}

void ChunkedTransferFilter::consume(Range rest) {
    const char* begin = buffer_.data() + start_;
    const char* end = buffer_.data() + buffer_.size();
    // rest is the part the caller left unused: if it starts at offset 4 of 10 buffered bytes, the
    // next output starts there. A range from outside the buffer counts as everything used.
    if (rest.begin() >= begin && rest.begin() <= end)
        start_ = static_cast<std::size_t>(rest.begin() - buffer_.data());
    else
        start_ = buffer_.size();
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
}

} // namespace Utility

namespace http {

// Only iterators are kept, so the vector must outlive the reader and must not be resized
// meanwhile.
ByteBufferReader::ByteBufferReader(const std::vector<char>& bytes) : current_(bytes.begin()), end_(bytes.end()) {}

void ByteBufferReader::check(unsigned int n) const {
    if (static_cast<std::size_t>(end_ - current_) < n)
        throw std::runtime_error("Buffer too small");
}

unsigned char ByteBufferReader::readByte() {
    check(1);
    return static_cast<unsigned char>(*current_++);
}

unsigned short ByteBufferReader::readUShort() {
    check(2);
    // High byte first: 0x01 0x02 gives 258. The casts keep bytes from 0x80 up from turning
    // negative.
    unsigned int high = static_cast<unsigned char>(current_[0]);
    unsigned int low = static_cast<unsigned char>(current_[1]);
    current_ += 2;
    return static_cast<unsigned short>((high << 8) | low);
}

std::string ByteBufferReader::readString(unsigned int length) {
    check(length);
    std::string text(current_, current_ + length);
    current_ += length;
    return text;
}

unsigned int ByteBufferReader::remain() const {
    return static_cast<unsigned int>(end_ - current_);
}

} // namespace http
} // namespace QRN8
