// Shared by the targets: a link that takes everything, and the input cut
// into pieces whose sizes the input's own bytes choose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <boost/any.hpp>

#include "DynamicStreamFilter.h"

namespace MediaFuzz {

typedef QRN8::Utility::DynamicStreamFilter::Range Range;

struct Sink {
    std::size_t bytes = 0;
    Range process(Range& input) {
        bytes += input.size();
        // Touch the ends so a bad range shows.
        if (!input.empty())
            bytes += static_cast<unsigned char>(input.front()) + static_cast<unsigned char>(input.back());
        input = Range(input.end(), input.end());
        return input;
    }
    void consume(Range) {}
    void handleInfo(const boost::any&) {}
};

// The first byte is the piece size (times 8, at least 1).
inline void pieces(const std::uint8_t* data, std::size_t size, const std::function<void(Range)>& each) {
    if (size == 0)
        return;
    const std::size_t step = std::size_t(data[0]) * 8 + 1;
    const char* p = reinterpret_cast<const char*>(data) + 1;
    const char* end = reinterpret_cast<const char*>(data) + size;
    while (p < end) {
        const std::size_t n = std::min<std::size_t>(step, static_cast<std::size_t>(end - p));
        each(Range(p, p + n));
        p += n;
    }
}

} // namespace MediaFuzz
