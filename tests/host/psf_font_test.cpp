// The console-font reader that builds the host's text-mode glyphs and the screen font.
#include "../../tools/psf_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temporary_directory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A PSF2 font of 8 x 16 glyphs, glyph n filled with the byte n + 1, and its Unicode table:
// one UTF-8 string of characters per glyph, which may hold a sequence after FEh.
Bytes psf2(const std::vector<std::string>& characters) {
    Bytes bytes = {0x72, 0xB5, 0x4A, 0x86};
    put32(bytes, 0);    // version
    put32(bytes, 32);   // header size
    put32(bytes, 1);    // flags: has a Unicode table
    put32(bytes, static_cast<std::uint32_t>(characters.size()));
    put32(bytes, 16);   // bytes per glyph
    put32(bytes, 16);   // height
    put32(bytes, 8);    // width
    for (std::size_t glyph = 0; glyph < characters.size(); ++glyph) {
        bytes.insert(bytes.end(), 16, static_cast<std::uint8_t>(glyph + 1));
    }
    for (const std::string& entry : characters) {
        bytes.insert(bytes.end(), entry.begin(), entry.end());
        bytes.push_back(0xFF);
    }
    return bytes;
}

TEST(PsfFont, Psf2GlyphsLandAtTheirKamenickyCodes) {
    psf::Font font;
    std::string error;
    // Glyph 2 stands for "č" and, as a sequence, for "c" with a combining caron.
    ASSERT_TRUE(psf::parse(psf2({" ", "Aa", "č\xFE" "c\xCC\x8C", "\xC2\xB7"}), font, error)) << error;
    EXPECT_EQ(font.glyphFor(U'a'), 1);
    EXPECT_EQ(font.glyphFor(U'c'), -1);  // only part of a sequence

    psf::CodePageGlyphs glyphs;
    ASSERT_TRUE(psf::kamenickyGlyphs(font, glyphs, error)) << error;
    EXPECT_EQ(glyphs.glyphs[' '][0], 1);
    EXPECT_EQ(glyphs.glyphs['A'][5], 2);
    EXPECT_EQ(glyphs.glyphs[0x87][15], 3);  // č
    EXPECT_EQ(glyphs.glyphs[0xF9][0], 4);   // the bullet shown as the middle dot
    psf::Glyph fullBlock;
    fullBlock.fill(0xFF);
    EXPECT_EQ(glyphs.glyphs[0xDB], fullBlock);  // drawn, as the font has none
    EXPECT_EQ(glyphs.glyphs[0xDF][0], 0xFF);  // upper half block, drawn
    EXPECT_EQ(glyphs.glyphs[0xDF][8], 0x00);
    EXPECT_EQ(glyphs.glyphs[0x00], psf::Glyph{});  // blank, as on a VGA

    // Whatever the font lacks is a visible box and is listed.
    EXPECT_EQ(glyphs.glyphs['B'], psf::placeholderGlyph());
    EXPECT_NE(psf::placeholderGlyph(), psf::Glyph{});
    const auto& missing = glyphs.placeholders;
    EXPECT_NE(std::find(missing.begin(), missing.end(), 'B'), missing.end());
    EXPECT_EQ(std::find(missing.begin(), missing.end(), 0x87), missing.end());
}

TEST(PsfFont, Psf1WithItsTable) {
    Bytes bytes = {0x36, 0x04, 0x02, 16};  // 256 glyphs with a table, 16 lines
    for (int glyph = 0; glyph < 256; ++glyph) bytes.insert(bytes.end(), 16, static_cast<std::uint8_t>(glyph));
    for (int glyph = 0; glyph < 256; ++glyph) {
        if (glyph == 0x41) {  // glyph 41h is "A" and also "ř" (U+0159)
            for (const std::uint8_t b : {0x41, 0x00, 0x59, 0x01}) bytes.push_back(b);
        }
        bytes.push_back(0xFF);
        bytes.push_back(0xFF);
    }
    psf::Font font;
    std::string error;
    ASSERT_TRUE(psf::parse(bytes, font, error)) << error;
    psf::CodePageGlyphs glyphs;
    ASSERT_TRUE(psf::kamenickyGlyphs(font, glyphs, error)) << error;
    EXPECT_EQ(glyphs.glyphs['A'][3], 0x41);
    EXPECT_EQ(glyphs.glyphs[0xA9][3], 0x41);  // ř
}

TEST(PsfFont, BrokenOrUnsuitableFontsAreRefused) {
    psf::Font font;
    std::string error;
    EXPECT_FALSE(psf::parse(Bytes{0x1F, 0x8B, 0x08, 0x00}, font, error));
    EXPECT_NE(error.find("decompressed"), std::string::npos) << error;

    Bytes truncated = psf2({"A", "B"});
    truncated.resize(40);
    EXPECT_FALSE(psf::parse(truncated, font, error));

    Bytes narrow = psf2({"A"});
    narrow[28] = 9;  // 9 pixels wide: the header no longer matches its glyph size
    EXPECT_FALSE(psf::parse(narrow, font, error));

    Bytes small = {0x36, 0x04, 0x00, 8};
    small.insert(small.end(), 256 * 8, 0);
    ASSERT_TRUE(psf::parse(small, font, error)) << error;
    psf::CodePageGlyphs glyphs;
    EXPECT_FALSE(psf::kamenickyGlyphs(font, glyphs, error));
    EXPECT_NE(error.find("8 x 16 is needed"), std::string::npos) << error;
}

TEST(PsfFont, TheScreenFontToolNamesEveryCodeWithAStandIn) {
    // A font with "A", "č" and the middle dot only: every other code needs a stand-in.
    const test::TemporaryDirectory directory;
    ASSERT_TRUE(directory.created());
    const std::string font = directory.hostPath("font.psf");
    const std::string output = directory.hostPath("font.def");
    {
        const Bytes bytes = psf2({"A", "č", "\xC2\xB7"});
        std::ofstream(font, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<long>(bytes.size()));
    }
    const std::string command = std::string(KAVIN_FONT_TOOL) + " " + font + " " + output;
    std::string listing;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) listing.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0);

    std::ifstream in(output, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(written.size(), 4096u);
    EXPECT_EQ(written[0x41 * 16], 1);  // glyph 0 of the font, filled with 1
    EXPECT_EQ(written[0x87 * 16], 2);  // č

    const auto named = [&](const std::string& code) { return listing.find(" " + code + " (") != std::string::npos; };
    for (const char* code : {"00h", "01h", "42h", "61h", "80h", "F9h", "B2h", "DBh", "FFh"}) {
        EXPECT_TRUE(named(code)) << code << " in\n" << listing;
    }
    EXPECT_FALSE(named("41h")) << listing;
    EXPECT_FALSE(named("87h")) << listing;
    EXPECT_NE(listing.find("F9h (U+2219)"), std::string::npos) << listing;
}

}  // namespace
