// The camera card's frame memory, which the program reads as a linear frame buffer
// mapped into its address space; the card itself is driven through its ports (300h to
// 306h, pc/camera_card.h).
#pragma once

#include <cstdint>

namespace pc {

// The grey of the frame held by the card's last hold command: row after row of as many
// bytes as the frame is wide, 0 black to 255 white. Null without a card or before the
// first hold. What it shows changes only with the next hold.
const std::uint8_t* cameraFrameMemory();

}  // namespace pc
