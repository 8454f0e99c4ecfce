// Fails one allocation of the program at a time, for tests of its "not enough memory"
// paths. The far heap of the running machine counts its own blocks; the objects and
// strings that the program makes with new (std::nothrow) are counted by the same heap,
// because the test support replaces those forms of new with ones that ask it first.
#pragma once

#include <cstddef>
#include <functional>

namespace test {

// Fails the n-th allocation from its creation on (1 is the next one) on the running
// machine, and ends that mode when it goes.
class FailingAllocation {
public:
    explicit FailingAllocation(std::size_t n);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // True once the chosen allocation was refused.
    bool happened() const;
};

// Runs `path` for n = 1, 2, 3, ... until a run no longer reaches its failing allocation.
// Each run sets up what it needs, fails the n-th allocation of the part under test with
// a FailingAllocation, makes its checks and says whether the failure happened. Returns
// how many allocations the path needed.
std::size_t failEachAllocation(const std::function<bool(std::size_t n)>& path);

}  // namespace test
