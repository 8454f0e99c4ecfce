#include "document/screen_font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codepage/kamenicky.h"
#include "pc/dos.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"

namespace {

using kavin::FileFont;
using test::RecordingSink;

// A font file whose glyph of code c has the rows c, c + 1, ... c + 15 (modulo 256),
// followed by `extra` bytes that are not part of the font.
std::string fontFile(std::size_t glyphBytes = kavin::FontFileBytes, std::size_t extra = 0) {
    std::string bytes;
    for (std::size_t i = 0; i < glyphBytes; ++i) bytes += static_cast<char>(i / 16 + i % 16);
    bytes.append(extra, '\xAA');
    return bytes;
}

class ScreenFontTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(directory.created()); }

    // The messages the font reported, each as the sink was given it.
    static std::vector<std::string> reported() {
        std::vector<std::string> texts;
        for (const auto& message : RecordingSink::messages()) texts.push_back(message.text);
        return texts;
    }

    test::TestMachine machine;
    test::TemporaryDirectory directory;
    RecordingSink sink;
};

TEST_F(ScreenFontTest, GlyphsAreAtTheirCodesAndEveryCharacterIsEightBySixteen) {
    const std::string path = directory.write("font.def", fontFile(kavin::FontFileBytes, 16));
    FileFont font(path.c_str());
    ASSERT_TRUE(font.valid);
    EXPECT_TRUE(reported().empty());
    EXPECT_EQ(font.charHeight(), 16);
    for (const std::uint16_t c : {0x00, 0x0A, 0x20, 0x41, 0xFF}) EXPECT_EQ(font.charWidth(c), 8) << c;

    EXPECT_EQ(font.glyph(0x41) - font.glyph(0), 65 * 16);
    EXPECT_EQ(font.glyph(0xFF) - font.glyph(0), 255 * 16);
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(font.glyph(0x41)[row], 0x41 + row);
        EXPECT_EQ(font.glyph(0xFF)[row], (0xFF + row) & 0xFF);
    }
    // Only the low byte of the argument selects the glyph.
    EXPECT_EQ(font.glyph(0x0141), font.glyph(0x41));
}

TEST_F(ScreenFontTest, AMissingOrShortFileIsReportedAndLeavesNoFont) {
    const std::string missing = directory.dosPath("chybi.def");
    const std::string shortFile = directory.write("short.def", fontFile(kavin::FontFileBytes - 1));
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {missing, "Nelze otevřít soubor "_kam + missing + "."},
        {shortFile, "Chyba při čtení z "_kam + shortFile + "."},
    };
    for (const auto& c : cases) {
        RecordingSink::messages().clear();
        auto* font = new (std::nothrow) FileFont(c.path.c_str());
        EXPECT_EQ(reported(), std::vector<std::string>{c.message});
        EXPECT_TRUE(kavin::constructionFailed(font));
    }
    // The short file was closed again: the next open gets the first file handle.
    const int handle = pc::dosOpen(shortFile.c_str(), pc::OpenAccess::Read, pc::Translation::Binary);
    EXPECT_EQ(handle, 5);
    pc::dosClose(handle);
}

TEST(ScreenFont, NoMemoryForTheTableIsReported) {
    pc::MachineOptions options;
    options.farMemoryBytes = kavin::FontFileBytes - 1;
    test::TestMachine machine(options);
    RecordingSink sink;
    auto* font = new (std::nothrow) FileFont("font.def");
    ASSERT_EQ(RecordingSink::messages().size(), 1u);
    EXPECT_EQ(RecordingSink::messages()[0].text, std::string(kavin::outOfMemoryText));
    EXPECT_TRUE(kavin::constructionFailed(font));
}

}  // namespace
