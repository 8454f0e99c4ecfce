/*
 * Turns one frame into a picture in the caller's image, setting its size and replacing its pixels.
 * drawScreen picks the path: graphics pixels are copied unchanged, while text is drawn cell by
 * cell into a buffer sized beforehand from the rows and columns.
 */
#include "host/screen_image.h"

#include "host/text_font.h"

namespace host {

namespace {

constexpr int CursorFirstLine = 13;
constexpr int CursorLastLine = 14;

void drawGraphics(const pc::Frame& frame, ScreenImage& image) {
    image.width = frame.width;
    image.height = frame.height;
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
    image.pixels.assign(frame.pixels, frame.pixels + count);
}

void drawCell(const pc::Frame& frame, int column, int row, ScreenImage& image) {
    // Each cell takes two bytes, character then attribute, row after row: in 80 columns, row 2,
    // column 5 starts at byte 2 * (2 * 80 + 5) = 330.
    const std::uint8_t* cell = frame.cells + 2 * (row * frame.columns + column);
    const std::uint8_t character = cell[0];
    const std::uint8_t attribute = cell[1];
    const std::uint32_t foreground = frame.palette[attribute & 0x0F];
    // The mask drops bit 7, so attribute 0x9F gives background 1 and foreground 15.
    const std::uint32_t background = frame.palette[(attribute >> 4) & 0x07];
    const bool cursorHere = column == frame.cursorColumn && row == frame.cursorRow;
    for (int line = 0; line < TextCellHeight; ++line) {
        std::uint8_t bits = textModeGlyphs[character][line];
        if (cursorHere && line >= CursorFirstLine && line <= CursorLastLine) bits = 0xFF;
        std::uint32_t* out = image.pixels.data() +
                             static_cast<std::size_t>(row * TextCellHeight + line) * image.width +
                             column * TextCellWidth;
        for (int x = 0; x < TextCellWidth; ++x) {
            // The glyph's highest bit is its leftmost pixel.
            out[x] = (bits & (0x80 >> x)) ? foreground : background;
        }
    }
}

void drawText(const pc::Frame& frame, ScreenImage& image) {
    image.width = frame.columns * TextCellWidth;
    image.height = frame.rows * TextCellHeight;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    for (int row = 0; row < frame.rows; ++row) {
        for (int column = 0; column < frame.columns; ++column) drawCell(frame, column, row, image);
    }
}

}  // namespace

void drawScreen(const pc::Frame& frame, ScreenImage& image) {
    if (frame.kind == pc::Frame::Kind::Text && frame.cells && frame.palette) {
        drawText(frame, image);
        return;
    }
    if (frame.kind == pc::Frame::Kind::Graphics && frame.pixels) {
        drawGraphics(frame, image);
        return;
    }
    // A frame without the data its kind needs leaves an empty image, not the previous picture.
    image.width = 0;
    image.height = 0;
    image.pixels.clear();
}

}  // namespace host
