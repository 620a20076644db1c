// Counts the bytes of the large allocations one thread makes while a counter
// lives: a body's buffers are large, everything else a request needs is small.
// The test program's operator new does the counting.
#pragma once

#include <cstddef>

namespace AsyncTest {

class LargeAllocations {
public:
    // Allocations of at least this many bytes count.
    static constexpr std::size_t THRESHOLD = 1 << 20;

    // Counts on the calling thread from now on.
    LargeAllocations();
    ~LargeAllocations();
    LargeAllocations(const LargeAllocations&) = delete;
    LargeAllocations& operator=(const LargeAllocations&) = delete;

    std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
    std::size_t* previous_;
};

} // namespace AsyncTest
