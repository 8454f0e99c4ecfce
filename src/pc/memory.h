// The memory of the PC as the program uses it: a far heap with a budget, so that "not
// enough memory" is real and testable, and a 640 KiB conventional-memory arena whose
// blocks have physical addresses for DMA transfers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>

#include "pc/memory_calls.h"

namespace pc {

// Far memory as the program allocates it: the C library's heap, held to a budget, so
// that the program's "not enough memory" paths happen when the budget is spent.
class FarHeap {
public:
    explicit FarHeap(std::size_t budget);
    ~FarHeap();  // releases the blocks that are still allocated
    FarHeap(const FarHeap&) = delete;
    FarHeap& operator=(const FarHeap&) = delete;

    // A block of `bytes` bytes, or null when the budget does not cover it. A request for
    // no bytes gives a valid, distinct block that takes nothing from the budget.
    void* allocate(std::size_t bytes);
    // Changes a block's size, keeping its contents; null (and the block unchanged) when
    // the budget does not cover the growth. A null block is allocated afresh.
    void* resize(void* block, std::size_t bytes);
    // Gives a block back; null and blocks that this heap did not give are ignored.
    void release(void* block);
    // The budget less what is allocated; 0 when a lowered budget is already spent.
    std::size_t freeBytes() const;
    // The blocks given out and not yet released, those of no bytes included.
    std::size_t blockCount() const { return blocks_.size(); }
    std::size_t budget() const { return budget_; }
    void setBudget(std::size_t budget) { budget_ = budget; }
    // The most that was allocated at one time since the heap was made or the last reset,
    // so that a benchmark can see what an operation needs at its peak.
    std::size_t peakUsed() const { return peak_; }
    void resetPeak() { peak_ = used_; }

    // Test mode: the n-th allocation from now on fails (1 is the next one), and only that
    // one; 0 ends the mode. Allocations and resizes count, and so does whatever else asks
    // admitAllocation first (the tests route the program's own objects through it), so
    // that a test can fail each allocation of a path in turn. Only the allocations of the
    // thread that armed the mode count: work that the program runs beside it (reading a
    // page's text) allocates at times of its own, which would make the count vary.
    void failAllocation(std::size_t n);
    // Counts one allocation in the test mode; false when it is the one that must fail.
    bool admitAllocation();
    // True once the allocation chosen by failAllocation has been refused.
    bool allocationFailed() const { return failed_.load(); }

private:
    bool covers(std::size_t growth) const { return growth <= freeBytes(); }

    std::size_t budget_;
    std::size_t used_ = 0;
    std::size_t peak_ = 0;
    std::atomic<std::size_t> failAt_ = 0;  // 0: the test mode is off
    std::size_t attempts_ = 0;             // allocations counted since failAllocation
    std::atomic<bool> failed_ = false;
    std::thread::id armedBy_;
    std::unordered_map<void*, std::size_t> blocks_;
};

// The 640 KiB below the adapter memory, addressed physically, from which DMA buffers are
// taken. The first 64 KiB belong to DOS and the program's code and are never handed out.
class ConventionalMemory {
public:
    static constexpr std::uint32_t Size = 640u * 1024u;
    static constexpr std::uint32_t FirstFree = 0x10000;
    ConventionalMemory();
    ConventionalMemory(const ConventionalMemory&) = delete;
    ConventionalMemory& operator=(const ConventionalMemory&) = delete;

    using Block = ConventionalBlock;
    // A block that does not cross a 64 KiB boundary of physical memory, as a DMA buffer
    // must not; an empty block when no such room is left, for more than 64 KiB and for
    // no bytes. Blocks start on a paragraph (16 bytes), as DOS gives memory.
    Block allocate(std::size_t bytes);
    // Gives a block back for reuse; an empty or unknown block is ignored.
    void release(const Block& block);
    // Stores one byte at a physical address; false outside the arena.
    bool write(std::uint32_t physical, std::uint8_t value);
    std::uint8_t* at(std::uint32_t physical);

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    // Free ranges and allocated blocks, each by physical start: size in bytes.
    std::map<std::uint32_t, std::uint32_t> free_;
    std::map<std::uint32_t, std::uint32_t> allocated_;
};

}  // namespace pc
