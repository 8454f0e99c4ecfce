// Checks a screenshot of the program against a text screen described in the test script:
// the expected screen is drawn from its cells with the host's own text renderer, in the
// colours the video BIOS sets for the text mode, and compared with the PNG pixel for
// pixel, so that the characters, their colours and the cursor all count.
//
//   screen_check SHOT.png EXPECTED
//
// EXPECTED is UTF-8 text, one statement a line; every cell not named is a space in light
// grey on black (attribute 07h):
//   row R AA TEXT     TEXT from column 0 of row R, in attribute AA (two hex digits)
//   cursor C R        the cursor's column and row
//   # ...             a comment
// Exit status 0 when the shot shows that screen, 1 when it does not, 2 on a usage error.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "host/screen_image.h"
#include "pc/host_interface.h"

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr std::uint8_t DefaultAttribute = 0x07;

// The sixteen colours of the text mode's default palette and DAC.
constexpr std::uint32_t TextColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct ExpectedScreen {
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(2 * Columns * Rows);
    int cursorColumn = 0;
    int cursorRow = 0;
};

bool readExpected(const char* path, ExpectedScreen& screen, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = std::string("cannot read ") + path;
        return false;
    }
    for (int cell = 0; cell < Columns * Rows; ++cell) {
        screen.cells[2 * cell] = ' ';
        screen.cells[2 * cell + 1] = DefaultAttribute;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string statement;
        if (!(words >> statement) || statement[0] == '#') continue;
        const std::string where = std::string(path) + ":" + std::to_string(number) + ": ";
        if (statement == "cursor") {
            if (!(words >> screen.cursorColumn >> screen.cursorRow) || screen.cursorColumn < 0 ||
                screen.cursorColumn >= Columns || screen.cursorRow < 0 || screen.cursorRow >= Rows) {
                error = where + "expected: cursor COLUMN ROW";
                return false;
            }
            continue;
        }
        int row = 0;
        unsigned attribute = 0;
        std::string hex;
        if (statement != "row" || !(words >> row >> hex) || row < 0 || row >= Rows ||
            std::sscanf(hex.c_str(), "%2x", &attribute) != 1) {
            error = where + "expected: row ROW ATTRIBUTE TEXT";
            return false;
        }
        std::string text;
        std::getline(words >> std::ws, text);
        const std::string bytes = codepage::utf8ToKamenicky(text);
        for (std::size_t column = 0; column < bytes.size() && column < Columns; ++column) {
            const std::size_t at = 2 * (static_cast<std::size_t>(row) * Columns + column);
            screen.cells[at] = static_cast<std::uint8_t>(bytes[column]);
            screen.cells[at + 1] = static_cast<std::uint8_t>(attribute);
        }
    }
    return true;
}

bool readPng(const char* path, host::ScreenImage& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) {
        error = std::string(path) + " is not a PNG file that can be read";
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        error = std::string(path) + ": " + png.message;
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: screen_check SHOT.png EXPECTED\n");
        return 2;
    }
    std::string error;
    ExpectedScreen screen;
    if (!readExpected(argv[2], screen, error)) {
        std::fprintf(stderr, "screen_check: %s\n", error.c_str());
        return 2;
    }
    host::ScreenImage shot;
    if (!readPng(argv[1], shot, error)) {
        std::fprintf(stderr, "screen_check: %s\n", error.c_str());
        return 1;
    }

    pc::Frame frame;
    frame.kind = pc::Frame::Kind::Text;
    frame.columns = Columns;
    frame.rows = Rows;
    frame.cells = screen.cells.data();
    frame.palette = TextColours;
    frame.cursorColumn = screen.cursorColumn;
    frame.cursorRow = screen.cursorRow;
    host::ScreenImage expected;
    host::drawScreen(frame, expected);

    if (shot.width != expected.width || shot.height != expected.height) {
        std::fprintf(stderr, "screen_check: the shot is %d x %d pixels, the text screen %d x %d\n",
                     shot.width, shot.height, expected.width, expected.height);
        return 1;
    }
    // Names the cells that differ, row by row, so that a failure says where to look.
    int differing = 0;
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            bool same = true;
            for (int y = 0; same && y < host::TextCellHeight; ++y) {
                for (int x = 0; same && x < host::TextCellWidth; ++x) {
                    const std::size_t at = static_cast<std::size_t>(row * host::TextCellHeight + y) * shot.width +
                                           column * host::TextCellWidth + x;
                    same = shot.pixels[at] == expected.pixels[at];
                }
            }
            if (same) continue;
            if (++differing <= 5) {
                std::fprintf(stderr, "screen_check: cell %d of row %d differs from the expected screen\n",
                             column, row);
            }
        }
    }
    if (differing == 0) return 0;
    std::fprintf(stderr, "screen_check: %d cells differ\n", differing);
    return 1;
}
