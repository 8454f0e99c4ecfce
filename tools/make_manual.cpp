// Draws one chapter of the manual into a document file of the program's own format, so
// that the program shows it like any saved page: magnified, in a band, or read line by
// line in the reading mode.
//
// The chapter's source is UTF-8 text. Its first line is the title; blank lines separate
// blocks; a line that begins with "# " is a heading, one that begins with "- " starts an
// item of a list, and any other line continues the paragraph or item before it. The
// text is set flush left, since even gaps between words are easier on weak eyes than
// justified lines, and a one-letter word is kept on the line of the word after it, as
// Czech print does.
//
// Every text line stands in a slot of LineHeight image lines, the glyph centred in it,
// so that the slots follow one another from the top of the image without a gap. The
// slot height is a multiple of 8: the band of one line and the step of the reading mode
// (a slot times the zoom, over 8, in screen rows) then come out in whole rows at every
// zoom. At zoom 1 one slot is a tenth of the screen, the smallest band there is.
//
// The glyphs are exactly those of the screen font file font.def, enlarged twice with
// edge smoothing, as in the sample pages; print and paper take the default colours of
// the [barva] section of the shipped settings.
//
// Usage: make_manual FONT.def KAVIN.cfg CHAPTER.txt OUTPUT.KVD
#include <bit>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "page_drawing.h"

namespace {

using drawing::Canvas;
using drawing::Style;
using drawing::Weight;

constexpr int GlyphScale = 2;
constexpr int LineHeight = 48;  // image lines per text line
constexpr int Zoom = 2;         // the magnification the page opens at
constexpr int TextColumns = 64;  // characters per line
constexpr int MarginUnits = 20;  // left and right margins, in units of 8 pixels
constexpr int TextUnits = TextColumns * 8 * GlyphScale / 8;
constexpr int Width8 = MarginUnits + TextUnits + MarginUnits;

// The program's limits for a page: the screen's height, so that the band never loses
// rows to the margins of a short picture, and positions that fit 16 bits at every zoom.
constexpr int ScreenLines = 480;
constexpr int MaxZoom = 20;
constexpr long MaxScreenRows = 65535;

constexpr unsigned char NoBreakSpace = 0xFF;  // U+00A0 in the code page

static_assert(LineHeight % 8 == 0);
static_assert(LineHeight >= 16 * GlyphScale);

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// font.def: 256 glyphs of 16 bytes, one byte per pixel row, in code order.
psf::CodePageGlyphs readFontDef(const std::string& path) {
    const std::string bytes = readWhole(path);
    psf::CodePageGlyphs glyphs;
    if (bytes.size() != glyphs.glyphs.size() * 16) {
        throw std::runtime_error(path + " is not a font of 256 glyphs of 8 x 16 pixels");
    }
    for (std::size_t code = 0; code < glyphs.glyphs.size(); ++code) {
        for (std::size_t row = 0; row < 16; ++row) {
            glyphs.glyphs[code][row] = static_cast<std::uint8_t>(bytes[code * 16 + row]);
        }
    }
    return glyphs;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Print and paper as the settings give them to every new page: red, green and blue of
// each in percent, the program's own defaults (black on white) for a missing key.
struct Colours {
    float print[3] = {0.0f, 0.0f, 0.0f};
    float paper[3] = {1.0f, 1.0f, 1.0f};
};

Colours readDefaultColours(const std::string& path) {
    Colours colours;
    const struct {
        const char* key;
        float* component;
    } keys[] = {
        {"pčervená", &colours.print[0]}, {"pzelená", &colours.print[1]},
        {"pmodrá", &colours.print[2]},   {"zčervená", &colours.paper[0]},
        {"zzelená", &colours.paper[1]},  {"zmodrá", &colours.paper[2]},
    };
    std::istringstream lines(readWhole(path));
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        if (!line.empty() && line.front() == '[') {
            section = trimmed(line.substr(1, line.find(']') - 1));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (section != "barva" || equals == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        for (const auto& entry : keys) {
            if (key != entry.key) continue;
            std::size_t used = 0;
            int percent = -1;
            try {
                percent = std::stoi(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != value.size() || percent < 0 || percent > 100) {
                throw std::runtime_error(path + ": " + key + " must be a whole number from 0 to 100");
            }
            *entry.component = static_cast<float>(percent) / 100.0f;
        }
    }
    return colours;
}

// One line of the page as it is drawn, in the code page; an empty one is a blank line.
struct Line {
    std::string text;
    Weight weight = Weight::Regular;
};

// Keeps every word of one character (the prepositions k, s, v, z, o, u, the conjunctions
// a, i, a key's letter) with the word after it.
std::string bindOneLetterWords(std::string text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const char before = i == 0 ? ' ' : text[i - 1];
        const bool wordStart = before == ' ' || before == '(' || before == static_cast<char>(NoBreakSpace);
        if (wordStart && text[i] != ' ' && text[i + 1] == ' ' && i + 2 < text.size()) {
            text[i + 1] = static_cast<char>(NoBreakSpace);
        }
    }
    return text;
}

// Sets a paragraph or a list item; the lines of an item after its first are indented
// by the width of its dash.
void setBlock(const std::string& utf8, bool item, std::vector<Line>& page) {
    const std::string text = bindOneLetterWords(drawing::toCodePage(utf8));
    const std::string indent = item ? "  " : "";
    const std::vector<std::string> lines =
        drawing::wrap(text, TextColumns - static_cast<int>(indent.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = (i == 0 ? (item ? "- " : "") : indent) + lines[i];
        if (static_cast<int>(line.size()) > TextColumns) {
            throw std::runtime_error("a word too long for a line: " + utf8);
        }
        page.push_back({line, Weight::Regular});
    }
}

// A title or heading: one line, in bold.
Line headingLine(const std::string& utf8) {
    const std::string text = drawing::toCodePage(utf8);
    if (static_cast<int>(text.size()) > TextColumns) {
        throw std::runtime_error("a heading too long for a line: " + utf8);
    }
    return {text, Weight::Bold};
}

std::vector<Line> setChapter(const std::string& source) {
    std::istringstream lines(source);
    std::string title;
    std::getline(lines, title);
    title = trimmed(title);
    if (title.empty()) throw std::runtime_error("the chapter has no title on its first line");

    std::vector<Line> page{headingLine(title)};
    std::string pending;  // the paragraph or item being collected
    bool pendingItem = false;
    bool blankBefore = true;    // the next block is set apart by a blank line
    bool underHeading = false;  // except right below a heading

    const auto flush = [&] {
        if (!pending.empty()) setBlock(pending, pendingItem, page);
        pending.clear();
    };
    const auto beginBlock = [&] {
        if (blankBefore && !underHeading) page.push_back({});
        blankBefore = false;
        underHeading = false;
    };

    for (std::string line; std::getline(lines, line);) {
        const std::string text = trimmed(line);
        if (text.empty()) {
            flush();
            blankBefore = true;
        } else if (text.rfind("# ", 0) == 0) {
            flush();
            beginBlock();
            page.push_back(headingLine(trimmed(text.substr(2))));
            underHeading = true;
        } else if (text.rfind("- ", 0) == 0) {
            flush();
            beginBlock();
            pending = trimmed(text.substr(2));
            pendingItem = true;
        } else if (pending.empty()) {
            beginBlock();
            pending = text;
            pendingItem = false;
        } else {
            pending += " " + text;
        }
    }
    flush();
    return page;
}

Canvas drawPage(const std::vector<Line>& lines, drawing::Typeface& face) {
    int slots = static_cast<int>(lines.size());
    // A page shorter than the screen would be centred with margins that eat into the
    // band; blank lines at the end fill it up.
    while (slots * LineHeight < ScreenLines) ++slots;
    const long height = static_cast<long>(slots) * LineHeight;
    if (height * MaxZoom / 8 > MaxScreenRows) throw std::runtime_error("the chapter is too long");

    Canvas page(Width8 * 8, static_cast<int>(height));
    const int glyphTop = (LineHeight - 16 * GlyphScale) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Style style{GlyphScale, lines[i].weight, 1};
        drawing::drawText(page, face, lines[i].text, MarginUnits * 8,
                          static_cast<int>(i) * LineHeight + glyphTop, style);
    }
    return page;
}

void putWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    drawing::putLittleEndian(out, value, 2);
}
void putReal(std::vector<std::uint8_t>& out, float value) {
    drawing::putLittleEndian(out, std::bit_cast<std::uint32_t>(value), 4);
}

// The document file: the 107-byte header, then the image, 8 pixels a byte with the
// leftmost in the top bit, a set bit being print.
std::vector<std::uint8_t> documentFile(const Canvas& page, const std::string& description,
                                       const Colours& colours, int lastTextLine) {
    std::vector<std::uint8_t> out;
    for (const char c : std::string("KVDM:")) out.push_back(static_cast<std::uint8_t>(c));
    for (std::size_t i = 0; i < 30; ++i) {
        out.push_back(i < description.size() ? static_cast<std::uint8_t>(description[i]) : 0);
    }
    out.push_back(0);
    out.push_back(0x1A);
    putWord(out, 0x00FF);  // version
    putWord(out, static_cast<std::uint32_t>(page.width / 8));
    putWord(out, static_cast<std::uint32_t>(page.height));
    putWord(out, 1);  // bits per pixel
    putWord(out, Zoom);
    putWord(out, 0);  // colours given as print and paper components
    for (const float component : colours.print) putReal(out, component);
    for (const float component : colours.paper) putReal(out, component);
    out.insert(out.end(), 24, 0);
    putWord(out, MarginUnits);                            // textLeft
    putWord(out, 0);                                      // textTop
    putWord(out, MarginUnits + TextUnits);                // textRight
    putWord(out, static_cast<std::uint32_t>(lastTextLine));  // textBottom
    putWord(out, LineHeight);
    if (out.size() != 107) throw std::logic_error("the document header is not 107 bytes");

    for (int y = 0; y < page.height; ++y) {
        for (int x8 = 0; x8 < page.width / 8; ++x8) {
            std::uint8_t byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (page.at(x8 * 8 + bit, y) != 0) byte |= static_cast<std::uint8_t>(0x80 >> bit);
            }
            out.push_back(byte);
        }
    }
    return out;
}

// The manual's files are listed by their DOS names, so each must be one: at most eight
// capitals or digits and the extension KVD.
void checkShortName(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find('.');
    bool fits = dot != std::string::npos && dot >= 1 && dot <= 8 && name.substr(dot) == ".KVD";
    for (std::size_t i = 0; fits && i < dot; ++i) {
        fits = (name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= '0' && name[i] <= '9');
    }
    if (!fits) throw std::runtime_error(name + " is not a DOS name of a document file");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_manual FONT.def KAVIN.cfg CHAPTER.txt OUTPUT.KVD\n");
        return 2;
    }
    try {
        checkShortName(argv[4]);
        drawing::Typeface face(readFontDef(argv[1]));
        const Colours colours = readDefaultColours(argv[2]);
        const std::vector<Line> lines = setChapter(readWhole(argv[3]));
        const Canvas page = drawPage(lines, face);
        const int lastTextLine = static_cast<int>(lines.size()) * LineHeight;
        drawing::writeFile(argv[4], documentFile(page, lines.front().text, colours, lastTextLine));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_manual: %s: %s\n", argv[3], error.what());
        return 1;
    }
    return 0;
}
