// The Annex B byte stream a depacketizer writes and the next link reads: NAL
// units behind 00 00 00 01 in a buffer that does not grow past its cap (an
// append beyond it throws std::length_error). Inline, as it runs for every
// NAL unit.
#pragma once

#include <cstddef>
#include <cstring>

#include <boost/asio/streambuf.hpp>

#include "RtpPacketHeader.h"

namespace QRN8 {
namespace Utility {

class AnnexBOutput {
public:
    static constexpr unsigned char START_CODE[4] = {0, 0, 0, 1};

    explicit AnnexBOutput(std::size_t cap) : buffer_(cap) {}

    void append(const void* data, std::size_t size) {
        if (size == 0)
            return;
        auto space = buffer_.prepare(size);
        std::memcpy(space.data(), data, size);
        buffer_.commit(size);
    }
    void appendStartCode() { append(START_CODE, sizeof(START_CODE)); }

    ByteRange unread() const {
        auto data = buffer_.data();
        const char* begin = static_cast<const char*>(data.data());
        return ByteRange(begin, begin + data.size());
    }
    ByteRange emptyAtRead() const {
        const char* begin = static_cast<const char*>(buffer_.data().data());
        return ByteRange(begin, begin);
    }

    // Drops what the reader took: everything before rest, or all when rest
    // does not point into the unread bytes.
    void consume(ByteRange rest) {
        ByteRange all = unread();
        std::size_t used = all.size();
        if (rest.begin() >= all.begin() && rest.begin() <= all.end())
            used = static_cast<std::size_t>(rest.begin() - all.begin());
        buffer_.consume(used);
    }
    void discard() { buffer_.consume(buffer_.size()); }

    const boost::asio::streambuf& buffer() const { return buffer_; }

private:
    boost::asio::streambuf buffer_;
};

} // namespace Utility
} // namespace QRN8
