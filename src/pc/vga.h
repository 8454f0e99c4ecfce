// The VGA adapter: four 64 KiB bit planes, the graphics controller with its latches, the
// sequencer map mask, the CRTC start address, the attribute palette, the DAC, text mode
// 3 (80 x 25) and graphics mode 12h (640 x 480, 16 colours), and the rendering of the
// visible frame through palette and DAC to RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/host.h"
#include "pc/port_bus.h"

namespace pc {

class VgaAdapter {
public:
    explicit VgaAdapter(PortBus& ports);
    ~VgaAdapter();
    VgaAdapter(const VgaAdapter&) = delete;
    VgaAdapter& operator=(const VgaAdapter&) = delete;

    // Video memory at A000:0000, addressed modulo 65,536. A read loads the four latches
    // and returns the plane that Read Map Select names; a write goes through write mode 0
    // (set/reset, enable set/reset, bit mask over the latches) to the planes that the map
    // mask enables.
    std::uint8_t readMemory(std::uint16_t offset);
    void writeMemory(std::uint16_t offset, std::uint8_t value);
    // The same as writeMemory for each byte in turn, wrapping at 64 KiB.
    void writeMemoryBlock(std::uint16_t offset, const std::uint8_t* data, std::size_t count);
    void fillMemory(std::uint16_t offset, std::uint8_t value, std::size_t count);

    // What the video BIOS does.
    void setMode(std::uint8_t mode);  // 03h or 12h; clears memory and resets the registers
    std::uint8_t mode() const;
    void setPaletteRegister(int index, std::uint8_t value);
    void setBorder(std::uint8_t colour);
    void setDac(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // Text mode: 80 x 25 cells of character and attribute, and the cursor.
    std::uint8_t* textCells();
    void setCursor(int column, int row);

    // Called after the start address low register (0Dh) is written.
    void setStartAddressObserver(std::function<void()> observer);

    // For tests and the host.
    const std::uint8_t* plane(int index) const;
    std::uint16_t startAddress() const;
    std::uint8_t paletteRegister(int index) const;
    std::uint8_t border() const;
    void dac(int index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const;

    // True when something visible changed since the last render.
    bool frameChanged() const;
    // The visible screen: in graphics mode 640 x 480 pixels of 0x00RRGGBB (a 6-bit DAC
    // value v becomes (v << 2) | (v >> 4)), in text mode the cells with their colours.
    // Converts only when something visible changed since the last call; the frame stays
    // valid until the next call.
    const host::Frame& render();

    struct State;

private:
    State* state_;
};

// The program's access to video memory at segment A000h.
std::uint8_t videoRead(std::uint16_t offset);
void videoWrite(std::uint16_t offset, std::uint8_t value);
void videoWriteBlock(std::uint16_t offset, const std::uint8_t* data, std::size_t count);
void videoFill(std::uint16_t offset, std::uint8_t value, std::size_t count);

}  // namespace pc
