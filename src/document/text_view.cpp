// Text pictures: laying a text out in lines, drawing it with the screen font, and the
// drawing that the screen interface does into a picture afterwards.
//
// Every coordinate of a picture is a 16-bit pixel or line number, and its block may pass
// 64 KiB. A text can be longer than that: a message of thousands of lines, or a line of
// thousands of characters. The layout therefore measures in wide arithmetic and keeps
// only what fits: the first lines up to the largest height, and of each line the
// characters up to the largest width. Every write into the picture is clipped to it, so
// that no caller can write outside the block, whatever rectangle or text it passes.
#include "document/text_view.h"

#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "document/screen_font.h"
#include "pc/memory_calls.h"

namespace kavin {

namespace {

// The blank border of a framed picture on each side, and the frame drawn in its outer part.
constexpr long FrameMargin = 8;
constexpr std::uint16_t FrameThickness = 4;

// The largest picture: its lines are numbered in 16 bits, and so are its pixels, whose
// count is kept a multiple of 8 so that the last one still has a 16-bit number.
constexpr long LargestHeight = 0xFFFF;
constexpr long LargestWidth = 0xFFF8;
constexpr long LargestPosition = 0xFFFF;

// The layout of the text under construction: where each line starts and how many of
// its characters are drawn. Each layout overwrites it.
struct LaidOutLine {
    const char* start = nullptr;
    std::size_t length = 0;
};
LaidOutLine laidOutLines[MaxTextLines];

bool endsLine(char c) { return static_cast<unsigned char>(c) < 0x20; }

long marginOf(bool framed) { return framed ? FrameMargin : 0; }

std::uint16_t toPosition(long value) {
    return static_cast<std::uint16_t>(std::clamp(value, 0L, LargestPosition));
}

// A screen of more cells than the standard 80 x 60 shows text pictures as many whole
// times larger again as its width and height both allow, so that menus and messages take
// the share of the monitor that kavin.cfg's zvětšení gives them on the standard screen.
int screenScale() {
    return std::max(1, std::min(screenColumns / 80, screenRows / 60));
}

std::uint8_t applyMask(std::uint8_t byte, std::uint8_t mask, std::uint16_t mode) {
    switch (mode) {
        case FillSet: return static_cast<std::uint8_t>(byte | mask);
        case FillClear: return static_cast<std::uint8_t>(byte & ~mask);
        default: return static_cast<std::uint8_t>(byte ^ mask);
    }
}

}  // namespace

// The text zoom of kavin.cfg on this screen, which kavin.cfg may hold as 0 or a negative
// number; or the zoom the reader left the last text picture at, while the settings'
// value still is what that zoom was kept as.
std::uint16_t textPictureZoom() {
    Settings* settings = AppGlobals.settings;
    if (settings == nullptr) return 1;
    const int scale = screenScale();
    const int onScreen = settings->textZoomOnScreen;
    if (onScreen > 0 && settings->textZoom == std::max(1, (onScreen + scale / 2) / scale)) {
        return static_cast<std::uint16_t>(std::clamp(onScreen, 1, static_cast<int>(MaxZoom)));
    }
    return static_cast<std::uint16_t>(std::clamp<int>(settings->textZoom * scale, 1, MaxZoom));
}

TextLayout layoutText(const char* text, bool framed) {
    TextLayout layout;
    ScreenFont* font = AppGlobals.screenFont;
    if (font == nullptr) return layout;
    if (text == nullptr) text = "";

    const long margin = marginOf(framed);
    const long rowHeight = font->charHeight();
    const long widestContent = LargestWidth - 2 * margin;
    long lineLimit = MaxTextLines;
    if (rowHeight > 0) lineLimit = std::min(lineLimit, (LargestHeight - 2 * margin) / rowHeight);

    long widest = 0;
    long lines = 0;
    const char* at = text;
    while (lines < lineLimit) {
        const char* start = at;
        long width = 0;
        std::size_t drawn = 0;
        // The characters past the largest width are passed over, not drawn.
        for (; !endsLine(*at); ++at) {
            if (drawn != static_cast<std::size_t>(at - start)) continue;
            const long advance = font->charWidth(static_cast<unsigned char>(*at));
            if (width + advance > widestContent) continue;
            width += advance;
            ++drawn;
        }
        laidOutLines[lines++] = {start, drawn};
        widest = std::max(widest, width);
        if (*at == '\0') break;
        ++at;  // the line break belongs to no line
    }

    const long width = widest + 2 * margin;
    const long height = rowHeight * lines + 2 * margin;
    layout.lineCount = static_cast<std::uint16_t>(lines);
    layout.width = static_cast<std::uint16_t>(width);
    layout.height = static_cast<std::uint16_t>(height);
    const std::size_t bytes = static_cast<std::size_t>(height) * static_cast<std::size_t>((width + 7) / 8);
    layout.pixels = static_cast<std::uint8_t*>(pc::farAlloc(bytes));
    if (layout.pixels != nullptr) std::memset(layout.pixels, 0, bytes);
    return layout;
}

TextView::TextView(const char* text, bool withFrame) : TextView(layoutText(text, withFrame), withFrame) {}

// A picture whose width is not a whole number of bytes keeps its last, partial byte in
// view: the page is as many 8-pixel units wide as the picture has bytes a line.
TextView::TextView(const TextLayout& layout, bool withFrame)
    : PageView(layout.pixels, static_cast<std::uint16_t>((layout.width + 7) / 8), layout.height,
               textPictureZoom(), 1) {
    framed = withFrame;
    if (!valid || layout.pixels == nullptr) {
        valid = false;
        return;
    }
    valid = false;

    const long margin = marginOf(framed);
    const long rowHeight = AppGlobals.screenFont->charHeight();
    for (long i = 0; i < layout.lineCount; ++i) {
        drawCharacters(margin, margin + rowHeight * i, laidOutLines[i].start,
                       laidOutLines[i].length);
    }
    if (framed) {
        const std::uint16_t w = layout.width;
        const std::uint16_t h = layout.height;
        fillRect(0, 0, w, FrameThickness, FillSet, false);
        fillRect(0, static_cast<std::uint16_t>(h - FrameThickness), w, FrameThickness, FillSet, false);
        fillRect(0, 0, FrameThickness, h, FillSet, false);
        fillRect(static_cast<std::uint16_t>(w - FrameThickness), 0, FrameThickness, h, FillSet, false);
    }
    // The reading mode moves one text line at a time.
    lineHeight = static_cast<std::uint16_t>(rowHeight);
    valid = true;
}

TextView::~TextView() {
    // The next text picture opens at the magnification the user chose in this one; the
    // settings keep it as it would be on the standard screen.
    if (AppGlobals.settings != nullptr) {
        const int scale = screenScale();
        AppGlobals.settings->textZoomOnScreen = static_cast<std::int16_t>(zoom);
        AppGlobals.settings->textZoom = static_cast<std::int16_t>(std::max(1, (zoom + scale / 2) / scale));
    }
}

void TextView::fillRect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                        std::uint16_t mode, bool refresh) {
    if (pixels == nullptr) return;
    if (mode != FillSet && mode != FillClear && mode != FillInvert) return;
    imageChanged();
    const long lineBytes = width8;
    const long right = std::min(static_cast<long>(x) + w, lineBytes * 8);
    const long bottom = std::min(static_cast<long>(y) + h, static_cast<long>(height));
    if (x < right) {
        const long first = x / 8;
        const long last = (right - 1) / 8;
        const auto headMask = static_cast<std::uint8_t>(0xFF >> (x % 8));
        const auto tailMask = static_cast<std::uint8_t>(0xFF << (7 - (right - 1) % 8));
        for (long lineNumber = y; lineNumber < bottom; ++lineNumber) {
            std::uint8_t* line = pixels + lineNumber * lineBytes;
            if (first == last) {
                line[first] = applyMask(line[first], headMask & tailMask, mode);
                continue;
            }
            line[first] = applyMask(line[first], headMask, mode);
            // The whole bytes between are written directly.
            std::uint8_t* middle = line + first + 1;
            const std::size_t middleBytes = static_cast<std::size_t>(last - first - 1);
            if (mode == FillInvert) {
                for (std::size_t i = 0; i < middleBytes; ++i) middle[i] = static_cast<std::uint8_t>(~middle[i]);
            } else {
                std::memset(middle, mode == FillSet ? 0xFF : 0x00, middleBytes);
            }
            line[last] = applyMask(line[last], tailMask, mode);
        }
    }
    if (refresh) showPictureArea(x, y, w, h);
}

std::uint16_t TextView::drawText(std::uint16_t x, std::uint16_t y, const char* text, bool refresh) {
    if (text == nullptr || AppGlobals.screenFont == nullptr) return 0;
    imageChanged();
    const long total = drawCharacters(x, y, text, std::strlen(text));
    if (refresh) showPictureArea(x, y, total, AppGlobals.screenFont->charHeight());
    return toPosition(total);
}

long TextView::drawCharacters(long x, long y, const char* text, std::size_t count) {
    ScreenFont& font = *AppGlobals.screenFont;
    // Rows below the picture are not drawn; a text wholly below it only measures.
    const long rows = std::min<long>(font.charHeight(), static_cast<long>(height) - y);
    const long lineBytes = width8;
    const bool drawing = pixels != nullptr && rows > 0;
    std::uint8_t* firstLine = drawing ? pixels + y * lineBytes : nullptr;
    long position = x;
    for (std::size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::uint16_t advance = font.charWidth(c);
        const auto glyphBytes = static_cast<std::uint16_t>((advance + 7) / 8);
        const std::uint8_t* glyph = drawing ? font.glyph(c) : nullptr;
        if (glyph != nullptr && position < lineBytes * 8) {
            if (glyphBytes == 1 && position % 8 == 0) {
                // A glyph on a byte boundary: one byte copy a row.
                std::uint8_t* target = firstLine + position / 8;
                for (long row = 0; row < rows; ++row) target[row * lineBytes] = glyph[row];
            } else {
                for (long row = 0; row < rows; ++row) {
                    putGlyphRow(firstLine + row * lineBytes, position, glyph + row * glyphBytes,
                                glyphBytes);
                }
            }
        }
        position += advance;
    }
    return position - x;
}

void TextView::putGlyphRow(std::uint8_t* line, long x, const std::uint8_t* bytes,
                           std::uint16_t count) {
    const long lineBytes = width8;
    for (std::uint16_t k = 0; k < count; ++k) {
        const long position = x + 8L * k;
        const long index = position / 8;
        if (index >= lineBytes) return;
        const int shift = static_cast<int>(position % 8);
        const std::uint8_t byte = bytes[k];
        if (shift == 0) {
            line[index] = byte;
            continue;
        }
        // The byte keeps its bits before the position, the next one its bits after the spill.
        const auto keepBefore = static_cast<std::uint8_t>(0xFF << (8 - shift));
        line[index] = static_cast<std::uint8_t>((line[index] & keepBefore) | (byte >> shift));
        if (index + 1 < lineBytes) {
            line[index + 1] = static_cast<std::uint8_t>((line[index + 1] & ~keepBefore) |
                                                        (byte << (8 - shift)));
        }
    }
}

void TextView::showPictureArea(long x, long y, long w, long h) {
    // Drawing part of a picture that is not on the screen would paint it over another
    // page, and the display would then take the whole screen for this page's.
    if (shownPage != this) return;
    // Whole 8-pixel columns and whole 8-line rows around the rectangle, so that a
    // rectangle off those boundaries is shown to its last pixel.
    const long left = x / 8;
    const long right = std::min((x + w + 7) / 8, static_cast<long>(width8));
    const long top = y / 8 * 8;
    const long bottom = std::min(y + h, static_cast<long>(height));
    if (w <= 0 || h <= 0 || left >= right || top >= bottom) return;
    showImageRegion(static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                    static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(bottom - top));
}

bool TextView::ensureVisible(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
    const long magnification = zoom;
    const long left = x * magnification / 8;
    const long columns = w * magnification / 8;
    const long top = y * magnification / 8;
    const long rows = h * magnification / 8;
    const std::uint16_t oldX = scrollX;
    const std::uint16_t oldY = scrollY;
    if (scrollX > left) {
        scrollX = toPosition(left);
    } else if (scrollX + static_cast<long>(windowColumns) < left + columns) {
        scrollX = toPosition(left + columns - windowColumns);
    }
    if (scrollY > top) {
        scrollY = toPosition(top);
    } else if (scrollY + static_cast<long>(windowRows) < top + rows) {
        scrollY = toPosition(top + rows - windowRows);
    }
    return scrollX != oldX || scrollY != oldY;
}

}  // namespace kavin
