#include "document/page_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/memory.h"
#include "pc/memory_calls.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_display.h"
#include "ui/key_input.h"

namespace {

using kavin::PageView;
using Calls = std::vector<std::string>;

class PageViewTest : public ::testing::Test {
protected:
    PageViewTest() { kavin::AppGlobals.display = &display; }
    ~PageViewTest() override { kavin::activeColours = nullptr; }

    // A page without an image: the recording display reads none.
    static std::unique_ptr<PageView> page(std::uint16_t width8, std::uint16_t height,
                                          std::uint16_t zoom) {
        return std::make_unique<PageView>(nullptr, width8, height, zoom, 1);
    }

    // Refreshes the page once so that it is on the screen, and forgets the calls.
    void show(PageView& view) {
        view.refresh(false);
        display.calls.clear();
        display.schemes.clear();
    }

    test::TestMachine machine;
    test::RecordingDisplay display;
    test::AppGlobalsGuard globals;  // last, so that it is put back before the display goes
};

struct GeometryCase {
    std::uint16_t width8, height, zoom;
    std::uint16_t marginX, marginY, maxScrollX, maxScrollY;
};
void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.width8 << " x " << c.height << " at zoom " << c.zoom; }

class PageGeometry : public PageViewTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(PageGeometry, MarginsAndScrollLimits) {
    const GeometryCase& c = GetParam();
    auto view = page(c.width8, c.height, c.zoom);
    EXPECT_EQ(view->marginX, c.marginX);
    EXPECT_EQ(view->marginY, c.marginY);
    EXPECT_EQ(view->maxScrollX, c.maxScrollX);
    EXPECT_EQ(view->maxScrollY, c.maxScrollY);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageGeometry,
    ::testing::Values(
        // Larger than the screen in both directions: no margins.
        GeometryCase{100, 2000, 4, 0, 0, 320, 940},
        // Smaller: centred, half the free cells rounded down, and no scrolling sideways.
        // The window height divides before it multiplies ((100 / 8) x 3 = 36 rows), the
        // scroll limit after (300 / 8 = 37 rows): one row of scrolling is left.
        GeometryCase{5, 100, 3, 32, 12, 0, 1}, GeometryCase{7, 7, 1, 36, 30, 0, 0},
        // An image whose magnified size outgrows 16 bits stops at the largest position
        // instead of wrapping round.
        GeometryCase{5000, 60000, 20, 0, 0, 65535, 65535}));

TEST_F(PageViewTest, ZoomOutsideItsRangeIsHeldAtTheLimits) {
    auto view = page(10, 100, 0);
    EXPECT_EQ(view->zoom, 1);
    view->setZoom(25);
    EXPECT_EQ(view->zoom, kavin::MaxZoom);
}

TEST_F(PageViewTest, ZoomScalesTheScrollPositionAndClampsIt) {
    auto view = page(100, 2000, 4);
    view->scrollX = 101;
    view->scrollY = 901;
    view->setZoom(2);
    EXPECT_EQ(view->scrollX, 50);   // 101 x 2 / 4, rounded down
    EXPECT_EQ(view->scrollY, 440);  // 450, held at the new limit 500 - 60
    view->setZoom(3);
    EXPECT_EQ(view->scrollX, 75);
    EXPECT_EQ(view->scrollY, 660);
    EXPECT_EQ(view->dirty & kavin::DirtyGeometry, kavin::DirtyGeometry);
}

TEST_F(PageViewTest, ZoomKeepsTheCutOutShowingTheSameImageLines) {
    auto view = page(100, 2000, 2);
    view->setCutOut(0.5f);
    view->dirty = 0;
    view->setZoom(3);
    EXPECT_FLOAT_EQ(view->cutOut, 0.75f);
    EXPECT_EQ(view->dirty, kavin::DirtyGeometry | kavin::DirtyCutOut);
    view->setZoom(5);
    EXPECT_FLOAT_EQ(view->cutOut, 1.0f);
}

TEST_F(PageViewTest, FirstRefreshClearsSetsColoursWindowAndDrawsAll) {
    auto view = page(5, 100, 3);  // 15 x 36 cells, centred
    view->colours.foregroundRed = 0.5f;
    view->refresh(false);
    EXPECT_EQ(display.calls, (Calls{"setColours", "clearArea(0,0,80,60)", "clearArea(0,0,80,12)",
                                    "clearArea(0,48,80,60)", "drawPage(3,0,0,0,0,15,36)"}));
    // The colour record is packed: its reals are read by value, never bound by reference.
    const float handedRed = display.schemes.at(0).foregroundRed;
    EXPECT_FLOAT_EQ(handedRed, 0.5f);
    EXPECT_EQ(kavin::windowLeft, 32);
    EXPECT_EQ(kavin::windowColumns, 16);
    EXPECT_EQ(kavin::windowTop, 12);
    EXPECT_EQ(kavin::windowRows, 36);
    EXPECT_EQ(kavin::shownPage, view.get());
    EXPECT_EQ(view->dirty, 0);
}

TEST_F(PageViewTest, RefreshAfterAnotherPageRedrawsEverything) {
    auto view = page(100, 2000, 4);
    auto other = page(100, 2000, 4);
    show(*view);
    show(*other);
    view->refresh(true);
    EXPECT_EQ(display.calls,
              (Calls{"setColours", "clearArea(0,0,80,60)", "drawPage(4,0,0,0,0,80,60)"}));
    // Unchanged and still shown: nothing is moved, and the strips are empty.
    display.calls.clear();
    view->refresh(false);
    EXPECT_EQ(display.calls, (Calls{"drawPage(4,0,0,0,0,0,60)", "drawPage(4,0,0,0,0,80,0)"}));
}

TEST_F(PageViewTest, CutOutIsABandCentredOnTheScreen) {
    auto view = page(100, 2000, 4);
    view->setCutOut(0.5f);
    view->refresh(false);
    EXPECT_EQ(kavin::windowTop, 15);
    EXPECT_EQ(kavin::windowRows, 30);
    EXPECT_EQ(display.callsOf("clearArea"),
              (Calls{"clearArea(0,0,80,60)", "clearArea(0,0,80,15)", "clearArea(0,45,80,60)"}));
    EXPECT_EQ(display.callsOf("drawPage"), (Calls{"drawPage(4,0,0,0,0,80,30)"}));
}

TEST_F(PageViewTest, CutOutOfAShortPictureIsNarrowedByItsMargins) {
    auto view = page(100, 320, 1);  // 40 rows: margins of 10
    view->setCutOut(0.5f);
    view->refresh(false);
    EXPECT_EQ(kavin::windowTop, 25);
    EXPECT_EQ(kavin::windowRows, 10);

    // A band thinner than both margins together would keep no rows once they are taken
    // off: it shows the picture's rows within the band instead, never an empty screen.
    struct Band {
        float cutOut;
        std::uint16_t height;  // of the picture, in lines
        std::uint16_t top, rows;
    };
    for (const Band band : {Band{0.3f, 320, 21, 18},      // band of 18 inside 40 rows
                            Band{1.0f / 3, 320, 20, 20},  // band of 20 = both margins
                            Band{0.5f, 80, 25, 10},       // the 10 rows inside a band of 30
                            Band{0.1f, 16, 29, 2}}) {     // a picture of two rows
        view = page(100, band.height, 1);
        view->setCutOut(band.cutOut);
        display.calls.clear();
        view->refresh(false);
        EXPECT_EQ(kavin::windowTop, band.top) << band.cutOut << " of " << band.height;
        EXPECT_EQ(kavin::windowRows, band.rows) << band.cutOut << " of " << band.height;
        EXPECT_EQ(display.callsOf("drawPage"),
                  (Calls{"drawPage(1,0,0,0,0,80," + std::to_string(band.rows) + ")"}));
    }
}

TEST_F(PageViewTest, ScrollIsMovedAndTheUncoveredStripsDrawn) {
    auto view = page(100, 2000, 4);
    view->scrollX = 10;
    view->scrollY = 10;
    show(*view);

    // Right and down: the strip on the right over the full height, then the bottom rows
    // left of it.
    view->scrollX = 13;
    view->scrollY = 12;
    view->refresh(false);
    EXPECT_EQ(display.calls, (Calls{"moveArea(3,2,0,0,77,58)", "drawPage(4,13,12,77,0,3,60)",
                                    "drawPage(4,13,12,0,58,77,2)"}));
    EXPECT_EQ(view->shownX, 13);
    EXPECT_EQ(view->shownY, 12);

    // Left and up: the strip on the left, then the top rows right of it.
    display.calls.clear();
    view->scrollX = 9;
    view->scrollY = 7;
    view->refresh(false);
    EXPECT_EQ(display.calls, (Calls{"moveArea(0,0,4,5,76,55)", "drawPage(4,9,7,0,0,4,60)",
                                    "drawPage(4,9,7,4,0,76,5)"}));
}

TEST_F(PageViewTest, ScrollOfTheWholeShownSizeIsDrawnInFull) {
    auto view = page(100, 2000, 4);
    show(*view);
    view->scrollX = 80;
    view->refresh(false);
    EXPECT_EQ(display.calls, (Calls{"drawPage(4,80,0,0,0,80,60)"}));

    display.calls.clear();
    view->scrollX = 79;
    view->scrollY = 60;
    view->refresh(false);
    EXPECT_EQ(display.calls, (Calls{"drawPage(4,79,60,0,0,80,60)"}));
}

TEST_F(PageViewTest, DrawingIsPutOffWhileMovementKeysWait) {
    auto view = page(100, 2000, 4);
    show(*view);
    machine.host.pressKey(kavin::key::Down);

    view->scrollY = 2;
    view->refresh(true);
    EXPECT_TRUE(display.calls.empty());
    EXPECT_EQ(view->deferredY, -2);
    EXPECT_EQ(view->shownY, 0);

    // The sums grow by the whole distance not yet drawn, each time it is put off.
    view->scrollY = 4;
    view->refresh(true);
    EXPECT_EQ(view->deferredY, -6);
    view->scrollY = 5;
    view->refresh(true);
    EXPECT_EQ(view->deferredY, -11);
    EXPECT_TRUE(display.calls.empty());

    // At the limit the screen is drawn although the key still waits: the whole move in
    // one step, and only this path clears the sums.
    view->scrollY = 6;
    view->refresh(true);
    EXPECT_EQ(display.calls, (Calls{"moveArea(0,6,0,0,80,54)", "drawPage(4,0,6,0,0,0,60)",
                                    "drawPage(4,0,6,0,54,80,6)"}));
    EXPECT_EQ(view->deferredY, 0);
}

// A step is put off only while the sums put off so far stay below 2 columns and 8 rows.
TEST_F(PageViewTest, DrawingIsPutOffOnlyBelowTheLimits) {
    struct Case {
        std::int16_t deferredX, deferredY;
        bool putOff;
    };
    for (const Case& c : {Case{1, 0, true}, Case{-1, 7, true}, Case{0, -7, true}, Case{2, 0, false},
                          Case{-2, 0, false}, Case{0, 8, false}, Case{1, -8, false}}) {
        SCOPED_TRACE(testing::Message() << "sums " << c.deferredX << ", " << c.deferredY);
        auto view = page(100, 2000, 4);
        view->scrollY = 10;
        show(*view);
        view->deferredX = c.deferredX;
        view->deferredY = c.deferredY;
        machine.host.pressKey(kavin::key::Down);
        view->scrollY = 11;
        view->refresh(true);
        if (c.putOff) {
            EXPECT_TRUE(display.calls.empty());
            EXPECT_EQ(view->deferredX, c.deferredX);
            EXPECT_EQ(view->deferredY, c.deferredY - 1);
        } else {
            EXPECT_EQ(display.callsOf("moveArea"), (Calls{"moveArea(0,1,0,0,80,59)"}));
            EXPECT_EQ(view->deferredY, 0);
        }
        kavin::waitKey();
    }
}

TEST_F(PageViewTest, PutOffDrawingIsDoneAtTheNextRefreshWithoutKeys) {
    auto view = page(100, 2000, 4);
    show(*view);
    machine.host.pressKey(kavin::key::Right);
    view->scrollX = 1;
    view->refresh(true);
    EXPECT_TRUE(display.calls.empty());

    kavin::waitKey();
    view->scrollX = 2;
    view->scrollY = 3;
    view->refresh(true);
    EXPECT_EQ(display.calls, (Calls{"moveArea(2,3,0,0,78,57)", "drawPage(4,2,3,78,0,2,60)",
                                    "drawPage(4,2,3,0,57,78,3)"}));
    // Without allowDefer a waiting key changes nothing.
    display.calls.clear();
    machine.host.pressKey(kavin::key::Right);
    view->scrollX = 3;
    view->refresh(false);
    EXPECT_EQ(display.callsOf("moveArea"), (Calls{"moveArea(1,0,0,0,79,60)"}));
}

TEST_F(PageViewTest, ImageRegionIsDrawnWhereTheViewShowsIt) {
    auto view = page(100, 2000, 3);
    view->scrollX = 10;
    view->scrollY = 20;
    // Column 5 is magnified column 15, line 50 magnified row 18: above the shown part,
    // so the region starts at the window's top.
    view->showImageRegion(5, 50, 4, 20);
    EXPECT_EQ(display.calls, (Calls{"drawPage(3,10,20,5,0,12,9)"}));

    // Past the right edge of the window nothing is left to draw.
    display.calls.clear();
    view->showImageRegion(40, 200, 4, 8);
    EXPECT_EQ(display.calls, (Calls{"drawPage(3,10,20,80,55,0,3)"}));
}

TEST_F(PageViewTest, DestroyingThePageReleasesItsImageAndTheScreen) {
    const std::size_t before = pc::farFreeBytes();
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(10 * 100));
    ASSERT_NE(pixels, nullptr);
    auto view = std::make_unique<PageView>(pixels, 10, 100, 1, 1);
    show(*view);
    EXPECT_EQ(kavin::shownPage, view.get());
    view.reset();
    EXPECT_EQ(kavin::shownPage, nullptr);
    EXPECT_EQ(pc::farFreeBytes(), before);
}

TEST_F(PageViewTest, ReplacingTheImageReleasesTheOldOneAndResetsTheView) {
    const std::size_t before = pc::farFreeBytes();
    auto view =
        std::make_unique<PageView>(static_cast<std::uint8_t*>(pc::farAlloc(1000)), 10, 100, 4, 1);
    view->scrollY = 5;
    view->textRight = 7;
    view->replacePixels(static_cast<std::uint8_t*>(pc::farAlloc(200)), 2, 100, 1);
    EXPECT_EQ(view->zoom, 1);
    EXPECT_EQ(view->scrollY, 0);
    EXPECT_EQ(view->dirty, kavin::DirtyAll);
    EXPECT_EQ(view->textRight, 7);  // the text area stays
    view.reset();
    EXPECT_EQ(pc::farFreeBytes(), before);
}

TEST_F(PageViewTest, WithoutSettingsThePageIsBlackOnWhite) {
    auto view = page(10, 100, 1);
    const std::uint16_t mode = view->colours.mode;
    const float foregroundRed = view->colours.foregroundRed;
    const float backgroundBlue = view->colours.backgroundBlue;
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(foregroundRed, 0.0f);
    EXPECT_EQ(backgroundBlue, 1.0f);
    EXPECT_TRUE(view->valid);
    EXPECT_EQ(view->textRight, 10);
    EXPECT_EQ(view->textBottom, 100);
}

TEST_F(PageViewTest, ActiveColoursAreHandedToTheDisplay) {
    kavin::ColourScheme scheme;
    scheme.backgroundGreen = 0.25f;
    kavin::reapplyActiveColours();  // none active: nothing happens
    EXPECT_TRUE(display.calls.empty());
    kavin::activeColours = &scheme;
    kavin::reapplyActiveColours();
    ASSERT_EQ(display.schemes.size(), 1u);
    const float handedGreen = display.schemes[0].backgroundGreen;
    EXPECT_EQ(handedGreen, 0.25f);
}

}  // namespace
