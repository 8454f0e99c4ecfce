#include "acquisition/document_pages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codepage/kamenicky.h"
#include "document/page_view.h"
#include "pc/dos.h"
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
