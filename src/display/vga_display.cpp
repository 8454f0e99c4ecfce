// The VGA display: mode 12h, drawn through the graphics controller.
//
// Video memory is a ring of 64 KiB in each of the four bit planes; the visible screen is
// 480 lines of 80 bytes from the CRTC start address on, so every address here is taken
// modulo 65,536 (16-bit arithmetic does that), and scrolling only moves the start.
//
// 1-bit pages are expanded a source row at a time and copied with block writes to all
// four planes at once. 4-bit pages are painted pixel by pixel with the set/reset
// registers: a read loads the latches, and a write under the bit mask stores the
// set/reset colour in the masked bits and the latched colour in the others.
//
// Each operation hands the graphics controller back in its plain state (write mode 0,
// read map 0, no set/reset, a full bit mask), where one CPU write fills all four planes.
//
// The reading glide moves the picture by single pixels through the attribute
// controller's pixel panning, written after the start address so that both change in
// the same retrace. Everything else works in whole columns and first sets the panning
// back to 0, so the screen always shows the memory as drawn, shifted by the panning.
#include "display/vga_display.h"

#include <algorithm>
#include <cstring>

#include "pc/bios_calls.h"
#include "pc/io.h"
#include "pc/video_memory.h"

namespace kavin {

namespace {

// Graphics controller: an index at 3CEh selects the register that 3CFh reaches.
constexpr std::uint16_t GraphicsIndexPort = 0x3CE;
constexpr std::uint8_t SetResetRegister = 0x00;        // colour for the set/reset planes
constexpr std::uint8_t EnableSetResetRegister = 0x01;  // planes that take the set/reset colour
constexpr std::uint8_t ReadMapSelectRegister = 0x04;   // plane that a read returns
constexpr std::uint8_t GraphicsModeRegister = 0x05;    // write mode in bits 0-1
constexpr std::uint8_t BitMaskRegister = 0x08;         // bits that a write may change
constexpr std::uint8_t AllPlanes = 0x0F;
constexpr std::uint8_t AllBits = 0xFF;

// CRTC: the start address of the visible screen, high byte and low byte.
constexpr std::uint8_t StartAddressHighRegister = 0x0C;
constexpr std::uint8_t StartAddressLowRegister = 0x0D;
// Input status 1 lies 6 ports above the CRTC's index port; reading it makes the
// attribute controller's port take an index next.
constexpr std::uint16_t InputStatusFromCrtc = 6;

// Attribute controller: index, then data, on one port. Bit 5 of the index keeps the
// screen on; the panning register moves the picture left by 0 to 7 pixels.
constexpr std::uint16_t AttributePort = 0x3C0;
constexpr std::uint8_t PaletteAddressSource = 0x20;
constexpr std::uint8_t PanningRegister = 0x13;
constexpr std::uint16_t MostPanning = 7;

// BIOS data area, segment 0040h.
constexpr std::uint16_t VideoModeByte = 0x49;
constexpr std::uint16_t CrtcPortWord = 0x63;

constexpr std::uint8_t GraphicsMode640x480 = 0x12;
constexpr int PaletteRegisterCount = 16;
constexpr int ColourCount = 16;

// One pixel row of the level bar's 128 lines, and its columns at 0 and 1.
constexpr int LevelBarFirstLine = 312;
constexpr int LevelBarLines = 128;
constexpr float LevelBarFirstColumn = 5.0f;
constexpr float LevelBarColumns = 70.0f;

// Bytes with the min(n, 8) most significant bits set: the bits a pixel magnified n times
// covers from the start of a byte.
constexpr std::uint8_t zoomMaskTable[MaxZoom + 1] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC,
                                                     0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Room for one magnified row: the widest, at zoom 20, is 80 + 2 x 20 - 2 bytes.
constexpr int RowBufferBytes = 128;
// The bytes that an expansion may store past a row, eight at a time.
constexpr std::uint32_t ExpansionSlack = 8;

void setGraphicsRegister(std::uint8_t index, std::uint8_t value) {
    pc::outWord(GraphicsIndexPort, static_cast<std::uint16_t>(index | value << 8));
}

// Write mode 0, read map 0, set/reset disabled, all bits: plain writes reach all planes.
void setPlainWriting() {
    setGraphicsRegister(GraphicsModeRegister, 0);
    setGraphicsRegister(ReadMapSelectRegister, 0);
    setGraphicsRegister(EnableSetResetRegister, 0);
    setGraphicsRegister(SetResetRegister, 0);
    setGraphicsRegister(BitMaskRegister, AllBits);
}

// Stores the set/reset colour in the bits of `bitMask` and keeps the others. A byte that
// the mask protects entirely is left alone: reading and rewriting it could change
// nothing, and it may lie outside the rectangle being drawn.
void paintMasked(std::uint16_t address, std::uint8_t bitMask) {
    if (bitMask == 0) return;
    setGraphicsRegister(BitMaskRegister, bitMask);
    const std::uint8_t latched = pc::videoRead(address);
    pc::videoWrite(address, latched);
}

// The colours of the default scheme, or black print on white without settings.
ColourScheme defaultColours() {
    if (AppGlobals.settings == nullptr) return ColourScheme{};
    return AppGlobals.settings->colourSchemes[0];
}

// A colour level from 0 to 1 as a 6-bit DAC value, truncated toward zero. A level
// outside 0 to 1 (a hand-edited kavin.cfg) is held at the nearest end instead of
// overflowing the six bits.
std::uint8_t dacValue(float level) {
    const float value = level * 63.0f;
    if (!(value > 0.0f)) return 0;
    if (value >= 63.0f) return 63;
    return static_cast<std::uint8_t>(value);
}

int levelBarColumn(float value) {
    return static_cast<int>(LevelBarColumns * value + LevelBarFirstColumn);
}

}  // namespace

// What drawPage works out before it draws: where the source begins, how its first row
// is cut, and where the rectangle lies in screen memory.
struct VgaDisplay::DrawingPlan {
    const std::uint8_t* pixels = nullptr;
    std::size_t rowBytes = 0;
    std::uint32_t imageRows = 0;
    std::uint16_t zoom = 1;
    std::uint32_t firstRow = 0;   // source row of the rectangle's first line
    std::uint32_t remainder = 0;  // lines of the first row above the rectangle
    std::uint32_t lines = 0;      // pixel lines drawn
    std::uint32_t firstByte = 0;  // first source byte read in every row
    std::uint16_t skip = 0;       // magnified bytes of it left of the rectangle
    std::uint16_t firstBit = 0;   // 4-bit: where in its magnified byte that source byte begins
    std::uint16_t width = 0;      // bytes of each line drawn
    std::uint16_t address = 0;    // screen memory of the rectangle's top-left byte

    // Source row `row`, or none below the image.
    const std::uint8_t* row(std::uint32_t index) const {
        if (pixels == nullptr || index >= imageRows) return nullptr;
        return pixels + rowBytes * index;
    }
    // Byte `index` of a source row; the image is paper beyond its right edge and bottom.
    std::uint8_t byteAt(const std::uint8_t* sourceRow, std::uint32_t index) const {
        if (sourceRow == nullptr || index >= rowBytes) return 0;
        return sourceRow[index];
    }
    // Copies `count` bytes of a source row from firstByte on, paper where the row ends.
    void copyRow(const std::uint8_t* sourceRow, std::uint8_t* out, std::uint32_t count) const {
        std::uint32_t available = 0;
        if (sourceRow != nullptr && firstByte < rowBytes) {
            available =
                static_cast<std::uint32_t>(std::min<std::size_t>(count, rowBytes - firstByte));
            std::memcpy(out, sourceRow + firstByte, available);
        }
        std::memset(out + available, 0, count - available);
    }
    // Calls draw(sourceRow, firstLineAddress, lineCount) for each source row in turn:
    // the first fills zoom - remainder lines, each further one zoom lines, and the last
    // run is cut so that exactly `lines` lines are drawn.
    template <typename DrawRow>
    void forEachRow(DrawRow draw) const {
        std::uint32_t line = 0;
        std::uint32_t run = zoom - remainder;
        for (std::uint32_t index = firstRow; line < lines; ++index) {
            const std::uint32_t count = std::min(run, lines - line);
            draw(row(index), static_cast<std::uint16_t>(address + line * screenColumns), count);
            line += count;
            run = zoom;
        }
    }
};

VgaDisplay::VgaDisplay() : Display(80, 60) {
    savedMode = pc::biosDataByte(VideoModeByte);
    enterGraphics();
    valid = true;
}

VgaDisplay::~VgaDisplay() { pc::int10SetMode(static_cast<std::uint8_t>(savedMode)); }

void VgaDisplay::leaveGraphics() {
    pc::int10SetMode(static_cast<std::uint8_t>(savedMode));
    panning_ = 0;
    lineOffset_ = shownLineOffset_ = 0;
    lineOffsetPending_ = false;
}

void VgaDisplay::enterGraphics() {
    pc::int10SetMode(GraphicsMode640x480);
    // Colour n is DAC register n, and the border is colour 0.
    std::uint8_t registers[PaletteRegisterCount + 1] = {};
    for (int n = 0; n < PaletteRegisterCount; ++n) registers[n] = static_cast<std::uint8_t>(n);
    registers[PaletteRegisterCount] = 0;
    pc::int10SetAllPaletteRegisters(registers);
    setColours(defaultColours());
    windowColumns = screenColumns;
    windowRows = screenRows;
    // The mode set has put the CRTC start address and the panning to 0 already.
    startOffset = 0;
    panning_ = 0;
    lineOffset_ = shownLineOffset_ = 0;
    lineOffsetPending_ = false;
}

float VgaDisplay::pixelSize() { return 0.036f; }

void VgaDisplay::setStartOffset(std::uint16_t value) {
    const std::uint16_t port = pc::biosDataWord(CrtcPortWord);
    pc::outWord(port, static_cast<std::uint16_t>((value & 0xFF00) + StartAddressHighRegister));
    pc::outWord(port,
                static_cast<std::uint16_t>(((value & 0x00FF) << 8) + StartAddressLowRegister));
}

void VgaDisplay::writeScreenStart() {
    setStartOffset(static_cast<std::uint16_t>(startOffset + lineOffset_ * screenColumns));
    shownLineOffset_ = lineOffset_;
    lineOffsetPending_ = false;
}

void VgaDisplay::setLineOffset(std::uint16_t lines) {
    lineOffset_ = std::min<std::uint16_t>(lines, 7);
    lineOffsetPending_ = true;
}

void VgaDisplay::presentLineOffset() {
    if (lineOffsetPending_) writeScreenStart();
}

void VgaDisplay::clearLines(std::uint16_t left, std::uint16_t right, std::uint16_t top, std::uint16_t bottom) {
    const int lastLine = 8 * (screenRows + 1);
    const int from = std::min<int>(top, lastLine);
    const int to = std::min<int>(bottom, lastLine);
    const int x1 = std::min<int>(left, screenColumns);
    const int x2 = std::min<int>(right, screenColumns);
    if (x2 <= x1 || to <= from) return;
    setPlainWriting();
    for (int line = from; line < to; ++line) {
        pc::videoFill(static_cast<std::uint16_t>(startOffset + line * screenColumns + x1), 0,
                      static_cast<std::size_t>(x2 - x1));
    }
}

void VgaDisplay::setPanning(std::uint16_t pixels) {
    // Written even when it does not change: the write waits for the retrace, which is
    // what paces a glide whose whole columns stand still.
    writePanning(static_cast<std::uint8_t>(std::min(pixels, MostPanning)));
}

void VgaDisplay::writePanning(std::uint8_t pixels) {
    pc::inByte(static_cast<std::uint16_t>(pc::biosDataWord(CrtcPortWord) + InputStatusFromCrtc));
    pc::outByte(AttributePort, PanningRegister | PaletteAddressSource);
    pc::outByte(AttributePort, pixels);
    panning_ = pixels;
}

void VgaDisplay::endPanning() {
    if (panning_ != 0) writePanning(0);
}

void VgaDisplay::setColours(ColourScheme scheme) {
    std::uint8_t triples[3 * ColourCount];
    if (scheme.mode != 0) {
        std::memcpy(triples, scheme.palette(), sizeof triples);
    } else {
        const float foreground[3] = {scheme.foregroundRed, scheme.foregroundGreen,
                                     scheme.foregroundBlue};
        const float background[3] = {scheme.backgroundRed, scheme.backgroundGreen,
                                     scheme.backgroundBlue};
        // An even ramp from the background (colour 0) to the foreground (colour 15).
        for (int n = 0; n < ColourCount; ++n) {
            for (int c = 0; c < 3; ++c) {
                const float level =
                    (static_cast<float>(n) * (foreground[c] - background[c])) / 15.0f +
                    background[c];
                triples[3 * n + c] = dacValue(level);
            }
        }
    }
    pc::int10SetDacBlock(0, ColourCount, triples);
}

void VgaDisplay::clearArea(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
    // What is drawn next is drawn for the rows as they are: a line offset still to be
    // shown is shown now, one shown already goes.
    if (lineOffsetPending_) {
        writeScreenStart();
    } else if (shownLineOffset_ != 0) {
        lineOffset_ = 0;
        writeScreenStart();
    }
    fillArea(x1, y1, x2, y2);
}

void VgaDisplay::fillArea(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
    // The area is cut to the screen, so that no caller can reach the memory around it.
    const int left = std::min<int>(x1, screenColumns);
    const int right = std::min<int>(x2, screenColumns);
    const int top = std::min<int>(y1, screenRows);
    const int bottom = std::min<int>(y2, screenRows);
    endPanning();
    setPlainWriting();
    if (right > left) {
        const auto start = static_cast<std::uint16_t>(startOffset + top * 8 * screenColumns + left);
        for (int line = 0; line < (bottom - top) * 8; ++line) {
            pc::videoFill(static_cast<std::uint16_t>(start + line * screenColumns), 0,
                          static_cast<std::size_t>(right - left));
        }
    }
    Display::clearArea(x1, y1, x2, y2);
}

void VgaDisplay::putBytes(std::uint16_t offset, const std::uint8_t* data, std::uint16_t length) {
    pc::videoWriteBlock(static_cast<std::uint16_t>(startOffset + offset), data, length);
}

void VgaDisplay::clearRows(std::uint16_t left, std::uint16_t right, int top, int bottom) {
    const int rows = screenRows;
    fillArea(left, static_cast<std::uint16_t>(std::clamp(top, 0, rows)), right,
             static_cast<std::uint16_t>(std::clamp(bottom, 0, rows)));
}

void VgaDisplay::moveArea(std::uint16_t srcX, std::uint16_t srcY, std::uint16_t dstX,
                          std::uint16_t dstY, std::uint16_t, std::uint16_t) {
    // 640 bytes are one row of cells: 8 lines of 80 bytes.
    startOffset =
        static_cast<std::uint16_t>(startOffset + (srcX - dstX) + (srcY - dstY) * 8 * screenColumns);
    // The line offset of a fine glide rides on the same write.
    writeScreenStart();
    endPanning();

    if (narrowWindow) {
        fillArea(0, 0, windowLeft, screenRows);
        fillArea(static_cast<std::uint16_t>(windowLeft + windowColumns), 0, screenColumns,
                 screenRows);
    }
    if (!shortWindow) return;

    // Outside the window the move may have brought in picture or old memory; those strips
    // are blanked. A sideways move shifts each pixel line into its neighbour, so a row
    // above or below needs clearing even when nothing moved up or down.
    const int d = srcY - dstY;
    const auto left = static_cast<std::uint16_t>(narrowWindow ? windowLeft : 0);
    const auto right = static_cast<std::uint16_t>(left + windowColumns);
    const int top = windowTop;
    const int bottom = windowTop + windowRows;
    const int rows = screenRows;
    // A move that is vertical and sideways at once also shifts pixel lines through the
    // row beyond the uncovered strip, so that row is cleared too, as far as the window.
    const int sideways = srcX != dstX ? 1 : 0;
    if (d > 0) {
        clearRows(left, right, top - d - 1, top);
        clearRows(left, right, std::max(rows - d - sideways, bottom), rows);
    } else if (d < 0) {
        clearRows(left, right, 0, std::min(-d + sideways, top));
        clearRows(left, right, bottom, bottom - d + 1);
    } else if (srcX > dstX) {
        clearRows(left, right, top - 1, top);
        clearRows(left, right, rows - 1, rows);
    } else {
        // The top row of the screen is cleared only when it lies above the window: a
        // band that starts at row 0 would lose its first row, which the strips of a
        // sideways move do not draw again.
        clearRows(left, right, 0, std::min(1, top));
        clearRows(left, right, bottom, bottom + 1);
    }
}

float VgaDisplay::adjustLevel(float& value, LevelCallback onChange, float step) {
    return runLevelAdjustment(
        value, onChange, step, [this] { clearArea(2, 36, 78, 58); },
        [this](float shown, float newValue) { drawLevelChange(shown, newValue); });
}

void VgaDisplay::drawLevelChange(float shown, float value) {
    // Only the difference is drawn: columns gained become colour 15, columns lost colour 0.
    const int from = levelBarColumn(std::min(shown, value));
    const int to = levelBarColumn(std::max(shown, value));
    if (to <= from) return;
    const std::uint8_t fill = value > shown ? AllBits : 0;
    const auto start =
        static_cast<std::uint16_t>(startOffset + LevelBarFirstLine * screenColumns + from);
    for (int line = 0; line < LevelBarLines; ++line) {
        pc::videoFill(static_cast<std::uint16_t>(start + line * screenColumns), fill,
                      static_cast<std::size_t>(to - from));
    }
}

void VgaDisplay::drawPage(PageView* page, std::uint16_t zoom, std::uint16_t originX,
                          std::uint16_t originY, std::uint16_t x, std::uint16_t y,
                          std::uint16_t width, std::uint16_t height) {
    if (width == 0 || height == 0) return;
    // The viewer keeps the zoom within 1 to MaxZoom; any other would divide by zero or
    // overrun the tables, and draws nothing.
    if (page == nullptr || zoom == 0 || zoom > MaxZoom) return;
    endPanning();

    // The rectangle is cut to the screen: whatever a caller asks, nothing is written
    // outside it. Positions are formed wide, as a tall page at a high zoom outgrows 16
    // bits.
    const std::uint32_t column = static_cast<std::uint32_t>(x) + windowLeft;
    const std::uint32_t row = static_cast<std::uint32_t>(y) + windowTop;
    // Rows reach one below the screen, which a glide finer than a row shows in part.
    const std::uint32_t rowsReached = screenRows + 1u;
    if (column < screenColumns && row < rowsReached) {
        DrawingPlan plan;
        plan.pixels = page->pixels;
        plan.rowBytes = static_cast<std::size_t>(page->width8) * page->bitsPerPixel;
        plan.imageRows = page->height;
        plan.zoom = zoom;
        plan.width =
            static_cast<std::uint16_t>(std::min<std::uint32_t>(width, screenColumns - column));
        plan.lines = 8 * std::min<std::uint32_t>(height, rowsReached - row);
        plan.address = static_cast<std::uint16_t>(startOffset + 8 * row * screenColumns + column);

        const std::uint32_t magnifiedX = static_cast<std::uint32_t>(originX) + x;
        const std::uint32_t magnifiedY = static_cast<std::uint32_t>(originY) + y;
        plan.firstRow = 8 * magnifiedY / zoom;
        plan.remainder = 8 * magnifiedY % zoom;
        const std::uint32_t firstPixel = 8 * magnifiedX / zoom;

        if (page->bitsPerPixel == 1) {
            plan.firstByte = firstPixel / 8;
            plan.skip = static_cast<std::uint16_t>(magnifiedX - plan.firstByte * zoom);
            drawOneBitRows(plan);
        } else if (page->bitsPerPixel == 4) {
            plan.firstByte = firstPixel / 2;
            // The first source byte begins at magnified pixel 2 x firstByte x zoom: skip
            // whole bytes left of the rectangle, and firstBit bits into the next one.
            plan.skip = static_cast<std::uint16_t>(magnifiedX - plan.firstByte * zoom / 4);
            plan.firstBit = static_cast<std::uint16_t>(2 * plan.firstByte * zoom % 8);
            if (zoom == 1) {
                drawFourBitRowsAtZoomOne(plan);
            } else {
                drawFourBitRows(plan);
            }
        }
    }

    setGraphicsRegister(EnableSetResetRegister, 0);
    setGraphicsRegister(SetResetRegister, 0);
    setGraphicsRegister(BitMaskRegister, AllBits);
    Display::drawPage(page, zoom, originX, originY, x, y, width, height);
}

void VgaDisplay::prepareExpansion(std::uint16_t zoom) {
    if (expansionZoom_ == zoom) return;
    for (int value = 0; value < 256; ++value) {
        std::uint8_t* bytes = &expansion_[static_cast<std::size_t>(value) * zoom];
        for (int index = 0; index < zoom; ++index) {
            std::uint8_t byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int sourceBit = (8 * index + bit) / zoom;
                if ((value >> (7 - sourceBit)) & 1) byte |= static_cast<std::uint8_t>(0x80 >> bit);
            }
            bytes[index] = byte;
        }
    }
    expansionZoom_ = zoom;
}

void VgaDisplay::drawOneBitRows(const DrawingPlan& plan) {
    setPlainWriting();
    prepareExpansion(plan.zoom);
    const std::uint32_t zoom = plan.zoom;
    // Whole source bytes until skip + width magnified bytes are complete.
    const std::uint32_t sourceBytes = (plan.skip + plan.width + zoom - 1) / zoom;
    std::uint8_t source[RowBufferBytes];
    // Room for the last eight-byte store of an expansion past the row's end.
    std::uint8_t expanded[RowBufferBytes + ExpansionSlack];
    plan.forEachRow([&](const std::uint8_t* row, std::uint16_t address, std::uint32_t count) {
        plan.copyRow(row, source, sourceBytes);
        const std::uint8_t* magnified = source;
        if (zoom > 1 && zoom <= ExpansionSlack) {
            // Eight bytes a source byte, the ones past its expansion overwritten by the
            // next one's: a single store where a byte loop would take zoom of them.
            for (std::uint32_t i = 0; i < sourceBytes; ++i) {
                std::uint64_t bytes;
                std::memcpy(&bytes, &expansion_[source[i] * zoom], sizeof bytes);
                std::memcpy(expanded + i * zoom, &bytes, sizeof bytes);
            }
            magnified = expanded;
        } else if (zoom > 1) {
            for (std::uint32_t i = 0; i < sourceBytes; ++i) {
                const std::uint8_t* bytes = &expansion_[source[i] * zoom];
                for (std::uint32_t k = 0; k < zoom; ++k) expanded[i * zoom + k] = bytes[k];
            }
            magnified = expanded;
        }
        for (std::uint32_t line = 0; line < count; ++line) {
            pc::videoWriteBlock(static_cast<std::uint16_t>(address + line * screenColumns),
                                magnified + plan.skip, plan.width);
        }
    });
}

void VgaDisplay::drawFourBitRowsAtZoomOne(const DrawingPlan& plan) {
    setGraphicsRegister(GraphicsModeRegister, 0);
    setGraphicsRegister(ReadMapSelectRegister, 0);
    // Four source bytes, eight pixels, make one screen byte.
    std::uint8_t source[4 * 80];
    const std::uint32_t sourceBytes = 4u * plan.width;
    plan.forEachRow([&](const std::uint8_t* row, std::uint16_t address, std::uint32_t count) {
        plan.copyRow(row, source, sourceBytes);
        for (std::uint32_t line = 0; line < count; ++line) {
            const auto lineAddress = static_cast<std::uint16_t>(address + line * screenColumns);
            setGraphicsRegister(EnableSetResetRegister, AllPlanes);
            for (std::uint32_t column = 0; column < plan.width; ++column) {
                const auto screenByte = static_cast<std::uint16_t>(lineAddress + column);
                const std::uint8_t* pixels = source + 4 * column;
                // Unrolled, so that each pixel's bit mask is a constant.
#pragma GCC unroll 8
                for (int pixel = 0; pixel < 8; ++pixel) {
                    const std::uint8_t byte = pixels[pixel / 2];
                    setGraphicsRegister(SetResetRegister, pixel % 2 == 0 ? byte >> 4 : byte & 0x0F);
                    paintMasked(screenByte, static_cast<std::uint8_t>(0x80 >> pixel));
                }
            }
        }
    });
}

void VgaDisplay::drawFourBitRows(const DrawingPlan& plan) {
    setGraphicsRegister(GraphicsModeRegister, 0);
    setGraphicsRegister(ReadMapSelectRegister, 0);
    // The mask row protects every byte outside the rectangle; its position 0 is the
    // screen byte `skip` columns left of the rectangle.
    std::uint8_t mask[RowBufferBytes] = {};
    std::fill(mask + plan.skip, mask + plan.skip + plan.width, AllBits);

    const std::uint32_t zoom = plan.zoom;
    const std::uint8_t zoomMask = zoomMaskTable[zoom];
    const std::uint32_t fullBytes = zoom / 8;
    const std::uint32_t end = static_cast<std::uint32_t>(plan.width) + plan.skip;
    plan.forEachRow([&](const std::uint8_t* source, std::uint16_t address, std::uint32_t count) {
        const auto base = static_cast<std::uint16_t>(address - plan.skip);
        std::uint32_t d = 0;
        std::uint32_t b = plan.firstBit;
        for (std::uint32_t index = plan.firstByte; d < end; ++index) {
            const std::uint8_t byte = plan.byteAt(source, index);
            for (const std::uint8_t value :
                 {static_cast<std::uint8_t>(byte >> 4), static_cast<std::uint8_t>(byte & 0x0F)}) {
                setGraphicsRegister(EnableSetResetRegister, AllPlanes);
                setGraphicsRegister(SetResetRegister, value);
                // The pixel is painted over at least zoom bits from its exact start; its
                // overshoot is painted over by the next pixel.
                const auto first = static_cast<std::uint8_t>(zoomMask >> b);
                const auto spill = static_cast<std::uint8_t>((zoomMask << 8) >> b);
                for (std::uint32_t line = 0; line < count; ++line) {
                    const auto lineBase = static_cast<std::uint16_t>(base + line * screenColumns);
                    paintMasked(static_cast<std::uint16_t>(lineBase + d), first & mask[d]);
                    for (std::uint32_t k = 1; k <= fullBytes; ++k) {
                        paintMasked(static_cast<std::uint16_t>(lineBase + d + k), mask[d + k]);
                    }
                    const std::uint32_t last = d + fullBytes + 1;
                    paintMasked(static_cast<std::uint16_t>(lineBase + last), spill & mask[last]);
                }
                d += (b + zoom) / 8;
                b = (b + zoom) % 8;
            }
        }
    });
}

}  // namespace kavin
