// Scanning from a real scanner through SANE, with SANE's own test device, which draws a
// grid of black and white squares of 1 cm without any hardware. Debian ships that device
// switched off, so the test points SANE at a configuration of its own that names it and
// can slow its reading down, as a real scanner is slow. The page comes through the card
// and the hand scanner's scan on the headless runner, and the machine's time shows only
// the hand's pace, never the scanner's.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/greyscale.h"
#include "acquisition/hand_scanner.h"
#include "document/page_view.h"
#include "host/sane_scanner.h"
#include "support/headless_scan.h"
#include "support/reference_rendering.h"
#include "support/temporary_directory.h"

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

// The helper built with the program.
host::SaneHelper realHelper() { return {.path = std::string(KAVIN_PROGRAM_DIR) + "/kavin-sane"}; }

// The helper reads SANE's configuration from this directory; each test writes the test
// device's settings into it.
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
    }

    std::unique_ptr<PageView> scan() {
        auto feed = host::openSaneScanner(realHelper(), "test:0", 78, 200, kind);
        EXPECT_TRUE(feed) << feed.error();
        if (!feed) return nullptr;
        kavin::BwHandScanner blackAndWhite;
        kavin::GreyHandScanner grey;
        kavin::HandScanner& scanner = kind == host::PageImageKind::Grey
                                          ? static_cast<kavin::HandScanner&>(grey)
                                          : blackAndWhite;
        return run.scan(std::move(*feed), scanner, cutting(), "wait 4\nkey Esc\n");
    }

    host::PageImageKind kind;
    test::HeadlessScan run{std::string(KAVIN_PROGRAM_DIR) + "/kavin.cfg"};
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
        fastTime = fast.run.now();
        EXPECT_NEAR(fastTime, 4.0, 0.01);
        EXPECT_EQ(page->width8, 100);
        EXPECT_NEAR(page->height, 800, 2);
        EXPECT_EQ(wrongSquares(*page), 0);
        EXPECT_EQ(fast.run.output().ui.texts().front(),
                  "Skenujte nastojato \n78 bodů na cm\nvzor : "_kam);
        page->refresh(false);
        EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*page)));
        fastPixels.assign(page->pixels, page->pixels + page->width8 * page->height);
        fastHeight = page->height;
    }
    // However long the scanner takes, the machine sees the same scan.
    SaneRun slow(20000);
    const std::unique_ptr<PageView> again = slow.scan();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(slow.run.now(), fastTime);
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
    const auto feed =
        host::openSaneScanner(realHelper(), "test:9", 78, 200, host::PageImageKind::BlackAndWhite);
    EXPECT_FALSE(feed);
    EXPECT_NE(feed.error().find("test:9"), std::string::npos) << feed.error();
}

// A stand-in for the helper: a shell script.
struct FakeHelper {
    explicit FakeHelper(const std::string& script) {
        directory.write("helper", "#!/bin/sh\n" + script + "\n");
        std::filesystem::permissions(directory.hostPath("helper"),
                                     std::filesystem::perms::owner_all);
    }
    host::SaneHelper helper(double silenceSeconds = 60) const {
        return {.path = directory.hostPath("helper"),
                .silenceSeconds = silenceSeconds,
                .graceSeconds = 0.2};
    }
    test::TemporaryDirectory directory;
};

// A script that answers the opening as the helper does and then does `scan` for a page.
std::string openingThen(const std::string& scan) {
    return "if [ \"$1\" = open ]; then printf 'device fake:0\\n'; exit 0; fi\n" + scan;
}

TEST(SaneHelper, AHelperThatFailsMidwayGivesNoLinesAndSaysWhy) {
    const struct {
        const char* what;
        const char* scan;
        double silenceSeconds;
        const char* said;
    } cases[] = {
        {"killed mid-page",
         "printf 'page 8 200\\nR\\377\\377\\377\\377\\377\\377\\377\\377R\\377'; kill -KILL $$", 60,
         "the scanner helper ended in the middle of its answer"},
        {"writes nothing", "exit 0", 60, "the scanner helper ended without an answer"},
        {"writes garbage", "printf 'P5\\n8 8\\n255\\n'; exec cat /dev/zero", 60,
         "the scanner helper gave an answer not understood here"},
        {"a row too short at the end", "printf 'page 8 200\\nR\\377\\377E'", 60,
         "the scanner helper ended in the middle of its answer"},
        {"falls silent", "printf 'page 8 200\\n'; exec sleep 600", 0.5,
         "the scanner helper gave nothing for 0.5 seconds"},
        {"its own reason", "printf 'page 8 200\\nXthe scan failed (Jammed)\\n'", 60,
         "the scan failed (Jammed)"},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.what);
        const FakeHelper fake(openingThen(broken.scan));
        auto opened = host::openSaneScanner(fake.helper(broken.silenceSeconds), "", 78, 200,
                                            host::PageImageKind::BlackAndWhite);
        ASSERT_TRUE(opened) << opened.error();
        const std::unique_ptr<pc::ScannerFeed> feed = std::move(*opened);
        testing::internal::CaptureStderr();
        feed->rewind();
        std::vector<std::uint8_t> row(100);
        EXPECT_FALSE(feed->nextRow(row.data(), row.size()));
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(told, "kavin: scanner fake:0: " + std::string(broken.said) + "\n");
    }
}

TEST(SaneHelper, AHelperThatCannotOpenGivesNoFeedAndNamesTheScanner) {
    const FakeHelper silent("exit 0");
    const FakeHelper garbage("printf 'hello\\n'");
    const std::string missing = silent.directory.hostPath("missing");
    const struct {
        host::SaneHelper helper;
        std::string said;
    } cases[] = {
        {silent.helper(), "the scanner helper ended without an answer"},
        {garbage.helper(), "the scanner helper gave an answer not understood here"},
        {{.path = missing},
         "the scanner helper " + missing + " cannot be started (No such file or directory)"},
    };
    for (const auto& broken : cases) {
        const auto feed = host::openSaneScanner(broken.helper, "test:0", 78, 200,
                                                host::PageImageKind::BlackAndWhite);
        EXPECT_FALSE(feed);
        EXPECT_EQ(feed.error(), "the scanner test:0 cannot be opened (" + broken.said + ")");
    }
}

// A page no longer wanted ends its helper, even one that ignores being asked to stop.
TEST(SaneHelper, EndingTheFeedMidPageKillsAHelperThatWillNotStop) {
    const test::TemporaryDirectory pidDirectory;
    const std::string pidFile = pidDirectory.hostPath("pid");
    const FakeHelper stubborn(
        openingThen("trap '' TERM; printf 'page 8 "
                    "200\\nR\\377\\377\\377\\377\\377\\377\\377\\377'; echo $$ > " +
                    pidFile + ".new; mv " + pidFile + ".new " + pidFile + "; exec sleep 600"));
    auto opened =
        host::openSaneScanner(stubborn.helper(), "", 78, 200, host::PageImageKind::BlackAndWhite);
    ASSERT_TRUE(opened) << opened.error();
    std::unique_ptr<pc::ScannerFeed> feed = std::move(*opened);
    testing::internal::CaptureStderr();
    feed->rewind();
    EXPECT_FALSE(feed->rowReady());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pidDirectory.exists("pid") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(pidDirectory.exists("pid"));
    const pid_t pid = std::stoi(pidDirectory.read("pid"));
    feed.reset();
    // Gone and collected: no zombie is left either.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    // Stopping a scan nobody wants is no failure to tell the user about.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
