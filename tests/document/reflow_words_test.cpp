// Cutting a page's ink into words: the words hold every ink pixel of the text area once
// on the sample pages, on pages drawn here to try the cuts (columns, rules, frames,
// touching lines, accents, large print, pictures) and on random pages; and they come in
// reading order, with their paragraphs, parted where recognition parts them.
#include "document/reflow_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/acquired_page.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/picture_files.h"
#include "support/reflow_checks.h"

namespace {

using kavin::InkMap;
using kavin::PixelBox;
using kavin::PrintWords;
using test::BitPage;

// Print of letters 12 pixels wide and 3 apart, words 14 apart, lines 20 high on a pitch
// of 30 (a baseline at 16, descenders below it).
constexpr int LetterWidth = 12;
constexpr int LetterGap = 3;
constexpr int WordGap = 14;
constexpr int Pitch = 30;

// Draws a word of `letters` letters with its top-left at (x, top); returns its right edge.
int drawWord(BitPage& page, int x, int top, int letters, int height = 16) {
    for (int i = 0; i < letters; ++i) {
        page.fill(x, top, 2, height);
        page.fill(x, top, LetterWidth, 2);
        page.fill(x + LetterWidth - 2, top + height / 2, 2, height / 2);
        x += LetterWidth + (i + 1 < letters ? LetterGap : 0);
    }
    return x;
}

// Draws a line of words of the given lengths from x; returns its right edge.
int drawLine(BitPage& page, int x, int top, const std::vector<int>& words) {
    for (const int letters : words) x = drawWord(page, x, top, letters) + WordGap;
    return x - WordGap;
}

struct Cut {
    std::unique_ptr<kavin::PageView> page;
    std::vector<PixelBox> regions;
    std::unique_ptr<InkMap> ink;
    PrintWords words;
};

Cut cut(const BitPage& drawn, const kavin::RecognisedLines* recognised = nullptr) {
    Cut c;
    c.page = test::pageOf(drawn.bits, static_cast<std::uint16_t>(drawn.rowBytes()),
                          static_cast<std::uint16_t>(drawn.height));
    c.regions = kavin::textRegions(*c.page);
    c.ink = std::make_unique<InkMap>(c.page->pixels, c.page->width8, c.page->height, 1, c.page->colours, c.regions);
    c.words = kavin::findWords(*c.ink, c.regions, recognised, 0);
    return c;
}

// The word whose box holds the pixel, or -1.
int wordAt(const Cut& c, int x, int y) {
    for (std::size_t i = 0; i < c.words.words.size(); ++i) {
        const PixelBox& b = c.words.words[i].box;
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return static_cast<int>(i);
    }
    return -1;
}

class ReflowWordsTest : public ::testing::Test {
protected:
    test::TestMachine machine;
    test::AppGlobalsGuard guard;
};

TEST_F(ReflowWordsTest, TheInkMapHoldsTheInkOfTheTextAreaOnly) {
    BitPage drawn(64, 16);
    drawn.fill(0, 0, 64, 16);
    auto page = test::pageOf(drawn.bits, 8, 16);
    const InkMap ink(page->pixels, 8, 16, 1, page->colours, {{5, 2, 30, 9}, {40, 0, 41, 16}});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool inside = (x >= 5 && x < 30 && y >= 2 && y < 9) || x == 40;
            EXPECT_EQ(ink.at(x, y), inside) << x << "," << y;
        }
    }
    EXPECT_EQ(ink.count(4, 0, 64), 26);
    EXPECT_EQ(ink.trimmed({0, 0, 64, 16}), (PixelBox{5, 0, 41, 16}));

    // A 4-bit page: its commonest level is the paper, and ink stands out from it by more
    // than a third of the range, darker or lighter.
    std::vector<std::uint8_t> grey(4 * 2 * 2, 0x33);
    grey[0] = 0x35;  // levels 3 and 5: close to the paper
    grey[1] = 0x9F;  // 9 and 15: far from it
    grey[2] = 0x30;  // 3 and 0: 0 is 3 levels off, not far enough
    grey[8] = 0x3C;  // on the next line
    auto greyPage = test::pageOf(grey, 2, 2, 4);
    const InkMap greyInk(greyPage->pixels, 2, 2, 4, greyPage->colours, {{0, 0, 16, 2}});
    EXPECT_EQ(greyInk.paper, 3);
    EXPECT_FALSE(greyInk.at(0, 0));
    EXPECT_FALSE(greyInk.at(1, 0));
    EXPECT_TRUE(greyInk.at(2, 0));
    EXPECT_TRUE(greyInk.at(3, 0));
    EXPECT_FALSE(greyInk.at(5, 0));
    EXPECT_TRUE(greyInk.at(1, 1));

    // With a palette, brightness decides: white paper, yellow print is no ink, red is.
    kavin::ColourScheme palette;
    palette.mode = 1;
    std::uint8_t* rgb = palette.palette();
    for (int c = 0; c < 3; ++c) rgb[3 * 0 + c] = 63;
    rgb[3 * 1 + 0] = 63, rgb[3 * 1 + 1] = 63;
    rgb[3 * 2 + 0] = 63;
    EXPECT_FALSE(kavin::fourBitInk(1, 0, palette));
    EXPECT_TRUE(kavin::fourBitInk(2, 0, palette));
}

// Pages drawn to try each kind of cut.
BitPage twoColumnsUnderAHeadline() {
    BitPage page(640, 400);
    drawLine(page, 40, 20, {8, 6, 7});  // across both columns
    for (int line = 0; line < 9; ++line) {
        const int top = 70 + line * Pitch;
        drawLine(page, 40, top, {4, 3, 5, 2});
        drawLine(page, 360, top + 11, {3, 5, 4, 3});  // lines at other heights
    }
    return page;
}

BitPage framedAndRuled() {
    BitPage page(640, 420);
    drawLine(page, 30, 10, {6, 4});
    page.fill(20, 40, 600, 3);  // a rule across
    for (int line = 0; line < 6; ++line) drawLine(page, 30, 60 + line * Pitch, {5, 6, 4});
    page.fill(318, 50, 2, 200);  // a rule between two columns
    for (int line = 0; line < 6; ++line) drawLine(page, 340, 60 + line * Pitch, {4, 4, 5});
    // A frame round two lines.
    page.fill(20, 270, 600, 2);
    page.fill(20, 400, 600, 2);
    page.fill(20, 270, 2, 132);
    page.fill(618, 270, 2, 132);
    drawLine(page, 60, 300, {7, 5});
    drawLine(page, 60, 340, {3, 8, 2});
    return page;
}

BitPage accentsTouchingLinesAndLargePrint() {
    BitPage page(480, 520);
    // Lines of ordinary print, which the page is measured by.
    for (int line = 0; line < 8; ++line) drawLine(page, 20, 300 + line * Pitch, {5, 4, 6, 5, 3});
    // Accents over a line, apart from its letters.
    for (int x = 20; x < 200; x += 30) page.fill(x + 4, 14, 4, 3);
    drawLine(page, 20, 20, {5, 6});
    // Two lines without a row of paper between them.
    drawLine(page, 20, 60, {4, 4, 4});
    page.fill(20, 76, 4, 6);  // a descender
    drawLine(page, 20, 82, {6, 3});
    page.fill(30, 80, 4, 2);  // touching the descender
    // Accents as near the line above as the one below them: they are the lower one's.
    drawLine(page, 20, 110, {4, 4});
    page.fill(20, 126, 4, 5);  // a descender down to 131
    for (int x = 20; x < 110; x += 15) page.fill(x + 4, 132, 4, 2);
    drawLine(page, 20, 136, {4, 4});
    // Large print, its letters further apart.
    for (int x = 20; x < 400; x += 60) page.fill(x, 160, 44, 60);
    // A picture: a blob with holes.
    for (int y = 230; y < 290; ++y) {
        for (int x = 300; x < 460; ++x) {
            if ((x * 7 + y * 13) % 5 != 0) page.set(x, y);
        }
    }
    return page;
}

BitPage randomPage(unsigned seed) {
    std::uint32_t state = seed * 2654435761u + 7;
    const auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(range));
    };
    BitPage page(8 * (20 + next(60)), 40 + next(400));
    // Rectangles of all sizes, thin lines and specks anywhere.
    for (int n = next(80); n > 0; --n) {
        page.fill(next(page.width), next(page.height), 1 + next(60), 1 + next(40));
    }
    for (int n = next(400); n > 0; --n) page.set(next(page.width), next(page.height));
    return page;
}

TEST_F(ReflowWordsTest, WordsHoldTheInkOfDrawnAndRandomPagesOnce) {
    std::vector<std::pair<std::string, BitPage>> pages = {
        {"two columns", twoColumnsUnderAHeadline()},
        {"rules and a frame", framedAndRuled()},
        {"accents, touching lines, large print", accentsTouchingLinesAndLargePrint()},
        {"printed", test::printedPage(800, 600, 3)},
        {"blank", BitPage(64, 64)},
    };
    BitPage full(64, 32);
    full.fill(0, 0, 64, 32);
    pages.emplace_back("all ink", full);
    for (unsigned seed = 1; seed <= 60; ++seed) pages.emplace_back("random " + std::to_string(seed), randomPage(seed));
    for (const auto& [name, drawn] : pages) {
        const Cut c = cut(drawn);
        EXPECT_TRUE(test::wordsHoldTheInkOnce(*c.ink, c.regions, c.words.words)) << name;
    }
}

TEST_F(ReflowWordsTest, WordsHoldTheInkOfTheSamplePagesOnce) {
    for (const char* name : test::SamplePages) {
        const auto page = test::samplePage(name);
        ASSERT_NE(page, nullptr) << name;
        // The letter's template gives a text area narrower than the picture where it cuts.
        const std::vector<PixelBox> regions = kavin::textRegions(*page);
        const InkMap ink(page->pixels, page->width8, page->height, page->bitsPerPixel, page->colours, regions);
        const PrintWords words = kavin::findWords(ink, regions, nullptr, page->lineHeight);
        EXPECT_GT(words.words.size(), 100u) << name;
        EXPECT_TRUE(test::wordsHoldTheInkOnce(ink, regions, words.words)) << name;
    }
}

TEST_F(ReflowWordsTest, ATemplatesColumnsAreRegionsOfTheTextAreaInTheirOrder) {
    kavin::DocumentTemplate paper;
    paper.pageWidth = 10.0f;
    paper.textWidth = 2.0f;
    paper.columns = 3;
    paper.columnGap = 0.5f;
    paper.cropX = 1;
    BitPage drawn(800, 80);
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(drawn.bits.size()));
    std::copy(drawn.bits.begin(), drawn.bits.end(), pixels);
    kavin::AcquiredPageView page(pixels, 100, 80, 80, 1, paper);
    const std::vector<PixelBox> regions = kavin::textRegions(page);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0], (PixelBox{page.textLeft * 8, 0, page.textRight * 8, 80}));
    for (std::size_t i = 1; i < regions.size(); ++i) {
        EXPECT_EQ(regions[i].left, regions[0].left + static_cast<int>(i) * page.columnPitch);
        EXPECT_EQ(regions[i].width(), regions[0].width());
    }
}

TEST_F(ReflowWordsTest, WordsComeInReadingOrder) {
    const Cut c = cut(twoColumnsUnderAHeadline());
    const auto& words = c.words.words;
    ASSERT_EQ(words.size(), 3u + 9 * 4 + 9 * 4);
    // The headline, then the left column top to bottom, then the right one.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const PixelBox& box = words[i].box;
        if (i < 3) {
            EXPECT_LT(box.top, 60) << i;
        } else if (i < 3 + 36) {
            EXPECT_LT(box.right, 320) << i;
            EXPECT_EQ(box.top, 70 + static_cast<int>((i - 3) / 4) * Pitch) << i;
        } else {
            EXPECT_GT(box.left, 320) << i;
            EXPECT_EQ(box.top, 81 + static_cast<int>((i - 39) / 4) * Pitch) << i;
        }
        if (i > 0 && words[i].box.top == words[i - 1].box.top) {
            EXPECT_GT(box.left, words[i - 1].box.right);
        }
    }

    // The rule between two columns and the frame part them; the frame's text is read
    // after what stands above it, its own lines in order.
    const Cut framed = cut(framedAndRuled());
    const int leftColumn = wordAt(framed, 31, 61);
    const int rightColumn = wordAt(framed, 341, 61);
    const int inFrame = wordAt(framed, 61, 301);
    ASSERT_GE(leftColumn, 0);
    EXPECT_LT(leftColumn, rightColumn);
    EXPECT_LT(rightColumn, inFrame);
    EXPECT_LT(inFrame, wordAt(framed, 61, 341));
    EXPECT_EQ(framed.words.words[static_cast<std::size_t>(wordAt(framed, 318, 100))].box,
              (PixelBox{318, 50, 320, 250}));
}

TEST_F(ReflowWordsTest, LinesAreFoundWhereTheyTouchAndWithTheirAccents) {
    const Cut c = cut(accentsTouchingLinesAndLargePrint());
    // The accents belong to the words beneath them.
    const int accented = wordAt(c, 25, 15);
    ASSERT_GE(accented, 0);
    EXPECT_EQ(accented, wordAt(c, 21, 30));
    // The touching lines are two, parted at their thinnest row.
    const int upper = wordAt(c, 21, 62);
    const int lower = wordAt(c, 21, 90);
    ASSERT_GE(upper, 0);
    ASSERT_GE(lower, 0);
    EXPECT_NE(upper, lower);
    // Accents midway between two lines go with the lower one.
    const int lower2 = wordAt(c, 25, 133);
    ASSERT_GE(lower2, 0);
    EXPECT_EQ(lower2, wordAt(c, 21, 140));
    EXPECT_NE(lower2, wordAt(c, 21, 112));
    // Large print with gaps wider than the words' is still a word a letter.
    EXPECT_NE(wordAt(c, 21, 170), wordAt(c, 81, 170));
    EXPECT_GE(wordAt(c, 21, 170), 0);
}

TEST_F(ReflowWordsTest, ParagraphsBeginWithBlocksShortLinesAndIndents) {
    BitPage page(640, 300);
    drawLine(page, 20, 20, {6, 7, 5, 8, 4, 6});   // 0: full
    drawLine(page, 20, 50, {7, 6, 8, 5, 6, 5});   // 1: full
    drawLine(page, 20, 80, {5, 3});               // 2: ends short
    drawLine(page, 20, 110, {6, 7, 5, 8, 4, 6});  // 3: a paragraph
    drawLine(page, 80, 140, {6, 7, 5, 8, 3});     // 4: indented
    drawLine(page, 20, 170, {7, 6, 8, 5, 6, 5});  // 5: runs on
    drawLine(page, 20, 240, {5, 6, 7, 5, 6, 7});  // 6: after a gap
    const Cut c = cut(page);
    std::vector<bool> starts;
    for (const kavin::ReflowWord& word : c.words.words) {
        if (word.box.left <= 80) starts.push_back(word.startsParagraph);
    }
    EXPECT_EQ(starts, (std::vector<bool>{true, false, false, true, true, false, true}));
}

TEST_F(ReflowWordsTest, RecognisedWordsDecideWhichGapsPartWords) {
    // Letters evenly 3 apart, words 14 apart; recognition sees two words where the
    // gaps say three, and one where they say two.
    BitPage page(640, 120);
    const int second = drawWord(page, 20, 20, 3) + WordGap;
    const int third = drawWord(page, second, 20, 3) + WordGap;
    const int end = drawWord(page, third, 20, 4);
    const int below = drawWord(page, 20, 60, 5) + WordGap;
    drawWord(page, below, 60, 5);
    const Cut byGaps = cut(page);
    EXPECT_EQ(byGaps.words.words.size(), 5u);

    const kavin::RecognisedLines recognised = {
        {{20, 20, third - WordGap, 36}, {third, 20, end, 36}},
        // A word as wide as both; the gap within it joins them.
        {{20, 60, 400, 76}},
    };
    const Cut guided = cut(page, &recognised);
    ASSERT_EQ(guided.words.words.size(), 3u);
    EXPECT_EQ(guided.words.words[0].box, (PixelBox{20, 20, third - WordGap, 36}));
    EXPECT_EQ(guided.words.words[1].box.left, third);
    EXPECT_TRUE(test::wordsHoldTheInkOnce(*guided.ink, guided.regions, guided.words.words));
}

TEST_F(ReflowWordsTest, ThePrintIsMeasured) {
    BitPage page(640, 400);
    for (int line = 0; line < 10; ++line) drawLine(page, 20, 20 + line * Pitch, {5, 3, 6, 4, 7});
    const Cut c = cut(page);
    EXPECT_EQ(c.words.measures.lineHeight, 16);
    EXPECT_EQ(c.words.measures.pitch, Pitch);
    EXPECT_GE(c.words.measures.letterGapLimit, LetterGap);
    EXPECT_LT(c.words.measures.letterGapLimit, WordGap);
    EXPECT_EQ(c.words.measures.wordGap, WordGap);
}

}  // namespace
