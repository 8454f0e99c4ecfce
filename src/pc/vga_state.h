// The inside of the VGA adapter: its memory, its registers and the frame it last
// rendered. The register logic (vga.cpp) and the rendering (vga_render.cpp) share it.
// Besides the adapter only the program's video-memory calls (program_calls.cpp) include
// it, so that a byte read or written by the program costs no call beyond its own.
//
// The four planes are kept interleaved: one 32-bit word for each offset, with the byte
// of plane p in byte p, the layout of the latches. A read that loads the latches is then
// one load and a write one store, both in a single cache line, where four separate
// planes would take four lines 64 KiB apart.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/host_interface.h"
#include "pc/port_bus.h"
#include "pc/vga.h"

namespace pc {

namespace vga {

// The CPU's window at A000h, and all the memory a plane has in the VGA modes.
constexpr std::size_t PlaneBytes = 65536;
constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr std::size_t TextBytes = TextColumns * TextRows * 2;
constexpr int GraphicsWidth = 640;
constexpr int GraphicsHeight = 480;
constexpr int GraphicsBytesPerLine = GraphicsWidth / 8;
// Bytes of each plane that one 640 x 480 frame shows.
constexpr std::size_t VisibleBytes = GraphicsBytesPerLine * GraphicsHeight;

constexpr int SequencerRegisters = 5;
constexpr int GraphicsRegisters = 9;
constexpr int CrtcRegisters = 25;
constexpr int AttributeRegisters = 21;

// The mode numbers of the video BIOS that the adapter knows. The extended modes of the
// VESA BIOS are planar 16-colour modes like 12h; the mode byte stays 12h in them.
constexpr std::uint8_t TextMode = 0x03;
constexpr std::uint8_t GraphicsMode640x480 = 0x12;

// The memory of each plane: 256 KiB on a card of 1 MiB, more when the monitor's mode
// needs it, up to 1 MiB, the most that the segment register's 16 windows of 64 KiB reach.
constexpr std::size_t SmallestExtendedPlane = 256 * 1024;
constexpr std::size_t LargestExtendedPlane = 1024 * 1024;
// The widest line that the CRTC's offset register (in words) can step over.
constexpr int WidestExtendedLine = 2 * 255;

// Registers that both the register logic and the rendering read.
constexpr int CrtcCursorLocationHigh = 0x0E;
constexpr int CrtcCursorLocationLow = 0x0F;
constexpr int AttributeModeControl = 0x10;       // bit 7: palette bits 5-4 from Colour Select
constexpr int AttributeOverscan = 0x11;          // the border's DAC register
constexpr int AttributeColourPlaneEnable = 0x12; // planes that take part in a pixel's colour
constexpr int AttributeHorizontalPanning = 0x13; // pixels by which the picture moves left
constexpr int AttributeColourSelect = 0x14;      // the DAC index bits above the palette's
constexpr std::uint8_t PaletteAddressSource = 0x20;  // attribute index bit 5; 0 blanks the screen
constexpr std::uint8_t PaletteSelectsBits54 = 0x80;
constexpr std::uint8_t PanningBits = 0x07;  // the panning that a mode of 8-pixel bytes uses

// What register 3 of the graphics controller does to the data before the bit mask.
enum class LogicalFunction : std::uint8_t { Replace, And, Or, Xor };

// A byte value in every byte of a 32-bit word: one copy for each plane.
constexpr std::uint32_t inEveryPlane(std::uint8_t value) { return value * 0x01010101u; }

// Bit p of a 4-bit plane set as FFh in byte p of a 32-bit word.
constexpr std::uint32_t PlaneBitsToBytes[16] = {
    0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
    0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};
constexpr std::uint32_t planeBitsToBytes(std::uint8_t bits) { return PlaneBitsToBytes[bits & 0x0F]; }

// Without a branch: a count of 0 shifts left by 0 as well and gives the value back.
constexpr std::uint8_t rotateRight(std::uint8_t value, int count) {
    return static_cast<std::uint8_t>((value >> count) | (value << ((8 - count) & 7)));
}

}  // namespace vga

struct VgaAdapter::State {
    State(PortBus& ports, const VideoCardOptions& options);
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Ports.
    std::uint8_t readPort(std::uint16_t port);
    void writePort(std::uint16_t port, std::uint8_t value);
    // An index at an even port and its data at the next, in one.
    void writePortPair(std::uint16_t port, std::uint16_t value);
    // The same for the graphics controller, which drawing programs for every pixel.
    void writeGraphicsWord(std::uint16_t value);
    void writeAttribute(std::uint8_t value);
    std::uint8_t readDac();
    void writeDac(std::uint8_t value);
    void writeGraphicsRegister(int index, std::uint8_t value);
    void writeCrtcRegister(int index, std::uint8_t value);

    // Memory, a CPU byte at a time: these are what drawing spends its time in.
    std::uint8_t read(std::uint16_t offset);
    void write(std::uint16_t offset, std::uint8_t value);
    // The same with the frame bookkeeping and the rarer write modes, out of line.
    void writeWithBookkeeping(std::uint16_t offset, std::uint8_t value);
    // The four plane bytes that the graphics controller makes of a CPU byte, one a byte.
    std::uint32_t planeBytesFor(std::uint8_t value) const;
    // The same in write mode 0 with the Replace function, which drawing uses, with
    // set/reset or without: the rotated data or set/reset, then the bit mask over the
    // latches.
    std::uint32_t replacingPlaneBytesFor(std::uint8_t value) const;
    // The same for the write modes and functions that drawing does not use.
    std::uint32_t combinedPlaneBytesFor(std::uint8_t value) const;
    void storePlaneBytes(std::uint16_t offset, std::uint32_t planeBytes);
    void noteWrite(std::uint16_t offset, std::size_t count);
    void setMapMask(std::uint8_t value);
    // All of the write path from the registers, after a mode set.
    void updateWritePath();
    // Write mode 0 with no set/reset, rotation, function or bit mask: a byte is stored as
    // it is in every enabled plane, and a block is a copy.
    bool plainWrites() const;

    // Video BIOS.
    void setMode(std::uint8_t modeNumber);

    // The extended (SVGA) part of the card, in vga_extended.cpp: the modes beyond 12h,
    // the segment select register at 3CDh and the CRTC's extended start address.
    void buildExtendedModes(const VideoCardOptions& options);
    bool setExtendedMode(std::uint16_t number, bool clearMemory);
    void writeSegmentSelect(std::uint8_t value);
    std::uint8_t readExtendedCrtcRegister(int index) const;
    void writeExtendedCrtcRegister(int index, std::uint8_t value);
    // Takes the start address from its three registers, as the CRTC does at the retrace.
    void latchStartAddress();
    // Plane bytes that one frame shows.
    std::size_t visibleBytes() const { return static_cast<std::size_t>(bytesPerLine) * height; }
    void clearPlanes();
    // The state that the VESA BIOS saves and restores (function 4F04h), by the bits of
    // its request: 1 the registers of the VGA, 4 the DAC, 8 those of the extended card.
    // The size in bytes, and the bytes themselves, read back by restoreState.
    static std::size_t savedStateBytes(std::uint16_t parts);
    void saveState(std::uint16_t parts, std::uint8_t* out) const;
    void restoreState(std::uint16_t parts, const std::uint8_t* in);

    // Rendering (vga_render.cpp).
    bool textChanged() const;
    void buildColourTable();
    // The pixels the graphics picture is moved left, from the panning register.
    int pixelPanning() const;
    void renderGraphics();
    void renderPannedGraphics(int panning);
    void renderText();
    const Frame& render();

    std::unique_ptr<std::uint32_t[]> planes;  // one word an offset, plane p in byte p
    std::uint32_t latches = 0;               // plane p in byte p
    // Words of each plane: a power of two, 64 KiB in the VGA modes' reach and more for
    // the extended modes (vga_extended.cpp).
    std::size_t planeWords = vga::PlaneBytes;
    // Where the CPU's 64 KiB window begins in the planes, for reads and for writes: the
    // segment select register's two windows.
    std::uint32_t readBase = 0;
    std::uint32_t writeBase = 0;

    std::uint8_t sequencerIndex = 0;
    std::uint8_t sequencer[vga::SequencerRegisters] = {};
    std::uint8_t graphicsIndex = 0;
    std::uint8_t graphics[vga::GraphicsRegisters] = {};
    std::uint8_t crtcIndex = 0;
    std::uint8_t crtc[vga::CrtcRegisters] = {};
    std::uint8_t attributeIndex = 0x20;  // with the palette address source in bit 5
    bool attributeExpectsIndex = true;
    std::uint8_t attribute[vga::AttributeRegisters] = {};
    std::uint8_t miscOutput = 0;
    std::uint8_t inputStatus = 0;

    std::uint8_t pelMask = 0xFF;
    std::uint8_t dac[256][3] = {};
    std::uint8_t dacReadIndex = 0;
    std::uint8_t dacWriteIndex = 0;
    std::uint8_t dacReadComponent = 0;
    std::uint8_t dacWriteComponent = 0;
    bool dacReading = false;

    // The graphics controller's registers in the form the write path uses them, kept up
    // to date on every register write so that a byte write costs a few operations.
    std::uint32_t setResetPlanes = 0;
    std::uint32_t enableSetResetPlanes = 0;
    std::uint32_t colourComparePlanes = 0;
    std::uint32_t colourDontCarePlanes = 0;
    std::uint32_t bitMaskPlanes = 0xFFFFFFFFu;
    std::uint8_t rotateCount = 0;
    vga::LogicalFunction function = vga::LogicalFunction::Replace;
    std::uint8_t writeMode = 0;
    std::uint8_t readMode = 0;
    std::uint8_t readMapShift = 0;  // bit of the latches where read mode 0's plane begins
    std::uint8_t mapMask = 0x0F;
    std::uint32_t mapMaskPlanes = 0xFFFFFFFFu;  // FFh in the bytes of the enabled planes
    // Write mode 0 with the Replace function: no latch logic beyond the bit mask. Set/reset
    // and the bit mask, which drawing changes for every pixel, do not take part in it.
    bool replaceWrites = true;
    // Only while the frame is known to have changed and writes replace: then a byte write
    // needs neither bookkeeping nor the rarer write modes. It may lag behind and be false
    // when both hold; the next write takes the full path then and sets it again.
    bool quickWrites = false;

    std::uint8_t text[vga::TextBytes] = {};
    std::uint8_t mode = 0x03;
    // The geometry of the graphics picture and the reach of the CRTC's address counter:
    // 640 x 480 in a ring of 64 KiB in mode 12h, the extended mode's in the whole plane.
    int width = vga::GraphicsWidth;
    int height = vga::GraphicsHeight;
    int bytesPerLine = vga::GraphicsBytesPerLine;
    std::uint32_t scanWrap = vga::PlaneBytes - 1;
    std::uint32_t startAddress = 0;
    std::vector<VgaAdapter::ExtendedMode> extendedModes;
    std::uint16_t extendedMode = 0;  // the VESA mode set, or 0 in a VGA mode
    std::uint8_t segmentSelect = 0;   // 3CDh: write window in bits 0-3, read window in 4-7
    std::uint8_t extendedStart = 0;   // CRTC 33h: start address bits 16-19
    int monitorWidth = 0;             // the monitor's size, 0 x 0 when none is known
    int monitorHeight = 0;
    std::size_t pixelCapacity = 0;    // pixels that `pixels` holds
    std::function<void()> startAddressObserver;
    std::function<void()> panningObserver;

    // The frame last rendered and what it was made from.
    bool frameDirty = true;
    bool coloursDirty = true;
    std::uint32_t colourRgb[16] = {};  // a pixel's 4-bit colour to 0x00RRGGBB
    std::uint32_t pixelPairRgb[256][2] = {};  // two 4-bit colours, the left one low
    std::uint32_t borderRgb = 0;
    std::uint32_t blankPalette[16] = {};  // the text palette while the screen is blanked
    std::unique_ptr<std::uint32_t[]> pixels;
    std::uint8_t shownText[vga::TextBytes] = {};
    Frame frame;

    // Last, so that no port reaches the adapter while it is being taken apart.
    PortBus::Registration controllerPorts;  // 3C0h to 3CDh
    PortBus::Registration graphicsPorts;    // 3CEh and 3CFh
    PortBus::Registration crtcPorts;
    PortBus::Registration statusPort;
};

inline std::uint8_t VgaAdapter::State::read(std::uint16_t offset) {
    latches = planes[readBase + offset];
    if (readMode == 0) return static_cast<std::uint8_t>(latches >> readMapShift);
    // Read mode 1: a bit is set where the pixel's colour matches Colour Compare in every
    // plane that Colour Don't Care names.
    const std::uint32_t differences = (latches ^ colourComparePlanes) & colourDontCarePlanes;
    const std::uint32_t anyDifference = differences | differences >> 16;
    return static_cast<std::uint8_t>(~(anyDifference | anyDifference >> 8));
}

inline std::uint32_t VgaAdapter::State::replacingPlaneBytesFor(std::uint8_t value) const {
    // With set/reset in every plane, as a 4-bit page is painted, the CPU's byte is unused.
    std::uint32_t data = setResetPlanes;
    if (enableSetResetPlanes != 0xFFFFFFFFu) {
        const std::uint32_t rotated = vga::inEveryPlane(vga::rotateRight(value, rotateCount));
        data = rotated ^ ((rotated ^ setResetPlanes) & enableSetResetPlanes);
    }
    return latches ^ ((data ^ latches) & bitMaskPlanes);
}

inline std::uint32_t VgaAdapter::State::planeBytesFor(std::uint8_t value) const {
    return replaceWrites ? replacingPlaneBytesFor(value) : combinedPlaneBytesFor(value);
}

inline void VgaAdapter::State::storePlaneBytes(std::uint16_t offset, std::uint32_t planeBytes) {
    std::uint32_t& at = planes[writeBase + offset];
    if (mapMask == 0x0F) {
        at = planeBytes;
        return;
    }
    at = (at & ~mapMaskPlanes) | (planeBytes & mapMaskPlanes);
}

inline void VgaAdapter::State::write(std::uint16_t offset, std::uint8_t value) {
    // Once the frame is known to have changed, a write needs no more bookkeeping until
    // the next render; what remains is a few word operations and the store.
    if (!quickWrites) [[unlikely]] {
        writeWithBookkeeping(offset, value);
        return;
    }
    storePlaneBytes(offset, replacingPlaneBytesFor(value));
}

}  // namespace pc
