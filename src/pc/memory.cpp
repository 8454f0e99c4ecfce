// Placeholder until memory is modelled.
#include "pc/memory.h"

#include <cstdlib>

#include "pc/machine.h"

namespace pc {

FarHeap::FarHeap(std::size_t budget) : budget_(budget) {}
FarHeap::~FarHeap() = default;
void* FarHeap::allocate(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void* FarHeap::resize(void* block, std::size_t bytes) { return std::realloc(block, bytes ? bytes : 1); }
void FarHeap::release(void* block) { std::free(block); }
std::size_t FarHeap::freeBytes() const { return budget_ - used_; }

ConventionalMemory::ConventionalMemory() : bytes_(new std::uint8_t[Size]()) {}
ConventionalMemory::Block ConventionalMemory::allocate(std::size_t) { return {}; }
void ConventionalMemory::release(const Block&) {}
bool ConventionalMemory::write(std::uint32_t physical, std::uint8_t value) {
    if (physical >= Size) return false;
    bytes_[physical] = value;
    return true;
}
std::uint8_t* ConventionalMemory::at(std::uint32_t physical) { return physical < Size ? &bytes_[physical] : nullptr; }

void* farAlloc(std::size_t bytes) { return machine().farHeap.allocate(bytes); }
void* farResize(void* block, std::size_t bytes) { return machine().farHeap.resize(block, bytes); }
void farFree(void* block) { machine().farHeap.release(block); }
std::size_t farFreeBytes() { return machine().farHeap.freeBytes(); }
ConventionalMemory::Block conventionalAlloc(std::size_t bytes) { return machine().conventionalMemory.allocate(bytes); }
void conventionalFree(const ConventionalMemory::Block& block) { machine().conventionalMemory.release(block); }

}  // namespace pc
