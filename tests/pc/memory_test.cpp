#include "pc/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "pc/memory_calls.h"
#include "support/allocation_failure.h"
#include "support/fake_host.h"

namespace {

TEST(FarHeap, AllocationsAreHeldToTheBudget) {
    pc::FarHeap heap(1000);
    void* first = heap.allocate(600);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(heap.freeBytes(), 400u);
    // One byte more than the 400 left is refused, and a refused request must cost nothing.
    EXPECT_EQ(heap.allocate(401), nullptr);
    EXPECT_EQ(heap.freeBytes(), 400u);
    void* second = heap.allocate(400);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(heap.freeBytes(), 0u);

    void* empty = heap.allocate(0);  // a valid block that costs nothing
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, first);
    EXPECT_NE(empty, second);

    heap.release(first);
    // Releasing null changes nothing: the 600 bytes now free are those of the first block alone.
    heap.release(nullptr);
    EXPECT_EQ(heap.freeBytes(), 600u);
    heap.release(empty);
    heap.release(second);
    EXPECT_EQ(heap.freeBytes(), 1000u);
}

TEST(FarHeap, ResizeKeepsTheContentsOrFailsLeavingTheBlock) {
    pc::FarHeap heap(100);
    auto* block = static_cast<char*>(heap.allocate(10));
    std::memcpy(block, "0123456789", 10);

    // The result is not stored in `block`, because after a failed resize the old block is still
    // valid and still charged.
    EXPECT_EQ(heap.resize(block, 101), nullptr);
    EXPECT_EQ(heap.freeBytes(), 90u);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);

    // Growing to 100 works with only 90 bytes free, since the block's own 10 bytes count towards
    // the new size.
    block = static_cast<char*>(heap.resize(block, 100));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heap.freeBytes(), 0u);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);

    block = static_cast<char*>(heap.resize(block, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heap.freeBytes(), 96u);
    EXPECT_EQ(std::memcmp(block, "0123", 4), 0);
    heap.release(block);
    EXPECT_EQ(heap.freeBytes(), 100u);
}

TEST(FarHeap, ALoweredBudgetLeavesNothingFree) {
    pc::FarHeap heap(100);
    void* block = heap.allocate(80);
    // With 80 bytes in use against a budget of 50, the free count stops at 0 instead of going
    // below it.
    heap.setBudget(50);
    EXPECT_EQ(heap.freeBytes(), 0u);
    EXPECT_EQ(heap.allocate(1), nullptr);
    heap.release(block);
    EXPECT_EQ(heap.freeBytes(), 50u);
}

TEST(FarHeap, TheMachineHeapHasTheBudgetOfItsOptions) {
    pc::MachineOptions options;
    options.farMemoryBytes = 4096;
    test::TestMachine machine(options);
    EXPECT_EQ(pc::farFreeBytes(), 4096u);
    void* block = pc::farAlloc(4000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pc::farAlloc(100), nullptr);
    EXPECT_EQ(pc::farResize(block, 5000), nullptr);
    pc::farFree(block);
    EXPECT_EQ(pc::farFreeBytes(), 4096u);
}

TEST(FarHeap, TheTestModeFailsExactlyTheChosenAllocation) {
    pc::FarHeap heap(1000);
    // The count covers resizes too: the allocation below is the first, the resize the second.
    heap.failAllocation(3);
    void* first = heap.allocate(10);
    first = heap.resize(first, 20);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(heap.allocationFailed());
    EXPECT_EQ(heap.allocate(10), nullptr);  // the third, though the budget covers it
    EXPECT_TRUE(heap.allocationFailed());
    EXPECT_EQ(heap.freeBytes(), 980u);
    void* after = heap.allocate(10);  // only that one
    EXPECT_NE(after, nullptr);

    // Arming again restarts the count, so the very next request fails, here a resize. 970 is 1000
    // less the 20 and 10 bytes still held.
    heap.failAllocation(1);
    EXPECT_EQ(heap.resize(first, 30), nullptr);
    EXPECT_EQ(heap.freeBytes(), 970u);  // the block stays as it was
    heap.failAllocation(0);
    EXPECT_FALSE(heap.allocationFailed());
    EXPECT_TRUE(heap.admitAllocation());
    heap.release(first);
    heap.release(after);
}

// Hands the pointer to code that the compiler cannot see into. A new-expression whose
// result is only compared with null and then deleted may be left out altogether, with no
// call of the allocation function (clang does so at -O2); the program's own objects are
// always used, and so must this one be.
template <typename T>
T* used(T* pointer) {
    asm volatile("" : : "r"(pointer) : "memory");
    return pointer;
}

TEST(FarHeap, TheTestModeCountsTheProgramsObjectsToo) {
    test::TestMachine machine;
    const std::size_t needed = test::failEachAllocation([](std::size_t n) {
        const test::FailingAllocation failing(n);
        std::unique_ptr<char[]> text(used(new (std::nothrow) char[8]));
        void* block = pc::farAlloc(8);
        EXPECT_EQ(text == nullptr, n == 1);
        EXPECT_EQ(block == nullptr, n == 2);
        pc::farFree(block);
        return failing.happened();
    });
    EXPECT_EQ(needed, 2u);
}

TEST(ConventionalMemory, BlocksNeverCrossA64KiBBoundary) {
    pc::ConventionalMemory memory;
    std::vector<pc::ConventionalMemory::Block> blocks;
    // 40,000 bytes fit once into each 64 KiB page; the rest of each page is passed over.
    for (;;) {
        const pc::ConventionalMemory::Block block = memory.allocate(40000);
        if (block.data == nullptr) break;
        // The - 1 takes the last byte of the block: one that fills its page ends at an address
        // already in the next page.
        EXPECT_EQ(block.physical / 0x10000, (block.physical + block.size - 1) / 0x10000);
        EXPECT_GE(block.physical, pc::ConventionalMemory::FirstFree);
        EXPECT_LE(block.physical + block.size, pc::ConventionalMemory::Size);
        EXPECT_EQ(block.data, memory.at(block.physical));
        EXPECT_EQ(block.size, 40000u);
        blocks.push_back(block);
    }
    EXPECT_EQ(blocks.size(), 9u);  // pages 1 to 9 of the 640 KiB

    // The room left over in each page still serves smaller blocks.
    const pc::ConventionalMemory::Block small = memory.allocate(20000);
    // Each page has 65536 - 40000 = 25536 bytes left, enough for 20000.
    ASSERT_NE(small.data, nullptr);
    EXPECT_EQ(small.physical / 0x10000, (small.physical + small.size - 1) / 0x10000);

    // More than 64 KiB cannot avoid a boundary. An empty request is refused here, whereas the far
    // heap gives a block for it.
    EXPECT_EQ(memory.allocate(0x10001).data, nullptr);
    EXPECT_EQ(memory.allocate(0).data, nullptr);
}

TEST(ConventionalMemory, ReleasedBlocksAreReusedAndJoined) {
    pc::ConventionalMemory memory;
    // Two blocks of 0x8000 fill the page at 0x10000 exactly, so the whole page can be had again
    // only if both releases are joined.
    const auto first = memory.allocate(0x8000);
    const auto second = memory.allocate(0x8000);
    ASSERT_NE(second.data, nullptr);
    EXPECT_EQ(first.physical, 0x10000u);
    EXPECT_EQ(second.physical, 0x18000u);
    memory.release(first);
    memory.release(second);
    const auto whole = memory.allocate(0x10000);
    EXPECT_EQ(whole.physical, 0x10000u);  // the two halves joined into the first page again
    memory.release(whole);
    memory.release(whole);  // a second release is ignored
    // Had the second release listed the page twice, both of these requests could be given 0x10000.
    EXPECT_EQ(memory.allocate(0x10000).physical, 0x10000u);
    EXPECT_EQ(memory.allocate(0x10000).physical, 0x20000u);
}

TEST(ConventionalMemory, WritesReachPhysicalAddressesInsideTheArena) {
    test::TestMachine machine;
    const auto block = pc::conventionalAlloc(100);
    ASSERT_NE(block.data, nullptr);
    EXPECT_TRUE(machine.machine->conventionalMemory.write(block.physical + 3, 0xAB));
    EXPECT_EQ(block.data[3], 0xAB);
    // Size is the first address past the arena, so the write is refused and `at` gives null.
    EXPECT_FALSE(machine.machine->conventionalMemory.write(pc::ConventionalMemory::Size, 1));
    EXPECT_EQ(machine.machine->conventionalMemory.at(pc::ConventionalMemory::Size), nullptr);
    pc::conventionalFree(block);
}

}  // namespace
