// The VGA adapter's picture: what the monitor would show, as one frame for the host.
//
// In the graphics mode a pixel's colour is its bit in each of the four planes; the
// attribute controller turns that 4-bit colour into a DAC register, and the DAC gives
// red, green and blue of 6 bits each. As PC emulators do, the conversion goes through
// tables: a plane byte expands to eight pixels of one bit each, the four bytes of a
// plane word are OR-ed together at their bit positions, and a 16-entry table holds each
// colour's final RGB value, rebuilt only when a palette or DAC register changed, and a
// table of the 256 pairs of colours that lets one lookup write two pixels. A frame is
// converted only when something visible changed since the last one.
//
// The horizontal pixel panning moves every scan line left by 0 to 7 pixels: a line
// shows its 640 pixels from the panning on, and the last ones come from the byte after
// its own 80 bytes. The lines lie one after the other in the planes, so that byte is the
// first of the line below, and on the last line the first one past the screen. In the
// 8-pixel graphics mode only the values 0 to 7 have a meaning; the model takes the low
// three bits of the register. The split screen of the line compare, which could hold
// the panning at 0 for the lines below it, lies beyond the 480 lines and is not modelled.
#include <algorithm>
#include <array>
#include <cstring>

#include "pc/vga_state.h"

namespace pc {

using namespace vga;

namespace {

// A plane byte spread over eight nibbles, one a pixel, so that the four planes OR-ed
// together at bit positions 0 to 3 give eight 4-bit colours. Byte k of the result holds
// pixels 2k (low nibble) and 2k + 1 (high nibble); the leftmost pixel is bit 7.
constexpr std::array<std::uint32_t, 256> makePixelSpreadTable() {
    std::array<std::uint32_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        std::uint32_t spread = 0;
        for (int pixel = 0; pixel < 8; ++pixel) {
            if (value & (0x80 >> pixel)) spread |= 1u << (4 * pixel);
        }
        table[value] = spread;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> PixelSpread = makePixelSpreadTable();

// The eight 4-bit colours of a plane word, pixel k in bits 4k to 4k + 3.
std::uint32_t coloursOf(std::uint32_t planeBytes) {
    return PixelSpread[planeBytes & 0xFF] | PixelSpread[(planeBytes >> 8) & 0xFF] << 1 |
           PixelSpread[(planeBytes >> 16) & 0xFF] << 2 | PixelSpread[planeBytes >> 24] << 3;
}

// A DAC value of 6 bits to 8, so that 0 stays 0 and 63 becomes 255.
constexpr std::uint32_t widen(std::uint8_t value) {
    return static_cast<std::uint32_t>((value << 2) | (value >> 4));
}

std::uint32_t rgbOf(const std::uint8_t entry[3]) {
    return widen(entry[0]) << 16 | widen(entry[1]) << 8 | widen(entry[2]);
}

}  // namespace

bool VgaAdapter::State::textChanged() const {
    return std::memcmp(text, shownText, TextBytes) != 0;
}

void VgaAdapter::State::buildColourTable() {
    const std::uint8_t colourSelect = attribute[AttributeColourSelect];
    const bool selectBits54 = attribute[AttributeModeControl] & PaletteSelectsBits54;
    for (int colour = 0; colour < 16; ++colour) {
        const std::uint8_t entry = attribute[colour & attribute[AttributeColourPlaneEnable] & 0x0F];
        const int index = selectBits54 ? ((entry & 0x0F) | (colourSelect & 0x0F) << 4)
                                       : ((entry & 0x3F) | (colourSelect & 0x0C) << 4);
        colourRgb[colour] = rgbOf(dac[index & pelMask]);
    }
    borderRgb = rgbOf(dac[attribute[AttributeOverscan] & pelMask]);
    for (int pair = 0; pair < 256; ++pair) {
        pixelPairRgb[pair][0] = colourRgb[pair & 0x0F];
        pixelPairRgb[pair][1] = colourRgb[pair >> 4];
    }
    std::fill(std::begin(blankPalette), std::end(blankPalette), borderRgb);
}

int VgaAdapter::State::pixelPanning() const {
    if (mode != GraphicsMode640x480) return 0;
    return attribute[AttributeHorizontalPanning] & PanningBits;
}

void VgaAdapter::State::renderGraphics() {
    frame = Frame{};
    frame.kind = Frame::Kind::Graphics;
    frame.width = width;
    frame.height = height;
    frame.pixels = pixels.get();
    frame.borderColour = attribute[AttributeOverscan];

    std::uint32_t* out = pixels.get();
    // While the palette is being loaded the attribute controller sends only the border.
    if (!(attributeIndex & PaletteAddressSource)) {
        std::fill(out, out + static_cast<std::size_t>(width) * height, borderRgb);
        return;
    }
    if (const int panning = pixelPanning(); panning != 0) {
        renderPannedGraphics(panning);
        return;
    }
    // The screen is one run of plane words through the ring of the planes (38,400 of
    // them in mode 12h), in at most two pieces where it wraps; each word gives four
    // pairs of pixels.
    const std::uint32_t* words = planes.get();
    const std::size_t ring = static_cast<std::size_t>(scanWrap) + 1;
    const std::size_t total = visibleBytes();
    std::size_t address = startAddress & scanWrap;
    for (std::size_t done = 0; done < total;) {
        const std::size_t run = std::min(total - done, ring - address);
        const std::uint32_t* from = words + address;
        for (std::size_t column = 0; column < run; ++column, out += 8) {
            const std::uint32_t colours = coloursOf(from[column]);
            std::memcpy(out, pixelPairRgb[colours & 0xFF], 8);
            std::memcpy(out + 2, pixelPairRgb[(colours >> 8) & 0xFF], 8);
            std::memcpy(out + 4, pixelPairRgb[(colours >> 16) & 0xFF], 8);
            std::memcpy(out + 6, pixelPairRgb[colours >> 24], 8);
        }
        done += run;
        address = 0;
    }
}

void VgaAdapter::State::renderPannedGraphics(int panning) {
    const std::uint32_t* words = planes.get();
    std::uint32_t* out = pixels.get();
    const int shift = 4 * panning;
    for (int line = 0; line < height; ++line) {
        std::uint32_t address = (startAddress + static_cast<std::uint32_t>(line * bytesPerLine)) & scanWrap;
        std::uint32_t current = coloursOf(words[address]);
        for (int column = 0; column < bytesPerLine; ++column, out += 8) {
            // Eight pixels from `panning` on: the rest of this byte, then the next one's.
            address = (address + 1) & scanWrap;
            const std::uint32_t next = coloursOf(words[address]);
            const std::uint32_t colours = current >> shift | next << (32 - shift);
            std::memcpy(out, pixelPairRgb[colours & 0xFF], 8);
            std::memcpy(out + 2, pixelPairRgb[(colours >> 8) & 0xFF], 8);
            std::memcpy(out + 4, pixelPairRgb[(colours >> 16) & 0xFF], 8);
            std::memcpy(out + 6, pixelPairRgb[colours >> 24], 8);
            current = next;
        }
    }
}

void VgaAdapter::State::renderText() {
    std::memcpy(shownText, text, TextBytes);
    const int location = crtc[CrtcCursorLocationHigh] << 8 | crtc[CrtcCursorLocationLow];
    frame = Frame{};
    frame.kind = Frame::Kind::Text;
    frame.columns = TextColumns;
    frame.rows = TextRows;
    frame.cells = shownText;
    frame.palette = (attributeIndex & PaletteAddressSource) ? colourRgb : blankPalette;
    frame.cursorColumn = location % TextColumns;
    frame.cursorRow = std::min(location / TextColumns, TextRows - 1);
    frame.borderColour = attribute[AttributeOverscan];
}

const Frame& VgaAdapter::State::render() {
    const bool changed = frameDirty || (mode == TextMode && textChanged());
    if (!changed) return frame;
    if (coloursDirty) {
        buildColourTable();
        coloursDirty = false;
    }
    if (mode == TextMode) {
        renderText();
    } else {
        renderGraphics();
    }
    frameDirty = false;
    quickWrites = false;
    return frame;
}

}  // namespace pc
