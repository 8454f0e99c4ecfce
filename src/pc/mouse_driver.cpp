#include "pc/mouse_driver.h"

#include <algorithm>


namespace pc {

void MouseDriver::addMotion(int dx, int dy) {
    if (!installed_) return;
    dx_ = std::clamp(dx_ + dx, -32768, 32767);
    dy_ = std::clamp(dy_ + dy, -32768, 32767);
}

std::uint16_t MouseDriver::reset() {
    if (!installed_) return 0;
    dx_ = dy_ = 0;
    return 0xFFFF;
}

void MouseDriver::readMotion(std::int16_t& horizontal, std::int16_t& vertical) {
    horizontal = static_cast<std::int16_t>(dx_);
    vertical = static_cast<std::int16_t>(dy_);
    dx_ = dy_ = 0;
}

}  // namespace pc
