// Menus, prompts and messages drawn on the emulated VGA. Each screen the user sees before
// a key is compared pixel for pixel with the one that a picture of the same text must
// give at the view's zoom and scroll position, the picture built here from a text view
// with the bar or the answer drawn in where they belong.
#include "ui/screen_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "document/text_view.h"
#include "pc/machine.h"
#include "pc/memory_calls.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/reference_rendering.h"
#include "support/temporary_directory.h"
#include "support/test_font.h"
#include "ui/key_input.h"
#include "ui/message_lines.h"

namespace {

namespace key = kavin::key;
using kavin::ScreenInterface;
using kavin::TextView;
using test::Screen;
using Writes = std::vector<std::string>;

constexpr std::uint16_t KeyA = 0x1E61;
constexpr std::uint16_t KeyB = 0x3062;
constexpr std::uint16_t KeyC = 0x2E63;
constexpr std::uint16_t KeyD = 0x2064;
constexpr std::uint16_t KeyCapitalA = 0x1E41;
constexpr std::uint16_t Key1 = 0x0231;
constexpr std::uint16_t Key3 = 0x0433;
constexpr std::uint16_t Key4 = 0x0534;
constexpr std::uint16_t Key7 = 0x0837;
constexpr std::uint16_t KeySpace = 0x3920;
constexpr std::uint16_t KeyFullStop = 0x342E;
constexpr std::uint16_t KeySWithCaron = 0x03A8;  // š on the Czech layout's 3 key

// Yellow print on dark blue paper, moves of 3, messages at zoom 2.
const char* const SettingsText =
    "[nastavení]\nkrok=3\nzvětšení=2\n"
    "[barva]\npčervená=100\npzelená=100\npmodrá=0\nzčervená=0\nzzelená=0\nzmodrá=50\n";

constexpr int FontHeight = 16;
constexpr int Margin = 8;

// A copy of a text's framed picture, with whatever `edit` draws into it.
struct Picture {
    std::vector<std::uint8_t> pixels;
    std::uint16_t width8 = 0;
    std::uint16_t height = 0;
};

Picture pictureOf(const std::string& text, const std::function<void(TextView&)>& edit = {}) {
    TextView view(text.c_str(), true);
    if (edit) edit(view);
    return {std::vector<std::uint8_t>(view.pixels, view.pixels + view.width8 * view.height),
            view.width8, view.height};
}

// A menu's picture with the bar over `item`.
Picture menuPicture(const std::string& joined, int item) {
    return pictureOf(joined, [item](TextView& view) {
        view.fillRect(Margin, static_cast<std::uint16_t>(Margin + item * FontHeight),
                      static_cast<std::uint16_t>(8 * view.width8 - 2 * Margin), FontHeight,
                      kavin::FillInvert, false);
    });
}

// A prompt's picture with `answer` on its last line and the cursor after it.
Picture promptPicture(const std::string& prompt, int maxLength, const std::string& answer) {
    return pictureOf(prompt + "\n" + std::string(maxLength, ' '), [&answer](TextView& view) {
        const auto line = static_cast<std::uint16_t>(view.height - FontHeight - Margin);
        const std::uint16_t width = view.drawText(Margin, line, answer.c_str(), false);
        view.fillRect(static_cast<std::uint16_t>(Margin + width), line, FontHeight / 2, FontHeight,
                      kavin::FillSet, false);
    });
}

// A machine with a VGA display, settings and a screen font, and the screen interface as
// the program's output. Scripted keys come when the program waits for one, and the
// screen is kept as it was just before each.
struct Rig {
    explicit Rig(pc::MachineOptions options = {}, bool withSynthesizer = false)
        : machine(std::move(options)) {
        machine.host.scriptedKeysWhenIdle = true;
        machine.peripherals.speechAvailable = withSynthesizer;
        machine.host.beforeScriptedKey = [this] { shots.push_back(test::currentScreen()); };
        // The space is blank, as in every real font; the answer line is made of spaces.
        std::memset(const_cast<std::uint8_t*>(font.glyph(' ')), 0, FontHeight);
        directory.write("kavin.cfg", codepage::utf8ToKamenicky(SettingsText));
        settings.reset(kavin::loadSettings(directory.dosPath("kavin.cfg").c_str()));
        kavin::AppGlobals.settings = settings.get();
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
        ui = std::make_unique<ScreenInterface>(withSynthesizer);
        kavin::AppGlobals.output = ui.get();
    }
    ~Rig() { kavin::AppGlobals.output = nullptr; }

    const kavin::ColourScheme& colours() const { return settings->colourSchemes[0]; }

    // The screen that shows `picture` at `zoom` from magnified cell (scrollX, scrollY),
    // centred as the view centres a picture smaller than the screen.
    Screen showing(const Picture& picture, std::uint16_t zoom, std::uint32_t scrollX = 0,
                   std::uint32_t scrollY = 0) const {
        const int columns = std::min(zoom * picture.width8, 80);
        const int rows = std::min(picture.height / 8 * zoom, 60);
        const int left = (80 - columns) / 2;
        const int top = (60 - rows) / 2;
        const test::CellRect window{left, top, 80 - 2 * left, 60 - 2 * top};
        const test::PageImage image{picture.pixels.data(), picture.width8, picture.height, 1};
        return test::referenceScreen(image, {zoom, scrollX, scrollY}, window, colours());
    }
    Screen cleared() const {
        return Screen(static_cast<std::size_t>(test::ScreenWidth) * test::ScreenHeight,
                      test::schemeColour(colours(), 0));
    }

    void keys(std::initializer_list<std::uint16_t> codes) { machine.host.scriptKeys(codes); }
    // Looks at the keyboard buffer without asking for input, which would end the test's
    // script.
    bool keyWaiting() { return !machine.machine->bios.keyboardEmpty(); }

    test::AppGlobalsGuard guard;
    test::TestMachine machine;
    test::TemporaryDirectory directory;
    std::unique_ptr<kavin::Settings> settings;
    test::TestFont font;
    std::unique_ptr<kavin::VgaDisplay> display;
    std::unique_ptr<ScreenInterface> ui;
    std::vector<Screen> shots;
};

class ScreenInterfaceTest : public ::testing::Test {
protected:
    Rig rig;
};

std::string k(const char* kamenicky) { return kamenicky; }

TEST_F(ScreenInterfaceTest, TheMenuBarFollowsTheSelectionRoundBothEnds) {
    const char* const items[] = {"Skenovat", "Uložit dokument"_kam, "Konec", nullptr};
    const std::string joined = k(items[0]) + "\n" + items[1] + "\n" + items[2];

    rig.keys({key::Down, key::Up, key::Up, key::Enter});
    EXPECT_EQ(rig.ui->menu(items, 3), 2);
    ASSERT_EQ(rig.shots.size(), 4u);
    const int bars[] = {2, 0, 2, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(test::sameScreen(rig.shots[i], rig.showing(menuPicture(joined, bars[i]), 2)))
            << "before key " << i;
    }
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), rig.cleared()));

    rig.shots.clear();
    rig.keys({key::Esc});
    EXPECT_EQ(rig.ui->menu(items, 1), 0);
    ASSERT_EQ(rig.shots.size(), 1u);
    EXPECT_TRUE(test::sameScreen(rig.shots[0], rig.showing(menuPicture(joined, 0), 2)));
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), rig.cleared()));
    EXPECT_FALSE(rig.keyWaiting());
}

// Forty items at zoom 2 are 656 picture lines, 164 screen rows, of which 60 are shown.
// The title is the picture's first line; the bar goes round the items below it alone.
TEST_F(ScreenInterfaceTest, ATitledMenuShowsItsTitleAboveTheItemsWhichNoKeySelects) {
    const char* const items[] = {"1", "2", "3", nullptr};
    const std::string joined = "Strana dokumentu KNIHA.PDF\n1\n2\n3";
    rig.keys({key::Up, key::Down, key::Enter});
    EXPECT_EQ(rig.ui->titledMenu("Strana dokumentu KNIHA.PDF", items, 1), 1);
    ASSERT_EQ(rig.shots.size(), 3u);
    EXPECT_TRUE(test::sameScreen(rig.shots[0], rig.showing(menuPicture(joined, 1), 2)));
    EXPECT_TRUE(test::sameScreen(rig.shots[1], rig.showing(menuPicture(joined, 3), 2)));
    EXPECT_TRUE(test::sameScreen(rig.shots[2], rig.showing(menuPicture(joined, 1), 2)));
}

class LongMenu : public ScreenInterfaceTest {
protected:
    LongMenu() {
        for (int i = 1; i <= 40; ++i) {
            names.push_back("Položka "_kam + std::to_string(i));
            joined += (i > 1 ? "\n" : "") + names.back();
        }
        for (const std::string& name : names) items.push_back(name.c_str());
        items.push_back(nullptr);
    }
    std::vector<std::string> names;
    std::vector<const char*> items;
    std::string joined;
};

TEST_F(LongMenu, ScrollsSoThatTheBarWithItsMarginsIsOnTheScreen) {
    rig.keys({key::Up, key::Down, key::Enter});
    EXPECT_EQ(rig.ui->menu(items.data(), 1), 1);
    ASSERT_EQ(rig.shots.size(), 3u);
    EXPECT_TRUE(test::sameScreen(rig.shots[0], rig.showing(menuPicture(joined, 0), 2)));
    // The last bar, lines 632 to 648, with 8 lines below it ends at row 656 x 2 / 8 = 164.
    EXPECT_TRUE(test::sameScreen(rig.shots[1], rig.showing(menuPicture(joined, 39), 2, 0, 104)));
    EXPECT_TRUE(test::sameScreen(rig.shots[2], rig.showing(menuPicture(joined, 0), 2)));
}

TEST_F(LongMenu, ShiftWithAnArrowMovesThePictureAndLeavesTheSelection) {
    rig.machine.host.setShiftState(kavin::LeftShift);
    rig.keys({key::Down, key::Down, key::Up, key::Enter});
    EXPECT_EQ(rig.ui->menu(items.data(), 5), 5);
    ASSERT_EQ(rig.shots.size(), 4u);
    const std::uint32_t scrolls[] = {0, 3, 6, 3};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(
            test::sameScreen(rig.shots[i], rig.showing(menuPicture(joined, 4), 2, 0, scrolls[i])))
            << "before key " << i;
    }

    rig.shots.clear();
    rig.keys({key::Esc});
    EXPECT_EQ(rig.ui->menu(items.data(), 2), 0);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), rig.cleared()));
}

// The mouse moves the picture while Down already waits, so the move is left undrawn for
// Down, which the menu takes for its bar: the screen must show the picture where it now is.
TEST_F(LongMenu, AMoveLeftUndrawnForUpOrDownIsDrawnByTheMenu) {
    const kavin::MouseDevice mouse;
    rig.machine.host.moveMouse(0, 3);
    rig.machine.host.pressKey(key::Down);
    rig.keys({key::Enter});
    EXPECT_EQ(rig.ui->menu(items.data(), 1), 2);
    ASSERT_EQ(rig.shots.size(), 1u);
    EXPECT_TRUE(test::sameScreen(rig.shots[0], rig.showing(menuPicture(joined, 1), 2, 0, 3)));
}

// The same in a menu of one item, whose bar does not move.
TEST_F(ScreenInterfaceTest, AMoveLeftUndrawnForDownIsDrawnInAMenuOfOneItem) {
    const char* const items[] = {"Dokument se jménem tak dlouhým, že přesahuje obrazovku"_kam,
                                 nullptr};
    rig.settings->textZoom = 4;
    const kavin::MouseDevice mouse;
    rig.machine.host.moveMouse(5, 0);
    rig.machine.host.pressKey(key::Down);
    rig.keys({key::Enter});
    EXPECT_EQ(rig.ui->menu(items, 1), 1);
    ASSERT_EQ(rig.shots.size(), 1u);
    EXPECT_TRUE(test::sameScreen(rig.shots[0], rig.showing(menuPicture(items[0], 0), 4, 5, 0)));
}

TEST_F(ScreenInterfaceTest, AMessageIsMagnifiedWithADigitWhileItIsShown) {
    const std::string text = "Soubor nelze otevřít.\nStiskněte cokoliv."_kam;
    const Picture picture = pictureOf(text);
    rig.ui->append(text.c_str());

    rig.keys({Key3, key::Esc});
    rig.ui->present(2);
    ASSERT_EQ(rig.shots.size(), 2u);
    EXPECT_TRUE(test::sameScreen(rig.shots[0], rig.showing(picture, 2)));
    EXPECT_TRUE(test::sameScreen(rig.shots[1], rig.showing(picture, 3)));
    // The key that ended it is taken, the message stays on the screen, and the next text
    // opens at the zoom the user chose.
    EXPECT_FALSE(rig.keyWaiting());
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), rig.shots[1]));
    EXPECT_EQ(rig.settings->textZoom, 3);
    EXPECT_EQ(std::string(rig.ui->textBuffer), text);
}

// Zoom 2 gives a message 38 characters a line, zoom 4 gives it 18.
TEST_F(ScreenInterfaceTest, AMessageIsBrokenIntoLinesThatFitTheScreenAgainAtEachZoom) {
    const std::string text = "Chyba při zápisu do souboru C:\\tmp\\kavin\\dokumenty\\DOPIS.KVD."_kam;
    rig.ui->append(text.c_str());
    rig.keys({Key4, key::Esc});
    rig.ui->present(2);
    ASSERT_EQ(rig.shots.size(), 2u);
    EXPECT_TRUE(test::sameScreen(
        rig.shots[0],
        rig.showing(pictureOf("Chyba při zápisu do souboru\nC:\\tmp\\kavin\\dokumenty\\DOPIS.KVD."_kam), 2)));
    EXPECT_TRUE(test::sameScreen(
        rig.shots[1], rig.showing(pictureOf("Chyba při zápisu\ndo souboru\nC:\\tmp\\kavin\\\n"
                                            "dokumenty\\\nDOPIS.KVD."_kam),
                                  4)));
    // What is said and kept is the message as it was written.
    EXPECT_EQ(std::string(rig.ui->textBuffer), text);
}

TEST_F(ScreenInterfaceTest, F1ShowsTheViewerKeysAndThenTheMessageAgain) {
    const std::string text = "Dokument uložen."_kam;
    const Picture picture = pictureOf(text);
    rig.ui->append(text.c_str());

    rig.keys({key::F1, key::Esc, key::Esc});
    rig.ui->present(2);
    // The help took the place of the text.
    const std::string help = rig.ui->textBuffer;
    const std::string expectedStart =
        "Nápověda :\nŠipky - pohyb\nControl-[Home] - levý okraj\n"_kam;
    const std::string expectedEnd =
        "Shift-o - zrušení výseku\n[F9],[F10] - velikost výseku\nCokoli jiného - návrat zpět"
        "\n\n Volná paměť : "_kam;
    EXPECT_EQ(help.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(help.find(expectedEnd), std::string::npos) << help;

    ASSERT_EQ(rig.shots.size(), 3u);
    EXPECT_TRUE(test::sameScreen(rig.shots[0], rig.showing(picture, 2)));
    // The help's long lines are broken to fit the screen at zoom 2.
    const std::string helpLines = kavin::breakIntoLines(help.c_str(), 320 - 2 * Margin);
    EXPECT_NE(helpLines, help);
    EXPECT_TRUE(test::sameScreen(rig.shots[1], rig.showing(pictureOf(helpLines), 2)));
    EXPECT_TRUE(test::sameScreen(rig.shots[2], rig.showing(picture, 2)));
    EXPECT_FALSE(rig.keyWaiting());
}

TEST_F(ScreenInterfaceTest, APromptTakesLettersDigitsAndSpacesUpToItsLength) {
    struct Case {
        const char* name;
        std::uint16_t maxLength;
        const char* preset;
        std::vector<std::uint16_t> keys;
        const char* answer;  // null: cancelled
        std::size_t beeps;
    };
    const Case cases[] = {
        {"the length is a limit", 3, nullptr, {KeyA, KeyB, KeyC, KeyD, key::Enter}, "abc", 0},
        {"š is a letter, . is refused",
         8,
         nullptr,
         {KeySWithCaron, KeyFullStop, key::Enter},
         "š"_kam,
         1},
        {"Backspace",
         8,
         nullptr,
         {key::Backspace, Key1, KeySpace, KeyCapitalA, key::Backspace, key::Enter},
         "1 ",
         0},
        {"Esc cancels", 8, nullptr, {KeyA, key::Esc}, nullptr, 0},
        {"the preset is the start", 5, "Dopis", {key::Backspace, KeyA, key::Enter}, "Dopia", 0},
        {"a long preset is cut", 2, "Dopis", {key::Enter}, "Do", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.machine.host.tones.clear();
        for (const std::uint16_t code : c.keys) rig.machine.host.scriptKeys({code});
        char* answer = rig.ui->inputText("Jméno souboru"_kam, c.maxLength, c.preset);
        if (c.answer == nullptr) {
            EXPECT_EQ(answer, nullptr);
        } else {
            ASSERT_NE(answer, nullptr);
            EXPECT_STREQ(answer, c.answer);
        }
        delete[] answer;
        ASSERT_EQ(rig.machine.host.tones.size(), c.beeps);
        for (const double hertz : rig.machine.host.tones) EXPECT_NEAR(hertz, 1193182.0 / 6144, 0.1);
        EXPECT_FALSE(rig.keyWaiting());
    }
}

TEST_F(ScreenInterfaceTest, ThePromptsCursorFollowsTheAnswerAndBackspaceClearsIt) {
    const std::string prompt = "Jméno"_kam;
    rig.keys({KeySWithCaron, KeyB, key::Backspace, key::Backspace, key::Enter});
    char* answer = rig.ui->inputText(prompt.c_str(), 4, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "");
    delete[] answer;

    ASSERT_EQ(rig.shots.size(), 5u);
    const std::string typed[] = {"", "š"_kam, "šb"_kam, "š"_kam, ""};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(
            test::sameScreen(rig.shots[i], rig.showing(promptPicture(prompt, 4, typed[i]), 2)))
            << "before key " << i;
    }
}

TEST_F(ScreenInterfaceTest, AViewerKeyInAPromptWorksOnThePicture) {
    const std::string prompt = "Jméno"_kam;
    rig.keys({KeyA, key::GreyPlus, key::Enter});
    char* answer = rig.ui->inputText(prompt.c_str(), 4, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "a");
    delete[] answer;
    ASSERT_EQ(rig.shots.size(), 3u);
    EXPECT_TRUE(test::sameScreen(rig.shots[2], rig.showing(promptPicture(prompt, 4, "a"), 3)));
    EXPECT_TRUE(rig.machine.host.tones.empty());
}

// Thirty lines at zoom 2 are 124 screen rows, 64 more than the screen shows.
TEST(ScreenInterfaceGlide, ALongMessageGlidesPastOnTheScreenAloneAndIsOnlySpokenWithSpeech) {
    std::string text;
    for (int line = 1; line <= 30; ++line) {
        text += std::string(line > 1 ? "\n" : "") + "Řádek "_kam + std::to_string(line) +
                " dlouhé zprávy"_kam;
    }
    for (const bool spoken : {false, true}) {
        SCOPED_TRACE(spoken ? "spoken" : "on the screen alone");
        Rig rig(pc::MachineOptions{}, spoken);
        // Nothing is typed: the glide must end by itself.
        rig.machine.host.shutdownWhenInputSpent = false;
        const Picture picture = pictureOf(text);
        rig.ui->append(text.c_str());
        rig.ui->present(1);
        if (spoken) {
            EXPECT_TRUE(test::sameScreen(test::currentScreen(), rig.showing(picture, 2)));
            EXPECT_EQ(rig.machine.peripherals.speechWrites, (Writes{text, ". "}));
        } else {
            // Left where the glide ended: the last rows of the text.
            EXPECT_TRUE(test::sameScreen(test::currentScreen(), rig.showing(picture, 2, 0, 64)));
        }
        EXPECT_EQ(std::string(rig.ui->textBuffer), text);
    }
}

// A notice that does not wait is drawn and stays until the program draws something else:
// the reading mode's two notices each stay up for the three ticks before the page comes
// back.
TEST(ScreenInterfaceNotice, TheReadingModesNoticesAreOnTheScreenUntilThePageComesBack) {
    Rig rig;
    rig.machine.host.shutdownWhenInputSpent = false;
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(20 * 100));
    std::memset(pixels, 0, 20 * 100);
    kavin::PageView page(pixels, 20, 100, 2, 1);
    page.lineHeight = 16;
    page.refresh(false);
    struct Shown {
        double time;
        Screen screen;
    };
    std::vector<Shown> frames;
    rig.machine.host.onPresent = [&](const pc::Frame& frame) {
        frames.push_back({rig.machine.host.clock,
                          Screen(frame.pixels, frame.pixels + frame.width * frame.height)});
    };
    page.readingMode(true, false);
    rig.machine.host.onPresent = nullptr;

    const Screen reading = rig.showing(pictureOf("čtení"_kam), 2);
    const Screen end = rig.showing(pictureOf("Konec\nčtení"_kam), 2);
    const auto at = [&](const Screen& screen) {
        return std::find_if(frames.begin(), frames.end(),
                            [&](const Shown& shown) { return shown.screen == screen; });
    };
    ASSERT_NE(at(reading), frames.end());
    ASSERT_NE(at(end), frames.end());
    for (const auto notice : {at(reading), at(end)}) {
        ASSERT_NE(notice + 1, frames.end());
        EXPECT_GE(notice[1].time - notice->time, 3 / 18.2 - 1 / 60.0);
    }
}

// Speech as the synthesizer gets it, each write on its own.
class SpokenScreen : public ::testing::Test {
protected:
    const Writes& writes() const { return rig.machine.peripherals.speechWrites; }
    Rig rig{pc::MachineOptions{}, true};
};

TEST_F(SpokenScreen, TheMenuSaysEachItemTheBarComesTo) {
    ASSERT_NE(rig.ui->speechCompanion, nullptr);
    const char* const items[] = {"Skenovat", "Uložit"_kam, "Konec", nullptr};
    rig.keys({key::Down, key::Up, key::Up, key::F5, key::Enter});
    EXPECT_EQ(rig.ui->menu(items, 1), 3);
    EXPECT_EQ(writes(),
              (Writes{"Skenovat", ". ", k("Uložit"_kam), ". ", "Skenovat", ". ", "Konec", ". "}));
}

// On the screen a digit is a page key: it magnifies the menu and chooses nothing.
TEST_F(SpokenScreen, TheMenuSaysNoNumbersAndADigitMagnifiesIt) {
    const char* const items[] = {"Skenovat", "Uložit"_kam, "Konec", nullptr};
    rig.keys({Key3, key::Enter});
    EXPECT_EQ(rig.ui->menu(items, 1), 1);
    EXPECT_EQ(writes(), (Writes{"Skenovat", ". "}));
    EXPECT_EQ(rig.settings->textZoom, 3);
}

TEST_F(SpokenScreen, ATitledMenuSaysItsTitleAndThenTheItemTheBarIsOn) {
    const char* const items[] = {"1", "2", nullptr};
    rig.keys({key::Enter});
    EXPECT_EQ(rig.ui->titledMenu("Strana dokumentu KNIHA.PDF", items, 2), 2);
    EXPECT_EQ(writes(), (Writes{"Strana dokumentu KNIHA.PDF", ". ", "2", ". "}));
}

TEST_F(SpokenScreen, ThePromptSaysItselfEachLetterAndTheAnswer) {
    rig.keys({KeyA, Key7, key::Backspace, KeyFullStop, key::Enter});
    char* answer = rig.ui->inputText("Název"_kam, 5, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "a");
    delete[] answer;
    // Backspace says the character it takes away; the refused full stop says nothing.
    EXPECT_EQ(rig.machine.peripherals.speech, k("Název. á. 7. 7. a. "_kam));
    EXPECT_EQ(rig.machine.host.tones.size(), 1u);
}

TEST(ScreenInterfaceSpeech, WithoutASynthesizerTheScreenStillWorks) {
    testing::internal::CaptureStderr();
    Rig rig{pc::MachineOptions{}, false};
    ScreenInterface screen(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Nelze otevřít zažízení MLUV, zkontrolujte CONFIG.SYS!");
    EXPECT_TRUE(screen.valid);
    EXPECT_EQ(screen.speechCompanion, nullptr);
}

// Far memory too small for any picture: the shortage and the text that could not be drawn
// both reach the console, each waiting for its key, and the prompt and the menu give up.
TEST(ScreenInterfaceMemory, WithoutRoomForAPictureTheMessagesGoToTheConsole) {
    pc::MachineOptions options;
    options.farMemoryBytes = 64;
    Rig rig(options);
    const std::string shortage =
        "\nCHYBA : Operaci nelze uskutečnit, neboť není dostatek paměti.\nStiskněte cokoliv.\n";

    rig.ui->append("Dokument uložen."_kam);
    rig.keys({key::Esc, key::Esc});
    testing::internal::CaptureStderr();
    rig.ui->present(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), shortage + "\nDokument uložen.\n");
    EXPECT_EQ(std::string(rig.ui->textBuffer), k("Dokument uložen."_kam));
    EXPECT_FALSE(rig.keyWaiting());

    const char* const items[] = {"Ano", "Ne", nullptr};
    rig.keys({key::Esc});
    testing::internal::CaptureStderr();
    EXPECT_EQ(rig.ui->menu(items, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), shortage);

    rig.keys({key::Esc});
    testing::internal::CaptureStderr();
    char* answer = rig.ui->inputText("Jméno"_kam, 8, "Dopis");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), shortage);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "Dopis");
    delete[] answer;
    EXPECT_FALSE(rig.keyWaiting());
}

}  // namespace
