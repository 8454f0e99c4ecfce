// The video BIOS's teletype output (INT 10h AH=0Eh): characters at the hardware cursor,
// with CR, LF, backspace and tab, scrolling up at the bottom. In text mode 3 they go into
// the cells; in graphics mode 12h the BIOS draws them with its 8 x 16 character font into
// 80 x 30 cells of the planes, in colour 15 on colour 0, as a real VGA BIOS does, so that
// console text stays readable on a graphics screen. The cursor lives in the CRTC's cursor
// location registers in both modes, so a mode set that homes it is followed exactly.
#include <cstring>

#include "pc/vga.h"
#include "pc/vga_state.h"

namespace pc {

namespace {

constexpr int RowBytes = 2 * vga::TextColumns;
constexpr std::uint8_t BlankAttribute = 0x07;  // light grey on black, as the BIOS clears
constexpr int TabWidth = 8;
constexpr int GlyphHeight = 16;
constexpr int GraphicsRows = vga::GraphicsHeight / GlyphHeight;

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;
constexpr char Backspace = 0x08;
constexpr char Tab = 0x09;
constexpr char Bell = 0x07;

// Where the teletype's characters go.
class Surface {
public:
    virtual ~Surface() = default;
    virtual int rows() const = 0;
    virtual void draw(int column, int row, std::uint8_t character) = 0;
    // Everything one row up; the last row blank.
    virtual void scrollUp() = 0;
};

class TextCells : public Surface {
public:
    explicit TextCells(std::uint8_t* cells) : cells_(cells) {}
    int rows() const override { return vga::TextRows; }
    void draw(int column, int row, std::uint8_t character) override {
        std::uint8_t* cell = cells_ + row * RowBytes + 2 * column;
        cell[0] = character;
        if (cell[1] == 0) cell[1] = BlankAttribute;
    }
    void scrollUp() override {
        std::memmove(cells_, cells_ + RowBytes, RowBytes * (vga::TextRows - 1));
        std::uint8_t* last = cells_ + RowBytes * (vga::TextRows - 1);
        for (int i = 0; i < RowBytes; i += 2) {
            last[i] = ' ';
            last[i + 1] = BlankAttribute;
        }
    }

private:
    std::uint8_t* cells_;
};

// The cells of the graphics mode, counted from the first byte the screen shows, in the
// 64 KiB ring of the planes.
class GraphicsCells : public Surface {
public:
    GraphicsCells(std::uint32_t* planes, std::uint16_t start, const std::uint8_t (*font)[16])
        : planes_(planes), start_(start), font_(font) {}
    int rows() const override { return GraphicsRows; }
    void draw(int column, int row, std::uint8_t character) override {
        for (int line = 0; line < GlyphHeight; ++line) {
            // Set bits in every plane are colour 15, clear ones colour 0.
            at(row * GlyphHeight + line, column) = vga::inEveryPlane(font_[character][line]);
        }
    }
    void scrollUp() override {
        for (int y = 0; y < vga::GraphicsHeight; ++y) {
            for (int x = 0; x < vga::GraphicsBytesPerLine; ++x) {
                const int from = y + GlyphHeight;
                at(y, x) = from < vga::GraphicsHeight ? at(from, x) : 0;
            }
        }
    }

private:
    std::uint32_t& at(int y, int x) {
        return planes_[static_cast<std::uint16_t>(start_ + y * vga::GraphicsBytesPerLine + x)];
    }

    std::uint32_t* planes_;
    std::uint16_t start_;
    const std::uint8_t (*font_)[16];
};

class Teletype {
public:
    Teletype(Surface& surface, int cell)
        : surface_(surface), column_(cell % vga::TextColumns), row_(cell / vga::TextColumns) {}

    void put(char byte) {
        switch (byte) {
            case CarriageReturn:
                column_ = 0;
                return;
            case LineFeed:  // the C library writes a line break to the console as CR LF
                column_ = 0;
                nextRow();
                return;
            case Backspace:
                if (column_ > 0) --column_;
                return;
            case Tab:
                column_ = (column_ / TabWidth + 1) * TabWidth;
                if (column_ >= vga::TextColumns) nextRow();
                return;
            case Bell:
                return;
            default:
                break;
        }
        surface_.draw(column_, row_, static_cast<std::uint8_t>(byte));
        if (++column_ == vga::TextColumns) nextRow();
    }

    int cell() const { return row_ * vga::TextColumns + column_; }

private:
    void nextRow() {
        column_ = 0;
        if (++row_ < surface_.rows()) return;
        row_ = surface_.rows() - 1;
        surface_.scrollUp();
    }

    Surface& surface_;
    int column_;
    int row_;
};

}  // namespace

void VgaAdapter::setCharacterFont(const std::uint8_t (*glyphs)[16]) { characterFont_ = glyphs; }

void VgaAdapter::teletype(const char* text, std::size_t length) {
    State& s = *state_;
    TextCells cells(s.text);
    GraphicsCells pixels(s.planes.get(), s.startAddress, characterFont_);
    Surface* surface = nullptr;
    if (s.mode == vga::TextMode) surface = &cells;
    if (s.mode == vga::GraphicsMode640x480 && characterFont_ != nullptr) surface = &pixels;
    if (surface == nullptr) return;

    int cell = (s.crtc[vga::CrtcCursorLocationHigh] << 8) | s.crtc[vga::CrtcCursorLocationLow];
    if (cell >= vga::TextColumns * surface->rows()) cell = 0;
    Teletype screen(*surface, cell);
    for (std::size_t i = 0; i < length; ++i) screen.put(text[i]);
    s.crtc[vga::CrtcCursorLocationHigh] = static_cast<std::uint8_t>(screen.cell() >> 8);
    s.crtc[vga::CrtcCursorLocationLow] = static_cast<std::uint8_t>(screen.cell());
    s.frameDirty = true;
}

}  // namespace pc
