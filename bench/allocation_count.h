#pragma once

// Counts every allocation of the benchmark's process (operator new is replaced in
// allocation_count.cpp), so a benchmark can show that one pass of the code it measures makes none.

#include <benchmark/benchmark.h>
#include <cstddef>

namespace vesta::bench {

std::size_t allocationsSoFar();

// Puts the allocations per iteration, made between its construction and its end, into the
// benchmark's "allocations" counter.
class AllocationCounter {
public:
    explicit AllocationCounter(benchmark::State& state)
        : m_state(state)
        , m_start(allocationsSoFar()) {}
    ~AllocationCounter() {
        m_state.counters["allocations"] = benchmark::Counter(
            static_cast<double>(allocationsSoFar() - m_start), benchmark::Counter::kAvgIterations);
    }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

private:
    benchmark::State& m_state;
    std::size_t m_start;
};

} // namespace vesta::bench
