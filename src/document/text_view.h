// A text drawn with the screen font into a black-and-white picture: the form in which
// the screen interface shows every message, prompt and menu.
//
// Being a PageView, the picture can be magnified, scrolled, recoloured, cut to a band and
// read in the reading mode like a scanned page. The screen interface also draws into it
// afterwards (a menu's highlight bar, a prompt's typed text and cursor) with fillRect and
// drawText. Its zoom is the settings' text zoom, and the zoom the user leaves it at goes
// back into the settings when the view is destroyed.
#pragma once

#include <cstdint>

#include "document/page_view.h"

namespace kavin {

inline constexpr std::uint16_t FillClear = 0;
inline constexpr std::uint16_t FillSet = 1;
inline constexpr std::uint16_t FillInvert = 4096;

// The most lines a text picture holds; a longer text shows its first lines.
inline constexpr std::uint16_t MaxTextLines = 4096;

// The size of a text's picture and the picture itself, cleared; `pixels` is null when it
// could not be allocated. The start and drawn length of each line stay in the module for
// the construction that follows.
struct TextLayout {
    std::uint16_t lineCount = 0;
    std::uint16_t width = 0;   // pixels, margins included
    std::uint16_t height = 0;  // lines, margins included
    std::uint8_t* pixels = nullptr;
};

// Splits `text` into lines at every code below 20h and measures them with the screen
// font. What does not fit in 16-bit picture coordinates is left out: lines beyond the
// largest height, and the characters of a line beyond the largest width.
TextLayout layoutText(const char* text, bool framed);

// The magnification at which a new text picture opens: the settings' text zoom, within
// the zoom's range, on a screen larger than the standard one as many times more as it
// is larger.
std::uint16_t textPictureZoom();

class TextView : public PageView {
public:
    // Draws `text` with AppGlobals.screenFont. A framed picture keeps 8 blank pixels round
    // the text, the outer 4 of them a solid border. The creator checks the view with
    // constructionFailed.
    TextView(const char* text, bool framed);
    ~TextView() override;

    // Sets, clears or inverts pixels x .. x + w - 1 of lines y .. y + h - 1 (FillSet,
    // FillClear, FillInvert); the part outside the picture is ignored.
    void fillRect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                  std::uint16_t mode, bool refresh);
    // Draws `text` with its upper left corner at pixel x of line y, replacing the pixels
    // under each glyph, and returns its width in pixels.
    std::uint16_t drawText(std::uint16_t x, std::uint16_t y, const char* text, bool refresh);
    // Scrolls so that the rectangle (pixels x, w; lines y, h) is on the screen; true when
    // the scroll position changed and the caller must refresh.
    bool ensureVisible(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h);

    bool framed = false;

private:
    TextView(const TextLayout& layout, bool framed);
    // Writes one row of glyph bytes at bit position `x` of picture line `y`, keeping the
    // bits beside it and everything past the picture's right edge.
    void putGlyphRow(std::uint8_t* line, long x, const std::uint8_t* bytes, std::uint16_t count);
    // Draws `count` characters from `text`; returns their width.
    long drawCharacters(long x, long y, const char* text, std::size_t count);
    // Redraws the screen over a rectangle of the picture given in pixels and lines.
    void showPictureArea(long x, long y, long w, long h);
};

}  // namespace kavin
