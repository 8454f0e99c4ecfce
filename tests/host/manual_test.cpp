// The manual's document files that the build puts into the program directory, one for
// each chapter of data/manual: their headers byte by byte, their pages read back glyph by
// glyph as the chapters' text, and the band and the line step of the viewer on them.
//
// The header is decoded here from its bytes, without the program's own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/page_drawing.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/memory_calls.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/temporary_directory.h"
#include "ui/key_input.h"

namespace {

constexpr std::size_t HeaderBytes = 107;
constexpr int ScreenRows = 60;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One chapter: its source and the document file made from it.
struct ManualPage {
    std::string source;    // UTF-8
    std::string fileName;  // as the program directory holds it
    std::string bytes;

    std::uint16_t word(std::size_t at) const {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    }
    float real(std::size_t at) const {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        return std::bit_cast<float>(value);
    }
    std::uint16_t width8() const { return word(39); }
    std::uint16_t height() const { return word(41); }
    std::uint16_t zoom() const { return word(45); }
    std::uint16_t textLeft() const { return word(97); }
    std::uint16_t textTop() const { return word(99); }
    std::uint16_t textRight() const { return word(101); }
    std::uint16_t textBottom() const { return word(103); }
    std::uint16_t lineHeight() const { return word(105); }

    bool ink(int x, int y) const {
        const auto at = HeaderBytes + static_cast<std::size_t>(y) * width8() + static_cast<std::size_t>(x / 8);
        return (static_cast<std::uint8_t>(bytes[at]) >> (7 - x % 8) & 1) != 0;
    }
    std::string title() const { return source.substr(0, source.find('\n')); }
};

// The chapters in the order of their sources' names, which is the order in which the
// program lists the files; 1_uvod.txt is drawn into 1UVOD.KVD.
std::vector<ManualPage> manualPages() {
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KAVIN_SOURCE_DIR) + "/data/manual")) {
        if (entry.path().extension() == ".txt") sources.push_back(entry.path());
    }
    std::sort(sources.begin(), sources.end());
    std::vector<ManualPage> pages;
    for (const auto& source : sources) {
        ManualPage page;
        page.source = readFile(source.string());
        for (const char c : source.stem().string()) {
            if (c != '_') page.fileName += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        page.fileName += ".KVD";
        page.bytes = readFile(std::string(KAVIN_PROGRAM_DIR) + "/" + page.fileName);
        pages.push_back(std::move(page));
    }
    return pages;
}

class ManualPages : public ::testing::Test {
protected:
    void SetUp() override {
        pages = manualPages();
        ASSERT_FALSE(pages.empty());
        for (const ManualPage& page : pages) {
            ASSERT_GE(page.bytes.size(), HeaderBytes) << page.fileName << " is missing";
        }
    }
    std::vector<ManualPage> pages;
};

TEST_F(ManualPages, AreDocumentFilesOfOnePageOfPrintInTheDefaultColours) {
    // The colours that the settings give every new page, from a copy of the shipped
    // settings (the settings write themselves back when they go).
    test::TestMachine machine;
    test::AppGlobalsGuard globals;
    test::TemporaryDirectory directory;
    std::strcpy(kavin::AppGlobals.programDir, directory.dosPath().c_str());
    const std::string cfg = directory.write("kavin.cfg", readFile(std::string(KAVIN_PROGRAM_DIR) + "/kavin.cfg"));
    const std::unique_ptr<kavin::Settings> settings(kavin::loadSettings(cfg.c_str()));
    ASSERT_TRUE(settings != nullptr && settings->valid);
    const kavin::ColourScheme& defaults = settings->colourSchemes[0];

    std::vector<std::string> names;
    for (const ManualPage& page : pages) {
        SCOPED_TRACE(page.fileName);
        names.push_back(page.fileName);
        const std::string& bytes = page.bytes;
        EXPECT_EQ(bytes.substr(0, 5), "KVDM:");
        // The description is the chapter's title, cut to its field and filled with zeros.
        std::string description = codepage::utf8ToKamenicky(page.title()).substr(0, 30);
        description.resize(30, '\0');
        EXPECT_EQ(bytes.substr(5, 30), description);
        EXPECT_EQ(bytes[35], '\0');
        EXPECT_EQ(bytes[36], '\x1A');
        EXPECT_EQ(page.word(37), 0x00FF);
        EXPECT_EQ(page.word(43), 1);  // bits per pixel
        EXPECT_EQ(bytes.size(), HeaderBytes + std::size_t{page.width8()} * page.height());
        EXPECT_GE(page.zoom(), 1);
        EXPECT_LE(page.zoom(), kavin::MaxZoom);

        EXPECT_EQ(page.word(47), 0);  // print and paper as components
        const float expected[] = {defaults.foregroundRed, defaults.foregroundGreen,
                                  defaults.foregroundBlue, defaults.backgroundRed,
                                  defaults.backgroundGreen, defaults.backgroundBlue};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(page.real(49 + 4 * i), expected[i]) << "component " << i;

        // The text area lies inside the image and starts at its top, where the first
        // line's slot begins; the image is whole lines, and at least a screen high.
        EXPECT_LT(page.textLeft(), page.textRight());
        EXPECT_LE(page.textRight(), page.width8());
        EXPECT_EQ(page.textTop(), 0);
        EXPECT_LE(page.textBottom(), page.height());
        ASSERT_GT(page.lineHeight(), 0);
        EXPECT_EQ(page.height() % page.lineHeight(), 0);
        EXPECT_GE(page.height(), ScreenRows * 8);
    }
    // DOS names, which the menu of the manual shows as they are, in the chapters' order.
    for (const std::string& name : names) {
        const std::string base = name.substr(0, name.size() - 4);
        EXPECT_TRUE(!base.empty() && base.size() <= 8 &&
                    std::all_of(base.begin(), base.end(), [](unsigned char c) { return std::isupper(c) || std::isdigit(c); }))
            << name;
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// Reads text from a page: each cell of a line, `scale` times 8 x 16 pixels, matched
// against the screen font's glyphs enlarged as the manual's tool enlarges them.
class GlyphReader {
public:
    GlyphReader(drawing::Typeface& face, int scale) : scale_(scale) {
        // Printable codes first, so that a shape that two codes share reads as a letter.
        std::vector<int> codes;
        for (int code = 0x21; code < 256; ++code) codes.push_back(code);
        for (int code = 1; code < 0x20; ++code) codes.push_back(code);
        for (const int code : codes) {
            for (const drawing::Weight weight : {drawing::Weight::Regular, drawing::Weight::Bold}) {
                const drawing::Mask& mask = face.glyph(static_cast<std::uint8_t>(code), scale, weight);
                if (std::count(mask.bits.begin(), mask.bits.end(), 1) == 0) continue;
                shapes_.emplace(mask.bits, static_cast<char>(code));
            }
        }
    }

    // The character at (x, y), a space for an empty cell, '\0' for a shape of no glyph;
    // `inked` grows by the cell's pixels of print.
    char at(const ManualPage& page, int x, int y, long& inked) const {
        std::vector<std::uint8_t> bits;
        for (int row = 0; row < 16 * scale_; ++row) {
            for (int column = 0; column < 8 * scale_; ++column) {
                bits.push_back(page.ink(x + column, y + row) ? 1 : 0);
            }
        }
        const long count = std::count(bits.begin(), bits.end(), 1);
        if (count == 0) return ' ';
        inked += count;
        const auto found = shapes_.find(bits);
        return found == shapes_.end() ? '\0' : found->second;
    }

    // The line whose cells start at line `top` of the image, across the text area.
    std::string line(const ManualPage& page, int top, long& inked) const {
        const int left = page.textLeft() * 8;
        const int cells = (page.textRight() - page.textLeft()) * 8 / (8 * scale_);
        std::string text;
        for (int i = 0; i < cells; ++i) text += at(page, left + i * 8 * scale_, top, inked);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

private:
    int scale_;
    std::map<std::vector<std::uint8_t>, char> shapes_;
};

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

// The words of a chapter's source in the code page, without the marks of its headings.
std::vector<std::string> sourceWords(const std::string& source) {
    std::vector<std::string> result;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 2, "# ") == 0) line.erase(0, first + 2);
        for (const std::string& word : words(codepage::utf8ToKamenicky(line))) result.push_back(word);
    }
    return result;
}

TEST_F(ManualPages, ReadBackAsTheirChaptersOneTextLineToEachLineHeight) {
    const std::string fontBytes = readFile(std::string(KAVIN_PROGRAM_DIR) + "/font.def");
    ASSERT_EQ(fontBytes.size(), 4096u);
    psf::CodePageGlyphs glyphs;
    std::memcpy(glyphs.glyphs.data(), fontBytes.data(), fontBytes.size());
    drawing::Typeface face(glyphs);
    std::map<int, GlyphReader> readers;

    for (const ManualPage& page : pages) {
        SCOPED_TRACE(page.fileName);
        const int lineHeight = page.lineHeight();
        const std::string title = codepage::utf8ToKamenicky(page.title());

        // Where the glyphs sit in the first line, and how large they are: the place at
        // which the title reads back.
        const GlyphReader* reader = nullptr;
        int glyphTop = -1;
        for (int scale = 1; scale <= 3 && reader == nullptr; ++scale) {
            const GlyphReader& candidate = readers.try_emplace(scale, face, scale).first->second;
            for (int top = 0; top + 16 * scale <= lineHeight; ++top) {
                long ignored = 0;
                if (candidate.line(page, top, ignored) == title) {
                    reader = &candidate;
                    glyphTop = top;
                    break;
                }
            }
        }
        ASSERT_NE(reader, nullptr) << "the title does not read back in the first line";

        // Every line at the same place in its own slot of lineHeight lines; rows where
        // two slots meet are blank, and no print lies outside the glyphs read.
        std::string text;
        long inked = 0;
        for (int top = 0; top < page.height(); top += lineHeight) {
            for (int x = 0; x < page.width8() * 8; ++x) {
                ASSERT_FALSE(page.ink(x, top)) << "print on line " << top << ", where a line begins";
            }
            const std::string line = reader->line(page, top + glyphTop, inked);
            ASSERT_EQ(line.find('\0'), std::string::npos) << "unreadable print in the line at " << top;
            if (top >= page.textBottom()) {
                EXPECT_EQ(line, "") << "print below the text area";
            }
            text += line + " ";
        }
        long allInk = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width8() * 8; ++x) allInk += page.ink(x, y) ? 1 : 0;
        }
        EXPECT_EQ(inked, allInk) << "print outside the lines of text";

        // The words in their order, a one-letter word bound to the next by a space
        // that does not break.
        std::replace(text.begin(), text.end(), '\xFF', ' ');
        EXPECT_EQ(words(text), sourceWords(page.source));
    }
}

TEST_F(ManualPages, ShowOneLineInTheBandAndStepByOneLineAtEveryDigitZoom) {
    test::TestMachine machine;
    machine.host.shutdownWhenInputSpent = false;
    test::AppGlobalsGuard globals;
    kavin::VgaDisplay display;
    kavin::AppGlobals.display = &display;

    for (const ManualPage& page : pages) {
        SCOPED_TRACE(page.fileName);
        const std::size_t size = page.bytes.size() - HeaderBytes;
        auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(size));
        ASSERT_NE(pixels, nullptr);
        std::memcpy(pixels, page.bytes.data() + HeaderBytes, size);
        kavin::PageView view(pixels, page.width8(), page.height(), page.zoom(), 1);
        view.textLeft = page.textLeft();
        view.textTop = page.textTop();
        view.textRight = page.textRight();
        view.textBottom = page.textBottom();
        view.lineHeight = page.lineHeight();
        view.refresh(false);

        for (std::uint16_t zoom = 1; zoom <= 9; ++zoom) {
            SCOPED_TRACE(zoom);
            // The digit keys: scan codes from 02h for 1, the digit as the character.
            ASSERT_TRUE(view.handleCommand(static_cast<std::uint16_t>((zoom + 1) << 8 | ('0' + zoom))));
            ASSERT_EQ(view.zoom, zoom);
            ASSERT_TRUE(view.handleCommand(kavin::key::CtrlPgUp));
            ASSERT_TRUE(view.handleCommand(0x186F));  // o: the band on
            // The reading mode moves down a line by lineHeight x zoom / 8 screen rows:
            // a whole number of rows, and the band's height.
            const int lineRows = page.lineHeight() * zoom / 8;
            EXPECT_EQ(page.lineHeight() * zoom % 8, 0);
            EXPECT_EQ(kavin::windowRows, lineRows);
            EXPECT_EQ(kavin::windowTop, (ScreenRows - lineRows) / 2);

            // Two pages down in the band show the third line, exactly.
            ASSERT_TRUE(view.handleCommand(kavin::key::PgDn));
            ASSERT_TRUE(view.handleCommand(kavin::key::PgDn));
            EXPECT_EQ(view.scrollY * 8 / zoom, 2 * page.lineHeight());
            EXPECT_EQ((view.scrollY + kavin::windowRows) * 8 / zoom, 3 * page.lineHeight());
            ASSERT_TRUE(view.handleCommand(0x186F));  // o: the band off again
            ASSERT_EQ(kavin::windowRows, ScreenRows);
        }
    }
}

}  // namespace
