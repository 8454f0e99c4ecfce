// Second looks at single characters the recogniser read, against the ink on the page.
//
// The recogniser's models know the common typefaces. Print in other faces (typewriters,
// the plain faces of computers and their enlargements) has a few letters it takes for
// others of nearly the same outline: a "y" whose tail it overlooks is read as "u", a zero
// crossed by a stroke as "8", a small "s" as a capital, a period as a comma. Each of these
// differs from its twin in one measurable way: how far the ink reaches below the line,
// whether the shape narrows in its middle, how tall it stands against the line's small
// letters. Only those measures decide here, so that a word is never changed for fitting
// a list better. A character with no ink under it at all is something read into an empty
// space and is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/page_text.h"

namespace kavin {

// A two-level picture in 32-bit words, `wordsPerLine` a line, the leftmost pixel of a
// word in its highest bit, a set bit where there is print: the recogniser's own
// thresholded picture, taken over as it is.
struct InkImage {
    int width = 0;
    int height = 0;
    int wordsPerLine = 0;
    std::vector<std::uint32_t> words;

    InkImage() = default;
    InkImage(int pictureWidth, int pictureHeight)
        : width(pictureWidth),
          height(pictureHeight),
          wordsPerLine((pictureWidth + 31) / 32),
          words(static_cast<std::size_t>(wordsPerLine) * pictureHeight, 0) {}

    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               ((words[static_cast<std::size_t>(y) * wordsPerLine + x / 32] >> (31 - x % 32)) & 1) != 0;
    }
    void set(int x, int y) {
        words[static_cast<std::size_t>(y) * wordsPerLine + x / 32] |= 1u << (31 - x % 32);
    }
};

// One character as read: its text (UTF-8) and box.
struct SymbolReading {
    std::string text;
    TextBox box;
};

// Checks the characters of one line; `lineBox` is the line's box. Returns the text of
// each character after the checks, in the same order; an empty text drops it.
std::vector<std::string> checkLineSymbols(const InkImage& image,
                                          const std::vector<SymbolReading>& symbols,
                                          const TextBox& lineBox);

}  // namespace kavin
