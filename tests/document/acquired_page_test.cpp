/*
 * Builds acquired pages from made-up scans and document templates and checks the cut, the text
 * area, the zoom, the line height and the colours handed back on destruction. The tests fill an
 * Image, copy it into a far block and construct an AcquiredPageView on that block, then compare
 * the page with the Image and with the messages the recording output caught. Widths count columns
 * of 8 pixels and template lengths are centimetres, so a length covers length x resolution / 8
 * columns.
 */
#include "document/acquired_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/memory_calls.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_display.h"
#include "support/recording_interface.h"

namespace {

using kavin::AcquiredPageView;
using kavin::DocumentTemplate;

// An image in a far block, as the sources hand it over: lines of width8 x bpp bytes.
struct Image {
    std::uint16_t width8;
    std::uint16_t height;
    std::uint16_t bitsPerPixel = 1;
    // The initialiser reads the three fields above, so they must stay declared before it.
    // Image{105, 8} gets 105 x 8 x 1 = 840 zero bytes.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(
        static_cast<std::size_t>(width8) * height * bitsPerPixel, 0);

    std::size_t lineBytes() const { return static_cast<std::size_t>(width8) * bitsPerPixel; }
    // Gives every line of the 8-pixel column x the same bytes.
    void fillColumn(std::uint16_t x, std::uint8_t value) {
        // A column takes bitsPerPixel consecutive bytes: at 4 bits, column 8 starts at byte 32 of
        // its line. x must be below width8, or the write spills past the line.
        for (std::size_t y = 0; y < height; ++y) {
            std::memset(&bytes[y * lineBytes() + x * bitsPerPixel], value, bitsPerPixel);
        }
    }
    std::uint8_t* farCopy() const {
        auto* block = static_cast<std::uint8_t*>(pc::farAlloc(bytes.size()));
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }
};

// cropX 1 asks for the cut and 0 declines it. Fields not set here, such as targetZoom, keep their
// defaults.
DocumentTemplate pageTemplate(float pageWidth, float textWidth, std::int16_t columns, float gap,
                              std::int16_t cropX = 1) {
    DocumentTemplate shape;
    shape.pageWidth = pageWidth;
    shape.textWidth = textWidth;
    shape.columns = columns;
    shape.columnGap = gap;
    shape.cropX = cropX;
    return shape;
}

class AcquiredPageTest : public ::testing::Test {
protected:
    std::unique_ptr<AcquiredPageView> acquire(const Image& image, std::uint16_t resolution,
                                              const DocumentTemplate& shape) {
        auto page = std::make_unique<AcquiredPageView>(image.farCopy(), image.width8, image.height,
                                                       resolution, image.bitsPerPixel, shape);
        EXPECT_TRUE(page->valid);
        return page;
    }

    test::TestMachine machine;
    test::RecordingOutput output;
};

// Two columns of 8 cm with a gap of 0.5 cm on a page of 21 cm, at 40 dots per cm: the
// text block is 83 columns, the margins 23 together.
DocumentTemplate twoColumns() { return pageTemplate(21.0f, 8.0f, 2, 0.5f); }

// A strip 250 columns wide whose only blank run with print on both sides starts at
// column 30: that is where the text block fits best.
Image stripWithBlockAt30(std::uint16_t bitsPerPixel) {
    // The blank run covers columns 30 to 112, exactly the 83 of the twoColumns block. Columns 0 to
    // 7 and 136 to 249 are blank too, but have print on one side only.
    Image image{250, 16, bitsPerPixel};
    for (std::uint16_t x = 8; x < 30; ++x) image.fillColumn(x, 0xFF);
    for (std::uint16_t x = 113; x < 136; ++x) image.fillColumn(x, 0xFF);
    // The middle of the block weighs nothing in its cost, so a mark there shows where
    // the cut came from without moving it.
    image.bytes[71 * bitsPerPixel] = 0x5A;
    return image;
}

// Page line y comes from byte y x 250 + 30 of the image, and the mark at column 71 lands at 71 -
// 30 = 41. Half of the 4.5 cm of margin is 2.25 x 40 / 8 = 11.25 columns, hence a text area
// starting at 11.
TEST_F(AcquiredPageTest, CutsOnePageAtTheTextBlockAndSetsTheFirstColumnAsTextArea) {
    const Image image = stripWithBlockAt30(1);
    auto page = acquire(image, 40, twoColumns());

    ASSERT_EQ(page->width8, 105);  // (40 x 21 + 7) / 8
    EXPECT_EQ(page->height, 16);
    for (std::size_t y = 0; y < page->height; ++y) {
        ASSERT_EQ(0, std::memcmp(page->pixels + y * 105, &image.bytes[y * 250 + 30], 105)) << y;
    }
    EXPECT_EQ(page->pixels[41], 0x5A);
    EXPECT_EQ(page->textLeft, 11);
    EXPECT_EQ(page->textRight, 51);  // 11 + 40.5, truncated
    EXPECT_EQ(page->textTop, 0);
    EXPECT_EQ(page->textBottom, 16);
    ASSERT_EQ(output.ui.texts(), std::vector<std::string>{"Dokument se ořezává."_kam});
    EXPECT_EQ(output.ui.presented[0].mode, 1);
}

TEST_F(AcquiredPageTest, FourBitImagesAreProfiledByGreyLevelAndCutInWholeColumns) {
    const Image image = stripWithBlockAt30(4);
    auto page = acquire(image, 40, twoColumns());

    ASSERT_EQ(page->width8, 105);
    EXPECT_EQ(page->bitsPerPixel, 4);
    // The cut is the same in columns, but each offset is four times larger: lines of 1000 bytes, a
    // start at 30 x 4 = 120 and a width of 105 x 4 = 420.
    for (std::size_t y = 0; y < page->height; ++y) {
        ASSERT_EQ(0, std::memcmp(page->pixels + y * 420, &image.bytes[y * 1000 + 120], 420)) << y;
    }
    EXPECT_EQ(page->pixels[41 * 4], 0x5A);
    EXPECT_EQ(page->textLeft, 11);
    EXPECT_EQ(page->textRight, 51);
}

TEST_F(AcquiredPageTest, AnImageExactlyOnePageWideKeepsItsWidthAndStartsAtColumnZero) {
    Image image{105, 8};
    // Steps of 7 modulo 256 do not repeat within 256 bytes, so a cut shifted by a single column
    // would fail the comparison.
    for (std::size_t i = 0; i < image.bytes.size(); ++i) image.bytes[i] = static_cast<std::uint8_t>(i * 7);
    // One column of 16 cm on 21 cm at 40 dots per cm: 840 dots, the image's width.
    auto page = acquire(image, 40, pageTemplate(21.0f, 16.0f, 1, 0.0f));

    ASSERT_EQ(page->width8, 105);
    EXPECT_EQ(0, std::memcmp(page->pixels, image.bytes.data(), image.bytes.size()));
    // Half of the 5 cm of margin is 2.5 x 40 / 8 = 12.5 columns, taken as 13; the 16 cm column
    // adds 80 and ends at 93.
    EXPECT_EQ(page->textLeft, 13);
    EXPECT_EQ(page->textRight, 93);
    EXPECT_EQ(output.ui.texts().size(), 1u);
}

TEST_F(AcquiredPageTest, AnImageNarrowerThanBlockAndMarginIsReportedAndKeptWhole) {
    // 105 columns are one page of 21 cm, but the two columns need 83 + 23.
    const Image image{105, 8};
    auto page = acquire(image, 40, twoColumns());

    EXPECT_EQ(page->width8, 105);
    EXPECT_EQ(page->textLeft, 0);
    EXPECT_EQ(page->textRight, 105);
    EXPECT_EQ(output.ui.texts(),
              (std::vector<std::string>{"Dokument se ořezává."_kam,
                                        test::RecordingOutput::error(
                                            "Sejmutý obraz je příliš úzký, nelze jej oříznout."_kam)}));
}

TEST_F(AcquiredPageTest, NoCroppingWithoutTheTemplatesWishOrBelowOnePageWidth) {
    const Image image = stripWithBlockAt30(1);
    const DocumentTemplate notWanted = pageTemplate(21.0f, 8.0f, 2, 0.5f, 0);
    // 60 cm at 40 dots per cm are 300 columns, more than the 250 of the strip, so nothing is cut
    // although cropX asks for it.
    const DocumentTemplate widerPage = pageTemplate(60.0f, 8.0f, 2, 0.5f);
    for (const DocumentTemplate& shape : {notWanted, widerPage}) {
        auto page = acquire(image, 40, shape);
        EXPECT_EQ(page->width8, 250);
        EXPECT_EQ(page->textLeft, 0);
        EXPECT_EQ(page->textRight, 250);
    }
    EXPECT_TRUE(output.ui.presented.empty());
}

TEST_F(AcquiredPageTest, WithoutMemoryForTheCutThePageStaysWholeAndTheUserIsTold) {
    const Image image = stripWithBlockAt30(1);
    std::uint8_t* block = image.farCopy();
    pc::FarHeap& heap = machine.machine->farHeap;
    // Budget minus free bytes is what is in use, so exactly 1000 bytes stay free, while the cut
    // page needs 105 x 16 = 1680. The 4000 bytes of the image have to be allocated before this.
    heap.setBudget(heap.budget() - heap.freeBytes() + 250 * 4);  // room for the profile only

    AcquiredPageView page(block, image.width8, image.height, 40, 1, twoColumns());
    EXPECT_TRUE(page.valid);
    EXPECT_EQ(page.width8, 250);
    EXPECT_EQ(page.pixels, block);
    EXPECT_EQ(page.textRight, 250);
    EXPECT_EQ(output.ui.texts().back(), test::RecordingOutput::error(kavin::outOfMemoryText));
}

struct LayoutCase {
    float targetZoom;
    float fontHeight;
    std::uint16_t resolution;
    std::uint16_t zoom;
    std::uint16_t lineHeight;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase; otherwise reports show the parameter as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << "zoom " << c.targetZoom << ", font " << c.fontHeight << ", " << c.resolution << " dots per cm"; }

class ZoomAndLineHeight : public AcquiredPageTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ZoomAndLineHeight, ComeFromTheTemplateOnTheScreensPixelSize) {
    const LayoutCase& c = GetParam();
    DocumentTemplate shape = pageTemplate(21.0f, 16.0f, 1, 0.0f, 0);
    shape.targetZoom = c.targetZoom;
    shape.fontHeight = c.fontHeight;
    auto page = acquire(Image{40, 80}, c.resolution, shape);
    EXPECT_EQ(page->zoom, c.zoom);
    EXPECT_EQ(page->lineHeight, c.lineHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomAndLineHeight,
    ::testing::Values(LayoutCase{10.0f, 0.5f, 78, 3, 39},        // 10 / 2.808 = 3.56
                      LayoutCase{10.0f, 0.0972222f, 39, 7, 3},   // 10 / 1.404 = 7.12
                      LayoutCase{100.0f, 1.0f, 39, 20, 39},      // clamped to the largest zoom
                      LayoutCase{0.5f, 0.0f, 78, 1, 0},          // at least 1
                      LayoutCase{-4.0f, -1.0f, 78, 1, 0}));      // nonsense stays in range

class MeasuringDisplay : public test::RecordingDisplay {
public:
    float pixelSize() override { return 0.1f; }
};

TEST_F(AcquiredPageTest, TheZoomUsesTheDisplaysPixelSize) {
    // Declared before the guard and the page, so the display is destroyed last and AppGlobals
    // never points to a dead one while the page lives.
    MeasuringDisplay display;
    const test::AppGlobalsGuard globals;
    kavin::AppGlobals.display = &display;
    DocumentTemplate shape = pageTemplate(21.0f, 16.0f, 1, 0.0f, 0);
    shape.targetZoom = 10.0f;
    auto page = acquire(Image{40, 80}, 40, shape);
    EXPECT_EQ(page->zoom, 2);  // 10 / (0.1 x 40)
}

TEST_F(AcquiredPageTest, DestroyingHandsComponentColoursBackToTheSettingsButNoPalette) {
    // Without a configuration file the settings keep their defaults; the error about the
    // missing file goes to the recording output.
    kavin::Settings settings("C:\\nonexistent-directory\\kavin");
    const test::AppGlobalsGuard globals;
    kavin::AppGlobals.settings = &settings;

    auto page = acquire(Image{40, 80}, 78, pageTemplate(21.0f, 16.0f, 1, 0.0f, 0));
    page->colours.mode = 0;
    page->colours.foregroundRed = 0.5f;
    page.reset();
    EXPECT_EQ(static_cast<float>(settings.colourSchemes[0].foregroundRed), 0.5f);

    page = acquire(Image{40, 80}, 78, pageTemplate(21.0f, 16.0f, 1, 0.0f, 0));
    page->colours.mode = 1;
    page->colours.palette()[0] = 63;
    page.reset();
    // A page in mode 1 leaves the stored scheme alone: the mode is still 0 and the red is the 0.5
    // from the first page.
    EXPECT_EQ(static_cast<int>(settings.colourSchemes[0].mode), 0);
    EXPECT_EQ(static_cast<float>(settings.colourSchemes[0].foregroundRed), 0.5f);
}

}  // namespace
