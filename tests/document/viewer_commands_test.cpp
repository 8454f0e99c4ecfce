#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/machine.h"
#include "pc/memory_calls.h"
#include "pc/vga.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_display.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"
#include "ui/key_input.h"

namespace {

namespace key = kavin::key;
using kavin::ColourScheme;
using kavin::PageView;
using Calls = std::vector<std::string>;
// Print red, green, blue, then paper red, green, blue.
using Components = std::array<float, 6>;

// Keys by their BIOS words: scan code and character.
constexpr std::uint16_t KeyA = 0x1E61;
constexpr std::uint16_t KeyC = 0x2E63;
constexpr std::uint16_t KeyH = 0x2368;
constexpr std::uint16_t KeyCapitalC = 0x2E43;
constexpr std::uint16_t KeyI = 0x1769;
constexpr std::uint16_t KeyK = 0x256B;
constexpr std::uint16_t KeyM = 0x326D;
constexpr std::uint16_t KeyO = 0x186F;
constexpr std::uint16_t KeyS = 0x1F73;
constexpr std::uint16_t KeyX = 0x2D78;
constexpr std::uint16_t KeyZ = 0x2C7A;
constexpr std::uint16_t Key0 = 0x0B30;
constexpr std::uint16_t digitKey(int digit) {
    return static_cast<std::uint16_t>(((digit + 1) << 8) | ('0' + digit));
}

constexpr std::uint16_t ViewMenu = 1;

Components componentsOf(const ColourScheme& scheme) {
    return {scheme.foregroundRed, scheme.foregroundGreen, scheme.foregroundBlue,
            scheme.backgroundRed, scheme.backgroundGreen, scheme.backgroundBlue};
}

void setComponents(ColourScheme& scheme, const Components& c) {
    scheme.foregroundRed = c[0];
    scheme.foregroundGreen = c[1];
    scheme.foregroundBlue = c[2];
    scheme.backgroundRed = c[3];
    scheme.backgroundGreen = c[4];
    scheme.backgroundBlue = c[5];
}

::testing::AssertionResult sameComponents(const ColourScheme& scheme, const Components& expected) {
    const Components actual = componentsOf(scheme);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) > 1e-5f) {
            std::string text = "components";
            for (const float value : actual) text += " " + std::to_string(value);
            return ::testing::AssertionFailure()
                   << text << ", component " << i << " should be " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

constexpr Components BlackOnWhite{0, 0, 0, 1, 1, 1};

template <std::size_t N>
std::vector<std::string> texts(const char* const (&items)[N]) {
    return {std::begin(items), std::end(items)};
}

// Two named schemes besides the default black print on white paper, and moves of 3.
const char* const SettingsText =
    "[nastavení]\nkrok=3\n"
    "[barva]\npčervená=0\npzelená=0\npmodrá=0\nzčervená=100\nzzelená=100\nzmodrá=100\n"
    "[barvy]\nžlutá na černé=\nbílá na modré=\n"
    "[žlutá na černé]\npčervená=100\npzelená=100\npmodrá=0\nzčervená=0\nzzelená=0\nzmodrá=0\n"
    "[bílá na modré]\npčervená=100\npzelená=100\npmodrá=100\nzčervená=0\nzzelená=0\n"
    "zmodrá=50\n";

// The machine, the settings and a recording output; each fixture below adds its display.
class ViewerBase : public ::testing::Test {
protected:
    ViewerBase() {
        directory.write("kavin.cfg", codepage::utf8ToKamenicky(SettingsText));
        settings.reset(kavin::loadSettings(directory.dosPath("kavin.cfg").c_str()));
        kavin::AppGlobals.settings = settings.get();
    }
    ~ViewerBase() override { kavin::activeColours = nullptr; }

    void SetUp() override { ASSERT_TRUE(settings && settings->valid); }

    test::AppGlobalsGuard guard;
    test::TestMachine machine;
    test::TemporaryDirectory directory;
    std::unique_ptr<kavin::Settings> settings;
    test::RecordingOutput output;
};

class ViewerTest : public ViewerBase {
protected:
    ViewerTest() { kavin::AppGlobals.display = &display; }

    // The sample page: 100 x 2000 at zoom 4 is 400 x 1000 cells, scrolling up to 320 x
    // 940, shown from the middle and drawn, with the calls forgotten.
    std::unique_ptr<PageView> samplePage(std::uint16_t x = 100, std::uint16_t y = 200) {
        auto page = std::make_unique<PageView>(nullptr, 100, 2000, 4, 1);
        page->scrollX = x;
        page->scrollY = y;
        page->refresh(false);
        display.calls.clear();
        display.schemes.clear();
        return page;
    }

    test::RecordingDisplay display;
};

struct MoveCase {
    const char* name;
    std::uint16_t code;
    std::uint16_t fromX, fromY;
    std::uint16_t toX, toY;
    std::int16_t mouseX = 0, mouseY = 0;
};
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class Moves : public ViewerTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Moves, StopAtTheEdges) {
    const MoveCase& c = GetParam();
    auto page = samplePage(c.fromX, c.fromY);
    kavin::mouseMotionX = c.mouseX;
    kavin::mouseMotionY = c.mouseY;
    EXPECT_TRUE(page->handleCommand(c.code));
    EXPECT_EQ(page->scrollX, c.toX);
    EXPECT_EQ(page->scrollY, c.toY);
    if (c.toX == c.fromX && c.toY == c.fromY) {
        EXPECT_EQ(display.calls, Calls{});  // nothing moved, nothing drawn
    } else {
        EXPECT_EQ(page->shownX, c.toX);  // drawn at the new place
        EXPECT_EQ(page->shownY, c.toY);
    }
}

// The step is 3 (krok), the window 80 x 60, the limits 320 x 940.
INSTANTIATE_TEST_SUITE_P(
    Keys, Moves,
    ::testing::Values(MoveCase{"Left", key::Left, 100, 200, 97, 200},
                      MoveCase{"LeftAtTheEdge", key::Left, 1, 200, 0, 200},
                      MoveCase{"Right", key::Right, 100, 200, 103, 200},
                      MoveCase{"RightNearTheEdge", key::Right, 319, 200, 320, 200},
                      MoveCase{"RightAtTheEdge", key::Right, 320, 200, 320, 200},
                      MoveCase{"Up", key::Up, 100, 200, 100, 197},
                      MoveCase{"UpAtTheTop", key::Up, 100, 0, 100, 0},
                      MoveCase{"Down", key::Down, 100, 200, 100, 203},
                      MoveCase{"DownNearTheBottom", key::Down, 100, 939, 100, 940},
                      MoveCase{"Home", key::Home, 100, 200, 20, 200},
                      MoveCase{"HomeNearTheEdge", key::Home, 50, 200, 0, 200},
                      MoveCase{"End", key::End, 100, 200, 180, 200},
                      MoveCase{"EndNearTheEdge", key::End, 300, 200, 320, 200},
                      MoveCase{"PgUp", key::PgUp, 100, 200, 100, 140},
                      MoveCase{"PgUpNearTheTop", key::PgUp, 100, 30, 100, 0},
                      MoveCase{"PgDn", key::PgDn, 100, 200, 100, 260},
                      MoveCase{"PgDnNearTheBottom", key::PgDn, 100, 900, 100, 940},
                      MoveCase{"CtrlHome", key::CtrlHome, 100, 200, 0, 200},
                      MoveCase{"CtrlEnd", key::CtrlEnd, 100, 200, 320, 200},
                      MoveCase{"CtrlPgUp", key::CtrlPgUp, 100, 200, 100, 0},
                      MoveCase{"CtrlPgDn", key::CtrlPgDn, 100, 200, 100, 940},
                      MoveCase{"Mouse", kavin::MouseMotionKey, 100, 200, 95, 207, -5, 7},
                      MoveCase{"MouseFarOut", kavin::MouseMotionKey, 100, 200, 0, 940, -500, 5000}),
    [](const ::testing::TestParamInfo<MoveCase>& each) { return std::string(each.param.name); });

// A move is left undrawn while the next movement key waits; when that key moves nothing
// (it meets an edge), it draws the move left for it, at every edge.
TEST_F(ViewerTest, AKeyThatMovesNothingDrawsTheMoveLeftUndrawnForIt) {
    struct Case {
        std::uint16_t move, edge;
        std::uint16_t fromX, fromY, toX, toY;
    };
    machine.host.shutdownWhenInputSpent = false;
    for (const Case& c : {Case{key::Down, key::Home, 0, 200, 0, 203},
                          Case{key::Left, key::Left, 3, 200, 0, 200},
                          Case{key::Right, key::End, 317, 200, 320, 200},
                          Case{key::Up, key::PgUp, 100, 3, 100, 0},
                          Case{key::Down, key::PgDn, 100, 937, 100, 940},
                          Case{key::Up, kavin::MouseMotionKey, 0, 200, 0, 197}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.move << " then " << c.edge);
        auto page = samplePage(c.fromX, c.fromY);
        if (c.edge == kavin::MouseMotionKey) {
            kavin::mouseMotionX = -4;
            kavin::mouseMotionY = 0;
            kavin::motionPending = true;
        } else {
            machine.host.pressKey(c.edge);
        }
        EXPECT_TRUE(page->handleCommand(c.move));
        EXPECT_EQ(display.calls, Calls{});
        EXPECT_EQ(kavin::waitKey(), c.edge);
        EXPECT_TRUE(page->handleCommand(c.edge));
        EXPECT_EQ(page->scrollX, c.toX);
        EXPECT_EQ(page->scrollY, c.toY);
        EXPECT_EQ(page->shownX, c.toX);
        EXPECT_EQ(page->shownY, c.toY);
        EXPECT_EQ(display.callsOf("moveArea").size(), 1u);
    }
}

// While yet another movement key waits, the key that moved nothing leaves the drawing
// for the next one, and the distance left undrawn counts once more towards the limit.
TEST_F(ViewerTest, AKeyThatMovesNothingLeavesTheDrawingWhileMoreKeysWait) {
    machine.host.shutdownWhenInputSpent = false;
    auto page = samplePage(0, 200);
    machine.host.pressKey(key::Home);
    machine.host.pressKey(key::Home);
    EXPECT_TRUE(page->handleCommand(key::Down));
    EXPECT_EQ(page->deferredY, -3);
    kavin::waitKey();
    EXPECT_TRUE(page->handleCommand(key::Home));
    EXPECT_EQ(display.calls, Calls{});
    EXPECT_EQ(page->deferredY, -6);
    kavin::waitKey();
    EXPECT_TRUE(page->handleCommand(key::Home));
    EXPECT_EQ(display.calls, (Calls{"moveArea(0,3,0,0,80,57)", "drawPage(4,0,203,0,0,0,60)",
                                    "drawPage(4,0,203,0,57,80,3)"}));
    EXPECT_EQ(page->deferredY, 0);
    // With nothing left undrawn, a key at the edge draws nothing.
    display.calls.clear();
    EXPECT_TRUE(page->handleCommand(key::Home));
    EXPECT_EQ(display.calls, Calls{});
}

TEST_F(ViewerTest, PageDownInABandMovesByTheBand) {
    auto page = samplePage();
    page->setCutOut(1.0f / 6.0f);  // a band of 10 rows
    page->refresh(false);
    ASSERT_EQ(kavin::windowRows, 10);
    EXPECT_TRUE(page->handleCommand(key::PgDn));
    EXPECT_EQ(page->scrollY, 210);
    EXPECT_TRUE(page->handleCommand(key::PgUp));
    EXPECT_EQ(page->scrollY, 200);
}

struct ZoomCase {
    std::uint16_t code;
    std::uint16_t from;
    std::uint16_t to;
};

TEST_F(ViewerTest, ZoomKeysKeepTheCornerAndStayWithinTheirRange) {
    for (const ZoomCase c :
         {ZoomCase{digitKey(1), 4, 1}, ZoomCase{digitKey(2), 4, 2}, ZoomCase{digitKey(5), 4, 5},
          ZoomCase{digitKey(9), 4, 9}, ZoomCase{key::GreyPlus, 4, 5},
          ZoomCase{key::GreyMinus, 4, 3}, ZoomCase{key::GreyPlus, 20, 20},
          ZoomCase{key::GreyMinus, 1, 1}, ZoomCase{digitKey(4), 4, 4}}) {
        auto page = samplePage(100, 200);
        page->setZoom(c.from);
        page->refresh(false);
        const long x = page->scrollX;
        const long y = page->scrollY;
        display.calls.clear();
        EXPECT_TRUE(page->handleCommand(c.code)) << c.code;
        EXPECT_EQ(page->zoom, c.to) << c.code;
        // The corner of the screen keeps its place on the page, as far as the limits of
        // the new zoom allow.
        const long magnifiedColumns = 100L * c.to, magnifiedRows = 2000L * c.to / 8;
        const long expectedX = std::min(x * c.to / c.from, std::max(magnifiedColumns - 80, 0L));
        const long expectedY = std::min(y * c.to / c.from, std::max(magnifiedRows - 60, 0L));
        EXPECT_EQ(page->scrollX, expectedX) << c.code;
        EXPECT_EQ(page->scrollY, expectedY) << c.code;
        if (c.from == c.to) {
            EXPECT_EQ(display.calls, Calls{});
        } else {
            EXPECT_EQ(display.callsOf("drawPage").size(), 1u);
            EXPECT_EQ(page->dirty, 0);
        }
    }
}

TEST_F(ViewerTest, OtherKeysAreLeftToTheCaller) {
    auto page = samplePage();
    for (const std::uint16_t code :
         {KeyA, KeyX, Key0, key::Enter, key::Esc, key::F1, key::F2, key::Ins, std::uint16_t{0},
          std::uint16_t{7}, std::uint16_t{10}, std::uint16_t{127}}) {
        EXPECT_FALSE(page->handleCommand(code)) << code;
    }
    EXPECT_EQ(display.calls, Calls{});
    EXPECT_EQ(page->scrollX, 100);
    EXPECT_EQ(page->zoom, 4);
    EXPECT_EQ(page->dirty, 0);
}

TEST_F(ViewerTest, GreyStarReadsFromHereAndWithShiftFromTheStartOfTheText) {
    machine.host.shutdownWhenInputSpent = false;
    auto page = samplePage();
    page->lineHeight = 16;
    page->textLeft = 10;
    page->textTop = 40;
    // Esc while reading from where the view stands: it starts there and comes back.
    machine.host.scriptKeys({key::Esc});
    EXPECT_TRUE(page->handleCommand(key::GreyStar));
    EXPECT_EQ(page->scrollY, 200);
    EXPECT_NEAR(page->scrollX, 100, 1);
    EXPECT_EQ(output.ui.texts(), (std::vector<std::string>{"čtení"_kam, "Konec\nčtení"_kam}));
    // With Shift, from the text area's corner at the page's zoom.
    machine.host.setShiftState(kavin::LeftShift);
    machine.host.scriptKeys({key::Esc});
    EXPECT_TRUE(page->handleCommand(key::GreyStar));
    // Column 10 and line 40 magnified four times: screen column 40 and row 20.
    EXPECT_NEAR(page->scrollX, 40, 1);
    EXPECT_EQ(page->scrollY, 20);
}

TEST_F(ViewerTest, LetterOTogglesABandOneTextLineHigh) {
    struct BandCase {
        std::uint16_t lineHeight, zoom;
        float cutOut;
        std::uint16_t top, rows;
    };
    // lineHeight x zoom / 480 of the screen, at least 0.1, at most all of it.
    for (const BandCase c : {BandCase{24, 5, 0.25f, 22, 15}, BandCase{0, 4, 0.1f, 27, 6},
                             BandCase{10, 2, 0.1f, 27, 6}, BandCase{200, 4, 1.0f, 0, 60}}) {
        auto page = samplePage();
        page->lineHeight = c.lineHeight;
        page->setZoom(c.zoom);
        EXPECT_TRUE(page->handleCommand(KeyO));
        EXPECT_FLOAT_EQ(page->cutOut, c.cutOut);
        EXPECT_EQ(kavin::windowTop, c.top);
        EXPECT_EQ(kavin::windowRows, c.rows);
        EXPECT_EQ(page->dirty, 0);
        EXPECT_TRUE(page->handleCommand(KeyO));
        EXPECT_FLOAT_EQ(page->cutOut, 1.0f);
        EXPECT_EQ(kavin::windowRows, 60);
    }
}

TEST_F(ViewerTest, ShiftOOnlyTakesTheBandAway) {
    auto page = samplePage();
    page->lineHeight = 24;
    page->setZoom(5);
    machine.host.setShiftState(kavin::LeftShift);
    EXPECT_TRUE(page->handleCommand(0x184F));  // Shift+o with no band: still none
    EXPECT_FLOAT_EQ(page->cutOut, 1.0f);
    machine.host.setShiftState(0);
    EXPECT_TRUE(page->handleCommand(KeyO));
    EXPECT_FLOAT_EQ(page->cutOut, 0.25f);
    machine.host.setShiftState(kavin::LeftShift);
    EXPECT_TRUE(page->handleCommand(0x184F));
    EXPECT_FLOAT_EQ(page->cutOut, 1.0f);
    EXPECT_EQ(kavin::windowRows, 60);
}

TEST_F(ViewerTest, FunctionKeysResizeTheBandAndKeepTheLineHeightWithIt) {
    auto page = samplePage();
    // Down from the whole screen in twentieths to a tenth, then up again past the top.
    std::vector<int> twentieths;
    for (int k = 19; k >= 1; --k) twentieths.push_back(std::max(k, 2));
    for (int k = 3; k <= 21; ++k) twentieths.push_back(std::min(k, 20));
    for (std::size_t press = 0; press < twentieths.size(); ++press) {
        const int k = twentieths[press];
        EXPECT_TRUE(page->handleCommand(press < 19 ? key::F9 : key::F10));
        EXPECT_FLOAT_EQ(page->cutOut, static_cast<float>(k) / 20.0f) << "press " << press;
        // The band is 3k of 60 rows, and one band one text line: 480 k / 20 / zoom lines.
        EXPECT_EQ(page->lineHeight, 24 * k / 4) << "press " << press;
        EXPECT_EQ(kavin::windowRows, 3 * k) << "press " << press;
        EXPECT_EQ(kavin::windowTop, (60 - 3 * k) / 2) << "press " << press;
    }
}

TEST_F(ViewerTest, HAndTheMenuSmoothTheEdgesSoftSharpAndNotInTurn) {
    auto page = samplePage();
    const kavin::Smoothing order[] = {kavin::Smoothing::Soft, kavin::Smoothing::Sharp, kavin::Smoothing::Off};
    for (const kavin::Smoothing expected : order) {
        display.calls.clear();
        EXPECT_TRUE(page->handleCommand(KeyH));
        EXPECT_EQ(display.smoothing(), expected);
        EXPECT_EQ(settings->smoothing, expected);
        // The page is drawn anew in full, in its window as it was.
        EXPECT_EQ(display.calls, (Calls{"setColours", "clearArea(0,0,80,60)", "drawPage(4,100,200,0,0,80,60)"}));
    }
    // The menu's last item, after the two named schemes and the reflow, does the same.
    output.ui.menuChoices = {11};
    EXPECT_TRUE(page->handleCommand(ViewMenu));
    EXPECT_EQ(display.smoothing(), kavin::Smoothing::Soft);
    EXPECT_EQ(page->zoom, 4);
}

TEST_F(ViewerTest, MenuOffersTheViewItemsAndTheNamedSchemes) {
    auto page = samplePage();
    output.ui.menuChoices = {9};  // the second named scheme
    EXPECT_TRUE(page->handleCommand(ViewMenu));
    ASSERT_EQ(output.ui.menus.size(), 1u);
    EXPECT_EQ(output.ui.menus[0].initial, 1);
    const char* const items[] = {"Čtení"_kam, "Zvětšení"_kam,       "Zmenšení"_kam,
                                 "Výsek"_kam, "Zrušit výsek"_kam,   "Inverze"_kam,
                                 "Barvy"_kam, "žlutá na černé"_kam, "bílá na modré"_kam,
                                 "Přeformátovat"_kam, "Vyhlazení"_kam};
    EXPECT_EQ(output.ui.menus[0].items, texts(items));

    EXPECT_TRUE(sameComponents(page->colours, {1, 1, 1, 0, 0, 0.5f}));
    // Redrawn in full in those colours.
    EXPECT_EQ(display.calls,
              (Calls{"setColours", "clearArea(0,0,80,60)", "drawPage(4,100,200,0,0,80,60)"}));
    EXPECT_TRUE(sameComponents(display.schemes.at(0), {1, 1, 1, 0, 0, 0.5f}));

    // The same scheme as a code; a number past the named schemes is nobody's.
    EXPECT_TRUE(page->handleCommand(8));
    EXPECT_TRUE(sameComponents(page->colours, {1, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(page->handleCommand(10));
    EXPECT_TRUE(sameComponents(page->colours, {1, 1, 0, 0, 0, 0}));
}

TEST_F(ViewerTest, CancelledMenuIsNoCommandButRestoresTheColoursLater) {
    auto page = samplePage();
    EXPECT_FALSE(page->handleCommand(ViewMenu));
    EXPECT_EQ(display.calls, Calls{});
    EXPECT_EQ(page->dirty, kavin::DirtyColours);
    page->refresh(true);
    EXPECT_EQ(display.calls.at(0), "setColours");
}

TEST_F(ViewerTest, MenuChoicesWorkLikeTheirKeys) {
    struct ChoiceCase {
        int choice;
        std::uint16_t zoom;
        float cutOut;
        Components colours;
    };
    for (const ChoiceCase c :
         {ChoiceCase{2, 5, 1.0f, BlackOnWhite}, ChoiceCase{3, 3, 1.0f, BlackOnWhite},
          ChoiceCase{4, 4, 0.1f, BlackOnWhite},  // no line height
          ChoiceCase{5, 4, 1.0f, BlackOnWhite}, ChoiceCase{6, 4, 1.0f, {1, 1, 1, 0, 0, 0}}}) {
        auto page = samplePage();
        output.ui.menuChoices = {c.choice};
        EXPECT_TRUE(page->handleCommand(ViewMenu)) << c.choice;
        EXPECT_EQ(page->zoom, c.zoom) << c.choice;
        EXPECT_FLOAT_EQ(page->cutOut, c.cutOut) << c.choice;
        EXPECT_TRUE(sameComponents(page->colours, c.colours)) << c.choice;
        EXPECT_EQ(page->dirty, 0) << c.choice;
    }

    // "Zrušit výsek" only ever removes the band; "Výsek" toggles it.
    auto page = samplePage();
    page->setCutOut(0.5f);
    output.ui.menuChoices = {5, 5, 4, 4};
    for (const float expected : {1.0f, 1.0f, 0.1f, 1.0f}) {
        page->handleCommand(ViewMenu);
        EXPECT_FLOAT_EQ(page->cutOut, expected);
    }

    // "Čtení" hands over to the reading mode and returns at once.
    output.ui.menuChoices = {1};
    display.calls.clear();
    EXPECT_TRUE(page->handleCommand(ViewMenu));
    EXPECT_EQ(display.calls, Calls{});
}

TEST_F(ViewerTest, CancelledColourMenuGoesBackToTheViewMenu) {
    auto page = samplePage();
    output.ui.menuChoices = {7, 0, 7, 2};
    machine.host.scriptKeys({key::Home, key::Enter});
    EXPECT_TRUE(page->handleCommand(ViewMenu));
    ASSERT_EQ(output.ui.menus.size(), 4u);
    EXPECT_EQ(output.ui.menus[1].initial, 1);
    const char* const colourItems[] = {"Červená pozadí"_kam, "Zelená pozadí"_kam,
                                       "Modrá pozadí"_kam,   "Červená popředí"_kam,
                                       "Zelená popředí"_kam, "Modrá popředí"_kam};
    EXPECT_EQ(output.ui.menus[1].items, texts(colourItems));
    EXPECT_EQ(output.ui.menus[2].initial, 7);  // back on "Barvy"
    // The page is drawn again before the bar opens over it.
    EXPECT_EQ(display.calls.at(2), "drawPage(4,100,200,0,0,80,60)");
    EXPECT_EQ(display.calls.at(3), "clearBar");
    EXPECT_TRUE(sameComponents(page->colours, {0, 0, 0, 1, 0, 1}));  // paper green to 0
}

struct ColourKeyCase {
    const char* name;
    std::uint16_t code;
    bool shift;
    int subMenuChoice;  // 0: the key itself
    int component;
};
void PrintTo(const ColourKeyCase& c, std::ostream* out) { *out << c.name; }

class ColourKeys : public ViewerTest, public ::testing::WithParamInterface<ColourKeyCase> {};

TEST_P(ColourKeys, AdjustTheirComponentWithTheBar) {
    const ColourKeyCase& c = GetParam();
    auto page = samplePage();
    setComponents(page->colours, {0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f});
    if (c.shift) machine.host.setShiftState(kavin::LeftShift);
    if (c.subMenuChoice != 0) output.ui.menuChoices = {7, c.subMenuChoice};
    // One step right of the value, then one more and back, and leave it there.
    machine.host.scriptKeys({key::Right, key::Right, key::Left, key::Enter});
    EXPECT_TRUE(page->handleCommand(c.code));

    Components expected{0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f};
    const float start = expected[static_cast<std::size_t>(c.component)];
    expected[static_cast<std::size_t>(c.component)] = start + 0.05f;
    EXPECT_TRUE(sameComponents(page->colours, expected));
    EXPECT_EQ(kavin::activeColours, &page->colours);
    // Shown at every step: at entry, after each of the three keys, and once more by the
    // full redraw that follows the bar; from the sub-menu, the page is redrawn before too.
    std::vector<float> steps{start, start + 0.05f, start + 0.1f, start + 0.05f, start + 0.05f};
    if (c.subMenuChoice != 0) steps.insert(steps.begin(), start);
    ASSERT_EQ(display.schemes.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_NEAR(componentsOf(display.schemes[i])[static_cast<std::size_t>(c.component)],
                    steps[i], 1e-5f)
            << "step " << i;
    }
    EXPECT_EQ(display.calls.back(), "drawPage(4,100,200,0,0,80,60)");
    EXPECT_EQ(page->dirty, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ColourKeys,
                         ::testing::Values(ColourKeyCase{"c", KeyC, false, 0, 0},
                                           ColourKeyCase{"CapitalC", KeyCapitalC, false, 0, 0},
                                           ColourKeyCase{"ShiftC", KeyC, true, 0, 3},
                                           ColourKeyCase{"z", KeyZ, false, 0, 1},
                                           ColourKeyCase{"ShiftZ", KeyZ, true, 0, 4},
                                           ColourKeyCase{"m", KeyM, false, 0, 2},
                                           ColourKeyCase{"ShiftM", KeyM, true, 0, 5},
                                           ColourKeyCase{"PaperRed", ViewMenu, false, 1, 3},
                                           ColourKeyCase{"PaperGreen", ViewMenu, false, 2, 4},
                                           ColourKeyCase{"PaperBlue", ViewMenu, false, 3, 5},
                                           ColourKeyCase{"PrintRed", ViewMenu, false, 4, 0},
                                           ColourKeyCase{"PrintGreen", ViewMenu, false, 5, 1},
                                           ColourKeyCase{"PrintBlue", ViewMenu, false, 6, 2}),
                         [](const ::testing::TestParamInfo<ColourKeyCase>& each) {
                             return std::string(each.param.name);
                         });

TEST_F(ViewerTest, InversionSwapsPrintAndPaperAtOnce) {
    auto page = samplePage();
    setComponents(page->colours, {0.1f, 0.2f, 0.3f, 0.7f, 0.8f, 0.9f});
    EXPECT_TRUE(page->handleCommand(KeyI));
    EXPECT_TRUE(sameComponents(page->colours, {0.7f, 0.8f, 0.9f, 0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(display.calls.at(0), "setColours");
    EXPECT_EQ(display.calls.back(), "drawPage(4,100,200,0,0,80,60)");
    EXPECT_TRUE(sameComponents(display.schemes.at(0), {0.7f, 0.8f, 0.9f, 0.1f, 0.2f, 0.3f}));
}

TEST_F(ViewerTest, PalettePageTakesPrintAndPaperFromItsPalette) {
    // A page of a 16-colour picture: an explicit palette with red as colour 15 and blue
    // as colour 0. Its bytes are no reals; swapping or adjusting them as such would show
    // garbage.
    auto page = samplePage();
    ColourScheme palette;
    palette.mode = 1;
    std::memset(palette.palette(), 0, 48);
    palette.palette()[2] = 63;       // colour 0: blue
    palette.palette()[3 * 15] = 63;  // colour 15: red
    palette.palette()[3 * 15 + 1] = 21;
    page->colours = palette;
    EXPECT_TRUE(page->handleCommand(KeyI));
    EXPECT_EQ(static_cast<int>(page->colours.mode), 0);
    EXPECT_TRUE(sameComponents(page->colours, {0, 0, 1, 1, 1.0f / 3, 0}));
}

TEST_F(ViewerTest, ContrastMovesPrintAndPaperApartAndTogetherAboutTheirMiddle) {
    auto page = samplePage();
    // Distances 0.2, 0 and 0.6: a contrast of 0.2667. The print is the darker colour, so
    // where both agree (green) the print grows darker and the paper lighter.
    setComponents(page->colours, {0.6f, 0.5f, 0.2f, 0.4f, 0.5f, 0.8f});
    machine.host.scriptKeys({key::Right, key::Right, key::Enter});
    EXPECT_TRUE(page->handleCommand(KeyK));
    EXPECT_TRUE(sameComponents(page->colours, {0.65f, 0.45f, 0.15f, 0.35f, 0.55f, 0.85f}));
    EXPECT_EQ(page->dirty, 0);

    // Down to nothing: red and green meet in their middle, blue only comes 0.2667 closer.
    setComponents(page->colours, {0.6f, 0.5f, 0.2f, 0.4f, 0.5f, 0.8f});
    machine.host.scriptKeys({key::Home, key::Enter});
    EXPECT_TRUE(page->handleCommand(KeyK));
    EXPECT_TRUE(
        sameComponents(page->colours, {0.5f, 0.5f, 0.2f + 0.4f / 3, 0.5f, 0.5f, 0.8f - 0.4f / 3}));

    // Up to the top: every distance grows by 0.7333, each component held within 0 to 1.
    setComponents(page->colours, {0.6f, 0.5f, 0.2f, 0.4f, 0.5f, 0.8f});
    machine.host.scriptKeys({key::End, key::Enter});
    EXPECT_TRUE(page->handleCommand(KeyK));
    EXPECT_TRUE(sameComponents(
        page->colours, {0.6f + 1.1f / 3, 0.5f - 1.1f / 3, 0, 0.4f - 1.1f / 3, 0.5f + 1.1f / 3, 1}));

    // Equal print and paper part again, as dark print on light paper.
    setComponents(page->colours, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    machine.host.scriptKeys({key::Right, key::Right, key::Enter});
    EXPECT_TRUE(page->handleCommand(KeyK));
    EXPECT_TRUE(sameComponents(page->colours, {0.45f, 0.45f, 0.45f, 0.55f, 0.55f, 0.55f}));
}

TEST_F(ViewerTest, BrightnessMovesAllComponentsTogetherAndGoesBackExactly) {
    auto page = samplePage();
    const Components start{0.9f, 0.2f, 0.0f, 0.1f, 0.3f, 0.95f};
    setComponents(page->colours, start);
    machine.host.scriptKeys({key::Right, key::Right, key::Right, key::Enter});
    EXPECT_TRUE(page->handleCommand(KeyS));
    EXPECT_TRUE(sameComponents(page->colours, {1, 0.35f, 0.15f, 0.25f, 0.45f, 1}));

    // Through a limit and back: the print blue held at 0 on the way down returns to 0,
    // not to the 0.15 that the steps up would give it on their own.
    setComponents(page->colours, start);
    machine.host.scriptKeys(
        {key::Left, key::Left, key::Left, key::Right, key::Right, key::Right, key::Enter});
    EXPECT_TRUE(page->handleCommand(KeyS));
    EXPECT_TRUE(sameComponents(page->colours, start));

    // Esc gives back the colours of before, after any number of steps.
    machine.host.scriptKeys({key::Home, key::Right, key::Esc});
    EXPECT_TRUE(page->handleCommand(KeyS));
    EXPECT_EQ(componentsOf(page->colours), start);
}

// The real VGA display, which records its DAC's print and paper colours every time it
// is given colours.
class DacWatchingDisplay : public kavin::VgaDisplay {
public:
    explicit DacWatchingDisplay(pc::VgaAdapter& vga) : vga_(vga) {}
    void setColours(ColourScheme scheme) override {
        VgaDisplay::setColours(scheme);
        std::array<std::uint8_t, 6> dac{};
        vga_.dac(15, dac[0], dac[1], dac[2]);
        vga_.dac(0, dac[3], dac[4], dac[5]);
        steps.push_back(dac);
    }
    std::vector<std::array<std::uint8_t, 6>> steps;

private:
    pc::VgaAdapter& vga_;
};

class ViewerOnVga : public ViewerBase {
protected:
    ViewerOnVga() : display(machine.machine->vga) { kavin::AppGlobals.display = &display; }
    DacWatchingDisplay display;
};

struct DacCase {
    const char* name;
    std::uint16_t code;
    bool shift;
    std::vector<std::uint16_t> keys;
    // The colours after every step of the bar and the redraw after it.
    std::vector<Components> steps;
};
void PrintTo(const DacCase& c, std::ostream* out) { *out << c.name; }

class LevelBarSteps : public ViewerOnVga, public ::testing::WithParamInterface<DacCase> {};

TEST_P(LevelBarSteps, ReachTheDac) {
    const DacCase& c = GetParam();
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(100 * 2000));
    ASSERT_NE(pixels, nullptr);
    std::memset(pixels, 0x0F, 100 * 2000);
    auto page = std::make_unique<PageView>(pixels, 100, 2000, 4, 1);
    page->refresh(false);
    display.steps.clear();

    if (c.shift) machine.host.setShiftState(kavin::LeftShift);
    for (const std::uint16_t each : c.keys) machine.host.scriptedKeys.push_back(each);
    EXPECT_TRUE(page->handleCommand(c.code));

    // The DAC holds 6-bit levels: 63 times the component, truncated.
    ASSERT_EQ(display.steps.size(), c.steps.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        std::array<std::uint8_t, 6> expected{};
        for (std::size_t k = 0; k < 6; ++k) {
            expected[k] = static_cast<std::uint8_t>(c.steps[i][k] * 63.0f);
        }
        EXPECT_EQ(display.steps[i], expected) << "step " << i;
    }
    EXPECT_TRUE(sameComponents(page->colours, c.steps.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LevelBarSteps,
    ::testing::Values(
        // Print red from 0: nothing to show at entry.
        DacCase{"PrintRed",
                KeyC,
                false,
                {key::Right, key::Right, key::Left, key::Enter},
                {{0.05f, 0, 0, 1, 1, 1},
                 {0.1f, 0, 0, 1, 1, 1},
                 {0.05f, 0, 0, 1, 1, 1},
                 {0.05f, 0, 0, 1, 1, 1}}},
        // Paper red from 1: shown at entry; End goes back to the top.
        DacCase{"PaperRed",
                KeyC,
                true,
                {key::Left, key::End, key::Enter},
                {BlackOnWhite, {0, 0, 0, 0.95f, 1, 1}, BlackOnWhite, BlackOnWhite}},
        // Contrast from 1, down two steps and up one: print and paper 0.025 closer each.
        DacCase{"Contrast",
                KeyK,
                false,
                {key::Left, key::Left, key::Right, key::Enter},
                {BlackOnWhite,
                 {0.025f, 0.025f, 0.025f, 0.975f, 0.975f, 0.975f},
                 {0.05f, 0.05f, 0.05f, 0.95f, 0.95f, 0.95f},
                 {0.025f, 0.025f, 0.025f, 0.975f, 0.975f, 0.975f},
                 {0.025f, 0.025f, 0.025f, 0.975f, 0.975f, 0.975f}}},
        // Brightness from 0.5: up twice, to the bottom, and Esc back to the start.
        DacCase{"Brightness",
                KeyS,
                false,
                {key::Right, key::Right, key::Home, key::Esc},
                {BlackOnWhite,
                 {0.05f, 0.05f, 0.05f, 1, 1, 1},
                 {0.1f, 0.1f, 0.1f, 1, 1, 1},
                 {0, 0, 0, 0.5f, 0.5f, 0.5f},
                 BlackOnWhite,
                 BlackOnWhite}},
        // Inversion: given to the display at once, and again by the redraw.
        DacCase{"Inversion", KeyI, false, {}, {{1, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0}}}),
    [](const ::testing::TestParamInfo<DacCase>& each) { return std::string(each.param.name); });

}  // namespace
