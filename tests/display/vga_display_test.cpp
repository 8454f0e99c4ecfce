#include "display/vga_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/page_view.h"
#include "pc/bios_calls.h"
#include "pc/io.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/memory_calls.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/reference_rendering.h"
#include "ui/key_input.h"

namespace {

using kavin::ColourScheme;
using kavin::PageView;
using kavin::VgaDisplay;
using test::CellRect;
using test::Screen;

constexpr int Width = test::ScreenWidth;
constexpr int Height = test::ScreenHeight;

// Deterministic noise, so that every misplaced pixel shows.
std::vector<std::uint8_t> noise(std::size_t bytes, std::uint32_t seed) {
    std::vector<std::uint8_t> result(bytes);
    for (auto& byte : result) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return result;
}

// A page owning a far-heap copy of `image`.
std::unique_ptr<PageView> makePage(const std::vector<std::uint8_t>& image, std::uint16_t width8,
                                   std::uint16_t height, std::uint16_t bitsPerPixel,
                                   std::uint16_t zoom = 1) {
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(image.size()));
    std::memcpy(pixels, image.data(), image.size());
    return std::make_unique<PageView>(pixels, width8, height, zoom, bitsPerPixel);
}

test::PageImage imageOf(const PageView& page) {
    return {page.pixels, page.width8, page.height, page.bitsPerPixel};
}

// A screen whose pixel (x, y) has colour(x, y) of the default scheme.
Screen screenOf(const std::function<int(int x, int y)>& colour) {
    const ColourScheme scheme;
    Screen screen(static_cast<std::size_t>(Width) * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            screen[static_cast<std::size_t>(y) * Width + x] =
                test::schemeColour(scheme, colour(x, y));
        }
    }
    return screen;
}

std::uint8_t graphicsRegister(std::uint8_t index) {
    pc::outByte(0x3CE, index);
    return pc::inByte(0x3CF);
}

class VgaDisplayTest : public ::testing::Test {
protected:
    VgaDisplayTest() : display(std::make_unique<VgaDisplay>()) {
        kavin::AppGlobals.display = display.get();
    }

    pc::VgaAdapter& vga() { return machine.machine->vga; }

    // Every byte of every plane set: the whole ring shows colour 15.
    void fillVideoMemory() { pc::videoFill(0, 0xFF, 65536); }

    std::uint8_t dacRed(int n) {
        std::uint8_t red = 0, green = 0, blue = 0;
        vga().dac(n, red, green, blue);
        return red;
    }

    test::TestMachine machine;
    std::unique_ptr<VgaDisplay> display;
    test::AppGlobalsGuard globals;  // last, so that it is put back before the display goes
};

TEST_F(VgaDisplayTest, SetsTheGraphicsModeAndRestoresTheOldOne) {
    EXPECT_EQ(display->savedMode, 0x03);
    EXPECT_EQ(vga().mode(), 0x12);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(vga().paletteRegister(n), n);
    EXPECT_EQ(vga().border(), 0);
    EXPECT_EQ(display->startOffset, 0);
    EXPECT_TRUE(display->valid);
    EXPECT_FLOAT_EQ(display->pixelSize(), 0.036f);

    display.reset();
    EXPECT_EQ(vga().mode(), 0x03);
}

TEST_F(VgaDisplayTest, EnteringGraphicsAgainResetsOnlyTheWindowSize) {
    display->setWindowColumns(10, 60);
    display->setWindowRows(5, 50);
    display->moveArea(0, 1, 0, 0, 60, 49);
    display->leaveGraphics();
    EXPECT_EQ(vga().mode(), 0x03);

    display->enterGraphics();
    EXPECT_EQ(vga().mode(), 0x12);
    EXPECT_EQ(display->startOffset, 0);
    EXPECT_EQ(kavin::windowColumns, 80);
    EXPECT_EQ(kavin::windowRows, 60);
    EXPECT_EQ(kavin::windowLeft, 10);
    EXPECT_EQ(kavin::windowTop, 5);
    EXPECT_TRUE(kavin::narrowWindow);
    EXPECT_TRUE(kavin::shortWindow);
    EXPECT_EQ(dacRed(0), 63);  // the default colours: white paper, black print
    EXPECT_EQ(dacRed(15), 0);
}

TEST_F(VgaDisplayTest, ColourRampRunsFromBackgroundToForeground) {
    ColourScheme scheme;  // black print on white paper
    display->setColours(scheme);
    struct Expected {
        int colour;
        std::uint8_t value;
    };
    for (const Expected e : {Expected{0, 63}, Expected{3, 50}, Expected{5, 41}, Expected{15, 0}}) {
        std::uint8_t red = 0, green = 0, blue = 0;
        vga().dac(e.colour, red, green, blue);
        EXPECT_EQ(red, e.value) << "colour " << e.colour;
        EXPECT_EQ(green, e.value) << "colour " << e.colour;
        EXPECT_EQ(blue, e.value) << "colour " << e.colour;
    }

    // Each component has its own ramp; a level outside 0 to 1 is held at the nearest end.
    scheme.foregroundRed = 1.0f;
    scheme.backgroundRed = 0.0f;
    scheme.foregroundGreen = 2.0f;
    scheme.backgroundBlue = -1.0f;
    display->setColours(scheme);
    std::uint8_t red = 0, green = 0, blue = 0;
    vga().dac(15, red, green, blue);
    EXPECT_EQ(red, 63);
    EXPECT_EQ(green, 63);
    vga().dac(0, red, green, blue);
    EXPECT_EQ(red, 0);
    EXPECT_EQ(blue, 0);
}

TEST_F(VgaDisplayTest, PaletteSchemeIsLoadedAsItIs) {
    ColourScheme scheme;
    scheme.mode = 1;
    for (int i = 0; i < 48; ++i) scheme.palette()[i] = static_cast<std::uint8_t>(i + 10);
    display->setColours(scheme);
    for (int n = 0; n < 16; ++n) {
        std::uint8_t red = 0, green = 0, blue = 0;
        vga().dac(n, red, green, blue);
        EXPECT_EQ(red, 3 * n + 10);
        EXPECT_EQ(green, 3 * n + 11);
        EXPECT_EQ(blue, 3 * n + 12);
    }
}

TEST_F(VgaDisplayTest, ClearAreaFillsItsCellsWithColourZero) {
    fillVideoMemory();
    auto page = makePage(std::vector<std::uint8_t>(8), 1, 8, 1);
    display->drawPage(page.get(), 1, 0, 0, 0, 0, 1, 1);
    display->clearArea(2, 3, 10, 5);
    EXPECT_EQ(kavin::shownPage, nullptr);
    const Screen expected = screenOf([](int x, int y) {
        const bool cleared = x >= 16 && x < 80 && y >= 24 && y < 40;
        const bool drawn = x < 8 && y < 8;  // the blank page
        return cleared || drawn ? 0 : 15;
    });
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), expected));

    // An area reaching past the screen is cut at its edge: the memory after the screen
    // keeps its bytes.
    display->clearArea(70, 58, 90, 70);
    EXPECT_EQ(vga().planeByte(0, 480 * 80), 0xFF);
    EXPECT_EQ(vga().planeByte(3, 479 * 80 + 79), 0x00);
    // A bottom edge above the top edge clears nothing.
    display->clearArea(0, 20, 80, 10);
    EXPECT_EQ(vga().planeByte(0, 20 * 640), 0xFF);
}

TEST_F(VgaDisplayTest, PutBytesWritesAllPlanesFromTheShownCorner) {
    const std::uint8_t bytes[] = {0xF0, 0x81, 0xFF};
    display->putBytes(80 * 5 + 3, bytes, 3);
    const Screen expected = screenOf([&](int x, int y) {
        if (y != 5 || x < 24 || x >= 48) return 0;
        const int bit = x - 24;
        return (bytes[bit / 8] >> (7 - bit % 8)) & 1 ? 15 : 0;
    });
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), expected));

    // After a scroll the offset counts from the new corner, round the 64 KiB ring.
    display->moveArea(0, 0, 0, 1, 80, 59);  // the start moves back 640 bytes, to FD80h
    display->putBytes(639, bytes, 2);
    EXPECT_EQ(vga().planeByte(2, 0xFFFF), 0xF0);
    EXPECT_EQ(vga().planeByte(2, 0x0000), 0x81);
}

TEST_F(VgaDisplayTest, MoveAreaMovesTheStartAddress) {
    display->moveArea(0, 1, 0, 0, 80, 59);
    EXPECT_EQ(display->startOffset, 640);
    EXPECT_EQ(vga().startAddress(), 640);
    display->moveArea(3, 0, 0, 2, 77, 58);
    EXPECT_EQ(vga().startAddress(), 640 + 3 - 1280 + 65536);
    EXPECT_EQ(machine.host.retraces, 2);
}

TEST_F(VgaDisplayTest, MoveInAShortWindowClearsTheStripsOutsideIt) {
    display->setWindowRows(10, 30);
    fillVideoMemory();
    // Contents up by one row: rows 8 and 9 above the window and the bottom row.
    display->moveArea(0, 1, 0, 0, 80, 29);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), screenOf([](int, int y) {
                                     const int row = y / 8;
                                     return row == 8 || row == 9 || row == 59 ? 0 : 15;
                                 })));
    EXPECT_EQ(kavin::shownPage, nullptr);

    // Contents down by two rows: the top two rows and rows 40 to 42 below the window.
    fillVideoMemory();
    display->moveArea(0, 0, 0, 2, 80, 28);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), screenOf([](int, int y) {
                                     const int row = y / 8;
                                     return row < 2 || (row >= 40 && row < 43) ? 0 : 15;
                                 })));

    // Sideways: one row above the window and the bottom row, or the top row and one
    // below the window.
    fillVideoMemory();
    display->moveArea(1, 0, 0, 0, 79, 30);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), screenOf([](int, int y) {
                                     const int row = y / 8;
                                     return row == 9 || row == 59 ? 0 : 15;
                                 })));
    fillVideoMemory();
    display->moveArea(0, 0, 1, 0, 79, 30);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), screenOf([](int, int y) {
                                     const int row = y / 8;
                                     return row == 0 || row == 40 ? 0 : 15;
                                 })));

    // Up and to the left at once: the row above the uncovered bottom strip takes a line
    // from beyond the old screen, so three rows are cleared there.
    fillVideoMemory();
    display->moveArea(1, 2, 0, 0, 79, 28);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), screenOf([](int, int y) {
                                     const int row = y / 8;
                                     return (row >= 7 && row < 10) || row >= 57 ? 0 : 15;
                                 })));
    // Down and to the right: the same for the row below the uncovered top strip.
    fillVideoMemory();
    display->moveArea(0, 0, 1, 2, 79, 28);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), screenOf([](int, int y) {
                                     const int row = y / 8;
                                     return row < 3 || (row >= 40 && row < 43) ? 0 : 15;
                                 })));
}

TEST_F(VgaDisplayTest, MoveOfABandAtTheTopKeepsItsFirstRow) {
    // A band of 59 rows starts at row 0; a sideways move to the right must not clear
    // the band's first row, which no strip draws again.
    display->setWindowRows(0, 59);
    fillVideoMemory();
    display->moveArea(0, 0, 1, 0, 79, 59);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(),
                                 screenOf([](int, int y) { return y / 8 == 59 ? 0 : 15; })));
}

TEST_F(VgaDisplayTest, MoveInANarrowWindowClearsItsMarginsOverTheWholeHeight) {
    display->setWindowColumns(10, 60);
    display->setWindowRows(4, 50);
    fillVideoMemory();
    display->moveArea(0, 3, 0, 0, 60, 47);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), screenOf([](int x, int y) {
                                     const int column = x / 8;
                                     const int row = y / 8;
                                     if (column < 10 || column >= 70) return 0;
                                     return row < 4 || row >= 57 ? 0 : 15;
                                 })));
}

TEST_F(VgaDisplayTest, LevelBarShowsTheValueAndDrawsOnlyTheChange) {
    fillVideoMemory();
    machine.host.scriptKeys(
        {kavin::key::Right, kavin::key::Left, kavin::key::Left, kavin::key::Enter});
    float value = 0.5f;
    EXPECT_FLOAT_EQ(display->adjustLevel(value, nullptr, 0.25f), 0.25f);
    // The bar ends at column trunc(70 x 0.25 + 5) = 22, inside the cleared area.
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), screenOf([](int x, int y) {
                                     const int column = x / 8;
                                     const int row = y / 8;
                                     const bool area =
                                         column >= 2 && column < 78 && row >= 36 && row < 58;
                                     if (!area) return 15;
                                     const bool bar =
                                         y >= 312 && y < 440 && column >= 5 && column < 22;
                                     return bar ? 15 : 0;
                                 })));
}

TEST_F(VgaDisplayTest, PageOfAnotherDepthDrawsNothingButIsShown) {
    auto page = makePage(noise(2 * 8 * 8, 1), 8, 8, 2);
    display->drawPage(page.get(), 1, 0, 0, 0, 0, 8, 1);
    EXPECT_EQ(kavin::shownPage, page.get());
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), screenOf([](int, int) { return 0; })));
    // A rectangle without width or height changes nothing at all.
    display->clearArea(0, 0, 1, 1);
    display->drawPage(page.get(), 1, 0, 0, 0, 0, 0, 5);
    EXPECT_EQ(kavin::shownPage, nullptr);
}

TEST_F(VgaDisplayTest, DrawingLeavesTheControllerForPlainWrites) {
    auto page = makePage(noise(4 * 40 * 64, 2), 40, 64, 4);
    display->drawPage(page.get(), 3, 1, 1, 0, 0, 30, 10);
    EXPECT_EQ(graphicsRegister(0x00), 0x00);  // set/reset
    EXPECT_EQ(graphicsRegister(0x01), 0x00);  // enable set/reset
    EXPECT_EQ(graphicsRegister(0x04), 0x00);  // read map select
    EXPECT_EQ(graphicsRegister(0x05), 0x00);  // write mode 0
    EXPECT_EQ(graphicsRegister(0x08), 0xFF);  // bit mask
}

TEST_F(VgaDisplayTest, RectanglesPastTheImageOrTheScreenStayInside) {
    // A page of 3 x 20 pixels' bytes drawn over far more than it holds: the rest is
    // paper, and the rectangle is cut at the screen's right edge instead of running
    // into the next line.
    for (const std::uint16_t depth : {1, 4}) {
        auto page = makePage(noise(3 * depth * 20, 3), 3, 20, depth);
        display->setWindowColumns(70, 10);
        fillVideoMemory();
        display->drawPage(page.get(), 2, 0, 0, 0, 0, 30, 60);
        Screen expected = test::referenceScreen(imageOf(*page), {2, 0, 0}, CellRect{70, 0, 10, 60},
                                                ColourScheme{}, CellRect{0, 0, 10, 60});
        const std::uint32_t untouched = test::schemeColour(ColourScheme{}, 15);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (i % Width < 560) expected[i] = untouched;
        }
        EXPECT_TRUE(test::sameScreen(test::currentScreen(), expected)) << depth << " bits";
        EXPECT_EQ(vga().planeByte(1, 480 * 80), 0xFF) << depth << " bits";
    }
}

TEST_F(VgaDisplayTest, TallPageAtHighZoomIsDrawnPastSixteenBits) {
    // 60,000 lines at zoom 20 are 150,000 magnified rows: the last scroll position, and
    // 8 x its row, outgrow 16 bits.
    for (const std::uint16_t depth : {1, 4}) {
        auto page =
            makePage(noise(static_cast<std::size_t>(4) * depth * 60000, 5), 4, 60000, depth, 20);
        EXPECT_EQ(page->maxScrollY, 65535);
        display->clearArea(0, 0, 80, 60);
        display->drawPage(page.get(), 20, 3, 65535, 0, 0, 77, 60);
        const Screen expected = test::referenceScreen(imageOf(*page), {20, 3, 65535}, CellRect{},
                                                      ColourScheme{}, CellRect{0, 0, 77, 60});
        EXPECT_TRUE(test::sameScreen(test::currentScreen(), expected)) << depth << " bits";
    }
}

// drawPage compared with the reference: depth, zoom, origin and window.
struct DrawCase {
    std::uint16_t bitsPerPixel;
    std::uint16_t zoom;
    int origin;  // index into Origins
    int window;  // index into Windows
};
void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.bitsPerPixel << " bit, zoom " << c.zoom << ", origin " << c.origin << ", window " << c.window; }

// Magnified cells at the window's corner: the first row's remainder and the skip of the
// first source byte differ between them at most zooms (8 x 4 mod 5 = 2, for one).
constexpr std::uint32_t Origins[][2] = {{0, 0}, {1, 4}, {7, 11}, {23, 37}};
const CellRect Windows[] = {{0, 0, 80, 60}, {13, 0, 50, 60}, {0, 9, 80, 37}, {21, 17, 9, 5}};

class DrawPageTest : public VgaDisplayTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawPageTest, MatchesTheReferenceRendering) {
    const DrawCase& c = GetParam();
    // Wide and tall enough for the largest rectangle at every origin and zoom.
    const std::uint16_t width8 = 90;
    const std::uint16_t height = 560;
    auto page = makePage(
        noise(static_cast<std::size_t>(width8) * c.bitsPerPixel * height, c.zoom * 31 + c.origin),
        width8, height, c.bitsPerPixel);
    const CellRect& window = Windows[c.window];
    display->setWindowColumns(static_cast<std::uint16_t>(window.left),
                              static_cast<std::uint16_t>(window.columns));
    display->setWindowRows(static_cast<std::uint16_t>(window.top),
                           static_cast<std::uint16_t>(window.rows));
    display->clearArea(0, 0, 80, 60);

    const test::View view{c.zoom, Origins[c.origin][0], Origins[c.origin][1]};
    // The whole window, then a rectangle inside it drawn over a cleared screen.
    const CellRect whole{0, 0, window.columns, window.rows};
    const CellRect part{3, 2, std::min(17, window.columns - 3), std::min(9, window.rows - 2)};
    for (const CellRect& drawn : {whole, part}) {
        display->clearArea(0, 0, 80, 60);
        display->drawPage(
            page.get(), c.zoom, static_cast<std::uint16_t>(view.originX),
            static_cast<std::uint16_t>(view.originY), static_cast<std::uint16_t>(drawn.left),
            static_cast<std::uint16_t>(drawn.top), static_cast<std::uint16_t>(drawn.columns),
            static_cast<std::uint16_t>(drawn.rows));
        EXPECT_EQ(kavin::shownPage, page.get());
        const Screen expected =
            test::referenceScreen(imageOf(*page), view, window, ColourScheme{}, drawn);
        EXPECT_TRUE(test::sameScreen(test::currentScreen(), expected))
            << "rectangle at " << drawn.left << "," << drawn.top;
    }
}

std::vector<DrawCase> drawCases() {
    std::vector<DrawCase> cases;
    for (const std::uint16_t depth : {1, 4}) {
        for (const std::uint16_t zoom : {1, 2, 3, 5, 8, 12, 20}) {
            for (int origin = 0; origin < 4; ++origin) {
                for (int window = 0; window < 4; ++window) {
                    cases.push_back({depth, zoom, origin, window});
                }
            }
        }
    }
    return cases;
}

std::string drawCaseName(const ::testing::TestParamInfo<DrawCase>& param) {
    const DrawCase& c = param.param;
    return std::to_string(c.bitsPerPixel) + "bit_zoom" + std::to_string(c.zoom) + "_origin" +
           std::to_string(c.origin) + "_window" + std::to_string(c.window);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawPageTest, ::testing::ValuesIn(drawCases()), drawCaseName);

TEST_F(VgaDisplayTest, ALineOffsetMovesThePictureByScanLinesInTheMovesOwnWrite) {
    auto page = makePage(noise(120 * 600, 5), 120, 600, 1, 2);
    page->refresh(false);
    // Set alone, the offset is shown when asked, waiting for one retrace.
    pc::biosTickCount();
    const int retraces = machine.host.retraces;
    display->setLineOffset(3);
    EXPECT_EQ(vga().startAddress(), 0);
    display->presentLineOffset();
    EXPECT_EQ(vga().startAddress(), 3 * 80);
    display->presentLineOffset();
    EXPECT_EQ(machine.host.retraces, retraces + 1) << "shown once";
    // With a move, its one write carries both.
    display->setLineOffset(12);
    display->moveArea(0, 1, 0, 0, 80, 59);
    EXPECT_EQ(vga().startAddress(), 640 + 7 * 80) << "at most 7 lines";
    display->presentLineOffset();
    EXPECT_EQ(machine.host.retraces, retraces + 2);
    // Drawing keeps it; what clears the screen for something new takes it away, or
    // shows the one set last when a move has not shown it yet.
    display->drawPage(page.get(), 2, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(vga().startAddress(), 640 + 7 * 80);
    display->clearArea(0, 0, 80, 60);
    EXPECT_EQ(vga().startAddress(), 640);
    display->setLineOffset(2);
    display->clearArea(0, 0, 80, 60);
    EXPECT_EQ(vga().startAddress(), 640 + 2 * 80);
    // Lines are cleared from the rows' start, down to the row below the screen.
    fillVideoMemory();
    display->clearLines(3, 5, 478, 490);
    EXPECT_EQ(vga().planeByte(0, 640 + 477 * 80 + 3), 0xFF);
    EXPECT_EQ(vga().planeByte(0, 640 + 478 * 80 + 3), 0x00);
    EXPECT_EQ(vga().planeByte(2, 640 + 487 * 80 + 4), 0x00);
    EXPECT_EQ(vga().planeByte(2, 640 + 487 * 80 + 5), 0xFF);
    EXPECT_EQ(vga().planeByte(2, 640 + 488 * 80 + 4), 0xFF);
}

TEST_F(VgaDisplayTest, PanningShowsThePictureMovedByPixelsUntilItIsDrawnOrMoved) {
    auto page = makePage(noise(120 * 600, 5), 120, 600, 1, 2);
    page->refresh(false);
    const Screen drawn = test::currentScreen();
    const auto panTo = [&](std::uint16_t pixels, int shown) {
        pc::biosTickCount();  // the program polls between its frames
        const int retraces = machine.host.retraces;
        display->setPanning(pixels);
        EXPECT_EQ(vga().pixelPanning(), shown);
        EXPECT_EQ(machine.host.retraces, retraces + 1) << "a panning of its own waits";
        EXPECT_TRUE(test::sameScreen(test::currentScreen(),
                                     test::pannedScreen(drawn, shown, test::currentScreen())));
    };
    panTo(3, 3);
    panTo(12, 7);  // at most 7 pixels

    // A move by whole columns, a drawing and a cleared area each put the picture back.
    display->moveArea(1, 0, 0, 0, 79, 60);
    EXPECT_EQ(vga().pixelPanning(), 0);
    display->moveArea(0, 0, 1, 0, 79, 60);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), drawn));
    panTo(5, 5);
    display->drawPage(page.get(), 2, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(vga().pixelPanning(), 0);
    panTo(5, 5);
    display->clearArea(0, 0, 1, 1);
    EXPECT_EQ(vga().pixelPanning(), 0);
}

// Scrolling through the page view: after every step, incremental or put off or full,
// the screen is exactly what a full redraw at the new position gives.
struct ScrollCase {
    std::uint16_t bitsPerPixel;
    std::uint16_t width8;
    std::uint16_t height;
    std::uint16_t zoom;
    float cutOut;
    const char* name;
};
void PrintTo(const ScrollCase& c, std::ostream* out) { *out << c.name; }

class ScrollTest : public VgaDisplayTest, public ::testing::WithParamInterface<ScrollCase> {
protected:
    // Moves the view by (dx, dy) within its limits and refreshes it.
    void scrollBy(PageView& page, int dx, int dy, bool allowDefer = false) {
        page.scrollX =
            static_cast<std::uint16_t>(std::clamp(page.scrollX + dx, 0, +page.maxScrollX));
        page.scrollY =
            static_cast<std::uint16_t>(std::clamp(page.scrollY + dy, 0, +page.maxScrollY));
        page.refresh(allowDefer);
    }
};

TEST_P(ScrollTest, EveryStepShowsWhatAFullRedrawWould) {
    const ScrollCase& c = GetParam();
    auto page = makePage(noise(static_cast<std::size_t>(c.width8) * c.bitsPerPixel * c.height, 7),
                         c.width8, c.height, c.bitsPerPixel, c.zoom);
    page->colours.foregroundBlue = 0.6f;  // the page's own colours are handed over
    page->colours.backgroundRed = 0.2f;
    if (c.cutOut < 1.0f) page->setCutOut(c.cutOut);
    page->scrollX = page->maxScrollX / 2;
    page->scrollY = page->maxScrollY / 2;
    page->refresh(false);
    ASSERT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*page)));

    const int steps[][2] = {{3, 0},  {0, 2},  {-1, -5}, {4, 3},  {-2, 1},   {1, -1},
                            {-3, 0}, {0, -1}, {80, 0},  {0, 60}, {-79, -7}, {2, 59}};
    for (const auto& step : steps) {
        scrollBy(*page, step[0], step[1]);
        ASSERT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*page)))
            << "after a step of " << step[0] << "," << step[1];
    }

    // Steps put off while a movement key waits are drawn together in one step.
    machine.host.pressKey(kavin::key::Down);
    scrollBy(*page, 1, 1, true);
    scrollBy(*page, -1, 2, true);
    kavin::waitKey();
    scrollBy(*page, 2, 1, true);
    EXPECT_EQ(page->deferredX, 0);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*page)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollTest,
    ::testing::Values(ScrollCase{1, 120, 1200, 3, 1.0f, "OneBitFullScreen"},
                      ScrollCase{1, 120, 1200, 3, 0.5f, "OneBitCutOut"},
                      // A band of 59 rows that begins at the screen's top row.
                      ScrollCase{1, 120, 1200, 3, 0.99f, "OneBitBandAtTheTop"},
                      // Narrower than the screen: margins at both sides, and an odd one.
                      ScrollCase{1, 25, 1200, 3, 1.0f, "OneBitNarrow"},
                      ScrollCase{1, 25, 1200, 3, 0.5f, "OneBitNarrowCutOut"},
                      // Shorter than the screen by an odd number of rows, scrolled sideways.
                      ScrollCase{1, 120, 152, 3, 1.0f, "OneBitShort"},
                      ScrollCase{4, 60, 600, 5, 1.0f, "FourBitFullScreen"},
                      ScrollCase{4, 60, 600, 5, 0.7f, "FourBitCutOut"},
                      ScrollCase{4, 9, 300, 7, 1.0f, "FourBitNarrow"},
                      ScrollCase{4, 40, 104, 3, 1.0f, "FourBitShort"}),
    [](const ::testing::TestParamInfo<ScrollCase>& param) { return param.param.name; });

}  // namespace
