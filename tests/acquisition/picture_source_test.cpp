#include "acquisition/picture_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "document/acquired_page.h"
#include "document/page_view.h"
#include "pc/dos.h"
#include "picture/straighten.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/picture_files.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"

namespace {

using kavin::PageView;
using kavin::PictureFileSource;
using test::BitPage;
using test::PictureEncoding;

// The page's own resolution: a file at it needs no scaling.
constexpr double PageDotsPerCm = 78;

// A template that keeps the picture as it is, so that the page can be compared with the
// picture it was made from.
kavin::DocumentTemplate uncut() {
    kavin::DocumentTemplate shape;
    shape.cropX = 0;
    return shape;
}

class PictureSourceTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so the fake machine and the folder exist when the
    // DOS call is made.
    PictureSourceTest() { pc::dosChangeDirectory(folder.dosPath().c_str()); }

    // Writes the file and loads it by its full path, so no file menu is involved. The raw pointer
    // that loadPicture returns belongs to the caller, and the unique_ptr releases it.
    std::unique_ptr<PageView> load(const std::string& name, const std::string& bytes,
                                   kavin::DocumentTemplate shape = uncut()) {
        folder.write(name, bytes);
        return std::unique_ptr<PageView>(source.loadPicture(folder.dosPath(name).c_str(), shape));
    }
    // Goes through the file menu, and for a PDF of several pages through a page menu too.
    // output.ui.menuChoices needs one answer for each menu, counted from 1, with 0 for cancel.
    std::unique_ptr<PageView> acquire(kavin::DocumentTemplate shape = uncut()) {
        return std::unique_ptr<PageView>(source.acquire(shape));
    }
    std::vector<std::string> texts() const { return output.ui.texts(); }

    // Members are destroyed in reverse order, so the machine outlives the folder, the output and
    // the source that work on it.
    test::TestMachine machine;
    test::TemporaryDirectory folder;
    test::RecordingOutput output;
    PictureFileSource source;
};

// The name serves three ends: the file written, whose extension fits the encoding, the test's name
// and the text of a failure.
struct KnownPageCase {
    const char* name;
    PictureEncoding encoding;
    int magnify;     // the file holds the page this many times larger, at that resolution
    double largest;  // the most that may differ, as a fraction of the page's print
};
// GoogleTest finds this by the argument's type and prints the file name in place of the raw bytes
// of the struct.
void PrintTo(const KnownPageCase& c, std::ostream* out) { *out << c.name; }

class KnownPage : public PictureSourceTest, public ::testing::WithParamInterface<KnownPageCase> {};

// The file may be larger than the page, but it states its resolution, and the source must scale by
// that. With magnify 2, a file of 1600 x 2000 pixels at 156 dots per cm has to come back as 800 x
// 1000 at 78.
TEST_P(KnownPage, BecomesTheBlackAndWhitePageItWasMadeFrom) {
    const KnownPageCase& c = GetParam();
    const BitPage original = test::printedPage(800, 1000, 7);
    const auto page =
        load(c.name, test::encodePicture(original, c.encoding, PageDotsPerCm, c.magnify));
    // Must be an ASSERT, as the page is dereferenced below; the recorded messages tell why there
    // was none.
    ASSERT_NE(page, nullptr) << ::testing::PrintToString(texts());
    EXPECT_EQ(page->bitsPerPixel, 1);
    // width8 counts bytes of eight pixels: 800 / 8 = 100.
    EXPECT_EQ(page->width8, 100);
    EXPECT_EQ(page->height, 1000);
    const double difference =
        test::differenceToPrint(original, page->pixels, page->width8, page->height);
    EXPECT_LE(difference, c.largest) << c.name;
    EXPECT_TRUE(texts().empty());
}

// A bound of 0.0 demands every pixel back, which the sharp black-and-white files allow even when
// halved. The unevenly lit page and the JPEG, whose compression alters pixels, get a small
// allowance.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KnownPage,
    ::testing::Values(KnownPageCase{"FAX.TIF", PictureEncoding::TiffFax, 1, 0.0},
                      KnownPageCase{"PAGE.PBM", PictureEncoding::Pnm, 1, 0.0},
                      // Halved on the way, exactly.
                      KnownPageCase{"SCAN.PNG", PictureEncoding::PngBlackAndWhite, 2, 0.0},
                      // A global threshold would turn the dim half of the paper black.
                      KnownPageCase{"DIM.PNG", PictureEncoding::PngUnevenLight, 1, 0.005},
                      KnownPageCase{"PHOTO.JPG", PictureEncoding::JpegGrey, 2, 0.01}),
    [](const auto& param) {
        // GoogleTest allows only letters, digits and underscores in a test name, so FAX.TIF
        // becomes FAX_TIF. Two cases must not end up with the same name.
        std::string name = param.param.name;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name;
    });

// The error that a file of this name gets when it gives no page.
std::string unreadable(const std::string& name) {
    // The literals are converted to the Kamenický code page while the name is added as it is, so
    // names given here must be plain ASCII.
    return test::RecordingOutput::error("Soubor "_kam + name +
                                        " nelze přečíst, je poškozený nebo neznámého druhu."_kam);
}

TEST_F(PictureSourceTest, OffersBitmapsPicturesAndPdfsInOneMenuAndTheChosenPdfPage) {
    const std::vector<BitPage> pages = {test::printedPage(600, 800, 1),
                                        test::printedPage(600, 800, 2),
                                        test::printedPage(600, 800, 3)};
    folder.write("BOOK.PDF", test::encodePdf(pages, PageDotsPerCm));
    folder.write("LOGO.BMP", "BM");
    folder.write("photo.jpeg", "x");
    folder.write("NOTES.TXT", "x");
    folder.write("LETTER.KVD", "x");
    folder.write("$TMP1.PNG", "x");
    // The directory above comes first; the first file is offered.
    output.ui.menuChoices = {2, 2};

    const auto page = acquire();
    ASSERT_NE(page, nullptr) << ::testing::PrintToString(texts());
    ASSERT_EQ(output.ui.menus.size(), 2u);
    EXPECT_EQ(output.ui.menus[0].items,
              (std::vector<std::string>{"[..]", "BOOK.PDF", "LOGO.BMP", "photo.jpeg"}));
    EXPECT_EQ(output.ui.menus[0].initial, 2);
    EXPECT_EQ(output.ui.menus[1].items, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(output.ui.menus[1].initial, 1);
    EXPECT_EQ(output.ui.menus[0].title, "");
    EXPECT_EQ(output.ui.menus[1].title, "Strana dokumentu BOOK.PDF");
    // The page is drawn at the PDF's size on paper, which leptonica gives in whole points.
    EXPECT_NEAR(page->width8 * 8, 600, 8);
    EXPECT_NEAR(page->height, 800, 2);
    EXPECT_LE(test::differenceToPrint(pages[1], page->pixels, page->width8, page->height), 0.01);
    EXPECT_EQ(source.lineCount(), page->height);
    EXPECT_EQ(source.lineWidth(), page->width8);
    EXPECT_TRUE(texts().empty());
}

TEST_F(PictureSourceTest, ReadsAChosenBitmapAsTheBitmapSourceDoesAndNamesOneThatGivesNoPage) {
    // A 1-bit bitmap of 8 x 2 pixels: headers, colour table, rows bottom first.
    std::string bitmap = "BM";
    const auto put = [&bitmap](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bitmap.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(0, 4), put(0, 4), put(118, 4), put(40, 4), put(8, 4), put(2, 4), put(1, 2), put(1, 2);
    bitmap.resize(118, '\0');
    bitmap += std::string("\x0F\0\0\0\xF0\0\0\0", 8);
    folder.write("LOGO.BMP", bitmap);
    folder.write("SHORT.BMP", "BM");
    output.ui.menuChoices = {2, 3};

    const auto page = acquire();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width8, 1);
    ASSERT_EQ(page->height, 2);
    EXPECT_EQ(page->pixels[0], 0xF0);
    EXPECT_EQ(page->pixels[1], 0x0F);
    EXPECT_TRUE(texts().empty());

    EXPECT_EQ(acquire(), nullptr);
    EXPECT_EQ(texts(), std::vector<std::string>{unreadable("SHORT.BMP")});
}

TEST_F(PictureSourceTest, ACancelledPageMenuGivesNoPageAndNoMessage) {
    folder.write("BOOK.PDF",
                 test::encodePdf({test::printedPage(80, 80, 1), test::printedPage(80, 80, 2)},
                                 PageDotsPerCm));
    output.ui.menuChoices = {2, 0};
    EXPECT_EQ(acquire(), nullptr);
    EXPECT_EQ(output.ui.menus.size(), 2u);
    EXPECT_TRUE(texts().empty());
}

TEST_F(PictureSourceTest, APdfOfManyPagesAsksForThePageNumber) {
    // Page n is 10 + n pixels high, so that the page shows which one was drawn.
    std::vector<BitPage> pages;
    for (int n = 1; n <= PictureFileSource::MostPagesListed + 1; ++n) {
        pages.push_back(test::printedPage(40, 10 + n, static_cast<unsigned>(n)));
    }
    folder.write("BOOK.PDF", test::encodePdf(pages, PageDotsPerCm));
    output.ui.inputs = {"57", "0", "abc", ""};

    const std::string path = folder.dosPath("BOOK.PDF");
    const std::unique_ptr<PageView> page(source.loadPicture(path.c_str(), uncut()));
    ASSERT_NE(page, nullptr);
    EXPECT_NEAR(page->height, 10 + 57, 1);
    EXPECT_TRUE(output.ui.menus.empty());

    EXPECT_EQ(source.loadPicture(path.c_str(), uncut()), nullptr);
    EXPECT_EQ(source.loadPicture(path.c_str(), uncut()), nullptr);
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           test::RecordingOutput::error("Soubor BOOK.PDF nemá stránku 0."_kam),
                           test::RecordingOutput::error("Soubor BOOK.PDF nemá stránku abc."_kam)}));
    // Enter alone opens the first page, as the menu of fewer pages offers it.
    const std::unique_ptr<PageView> first(source.loadPicture(path.c_str(), uncut()));
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->height, 10 + 1, 1);
}

// The extension of the name decides which good file is made. A replacement, when there is one,
// takes precedence over the fraction.
struct DamagedCase {
    const char* name;
    // What is kept of a good file of its kind: a part of it, or something else entirely.
    double keptFraction;
    // Null means that the good file is cut. An empty string is not null: it stands for a file of
    // no bytes.
    const char* replacement;
};
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedFile : public PictureSourceTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, GetsTheMessageAndNoPage) {
    const DamagedCase& c = GetParam();
    const BitPage original = test::printedPage(400, 500, 3);
    const std::string name = c.name;
    const std::string extension = name.substr(name.find('.') + 1);
    std::string good;
    // A new kind of file needs a line of its own here; without one, good stays empty and the case
    // would test an empty file instead of a cut one.
    if (extension == "PNG")
        good = test::encodePicture(original, PictureEncoding::PngUnevenLight, PageDotsPerCm);
    if (extension == "JPG")
        good = test::encodePicture(original, PictureEncoding::JpegGrey, PageDotsPerCm);
    if (extension == "TIF")
        good = test::encodePicture(original, PictureEncoding::TiffFax, PageDotsPerCm);
    if (extension == "PBM")
        good = test::encodePicture(original, PictureEncoding::Pnm, PageDotsPerCm);
    if (extension == "PDF") good = test::encodePdf({original}, PageDotsPerCm);
    // The fraction is rounded down to whole bytes: of 1001 bytes, 0.5 keeps 500.
    const std::string bytes =
        c.replacement ? std::string(c.replacement)
                      : good.substr(0, static_cast<std::size_t>(good.size() * c.keptFraction));

    EXPECT_EQ(load(name, bytes), nullptr);
    // Comparing the whole list also shows that the user gets one message and not several.
    EXPECT_EQ(texts(), std::vector<std::string>{unreadable(name)});
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFile,
                         ::testing::Values(DamagedCase{"CUT.PNG", 0.5, nullptr},
                                           DamagedCase{"CUT.JPG", 0.7, nullptr},
                                           DamagedCase{"CUT.TIF", 0.5, nullptr},
                                           DamagedCase{"CUT.PBM", 0.9, nullptr},
                                           DamagedCase{"CUT.PDF", 0.6, nullptr},
                                           DamagedCase{"TEXT.PNG", 0, "Dear reader,\n"},
                                           DamagedCase{"EMPTY.PDF", 0, "%PDF-1.4\n%%EOF\n"},
                                           DamagedCase{"NOTHING.JPG", 0, ""}),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             for (char& c : name) {
                                 if (c == '.') c = '_';
                             }
                             return name;
                         });

TEST_F(PictureSourceTest, APictureTooLargeForMemoryIsRefusedBeforeItIsDecoded) {
    // A PNG whose header claims 60000 x 60000 grey pixels: 3.4 GB decoded. The header is
    // all that is read: its checksum no longer fits, which decoding would find.
    std::string png =
        test::encodePicture(test::printedPage(64, 64, 1), PictureEncoding::PngUnevenLight, 0);
    // Overwrites four bytes in place, high byte first, as PNG stores numbers: 60000 becomes 00 00
    // EA 60.
    const auto putBigEndian = [&png](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    // A PNG starts with 8 bytes of signature, 4 of chunk length and 4 of chunk type, so the width
    // stands at 16 and the height at 20.
    putBigEndian(16, 60000);
    putBigEndian(20, 60000);
    // A PDF page of 35 m each way.
    const std::string pdf =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 "
        "R]/Count 1>>"
        "endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100000 "
        "100000]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";

    EXPECT_EQ(load("HUGE.PNG", png), nullptr);
    EXPECT_EQ(load("HUGE.PDF", pdf), nullptr);
    const std::string tooLarge = " je příliš velký, není pro něj dostatek paměti."_kam;
    EXPECT_EQ(texts(),
              (std::vector<std::string>{
                  test::RecordingOutput::error("Obrázek v souboru HUGE.PNG"_kam + tooLarge),
                  test::RecordingOutput::error("Obrázek v souboru HUGE.PDF"_kam + tooLarge)}));
}

// The file is never written. The message differs from the one for unreadable files and gives the
// bare name, without the directory.
TEST_F(PictureSourceTest, AFileThatCannotBeOpenedIsNamed) {
    EXPECT_EQ(source.loadPicture(folder.dosPath("GONE.PNG").c_str(), uncut()), nullptr);
    EXPECT_EQ(texts(), std::vector<std::string>{
                           test::RecordingOutput::error("Nelze otevřít soubor GONE.PNG."_kam)});
}

TEST_F(PictureSourceTest, ATemplateOfTheGreyScannerGetsSixteenGreysInTheUsersColours) {
    // A ramp from white to black across, 5 pixels a step.
    constexpr int Width = 80;
    constexpr int Height = 4;
    std::vector<std::uint8_t> grey(Width * Height);
    // All rows are alike. Column 0 gives 255, column 40 gives 255 - 10200 / 79 = 126, and column
    // 79 gives 0.
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x)
            grey[y * Width + x] = static_cast<std::uint8_t>(255 - x * 255 / (Width - 1));
    }
    kavin::DocumentTemplate shape = uncut();
    // This scanner name in the template is what asks for four bits a pixel instead of one.
    shape.scannerName = "GS4500G";

    const auto page =
        load("RAMP.PNG", test::encodeGreyPng(grey, Width, Height, PageDotsPerCm), shape);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bitsPerPixel, 4);
    // width8 stays the width in pixels divided by eight, here 10, although a row of four-bit
    // pixels takes 40 bytes.
    ASSERT_EQ(page->width8, Width / 8);
    ASSERT_EQ(page->height, Height);
    for (int x = 0; x < Width; ++x) {
        // Looks at the last row, which begins at byte 3 * 80 / 2 = 120, so a wrong row length
        // would show. Two pixels share a byte, the left one in the high half.
        const std::uint8_t byte = page->pixels[(Height - 1) * Width / 2 + x / 2];
        const int level = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
        // Adding 127 before the division rounds to the nearest of the 16 levels: grey 126 gives
        // (1890 + 127) / 255 = 7.
        EXPECT_EQ(level, ((255 - grey[x]) * 15 + 127) / 255) << "pixel " << x;
    }
    EXPECT_EQ(page->colours.mode, 0);
}

// The page's grey, 0 print and 255 paper, row after row.
std::vector<std::uint8_t> greyOf(const BitPage& page) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(page.width) * page.height);
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) grey[static_cast<std::size_t>(y) * page.width + x] = page.print(x, y) ? 0 : 255;
    }
    return grey;
}

picture::Picture pictureOf(const std::vector<std::uint8_t>& grey, int width, int height) {
    picture::Picture view;
    view.width = width;
    view.height = height;
    view.bitsPerPixel = 8;
    view.stride = static_cast<std::size_t>(width);
    view.pixels = grey.data();
    return view;
}

// A page photographed or scanned askew is turned level before it is shown, and the
// reader is told; a level page is left as it is, without a word (KnownPage).
TEST_F(PictureSourceTest, APageLyingAskewIsStraightenedAndTheReaderIsTold) {
    const BitPage original = test::printedPage(800, 1000, 11);
    const std::vector<std::uint8_t> level = greyOf(original);
    for (const double degrees : {2.0, -3.5, 0.6}) {
        output.ui = {};
        picture::Picture askew;
        ASSERT_EQ(picture::turnPicture(pictureOf(level, original.width, original.height), degrees,
                                       std::size_t{1} << 30, askew),
                  picture::Outcome::Done);
        std::vector<std::uint8_t> rows;
        for (int y = 0; y < askew.height; ++y) rows.insert(rows.end(), askew.row(y), askew.row(y) + askew.width);
        const std::string file = test::encodeGreyPng(rows, askew.width, askew.height, PageDotsPerCm);
        // Left askew, the page would differ from what was printed by this much.
        BitPage unturned(askew.width, askew.height);
        for (int y = 0; y < askew.height; ++y) {
            for (int x = 0; x < askew.width; ++x) {
                if (askew.row(y)[x] < 128) unturned.set(x, y);
            }
        }
        const double askewDifference =
            test::differenceToPrint(original, unturned.bits.data(), static_cast<int>(unturned.rowBytes()), unturned.height);

        const auto page = load("ASKEW.PNG", file);
        ASSERT_NE(page, nullptr) << degrees;
        EXPECT_EQ(page->bitsPerPixel, 1);
        EXPECT_EQ(picture::skewOfPrint(test::printOf(*page)), 0.0) << degrees;
        EXPECT_LT(test::differenceToPrint(original, page->pixels, page->width8, page->height),
                  askewDifference / 3)
            << degrees;
        EXPECT_EQ(texts(), std::vector<std::string>{"Dokument se narovnává."_kam}) << degrees;
    }
}

// A picture whose resolution would make it larger than A3, as a phone's 72 dots per
// inch does, is taken as wide as A4; one of a believable size keeps its own.
TEST_F(PictureSourceTest, APictureThatWouldBeLargerThanA3IsTakenAsWideAsA4) {
    struct Case {
        const char* name;
        int width;
        int height;
        double dotsPerInch;  // 0: none in the file
        double widthCm;
    };
    const Case cases[] = {
        {"phone, 72 dpi", 1500, 2000, 72, 21.0},
        {"none, wide", 4000, 1000, 0, 21.0},
        {"A5 at 150 dpi", 874, 1240, 150, 14.8},
        {"nearly A3 at 72 dpi", 830, 1180, 72, 830 / (72 / 2.54)},
        {"none, small", 400, 300, 0, 400 / PageDotsPerCm},
    };
    for (const Case& c : cases) {
        const BitPage page = test::printedPage(c.width, c.height, 5);
        const auto shown = load("PHOTO.PNG", test::encodeGreyPng(greyOf(page), c.width, c.height,
                                                                  c.dotsPerInch / 2.54));
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_NEAR(shown->width8 * 8, c.widthCm * PageDotsPerCm, 8) << c.name;
        EXPECT_NEAR(shown->height, c.widthCm * PageDotsPerCm * c.height / c.width, 3) << c.name;
    }
}

// A photograph, mostly tones, opens in greys and a page of print as print, unless the
// reader chose one of the two for every picture; either page can be switched to the
// other, keeping its view.
TEST_F(PictureSourceTest, APhotographOpensInGreysAndEitherPageSwitchesBetweenPrintAndGreys) {
    constexpr int Width = 640;
    constexpr int Height = 480;
    std::vector<std::uint8_t> photograph(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // A sky growing lighter upwards, a dark hill, a sun.
            const double sun = std::hypot(x - 480.0, y - 120.0) < 50 ? 90 : 0;
            const double hill = y > 300 + 60 * std::sin(x / 90.0) ? -70 : 0;
            photograph[y * Width + x] = static_cast<std::uint8_t>(std::clamp(120 + sun + hill - y / 8.0, 0.0, 255.0));
        }
    }
    const BitPage print = test::printedPage(Width, Height, 3);
    const std::string photographFile = test::encodeGreyPng(photograph, Width, Height, PageDotsPerCm);
    const std::string printFile = test::encodeGreyPng(greyOf(print), Width, Height, PageDotsPerCm);

    kavin::Settings settings("C:\\nonexistent-directory\\kavin");
    const test::AppGlobalsGuard globals;
    kavin::AppGlobals.settings = &settings;
    struct Case {
        kavin::PictureShades choice;
        int photographBits;
        int printBits;
    };
    for (const Case& c : {Case{kavin::PictureShades::ByContent, 4, 1}, Case{kavin::PictureShades::Print, 1, 1},
                          Case{kavin::PictureShades::Greys, 4, 4}}) {
        settings.pictureShades = c.choice;
        EXPECT_EQ(load("PHOTO.PNG", photographFile)->bitsPerPixel, c.photographBits);
        EXPECT_EQ(load("PRINT.PNG", printFile)->bitsPerPixel, c.printBits);
    }

    settings.pictureShades = kavin::PictureShades::ByContent;
    const auto page = load("PRINT.PNG", printFile);
    auto* acquired = dynamic_cast<kavin::AcquiredPageView*>(page.get());
    ASSERT_NE(acquired, nullptr);
    const std::vector<std::uint8_t> asOpened(page->pixels, page->pixels + page->width8 * page->height);
    page->setZoom(3);
    page->scrollX = 7;
    page->scrollY = 5;
    ASSERT_TRUE(acquired->showAs(4));
    EXPECT_EQ(page->bitsPerPixel, 4);
    EXPECT_EQ(page->pixels[0] >> 4, 0);  // paper
    EXPECT_EQ((page->zoom), 3);
    EXPECT_EQ((page->scrollX), 7);
    EXPECT_EQ((page->scrollY), 5);
    ASSERT_TRUE(acquired->showAs(1));
    EXPECT_EQ(std::vector<std::uint8_t>(page->pixels, page->pixels + page->width8 * page->height), asOpened);
    EXPECT_EQ((page->scrollY), 5);
}

// What a file named on the command line holds is told by its first bytes: pictures open,
// other files are texts to be read aloud, even when they begin much as a picture does.
TEST_F(PictureSourceTest, AFileIsTakenForAPictureByItsFirstBytesAndATextStaysAText) {
    struct Case {
        const char* name;
        std::string bytes;
        kavin::FileContent content;
    };
    const Case cases[] = {
        {"A", "P4\n8 1\n\xFF", kavin::FileContent::Picture},
        {"B", "P5 # made by hand\n2 2 255\n", kavin::FileContent::Picture},
        {"C", std::string("%PDF-1.4\n", 9), kavin::FileContent::Picture},
        {"D", "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4), kavin::FileContent::Picture},
        {"E", "P1 Úvod do čtení\n", kavin::FileContent::Text},
        {"F", "P6 a tak dále", kavin::FileContent::Text},
        {"G", "Milý Petře,\n", kavin::FileContent::Text},
        // A name of a picture that holds none is a damaged picture, not a text.
        {"H.PNG", "Milý Petře,\n", kavin::FileContent::Picture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(c.name, c.bytes);
        EXPECT_EQ(kavin::fileContent(folder.dosPath(c.name).c_str()), c.content);
    }
}

}  // namespace
