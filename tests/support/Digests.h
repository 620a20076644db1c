#pragma once
// Hex digests the tests compare files, frames and password entries by.

#include <cstddef>
#include <string>

namespace OrlanTest {

std::string md5Hex(const void* data, std::size_t size);

template <class Bytes> std::string md5Hex(const Bytes& bytes) {
    return md5Hex(bytes.data(), bytes.size());
}

} // namespace OrlanTest
