#include "pc/bios.h"

#include <cmath>
#include <limits>

namespace pc {

namespace {
constexpr std::uint16_t ModeByte = 0x49;
constexpr std::uint16_t CrtcPortWord = 0x63;
constexpr std::uint16_t CrtcPort = 0x3D4;
constexpr std::uint8_t StartMode = 0x03;  // the text mode DOS starts in
constexpr double TicksPerSecond = 1193182.0 / 65536.0;
}  // namespace

Bios::Bios() {
    dataArea_[ModeByte] = StartMode;
    dataArea_[CrtcPortWord] = CrtcPort & 0xFF;
    dataArea_[CrtcPortWord + 1] = CrtcPort >> 8;
}

bool Bios::pushKey(std::uint16_t keyWord) {
    if (static_cast<int>(keys_.size()) >= KeyboardBufferSize) return false;
    keys_.push_back(keyWord);
    return true;
}

std::uint16_t Bios::takeKey() {
    const std::uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

std::uint32_t Bios::ticksAt(double seconds) {
    return static_cast<std::uint32_t>(seconds * TicksPerSecond);
}

double Bios::nextTickTime(double seconds) {
    // Computed from the count itself, so that waiting until this time is sure to make the
    // count grow, whatever the rounding of the division.
    const double ticks = std::floor(seconds * TicksPerSecond);
    double time = (ticks + 1.0) / TicksPerSecond;
    while (std::floor(time * TicksPerSecond) < ticks + 1.0) {
        time = std::nextafter(time, std::numeric_limits<double>::infinity());
    }
    return time;
}

void Bios::noteVideoMode(std::uint8_t mode) { dataArea_[ModeByte] = mode; }

std::uint8_t Bios::dataByte(std::uint16_t offset) const { return dataArea_[offset & 0xFF]; }

std::uint16_t Bios::dataWord(std::uint16_t offset) const {
    return static_cast<std::uint16_t>(dataArea_[offset & 0xFF] |
                                      (dataArea_[(offset + 1) & 0xFF] << 8));
}

}  // namespace pc
