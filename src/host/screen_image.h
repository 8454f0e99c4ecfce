// The visible screen as a picture of RGB pixels, for the window and for screenshots: a
// graphics frame as it is, a text frame drawn cell by cell with the built-in glyphs.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/host_interface.h"

namespace host {

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row after row
};

// Text cells are 8 x 16 pixels, so the 80 x 25 text mode gives 640 x 400.
constexpr int TextCellWidth = 8;
constexpr int TextCellHeight = 16;

// Fills `image` with the frame. A text frame shows each cell's glyph in its foreground
// colour (attribute bits 0-3) on its background (bits 4-6; bit 7 asks for blinking,
// which a still picture cannot show, so the character stays steady), and the cursor as
// the underline on the cell's last two lines but one, where the BIOS puts it in mode 3.
void drawScreen(const pc::Frame& frame, ScreenImage& image);

}  // namespace host
