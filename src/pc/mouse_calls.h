// The mouse driver's services the program calls (INT 33h).
#pragma once

#include <cstdint>

namespace pc {

// AX=0: resets the driver; FFFFh when one is installed, 0 when not.
std::uint16_t int33Reset();
// AX=0Bh: the motion in mickeys since the previous read, which this read resets.
void int33ReadMotion(std::int16_t& horizontal, std::int16_t& vertical);

}  // namespace pc
