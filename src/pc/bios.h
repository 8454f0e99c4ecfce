// The BIOS services the program calls: video (INT 10h), keyboard (INT 16h), the tick
// count, and the bytes of the BIOS data area at 0040h that it reads.
#pragma once

#include <cstdint>
#include <deque>

namespace pc {

class Machine;

class Bios {
public:
    explicit Bios(Machine& machine);
    Bios(const Bios&) = delete;
    Bios& operator=(const Bios&) = delete;

    // The keyboard buffer holds 15 keys, as the PC's does; a key that does not fit is lost.
    static constexpr int KeyboardBufferSize = 15;
    bool pushKey(std::uint16_t keyWord);
    void setShiftState(std::uint8_t state) { shiftState_ = state; }
    bool keyboardEmpty() const { return keys_.empty(); }
    void clearKeyboard() { keys_.clear(); }

    // INT 16h. AH=00h: waits for a key and removes it. AH=01h: the next key without
    // removing it, or nothing (the zero flag). AH=02h: the shift-state byte.
    std::uint16_t readKey();
    bool peekKey(std::uint16_t& keyWord);
    std::uint8_t shiftState() const { return shiftState_; }

    // Ticks of the PC timer since start, 1193182 / 65536 (about 18.2) a second.
    std::uint32_t tickCount();
    // The host time at which the tick count next grows.
    double nextTickTime();

    // INT 10h. AH=00h set mode; AX=1002h all palette registers and the border from 17
    // bytes; AX=1012h a block of DAC registers from red, green, blue triples.
    void setVideoMode(std::uint8_t mode);
    void setAllPaletteRegisters(const std::uint8_t registers[17]);
    void setDacBlock(int first, int count, const std::uint8_t* triples);

    // The BIOS data area, segment 0040h: 49h is the current video mode, 63h the CRTC port.
    std::uint8_t dataByte(std::uint16_t offset) const;
    std::uint16_t dataWord(std::uint16_t offset) const;

private:
    Machine& machine_;
    std::deque<std::uint16_t> keys_;
    std::uint8_t shiftState_ = 0;
    std::uint8_t dataArea_[256] = {};
};

// The program's calls.
std::uint16_t int16ReadKey();
// Returns true and the key when one waits (the zero flag clear).
bool int16PeekKey(std::uint16_t& keyWord);
std::uint8_t int16ShiftState();
std::uint32_t biosTickCount();
void int10SetMode(std::uint8_t mode);
void int10SetAllPaletteRegisters(const std::uint8_t registers[17]);
void int10SetDacBlock(int first, int count, const std::uint8_t* triples);
std::uint8_t biosDataByte(std::uint16_t offset);
std::uint16_t biosDataWord(std::uint16_t offset);

}  // namespace pc
