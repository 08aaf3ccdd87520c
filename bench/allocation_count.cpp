#include "bench/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// In a file of their own, so that no caller sees the replaced pair inlined: GCC would take
// malloc in one and free in the other for a mismatch.

namespace {
std::atomic<std::size_t> allocationCount{0};
}

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace vesta::bench {

std::size_t allocationsSoFar() {
    return allocationCount.load(std::memory_order_relaxed);
}

} // namespace vesta::bench
