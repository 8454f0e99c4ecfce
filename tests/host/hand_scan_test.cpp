// Scanning the page images of the program directory, as a user does: the card reads a
// real image at the hand's pace on the headless runner, a key script lets the machine's
// time pass and then stops the scan, and the page comes out laid out by a template of the
// shipped kavin.cfg and is shown on the VGA. The page is checked against the image file,
// decoded here without the host's reader, and the screen against the page's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/greyscale.h"
#include "acquisition/hand_scanner.h"
#include "document/page_view.h"
#include "host/page_image.h"
#include "support/headless_scan.h"
#include "support/reference_rendering.h"

namespace {

using kavin::PageView;

// A PBM (P4) or PGM (P5) as the tool writes it: the magic, the size, for a PGM the
// largest value, each after one line end, then the raster.
struct Picture {
    int width = 0;
    int height = 0;
    bool grey = false;
    std::vector<std::uint8_t> raster;

    bool print(int x, int y) const {
        return (raster[static_cast<std::size_t>(y) * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
    }
    int sample(int x, int y) const { return raster[static_cast<std::size_t>(y) * width + x]; }
};

std::string programFile(const std::string& name) { return std::string(KAVIN_PROGRAM_DIR) + "/" + name; }

Picture readPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Picture picture;
    std::string magic;
    in >> magic >> picture.width >> picture.height;
    picture.grey = magic == "P5";
    if (picture.grey) {
        int largest = 0;
        in >> largest;
    }
    in.get();
    picture.raster.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return picture;
}

class HandScan : public ::testing::Test {
protected:
    // Runs `scanner`'s scan of the program directory's image with the key script, on a
    // fresh machine with the shipped settings.
    std::unique_ptr<PageView> scan(kavin::HandScanner& scanner, const std::string& image,
                                   host::PageImageKind kind, const std::string& templateName,
                                   const std::string& scriptText) {
        auto feed = host::loadPageImage(programFile(image), 78, 200, kind);
        EXPECT_TRUE(feed) << feed.error();
        if (!feed) return nullptr;
        return run.scan(std::move(*feed), scanner, templateName, scriptText);
    }

    ::testing::AssertionResult shownAsItsPicture(PageView& page) {
        page.refresh(false);
        return test::sameScreen(test::currentScreen(), test::referenceScreen(page));
    }

    test::HeadlessScan run{programFile("kavin.cfg")};
    const test::RecordingOutput& output = run.output();
};

TEST_F(HandScan, ALetterLyingAcrossIsScannedForFiveSecondsAndTurnedUpright) {
    kavin::BwHandScanner scanner;
    const std::unique_ptr<PageView> page =
        scan(scanner, "dopis-nalezato.pbm", host::PageImageKind::BlackAndWhite, "Dopis A4", "wait 5\nkey Esc\n");
    ASSERT_NE(page, nullptr);
    // 200 lines a second for five seconds, turned: 1000 scan lines are 125 bytes across.
    EXPECT_NEAR(run.now(), 5.0, 0.01);
    ASSERT_EQ(page->width8, 125);
    ASSERT_EQ(page->height, 800);
    EXPECT_EQ(page->bitsPerPixel, 1);
    // The template at 78 dots per cm: 10 / (0.036 x 78) times, lines of 0.45 cm.
    EXPECT_EQ(page->zoom, 3);
    EXPECT_EQ(page->lineHeight, 35);

    // Scan line x of the file is column x of the page, read from the bottom up.
    const Picture file = readPicture(programFile("dopis-nalezato.pbm"));
    ASSERT_EQ(file.width, 800);
    int wrong = 0;
    int printed = 0;
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 1000; ++x) {
            const bool dot = (page->pixels[y * 125 + x / 8] >> (7 - x % 8)) & 1;
            if (dot != file.print(799 - y, x)) ++wrong;
            if (dot) ++printed;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(printed, 20000);  // print, not paper

    const std::vector<std::string> texts = output.ui.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Skenujte naležato \n78 bodů na cm\nvzor : Dopis A4"_kam);
    EXPECT_EQ(texts[1], "Dokument se otáčí."_kam);
    EXPECT_TRUE(shownAsItsPicture(*page));
}

TEST_F(HandScan, ANewspaperLyingAcrossIsCutToItsPageWithTheTextAreaOnTheFirstColumn) {
    kavin::BwHandScanner scanner;
    // The band is 32.5 cm long: the hand reaches its end after 12.7 s.
    const std::unique_ptr<PageView> page =
        scan(scanner, "sloupec-nalezato.pbm", host::PageImageKind::BlackAndWhite, "Noviny", "wait 15\nkey Esc\n");
    ASSERT_NE(page, nullptr);
    // One page of 31.5 cm at 78 dots per cm, from a scan of 2535 lines.
    EXPECT_EQ(page->width8, 308);
    EXPECT_EQ(page->height, 800);
    // Half the margin of 1.9 cm, then a column of 4.6 cm.
    EXPECT_EQ(page->textLeft, 9);
    EXPECT_EQ(page->textRight, 9 + 45);
    EXPECT_EQ(output.ui.texts().back(), std::string("Dokument se ořezává."_kam));
    EXPECT_TRUE(shownAsItsPicture(*page));
}

TEST_F(HandScan, AGreyPhotographComesBackInItsGreyLevels) {
    kavin::GreyHandScanner scanner;
    // 364 rows of pixels are 1092 scan lines: 5.5 s of the hand, then a key.
    const std::unique_ptr<PageView> page =
        scan(scanner, "fotografie.pgm", host::PageImageKind::Grey, "Výstřižek", "wait 8\nkey Esc\n");
    ASSERT_NE(page, nullptr);
    const Picture file = readPicture(programFile("fotografie.pgm"));
    ASSERT_TRUE(file.grey);
    ASSERT_EQ(file.width, 266);
    EXPECT_EQ(page->bitsPerPixel, 4);
    ASSERT_EQ(page->width8, 34);
    ASSERT_EQ(page->height, file.height);
    // Every pixel's dots counted again: twice their number, at most 15.
    int wrong = 0;
    for (int y = 0; y < file.height; ++y) {
        for (int x = 0; x < page->width8 * 8; ++x) {
            const std::uint8_t byte = page->pixels[y * page->width8 * 4 + x / 2];
            const int grey = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
            const int expected =
                x < file.width ? std::min(2 * host::dotsForDarkness(255 - file.sample(x, y), 255), 15) : 0;
            if (grey != expected) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    const std::vector<std::string> texts = output.ui.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Skenujte nastojato \n78 bodů na cm\nvzor : Výstřižek"_kam);
    EXPECT_EQ(texts[1], "Čekejte prosím,\nnež se provede konverze."_kam);
    EXPECT_TRUE(shownAsItsPicture(*page));
}

}  // namespace
