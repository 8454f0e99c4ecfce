// The document camera in the whole program, on a fake host whose virtual clock steps the
// camera: F7 and the main menu's "Kamera", the live view following the frames, Ins and
// the keys that need a still picture freezing the frame into the history, F7 back to the
// history, and what the user is told when there is no camera or it gives no pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/picture_source.h"
#include "pc/io.h"
#include "picture/threshold.h"
#include "app/application.h"
#include "document/acquired_page.h"
#include "document/camera_view.h"
#include "document/reflow_view.h"
#include "support/fake_camera.h"
#include "support/program_fixture.h"
#include "support/reference_rendering.h"
#include "ui/key_input.h"

namespace {

using kavin::AppGlobals;
using Keys = std::vector<std::uint16_t>;
namespace key = kavin::key;

constexpr std::uint16_t Space = 0x3920;
constexpr std::uint16_t LetterA = 0x1E61;
constexpr std::uint16_t LetterG = 0x2267;
constexpr std::uint16_t LetterP = 0x1970;
constexpr std::uint16_t Digit3 = 0x0433;
constexpr std::uint16_t F12 = 0x8600;  // a key that nobody takes: time passes
const Keys Quit = {key::Esc, LetterA};
constexpr int Width = 640;
constexpr int Height = 480;

Keys keys(std::initializer_list<Keys> pieces) {
    Keys joined;
    for (const Keys& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    return joined;
}

bool says(const std::string& spoken, const std::string& text) { return spoken.find(text) != std::string::npos; }

kavin::Application& application() { return *AppGlobals.application; }
kavin::PageView* document() { return application().document.get(); }
kavin::CameraView* liveView() { return dynamic_cast<kavin::CameraView*>(document()); }

// The page that freezing frame `number` of the fake camera must give: its grey spread
// from its own print to its own paper, in print or in greys.
kavin::PreparedPage frozen(std::uint64_t number, bool greys = false) {
    const pc::CameraFrame frame = test::FakeCamera::frame(Width, Height, number);
    picture::Picture grey = test::FakeCamera::greyPicture(frame.grey, Width, Height);
    std::vector<std::uint8_t> spread(frame.grey.size());
    picture::spreadGreys(grey, picture::ownGreyRange(grey), spread.data(), Width);
    grey.pixels = spread.data();
    kavin::PagePreparation how;
    how.shades = greys ? kavin::PictureShades::Greys : kavin::PictureShades::Print;
    how.byteLimit = 1 << 26;
    kavin::PreparedPage page;
    EXPECT_EQ(kavin::preparePicture(grey, how, page), picture::Outcome::Done);
    return page;
}

std::uint16_t heldFrame() {
    return static_cast<std::uint16_t>(pc::inByte(0x301) | pc::inByte(0x302) << 8);
}

std::vector<std::uint8_t> pixelsOf(const kavin::PageView& page) {
    const std::size_t bytes = static_cast<std::size_t>(page.width8) * page.bitsPerPixel * page.height;
    return {page.pixels, page.pixels + bytes};
}

class LiveCamera : public ::testing::Test {
protected:
    LiveCamera() { program.camera = &camera; }

    // Runs the keys; before each, `look` sees the program as the user does then.
    int run(const Keys& keys, std::function<void(std::size_t index)> look = {}) {
        std::size_t index = 0;
        program.beforeKey = [&](std::uint16_t) {
            if (look) look(index);
            ++index;
        };
        return program.run(keys);
    }

    test::FakeCamera camera{Width, Height};
    test::ProgramFixture program;
};

TEST_F(LiveCamera, TheLiveViewFollowsTheFramesAndInsFreezesTheOneOnTheScreen) {
    std::vector<test::Screen> screens;
    std::uint64_t frozenFrame = 0;
    const Keys script = keys({{key::F7, Digit3}, Keys(8, F12), {key::Ins}, Keys(8, F12), {key::F7, key::F7}, Quit});
    EXPECT_EQ(run(script,
                  [&](std::size_t index) {
                      screens.push_back(test::currentScreen());
                      // The frame on the screen: the one the card holds.
                      if (index == 10 && liveView()->zoom == 3) frozenFrame = heldFrame();
                      if (index == 1) {
                          // F7 has made the camera's picture the document, the whole frame in sight.
                          ASSERT_NE(liveView(), nullptr);
                          EXPECT_TRUE(camera.running);
                          EXPECT_EQ(application().historyCount, 0);
                      }
                      if (index == 12) {
                          // Ins made the frame on the screen the history's first page, shown
                          // where the live view showed it, and put the camera out.
                          ASSERT_EQ(liveView(), nullptr);
                          auto* page = dynamic_cast<kavin::AcquiredPageView*>(document());
                          ASSERT_NE(page, nullptr);
                          EXPECT_EQ(application().historyCount, 1);
                          EXPECT_EQ(page->zoom, 3);
                          EXPECT_EQ(pixelsOf(*page), frozen(frozenFrame).pixels);
                          EXPECT_FALSE(camera.running);
                      }
                      if (index == 20) {
                          // F7 again: the live view as it was left.
                          ASSERT_NE(liveView(), nullptr);
                          EXPECT_EQ(liveView()->zoom, 3);
                          EXPECT_TRUE(camera.running);
                      }
                      if (index == 21) {
                          // And once more: the frozen page of the history.
                          ASSERT_NE(document(), nullptr);
                          EXPECT_EQ(liveView(), nullptr);
                          EXPECT_EQ(pixelsOf(*document()), frozen(frozenFrame).pixels);
                          EXPECT_FALSE(camera.running);
                      }
                  }),
              0);
    ASSERT_GE(screens.size(), 20u);
    ASSERT_GT(frozenFrame, 1u);
    // Live, the picture moves as time passes; frozen, it stays.
    EXPECT_NE(screens[2], screens[10]);
    EXPECT_EQ(screens[12], screens[19]);
}

TEST_F(LiveCamera, TheMainMenuOffersTheCameraAfterItsLastItem) {
    // Up from the first item goes round to the last.
    EXPECT_EQ(run(keys({{Space, key::Up, key::Enter, F12}, Quit}),
                  [&](std::size_t index) {
                      if (index == 3) {
                          EXPECT_NE(liveView(), nullptr);
                      }
                  }),
              0);
    EXPECT_TRUE(says(program.spoken(), "Kamera"));

    // Without a camera the menu ends with "Konec", which quits.
    program.camera = nullptr;
    EXPECT_EQ(run({Space, key::Up, key::Enter, LetterA}), 0);
    EXPECT_FALSE(says(program.spoken(), "Kamera"));
    EXPECT_TRUE(says(program.spoken(), "Opravdu skončit"));
}

TEST_F(LiveCamera, WithoutACameraOrWithoutPicturesTheUserIsToldAndTheDocumentStays) {
    program.camera = nullptr;
    EXPECT_EQ(run(keys({{key::F7, key::Enter}, Quit})), 0);
    EXPECT_TRUE(says(program.spoken(), "CHYBA : Kamera není připojena, zkontrolujte její připojení."));

    program.camera = &camera;
    camera.refuseStart = "busy";
    EXPECT_EQ(run(keys({{key::F7, key::Enter, F12}, Quit}),
                  [&](std::size_t index) {
                      if (index == 2) {
                          EXPECT_EQ(liveView(), nullptr);
                      }
                  }),
              0);
    EXPECT_TRUE(says(program.spoken(), "CHYBA : Kamera nedává obraz."));

    // A camera that breaks off while it is shown: the message, then the history's page.
    camera.refuseStart.clear();
    EXPECT_EQ(run(keys({{key::F7, key::Ins, key::F7, F12, F12, F12}, Quit}),
                  [&](std::size_t index) {
                      if (index == 3) camera.fail("gone");
                      if (index == 5) {
                          EXPECT_EQ(liveView(), nullptr);
                          EXPECT_EQ(application().historyCount, 1);
                          ASSERT_NE(document(), nullptr);
                          EXPECT_EQ(document()->width8, Width / 8);
                      }
                  }),
              0);
    EXPECT_TRUE(says(program.spoken(), "CHYBA : Kamera nedává obraz."));
}

TEST_F(LiveCamera, KeysThatNeedAStillPictureFreezeItAndThenAct) {
    // F2 saves the frame on the screen, frozen into the history first.
    EXPECT_EQ(run(keys({{key::F7, key::F2}, {0x2E63, 0x1E61, 0x326D}, {key::Enter}, Quit})), 0);
    EXPECT_TRUE(program.directory.exists("cam.KVD"));
    EXPECT_TRUE(says(program.spoken(), "Zadejte jmého souboru"));

    // p reflows the frozen page.
    EXPECT_EQ(run(keys({{key::F7, LetterP, F12}, Quit}),
                  [&](std::size_t index) {
                      if (index != 2) return;
                      EXPECT_EQ(liveView(), nullptr);
                      ASSERT_NE(document(), nullptr);
                      EXPECT_NE(document()->reflowView(), nullptr);
                  }),
              0);
}

TEST_F(LiveCamera, GSwitchesThePictureBetweenPrintAndGreysAndTheFreezeKeepsThem) {
    EXPECT_EQ(run(keys({{key::F7, LetterG, F12, key::Ins, F12}, Quit}),
                  [&](std::size_t index) {
                      if (index == 2) {
                          EXPECT_EQ(liveView()->bitsPerPixel, 4);
                      }
                      if (index == 4) {
                          EXPECT_EQ(document()->bitsPerPixel, 4);
                      }
                  }),
              0);
}

}  // namespace
