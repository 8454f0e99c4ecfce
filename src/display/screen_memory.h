// The planes of the screen as the display reaches them: byte addresses in a ring of
// each plane, through the card's window of 64 KiB at A000h. In mode 12h the ring is the
// window itself. In the larger modes the ring is the whole plane, and the VESA BIOS
// moves the window from bank to bank as the addresses need; the bank last chosen is
// remembered, so that drawing within one bank costs no call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavin {

class ScreenMemory {
public:
    // After a mode set, which puts the window at bank 0. `ringBytes` is a power of two of
    // at least 64 KiB; `banked` says whether the window must be moved to reach it all.
    void reset(std::uint32_t ringBytes, bool banked);

    std::uint32_t wrap(std::uint32_t address) const { return address & mask_; }
    std::uint32_t ringBytes() const { return mask_ + 1; }

    // The same as the program's video-memory calls, each byte at `address` onwards
    // (round the ring), through the graphics controller as it is set.
    void writeBlock(std::uint32_t address, const std::uint8_t* data, std::size_t count);
    void fill(std::uint32_t address, std::uint8_t value, std::size_t count);
    std::uint8_t read(std::uint32_t address);
    void write(std::uint32_t address, std::uint8_t value);

private:
    // Puts the window over `address` and returns its offset in the window.
    std::uint16_t reach(std::uint32_t address);

    std::uint32_t mask_ = 0xFFFF;
    bool banked_ = false;
    std::uint16_t bank_ = 0;
};

}  // namespace kavin
