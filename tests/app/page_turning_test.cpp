// Documents from anywhere: a file named on the command line, the pages of a PDF turned
// with F5 and F6, and file menus that go through the directories (the output speaks as
// well as shows, so what the user hears tells what happened).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "document/page_view.h"
#include "picture/straighten.h"
#include "support/picture_files.h"
#include "support/program_fixture.h"
#include "ui/key_input.h"

namespace {

using kavin::AppGlobals;
using Keys = std::vector<std::uint16_t>;
namespace key = kavin::key;

constexpr std::uint16_t Space = 0x3920;
constexpr std::uint16_t LetterA = 0x1E61;
constexpr std::uint16_t LetterG = 0x2267;
constexpr std::uint16_t LetterP = 0x1970;
constexpr std::uint16_t ZoomFive = 0x0635;
const Keys Quit = {key::Esc, LetterA};

// Pages 10 lines apart in height, so that the page on display tells its number.
std::vector<test::BitPage> numberedPages(int count) {
    std::vector<test::BitPage> pages;
    for (int n = 0; n < count; ++n) pages.push_back(test::printedPage(220, 300 + 11 * n, n + 1));
    return pages;
}

// The page on display, by the height that numberedPages gave it (0 for another one).
int shownPage() {
    const kavin::PageView* page = AppGlobals.application->document.get();
    if (page == nullptr) return 0;
    const int n = (page->height - 300 + 5) / 11;
    return n >= 0 && n < 20 ? n + 1 : 0;
}

::testing::AssertionResult inOrder(const std::string& said, const std::vector<std::string>& texts) {
    std::size_t from = 0;
    for (const std::string& text : texts) {
        const std::size_t at = said.find(text, from);
        if (at == std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << text << "\" not after " << from << " in: " << said;
        }
        from = at + text.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(PageTurning, FiveAndSixTurnTheNamedDocumentsPagesKeepingTheViewAndTellTheEnds) {
    test::ProgramFixture program;
    test::TemporaryDirectory elsewhere;
    const std::string path = elsewhere.write("dopis od banky.pdf", test::encodePdf(numberedPages(3), 78));
    std::vector<int> shown;
    std::vector<int> zooms;
    program.beforeKey = [&](std::uint16_t) {
        shown.push_back(shownPage());
        zooms.push_back(AppGlobals.application->document ? AppGlobals.application->document->zoom : 0);
    };
    const Keys keys = {ZoomFive, key::F6, key::F6, key::F6, key::Enter, key::F5, key::F5,
                       key::F5,  key::Enter, key::F6};
    Keys all = keys;
    all.insert(all.end(), Quit.begin(), Quit.end());
    EXPECT_EQ(program.run(all, {"KAVIN", path}), 0);
    // The first page is shown at once; F6 twice to the last, which F6 cannot pass; back
    // to the first, which F5 cannot pass; and on again.
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 2, 3, 3, 3, 2, 1, 1, 1, 2, 2}));
    // The magnification chosen on the first page goes on on the others.
    EXPECT_EQ(zooms[2], 5);
    EXPECT_EQ(zooms[3], 5);
    EXPECT_TRUE(inOrder(program.spoken(),
                        {"Strana 1 z 3", "Strana 2 z 3", "Strana 3 z 3",
                         "CHYBA : Toto je poslední dokument!\nStrana 3 z 3", "Strana 2 z 3",
                         "Strana 1 z 3", "CHYBA : Toto je první dokument!\nStrana 1 z 3",
                         "Strana 2 z 3", "Opravdu skončit"}));
}

// The slant of the page on display's print; 0 also for a page in greys.
double shownSkew() {
    const kavin::PageView* page = AppGlobals.application->document.get();
    return page != nullptr && page->bitsPerPixel == 1 ? picture::skewOfPrint(test::printOf(*page)) : 0;
}

// Each page of a PDF is made as a picture is: the askew first page is turned level as the
// reader waits, and told; the askew second one was turned level ahead, and is shown at
// once without a word. g switches any page between print and greys, reflowed or not, and
// the pages turned to after it come as chosen; kavin.cfg keeps the last choice.
TEST(PageTurning, EveryPageIsTurnedLevelAndGSwitchesAnyPageAndThoseAfterIt) {
    test::ProgramFixture program;
    test::TemporaryDirectory elsewhere;
    // Pages large enough for their slant to be measured, 11 lines apart in height.
    std::vector<test::BitPage> pages;
    for (int n = 0; n < 3; ++n) pages.push_back(test::printedPage(600, 800 + 11 * n, n + 1));
    pages[0] = test::askewPage(pages[0], 2.0);
    pages[1] = test::askewPage(pages[1], -2.5);
    const auto shownNumber = [] {
        const kavin::PageView* page = AppGlobals.application->document.get();
        return page != nullptr ? (page->height - 800 + 5) / 11 + 1 : 0;
    };
    const std::string path = elsewhere.write("nakrivo.pdf", test::encodePdf(pages, 78));
    std::vector<int> shown;
    std::vector<int> bits;
    std::vector<double> skews;
    std::vector<bool> reflowed;
    program.beforeKey = [&](std::uint16_t) {
        const kavin::PageView* page = AppGlobals.application->document.get();
        shown.push_back(shownNumber());
        bits.push_back(page != nullptr ? page->bitsPerPixel : 0);
        skews.push_back(shownSkew());
        reflowed.push_back(page != nullptr && page->reflowView() != nullptr);
    };
    Keys keys = {key::F6, LetterG, key::F6, key::F5, LetterG, LetterP, LetterG};
    keys.insert(keys.end(), Quit.begin(), Quit.end());
    EXPECT_EQ(program.run(keys, {"KAVIN", path}), 0);
    ASSERT_GE(shown.size(), 8u);
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 8), (std::vector<int>{1, 2, 2, 3, 2, 2, 2, 2}));
    EXPECT_EQ(std::vector<int>(bits.begin(), bits.begin() + 8), (std::vector<int>{1, 1, 4, 4, 4, 1, 1, 4}));
    EXPECT_EQ(std::vector<bool>(reflowed.begin(), reflowed.begin() + 8),
              (std::vector<bool>{false, false, false, false, false, false, true, true}));
    EXPECT_EQ(skews[0], 0.0);
    EXPECT_EQ(skews[1], 0.0);
    const std::string spoken = program.spoken();
    EXPECT_TRUE(inOrder(spoken, {"Dokument se narovnává.", "Strana 1 z 3", "Strana 2 z 3"}));
    EXPECT_EQ(spoken.find("Dokument se narovnává.", spoken.find("Strana 1 z 3")), std::string::npos) << spoken;
    EXPECT_TRUE(inOrder(program.settingsText(), {"obrázky=šedé"})) << program.settingsText();
}

TEST(PageTurning, ADamagedOrLockedFileNamedOnTheCommandLineIsToldAndTheProgramGoesOn) {
    const std::string pdf = test::encodePdf(numberedPages(2), 78);
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"zamceny.pdf", test::lockedPdf(), "CHYBA : Soubor zamceny.pdf je chráněn heslem."},
        {"poskozeny.pdf", pdf.substr(0, pdf.size() / 2),
         "CHYBA : Soubor poskozeny.pdf nelze přečíst, je poškozený nebo neznámého druhu."},
        // Named as a picture, it is one, and not read aloud.
        {"obrazek.png", "Dobrý den.", "CHYBA : Soubor obrazek.png nelze přečíst, je poškozený"},
        {"chybi.pdf", "", "CHYBA : Nelze otevřít soubor chybi.pdf."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProgramFixture program;
        std::string path = program.directory.dosPath(c.name);
        if (!c.bytes.empty()) program.directory.write(c.name, c.bytes);
        const std::string before = program.directory.read(c.name);
        // The message, then the start-up picture, whose F6 is the history's.
        EXPECT_EQ(program.run({key::Enter, key::F6, key::Enter, key::Esc, LetterA}, {"KAVIN", path}), 0);
        EXPECT_TRUE(inOrder(program.spoken(), {c.message, "Toto je poslední dokument!", "Opravdu skončit"}));
        EXPECT_EQ(program.directory.read(c.name), before);
    }
}

TEST(PageTurning, TheFileMenuGoesIntoDirectoriesSaysThemAndKeepsTheLastOne) {
    test::ProgramFixture program;
    std::filesystem::create_directories(program.directory.hostPath("Dopisy/2024"));
    program.directory.write("Dopisy/2024/banka.pdf", test::encodePdf(numberedPages(2), 78));
    program.directory.write("Dopisy/2024/BANKA.KVD", "x");
    // The menu of pictures offers its first file, LOGO.BMP, after [..] and [DOPISY]; in
    // DOPISY, without files, its first directory [2024]; there BANKA.PDF, whose page
    // menu offers page 1.
    const Keys open = {Space, key::Down, key::Down, key::Down, key::Down, key::Down, key::Down,
                       key::Enter, key::Up, key::Enter, key::Enter, key::Enter, key::Enter};
    Keys all = open;
    all.insert(all.end(), {key::F6});
    all.insert(all.end(), Quit.begin(), Quit.end());
    std::vector<int> shown;
    program.beforeKey = [&](std::uint16_t) { shown.push_back(shownPage()); };
    EXPECT_EQ(program.run(all), 0);
    EXPECT_EQ(shown.back(), 2);
    const std::string spoken = program.spoken();
    EXPECT_TRUE(inOrder(spoken, {"LOGO.BMP", "adresář DOPISY", "adresář 2024", "BANKA.PDF",
                                 "Strana 1 z 2", "Strana 2 z 2"}));
    // Directories are said as such, never spelled.
    EXPECT_EQ(spoken.find("[DOPISY]"), std::string::npos);
    EXPECT_EQ(spoken.find("dé ó pé"), std::string::npos);
    EXPECT_TRUE(inOrder(program.settingsText(), {"adresář=" + program.directory.dosPath("Dopisy\\2024\\")}))
        << program.settingsText();

    // The next start opens the menus there: F3 offers its document; above it the save
    // directory and the one above.
    EXPECT_EQ(program.run({key::F3, key::Up, key::Up, key::Esc, key::Esc, LetterA}), 0);
    EXPECT_TRUE(inOrder(program.spoken(), {"BANKA.KVD", "nadřazený adresář", "adresář pro ukládání"}));
}

}  // namespace
