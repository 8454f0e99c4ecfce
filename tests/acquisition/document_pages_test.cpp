#include "acquisition/document_pages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "document/acquired_page.h"
#include "document/page_view.h"
#include "pc/dos.h"
#include "picture/straighten.h"
#include "picture/threshold.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/picture_files.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"

namespace {

using kavin::DocumentPages;
using kavin::PageSupply;
using kavin::PageView;
using test::BitPage;

constexpr double DotsPerCm = 78;

kavin::DocumentTemplate uncut() {
    kavin::DocumentTemplate shape;
    shape.cropX = 0;
    return shape;
}

// The slant left in the picture that a page's text is read from, thresholded as a page is.
double skewOfReading(const kavin::AcquiredPageView& page) {
    picture::Picture drawn;
    if (page.readingPicture->draw(drawn) != picture::Outcome::Done) return 99;
    const auto width8 = static_cast<std::uint16_t>((drawn.width + 7) / 8);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(width8) * drawn.height);
    picture::writeBlackAndWhite(drawn, page.readingPicture->dotsPerCm, bits.data(), width8);
    picture::Picture print;
    print.width = drawn.width;
    print.height = drawn.height;
    print.bitsPerPixel = 1;
    print.stride = width8;
    print.pixels = bits.data();
    return picture::skewOfPrint(print);
}

class DocumentPagesTest : public ::testing::Test {
protected:
    // Three pages of print, each a few lines taller than the one before, so that a page
    // shows which one it is.
    DocumentPagesTest()
        : pages{test::printedPage(440, 550, 1), test::printedPage(440, 572, 2),
                test::printedPage(440, 594, 3)} {}

    std::unique_ptr<DocumentPages> open(const std::string& name, const std::string& bytes) {
        return DocumentPages::open(folder.write(name, bytes).c_str(), uncut());
    }
    // Waits until the document's thread has drawn page `n`, as a reader who waits a moment.
    static void waitUntilDrawn(DocumentPages& document, int n) {
        const PageView* page = nullptr;
        for (int tries = 0; tries < 500; ++tries) {
            if (document.pageForReading(n, page) != PageSupply::Availability::Pending) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void expectPage(PageView* shown, int n) {
        ASSERT_NE(shown, nullptr) << n;
        const std::unique_ptr<PageView> page(shown);
        EXPECT_NEAR(page->height, pages[n].height, 2) << n;
        EXPECT_LE(test::differenceToPrint(pages[n], page->pixels, page->width8, page->height), 0.01) << n;
    }

    test::TestMachine machine;
    test::TemporaryDirectory folder;
    test::RecordingOutput output;
    std::vector<BitPage> pages;
};

TEST_F(DocumentPagesTest, PdfAndTiffPagesAreShownInAnyOrderAndTheNextIsDrawnAhead) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"book.pdf", test::encodePdf(pages, DotsPerCm)},
        {"fax.tif", test::encodeMultipageTiff(pages, DotsPerCm)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::unique_ptr<DocumentPages> document = open(name, bytes);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->pageCount(), 3);
        expectPage(document->showPage(0), 0);
        EXPECT_EQ(document->currentPage(), 0);
        // The page after the one shown is drawn without being asked for.
        waitUntilDrawn(*document, 1);
        const PageView* ahead = nullptr;
        ASSERT_EQ(document->pageForReading(1, ahead), PageSupply::Availability::Ready);
        EXPECT_NEAR(ahead->height, pages[1].height, 2);
        expectPage(document->showPage(1), 1);
        expectPage(document->showPage(2), 2);
        expectPage(document->showPage(0), 0);
        EXPECT_EQ(document->showPage(3), nullptr);
        EXPECT_EQ(document->pageForReading(3, ahead), PageSupply::Availability::Failed);
    }
    EXPECT_TRUE(output.ui.texts().empty()) << ::testing::PrintToString(output.ui.texts());
}

// Every page of a document is made as a picture opened alone is: turned level, with its
// grey kept for switching and a finer picture, also turned level, to read its text from;
// the pages drawn ahead on the document's thread as well. Only a page turned level while
// the reader waits for it is told of; one drawn and laid out ahead is shown without a word.
TEST_F(DocumentPagesTest, EveryPageIsTurnedLevelAndKeepsItsGreyAndAFinerPictureToReadFrom) {
    const std::vector<BitPage> level = pages;
    pages[1] = test::askewPage(pages[1], 2.0);
    pages[2] = test::askewPage(pages[2], -1.5);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"book.pdf", test::encodePdf(pages, DotsPerCm)},
        {"fax.tif", test::encodeMultipageTiff(pages, DotsPerCm)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        output.ui = {};
        const std::unique_ptr<DocumentPages> document = open(name, bytes);
        ASSERT_NE(document, nullptr);
        const std::unique_ptr<PageView> first(document->showPage(0));
        ASSERT_NE(first, nullptr);
        waitUntilDrawn(*document, 1);
        const PageView* ahead = nullptr;
        ASSERT_EQ(document->pageForReading(1, ahead), PageSupply::Availability::Ready);
        const auto* made = dynamic_cast<const kavin::AcquiredPageView*>(ahead);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(picture::skewOfPrint(test::printOf(*made)), 0.0);
        EXPECT_NE(made->grey.pixels, nullptr);
        ASSERT_NE(made->readingPicture, nullptr);
        EXPECT_GT(made->readingPicture->dotsPerCm, DotsPerCm * 0.7);
        EXPECT_EQ(skewOfReading(*made), 0.0);
        // A level page and one turned on the document's thread: nothing to say yet.
        EXPECT_TRUE(output.ui.texts().empty()) << ::testing::PrintToString(output.ui.texts());

        const std::unique_ptr<PageView> second(document->showPage(1));
        ASSERT_NE(second, nullptr);
        const double askew = test::differenceToPrint(level[1], pages[1].bits.data(),
                                                     static_cast<int>(pages[1].rowBytes()), pages[1].height);
        EXPECT_LT(test::differenceToPrint(level[1], second->pixels, second->width8, second->height), askew / 3);
        EXPECT_TRUE(output.ui.texts().empty()) << ::testing::PrintToString(output.ui.texts());
        // The third, asked for before it was laid out, is turned level as the reader waits.
        const std::unique_ptr<PageView> third(document->showPage(2));
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(picture::skewOfPrint(test::printOf(*third)), 0.0);
        EXPECT_EQ(output.ui.texts(), std::vector<std::string>{"Dokument se narovnává."_kam});
    }
}

// The reader's last choice of print or greys (g) holds for every page shown after it,
// also for a page drawn ahead before it was made.
TEST_F(DocumentPagesTest, PagesAreShownInTheShadesThatTheReaderChoseLast) {
    kavin::Settings settings("C:\\nonexistent-directory\\kavin");
    const test::AppGlobalsGuard globals;
    kavin::AppGlobals.settings = &settings;
    const std::unique_ptr<DocumentPages> document = open("fax.tif", test::encodeMultipageTiff(pages, DotsPerCm));
    ASSERT_NE(document, nullptr);
    const std::unique_ptr<PageView> first(document->showPage(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->bitsPerPixel, 1);
    waitUntilDrawn(*document, 1);
    const PageView* ahead = nullptr;
    ASSERT_EQ(document->pageForReading(1, ahead), PageSupply::Availability::Ready);
    EXPECT_EQ(ahead->bitsPerPixel, 1);

    settings.pictureShades = kavin::PictureShades::Greys;
    const std::unique_ptr<PageView> second(document->showPage(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->bitsPerPixel, 4);
    EXPECT_EQ(second->pixels[0] >> 4, 0);  // paper
    waitUntilDrawn(*document, 2);
    ASSERT_EQ(document->pageForReading(2, ahead), PageSupply::Availability::Ready);
    EXPECT_EQ(ahead->bitsPerPixel, 4);

    settings.pictureShades = kavin::PictureShades::Print;
    const std::unique_ptr<PageView> third(document->showPage(2));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->bitsPerPixel, 1);
    EXPECT_LE(test::differenceToPrint(pages[2], third->pixels, third->width8, third->height), 0.01);
}

TEST_F(DocumentPagesTest, LockedAndDamagedDocumentsAreToldByName) {
    const std::string pdf = test::encodePdf(pages, DotsPerCm);
    EXPECT_EQ(open("zamceny.pdf", test::lockedPdf()), nullptr);
    EXPECT_EQ(open("cut.pdf", pdf.substr(0, pdf.size() / 3)), nullptr);
    EXPECT_EQ(open("empty.pdf", ""), nullptr);
    EXPECT_EQ(output.ui.texts(),
              (std::vector<std::string>{
                  test::RecordingOutput::error("Soubor zamceny.pdf je chráněn heslem."_kam),
                  test::RecordingOutput::error(
                      "Soubor cut.pdf nelze přečíst, je poškozený nebo neznámého druhu."_kam),
                  test::RecordingOutput::error(
                      "Soubor empty.pdf nelze přečíst, je poškozený nebo neznámého druhu."_kam)}));
}

}  // namespace
