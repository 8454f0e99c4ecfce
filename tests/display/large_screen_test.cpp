// The display on the screens that "rozlišení" chooses: which mode each value gives on
// which monitor, and the whole of the drawing on a screen of 1280 x 1024, whose memory
// the display reaches a bank at a time and scrolls through a ring of 256 KiB.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/screen_mode.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/memory_calls.h"
#include "pc/vga.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/reference_rendering.h"
#include "support/reference_smoothing.h"
#include "support/temporary_directory.h"
#include "support/test_font.h"
#include "document/text_view.h"

namespace {

using kavin::PageView;

// The cases also pass 0 x 0. The plain modes up to 1280 x 1024 are still given then, while
// "nejvyšší" stays at 640 x 480.
pc::MachineOptions withMonitor(int width, int height) {
    pc::MachineOptions options;
    options.videoCard = {width, height};
    return options;
}

// Equal seeds give equal bytes, so a failure repeats exactly. The first byte for seed 5 is DFh.
std::vector<std::uint8_t> noise(std::size_t bytes, std::uint32_t seed) {
    std::vector<std::uint8_t> result(bytes);
    for (auto& byte : result) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a few steps, so the byte comes from bits
        // 16 to 23.
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return result;
}

// A null resolution stands for a setting that is absent. `reported` marks the values that are
// refused with one message and leave the standard 640 x 480.
struct ChoiceCase {
    const char* resolution;  // UTF-8
    int monitorWidth, monitorHeight;
    std::uint16_t mode;
    std::uint16_t width, height;
    bool reported;
};
// GoogleTest finds this by its name to describe a failing case. A null resolution is replaced
// because streaming a null char pointer is undefined.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << (c.resolution ? c.resolution : "none") << " on a monitor of " << c.monitorWidth << "x" << c.monitorHeight;
}

class ScreenChoice : public ::testing::TestWithParam<ChoiceCase> {
protected:
    ScreenChoice() : machine(withMonitor(GetParam().monitorWidth, GetParam().monitorHeight)) {}
    // Members are built in this order, so the machine with its monitor stands before the output is
    // made and outlives it.
    test::TestMachine machine;
    test::RecordingOutput output;
};

TEST_P(ScreenChoice, GivesTheModeTheCardAndMonitorAllow) {
    const ChoiceCase& c = GetParam();
    // The string must outlive the call below, which gets only a pointer into it. An absent setting
    // is passed as null, not as an empty string.
    const std::string value = c.resolution ? codepage::utf8ToKamenicky(c.resolution) : std::string();
    const kavin::ScreenMode mode = kavin::chooseScreenMode(c.resolution ? value.c_str() : nullptr);
    EXPECT_EQ(mode.number, c.mode);
    EXPECT_EQ(mode.width, c.width);
    EXPECT_EQ(mode.height, c.height);
    EXPECT_EQ(mode.ringBytes, mode.extended() ? 262144u : 65536u);
    // This has to be an ASSERT, because the first message is read next and must exist.
    ASSERT_EQ(output.ui.presented.size(), c.reported ? 1u : 0u);
    if (c.reported) {
        EXPECT_NE(codepage::kamenickyToUtf8(output.ui.presented[0].text).find(c.resolution), std::string::npos);
    }
}

// A monitor 1366 wide is expected to give 1360, which is 170 whole bytes of 8 pixels. A named size
// too large for the monitor falls back to 640 x 480 with a message, not to the largest that fits;
// only "nejvyšší" looks for that. Letter case and spaces round the "x" do not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenChoice,
    ::testing::Values(ChoiceCase{nullptr, 1920, 1080, 0x12, 640, 480, false},
                      ChoiceCase{"640x480", 1920, 1080, 0x12, 640, 480, false},
                      ChoiceCase{"800x600", 0, 0, 0x102, 800, 600, false},
                      ChoiceCase{"1024 X 768", 0, 0, 0x104, 1024, 768, false},
                      ChoiceCase{"1280x1024", 0, 0, 0x106, 1280, 1024, false},
                      ChoiceCase{"1920x1080", 1920, 1080, 0x120, 1920, 1080, false},
                      ChoiceCase{"1366x768", 1366, 768, 0x120, 1360, 768, false},
                      ChoiceCase{"nejvyšší", 1920, 1080, 0x120, 1920, 1080, false},
                      ChoiceCase{"NEJVYŠŠÍ", 1280, 1024, 0x106, 1280, 1024, false},
                      ChoiceCase{"nejvyšší", 1366, 768, 0x120, 1360, 768, false},
                      ChoiceCase{"nejvyšší", 1024, 768, 0x104, 1024, 768, false},
                      ChoiceCase{"nejvyšší", 0, 0, 0x12, 640, 480, false},
                      ChoiceCase{"1920x1080", 0, 0, 0x12, 640, 480, true},
                      ChoiceCase{"1280x1024", 1024, 768, 0x12, 640, 480, true},
                      ChoiceCase{"velké", 0, 0, 0x12, 640, 480, true},
                      ChoiceCase{"1280x", 0, 0, 0x12, 640, 480, true}));

// A display of 1280 x 1024, as the settings ask for it.
class LargeScreen : public ::testing::Test {
protected:
    // The order counts: the file is written before Settings reads it, and the settings are in
    // AppGlobals before the display is made, since its constructor takes no arguments.
    LargeScreen() {
        directory.write("kavin.cfg", codepage::utf8ToKamenicky("[nastavení]\nrozlišení=1280x1024\n"));
        settings = std::make_unique<kavin::Settings>(directory.dosPath("kavin.cfg").c_str());
        settings->valid = false;  // nothing to write back
        kavin::AppGlobals.settings = settings.get();
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
    }

    pc::VgaAdapter& vga() { return machine.machine->vga; }
    // `width8` counts units of 8 pixels, so a line takes width8 x bitsPerPixel bytes: 90 x 4 x
    // 2000 = 720,000 bytes for the largest page here. The pixels go to the far heap because the
    // page view owns them.
    std::unique_ptr<PageView> page(std::uint16_t width8, std::uint16_t height, std::uint16_t bitsPerPixel,
                                   std::uint16_t zoom) {
        const std::vector<std::uint8_t> image = noise(static_cast<std::size_t>(width8) * bitsPerPixel * height, 5);
        auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(image.size()));
        std::memcpy(pixels, image.data(), image.size());
        return std::make_unique<PageView>(pixels, width8, height, zoom, bitsPerPixel);
    }
    std::uint32_t pixel(int x, int y) { return test::currentScreen()[static_cast<std::size_t>(y) * 1280 + x]; }
    std::uint32_t print() const { return test::schemeColour(settings->colourSchemes[0], 15); }
    std::uint32_t paper() const { return test::schemeColour(settings->colourSchemes[0], 0); }

    // Members are destroyed from the last to the first. The machine goes last, so the display's
    // destructor still has a card on which to restore mode 03h.
    test::TestMachine machine;
    test::AppGlobalsGuard globals;
    test::TemporaryDirectory directory;
    std::unique_ptr<kavin::Settings> settings;
    std::unique_ptr<kavin::VgaDisplay> display;
};

TEST_F(LargeScreen, HasTheGeometryOfTheMode) {
    // Cells are 8 x 8 pixels: 1280 / 8 = 160 columns and 1024 / 8 = 128 rows.
    EXPECT_EQ(kavin::screenColumns, 160);
    EXPECT_EQ(kavin::screenRows, 128);
    EXPECT_EQ(kavin::windowColumns, 160);
    EXPECT_EQ(vga().extendedMode(), 0x106);
    EXPECT_EQ(vga().render().width, 1280);
    EXPECT_EQ(vga().render().height, 1024);
    // Half the 0.036 of the standard screen, as twice as many pixels share the width.
    EXPECT_FLOAT_EQ(display->pixelSize(), 0.018f);
    display.reset();
    EXPECT_EQ(vga().mode(), 0x03);
    EXPECT_EQ(vga().extendedMode(), 0);
}

struct ScrollCase {
    std::uint16_t bitsPerPixel;
    std::uint16_t zoom;
    // 1.0 leaves the page on the whole screen; a smaller value is handed to setCutOut.
    float cutOut;
    kavin::Smoothing smoothing;
};
void PrintTo(const ScrollCase& c, std::ostream* out) {
    *out << c.bitsPerPixel << " bits at zoom " << c.zoom << ", band " << c.cutOut << ", smoothing "
         << static_cast<int>(c.smoothing);
}

class LargeScreenScroll : public LargeScreen, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(LargeScreenScroll, PagesScrolledThroughEveryBankAndRoundTheRingStayExact) {
    const ScrollCase& c = GetParam();
    auto shown = page(90, 2000, c.bitsPerPixel, c.zoom);
    display->setSmoothing(c.smoothing);
    if (c.cutOut < 1.0f) shown->setCutOut(c.cutOut);
    shown->refresh(false);
    // The reference is worked out anew at each call, from the scroll position the page has at that
    // moment.
    const auto reference = [&] { return test::smoothedReferenceScreen(*shown, c.smoothing); };
    ASSERT_TRUE(test::sameScreen(test::currentScreen(), reference()));
    // Each step moves the start by 11 rows of 1280 bytes and 3 columns: 24 steps go
    // through the 4 banks and past the end of the ring.
    std::uint32_t previous = display->startOffset;
    bool wrapped = false;
    for (int step = 0; step < 24; ++step) {
        // The sum is an int, so it cannot wrap at 65,536 before the limit is applied.
        shown->scrollX = static_cast<std::uint16_t>(std::min<int>(shown->scrollX + 3, shown->maxScrollX));
        shown->scrollY = static_cast<std::uint16_t>(std::min<int>(shown->scrollY + 11, shown->maxScrollY));
        shown->refresh(false);
        // Steps only go forward and are far shorter than the ring, so a smaller start means it has
        // passed the end. From 0, a step of 11 x 1280 + 3 = 14,083 bytes does so at the 19th:
        // 267,577 - 262,144 = 5,433.
        wrapped = wrapped || display->startOffset < previous;
        previous = display->startOffset;
        ASSERT_EQ(vga().displayStart(), display->startOffset);
        // Steps 5, 11, 17 and 23 are compared in full. The screen takes 160 x 1024 = 163,840
        // bytes, so after 18 unhindered steps it begins at 253,494 and continues past the ring's
        // end at its beginning.
        if (step % 6 == 5) {
            ASSERT_TRUE(test::sameScreen(test::currentScreen(), reference())) << "step " << step;
        }
    }
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), reference()));
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeScreenScroll,
                         ::testing::Values(ScrollCase{1, 3, 1.0f, kavin::Smoothing::Off},
                                           ScrollCase{4, 5, 1.0f, kavin::Smoothing::Off},
                                           ScrollCase{1, 2, 0.25f, kavin::Smoothing::Off},
                                           ScrollCase{1, 8, 1.0f, kavin::Smoothing::Soft},
                                           ScrollCase{4, 4, 0.4f, kavin::Smoothing::Soft}));

TEST_F(LargeScreen, MessagesKeepTheirShareOfTheMonitorAndTheZoomTheReaderLeftThemAt) {
    test::TestFont font;
    settings->textZoom = 2;
    // Twice the standard screen's cells both ways: twice the zoom of kavin.cfg.
    auto first = std::make_unique<kavin::TextView>("Zpráva", true);
    EXPECT_EQ(first->zoom, 4);
    first->setZoom(5);
    first.reset();
    // 5 halved is 2.5, which is kept as 3.
    EXPECT_EQ(settings->textZoom, 3);  // kept as 5 would be on the standard screen, rounded
    auto second = std::make_unique<kavin::TextView>("Zpráva", true);
    // Doubling the kept 3 would give 6, so the 5 must be remembered apart from the settings.
    EXPECT_EQ(second->zoom, 5);  // for the rest of the run, as the reader left it
    second.reset();
    settings->textZoom = 1;      // changed since: kavin.cfg's value counts again
    EXPECT_EQ(std::make_unique<kavin::TextView>("Zpráva", true)->zoom, 2);
}

TEST_F(LargeScreen, ThePreviewTheBarAndClearingReachTheWholeScreen) {
    // A scan line beyond the first 64 KiB of the screen.
    const std::uint8_t line[2] = {0xFF, 0x80};
    // Offset 160,150 lies in the third bank of 64 KiB. Column 150 begins at x = 1200, and FFh 80h
    // sets nine pixels, 1200 to 1208.
    display->putBytes(1000 * 160 + 150, line, 2);
    EXPECT_EQ(pixel(1200, 1000), print());
    EXPECT_EQ(pixel(1208, 1000), print());
    EXPECT_EQ(pixel(1209, 1000), paper());

    // The bar in the proportions of the standard screen: lines 665 to 937, columns 10 to
    // 150 at the top of its scale.
    float level = 1.0f;
    // Enter is queued beforehand to end adjustLevel at once, with the level still 1.0.
    machine.host.scriptKeys({0x1C0D});
    display->adjustLevel(level, nullptr, 0.05f);
    EXPECT_EQ(pixel(80, 665), print());
    EXPECT_EQ(pixel(1199, 937), print());
    EXPECT_EQ(pixel(1200, 937), paper());
    EXPECT_EQ(pixel(80, 664), paper());
    EXPECT_EQ(pixel(80, 938), paper());

    // The right and bottom edges are exclusive and counted in cells, so this is the whole screen.
    display->clearArea(0, 0, 160, 128);
    EXPECT_EQ(pixel(1200, 1000), paper());
    EXPECT_EQ(pixel(80, 665), paper());
}

}  // namespace
