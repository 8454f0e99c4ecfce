/*
 * Checks the way of a camera picture from grey values to a page. The first test works on still
 * pictures alone: ownGreyRange() finds the dark and light ends and spreadGreys() stretches the
 * greys between them. The others run a CameraSource over a fake camera, in the order the source
 * needs: switch on, poll until news of a frame, hold it, then acquire a page from it. Expected
 * pixels are computed with the same picture functions, so these tests check how the source joins
 * the steps.
 */
#include "acquisition/camera_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/acquired_page.h"
#include "picture/threshold.h"
#include "support/app_globals_guard.h"
#include "support/fake_camera.h"
#include "support/fake_host.h"
#include "ui/key_input.h"

namespace {

using kavin::CameraSource;

using test::FakeCamera;

TEST(CameraPictures, PrintAndPaperAreThePicturesOwnDarkAndLightGrey) {
    struct Case {
        const char* what;
        int print;
        int paper;
        int printShare;  // pixels in a hundred
        // A blank page gets a range 64 wide about its grey: 170 gives 138 to 202. About 250 it
        // would reach 282, so it is moved down whole to 191 to 255 and keeps its width.
        picture::GreyRange range;
    };
    const Case cases[] = {
        // A camera's grey paper and dark grey print, specks of black and glints of white aside.
        {"a page under a lamp", 60, 180, 20, {60, 180}},
        // Paper alone is not made print: its grey is widened about its middle.
        {"a blank page", 170, 170, 0, {138, 202}},
        {"a blank white page", 250, 250, 0, {191, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> grey;
        for (int i = 0; i < 100 * 100; ++i) grey.push_back(static_cast<std::uint8_t>(i % 100 < c.printShare ? c.print : c.paper));
        // Half a percent of specks and glints.
        for (int i = 0; i < 50; ++i) grey[static_cast<std::size_t>(i * 197)] = i % 2 ? 0 : 255;
        const picture::Picture picture = FakeCamera::greyPicture(grey, 100, 100);
        const picture::GreyRange range = picture::ownGreyRange(picture);
        EXPECT_EQ(range.dark, c.range.dark);
        EXPECT_EQ(range.light, c.range.light);
        std::vector<std::uint8_t> spread(grey.size());
        picture::spreadGreys(picture, range, spread.data(), 100);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            // At or beyond the ends of the range the result is exact; greys between them are
            // marked -1 and not compared. On the blank pages that leaves out the paper itself.
            const int expected = grey[i] <= range.dark ? 0 : grey[i] >= range.light ? 255 : -1;
            if (expected >= 0) {
                EXPECT_EQ(spread[i], expected) << i;
            }
        }
    }
}

class CameraSourceTest : public ::testing::Test {
protected:
    // The machine keeps a pointer to the camera, so the camera is declared first and outlives it.
    // These tests queue no keys while they poll for one, so spent input must not end the run.
    CameraSourceTest() : machine({}, nullptr, &camera) { machine.host.shutdownWhenInputSpent = false; }

    // Waits as the main loop does until the card tells of a frame.
    void waitForFrame(CameraSource& source) {
        // Gives up quietly after 100 polls; the caller's assertion on holdFrame() then reports
        // that no frame came.
        for (int polls = 0; polls < 100 && source.news() != CameraSource::News::Frame; ++polls) kavin::peekKey();
    }

    FakeCamera camera{96, 40};
    test::TestMachine machine;
    test::AppGlobalsGuard globals;
};

TEST_F(CameraSourceTest, TheHeldFrameIsSpreadAndFreezesIntoAnUncutPageOfItsSize) {
    EXPECT_TRUE(CameraSource::cardFitted());
    CameraSource source;
    ASSERT_TRUE(source.switchOn());
    waitForFrame(source);
    picture::Picture frame;
    ASSERT_TRUE(source.holdFrame(frame));
    EXPECT_EQ(source.heldNumber(), 1);
    EXPECT_EQ(source.lineWidth(), 12);
    EXPECT_EQ(source.lineCount(), 40);

    // The same frame made anew, number 1 as held, to work out the expected greys independently of
    // the source.
    pc::CameraFrame given = FakeCamera::frame(96, 40, 1);
    const picture::Picture raw = FakeCamera::greyPicture(given.grey, 96, 40);
    std::vector<std::uint8_t> spread(given.grey.size());
    picture::spreadGreys(raw, picture::ownGreyRange(raw), spread.data(), 96);
    EXPECT_EQ(std::vector<std::uint8_t>(frame.pixels, frame.pixels + spread.size()), spread);

    // Both pages come from the one held frame, so acquiring must not use it up.
    for (const bool greys : {false, true}) {
        SCOPED_TRACE(greys ? "greys" : "print");
        source.greys = greys;
        kavin::DocumentTemplate cutting;
        // A template that asks for cutting. The page must still be 12 bytes by 40 lines, the whole
        // 96 by 40 frame.
        cutting.cropX = 1;
        cutting.pageWidth = 0.5f;
        std::unique_ptr<kavin::PageView> page(source.acquire(cutting));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(dynamic_cast<kavin::AcquiredPageView*>(page.get()), nullptr);
        kavin::PagePreparation how;
        how.shades = greys ? kavin::PictureShades::Greys : kavin::PictureShades::Print;
        // 16 MiB, far above the 12 * 4 * 40 = 1920 bytes of the page in greys, so the limit plays
        // no part in the expected size.
        how.byteLimit = 1 << 24;
        kavin::PreparedPage expected;
        ASSERT_EQ(kavin::preparePicture(FakeCamera::greyPicture(spread, 96, 40), how, expected), picture::Outcome::Done);
        EXPECT_EQ(page->width8, 12);
        EXPECT_EQ(page->height, 40);
        EXPECT_EQ(page->bitsPerPixel, greys ? 4 : 1);
        EXPECT_EQ(std::vector<std::uint8_t>(page->pixels, page->pixels + expected.pixels.size()), expected.pixels);
    }
    source.switchOff();
    EXPECT_FALSE(camera.running);
}

TEST_F(CameraSourceTest, NoFrameGivesNoPageAndAFailureIsNews) {
    CameraSource source;
    EXPECT_EQ(source.acquire(kavin::DocumentTemplate{}), nullptr);
    camera.refuseStart = "busy";
    EXPECT_FALSE(source.switchOn());
    // The same source must be able to start after a refusal, so it is not made anew.
    camera.refuseStart.clear();
    ASSERT_TRUE(source.switchOn());
    camera.fail("unplugged");
    // The failure is looked for only after a poll for keys, as with frames in waitForFrame().
    kavin::peekKey();
    EXPECT_EQ(source.news(), CameraSource::News::Failed);
}

}  // namespace
