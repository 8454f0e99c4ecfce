// The VGA adapter: four 64 KiB bit planes, the graphics controller with its latches, the
// sequencer map mask, the CRTC start address, the attribute palette, the DAC, text mode
// 3 (80 x 25) and graphics mode 12h (640 x 480, 16 colours), and the rendering of the
// visible frame through palette and DAC to RGB.
//
// Ports: 3C0h-3CFh (attribute controller, misc output, sequencer, DAC, graphics
// controller), 3D4h/3D5h (CRTC) and 3DAh (input status 1, which resets the attribute
// flip-flop). The planes answer at A000h in both modes; the text cells are kept apart.
// While bit 5 of the attribute index (palette address source) is clear the screen shows
// only the border colour, as a real attribute controller does while its palette loads.
// In the graphics mode the horizontal pixel panning (attribute register 13h) moves the
// picture left by 0 to 7 pixels: every scan line then ends with the first pixels of the
// byte after its own 80, which is the first byte of the line below.
//
// Each register keeps only the bits that the chips keep, and CRTC registers 0 to 7 ignore
// writes while bit 7 of register 11h protects them, as the video BIOS leaves it.
//
// Beyond the VGA the card has more memory and the planar 16-colour modes of a super VGA
// (vga_extended.cpp), which its VESA BIOS (vesa_bios.h) sets: 800 x 600, 1024 x 768,
// 1280 x 1024 and one the size of the monitor. A segment select register at 3CDh moves
// the CPU's 64 KiB window over the larger planes, and CRTC register 33h holds the bits
// of the start address above 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/host_interface.h"
#include "pc/port_bus.h"

namespace pc {

// What the card is built with: the monitor it sees through its display data channel,
// 0 x 0 when none answers.
struct VideoCardOptions {
    int monitorWidth = 0;
    int monitorHeight = 0;
};

class VgaAdapter {
public:
    explicit VgaAdapter(PortBus& ports, const VideoCardOptions& options = {});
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
    // Mode 03h or 12h: resets the registers as the video BIOS does and clears memory
    // unless bit 7 of `mode` is set. Any other mode is ignored, as a BIOS ignores a mode
    // its adapter cannot show.
    void setMode(std::uint8_t mode);
    std::uint8_t mode() const;

    // The extended modes, as the VESA BIOS lists them. `shownWhole` is false for a mode
    // larger than the monitor (every mode is true when no monitor is known).
    struct ExtendedMode {
        std::uint16_t number = 0;
        int width = 0;
        int height = 0;
        bool shownWhole = true;
    };
    const std::vector<ExtendedMode>& extendedModes() const;
    // Sets an extended mode as the VESA BIOS does, clearing memory when asked; false,
    // with nothing changed, for a number the card does not have.
    bool setExtendedMode(std::uint16_t number, bool clearMemory);
    // The extended mode on now, or 0 in a VGA mode.
    std::uint16_t extendedMode() const;
    // The VESA BIOS's state save (4F04h): parts 1 (VGA registers), 4 (DAC) and 8
    // (extended registers) in bytes of the card's own layout.
    static std::size_t savedStateBytes(std::uint16_t parts);
    void saveState(std::uint16_t parts, std::uint8_t* out) const;
    void restoreState(std::uint16_t parts, const std::uint8_t* in);
    std::size_t memoryPerPlane() const;
    int monitorWidth() const;
    int monitorHeight() const;
    void setPaletteRegister(int index, std::uint8_t value);
    void setBorder(std::uint8_t colour);
    void setDac(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // Text mode: 80 x 25 cells of character and attribute, and the cursor (kept in the
    // CRTC's cursor location registers, 0Eh and 0Fh).
    std::uint8_t* textCells();
    void setCursor(int column, int row);
    // The video BIOS teletype: writes at the cursor and moves it, into the cells of the
    // text mode, or drawn with the character font in the graphics mode.
    void teletype(const char* text, std::size_t length);
    // The BIOS's 8 x 16 character font: 16 rows of each of the 256 characters, the
    // leftmost pixel in bit 7. Without one the teletype draws nothing in graphics.
    void setCharacterFont(const std::uint8_t (*glyphs)[16]);

    // Called at every write of the start address low register (0Dh), which a program
    // writes second, before the new start address takes effect: the screen changes to it
    // at the retrace that the observer waits for.
    void setStartAddressObserver(std::function<void()> observer);
    // Called in the same way at every write of the horizontal pixel panning (attribute
    // register 13h), before the new value takes effect.
    void setPanningObserver(std::function<void()> observer);

    // For tests and the host: one byte of a plane, and a copy of a whole plane.
    std::uint8_t planeByte(int plane, std::uint16_t offset) const;
    // The same anywhere in a plane's memory (taken modulo its size).
    std::uint8_t planeByteAt(int plane, std::uint32_t address) const;
    std::vector<std::uint8_t> planeCopy(int plane) const;
    // The four latches, plane p in byte p.
    std::uint32_t latches() const;
    // The start address of the VGA's two registers; and all of its bits, the extended
    // ones included, as the screen shows from it.
    std::uint16_t startAddress() const;
    std::uint32_t displayStart() const;
    // The pixels by which the graphics mode shows its picture moved left, 0 to 7.
    int pixelPanning() const;
    std::uint8_t paletteRegister(int index) const;
    std::uint8_t border() const;
    void dac(int index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const;

    // True when something visible changed since the last render.
    bool frameChanged() const;
    // The visible screen: in graphics mode the mode's pixels (640 x 480 in 12h) of
    // 0x00RRGGBB (a 6-bit DAC value v becomes (v << 2) | (v >> 4)), in text mode the
    // cells with their colours.
    // Converts only when something visible changed since the last call; the frame stays
    // valid until the next call.
    const Frame& render();

    struct State;
    // For the program's video-memory calls, which reach the byte accesses of the
    // adapter's inside (vga_state.h) without a further call.
    State& inside() { return *state_; }

private:
    State* state_;
    const std::uint8_t (*characterFont_)[16] = nullptr;
};

}  // namespace pc
