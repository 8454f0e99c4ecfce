// Messages broken into lines that fit the screen: at spaces, inside a long path after
// its separators, inside any other word too long for a line, and never past the width.
#include "ui/message_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "display/display.h"
#include "support/app_globals_guard.h"
#include "support/test_font.h"

namespace {

// The width is in unmagnified pixels, so a row for n characters a line gives n * 8.
struct BreakCase {
    const char* what;
    const char* text;
    long width;  // pixels; the test font's characters are 8 wide
    const char* expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BreakCase; it makes a failing case show its name.
void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.what; }

class BreakIntoLines : public ::testing::TestWithParam<BreakCase> {
protected:
    test::AppGlobalsGuard guard;
    test::TestFont font;
};

// Besides comparing the result, the test measures each line, so a table row whose expected text is
// itself too wide fails too. An empty result yields no lines and rests on the comparison alone.
TEST_P(BreakIntoLines, FitsEveryLineAndLosesNoCharacterButTheSpacesAtABreak) {
    const BreakCase& c = GetParam();
    const std::string broken = kavin::breakIntoLines(c.text, c.width);
    EXPECT_EQ(broken, c.expected);
    std::istringstream lines(broken);
    for (std::string line; std::getline(lines, line);) {
        // The floor of 8 is for widths below one character: at width 4 each line still holds one
        // character, 8 pixels wide.
        EXPECT_LE(static_cast<long>(line.size()) * 8, std::max(c.width, 8L)) << line;
    }
}

// In the second row 12 characters fit: "Text stran" takes 10, while adding "nelze" would make 16,
// so the break falls before it.
INSTANTIATE_TEST_SUITE_P(
    Messages, BreakIntoLines,
    ::testing::Values(
        BreakCase{"a line that fits", "Dokument ulozen.", 16 * 8, "Dokument ulozen."},
        BreakCase{"at the last space that fits", "Text stran nelze rozpoznat", 12 * 8,
                  "Text stran\nnelze\nrozpoznat"},
        BreakCase{"a space just past the width is dropped", "abcd efgh", 4 * 8, "abcd\nefgh"},
        BreakCase{"runs of spaces go at a break", "ab   cd", 3 * 8, "ab\ncd"},
        BreakCase{"the text's own line breaks stay", "CHYBA : zapis\nNeni disk plny?", 9 * 8,
                  "CHYBA :\nzapis\nNeni disk\nplny?"},
        BreakCase{"a path after its separators", "soubor C:\\tmp\\kavin\\DOPIS.KVD", 13 * 8,
                  "soubor\nC:\\tmp\\kavin\\\nDOPIS.KVD"},
        BreakCase{"a path with forward slashes", "/home/eva/dopisy", 8 * 8, "/home/\neva/\ndopisy"},
        BreakCase{"a long word without a separator", "nejneobhospodarovavatelnejsimi", 10 * 8,
                  "nejneobhos\npodarovava\ntelnejsimi"},
        BreakCase{"an indent is kept", " Volna pamet : 1000", 14 * 8, " Volna pamet :\n1000"},
        BreakCase{"an indent before a long word is no place to break", "  abcdef", 4 * 8,
                  "  ab\ncdef"},
        BreakCase{"at least a character a line", "abc", 4, "a\nb\nc"},
        BreakCase{"an empty text", "", 80, ""}));

TEST(TextWidthOnScreen, LeavesTheFramesMarginsWithinTheScreenAtTheZoom) {
    const std::uint16_t before = kavin::screenColumns;
    // Zero columns means no screen to fit, so the width is practically unlimited.
    kavin::screenColumns = 0;
    EXPECT_GT(kavin::textWidthOnScreen(2), 1'000'000);
    kavin::screenColumns = 80;
    EXPECT_EQ(kavin::textWidthOnScreen(1), 640 - 16);
    // 80 / 2 = 40 columns of 8 pixels are 320, less a margin of 8 on both sides.
    EXPECT_EQ(kavin::textWidthOnScreen(2), 320 - 16);
    // 26 whole columns at zoom 3, so that the picture's last column is on the screen.
    EXPECT_EQ(kavin::textWidthOnScreen(3), 26 * 8 - 16);
    EXPECT_EQ(kavin::textWidthOnScreen(0), 640 - 16);
    // EXPECT carries on after a failure, so the global is put back for later tests either way.
    kavin::screenColumns = before;
}

}  // namespace
