/*
 * Models the adapter's registers and four planes one byte at a time. Port writes choose a register
 * by its index and then store its value, and those values steer the later memory accesses. A read
 * fills the four latches and a write may mix them into the planes, so the result of a write
 * depends on the read before it as well as on the registers.
 */
#include "support/reference_vga.h"

namespace test {

namespace {

bool planeBit(std::uint8_t bits, int plane) { return ((bits >> plane) & 1) != 0; }

// The bit that falls out on the right returns at the left: 0x01 rotated once is 0x80.
std::uint8_t rotateRight(std::uint8_t value, int count) {
    std::uint8_t result = value;
    for (int i = 0; i < count; ++i) {
        result = static_cast<std::uint8_t>((result >> 1) | ((result & 1) << 7));
    }
    return result;
}

std::uint8_t combine(int function, std::uint8_t data, std::uint8_t latch) {
    switch (function) {
        case 1: return data & latch;
        case 2: return data | latch;
        case 3: return data ^ latch;
        default: return data;
    }
}

// Bits of `mask` from `data`, the others from `latch`.
std::uint8_t underMask(std::uint8_t mask, std::uint8_t data, std::uint8_t latch) {
    // With mask 0xF0, data 0xAA and latch 0x55 the result is 0xA5.
    return static_cast<std::uint8_t>((data & mask) | (latch & ~mask));
}

}  // namespace

ReferenceVga::ReferenceVga() {
    // A plane has 65536 bytes, so every 16-bit offset is a valid index.
    for (auto& plane : planes_) plane.assign(PlaneBytes, 0);
}

void ReferenceVga::outByte(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case 0x3C4: sequencerIndex_ = value & 0x07; break;
        case 0x3C5: {
            // reset, clocking mode, map mask, character map select, memory mode
            constexpr std::uint8_t Kept[5] = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};
            // The index keeps three bits and can be 5 to 7, where there is no entry; such writes
            // are dropped. Unused bits are cleared on storing, so they read back as 0.
            if (sequencerIndex_ < 5) sequencer_[sequencerIndex_] = value & Kept[sequencerIndex_];
            break;
        }
        case 0x3CE: graphicsIndex_ = value & 0x0F; break;
        case 0x3CF: {
            // set/reset, enable set/reset, colour compare, data rotate, read map select,
            // mode, miscellaneous, colour don't care, bit mask
            constexpr std::uint8_t Kept[9] = {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};
            if (graphicsIndex_ < 9) graphics_[graphicsIndex_] = value & Kept[graphicsIndex_];
            break;
        }
        default: break;
    }
}

void ReferenceVga::outWord(std::uint16_t port, std::uint16_t value) {
    // The low byte has to go first, since it selects the register that the high byte fills: 0x0F02
    // sent to 3C4h puts 0x0F into the map mask.
    outByte(port, static_cast<std::uint8_t>(value));
    outByte(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t ReferenceVga::inByte(std::uint16_t port) const {
    switch (port) {
        case 0x3C4: return sequencerIndex_;
        case 0x3C5: return sequencerIndex_ < 5 ? sequencer_[sequencerIndex_] : 0;
        case 0x3CE: return graphicsIndex_;
        case 0x3CF: return graphicsIndex_ < 9 ? graphics_[graphicsIndex_] : 0;
        default: return 0xFF;
    }
}

std::uint8_t ReferenceVga::read(std::uint16_t offset) {
    // All four latches are loaded in both read modes, even though read mode 0 returns a single
    // plane.
    for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][offset];
    const std::uint8_t mode = graphics_[5];
    if ((mode & 0x08) == 0) return latch_[graphics_[4] & 0x03];
    // Read mode 1: a bit is set where every plane named by Colour Don't Care matches the
    // Colour Compare bit of that plane.
    std::uint8_t result = 0;
    for (int bit = 0; bit < 8; ++bit) {
        bool matches = true;
        for (int p = 0; p < 4; ++p) {
            // A plane left out of the comparison cannot spoil a match; with register 7 at 0 every
            // bit matches and the read gives 0xFF.
            if (!planeBit(graphics_[7], p)) continue;
            const bool pixel = ((latch_[p] >> bit) & 1) != 0;
            if (pixel != planeBit(graphics_[2], p)) matches = false;
        }
        if (matches) result = static_cast<std::uint8_t>(result | (1 << bit));
    }
    return result;
}

std::uint8_t ReferenceVga::planeByteFor(int plane, std::uint8_t value) const {
    const std::uint8_t setReset = planeBit(graphics_[0], plane) ? 0xFF : 0x00;
    const int rotation = graphics_[3] & 0x07;
    const int function = (graphics_[3] >> 3) & 0x03;
    const std::uint8_t bitMask = graphics_[8];
    const std::uint8_t latch = latch_[plane];
    switch (graphics_[5] & 0x03) {
        case 0: {
            std::uint8_t data = rotateRight(value, rotation);
            // Set/reset replaces the byte after the rotation, so the rotation count does not
            // affect such a plane.
            if (planeBit(graphics_[1], plane)) data = setReset;
            return underMask(bitMask, combine(function, data, latch), latch);
        }
        case 1:
            // Write mode 1 copies the latch as it is; the value, the function and the bit mask
            // play no part.
            return latch;
        case 2: {
            // In write mode 2 the low four bits of the value are a colour: 5 gives 0xFF to planes
            // 0 and 2 and 0x00 to the others.
            const std::uint8_t data = planeBit(value, plane) ? 0xFF : 0x00;
            return underMask(bitMask, combine(function, data, latch), latch);
        }
        default: {
            // In write mode 3 the rotated value narrows the bit mask, and the data comes from
            // set/reset whether or not register 1 enables it.
            const auto mask = static_cast<std::uint8_t>(rotateRight(value, rotation) & bitMask);
            return underMask(mask, combine(function, setReset, latch), latch);
        }
    }
}

void ReferenceVga::write(std::uint16_t offset, std::uint8_t value) {
    const std::uint8_t mapMask = sequencer_[2];
    for (int p = 0; p < 4; ++p) {
        // Planes outside the map mask keep their bytes. The latches stay as the last read left
        // them, so several writes can use them.
        if (planeBit(mapMask, p)) planes_[p][offset] = planeByteFor(p, value);
    }
}

std::uint32_t ReferenceVga::latches() const {
    // The bytes are widened to unsigned before shifting, so a latch of 0x80 or more reaches the
    // top byte without touching a sign bit.
    return static_cast<std::uint32_t>(latch_[0]) | static_cast<std::uint32_t>(latch_[1]) << 8 |
           static_cast<std::uint32_t>(latch_[2]) << 16 | static_cast<std::uint32_t>(latch_[3]) << 24;
}

}  // namespace test
