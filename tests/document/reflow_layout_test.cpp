// Laying words out for the window and drawing the layout: at every zoom from 1 to 20
// every word of the sample pages is shown once, whole, within the window's margins and
// in reading order; at zoom 1 every piece is the page's own crop, bit for bit or pixel
// for pixel; wide words and rules are parted as they should be; lines keep the print's
// pitch and paragraphs their half line.
#include "document/reflow_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/picture_files.h"
#include "support/reflow_checks.h"

namespace {

using kavin::PixelBox;
using kavin::PrintWords;
using kavin::ReflowLayout;

constexpr int ScreenColumns = 80;

// The columns that the reflow gives its lines at a zoom: a cell free at either side.
int leftAt(int zoom) { return (8 + zoom - 1) / zoom; }
int rightAt(int zoom) { return (ScreenColumns - 1) * 8 / zoom; }

struct Laid {
    std::unique_ptr<kavin::PageView> page;
    std::vector<PixelBox> regions;
    std::unique_ptr<kavin::InkMap> ink;
    PrintWords words;
};

Laid measure(std::unique_ptr<kavin::PageView> page) {
    Laid laid;
    laid.page = std::move(page);
    const kavin::PageView& p = *laid.page;
    laid.regions = kavin::textRegions(p);
    laid.ink = std::make_unique<kavin::InkMap>(p.pixels, p.width8, p.height, p.bitsPerPixel, p.colours, laid.regions);
    laid.words = kavin::findWords(*laid.ink, laid.regions, nullptr, p.lineHeight);
    return laid;
}

Laid drawn(const test::BitPage& page) {
    return measure(test::pageOf(page.bits, static_cast<std::uint16_t>(page.rowBytes()),
                                static_cast<std::uint16_t>(page.height)));
}

// The whole layout drawn at zoom 1, 80 units of 8 pixels wide.
std::vector<std::uint8_t> composeAll(const Laid& laid, const ReflowLayout& layout, int top = 0) {
    const kavin::PageView& p = *laid.page;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(ScreenColumns) * p.bitsPerPixel *
                                      static_cast<std::size_t>(layout.height - top));
    kavin::composeLayout(layout, {p.pixels, p.width8, p.height, p.bitsPerPixel}, top,
                         {picture.data(), ScreenColumns, static_cast<std::uint32_t>(layout.height - top), p.bitsPerPixel},
                         laid.ink->paper);
    return picture;
}

class ReflowLayoutTest : public ::testing::Test {
protected:
    test::TestMachine machine;
    test::AppGlobalsGuard guard;
};

TEST_F(ReflowLayoutTest, EveryWordOfTheSamplePagesIsShownOnceAtEveryZoom) {
    for (const char* name : test::SamplePages) {
        const Laid laid = measure(test::samplePage(name));
        for (int zoom = 1; zoom <= 20; ++zoom) {
            const ReflowLayout layout = kavin::layOut(*laid.ink, laid.words, leftAt(zoom), rightAt(zoom));
            EXPECT_TRUE(test::layoutShowsEveryWordOnce(*laid.ink, laid.words, layout, leftAt(zoom), rightAt(zoom)))
                << name << " at zoom " << zoom;
        }
    }
}

TEST_F(ReflowLayoutTest, EveryWordOfPrintedAndRandomPagesIsShownOnce) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const Laid laid = drawn(seed % 2 ? test::printedPage(640, 480, seed) : [&] {
            test::BitPage page(8 * (10 + static_cast<int>(seed) * 7), 300);
            std::uint32_t state = seed;
            for (int n = 0; n < 60; ++n) {
                state = state * 1103515245u + 12345u;
                page.fill(static_cast<int>(state >> 8) % page.width, static_cast<int>(state >> 18) % page.height,
                          1 + static_cast<int>(state % 90), 1 + static_cast<int>((state >> 4) % 50));
            }
            return page;
        }());
        for (const int zoom : {1, 3, 7, 20}) {
            const ReflowLayout layout = kavin::layOut(*laid.ink, laid.words, leftAt(zoom), rightAt(zoom));
            EXPECT_TRUE(test::layoutShowsEveryWordOnce(*laid.ink, laid.words, layout, leftAt(zoom), rightAt(zoom)))
                << "seed " << seed << " at zoom " << zoom;
        }
    }
}

TEST_F(ReflowLayoutTest, AtZoomOneEveryPieceIsTheCropOfThePage) {
    for (const char* name : test::SamplePages) {
        const Laid laid = measure(test::samplePage(name));
        const kavin::PageView& page = *laid.page;
        const ReflowLayout layout = kavin::layOut(*laid.ink, laid.words, leftAt(1), rightAt(1));
        const std::vector<std::uint8_t> picture = composeAll(laid, layout);
        const int width = ScreenColumns * 8;
        std::vector<bool> covered(static_cast<std::size_t>(width) * layout.height, false);
        long differing = 0;
        for (const kavin::PlacedPiece& piece : layout.pieces) {
            for (int y = 0; y < piece.source.height(); ++y) {
                for (int x = 0; x < piece.source.width(); ++x) {
                    covered[static_cast<std::size_t>(piece.y + y) * width + piece.x + x] = true;
                    const int shown = test::pixelAt(picture.data(), ScreenColumns, page.bitsPerPixel, piece.x + x, piece.y + y);
                    const int own = test::pixelAt(page.pixels, page.width8, page.bitsPerPixel, piece.source.left + x,
                                                  piece.source.top + y);
                    if (shown != own) ++differing;
                }
            }
        }
        EXPECT_EQ(differing, 0) << name;
        // Between the pieces lies the paper.
        long strays = 0;
        for (int y = 0; y < layout.height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (covered[static_cast<std::size_t>(y) * width + x]) continue;
                if (test::pixelAt(picture.data(), ScreenColumns, page.bitsPerPixel, x, y) != laid.ink->paper) ++strays;
            }
        }
        EXPECT_EQ(strays, 0) << name;
        // Drawn from any line on, the picture is the same as that part of the whole.
        const int top = layout.height / 2 / 8 * 8;
        const std::vector<std::uint8_t> part = composeAll(laid, layout, top);
        const std::size_t line = static_cast<std::size_t>(ScreenColumns) * page.bitsPerPixel;
        EXPECT_TRUE(std::equal(part.begin(), part.end(), picture.begin() + static_cast<std::ptrdiff_t>(line * top)))
            << name;
    }
}

TEST_F(ReflowLayoutTest, AWideWordIsPartedAtItsWidestGapThatFitsOrAtTheEdge) {
    test::BitPage page(640, 400);
    // Letters 10 wide, 2 apart, and 5 apart after the fourth and the ninth.
    int x = 20;
    for (int letter = 0; letter < 14; ++letter) {
        page.fill(x, 20, 10, 16);
        x += 10 + (letter == 3 || letter == 8 ? 5 : 2);
    }
    // A rule without gaps below it.
    page.fill(20, 70, 300, 3);
    // Ordinary print below, by which letters 5 apart are still one word.
    for (int line = 0; line < 8; ++line) {
        for (int word = 0; word < 6; ++word) {
            for (int letter = 0; letter < 4; ++letter) page.fill(20 + word * 72 + letter * 14, 120 + line * 30, 10, 16);
        }
    }
    const Laid laid = drawn(page);
    const ReflowLayout layout = kavin::layOut(*laid.ink, laid.words, 2, 2 + 100);
    EXPECT_TRUE(test::layoutShowsEveryWordOnce(*laid.ink, laid.words, layout, 2, 102));
    std::vector<PixelBox> word;
    std::vector<PixelBox> rule;
    for (const kavin::LayoutLine& line : layout.lines) {
        const PixelBox& first = layout.pieces[line.firstPiece].source;
        if (first.top == 20 || first.top == 70) {
            EXPECT_EQ(line.pieceCount, 1u);
        }
        if (first.top == 20) word.push_back(first);
        if (first.top == 70) rule.push_back(first);
    }
    // The first part could end at any gap up to the window's width: the widest of them
    // follows the fourth letter. The next could end only at gaps of 2 or at the wider
    // one after the ninth letter; the rest fits.
    EXPECT_EQ(word, (std::vector<PixelBox>{{20, 20, 66, 36}, {71, 20, 129, 36}, {134, 20, 192, 36}}));
    // The rule is cut at the window's width.
    EXPECT_EQ(rule, (std::vector<PixelBox>{{20, 70, 120, 73}, {120, 70, 220, 73}, {220, 70, 320, 73}}));
}

TEST_F(ReflowLayoutTest, LinesKeepThePrintsPitchAndParagraphsAHalfLine) {
    test::BitPage page(640, 200);
    // Two paragraphs of words of four letters, 46 wide, 16 apart; the second paragraph
    // begins after a short line.
    for (int line = 0; line < 4; ++line) {
        const int words = line == 1 ? 2 : 10;
        for (int w = 0; w < words; ++w) {
            for (int letter = 0; letter < 4; ++letter) page.fill(20 + w * 62 + letter * 12, 20 + line * 30, 10, 16);
        }
    }
    const Laid laid = drawn(page);
    ASSERT_EQ(laid.words.measures.pitch, 30);
    ASSERT_EQ(laid.words.measures.wordGap, 16);
    // Four words a line of 232 pixels: 46 + 3 x (16 + 46).
    const ReflowLayout layout = kavin::layOut(*laid.ink, laid.words, 0, 232);
    std::vector<int> tops;
    for (const kavin::LayoutLine& line : layout.lines) tops.push_back(line.top);
    // Twelve words in three lines a pitch apart, then after a half line more the
    // second paragraph's twenty in five.
    ASSERT_EQ(tops.size(), 3u + 5);
    EXPECT_EQ(tops[1] - tops[0], 30);
    EXPECT_EQ(tops[2] - tops[1], 30);
    EXPECT_EQ(tops[3] - tops[2], 30 + 15);
    EXPECT_EQ(tops[4] - tops[3], 30);
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const kavin::LayoutLine& line = layout.lines[i];
        for (std::uint32_t p = 1; p < line.pieceCount; ++p) {
            const kavin::PlacedPiece& piece = layout.pieces[line.firstPiece + p];
            const kavin::PlacedPiece& before = layout.pieces[line.firstPiece + p - 1];
            EXPECT_EQ(piece.x - (before.x + before.source.width()), laid.words.measures.wordGap);
            EXPECT_EQ(piece.y, before.y);  // on one baseline
        }
    }
}

TEST_F(ReflowLayoutTest, ATallThinRuleStandsInPiecesSideBySide) {
    test::BitPage page(640, 400);
    for (int line = 0; line < 8; ++line) {
        for (int w = 0; w < 5; ++w) page.fill(20 + w * 56, 20 + line * 30, 40, 16);
    }
    page.fill(320, 10, 2, 300);
    for (int line = 0; line < 8; ++line) page.fill(340, 20 + line * 30, 40, 16);
    const Laid laid = drawn(page);
    const ReflowLayout layout = kavin::layOut(*laid.ink, laid.words, 0, 600);
    int ruleLine = -1;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const kavin::PlacedPiece& first = layout.pieces[layout.lines[i].firstPiece];
        if (first.source.left == 320) ruleLine = static_cast<int>(i);
    }
    ASSERT_GE(ruleLine, 0);
    const kavin::LayoutLine& line = layout.lines[static_cast<std::size_t>(ruleLine)];
    // 300 lines in pieces of a pitch, 30 each.
    EXPECT_EQ(line.pieceCount, 10u);
    EXPECT_LE(line.bottom - line.top, 30);
    EXPECT_TRUE(test::layoutShowsEveryWordOnce(*laid.ink, laid.words, layout, 0, 600));
}

}  // namespace
