/*
 * Keeps the books for two kinds of memory. FarHeap takes its blocks from malloc and records each
 * size in blocks_, so that used_ follows what is given out and a request past the budget is
 * refused before the C library is asked. ConventionalMemory hands out pieces of one fixed array by
 * first fit; a range moves between free_ and allocated_, and release joins it with its free
 * neighbours.
 */
#include "pc/memory.h"

#include <cstdlib>
#include <iterator>

namespace pc {

namespace {
constexpr std::uint32_t DmaPageBytes = 0x10000;
constexpr std::uint32_t ParagraphBytes = 16;

std::uint32_t roundUpToParagraph(std::uint32_t value) {
    // Works because a paragraph is a power of two: 17 becomes 32, while 16 stays 16.
    return (value + ParagraphBytes - 1) & ~(ParagraphBytes - 1);
}
}  // namespace

FarHeap::FarHeap(std::size_t budget) : budget_(budget) {}

FarHeap::~FarHeap() {
    for (const auto& block : blocks_) std::free(block.first);
}

void FarHeap::failAllocation(std::size_t n) {
    // Off while the mode is set up, so that no other thread counts against a half-set one.
    failAt_ = 0;
    armedBy_ = std::this_thread::get_id();
    attempts_ = 0;
    failed_ = false;
    failAt_ = n;
}

bool FarHeap::admitAllocation() {
    if (failAt_ == 0 || failed_) return true;
    if (std::this_thread::get_id() != armedBy_) return true;
    // With n = 3 the first two calls pass here and the third is refused; failed_ then lets the
    // later ones through.
    if (++attempts_ < failAt_) return true;
    failed_ = true;
    return false;
}

void* FarHeap::allocate(std::size_t bytes) {
    if (!admitAllocation() || !covers(bytes)) return nullptr;
    // malloc(0) may give null, which the program would take for "no memory".
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) return nullptr;
    blocks_.emplace(block, bytes);
    used_ += bytes;
    if (used_ > peak_) peak_ = used_;
    return block;
}

void* FarHeap::resize(void* block, std::size_t bytes) {
    if (block == nullptr) return allocate(bytes);
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return nullptr;
    const std::size_t old = found->second;
    // Making a block smaller is never refused, as DOS never refuses it.
    if (bytes > old && (!admitAllocation() || !covers(bytes - old))) return nullptr;
    void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
    if (moved == nullptr) return nullptr;  // realloc leaves the block as it was
    // realloc may have moved the block, so the entry is made anew under the address it returned.
    blocks_.erase(found);
    blocks_.emplace(moved, bytes);
    used_ = used_ - old + bytes;
    if (used_ > peak_) peak_ = used_;
    return moved;
}

void FarHeap::release(void* block) {
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return;
    used_ -= found->second;
    blocks_.erase(found);
    std::free(block);
}

std::size_t FarHeap::freeBytes() const { return used_ >= budget_ ? 0 : budget_ - used_; }

ConventionalMemory::ConventionalMemory() : bytes_(new std::uint8_t[Size]()) {
    free_.emplace(FirstFree, Size - FirstFree);
}

ConventionalMemory::Block ConventionalMemory::allocate(std::size_t bytes) {
    // A larger block could not lie within one 64 KiB page, and the check also makes the narrowing
    // to 32 bits below lossless.
    if (bytes == 0 || bytes > DmaPageBytes) return {};
    const std::uint32_t size = roundUpToParagraph(static_cast<std::uint32_t>(bytes));
    for (auto range = free_.begin(); range != free_.end(); ++range) {
        const std::uint32_t rangeStart = range->first;
        const std::uint32_t rangeEnd = rangeStart + range->second;
        std::uint32_t start = rangeStart;
        // A block that would cross a 64 KiB page starts on the next page instead.
        if (start / DmaPageBytes != (start + size - 1) / DmaPageBytes) {
            // For example, 0x200 bytes at 0x1FF00 would end at 0x200FF, in the next page, so the
            // block starts at 0x20000.
            start = (start / DmaPageBytes + 1) * DmaPageBytes;
        }
        if (start + size > rangeEnd) continue;

        free_.erase(range);
        // The part skipped to reach the page boundary stays free for smaller blocks.
        if (start > rangeStart) free_.emplace(rangeStart, start - rangeStart);
        if (start + size < rangeEnd) free_.emplace(start + size, rangeEnd - (start + size));
        // The rounded size is recorded here, and release relies on it; the caller's block carries
        // the size asked for.
        allocated_.emplace(start, size);
        return Block{&bytes_[start], start, bytes};
    }
    return {};
}

void ConventionalMemory::release(const Block& block) {
    const auto found = allocated_.find(block.physical);
    if (block.data == nullptr || found == allocated_.end()) return;
    std::uint32_t start = found->first;
    std::uint32_t end = start + found->second;
    allocated_.erase(found);

    // Join the free neighbours, so that large blocks fit again after small ones.
    auto next = free_.lower_bound(start);
    if (next != free_.end() && next->first == end) {
        end += next->second;
        next = free_.erase(next);
    }
    // Whether or not a range was joined above, the entry before next is the nearest free one below
    // the block.
    if (next != free_.begin()) {
        const auto previous = std::prev(next);
        if (previous->first + previous->second == start) {
            start = previous->first;
            free_.erase(previous);
        }
    }
    free_.emplace(start, end - start);
}

bool ConventionalMemory::write(std::uint32_t physical, std::uint8_t value) {
    if (physical >= Size) return false;
    bytes_[physical] = value;
    return true;
}

std::uint8_t* ConventionalMemory::at(std::uint32_t physical) {
    return physical < Size ? &bytes_[physical] : nullptr;
}

}  // namespace pc
