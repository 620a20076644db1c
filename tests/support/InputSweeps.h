// Device input as a network delivers it: cut into two reads at any offset, or
// ended early at any length. Every parser of device input is fed both sweeps.
//
//   forEachSplit(reply, [&](const std::string& first, const std::string& rest) {
//       SCOPED_TRACE(first.size());
//       ...feed first, then rest; expect what the whole reply gives...
//   });
#pragma once

#include <cstddef>
#include <string>

namespace OrlanTest {

// fn(first, rest) for every offset from 0 to the size: first + rest == bytes.
template <class Fn> void forEachSplit(const std::string& bytes, Fn&& fn) {
    for (std::size_t offset = 0; offset <= bytes.size(); ++offset)
        fn(bytes.substr(0, offset), bytes.substr(offset));
}

// fn(prefix) for every length shorter than the bytes, from 0.
template <class Fn> void forEachPrefix(const std::string& bytes, Fn&& fn) {
    for (std::size_t length = 0; length < bytes.size(); ++length)
        fn(bytes.substr(0, length));
}

} // namespace OrlanTest
