// The screen font file that the build puts into the program directory, checked glyph by
// glyph against the console font it was made from.
#include "../../tools/psf_font.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class FontDef : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(std::string(KAVIN_PROGRAM_DIR) + "/font.def", std::ios::binary);
        ASSERT_TRUE(in) << "font.def is missing from the program directory";
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), 4096u);
        std::string error;
        ASSERT_TRUE(psf::load(KAVIN_SCREEN_CONSOLE_FONT, console, error)) << error;
    }

    psf::Glyph glyphAt(int code) const {
        psf::Glyph glyph;
        for (int row = 0; row < 16; ++row) glyph[row] = static_cast<std::uint8_t>(bytes[code * 16 + row]);
        return glyph;
    }
    // The console font's own glyph of a character; the test fails when it has none.
    psf::Glyph consoleGlyph(char32_t character) const {
        psf::Glyph glyph{};
        const int index = console.glyphFor(character);
        EXPECT_GE(index, 0) << "U+" << std::hex << static_cast<unsigned>(character);
        if (index < 0) return glyph;
        for (int row = 0; row < 16; ++row) glyph[row] = console.glyph(index)[row];
        return glyph;
    }

    std::vector<char> bytes;
    psf::Font console;
};

TEST_F(FontDef, CzechLettersAndFrameCornersAreTheConsoleFontsGlyphs) {
    const struct {
        int code;
        char32_t character;
    } cases[] = {
        {0x80, U'Č'}, {0xA9, U'ř'}, {0x96, U'ů'},
        {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'},
        {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glyphAt(c.code), consoleGlyph(c.character)) << std::hex << c.code;
        EXPECT_NE(glyphAt(c.code), psf::Glyph{}) << std::hex << c.code;
    }
    EXPECT_NE(glyphAt(0x80), glyphAt('C'));
}

TEST_F(FontDef, EveryCodeOfTheCodePageHasItsGlyph) {
    for (int code = 1; code < 256; ++code) {
        const char32_t character = codepage::kamenickyToUnicode[code];
        if (console.glyphFor(character) >= 0) {
            EXPECT_EQ(glyphAt(code), consoleGlyph(character)) << std::hex << code;
        } else {
            // A stand-in where the font has nothing: never a blank that hides the gap.
            EXPECT_NE(glyphAt(code), psf::Glyph{}) << std::hex << code;
        }
    }
    // Every letter and sign of the code page is in the font; only control codes and the
    // block elements it lacks need stand-ins.
    for (int code = 0x20; code < 256; ++code) {
        const char32_t character = codepage::kamenickyToUnicode[code];
        const bool blockElement = character >= 0x2580 && character <= 0x2593;
        if (code != 0x7F && !blockElement) {
            EXPECT_GE(console.glyphFor(character), 0) << std::hex << code;
        }
    }
    EXPECT_EQ(glyphAt(0), psf::Glyph{});
}

}  // namespace
