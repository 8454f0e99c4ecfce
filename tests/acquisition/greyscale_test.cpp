/*
 * Checks how a 1-bit scan becomes a 4-bit grey page a third of its size, in which a pixel is twice
 * the number of black dots in its 3 x 3 block, capped at 15. A test fills a Scan in ordinary
 * memory, and convert() passes a far-memory copy of it to the scanner and owns the page that comes
 * back. The page is then read pixel by pixel through greyAt(), while the recorder in the fixture
 * holds the messages shown meanwhile. Far memory is also measured and limited, to check what a
 * conversion keeps and what happens when the grey page does not fit.
 */
#include "acquisition/greyscale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "document/page_view.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/memory_calls.h"
#include "support/fake_host.h"
#include "support/recording_display.h"
#include "support/recording_interface.h"

namespace {

using kavin::GreyHandScanner;
using kavin::PageView;
using test::RecordingOutput;

const std::string Converting = "Čekejte prosím,\nnež se provede konverze."_kam;
const std::string NoMemoryForGrey =
    "Není dostatek paměti pro konverzi na stupně šedi, bude použito černobílé zobrazení."_kam;

// A 1-bit scan in a far block, as the scan procedure hands it over.
struct Scan {
    std::uint16_t bytesPerLine;
    std::uint16_t lines;
    // Must stay below bytesPerLine and lines, because its size is computed from them: Scan{4, 3}
    // starts as 12 white bytes.
    std::vector<std::uint8_t> bytes =
        std::vector<std::uint8_t>(static_cast<std::size_t>(bytesPerLine) * lines, 0);

    void setDot(std::size_t x, std::size_t y) {
        // The leftmost dot is the highest bit: x = 5 sets 0x04.
        bytes[y * bytesPerLine + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    // The conversion takes over the block it is given, so it gets a copy and bytes remains for
    // later comparison.
    std::uint8_t* farCopy() const {
        auto* block = static_cast<std::uint8_t*>(pc::farAlloc(bytes.size()));
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }
};

// Eight pixels take four bytes, the left one of a pair in the high half: x = 5 is the low half of
// byte 2.
int greyAt(const PageView& page, std::size_t x, std::size_t y) {
    const std::uint8_t byte = page.pixels[y * page.width8 * 4 + x / 2];
    return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

class GreyscaleTest : public ::testing::Test {
protected:
    GreyscaleTest() { kavin::AppGlobals.display = &display; }

    std::unique_ptr<PageView> convert(const Scan& scan, std::uint16_t resolution = 78) {
        kavin::DocumentTemplate shape;
        shape.cropX = 0;
        return std::unique_ptr<PageView>(
            scanner.greyMakePage(scan.farCopy(), scan.bytesPerLine, scan.lines, resolution, shape));
    }

    test::TestMachine machine;
    test::RecordingDisplay display;
    RecordingOutput output;
    GreyHandScanner scanner;
};

TEST(DotCount, CountsAllSixteenBits) {
    EXPECT_EQ(kavin::dotCount(0x0000), 0);
    EXPECT_EQ(kavin::dotCount(0x8001), 2);
    EXPECT_EQ(kavin::dotCount(0xE000), 3);
    EXPECT_EQ(kavin::dotCount(0xFFFF), 16);
}

TEST_F(GreyscaleTest, APageOfAThirdOfTheSizeWithTheBlocksThatFitFilled) {
    struct Case {
        std::uint16_t bytesPerLine;
        std::uint16_t lines;
        std::uint16_t width8;
        std::uint16_t height;
        // 100 bytes are 800 dots, so 266 whole blocks; the page has 34 x 8 = 272 pixels, and the
        // last 6 stay 0.
        std::size_t filledPixels;  // a line's pixels that a whole 3 x 3 block covers
        std::size_t filledLines;
    };
    // Full black scans, so that every covered pixel is 15 and every other one 0.
    const Case cases[] = {
        {100, 300, 34, 100, 266, 100},
        {127, 300, 43, 100, 338, 100},
        {100, 301, 34, 101, 266, 100},  // the last line has no whole block
        {100, 2, 34, 1, 266, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytesPerLine) + " x " + std::to_string(c.lines));
        Scan scan{c.bytesPerLine, c.lines};
        std::fill(scan.bytes.begin(), scan.bytes.end(), 0xFF);
        // The recorder outlives a case, so older notices would spoil the exact comparison below.
        output.ui.presented.clear();
        const std::unique_ptr<PageView> page = convert(scan);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->bitsPerPixel, 4);
        EXPECT_EQ(page->width8, c.width8);
        EXPECT_EQ(page->height, c.height);
        // Counted, so that a bad page gives one failure instead of thousands.
        int wrong = 0;
        for (std::size_t y = 0; y < page->height; ++y) {
            for (std::size_t x = 0; x < page->width8 * 8u; ++x) {
                const int expected = y < c.filledLines && x < c.filledPixels ? 15 : 0;
                if (greyAt(*page, x, y) != expected) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(output.ui.texts(), std::vector<std::string>{Converting});
        EXPECT_EQ(output.ui.presented[0].mode, 1);
    }
}

TEST_F(GreyscaleTest, TwiceTheDotsOfABlockUpTo15WhereverItLiesInTheBytes) {
    struct Case {
        int dots;
        int grey;
    };
    // Block 0 lies within a byte; block 2 takes bits 6 and 7 of one byte and the first
    // of the next; block 5 bit 7 and two of the next.
    for (const std::size_t block : {0u, 2u, 5u}) {
        for (const Case& c : {Case{0, 0}, Case{4, 8}, Case{7, 14}, Case{8, 15}, Case{9, 15}}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", " + std::to_string(c.dots) + " dots");
            Scan scan{4, 3};
            // Fills the block row by row: dot 4 of block 2 lands at x = 7, y = 1.
            for (int dot = 0; dot < c.dots; ++dot) scan.setDot(3 * block + dot % 3, dot / 3);
            const std::unique_ptr<PageView> page = convert(scan);
            ASSERT_NE(page, nullptr);
            for (std::size_t x = 0; x < 10; ++x) EXPECT_EQ(greyAt(*page, x, 0), x == block ? c.grey : 0) << x;
        }
    }
}

TEST_F(GreyscaleTest, ThePageIsLaidOutAtAThirdOfTheResolution) {
    Scan scan{100, 30};
    kavin::DocumentTemplate shape;
    shape.cropX = 0;
    shape.fontHeight = 0.5f;
    shape.targetZoom = 10.0f;
    // Without the division by three the results would be 39 and 3.
    const std::unique_ptr<PageView> page(scanner.greyMakePage(scan.farCopy(), 100, 30, 78, shape));
    ASSERT_NE(page, nullptr);
    // At 26 dots per cm: 13 lines of 0.5 cm, and 10 / (0.036 x 26) = 10.7 times.
    EXPECT_EQ(page->lineHeight, 13);
    EXPECT_EQ(page->zoom, 10);
}

TEST_F(GreyscaleTest, WithoutMemoryForTheGreyPageTheScanIsShownInBlackAndWhite) {
    Scan scan{100, 300};
    // One black dot, in byte 700, makes the comparison below more than one of blank pages.
    scan.setDot(5, 7);
    // Room for the scan and a little, not for the 34 x 4 x 100 bytes of the grey page.
    machine.machine->farHeap.setBudget(scan.bytes.size() + 1000);
    const std::unique_ptr<PageView> page = convert(scan);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bitsPerPixel, 1);
    EXPECT_EQ(page->width8, 100);
    EXPECT_EQ(page->height, 300);
    EXPECT_EQ(std::vector<std::uint8_t>(page->pixels, page->pixels + scan.bytes.size()), scan.bytes);
    EXPECT_EQ(output.ui.texts(), std::vector<std::string>{RecordingOutput::error(NoMemoryForGrey)});
}

TEST_F(GreyscaleTest, TheScanBlockIsReleasedBeforeThePageIsMade) {
    Scan scan{100, 300};
    // Taken before convert() allocates the copy: a scan block still held would make the difference
    // 43,600 bytes instead of 13,600.
    const std::size_t before = pc::farFreeBytes();
    const std::unique_ptr<PageView> page = convert(scan);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(before - pc::farFreeBytes(), 34u * 4 * 100);
}

}  // namespace
