// Port I/O and the interrupt flag, as the program uses them.
#pragma once

#include <cstdint>

namespace pc {

std::uint8_t inByte(std::uint16_t port);
void outByte(std::uint16_t port, std::uint8_t value);
// Low byte to `port`, high byte to `port` + 1, as the 16-bit OUT instruction does.
void outWord(std::uint16_t port, std::uint16_t value);

void disableInterrupts();
void enableInterrupts();

}  // namespace pc
