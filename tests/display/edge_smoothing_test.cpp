// Smoothed drawing on the VGA display, compared pixel for pixel with the blend worked out
// on its own for every pixel (support/reference_smoothing.h), and measured as a reader
// would see it: the steps of the zoom are gone from a round letter, its strokes keep
// their widths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "display/page_outline.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/memory_calls.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/reference_rendering.h"
#include "support/reference_smoothing.h"

namespace {

using kavin::PageView;
using kavin::Smoothing;

// A linear congruential generator with wrapping 32-bit arithmetic: the same seed gives the same
// bytes on each run, so a failure can be repeated. The byte is taken from bits 16 to 23, as the
// lowest bits of such a generator repeat after a short while.
std::vector<std::uint8_t> noise(std::size_t bytes, std::uint32_t seed) {
    std::vector<std::uint8_t> result(bytes);
    for (auto& byte : result) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return result;
}

// A 1-bit page of `width8` x 8 by `height` dots where print(x, y) says.
template <typename Print>
std::vector<std::uint8_t> drawn(std::uint16_t width8, std::uint16_t height, Print print) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width8) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 8 * width8; ++x) {
            // The leftmost dot is the highest bit of its byte. Dot 10 of a row falls into byte 1
            // as 0x80 >> 2, which is 0x20.
            if (print(x, y)) image[static_cast<std::size_t>(y) * width8 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return image;
}

// Letters of print size at 78 dots a centimetre: an o, a slanted stroke, an e's bowl.
std::vector<std::uint8_t> letterPage() {
    // The page is 48 by 24 dots. Curves and a slant are needed here, because the steps of the zoom
    // show on them and not on straight strokes.
    return drawn(6, 24, [](int x, int y) {
        const auto ring = [x, y](double cx, double cy, double inner, double outer) {
            const double radius = std::hypot(x - cx, y - cy);
            return radius >= inner && radius <= outer;
        };
        // The stroke moves right by 0.45 dots a row. In row 14 its middle is at 24.5, and the dots
        // nearer than 1.2 to it are 24 and 25.
        const bool slanted = x >= 20 && x < 28 && std::abs((x - 20) - (y - 4) * 0.45) < 1.2;
        // The ring is opened at its lower right, and the bar of rows 12 and 13 in the return below
        // closes the upper half into an eye.
        const bool bowl = ring(38.5, 12.5, 4.5, 7.0) && !(y > 13 && x > 38);
        return ring(10.5, 12.5, 5.0, 7.5) || slanted || bowl || (y >= 12 && y < 14 && x >= 32 && x < 46);
    });
}

// Each byte value magnified `zoom` times, a bit to `zoom` bits, `stride` bytes an entry.
std::vector<std::uint8_t> expansionTable(std::uint16_t zoom, std::size_t stride) {
    // An entry takes `zoom` bytes, so the stride must be at least that or entries would run into
    // each other. At zoom 2 the value 0x81 becomes the bytes 0xC0 and 0x03, its outer bits
    // doubled.
    std::vector<std::uint8_t> table(256 * stride, 0);
    for (int value = 0; value < 256; ++value) {
        for (int bit = 0; bit < 8 * zoom; ++bit) {
            if ((value >> (7 - bit / zoom)) & 1) table[value * stride + bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        }
    }
    return table;
}

TEST(OutlineBandsTest, DrawEveryLineAsTheOutlineOfTheWholePageDoes) {
    // Noise, and long thin strokes at many slopes that pass through many bands.
    const std::uint16_t width8 = 12;
    // 150 is no multiple of 7 or 64, so the last band is shorter than the others for both of these
    // heights.
    const std::uint16_t height = 150;
    const std::vector<std::vector<std::uint8_t>> pages = {
        noise(static_cast<std::size_t>(width8) * height, 5),
        drawn(width8, height, [](int x, int y) {
            return std::abs(x - 3 - y * 0.61) < 0.9 || std::abs(x - 90 + y * 0.23) < 1.4 ||
                   std::abs(std::hypot(x - 48.0, y - 75.0) - 40) < 1.6 || (x % 37 == 5 && y > 10);
        }),
    };
    constexpr std::size_t Stride = kavin::VgaDisplay::ExpansionStride;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // The outline built from the page in one piece is the measure. The bands must give the
        // same bytes although each of them is made from a part of the page.
        kavin::PageOutline whole;
        ASSERT_TRUE(whole.build(pages[p].data(), width8, height));
        // With bands of a single row, every row borders on two bands or on the page's edge, which
        // is the hardest case for strokes that pass through.
        for (const std::uint32_t bandRows : {1u, 7u, 64u}) {
            kavin::OutlineBands bands(bandRows);
            bands.reset(width8, height);
            if (bandRows == 7) {
                // The rows drawn first, and the rest on the thread.
                ASSERT_TRUE(bands.prepare(pages[p].data(), 60, 80));
                bands.prepareRest(pages[p].data(), 60);
                // Waits for the thread, so the count and the drawing below do not depend on how
                // far it has got.
                bands.finishRest();
                // Rounds up: 150 rows in bands of 7 make 21 full bands and one of 3 rows, and 156
                // / 7 gives 22.
                ASSERT_EQ(bands.madeBands(), (height + 6u) / 7);
            } else {
                ASSERT_TRUE(bands.prepare(pages[p].data(), 0, height));
            }
            for (const std::uint16_t zoom : {2, 5, 8}) {
                const std::vector<std::uint8_t> table = expansionTable(zoom, Stride);
                const kavin::PageOutline::Span span{0, width8, 0, 8u * width8 * zoom};
                // A stride of spare bytes follows the line, and the comparisons below leave it
                // out, so what is put past the end of a line does not count as a difference.
                const std::size_t bytes = static_cast<std::size_t>(width8) * zoom + Stride;
                for (std::uint32_t line = 0; line < static_cast<std::uint32_t>(height) * zoom; ++line) {
                    std::vector<std::uint8_t> expected(bytes), got(bytes);
                    whole.sharpLine(zoom, line, span, table.data(), Stride, expected.data());
                    bands.sharpLine(zoom, line, span, table.data(), Stride, got.data());
                    // An assertion and not an expectation, as one fault could otherwise be
                    // reported for hundreds of lines.
                    ASSERT_EQ(std::memcmp(expected.data(), got.data(), bytes - Stride), 0)
                        << "page " << p << ", bands of " << bandRows << ", zoom " << zoom << ", sharp line " << line;
                    // A soft line comes out as four bit planes, laid one after another at a
                    // distance of `bytes`. They are compared one at a time so that the spare bytes
                    // between them are skipped.
                    std::vector<std::uint8_t> expectedSoft(4 * bytes), gotSoft(4 * bytes);
                    whole.softLine(zoom, line, span, table.data(), Stride, expectedSoft.data(), bytes);
                    bands.softLine(zoom, line, span, table.data(), Stride, gotSoft.data(), bytes);
                    for (int plane = 0; plane < 4; ++plane) {
                        ASSERT_EQ(std::memcmp(expectedSoft.data() + plane * bytes, gotSoft.data() + plane * bytes,
                                              bytes - Stride),
                                  0)
                            << "page " << p << ", bands of " << bandRows << ", zoom " << zoom << ", soft line " << line
                            << ", plane " << plane;
                    }
                }
            }
        }
    }
}

TEST(OutlineBandsTest, MakeTheBandsAskedThenTheRestOnAThread) {
    const std::uint16_t width8 = 10;
    const std::uint16_t height = 1000;
    const auto page = noise(static_cast<std::size_t>(width8) * height, 9);
    kavin::OutlineBands bands;
    bands.reset(width8, height);
    EXPECT_EQ(bands.madeBands(), 0u);
    ASSERT_TRUE(bands.prepare(page.data(), 130, 200));
    // Rows 130-199 lie in the bands that begin at 128 and 192.
    EXPECT_EQ(bands.madeBands(), 2u);
    // Rows 150 to 159 lie in the band that begins at 128, which is already made, so the count must
    // not grow.
    ASSERT_TRUE(bands.prepare(page.data(), 150, 160));
    EXPECT_EQ(bands.madeBands(), 2u);
    // The end of 5000 is far past the page and is cut to its 1000 rows. Rows 990 to 999 lie in the
    // one band that begins at 960.
    ASSERT_TRUE(bands.prepare(page.data(), 990, 5000));
    EXPECT_EQ(bands.madeBands(), 3u);
    bands.reset(width8, height);
    EXPECT_EQ(bands.madeBands(), 0u);

    // The rest of the page is made once asked, from a copy: the page may change or go
    // meanwhile, and a reset stops the thread.
    auto changing = page;
    ASSERT_TRUE(bands.prepare(changing.data(), 500, 520));
    bands.prepareRest(changing.data(), 500);
    // Overwrites the page while the thread may still be at work. If the thread read this buffer
    // and not its copy, the lines compared below could show solid print.
    changing.assign(changing.size(), 0xFF);
    bands.finishRest();
    // 1000 rows in bands of 64 fill 15 of them and part of a sixteenth.
    EXPECT_EQ(bands.madeBands(), 16u);
    kavin::PageOutline whole;
    ASSERT_TRUE(whole.build(page.data(), width8, height));
    const std::vector<std::uint8_t> table = expansionTable(3, kavin::VgaDisplay::ExpansionStride);
    const kavin::PageOutline::Span span{0, width8, 0, 8u * width8 * 3};
    std::vector<std::uint8_t> expected(width8 * 3 + kavin::VgaDisplay::ExpansionStride), got(expected.size());
    // At zoom 3 these lines belong to rows 0, 333 and 999, in the bands 0, 5 and 15. Rows 500 to
    // 519 were made beforehand in bands 7 and 8, so all three lines come from the thread's work.
    for (const std::uint32_t line : {0u, 1000u, 2999u}) {
        whole.sharpLine(3, line, span, table.data(), kavin::VgaDisplay::ExpansionStride, expected.data());
        bands.sharpLine(3, line, span, table.data(), kavin::VgaDisplay::ExpansionStride, got.data());
        EXPECT_EQ(std::memcmp(expected.data(), got.data(), width8 * 3u), 0) << "line " << line;
    }
    bands.reset(width8, height);
    ASSERT_TRUE(bands.prepare(changing.data(), 0, 1));
    bands.prepareRest(changing.data(), 0);
    // No finishRest() before this reset: the thread may be in the middle of a band, and the zero
    // below shows that nothing it made is left behind.
    bands.reset(width8, height);
    EXPECT_EQ(bands.madeBands(), 0u);
}

TEST(OutlineBandsTest, WorkOutTheLevelsOfTheZoomsNextToTheOneDrawnAheadAsDrawingWould) {
    const std::uint16_t width8 = 12;
    const std::uint16_t height = 150;
    const auto page = noise(static_cast<std::size_t>(width8) * height, 11);
    kavin::PageOutline whole;
    ASSERT_TRUE(whole.build(page.data(), width8, height));
    constexpr std::size_t Stride = kavin::VgaDisplay::ExpansionStride;
    // Drawn at a zoom, rows 20-99 and columns 10-79; each zoom next to it found ready
    // and drawn whole, as the outline drawn without levels ahead draws it.
    for (const std::uint16_t zoom : {2, 7, 20}) {
        kavin::OutlineBands bands(16);
        bands.reset(width8, height);
        // The outlines of all rows are made first; the levels worked out ahead are then asked for
        // a part of them.
        ASSERT_TRUE(bands.prepare(page.data(), 0, height));
        bands.prepareLevelsNear(zoom, 20, 100, 10, 80);
        // Waits for the thread. Without it the ready counts below would depend on timing.
        bands.finishLevelsNear();
        for (const int step : {-1, 1}) {
            const auto near = static_cast<std::uint16_t>(zoom + step);
            // Zoom 1 is not smoothed and there is nothing above MostZoom, so for a neighbour
            // outside these limits no levels may be ready.
            if (near < 2 || near > kavin::PageOutline::MostZoom) {
                EXPECT_EQ(bands.levelsReadyAt(near), 0u);
                continue;
            }
            // The bands of rows 20 up to the rows that the near zoom shows from there.
            ASSERT_GT(bands.levelsReadyAt(near), 0u) << "zoom " << zoom << " to " << near;
        }
        // And the smallest zooms, which a digit key reaches from any.
        for (const std::uint16_t small : {2, 3, 4}) {
            // The zoom being shown is passed over, since the levels worked out ahead are those for
            // other zooms.
            if (small != zoom) {
                EXPECT_GT(bands.levelsReadyAt(small), 0u) << "zoom " << zoom << " to " << small;
            }
        }
        // Draws at the next zoom up, or at the next one down when the zoom is already the highest.
        const auto near = static_cast<std::uint16_t>(zoom < kavin::PageOutline::MostZoom ? zoom + 1 : zoom - 1);
        const std::vector<std::uint8_t> table = expansionTable(near, Stride);
        const kavin::PageOutline::Span span{0, width8, 0, 8u * width8 * near};
        const std::size_t bytes = static_cast<std::size_t>(width8) * near + Stride;
        // All lines are drawn, also those of rows outside 20 to 99, so levels worked out ahead and
        // levels made while drawing meet on one page and must not differ.
        for (std::uint32_t line = 0; line < static_cast<std::uint32_t>(height) * near; ++line) {
            std::vector<std::uint8_t> expected(4 * bytes), got(4 * bytes);
            whole.softLine(near, line, span, table.data(), Stride, expected.data(), bytes);
            bands.softLine(near, line, span, table.data(), Stride, got.data(), bytes);
            for (int plane = 0; plane < 4; ++plane) {
                ASSERT_EQ(std::memcmp(expected.data() + plane * bytes, got.data() + plane * bytes, bytes - Stride), 0)
                    << "zoom " << zoom << " to " << near << ", line " << line << ", plane " << plane;
            }
        }
        // Drawing uses the levels up. A second drawing at this zoom would have to work them out
        // again.
        EXPECT_EQ(bands.levelsReadyAt(near), 0u) << "each band's levels taken when it was drawn";
        // Asked again for the same zoom, nothing is worked out again; a reset stops the
        // thread of another and forgets what it made.
        bands.prepareLevelsNear(near, 0, height, 0, 8u * width8);
        bands.reset(width8, height);
        EXPECT_EQ(bands.levelsReadyAt(zoom), 0u);
    }
}

class Smoothed : public ::testing::Test {
protected:
    // The body runs after all members are built, so the guard is in place before the global
    // pointer is set. The guard is also the first to be destroyed, ahead of the display that the
    // pointer names.
    Smoothed() : display(std::make_unique<kavin::VgaDisplay>()) { kavin::AppGlobals.display = display.get(); }

    std::unique_ptr<PageView> page(const std::vector<std::uint8_t>& image, std::uint16_t width8,
                                   std::uint16_t height, std::uint16_t bitsPerPixel, std::uint16_t zoom) {
        // The image is copied, so the caller's vector may go once this returns; it must hold
        // width8 * bitsPerPixel * height bytes. PageView takes the zoom before the bits per pixel,
        // the other way round from this helper.
        auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(image.size()));
        std::memcpy(pixels, image.data(), image.size());
        return std::make_unique<PageView>(pixels, width8, height, zoom, bitsPerPixel);
    }
    // The lengths of the runs of print (colour 15) along every line of the screen.
    std::vector<int> printRuns() {
        const test::Screen screen = test::currentScreen();
        const std::uint32_t print = test::schemeColour(kavin::ColourScheme{}, 15);
        std::vector<int> runs;
        for (int y = 0; y < test::ScreenHeight; ++y) {
            int run = 0;
            // Goes one step past the right edge, where `printed` is false without the screen being
            // read. That closes a run which touches the edge and would otherwise be lost.
            for (int x = 0; x <= test::ScreenWidth; ++x) {
                // Compares with the full print colour, so a blended shade at an edge ends a run.
                const bool printed = x < test::ScreenWidth && screen[static_cast<std::size_t>(y) * test::ScreenWidth + x] == print;
                if (printed) {
                    ++run;
                } else if (run > 0) {
                    runs.push_back(run);
                    run = 0;
                }
            }
        }
        return runs;
    }

    test::TestMachine machine;
    std::unique_ptr<kavin::VgaDisplay> display;
    test::AppGlobalsGuard globals;
};

struct SmoothCase {
    std::uint16_t bitsPerPixel;
    Smoothing form;
    std::uint16_t zoom;
    std::uint16_t scrollX, scrollY;
};
// GoogleTest finds this overload by its name in the type's namespace and uses it to describe a
// failing case; otherwise it would print the raw bytes of the record. The scroll shown is the one
// asked for, before it is cut to the page.
void PrintTo(const SmoothCase& c, std::ostream* out) {
    *out << c.bitsPerPixel << " bits, " << (c.form == Smoothing::Soft ? "soft" : "sharp") << ", zoom " << c.zoom
         << ", scrolled to " << c.scrollX << "," << c.scrollY;
}

class SmoothedPage : public Smoothed, public ::testing::WithParamInterface<SmoothCase> {};

TEST_P(SmoothedPage, MatchesTheBlendOfEveryPixelAndStaysSoWhileScrolling) {
    const SmoothCase& c = GetParam();
    const std::uint16_t width8 = 24;
    const std::uint16_t height = 200;
    // The seed changes with the zoom, so the cases do not all share one pattern. A page of 4 bits
    // a pixel needs four times the bytes of a 1-bit page.
    auto shown = page(noise(static_cast<std::size_t>(width8) * c.bitsPerPixel * height, 7 + c.zoom), width8,
                      height, c.bitsPerPixel, c.zoom);
    display->setSmoothing(c.form);
    // At a small zoom the page may not scroll as far as the case asks: at zoom 2 it is 384 pixels
    // wide, less than the screen. The position is therefore cut to the limits of the view.
    shown->scrollX = std::min(c.scrollX, shown->maxScrollX);
    shown->scrollY = std::min(c.scrollY, shown->maxScrollY);
    shown->refresh(false);
    ASSERT_TRUE(test::sameScreen(test::currentScreen(), test::smoothedReferenceScreen(*shown, c.form)));

    // Strips drawn after moves join the picture without a seam.
    const int moves[][2] = {{3, 5}, {-2, 7}, {1, -4}, {-1, -1}};
    for (const auto& move : moves) {
        // The sum is made in int and clamped before it is narrowed. From 0 a move by -2 would
        // otherwise wrap to 65534. The moves add up, each starting where the one before ended.
        shown->scrollX = static_cast<std::uint16_t>(std::clamp<int>(shown->scrollX + move[0], 0, shown->maxScrollX));
        shown->scrollY = static_cast<std::uint16_t>(std::clamp<int>(shown->scrollY + move[1], 0, shown->maxScrollY));
        shown->refresh(false);
        EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::smoothedReferenceScreen(*shown, c.form)))
            << "after a move by " << move[0] << "," << move[1];
    }
}

// The zooms lie below, at and above 8, where a dot is exactly a byte wide, and the scroll
// positions are mostly not whole bytes. Pages of 1 and of 4 bits are both drawn in both forms.
INSTANTIATE_TEST_SUITE_P(Cases, SmoothedPage,
                         ::testing::Values(SmoothCase{1, Smoothing::Sharp, 2, 0, 0},
                                           SmoothCase{1, Smoothing::Sharp, 3, 5, 9},
                                           SmoothCase{1, Smoothing::Sharp, 8, 13, 40},
                                           SmoothCase{1, Smoothing::Sharp, 9, 2, 3},
                                           SmoothCase{1, Smoothing::Sharp, 13, 30, 50},
                                           SmoothCase{1, Smoothing::Sharp, 20, 100, 100},
                                           SmoothCase{1, Smoothing::Soft, 2, 1, 1},
                                           SmoothCase{1, Smoothing::Soft, 7, 9, 21},
                                           SmoothCase{1, Smoothing::Soft, 17, 60, 70},
                                           SmoothCase{4, Smoothing::Soft, 2, 3, 3},
                                           SmoothCase{4, Smoothing::Sharp, 5, 11, 17},
                                           SmoothCase{4, Smoothing::Soft, 20, 40, 90}));

TEST_F(Smoothed, TakesTheStepsOffALetterAndKeepsItsStrokes) {
    auto letter = page(letterPage(), 6, 24, 1, 8);
    // No smoothing has been set yet, so this drawing in plain blocks is what the smoothed one is
    // compared with.
    letter->refresh(false);
    // In blocks every run of print is whole steps of 8 pixels.
    std::vector<int> runs = printRuns();
    ASSERT_FALSE(runs.empty());
    for (const int run : runs) EXPECT_EQ(run % 8, 0) << run;

    display->setSmoothing(Smoothing::Sharp);
    // Neither the position nor the zoom has changed since the first drawing, so the view is marked
    // as changed to have the whole page drawn again in the new form.
    letter->dirty |= kavin::DirtyColours;
    letter->refresh(false);
    runs = printRuns();
    // Some runs may still come out as a multiple of 8, by chance or in straight strokes, so fewer
    // than half is asked and not none.
    const auto stepped = std::count_if(runs.begin(), runs.end(), [](int run) { return run % 8 == 0; });
    EXPECT_LT(stepped * 2, static_cast<long>(runs.size())) << stepped << " of " << runs.size() << " runs in steps";
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::smoothedReferenceScreen(*letter, Smoothing::Sharp)));
}

TEST_F(Smoothed, StraightStrokesKeepTheirWidthAndZoomOneStaysAsItWas) {
    // A stroke of 3 dots standing and one of 2 dots lying, far from each other.
    const auto strokes = drawn(4, 32, [](int x, int y) { return (x >= 5 && x < 8) || (y >= 20 && y < 22 && x >= 16); });
    auto shown = page(strokes, 4, 32, 1, 6);
    display->setSmoothing(Smoothing::Sharp);
    shown->refresh(false);
    const test::Screen screen = test::currentScreen();
    const std::uint32_t print = test::schemeColour(kavin::ColourScheme{}, 15);
    const auto printed = [&](int x, int y) { return screen[static_cast<std::size_t>(y) * test::ScreenWidth + x] == print; };
    // The picture is centred: 24 columns of 80, 24 rows of 60.
    const int left = 8 * 28;
    // The page is 32 by 32 dots and at zoom 6 takes 192 by 192 pixels. The 24 columns leave 56 of
    // 80, half of them on the left, and the 24 rows leave 36 of 60, half of them above.
    const int top = 8 * 18;
    int width = 0;
    // Pixel row 60 of the picture is dot row 10, above the lying stroke, so only the standing one
    // is counted: 3 dots by 6 make 18. Pixel column 150 below is dot 25, clear of the standing
    // stroke, and gives 2 dots by 6.
    for (int x = left; x < left + 192; ++x) width += printed(x, top + 60) ? 1 : 0;
    EXPECT_EQ(width, 18);
    int thickness = 0;
    for (int y = top; y < top + 192; ++y) thickness += printed(left + 150, y) ? 1 : 0;
    EXPECT_EQ(thickness, 12);

    // The display is still set to sharp smoothing here. At zoom 1 a dot is one pixel, and the
    // plain reference is expected all the same.
    shown->setZoom(1);
    shown->refresh(false);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*shown)));
}

TEST_F(Smoothed, AStepOfTheZoomShowsTheLevelsWorkedOutAheadAsTheReferenceDoes) {
    auto shown = page(noise(24u * 200, 21), 24, 200, 1, 5);
    display->setSmoothing(Smoothing::Soft);
    shown->scrollX = std::min<std::uint16_t>(7, shown->maxScrollX);
    shown->scrollY = std::min<std::uint16_t>(30, shown->maxScrollY);
    shown->refresh(false);
    // Goes up, turns back, runs down to the smallest smoothed zoom and turns again, so levels made
    // ahead are used in both directions.
    for (const std::uint16_t zoom : {6, 7, 6, 5, 4, 3, 2, 3}) {
        // Waits for the work in the background, so that the next step finds its levels ready and
        // the test does not depend on the thread's speed.
        display->finishOutlines();
        shown->setZoom(zoom);
        shown->refresh(false);
        EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::smoothedReferenceScreen(*shown, Smoothing::Soft)))
            << "at zoom " << zoom;
    }
}

TEST_F(Smoothed, APageInColoursOfItsOwnKeepsTwoColoursOrItsBlocks) {
    const auto image = noise(16 * 64, 3);
    kavin::ColourScheme palette;
    palette.mode = 1;
    // Fills 16 colours of three parts each, kept within 0 to 63, the range of the VGA's colour
    // registers. As 7 has no factor in common with 64, the 48 values all differ and a mixed-up
    // part would show.
    for (int n = 0; n < 48; ++n) palette.palette()[n] = static_cast<std::uint8_t>((n * 7) % 64);

    auto oneBit = page(image, 16, 64, 1, 4);
    oneBit->colours = palette;
    display->setSmoothing(Smoothing::Soft);
    oneBit->refresh(false);
    // Soft smoothing was asked for, but the sharp form is expected: a palette of the page's own
    // offers no shades between its two colours.
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::smoothedReferenceScreen(*oneBit, Smoothing::Sharp)));

    // A picture's 16 colours have no order to blend in: it is drawn as it is.
    auto picture = page(image, 4, 64, 4, 4);
    picture->colours = palette;
    picture->refresh(false);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*picture)));
}

TEST_F(Smoothed, ABandAndThePanningOfTheGlideShowTheSmoothedPicture) {
    auto shown = page(noise(20 * 300, 11), 20, 300, 1, 5);
    display->setSmoothing(Smoothing::Soft);
    // The view is limited to a band before anything is drawn, so the first comparison already
    // covers the smoothed picture inside it.
    shown->setCutOut(0.3f);
    shown->scrollY = 40;
    shown->refresh(false);
    const test::Screen band = test::smoothedReferenceScreen(*shown, Smoothing::Soft);
    ASSERT_TRUE(test::sameScreen(test::currentScreen(), band));
    // A short move of 3 inside the band, where the part already on the screen and the newly drawn
    // part have to fit together.
    shown->scrollY = 43;
    shown->refresh(false);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::smoothedReferenceScreen(*shown, Smoothing::Soft)));

    // There is no refresh between this call and the capture, so the panning alone has to shift the
    // picture that is already drawn. At zoom 5 the page is 800 pixels wide, more than the screen
    // shows at once.
    display->setPanning(3);
    const test::Screen panned = test::currentScreen();
    EXPECT_TRUE(test::sameScreen(
        panned, test::pannedScreen(test::smoothedReferenceScreen(*shown, Smoothing::Soft), 3, panned)));
}

}  // namespace
