// Scanning from a real scanner through SANE, with SANE's own test device, which draws a
// grid of black and white squares of 1 cm without any hardware. Debian ships that device
// switched off, so the test points SANE at a configuration of its own that names it and
// can slow its reading down, as a real scanner is slow. The page comes through the card
// and the hand scanner's scan on the headless runner, and the machine's time shows only
// the hand's pace, never the scanner's.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/greyscale.h"
#include "acquisition/hand_scanner.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "host/headless_host.h"
#include "host/key_script.h"
#include "host/sane_scanner.h"
#include "pc/machine.h"
#include "support/recording_interface.h"
#include "support/reference_rendering.h"
#include "support/temporary_directory.h"
#include "ui/key_input.h"

namespace {

using kavin::PageView;

constexpr int SquarePixels = 78;  // 1 cm at 78 dots per cm

// A cutting 9 cm wide: narrower than the strip, so it is scanned standing.
kavin::DocumentTemplate cutting() {
    kavin::DocumentTemplate shape;
    shape.pageWidth = 9.0f;
    shape.pageHeight = 12.0f;
    shape.cropX = 0;
    return shape;
}

// SANE reads where its configuration lies once in a process: one directory serves every
// test, and each writes the test device's settings into it.
const test::TemporaryDirectory& saneConfiguration(const std::string& testDeviceSettings) {
    static const test::TemporaryDirectory directory;
    directory.write("dll.conf", "test\n");
    directory.write("test.conf", testDeviceSettings);
    ::setenv("SANE_CONFIG_DIR", directory.hostPath().c_str(), 1);
    return directory;
}

// One headless run that scans a page from the test device with the key script
// "wait 4, Esc", on a fresh machine with the shipped settings.
struct SaneRun {
    // `pieceDelay` microseconds pass for every piece of the picture that the device hands
    // over: 0 is a fast scanner, 20000 one that takes a good part of a second.
    explicit SaneRun(int pieceDelay,
                     host::PageImageKind pageKind = host::PageImageKind::BlackAndWhite)
        : kind(pageKind) {
        saneConfiguration("test-picture \"Grid\"\n" +
                          (pieceDelay > 0 ? "read-delay true\nread-delay-duration " +
                                                std::to_string(pieceDelay) + "\n"
                                          : std::string()));
        std::ifstream in(std::string(KAVIN_PROGRAM_DIR) + "/kavin.cfg", std::ios::binary);
        configPath = directory.write(
            "kavin.cfg", {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }

    std::unique_ptr<PageView> scan() {
        std::string error;
        feed = host::openSaneScanner("test:0", 78, 200, kind, error);
        EXPECT_TRUE(feed) << error;
        host::KeyScript script;
        EXPECT_TRUE(host::parseKeyScript("wait 4\nkey Esc\n", "scan.keys", script, error)) << error;
        headless = std::make_unique<host::HeadlessHost>(std::move(script), nullptr, feed.get());
        machine = std::make_unique<pc::Machine>(*headless, pc::MachineOptions{});
        scope = std::make_unique<pc::MachineScope>(*machine);
        settings.reset(kavin::loadSettings(configPath.c_str()));
        EXPECT_TRUE(settings && settings->valid);
        kavin::AppGlobals.settings = settings.get();
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
        mouse = std::make_unique<kavin::MouseDevice>();
        kavin::BwHandScanner blackAndWhite;
        kavin::GreyHandScanner grey;
        kavin::HandScanner& scanner = kind == host::PageImageKind::Grey
                                          ? static_cast<kavin::HandScanner&>(grey)
                                          : blackAndWhite;
        return std::unique_ptr<PageView>(scanner.acquire(cutting()));
    }

    host::PageImageKind kind;
    test::TemporaryDirectory directory;
    std::string configPath;
    test::RecordingOutput output;
    std::unique_ptr<pc::ScannerFeed> feed;
    std::unique_ptr<host::HeadlessHost> headless;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<pc::MachineScope> scope;
    std::unique_ptr<kavin::Settings> settings;
    std::unique_ptr<kavin::VgaDisplay> display;
    std::unique_ptr<kavin::MouseDevice> mouse;
};

// The grid's squares, looked at in their middles: the first square is paper, and black
// and white alternate both ways.
int wrongSquares(const PageView& page) {
    int wrong = 0;
    for (int row = 0; (row + 1) * SquarePixels <= page.height; ++row) {
        for (int column = 0; (column + 1) * SquarePixels <= page.width8 * 8; ++column) {
            const int x = column * SquarePixels + SquarePixels / 2;
            const int y = row * SquarePixels + SquarePixels / 2;
            const bool print = (page.pixels[y * page.width8 + x / 8] >> (7 - x % 8)) & 1;
            if (print != ((row + column) % 2 == 1)) ++wrong;
        }
    }
    return wrong;
}

TEST(SaneScan, TheTestDevicesPageComesAtTheHandsPaceAndAlikeFromAFastAndASlowScanner) {
    std::vector<std::uint8_t> fastPixels;
    std::uint16_t fastHeight = 0;
    double fastTime = 0;
    {
        SaneRun fast(0);
        const std::unique_ptr<PageView> page = fast.scan();
        ASSERT_NE(page, nullptr);
        // 200 lines a second for four seconds of the machine's time.
        fastTime = fast.headless->now();
        EXPECT_NEAR(fastTime, 4.0, 0.01);
        EXPECT_EQ(page->width8, 100);
        EXPECT_NEAR(page->height, 800, 2);
        EXPECT_EQ(wrongSquares(*page), 0);
        EXPECT_EQ(fast.output.ui.texts().front(),
                  "Skenujte nastojato \n78 bodů na cm\nvzor : "_kam);
        page->refresh(false);
        EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*page)));
        fastPixels.assign(page->pixels, page->pixels + page->width8 * page->height);
        fastHeight = page->height;
    }
    // However long the scanner takes, the machine sees the same scan. SANE serves one
    // session in a process, so the second run comes after the first has closed its own.
    SaneRun slow(20000);
    const std::unique_ptr<PageView> again = slow.scan();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(slow.headless->now(), fastTime);
    ASSERT_EQ(again->height, fastHeight);
    EXPECT_EQ(
        std::vector<std::uint8_t>(again->pixels, again->pixels + again->width8 * again->height),
        fastPixels);
}

TEST(SaneScan, TheGreyModelGetsTheGridInItsDarkestAndLightestGreys) {
    SaneRun run(0, host::PageImageKind::Grey);
    const std::unique_ptr<PageView> page = run.scan();
    ASSERT_NE(page, nullptr);
    // A third of the resolution: squares of 26 pixels.
    EXPECT_EQ(page->bitsPerPixel, 4);
    constexpr int Square = SquarePixels / 3;
    int wrong = 0;
    for (int row = 0; (row + 1) * Square <= page->height; ++row) {
        for (int column = 0; (column + 1) * Square <= page->width8 * 8; ++column) {
            const int x = column * Square + Square / 2;
            const int y = row * Square + Square / 2;
            const std::uint8_t byte = page->pixels[y * page->width8 * 4 + x / 2];
            const int level = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
            if (level != ((row + column) % 2 == 1 ? 15 : 0)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(SaneScanner, WithoutTheDeviceThereIsNoFeedAndTheReasonIsGiven) {
    saneConfiguration("");
    std::string error;
    EXPECT_EQ(host::openSaneScanner("test:9", 78, 200, host::PageImageKind::BlackAndWhite, error),
              nullptr);
    EXPECT_NE(error.find("test:9"), std::string::npos) << error;
}

}  // namespace
