#include "document/camera_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "acquisition/camera_source.h"
#include "acquisition/picture_source.h"
#include "display/display.h"
#include "display/vga_display.h"
#include "picture/threshold.h"
#include "support/app_globals_guard.h"
#include "support/fake_camera.h"
#include "support/fake_host.h"
#include "support/reference_rendering.h"
#include "ui/key_input.h"

namespace {

using kavin::CameraView;

// A frame of the fake camera seen as the program sees the card's frame memory.
struct Frame {
    Frame(int width, int height, std::uint64_t number)
        : made(test::FakeCamera::frame(width, height, number)),
          picture(test::FakeCamera::greyPicture(made.grey, width, height)) {}
    pc::CameraFrame made;
    picture::Picture picture;
};

// The whole frame thresholded or in greys, as the page of a picture is written.
kavin::PreparedPage wholeFrame(const Frame& frame, CameraView::Shades shades) {
    kavin::PreparedPage page;
    page.width8 = static_cast<std::uint16_t>((frame.picture.width + 7) / 8);
    page.lines = static_cast<std::uint16_t>(frame.picture.height);
    page.bitsPerPixel = shades == CameraView::Shades::Greys ? 4 : 1;
    const std::size_t stride = static_cast<std::size_t>(page.width8) * page.bitsPerPixel;
    page.pixels.assign(stride * page.lines, 0);
    if (shades == CameraView::Shades::Greys) {
        picture::writeGreyLevels(frame.picture, page.pixels.data(), stride);
    } else {
        picture::writeBlackAndWhite(frame.picture, kavin::CameraSource::FrameResolution, page.pixels.data(), stride);
    }
    return page;
}

class CameraViewTest : public ::testing::Test {
protected:
    CameraViewTest() : display(std::make_unique<kavin::VgaDisplay>()) {
        kavin::AppGlobals.display = display.get();
        machine.host.shutdownWhenInputSpent = false;
    }
    ~CameraViewTest() override { kavin::activeColours = nullptr; }

    std::unique_ptr<CameraView> view(int width, int height, CameraView::Shades shades) {
        auto made = std::make_unique<CameraView>(width, height, kavin::CameraSource::FrameResolution, shades,
                                                 kavin::DocumentTemplate{});
        EXPECT_TRUE(made->valid);
        return made;
    }

    // What the screen must show of the whole frame's page at the view's zoom and place.
    static test::Screen expected(const CameraView& live, const kavin::PreparedPage& page) {
        const test::PageImage image{page.pixels.data(), page.width8, page.lines, page.bitsPerPixel};
        return test::referenceScreen(image, test::View{live.zoom, live.scrollX, live.scrollY}, test::currentWindow(),
                                     live.colours);
    }

    test::TestMachine machine;
    std::unique_ptr<kavin::VgaDisplay> display;
    test::AppGlobalsGuard globals;  // last, so that it is put back before the display goes
};

struct DrawingCase {
    CameraView::Shades shades;
    std::uint16_t zoom;
    std::uint16_t scrollX;
    std::uint16_t scrollY;
};

class CameraViewDrawing : public CameraViewTest, public ::testing::WithParamInterface<DrawingCase> {};

// Each frame is thresholded only where it is drawn, widened by the threshold's reach: the
// screen must still show exactly what the whole frame thresholded shows, after a new frame
// and after a scroll that draws only the strips it uncovers.
TEST_P(CameraViewDrawing, ShowsEachFrameAsItsWholePageWouldBeShown) {
    const DrawingCase& c = GetParam();
    // Neither side a multiple of 8, and larger than the screen at every zoom.
    const int width = 699;
    const int height = 517;
    auto live = view(width, height, c.shades);
    live->setZoom(c.zoom);
    live->scrollX = std::min(c.scrollX, live->maxScrollX);
    live->scrollY = std::min(c.scrollY, live->maxScrollY);

    const Frame first(width, height, 1);
    live->showFrame(first.picture);
    live->refresh(false);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), expected(*live, wholeFrame(first, c.shades))));

    const Frame second(width, height, 2);
    live->showFrame(second.picture);
    const test::Screen shown = test::currentScreen();
    EXPECT_TRUE(test::sameScreen(shown, expected(*live, wholeFrame(second, c.shades))));

    for (const std::uint16_t move : {kavin::key::Right, kavin::key::Down, kavin::key::Left}) {
        ASSERT_TRUE(live->handleCommand(move));
        EXPECT_TRUE(test::sameScreen(test::currentScreen(), expected(*live, wholeFrame(second, c.shades))));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraViewDrawing,
                         ::testing::Values(DrawingCase{CameraView::Shades::Print, 1, 3, 5},
                                           DrawingCase{CameraView::Shades::Print, 3, 17, 40},
                                           DrawingCase{CameraView::Shades::Print, 20, 555, 901},
                                           DrawingCase{CameraView::Shades::Greys, 1, 0, 0},
                                           DrawingCase{CameraView::Shades::Greys, 7, 101, 33}));

TEST_F(CameraViewTest, TheShadesChangeAndTheViewStaysWhereItWas) {
    auto live = view(800, 600, CameraView::Shades::Print);
    live->setZoom(4);
    live->scrollX = 50;
    live->scrollY = 70;
    live->setCutOut(0.3f);
    const Frame frame(800, 600, 5);
    live->showFrame(frame.picture);
    live->refresh(false);

    ASSERT_TRUE(live->setShades(CameraView::Shades::Greys));
    EXPECT_EQ(live->bitsPerPixel, 4);
    EXPECT_EQ(live->zoom, 4);
    EXPECT_EQ(live->scrollX, 50);
    EXPECT_EQ(live->scrollY, 70);
    EXPECT_FLOAT_EQ(live->cutOut, 0.3f);
    live->refresh(false);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), expected(*live, wholeFrame(frame, CameraView::Shades::Greys))));
}

TEST_F(CameraViewTest, AFrameOfAnotherSizeMakesTheViewAnew) {
    auto live = view(640, 480, CameraView::Shades::Print);
    live->setZoom(2);
    live->refresh(false);
    const Frame larger(1280, 720, 3);
    ASSERT_TRUE(live->showFrame(larger.picture));
    EXPECT_EQ(live->width8, 160);
    EXPECT_EQ(live->height, 720);
    EXPECT_EQ(live->zoom, 2);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), expected(*live, wholeFrame(larger, CameraView::Shades::Print))));
}

}  // namespace
