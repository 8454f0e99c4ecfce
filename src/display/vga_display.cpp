// The VGA display: mode 12h, or a larger planar mode of the VESA BIOS, drawn through the
// graphics controller.
//
// Video memory is a ring in each of the four bit planes: 64 KiB in mode 12h, the whole
// plane in a larger mode, whose window the display moves from bank to bank
// (screen_memory.h). The visible screen is screenRows x 8 lines of screenColumns bytes
// from the CRTC start address on, every address is taken modulo the ring, and scrolling
// only moves the start.
//
// 1-bit pages are expanded a source row at a time and copied with block writes to all
// four planes at once. 4-bit pages are split into their four bit planes a source row at
// a time, each plane expanded like a 1-bit row and written through the sequencer's map
// mask. With smoothing on (edge_smoother.h) every magnified line is made from the two
// page lines about it: in one plane for all four when its form is sharp, in four planes
// when it has the levels between print and paper.
//
// Each operation hands the graphics controller back in its plain state (write mode 0,
// read map 0, no set/reset, a full bit mask, all planes in the map mask), where one CPU
// write fills all four planes.
//
// The reading glide moves the picture by single pixels through the attribute
// controller's pixel panning, written after the start address so that both change in
// the same retrace. Everything else works in whole columns and first sets the panning
// back to 0, so the screen always shows the memory as drawn, shifted by the panning.
#include "display/vga_display.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "display/grey_smoother.h"
#include "display/page_outline.h"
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

// Sequencer: the map mask names the planes that a write reaches.
constexpr std::uint16_t SequencerIndexPort = 0x3C4;
constexpr std::uint8_t MapMaskRegister = 0x02;

// CRTC: the start address of the visible screen, high byte and low byte, and in the
// larger modes the bits above them.
constexpr std::uint8_t StartAddressHighRegister = 0x0C;
constexpr std::uint8_t StartAddressLowRegister = 0x0D;
constexpr std::uint8_t ExtendedStartRegister = 0x33;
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

constexpr std::uint16_t VesaSetMode = 0x4F02;
constexpr std::uint16_t VesaSuccess = 0x004F;
constexpr int PaletteRegisterCount = 16;
constexpr int ColourCount = 16;

// The level bar on a screen of 80 x 60 cells: 128 pixel lines from line 312, columns
// from 5 to 75 for the values 0 to 1, in an area cleared from cell (2, 36) to (78, 58).
// A larger screen has all of it in the same proportions.
constexpr int LevelBarFirstLine = 312;
constexpr int LevelBarLines = 128;
constexpr float LevelBarFirstColumn = 5.0f;
constexpr float LevelBarColumns = 70.0f;
constexpr int StandardColumns = 80;
constexpr int StandardRows = 60;
constexpr float StandardPixelSize = 0.036f;

// Room for one magnified row of the widest screen (4080 pixels, 510 bytes) with the
// bytes that a zoom of 20 expands beyond either edge, and what smoothing writes past
// its end.
constexpr std::size_t RowBufferBytes = 600;
// Lines of four planes that smoothing makes before writing them a plane at a time.
constexpr std::uint32_t PlaneBatchLines = 16;

void setGraphicsRegister(std::uint8_t index, std::uint8_t value) {
    pc::outWord(GraphicsIndexPort, static_cast<std::uint16_t>(index | value << 8));
}

void setMapMask(std::uint8_t planes) {
    pc::outWord(SequencerIndexPort, static_cast<std::uint16_t>(MapMaskRegister | planes << 8));
}

// Write mode 0, read map 0, set/reset disabled, all bits: plain writes reach all planes.
void setPlainWriting() {
    setGraphicsRegister(GraphicsModeRegister, 0);
    setGraphicsRegister(ReadMapSelectRegister, 0);
    setGraphicsRegister(EnableSetResetRegister, 0);
    setGraphicsRegister(SetResetRegister, 0);
    setGraphicsRegister(BitMaskRegister, AllBits);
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

// Cells of a standard screen's position on this screen, rounded down.
int scaledRows(int rows) { return rows * screenRows / StandardRows; }
int scaledColumns(int columns) { return columns * screenColumns / StandardColumns; }

int levelBarColumn(float value) {
    const float scale = static_cast<float>(screenColumns) / StandardColumns;
    return static_cast<int>(LevelBarColumns * scale * value + LevelBarFirstColumn * scale);
}

ScreenMode requestedMode() {
    if (AppGlobals.settings == nullptr) return ScreenMode{};
    return chooseScreenMode(AppGlobals.settings->resolution);
}

// The bits of plane p of 8 pixels of a 4-bit page in byte p of a word, from each source
// byte (two pixels): plane p's two bits, the high nibble's first, at bits 1 and 0 of byte p.
constexpr std::array<std::uint32_t, 256> makeNibblePlanes() {
    std::array<std::uint32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        std::uint32_t planes = 0;
        for (int plane = 0; plane < 4; ++plane) {
            const std::uint32_t high = (byte >> (4 + plane)) & 1;
            const std::uint32_t low = (byte >> plane) & 1;
            planes |= (high << 1 | low) << (8 * plane);
        }
        table[static_cast<std::size_t>(byte)] = planes;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> NibblePlanes = makeNibblePlanes();

}  // namespace

// What drawPage works out before it draws: where the source begins, how its first row
// is cut, and where the rectangle lies in screen memory.
struct VgaDisplay::DrawingPlan {
    const std::uint8_t* pixels = nullptr;
    std::size_t rowBytes = 0;
    std::uint32_t imageRows = 0;
    std::uint16_t zoom = 1;
    std::uint16_t bitsPerPixel = 1;
    std::uint32_t firstRow = 0;    // source row of the rectangle's first line
    std::uint32_t remainder = 0;   // lines of the first row above the rectangle
    std::uint32_t lines = 0;       // pixel lines drawn
    std::uint32_t firstLine = 0;   // magnified pixel line of the rectangle's first line
    std::uint32_t firstGroup = 0;  // first group of 8 source pixels read in every row
    std::uint16_t skip = 0;        // magnified bytes of it left of the rectangle
    std::uint16_t width = 0;       // bytes of each line drawn
    std::uint32_t address = 0;     // screen memory of the rectangle's top-left byte

    // Groups of 8 source pixels that cover skip + width magnified bytes.
    std::uint32_t groups() const { return (skip + width + zoom - 1u) / zoom; }
    // Source row `row`, or none below the image.
    const std::uint8_t* row(std::uint32_t index) const {
        if (pixels == nullptr || index >= imageRows) return nullptr;
        return pixels + rowBytes * index;
    }
    // `count` groups of a source row from firstGroup on: in the row itself when it has
    // them all, else copied into `room` with paper where the row ends.
    const std::uint8_t* sourceBytes(const std::uint8_t* sourceRow, std::uint8_t* room, std::uint32_t count) const {
        const std::size_t bytes = static_cast<std::size_t>(count) * bitsPerPixel;
        const std::size_t first = static_cast<std::size_t>(firstGroup) * bitsPerPixel;
        if (sourceRow != nullptr && first + bytes <= rowBytes) return sourceRow + first;
        std::size_t available = 0;
        if (sourceRow != nullptr && first < rowBytes) {
            available = std::min(bytes, rowBytes - first);
            std::memcpy(room, sourceRow + first, available);
        }
        std::memset(room + available, 0, bytes - available);
        return room;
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
            draw(row(index), address + line * screenColumns, count);
            line += count;
            run = zoom;
        }
    }
};

VgaDisplay::VgaDisplay() : VgaDisplay(requestedMode()) {}

VgaDisplay::VgaDisplay(const ScreenMode& mode)
    : Display(static_cast<std::uint16_t>(mode.width / 8), static_cast<std::uint16_t>(mode.height / 8)),
      mode_(mode) {
    savedMode = pc::biosDataByte(VideoModeByte);
    if (AppGlobals.settings != nullptr) smoothing_ = AppGlobals.settings->smoothing;
    enterGraphics();
    valid = true;
}

struct VgaDisplay::KeptOutline {
    const PageView* page = nullptr;  // only compared, never followed
    std::uint32_t stamp = 0;
    OutlineBands outline;
};

VgaDisplay::~VgaDisplay() {
    pc::int10SetMode(static_cast<std::uint8_t>(savedMode));
    delete greySmoother_;
    for (KeptOutline* kept : outlines_) delete kept;
}

void VgaDisplay::leaveGraphics() {
    pc::int10SetMode(static_cast<std::uint8_t>(savedMode));
    panning_ = 0;
    lineOffset_ = shownLineOffset_ = 0;
    lineOffsetPending_ = false;
}

bool VgaDisplay::setVideoMode() {
    if (!mode_.extended()) {
        pc::int10SetMode(static_cast<std::uint8_t>(mode_.number));
        return true;
    }
    pc::VbeRegisters registers;
    registers.ax = VesaSetMode;
    registers.bx = mode_.number;
    pc::int10Vbe(registers);
    return registers.ax == VesaSuccess;
}

void VgaDisplay::enterGraphics() {
    if (!setVideoMode()) {
        // The card refused the mode it offered: the standard screen, with its geometry.
        mode_ = ScreenMode{};
        screenColumns = StandardColumns;
        screenRows = StandardRows;
        setVideoMode();
    }
    memory_.reset(mode_.ringBytes, mode_.extended());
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

float VgaDisplay::pixelSize() {
    // The monitor is as wide as ever: more pixels across it are smaller ones.
    return StandardPixelSize * (static_cast<float>(StandardColumns) / static_cast<float>(screenColumns));
}

void VgaDisplay::setStartOffset(std::uint32_t value) {
    const std::uint16_t port = pc::biosDataWord(CrtcPortWord);
    // The bits above 16 first: the CRTC takes all of them with the low byte.
    if (mode_.extended()) {
        pc::outWord(port, static_cast<std::uint16_t>(((value >> 16) & 0x0F) << 8 | ExtendedStartRegister));
    }
    pc::outWord(port, static_cast<std::uint16_t>((value & 0xFF00) + StartAddressHighRegister));
    pc::outWord(port,
                static_cast<std::uint16_t>(((value & 0x00FF) << 8) + StartAddressLowRegister));
}

void VgaDisplay::writeScreenStart() {
    setStartOffset(memory_.wrap(startOffset + static_cast<std::uint32_t>(lineOffset_) * screenColumns));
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
        memory_.fill(startOffset + static_cast<std::uint32_t>(line * screenColumns + x1), 0,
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
        const std::uint32_t start = startOffset + static_cast<std::uint32_t>(top * 8 * screenColumns + left);
        for (int line = 0; line < (bottom - top) * 8; ++line) {
            memory_.fill(start + static_cast<std::uint32_t>(line * screenColumns), 0,
                         static_cast<std::size_t>(right - left));
        }
    }
    Display::clearArea(x1, y1, x2, y2);
}

void VgaDisplay::putBytes(std::uint32_t offset, const std::uint8_t* data, std::uint16_t length) {
    memory_.writeBlock(startOffset + offset, data, length);
}

void VgaDisplay::clearRows(std::uint16_t left, std::uint16_t right, int top, int bottom) {
    const int rows = screenRows;
    fillArea(left, static_cast<std::uint16_t>(std::clamp(top, 0, rows)), right,
             static_cast<std::uint16_t>(std::clamp(bottom, 0, rows)));
}

void VgaDisplay::moveArea(std::uint16_t srcX, std::uint16_t srcY, std::uint16_t dstX,
                          std::uint16_t dstY, std::uint16_t, std::uint16_t) {
    // A row of cells is 8 lines of screenColumns bytes (640 in mode 12h).
    const std::int64_t shift = (static_cast<std::int64_t>(srcX) - dstX) +
                               (static_cast<std::int64_t>(srcY) - dstY) * 8 * screenColumns;
    startOffset = memory_.wrap(static_cast<std::uint32_t>(static_cast<std::int64_t>(startOffset) + shift));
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
        value, onChange, step,
        [this] {
            clearArea(static_cast<std::uint16_t>(scaledColumns(2)), static_cast<std::uint16_t>(scaledRows(36)),
                      static_cast<std::uint16_t>(screenColumns - scaledColumns(2)),
                      static_cast<std::uint16_t>(scaledRows(58)));
        },
        [this](float shown, float newValue) { drawLevelChange(shown, newValue); });
}

void VgaDisplay::drawLevelChange(float shown, float value) {
    // Only the difference is drawn: columns gained become colour 15, columns lost colour 0.
    const int from = levelBarColumn(std::min(shown, value));
    const int to = levelBarColumn(std::max(shown, value));
    if (to <= from) return;
    const std::uint8_t fill = value > shown ? AllBits : 0;
    const int firstLine = LevelBarFirstLine * screenRows / StandardRows;
    const int lines = LevelBarLines * screenRows / StandardRows;
    const std::uint32_t start = startOffset + static_cast<std::uint32_t>(firstLine * screenColumns + from);
    for (int line = 0; line < lines; ++line) {
        memory_.fill(start + static_cast<std::uint32_t>(line * screenColumns), fill,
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
    const bool knownDepth = page->bitsPerPixel == 1 || page->bitsPerPixel == 4;
    if (column < screenColumns && row < rowsReached && knownDepth) {
        DrawingPlan plan;
        plan.pixels = page->pixels;
        plan.bitsPerPixel = page->bitsPerPixel;
        plan.rowBytes = static_cast<std::size_t>(page->width8) * page->bitsPerPixel;
        plan.imageRows = page->height;
        plan.zoom = zoom;
        plan.width =
            static_cast<std::uint16_t>(std::min<std::uint32_t>(width, screenColumns - column));
        plan.lines = 8 * std::min<std::uint32_t>(height, rowsReached - row);
        plan.address = startOffset + 8 * row * screenColumns + column;

        const std::uint32_t magnifiedX = static_cast<std::uint32_t>(originX) + x;
        const std::uint32_t magnifiedY = static_cast<std::uint32_t>(originY) + y;
        plan.firstLine = 8 * magnifiedY;
        plan.firstRow = 8 * magnifiedY / zoom;
        plan.remainder = 8 * magnifiedY % zoom;
        // Whole groups of 8 source pixels: a byte of a 1-bit page, four of a 4-bit one.
        plan.firstGroup = 8 * magnifiedX / zoom / 8;
        plan.skip = static_cast<std::uint16_t>(magnifiedX - plan.firstGroup * zoom);

        if (smoothes(*page, zoom)) {
            drawSmoothedRows(*page, plan);
        } else if (page->bitsPerPixel == 1) {
            drawOneBitRows(plan);
        } else {
            drawFourBitRows(plan);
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
        std::uint8_t* bytes = &expansion_[static_cast<std::size_t>(value) * ExpansionStride];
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

void VgaDisplay::expandRow(const std::uint8_t* source, std::uint32_t count, std::uint32_t zoom,
                           std::uint8_t* out) const {
    // Each entry is copied whole, which is quicker than its zoom bytes one by one; the
    // next entry overwrites what lies beyond them.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memcpy(out + i * zoom, &expansion_[source[i] * ExpansionStride], ExpansionStride);
    }
}

void VgaDisplay::drawOneBitRows(const DrawingPlan& plan) {
    setPlainWriting();
    prepareExpansion(plan.zoom);
    const std::uint32_t zoom = plan.zoom;
    const std::uint32_t sourceBytes = plan.groups();
    std::uint8_t source[RowBufferBytes];
    std::uint8_t expanded[RowBufferBytes + ExpansionStride];
    plan.forEachRow([&](const std::uint8_t* row, std::uint32_t address, std::uint32_t count) {
        const std::uint8_t* bytes = plan.sourceBytes(row, source, sourceBytes);
        const std::uint8_t* magnified = bytes;
        if (zoom > 1) {
            expandRow(bytes, sourceBytes, zoom, expanded);
            magnified = expanded;
        }
        for (std::uint32_t line = 0; line < count; ++line) {
            memory_.writeBlock(address + line * screenColumns, magnified + plan.skip, plan.width);
        }
    });
}

void VgaDisplay::writePlaneLines(std::uint32_t address, const std::uint8_t* planeLines, std::size_t planeStride,
                                 std::uint16_t width, std::uint32_t lines) {
    for (int plane = 0; plane < 4; ++plane) {
        setMapMask(static_cast<std::uint8_t>(1 << plane));
        const std::uint8_t* bytes = planeLines + static_cast<std::size_t>(plane) * planeStride;
        for (std::uint32_t line = 0; line < lines; ++line) {
            memory_.writeBlock(address + line * screenColumns, bytes, width);
        }
    }
    setMapMask(AllPlanes);
}

void VgaDisplay::drawFourBitRows(const DrawingPlan& plan) {
    setPlainWriting();
    prepareExpansion(plan.zoom);
    const std::uint32_t zoom = plan.zoom;
    const std::uint32_t groups = plan.groups();
    // Each group of 8 pixels (four source bytes) gives a byte of each plane, which is
    // then magnified as a 1-bit row would be.
    constexpr std::size_t Stride = RowBufferBytes + ExpansionStride;
    std::uint8_t source[4 * RowBufferBytes];
    std::uint8_t planeBytes[4 * Stride];
    std::uint8_t magnified[4 * Stride];
    plan.forEachRow([&](const std::uint8_t* row, std::uint32_t address, std::uint32_t count) {
        const std::uint8_t* bytes = plan.sourceBytes(row, source, groups);
        for (std::uint32_t group = 0; group < groups; ++group) {
            const std::uint8_t* pixels = bytes + 4 * group;
            const std::uint32_t planes = NibblePlanes[pixels[0]] << 6 | NibblePlanes[pixels[1]] << 4 |
                                         NibblePlanes[pixels[2]] << 2 | NibblePlanes[pixels[3]];
            planeBytes[group] = static_cast<std::uint8_t>(planes);
            planeBytes[Stride + group] = static_cast<std::uint8_t>(planes >> 8);
            planeBytes[2 * Stride + group] = static_cast<std::uint8_t>(planes >> 16);
            planeBytes[3 * Stride + group] = static_cast<std::uint8_t>(planes >> 24);
        }
        const std::uint8_t* lines = planeBytes;
        if (zoom > 1) {
            for (int plane = 0; plane < 4; ++plane) {
                expandRow(planeBytes + plane * Stride, groups, zoom, magnified + plane * Stride);
            }
            lines = magnified;
        }
        writePlaneLines(address, lines + plan.skip, Stride, plan.width, count);
    });
}

bool VgaDisplay::smoothes(const PageView& page, std::uint16_t zoom) const {
    if (smoothing_ == Smoothing::Off || zoom < 2) return false;
    // A grey page is smoothed through its levels, which the ramp of a plain scheme
    // shows in order; a picture's own palette has no order to blend in.
    return page.bitsPerPixel == 1 || page.colours.mode == 0;
}

OutlineBands* VgaDisplay::outlineOf(const PageView& page, std::uint32_t firstRow, std::uint32_t endRow) {
    KeptOutline* kept = nullptr;
    for (std::size_t i = 0; i < KeptOutlines && kept == nullptr; ++i) {
        if (outlines_[i] == nullptr || outlines_[i]->page != &page) continue;
        kept = outlines_[i];
        std::rotate(outlines_.begin(), outlines_.begin() + static_cast<std::ptrdiff_t>(i),
                    outlines_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    if (kept == nullptr) {
        // The oldest makes room, and its memory goes first.
        delete outlines_.back();
        outlines_.back() = nullptr;
        kept = new (std::nothrow) KeptOutline();
        if (kept == nullptr) return nullptr;
        kept->page = &page;
        kept->outline.reset(page.width8, page.height);
        kept->stamp = page.imageStamp;
        std::rotate(outlines_.begin(), outlines_.end() - 1, outlines_.end());
        outlines_.front() = kept;
    }
    if (kept->stamp != page.imageStamp) {
        // Drawn into since: what was made of it is made again, the rows seen first.
        kept->outline.reset(page.width8, page.height);
        kept->stamp = page.imageStamp;
    }
    if (!kept->outline.prepare(page.pixels, firstRow, endRow)) return nullptr;
    kept->outline.prepareRest(page.pixels, firstRow);
    return &kept->outline;
}

void VgaDisplay::finishOutlines() {
    for (KeptOutline* kept : outlines_) {
        if (kept == nullptr) continue;
        kept->outline.finishRest();
        kept->outline.finishLevelsNear();
    }
}

void VgaDisplay::forgetLevelsAhead() {
    for (KeptOutline* kept : outlines_) {
        if (kept != nullptr) kept->outline.forgetLevelsNear();
    }
}

void VgaDisplay::drawSmoothedRows(const PageView& page, const DrawingPlan& plan) {
    if (plan.lines == 0) return;
    setPlainWriting();
    const bool grey = plan.bitsPerPixel == 4;
    if (grey && greySmoother_ == nullptr) greySmoother_ = new (std::nothrow) GreySmoother();
    // Magnified line l shows source row l / zoom.
    OutlineBands* outline =
        grey ? nullptr : outlineOf(page, plan.firstLine / plan.zoom, (plan.firstLine + plan.lines - 1) / plan.zoom + 1);
    if ((grey && greySmoother_ == nullptr) || (!grey && outline == nullptr)) {
        // Without the memory for smoothing the page is still drawn, in blocks.
        if (grey) {
            drawFourBitRows(plan);
        } else {
            drawOneBitRows(plan);
        }
        return;
    }
    prepareExpansion(plan.zoom);
    const std::uint32_t groups = plan.groups();
    const PageOutline::Span span{plan.firstGroup, groups, 8u * plan.skip, 8u * (plan.skip + plan.width)};
    // The levels between print and paper need the ramp of a plain scheme; a page in a
    // palette of its own keeps two colours.
    const bool soft = !grey && page.colours.mode == 0 && smoothing_ == Smoothing::Soft;
    if (!grey && !soft) {
        std::uint8_t line[RowBufferBytes + ExpansionStride];
        for (std::uint32_t l = 0; l < plan.lines; ++l) {
            outline->sharpLine(plan.zoom, plan.firstLine + l, span, expansion_.data(), ExpansionStride, line);
            memory_.writeBlock(plan.address + l * screenColumns, line + plan.skip, plan.width);
        }
        return;
    }
    // Four planes a line, a batch of lines at a time, so that the map mask changes four
    // times a batch.
    const SmoothedSource source{plan.pixels, plan.rowBytes, plan.imageRows};
    constexpr std::size_t PlaneStride = RowBufferBytes + ExpansionStride;
    const std::size_t lineStride = 4 * PlaneStride;
    std::vector<std::uint8_t>& batch = planeBatch_;
    batch.resize(PlaneBatchLines * lineStride);
    for (std::uint32_t first = 0; first < plan.lines; first += PlaneBatchLines) {
        const std::uint32_t count = std::min(PlaneBatchLines, plan.lines - first);
        for (std::uint32_t l = 0; l < count; ++l) {
            std::uint8_t* out = batch.data() + l * lineStride;
            const std::uint32_t magnifiedLine = plan.firstLine + first + l;
            if (grey) {
                greySmoother_->greyLine(source, plan.zoom, magnifiedLine, plan.firstGroup, groups, out, PlaneStride);
            } else {
                outline->softLine(plan.zoom, magnifiedLine, span, expansion_.data(), ExpansionStride, out,
                                  PlaneStride);
            }
        }
        for (int plane = 0; plane < 4; ++plane) {
            setMapMask(static_cast<std::uint8_t>(1 << plane));
            for (std::uint32_t l = 0; l < count; ++l) {
                const std::uint8_t* bytes = batch.data() + l * lineStride + plane * PlaneStride + plan.skip;
                memory_.writeBlock(plan.address + (first + l) * screenColumns, bytes, plan.width);
            }
        }
        setMapMask(AllPlanes);
    }
    if (!grey) {
        // A step of the zoom from here finds the levels of its cells worked out.
        const std::uint32_t firstColumn = 8 * plan.firstGroup + 8u * plan.skip / plan.zoom;
        const std::uint32_t endColumn = 8 * plan.firstGroup + (8u * (plan.skip + plan.width) + plan.zoom - 1) / plan.zoom;
        outline->prepareLevelsNear(plan.zoom, plan.firstLine / plan.zoom, (plan.firstLine + plan.lines - 1) / plan.zoom + 1,
                                   firstColumn, endColumn);
    }
}

}  // namespace kavin
