#include "ui/message_lines.h"

#include <algorithm>
#include <limits>

#include "app/report.h"
#include "display/display.h"
#include "document/screen_font.h"

namespace kavin {

namespace {

constexpr long PixelsPerColumn = 8;
// A framed picture keeps this much blank paper on each side of its text.
constexpr long FrameMargin = 8;

// Any code below a space ends a line, as the text pictures lay them out.
bool endsLine(char c) { return static_cast<unsigned char>(c) < 0x20; }
bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

long widthOf(ScreenFont& font, char c) { return font.charWidth(static_cast<unsigned char>(c)); }

// Appends the line [from, to) of the text, broken where it is wider than `width`.
void appendBroken(std::string& out, const char* from, const char* to, long width, ScreenFont& font) {
    for (;;) {
        long used = 0;
        const char* fit = from;
        while (fit < to && used + widthOf(font, *fit) <= width) used += widthOf(font, *fit++);
        if (fit == to) {
            out.append(from, to);
            return;
        }

        // The line breaks before `fit`: at a space (a space at `fit` itself is dropped as
        // well), else after a path separator, else inside the word. Spaces that begin
        // the line are its indent, not a place to break.
        const char* next = nullptr;
        const char* space = fit;
        while (space > from && *space != ' ') --space;
        const char* lineEnd = space;
        while (lineEnd > from && lineEnd[-1] == ' ') --lineEnd;
        if (lineEnd > from) {
            out.append(from, lineEnd);
            next = space;
            while (next < to && *next == ' ') ++next;
        } else {
            // `after` stands just after a separator, when there is one that fits.
            const char* after = fit;
            while (after > from && !isPathSeparator(after[-1])) --after;
            next = after > from ? after : std::max(fit, from + 1);
            out.append(from, next);
        }
        if (next == to) return;
        out += '\n';
        from = next;
    }
}

}  // namespace

std::string breakIntoLines(const char* text, long width) {
    if (text == nullptr) return {};
    ScreenFont* font = AppGlobals.screenFont;
    if (font == nullptr) return text;
    std::string out;
    for (const char* line = text;;) {
        const char* end = line;
        while (!endsLine(*end)) ++end;
        appendBroken(out, line, end, width, *font);
        if (*end == '\0') return out;
        out += *end;
        line = end + 1;
    }
}

long textWidthOnScreen(std::uint16_t zoom) {
    // Before there is a display there is no screen to fit.
    if (screenColumns == 0) return std::numeric_limits<long>::max();
    const long columns = screenColumns / std::max<long>(zoom, 1);
    return columns * PixelsPerColumn - 2 * FrameMargin;
}

}  // namespace kavin
