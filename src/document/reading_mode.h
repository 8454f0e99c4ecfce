// The reading mode's clock: waiting on the BIOS tick count.
#pragma once

#include <cstdint>

namespace kavin {

// Waits until `ticks` ticks of the PC timer (18.2 a second) have passed since the call.
void waitTicks(std::uint32_t ticks);

// The reading speed is in tenths of a screen column a pass, for the sideways glide and the
// reflow's glide alike; slower takes off less than faster adds.
struct ReadingSpeed {
    static constexpr float Default = 4.0f;
    static constexpr float SlowerBy = 0.05f;
    static constexpr float FasterBy = 0.2f;
    static constexpr float SlowestExcluded = 0.05f;
    static constexpr float Fastest = 20.0f;
};

// The notices at the start and end of a reading stay this many ticks before the page comes
// back.
constexpr std::uint32_t ReadingNoticeTicks = 3;

// Shows or says a notice of the reading ("čtení", "Konec čtení") without waiting for a key.
void tellReadingNotice(const char* text);

}  // namespace kavin
