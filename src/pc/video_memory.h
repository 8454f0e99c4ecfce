// The program's access to video memory at segment A000h. Each access goes through the
// adapter's latches and write logic as a CPU access would.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

std::uint8_t videoRead(std::uint16_t offset);
void videoWrite(std::uint16_t offset, std::uint8_t value);
// The same as one videoWrite per byte, the offset wrapping at 64 KiB, but in one call.
void videoWriteBlock(std::uint16_t offset, const std::uint8_t* data, std::size_t count);
void videoFill(std::uint16_t offset, std::uint8_t value, std::size_t count);

}  // namespace pc
