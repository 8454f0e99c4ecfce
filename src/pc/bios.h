// The state that the BIOS keeps: the keyboard buffer and shift state behind INT 16h, the
// timer's tick count, and the data area at 0040h. The machine does the waiting around it
// (a read of a key polls the host until one comes) and sets the video mode through the
// adapter; the program's calls are declared in pc/bios_calls.h.
#pragma once

#include <cstdint>
#include <deque>

namespace pc {

class Bios {
public:
    Bios();
    Bios(const Bios&) = delete;
    Bios& operator=(const Bios&) = delete;

    // The keyboard buffer holds 15 keys, as the PC's does; a key that does not fit is lost.
    static constexpr int KeyboardBufferSize = 15;
    bool pushKey(std::uint16_t keyWord);
    void setShiftState(std::uint8_t state) { shiftState_ = state; }
    bool keyboardEmpty() const { return keys_.empty(); }
    void clearKeyboard() { keys_.clear(); }
    // The oldest key in the buffer, which must not be empty; takeKey removes it.
    std::uint16_t nextKey() const { return keys_.front(); }
    std::uint16_t takeKey();
    std::uint8_t shiftState() const { return shiftState_; }

    // The timer ticks 1193182 / 65536 (about 18.2) times a second from the host's start.
    static std::uint32_t ticksAt(double seconds);
    // The host time at which the tick count next grows.
    static double nextTickTime(double seconds);

    // Byte 49h of the data area follows the adapter's mode.
    void noteVideoMode(std::uint8_t mode);
    std::uint8_t dataByte(std::uint16_t offset) const;
    std::uint16_t dataWord(std::uint16_t offset) const;

private:
    std::deque<std::uint16_t> keys_;
    std::uint8_t shiftState_ = 0;
    std::uint8_t dataArea_[256] = {};
};

}  // namespace pc
