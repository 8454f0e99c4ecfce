// The words of a page's print, cut from its ink for the reflow.
//
// The reflow shows the page's own word images wrapped to the screen, so it needs the
// words as rectangles of the page: each one the crop of a word, none overlapping another,
// and together holding every ink pixel of the text area once. The ink is cut the way the
// print is built: the text area into blocks at the gutters between columns, at the rules
// of frames and columns and at the wider gaps between paragraphs, each block into lines
// where its rows run empty, each line into words where its columns run empty for longer
// than the letters of a word are apart. Every cut is a straight cut through a rectangle,
// so the pieces never overlap and leave no ink out.
//
// Where recognition has read the page, its word boxes decide which gaps of a line part
// words; elsewhere the widths of the page's gaps do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/settings.h"

namespace kavin {

class PageView;

// A rectangle of page pixels; right and bottom lie just outside it.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const PixelBox&) const = default;
};

// The ink of a page's text area, one bit a pixel with a set bit for ink, in lines of
// `stride` bytes (with room to spare for reading eight bytes at a time). Ink outside the
// area is left out. A 1-bit page's ink is its set bits; a pixel of a 4-bit page is ink
// when it stands out from the paper, the level most common in the area.
class InkMap {
public:
    InkMap(const std::uint8_t* pixels, std::uint16_t width8, std::uint16_t height,
           std::uint16_t bitsPerPixel, const ColourScheme& colours, const std::vector<PixelBox>& area);

    bool at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return (row(y)[x >> 3] >> (7 - (x & 7))) & 1;
    }
    const std::uint8_t* row(int y) const { return bits_.data() + static_cast<std::size_t>(y) * stride; }
    // Ink pixels of line y from column left up to right.
    int count(int y, int left, int right) const;
    // Whether the box holds any ink.
    bool any(const PixelBox& box) const;
    // The box cut down to its ink, empty when there is none.
    PixelBox trimmed(const PixelBox& box) const;
    // For each column of the box, whether it holds ink in the box's lines.
    std::vector<std::uint8_t> inkedColumns(const PixelBox& box) const;

    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    // The level of a 4-bit page's paper; 0 for a 1-bit page.
    std::uint8_t paper = 0;

private:
    std::vector<std::uint8_t> bits_;
};

// Whether a pixel of a 4-bit page with these colours is ink, given the level of its paper.
bool fourBitInk(std::uint8_t level, std::uint8_t paper, const ColourScheme& colours);

// The rectangles that make up a page's text area, in reading order: the text area, and
// beside it the further columns of the template that laid the page out.
std::vector<PixelBox> textRegions(const PageView& page);

struct ReflowWord {
    PixelBox box;        // the crop of the page
    int baseline = 0;    // the line just below its line's baseline, in page lines
    bool startsParagraph = false;  // the first word of a paragraph or of a block
};

// What the print measures, in page pixels.
struct PrintMeasures {
    int lineHeight = 16;  // a text line's ink, from its accents to its descenders
    int pitch = 24;       // from one line to the next
    int wordGap = 6;      // the space between two words
    int letterGapLimit = 4;  // gaps up to this width lie between the letters of a word
};

struct PrintWords {
    std::vector<ReflowWord> words;  // in reading order
    PrintMeasures measures;
};

// The words that recognition read, line by line, as boxes of page pixels.
using RecognisedLines = std::vector<std::vector<PixelBox>>;

// Cuts the ink of the text area into words in reading order, guided by recognised words
// where there are any.
PrintWords findWords(const InkMap& ink, const std::vector<PixelBox>& regions,
                     const RecognisedLines* recognised, int knownLineHeight);

}  // namespace kavin
