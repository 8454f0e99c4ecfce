#include "acquisition/picture_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "document/page_view.h"
#include "pc/dos.h"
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
    PictureSourceTest() { pc::dosChangeDirectory(folder.dosPath().c_str()); }

    std::unique_ptr<PageView> load(const std::string& name, const std::string& bytes,
                                   kavin::DocumentTemplate shape = uncut()) {
        folder.write(name, bytes);
        return std::unique_ptr<PageView>(source.loadPicture(folder.dosPath(name).c_str(), shape));
    }
    std::unique_ptr<PageView> acquire(kavin::DocumentTemplate shape = uncut()) {
        return std::unique_ptr<PageView>(source.acquire(shape));
    }
    std::vector<std::string> texts() const { return output.ui.texts(); }

    test::TestMachine machine;
    test::TemporaryDirectory folder;
    test::RecordingOutput output;
    PictureFileSource source;
};

struct KnownPageCase {
    const char* name;
    PictureEncoding encoding;
    int magnify;     // the file holds the page this many times larger, at that resolution
    double largest;  // the most that may differ, as a fraction of the page's print
};
void PrintTo(const KnownPageCase& c, std::ostream* out) { *out << c.name; }

class KnownPage : public PictureSourceTest, public ::testing::WithParamInterface<KnownPageCase> {};

TEST_P(KnownPage, BecomesTheBlackAndWhitePageItWasMadeFrom) {
    const KnownPageCase& c = GetParam();
    const BitPage original = test::printedPage(800, 1000, 7);
    const auto page =
        load(c.name, test::encodePicture(original, c.encoding, PageDotsPerCm, c.magnify));
    ASSERT_NE(page, nullptr) << ::testing::PrintToString(texts());
    EXPECT_EQ(page->bitsPerPixel, 1);
    EXPECT_EQ(page->width8, 100);
    EXPECT_EQ(page->height, 1000);
    const double difference =
        test::differenceToPrint(original, page->pixels, page->width8, page->height);
    EXPECT_LE(difference, c.largest) << c.name;
    EXPECT_TRUE(texts().empty());
}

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
        std::string name = param.param.name;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name;
    });

// The error that a file of this name gets when it gives no page.
std::string unreadable(const std::string& name) {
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

struct DamagedCase {
    const char* name;
    // What is kept of a good file of its kind: a part of it, or something else entirely.
    double keptFraction;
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
    if (extension == "PNG")
        good = test::encodePicture(original, PictureEncoding::PngUnevenLight, PageDotsPerCm);
    if (extension == "JPG")
        good = test::encodePicture(original, PictureEncoding::JpegGrey, PageDotsPerCm);
    if (extension == "TIF")
        good = test::encodePicture(original, PictureEncoding::TiffFax, PageDotsPerCm);
    if (extension == "PBM")
        good = test::encodePicture(original, PictureEncoding::Pnm, PageDotsPerCm);
    if (extension == "PDF") good = test::encodePdf({original}, PageDotsPerCm);
    const std::string bytes =
        c.replacement ? std::string(c.replacement)
                      : good.substr(0, static_cast<std::size_t>(good.size() * c.keptFraction));

    EXPECT_EQ(load(name, bytes), nullptr);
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
    const auto putBigEndian = [&png](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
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
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x)
            grey[y * Width + x] = static_cast<std::uint8_t>(255 - x * 255 / (Width - 1));
    }
    kavin::DocumentTemplate shape = uncut();
    shape.scannerName = "GS4500G";

    const auto page =
        load("RAMP.PNG", test::encodeGreyPng(grey, Width, Height, PageDotsPerCm), shape);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bitsPerPixel, 4);
    ASSERT_EQ(page->width8, Width / 8);
    ASSERT_EQ(page->height, Height);
    for (int x = 0; x < Width; ++x) {
        const std::uint8_t byte = page->pixels[(Height - 1) * Width / 2 + x / 2];
        const int level = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
        EXPECT_EQ(level, ((255 - grey[x]) * 15 + 127) / 255) << "pixel " << x;
    }
    EXPECT_EQ(page->colours.mode, 0);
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
