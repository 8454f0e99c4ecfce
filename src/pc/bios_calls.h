// The BIOS services the program calls: video (INT 10h), keyboard (INT 16h), the tick
// count, and the bytes of the BIOS data area at 0040h.
#pragma once

#include <cstdint>

namespace pc {

// INT 16h AH=00h: waits for a key and removes it from the buffer.
std::uint16_t int16ReadKey();
// INT 16h AH=01h: true and the key when one waits (the zero flag clear), without taking it.
bool int16PeekKey(std::uint16_t& keyWord);
// INT 16h AH=02h: the shift-state byte.
std::uint8_t int16ShiftState();
// The timer ticks since start, about 18.2 a second.
std::uint32_t biosTickCount();

// INT 10h AH=00h: sets a video mode (bit 7 keeps video memory).
void int10SetMode(std::uint8_t mode);
// INT 10h AX=1002h: the 16 palette registers and the border from 17 bytes.
void int10SetAllPaletteRegisters(const std::uint8_t registers[17]);
// INT 10h AX=1012h: a block of DAC registers from red, green, blue triples of 6 bits.
void int10SetDacBlock(int first, int count, const std::uint8_t* triples);

// The registers of a VESA BIOS call (INT 10h AH=4Fh): AX names the function and comes
// back with its status (004Fh for success); ES:DI or ES:BX point at a buffer in
// conventional memory. The functions are described in pc/vesa_bios.h.
struct VbeRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t es = 0;
    std::uint16_t di = 0;
};
void int10Vbe(VbeRegisters& registers);

// The BIOS data area, segment 0040h: 49h is the current video mode, 63h the CRTC port.
std::uint8_t biosDataByte(std::uint16_t offset);
std::uint16_t biosDataWord(std::uint16_t offset);

}  // namespace pc
