// Drawing pages of print at build time: a canvas of colour indices, the console font's
// glyphs enlarged with edge smoothing, lines of text set flush left or justified, and
// the Windows bitmap files (1 or 4 bits per pixel, bottom row first) that the program
// reads. The start-up picture and the sample pages are drawn with it.
//
// Glyphs are enlarged by doubling with the Scale2x rule, which fills the steps of
// diagonal strokes instead of repeating them as larger steps, and by plain repetition for
// what is left of the factor; the letters thus stay clean at the sizes of real print.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codepage/kamenicky.h"
#include "psf_font.h"

namespace drawing {

// A picture of one colour index per pixel; index 0 is the paper.
struct Canvas {
    Canvas(int canvasWidth, int canvasHeight)
        : width(canvasWidth),
          height(canvasHeight),
          pixels(static_cast<std::size_t>(canvasWidth) * canvasHeight, 0) {}

    void set(int x, int y, std::uint8_t index) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        pixels[static_cast<std::size_t>(y) * width + x] = index;
    }
    std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
    void fill(int x, int y, int w, int h, std::uint8_t index) {
        for (int row = y; row < y + h; ++row) {
            for (int column = x; column < x + w; ++column) set(column, row, index);
        }
    }
    // A frame `thickness` pixels wide along the inside of the rectangle.
    void frame(int x, int y, int w, int h, int thickness, std::uint8_t index) {
        fill(x, y, w, thickness, index);
        fill(x, y + h - thickness, w, thickness, index);
        fill(x, y, thickness, h, index);
        fill(x + w - thickness, y, thickness, h, index);
    }

    int width;
    int height;
    std::vector<std::uint8_t> pixels;
};

// A two-level picture: the shape of one enlarged glyph.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;
    bool at(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return bits[static_cast<std::size_t>(y) * width + x] != 0;
    }
};

inline Mask glyphMask(const psf::Glyph& glyph) {
    Mask mask{8, 16, std::vector<std::uint8_t>(8 * 16)};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) mask.bits[y * 8 + x] = (glyph[y] >> (7 - x)) & 1;
    }
    return mask;
}

// Scale2x: each pixel becomes four, and a corner takes the colour of its two neighbours
// where they agree with each other and not with the opposite ones.
inline Mask doubled(const Mask& source) {
    Mask result{source.width * 2, source.height * 2,
                std::vector<std::uint8_t>(static_cast<std::size_t>(source.width) * source.height * 4)};
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            const bool centre = source.at(x, y);
            const bool above = source.at(x, y - 1);
            const bool below = source.at(x, y + 1);
            const bool left = source.at(x - 1, y);
            const bool right = source.at(x + 1, y);
            bool corner[4] = {centre, centre, centre, centre};
            if (above != below && left != right) {
                corner[0] = left == above ? left : centre;
                corner[1] = above == right ? right : centre;
                corner[2] = left == below ? left : centre;
                corner[3] = below == right ? right : centre;
            }
            const std::size_t top = static_cast<std::size_t>(2 * y) * result.width + 2 * x;
            result.bits[top] = corner[0];
            result.bits[top + 1] = corner[1];
            result.bits[top + result.width] = corner[2];
            result.bits[top + result.width + 1] = corner[3];
        }
    }
    return result;
}

inline Mask repeated(const Mask& source, int factor) {
    if (factor == 1) return source;
    Mask result{source.width * factor, source.height * factor,
                std::vector<std::uint8_t>(static_cast<std::size_t>(source.width) * source.height *
                                          factor * factor)};
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            result.bits[static_cast<std::size_t>(y) * result.width + x] =
                source.at(x / factor, y / factor);
        }
    }
    return result;
}

// Thickens every stroke by `pixels` to the right, for headings in a bold face.
inline Mask emboldened(const Mask& source, int pixels) {
    Mask result = source;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            for (int d = 1; d <= pixels && !result.bits[y * source.width + x]; ++d) {
                if (x - d >= 0 && source.bits[y * source.width + x - d]) {
                    result.bits[y * source.width + x] = 1;
                }
            }
        }
    }
    return result;
}

enum class Weight { Regular, Bold };

// The 256 glyphs of the code page, enlarged on demand and kept.
class Typeface {
public:
    explicit Typeface(const std::string& fontPath) {
        psf::Font font;
        std::string error;
        if (!psf::load(fontPath, font, error) || !psf::kamenickyGlyphs(font, glyphs_, error)) {
            throw std::runtime_error(error);
        }
    }
    // The 256 glyphs as they are given, such as those of the screen font file font.def.
    explicit Typeface(psf::CodePageGlyphs glyphs) : glyphs_(std::move(glyphs)) {}

    // Glyph `code` at `scale` times its size (a cell of 8 scale x 16 scale pixels).
    const Mask& glyph(std::uint8_t code, int scale, Weight weight = Weight::Regular) {
        const int key = (code << 16) | (scale << 1) | (weight == Weight::Bold ? 1 : 0);
        auto found = cache_.find(key);
        if (found != cache_.end()) return found->second;
        Mask mask = glyphMask(glyphs_.glyphs[code]);
        int left = scale;
        while (left % 2 == 0) {
            mask = doubled(mask);
            left /= 2;
        }
        mask = repeated(mask, left);
        if (weight == Weight::Bold) mask = emboldened(mask, std::max(1, scale / 2));
        return cache_.emplace(key, std::move(mask)).first->second;
    }

private:
    psf::CodePageGlyphs glyphs_;
    std::map<int, Mask> cache_;
};

// Text of the program's sources, UTF-8, as code-page bytes; a character that the code
// page lacks is an error in the tool's text.
inline std::string toCodePage(std::string_view utf8) {
    std::string result;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = codepage::detail::decodeUtf8(utf8, i);
        const int code = codepage::unicodeToKamenicky(c);
        if (code < 0) throw std::runtime_error("a character outside the code page in: " + std::string(utf8));
        result.push_back(static_cast<char>(code));
    }
    return result;
}

// Paints a glyph mask; `ink` of 0 leaves the canvas alone there.
inline void paint(Canvas& canvas, const Mask& mask, int x, int y, std::uint8_t ink) {
    for (int row = 0; row < mask.height; ++row) {
        for (int column = 0; column < mask.width; ++column) {
            if (mask.bits[static_cast<std::size_t>(row) * mask.width + column]) {
                canvas.set(x + column, y + row, ink);
            }
        }
    }
}

// Text in one style: the glyphs' size and weight and the colour of the print.
struct Style {
    int scale = 2;
    Weight weight = Weight::Regular;
    std::uint8_t ink = 1;
    int advance() const { return 8 * scale; }
    int cellHeight() const { return 16 * scale; }
};

// Draws code-page text from (x, y), the top of its cells; returns the x after it.
inline int drawText(Canvas& canvas, Typeface& face, const std::string& text, int x, int y,
                    const Style& style) {
    for (const char c : text) {
        if (c != ' ') {
            paint(canvas, face.glyph(static_cast<std::uint8_t>(c), style.scale, style.weight), x, y,
                  style.ink);
        }
        x += style.advance();
    }
    return x;
}

inline int textWidth(const std::string& text, const Style& style) {
    return static_cast<int>(text.size()) * style.advance();
}

// Splits a paragraph into lines of at most `columns` characters, at spaces.
inline std::vector<std::string> wrap(const std::string& paragraph, int columns) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < paragraph.size()) {
        std::size_t end = paragraph.find(' ', at);
        if (end == std::string::npos) end = paragraph.size();
        const std::string word = paragraph.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > columns) {
            lines.push_back(line);
            line.clear();
        }
        line += line.empty() ? word : " " + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

enum class Alignment { Left, Justified, Centred, Right };

// Draws one line in a column `width` pixels wide. A justified line spreads the spare
// pixels over its word gaps.
inline void drawLine(Canvas& canvas, Typeface& face, const std::string& line, int x, int y,
                     int width, const Style& style, Alignment alignment) {
    const int spare = width - textWidth(line, style);
    if (alignment == Alignment::Centred) {
        drawText(canvas, face, line, x + spare / 2, y, style);
        return;
    }
    if (alignment == Alignment::Right) {
        drawText(canvas, face, line, x + spare, y, style);
        return;
    }
    const int gaps = static_cast<int>(std::count(line.begin(), line.end(), ' '));
    if (alignment == Alignment::Left || gaps == 0 || spare <= 0) {
        drawText(canvas, face, line, x, y, style);
        return;
    }
    int gap = 0;
    int position = x;
    for (const char c : line) {
        if (c == ' ') {
            ++gap;
            // The first gaps take the pixels that do not divide evenly.
            position += style.advance() + spare / gaps + (gap <= spare % gaps ? 1 : 0);
            continue;
        }
        paint(canvas, face.glyph(static_cast<std::uint8_t>(c), style.scale, style.weight), position,
              y, style.ink);
        position += style.advance();
    }
}

// Sets a paragraph into a column; the last line of a justified paragraph stays flush
// left. Returns the y below the paragraph.
inline int drawParagraph(Canvas& canvas, Typeface& face, const std::string& paragraph, int x,
                         int y, int width, int lineHeight, const Style& style,
                         Alignment alignment) {
    const std::vector<std::string> lines = wrap(paragraph, width / style.advance());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        const Alignment lineAlignment =
            alignment == Alignment::Justified && last ? Alignment::Left : alignment;
        drawLine(canvas, face, lines[i], x, y, width, style, lineAlignment);
        y += lineHeight;
    }
    return y;
}

// One entry of a bitmap's colour table.
struct Colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The bytes of an uncompressed Windows bitmap of 1 or 4 bits per pixel, bottom row
// first, rows padded to 4 bytes, at `dotsPerCm`. A 1-bit picture's pixels are set where
// the canvas index is not 0, so a set bit is print, as the program reads it.
inline std::vector<std::uint8_t> bitmapFile(const Canvas& canvas, int bitsPerPixel,
                                            const std::vector<Colour>& colourTable,
                                            int dotsPerCm) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(canvas.width) * bitsPerPixel + 7) / 8;
    const std::uint32_t stride = (rowBytes + 3) / 4 * 4;
    const auto tableBytes = static_cast<std::uint32_t>(colourTable.size() * 4);
    const std::uint32_t pixelOffset = 14 + 40 + tableBytes;
    const std::uint32_t pixelBytes = stride * canvas.height;
    std::vector<std::uint8_t> out;
    out.reserve(pixelOffset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    putLittleEndian(out, pixelOffset + pixelBytes, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, pixelOffset, 4);
    putLittleEndian(out, 40, 4);
    putLittleEndian(out, static_cast<std::uint32_t>(canvas.width), 4);
    putLittleEndian(out, static_cast<std::uint32_t>(canvas.height), 4);
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, static_cast<std::uint32_t>(bitsPerPixel), 2);
    putLittleEndian(out, 0, 4);  // uncompressed
    putLittleEndian(out, pixelBytes, 4);
    putLittleEndian(out, static_cast<std::uint32_t>(dotsPerCm * 100), 4);  // pixels a metre
    putLittleEndian(out, static_cast<std::uint32_t>(dotsPerCm * 100), 4);
    putLittleEndian(out, static_cast<std::uint32_t>(colourTable.size()), 4);
    putLittleEndian(out, 0, 4);
    for (const Colour& colour : colourTable) {
        out.push_back(colour.blue);
        out.push_back(colour.green);
        out.push_back(colour.red);
        out.push_back(0);
    }
    for (int y = canvas.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < canvas.width; ++x) {
            const std::uint8_t index = canvas.at(x, y);
            if (bitsPerPixel == 1) {
                if (index != 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else {
                row[x / 2] |= static_cast<std::uint8_t>((index & 0x0F) << (x % 2 ? 0 : 4));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Writes beside the target and renames, so that an interrupted build leaves no half file.
inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace drawing
