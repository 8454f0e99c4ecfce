// The reading mode's clock: waiting on the BIOS tick count.
#pragma once

#include <cstdint>

namespace kavin {

// Waits until `ticks` ticks of the PC timer (18.2 a second) have passed since the call.
void waitTicks(std::uint32_t ticks);

}  // namespace kavin
