// The memory the program allocates: far blocks from a heap with a budget, and blocks of
// conventional memory with physical addresses for DMA buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// A block of conventional memory: where the program reaches it, and where DMA does.
struct ConventionalBlock {
    std::uint8_t* data = nullptr;
    std::uint32_t physical = 0;
    std::size_t size = 0;
};

// Null when the budget does not cover the request.
void* farAlloc(std::size_t bytes);
// Null, with the block unchanged, when the budget does not cover the growth.
void* farResize(void* block, std::size_t bytes);
void farFree(void* block);
std::size_t farFreeBytes();

// A block that does not cross a 64 KiB boundary of physical memory, as a DMA buffer must
// not; an empty block when there is no such room.
ConventionalBlock conventionalAlloc(std::size_t bytes);
void conventionalFree(const ConventionalBlock& block);

}  // namespace pc
