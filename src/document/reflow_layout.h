// The words of a page laid out anew for a window of a given width, and the picture of
// that layout drawn from the page's own pixels.
//
// The words go left to right in lines no wider than the window, a line's words on one
// baseline, one line after the next at the print's own line pitch (further apart where
// a line's ink needs it), an empty half line before each paragraph. A word wider than
// the window is parted at the widest gap within it that leaves a first part fitting in
// a line, or else cut at the window's width, and goes on in the next lines; a rule
// thinner than print and taller than a few lines is cut into pieces that stand side by
// side. Every piece shows a rectangle of the page unchanged, so that the layout holds
// the page's ink exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/reflow_words.h"

namespace kavin {

struct PlacedPiece {
    PixelBox source;         // the part of the page it shows
    int x = 0;               // its top-left corner in the layout
    int y = 0;
    std::uint32_t word = 0;  // the word of the page it belongs to
};

struct LayoutLine {
    int top = 0;     // the ink of the line, in layout lines
    int bottom = 0;
    std::uint32_t firstPiece = 0;
    std::uint32_t pieceCount = 0;
};

struct ReflowLayout {
    std::vector<PlacedPiece> pieces;  // in reading order
    std::vector<LayoutLine> lines;
    int height = 0;  // layout lines, a multiple of 8
    int pitch = 1;   // the print's line pitch
};

// Lays the words out in lines from pixel column `left` up to `right` of the layout.
ReflowLayout layOut(const InkMap& ink, const PrintWords& words, int left, int right);

// A page image in the program's layout: height lines of width8 x bitsPerPixel bytes.
struct ImageBlock {
    std::uint8_t* pixels = nullptr;
    std::uint16_t width8 = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerPixel = 1;
};

// Draws the layout lines from `top` on into `out`, whose first line is layout line `top`:
// the paper first (level `paper` of a 4-bit image), then every piece that reaches into
// it, copied from `page`.
void composeLayout(const ReflowLayout& layout, const ImageBlock& page, int top,
                   const ImageBlock& out, std::uint8_t paper);

}  // namespace kavin
