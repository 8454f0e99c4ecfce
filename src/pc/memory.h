// The memory of the PC as the program uses it: a far heap with a budget, so that "not
// enough memory" is real and testable, and a 640 KiB conventional-memory arena whose
// blocks have physical addresses for DMA transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace pc {

class FarHeap {
public:
    explicit FarHeap(std::size_t budget);
    ~FarHeap();
    FarHeap(const FarHeap&) = delete;
    FarHeap& operator=(const FarHeap&) = delete;

    // A block of `bytes` bytes, or null when the budget does not cover it.
    void* allocate(std::size_t bytes);
    // Changes a block's size, keeping its contents; null (and the block unchanged) when
    // the budget does not cover the growth.
    void* resize(void* block, std::size_t bytes);
    void release(void* block);
    std::size_t freeBytes() const;
    std::size_t budget() const { return budget_; }
    void setBudget(std::size_t budget) { budget_ = budget; }

private:
    std::size_t budget_;
    std::size_t used_ = 0;
    std::unordered_map<void*, std::size_t> blocks_;
};

class ConventionalMemory {
public:
    static constexpr std::uint32_t Size = 640u * 1024u;
    ConventionalMemory();
    ConventionalMemory(const ConventionalMemory&) = delete;
    ConventionalMemory& operator=(const ConventionalMemory&) = delete;

    struct Block {
        std::uint8_t* data = nullptr;
        std::uint32_t physical = 0;
        std::size_t size = 0;
    };
    // A block that does not cross a 64 KiB boundary of physical memory, as a DMA buffer
    // must not; an empty block when the arena is full.
    Block allocate(std::size_t bytes);
    void release(const Block& block);
    // Stores one byte at a physical address; false outside the arena.
    bool write(std::uint32_t physical, std::uint8_t value);
    std::uint8_t* at(std::uint32_t physical);

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::uint32_t next_ = 0x10000;  // the first 64 KiB hold DOS and the program's code
};

// The program's calls.
void* farAlloc(std::size_t bytes);
void* farResize(void* block, std::size_t bytes);
void farFree(void* block);
std::size_t farFreeBytes();
ConventionalMemory::Block conventionalAlloc(std::size_t bytes);
void conventionalFree(const ConventionalMemory::Block& block);

}  // namespace pc
