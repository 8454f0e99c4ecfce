// The video BIOS's teletype output (INT 10h AH=0Eh) in text mode 3: characters at the
// hardware cursor, with CR, LF, backspace and tab, scrolling up at the bottom. The cursor
// lives in the CRTC's cursor location registers, so a mode set that homes it is followed
// exactly. In a graphics mode the teletype writes nothing.
#include <cstring>

#include "pc/vga.h"
#include "pc/vga_state.h"

namespace pc {

namespace {

constexpr int RowBytes = 2 * vga::TextColumns;
constexpr std::uint8_t BlankAttribute = 0x07;  // light grey on black, as the BIOS clears
constexpr int TabWidth = 8;

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;
constexpr char Backspace = 0x08;
constexpr char Tab = 0x09;
constexpr char Bell = 0x07;

class Teletype {
public:
    Teletype(std::uint8_t* cells, int cell)
        : cells_(cells), column_(cell % vga::TextColumns), row_(cell / vga::TextColumns) {}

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
        std::uint8_t* cell = cells_ + row_ * RowBytes + 2 * column_;
        cell[0] = static_cast<std::uint8_t>(byte);
        if (cell[1] == 0) cell[1] = BlankAttribute;
        if (++column_ == vga::TextColumns) nextRow();
    }

    int column() const { return column_; }
    int row() const { return row_; }

private:
    void nextRow() {
        column_ = 0;
        if (++row_ < vga::TextRows) return;
        row_ = vga::TextRows - 1;
        std::memmove(cells_, cells_ + RowBytes, RowBytes * (vga::TextRows - 1));
        std::uint8_t* last = cells_ + RowBytes * (vga::TextRows - 1);
        for (int i = 0; i < RowBytes; i += 2) {
            last[i] = ' ';
            last[i + 1] = BlankAttribute;
        }
    }

    std::uint8_t* cells_;
    int column_;
    int row_;
};

}  // namespace

void VgaAdapter::teletype(const char* text, std::size_t length) {
    if (state_->mode != vga::TextMode) return;
    int cell = (state_->crtc[vga::CrtcCursorLocationHigh] << 8) |
               state_->crtc[vga::CrtcCursorLocationLow];
    if (cell >= vga::TextColumns * vga::TextRows) cell = 0;
    Teletype screen(state_->text, cell);
    for (std::size_t i = 0; i < length; ++i) screen.put(text[i]);
    setCursor(screen.column(), screen.row());
}

}  // namespace pc
