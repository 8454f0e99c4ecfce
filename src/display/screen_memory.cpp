/*
 * Turns ring addresses into offsets in the 64 KiB window and has the BIOS move the window when the
 * bank changes. Reads, writes and fills all go through reach() just before their pc:: call, so
 * nothing may move the window between the two.
 */
#include "display/screen_memory.h"

#include <algorithm>

#include "pc/bios_calls.h"
#include "pc/video_memory.h"

namespace kavin {

namespace {

constexpr std::uint32_t WindowBytes = 0x10000;
constexpr std::uint16_t WindowControl = 0x4F05;

}  // namespace

void ScreenMemory::reset(std::uint32_t ringBytes, bool banked) {
    // The mask wraps rightly only for a power of two: 0x40000 gives 0x3FFFF, and address 0x40005
    // becomes 5.
    mask_ = std::max(ringBytes, WindowBytes) - 1;
    banked_ = banked;
    // Must match where the window really is, or reach() would skip a needed move.
    bank_ = 0;
}

std::uint16_t ScreenMemory::reach(std::uint32_t address) {
    address = wrap(address);
    const auto bank = static_cast<std::uint16_t>(address / WindowBytes);
    if (banked_ && bank != bank_) {
        pc::VbeRegisters registers;
        registers.ax = WindowControl;
        registers.bx = 0x0000;  // set window A
        registers.dx = bank;    // in units of the 64 KiB granularity
        pc::int10Vbe(registers);
        bank_ = bank;
    }
    return static_cast<std::uint16_t>(address % WindowBytes);
}

void ScreenMemory::writeBlock(std::uint32_t address, const std::uint8_t* data, std::size_t count) {
    // Each piece lies within one bank: the ring is whole banks, so its end is a bank's.
    while (count > 0) {
        const std::uint16_t offset = reach(address);
        // At offset 0xFFF0 with 0x30 bytes left, 0x10 go now and 0x20 at offset 0 of the next
        // bank.
        const std::size_t piece = std::min<std::size_t>(count, WindowBytes - offset);
        pc::videoWriteBlock(offset, data, piece);
        data += piece;
        count -= piece;
        address += static_cast<std::uint32_t>(piece);
    }
}

void ScreenMemory::fill(std::uint32_t address, std::uint8_t value, std::size_t count) {
    while (count > 0) {
        const std::uint16_t offset = reach(address);
        const std::size_t piece = std::min<std::size_t>(count, WindowBytes - offset);
        pc::videoFill(offset, value, piece);
        count -= piece;
        // May run past the ring's end; the next reach() wraps it.
        address += static_cast<std::uint32_t>(piece);
    }
}

// Reading can move the window too, so this is not const.
std::uint8_t ScreenMemory::read(std::uint32_t address) { return pc::videoRead(reach(address)); }

void ScreenMemory::write(std::uint32_t address, std::uint8_t value) { pc::videoWrite(reach(address), value); }

}  // namespace kavin
