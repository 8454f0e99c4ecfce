// Channel 3 of the DMA controller programmed and polled the way the hand scanner's
// driver does it for every line, for the tests of the controller, the card and the
// machine's idle detection.
#pragma once

#include <cstdint>

#include "pc/io.h"

namespace test {

inline void programChannel3(std::uint32_t physical, std::uint16_t count, std::uint8_t mode = 0x47) {
    pc::outByte(0x0A, 0x07);  // mask
    pc::outByte(0x0B, mode);
    pc::outByte(0x82, static_cast<std::uint8_t>(physical >> 16));
    pc::outByte(0x0C, 0);
    pc::outByte(0x06, static_cast<std::uint8_t>(physical));
    pc::outByte(0x06, static_cast<std::uint8_t>(physical >> 8));
    pc::outByte(0x0C, 0);
    pc::outByte(0x07, static_cast<std::uint8_t>(count));
    pc::outByte(0x07, static_cast<std::uint8_t>(count >> 8));
    pc::outByte(0x0A, 0x03);  // unmask
}

inline std::uint16_t readCurrentCount3() {
    pc::outByte(0x0C, 0);
    const std::uint8_t low = pc::inByte(0x07);
    const std::uint8_t high = pc::inByte(0x07);
    return static_cast<std::uint16_t>(low | (high << 8));
}

}  // namespace test
