/*
 * Tests the window state and the level bar without a real screen. Drawing requests end up as text
 * in `display.calls`, so a test compares both what was drawn and in which order. The window tests
 * read the `kavin` globals that the setters change, while the level tests feed scripted keys to
 * `adjustLevel` and compare its result, the reported values, the drawing calls and the beeps.
 */
#include "display/display.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/page_view.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_display.h"
#include "ui/key_input.h"
#include "ui/user_interface.h"

namespace {

namespace key = kavin::key;
using Calls = std::vector<std::string>;

// Counts the beeps with which the level bar refuses a key.
class BeepCounter : public kavin::UserInterface {
public:
    void present(int) override {}
    char* inputText(const char*, std::uint16_t, const char*) override { return nullptr; }
    int menu(const char* const*, int) override { return 0; }
    void beep() override { ++beeps; }
    int beeps = 0;
};

// Values in the order reported. They live at namespace scope because `recordChange` is a free
// function with no fixture to write to.
std::vector<float> changes;
void recordChange(float value) { changes.push_back(value); }

class DisplayState : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, but `changes` outlives it and must be emptied
    // here. The members, `globals` included, are already constructed when this body replaces the
    // output.
    DisplayState() {
        changes.clear();
        kavin::AppGlobals.output = &output;
    }

    // Runs the level bar from `start` with the keys given, and returns its result.
    float adjust(float& value, std::initializer_list<std::uint16_t> keys) {
        // The keys must be queued before the bar starts reading. Each script ends with Enter or
        // Esc, the keys that finish the bar.
        machine.host.scriptKeys(keys);
        // Steps of 0.25 are exact in binary, so the tests can compare floats for equality.
        return display.adjustLevel(value, recordChange, 0.25f);
    }

    test::TestMachine machine;
    BeepCounter output;
    test::RecordingDisplay display;
    test::AppGlobalsGuard globals;  // last, so that it is put back before the interface goes
};

TEST_F(DisplayState, ConstructorSetsTheFullScreenWindow) {
    EXPECT_EQ(kavin::screenColumns, 80);
    EXPECT_EQ(kavin::screenRows, 60);
    EXPECT_EQ(kavin::windowColumns, 80);
    EXPECT_EQ(kavin::windowRows, 60);
    EXPECT_EQ(kavin::windowLeft, 0);
    EXPECT_EQ(kavin::windowTop, 0);
    EXPECT_FALSE(kavin::narrowWindow);
    EXPECT_FALSE(kavin::shortWindow);
    EXPECT_EQ(kavin::shownPage, nullptr);
}

TEST_F(DisplayState, WindowRowsClearTheRowsOutsideThem) {
    display.setWindowRows(0, 60);
    EXPECT_TRUE(display.calls.empty());
    EXPECT_FALSE(kavin::shortWindow);

    display.setWindowRows(5, 50);
    // Right and bottom edges are exclusive: the band covers rows 5 to 54, so the second area
    // starts at 5 + 50 = 55.
    EXPECT_EQ(display.calls, (Calls{"clearArea(0,0,80,5)", "clearArea(0,55,80,60)"}));
    EXPECT_TRUE(kavin::shortWindow);
    EXPECT_EQ(kavin::windowTop, 5);
    EXPECT_EQ(kavin::windowRows, 50);

    // A band that reaches the bottom clears only above it.
    display.calls.clear();
    display.setWindowRows(10, 50);
    EXPECT_EQ(display.calls, (Calls{"clearArea(0,0,80,10)"}));
}

TEST_F(DisplayState, WindowColumnsOnlyStoreTheirValues) {
    display.setWindowColumns(10, 60);
    EXPECT_TRUE(kavin::narrowWindow);
    EXPECT_EQ(kavin::windowLeft, 10);
    EXPECT_EQ(kavin::windowColumns, 60);

    display.setWindowColumns(3, 80);
    // Only the column count decides this flag; a left edge of 3 with 80 columns still counts as
    // full width.
    EXPECT_FALSE(kavin::narrowWindow);
    EXPECT_EQ(kavin::windowLeft, 3);
    EXPECT_TRUE(display.calls.empty());
}

TEST_F(DisplayState, DrawingAndClearingDecideTheShownPage) {
    kavin::PageView page(nullptr, 1, 8, 1, 1);
    display.drawPage(&page, 1, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(kavin::shownPage, &page);
    // A 50-row band leaves rows to clear, and that clearing makes the shown page null.
    display.setWindowRows(5, 50);
    EXPECT_EQ(kavin::shownPage, nullptr);
}

TEST_F(DisplayState, LevelEnteredAboveOneIsStoredAsOne) {
    float value = 1.3f;
    EXPECT_EQ(adjust(value, {key::Enter}), 1.0f);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(changes, std::vector<float>{1.0f});
    // The limit applies before the first report and drawing, so 1.3 appears in neither.
    EXPECT_EQ(display.calls, (Calls{"clearBar", "bar(0->1)"}));
}

TEST_F(DisplayState, LevelKeysMoveTheValueAndReportEveryChange) {
    float value = 0.0f;
    // Nothing is reported at entry with 0; Right at 1 changes nothing and draws nothing.
    EXPECT_EQ(adjust(value, {key::Right, key::End, key::Right, key::Left, key::Home, key::Enter}),
              0.0f);
    EXPECT_EQ(changes, (std::vector<float>{0.25f, 1.0f, 0.75f, 0.0f}));
    // Each bar call runs from the previous level to the new one, so its first number repeats the
    // second of the call before.
    EXPECT_EQ(display.calls, (Calls{"clearBar", "bar(0->0.25)", "bar(0.25->1)", "bar(1->0.75)",
                                    "bar(0.75->0)"}));
}

TEST_F(DisplayState, LevelCtrlEnterGoesBackToTheEntryValueAndGoesOn) {
    float value = 0.5f;
    EXPECT_EQ(adjust(value, {key::Right, key::CtrlEnter, key::Left, key::Enter}), 0.25f);
    // Ctrl+Enter reports the restored 0.5 as a change, and Left then counts from there: 0.5 - 0.25
    // = 0.25.
    EXPECT_EQ(changes, (std::vector<float>{0.5f, 0.75f, 0.5f, 0.25f}));
}

TEST_F(DisplayState, LevelEscapeRestoresTheEntryValue) {
    float value = 0.5f;
    EXPECT_EQ(adjust(value, {key::Right, key::Right, key::Esc}), 0.5f);
    EXPECT_EQ(value, 0.5f);
    // Once at entry, twice for the changes, once for the restored value.
    EXPECT_EQ(changes, (std::vector<float>{0.5f, 0.75f, 1.0f, 0.5f}));
}

TEST_F(DisplayState, LevelRefusesOtherKeysWithABeepAndNoRedraw) {
    float value = 0.5f;
    EXPECT_EQ(adjust(value, {key::F1, key::Up, key::Enter}), 0.5f);
    // One beep each for F1 and Up; Enter is accepted silently.
    EXPECT_EQ(output.beeps, 2);
    EXPECT_EQ(display.calls, (Calls{"clearBar", "bar(0->0.5)"}));
    EXPECT_EQ(changes, std::vector<float>{0.5f});
}

}  // namespace
