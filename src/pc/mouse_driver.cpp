/*
 * Adds host motion to two counters until a read or reset clears them, with a flag that reports new
 * motion once.
 */
#include "pc/mouse_driver.h"

#include <algorithm>


namespace pc {

void MouseDriver::addMotion(int dx, int dy) {
    if (!installed_) return;
    // Clamping keeps the counters within 16 bits for the casts in readMotion: 32760 plus 20 stays
    // at 32767.
    dx_ = std::clamp(dx_ + dx, -32768, 32767);
    dy_ = std::clamp(dy_ + dy, -32768, 32767);
    if (dx != 0 || dy != 0) newMotion_ = true;
}

bool MouseDriver::takeNewMotion() {
    const bool motion = newMotion_;
    newMotion_ = false;
    return motion;
}

std::uint16_t MouseDriver::reset() {
    if (!installed_) return 0;
    dx_ = dy_ = 0;
    newMotion_ = false;
    return 0xFFFF;
}

void MouseDriver::readMotion(std::int16_t& horizontal, std::int16_t& vertical) {
    horizontal = static_cast<std::int16_t>(dx_);
    vertical = static_cast<std::int16_t>(dy_);
    dx_ = dy_ = 0;
    newMotion_ = false;
}

}  // namespace pc
