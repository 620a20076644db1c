#include "LargeAllocations.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t* counted = nullptr;
} // namespace

namespace AsyncTest {

LargeAllocations::LargeAllocations() : previous_(counted) {
    counted = &bytes_;
}

LargeAllocations::~LargeAllocations() {
    counted = previous_;
}

} // namespace AsyncTest

// The replaceable allocation functions; the array and nothrow forms of the
// standard library call these. None is inlined: where a unity batch met this
// new's malloc or a delete's free in its caller, GCC would call the other of
// the pair a mismatch, though both are these.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (counted != nullptr && size >= AsyncTest::LargeAllocations::THRESHOLD)
        *counted += size;
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
