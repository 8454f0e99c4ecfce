// The console: the standard error stream, as DOS's handle 2, and one keystroke read
// without echo. While the adapter shows text mode 3 the text also appears on the
// emulated screen, written as the BIOS teletype writes it: at the hardware cursor, with
// CR, LF, backspace and tab, scrolling up at the bottom. The cursor lives in the CRTC,
// so a mode set that homes it is followed exactly.
#include <cstdio>
#include <cstring>

#include "pc/dos_impl.h"
#include "pc/kamenicky.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr std::uint8_t TextMode = 0x03;
constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr int RowBytes = 2 * Columns;
constexpr std::uint8_t BlankAttribute = 0x07;  // light grey on black, as the BIOS clears
constexpr int TabWidth = 8;

constexpr std::uint16_t CrtcIndexPort = 0x3D4;
constexpr std::uint16_t CrtcDataPort = 0x3D5;
constexpr std::uint8_t CrtcCursorLocationHigh = 0x0E;
constexpr std::uint8_t CrtcCursorLocationLow = 0x0F;

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;
constexpr char Backspace = 0x08;
constexpr char Tab = 0x09;
constexpr char Bell = 0x07;

// The cell of the text cursor, read from the CRTC; the index register is left as it was.
int cursorCell(PortBus& ports) {
    const std::uint8_t savedIndex = ports.read(CrtcIndexPort);
    ports.write(CrtcIndexPort, CrtcCursorLocationHigh);
    const int high = ports.read(CrtcDataPort);
    ports.write(CrtcIndexPort, CrtcCursorLocationLow);
    const int low = ports.read(CrtcDataPort);
    ports.write(CrtcIndexPort, savedIndex);
    const int cell = (high << 8) | low;
    return cell < Columns * Rows ? cell : 0;
}

class Teletype {
public:
    explicit Teletype(VgaAdapter& vga, int cell)
        : vga_(vga), cells_(vga.textCells()), column_(cell % Columns), row_(cell / Columns) {}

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
                if (column_ >= Columns) nextRow();
                return;
            case Bell:
                return;
            default:
                break;
        }
        std::uint8_t* cell = cells_ + row_ * RowBytes + 2 * column_;
        cell[0] = static_cast<std::uint8_t>(byte);
        if (cell[1] == 0) cell[1] = BlankAttribute;
        if (++column_ == Columns) nextRow();
    }

    void placeCursor() { vga_.setCursor(column_, row_); }

private:
    void nextRow() {
        column_ = 0;
        if (++row_ < Rows) return;
        row_ = Rows - 1;
        std::memmove(cells_, cells_ + RowBytes, RowBytes * (Rows - 1));
        std::uint8_t* last = cells_ + RowBytes * (Rows - 1);
        for (int i = 0; i < RowBytes; i += 2) {
            last[i] = ' ';
            last[i + 1] = BlankAttribute;
        }
    }

    VgaAdapter& vga_;
    std::uint8_t* cells_;
    int column_;
    int row_;
};

}  // namespace

void consoleWrite(const char* text, std::size_t length) {
    Machine& running = machine();
    running.noteActivity();
    const std::string utf8 = kamenickyToUtf8(std::string_view(text, length));
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);

    if (running.vga.mode() != TextMode) return;
    Teletype screen(running.vga, cursorCell(running.ports));
    for (std::size_t i = 0; i < length; ++i) screen.put(text[i]);
    screen.placeCursor();
}

int consoleReadKey() { return machine().bios.readKey() & 0xFF; }

}  // namespace pc
