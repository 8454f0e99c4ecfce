#include "support/allocation_failure.h"

#include <new>

#include "pc/machine.h"

namespace {

// Whether the running machine's test mode refuses this allocation.
bool refused() {
    pc::Machine* running = pc::detail::runningMachine;
    return running != nullptr && !running->farHeap.admitAllocation();
}

}  // namespace

// The nothrow forms of new, as the program uses them: counted by the far heap's test mode,
// and otherwise the ordinary allocation (through the throwing form, so that a sanitizer
// pairs each block with its delete).
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    if (refused()) return nullptr;
    try {
        return ::operator new(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    if (refused()) return nullptr;
    try {
        return ::operator new[](bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace test {

FailingAllocation::FailingAllocation(std::size_t n) { pc::machine().farHeap.failAllocation(n); }

FailingAllocation::~FailingAllocation() { pc::machine().farHeap.failAllocation(0); }

bool FailingAllocation::happened() const { return pc::machine().farHeap.allocationFailed(); }

std::size_t failEachAllocation(const std::function<bool(std::size_t n)>& path) {
    std::size_t n = 1;
    while (path(n)) ++n;
    return n - 1;
}

}  // namespace test
