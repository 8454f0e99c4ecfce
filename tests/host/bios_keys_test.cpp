#include "host/bios_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "host/window_keyboard.h"
#include "codepage/kamenicky.h"

namespace {

using namespace host;

std::uint16_t word(const char* name, std::uint8_t shiftState = 0) {
    const auto key = keyByName(name);
    EXPECT_TRUE(key.has_value()) << name;
    return key ? biosKeyWord(*key, shiftState) : 0;
}

TEST(BiosKeys, WordsThatTheProgramTests) {
    struct Case {
        const char* name;
        std::uint8_t shiftState;
        std::uint16_t word;
    };
    const Case cases[] = {
        {"Esc", 0, 0x011B},          {"Enter", 0, 0x1C0D},
        {"Enter", shift::Ctrl, 0x1C0A}, {"Backspace", 0, 0x0E08},
        {"F1", 0, 0x3B00},           {"F10", 0, 0x4400},
        {"F1", shift::LeftShift, 0x5400}, {"F11", 0, 0x8500},
        {"Space", 0, 0x3920},        {"Tab", 0, 0x0F09},
        // The numeric keypad's cursor keys, alone and with Ctrl.
        {"Kp7", 0, 0x4700},          {"Kp8", 0, 0x4800},
        {"Kp9", 0, 0x4900},          {"Kp4", 0, 0x4B00},
        {"Kp6", 0, 0x4D00},          {"Kp1", 0, 0x4F00},
        {"Kp2", 0, 0x5000},          {"Kp3", 0, 0x5100},
        {"Kp0", 0, 0x5200},          {"Kp7", shift::Ctrl, 0x7700},
        {"Kp1", shift::Ctrl, 0x7500}, {"Kp9", shift::Ctrl, 0x8400},
        {"Kp3", shift::Ctrl, 0x7600},
        // The separate cursor block gives E0h as its character.
        {"Up", 0, 0x48E0},           {"Down", 0, 0x50E0},
        {"Left", 0, 0x4BE0},         {"Right", 0, 0x4DE0},
        {"Home", 0, 0x47E0},         {"End", 0, 0x4FE0},
        {"PgUp", 0, 0x49E0},         {"PgDn", 0, 0x51E0},
        {"Ins", 0, 0x52E0},          {"Ins", shift::RightShift, 0x52E0},
        {"Home", shift::Ctrl, 0x77E0}, {"PgDn", shift::Ctrl, 0x76E0},
        // The grey keys, also with Shift (the program looks at the shift state for those).
        {"Grey*", 0, 0x372A},        {"Grey-", 0, 0x4A2D},
        {"Grey+", 0, 0x4E2B},        {"Grey+", shift::LeftShift, 0x4E2B},
        {"KpEnter", 0, 0x1C0D},      {"Grey/", 0, 0x352F},
        // Character keys with the modifiers.
        {"a", 0, 0x1E61},            {"a", shift::LeftShift, 0x1E41},
        {"a", shift::CapsLock, 0x1E41}, {"a", shift::CapsLock | shift::RightShift, 0x1E61},
        {"1", shift::CapsLock, 0x0231}, {"c", shift::Ctrl, 0x2E03},
        {"x", shift::Alt, 0x2D00},   {"x", shift::Alt | shift::Ctrl, 0x2D00},
        {"2", shift::LeftShift, 0x0340},
        // Num Lock turns the keypad into digits, and Shift turns it back.
        {"Kp8", shift::NumLock, 0x4838}, {"Kp8", shift::NumLock | shift::LeftShift, 0x4800},
        {"Kp.", shift::NumLock, 0x532E},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(word(c.name, c.shiftState), c.word)
            << c.name << " with shift state " << int(c.shiftState);
    }
}

TEST(BiosKeys, CombinationsTheBiosDropsGiveNoWord) {
    EXPECT_EQ(word("1", shift::Ctrl), 0);
    EXPECT_EQ(word("Kp8", shift::Alt), 0);
    EXPECT_EQ(biosKeyWord(PcKey{}, 0), 0);
}

TEST(BiosKeys, TypedCharactersCarryTheirKeys) {
    struct Case {
        const char* text;
        std::uint16_t word;
    };
    const Case cases[] = {
        {"a", 0x1E61}, {"A", 0x1E41}, {"2", 0x0332}, {"@", 0x0340}, {" ", 0x3920},
        {"~", 0x297E}, {"\\", 0x2B5C},
        // Czech letters on the keys of a Czech keyboard, in both cases.
        {"ě", 0x0388}, {"Ě", 0x0389}, {"ř", 0x06A9}, {"Ř", 0x069E}, {"é", 0x0B82},
        {"ú", 0x1AA3}, {"ů", 0x2796}, {"Ů", 0x27A6},
        // Letters the Czech keyboard makes with a dead key have no key of their own.
        {"ď", 0x0083}, {"ň", 0x00A4}, {"ó", 0x00A2},
    };
    for (const Case& c : cases) {
        const std::string code = codepage::utf8ToKamenicky(c.text);
        ASSERT_EQ(code.size(), 1u) << c.text;
        EXPECT_EQ(typedCharacterWord(static_cast<std::uint8_t>(code[0])), c.word) << c.text;
    }
}

TEST(BiosKeys, UsbUsagesGiveThePcKeysAtTheSamePlace) {
    EXPECT_EQ(pcKeyFromUsbUsage(0x04), (PcKey{0x1E, KeyBlock::Main}));      // A
    EXPECT_EQ(pcKeyFromUsbUsage(0x1D), (PcKey{0x2C, KeyBlock::Main}));      // Z
    EXPECT_EQ(pcKeyFromUsbUsage(0x27), (PcKey{0x0B, KeyBlock::Main}));      // 0
    EXPECT_EQ(pcKeyFromUsbUsage(0x52), (PcKey{0x48, KeyBlock::Extended}));  // Up
    EXPECT_EQ(pcKeyFromUsbUsage(0x60), (PcKey{0x48, KeyBlock::Main}));      // keypad 8
    EXPECT_EQ(pcKeyFromUsbUsage(0x59), (PcKey{0x4F, KeyBlock::Main}));      // keypad 1
    EXPECT_EQ(pcKeyFromUsbUsage(0x55), (PcKey{0x37, KeyBlock::Main}));      // keypad *
    EXPECT_EQ(pcKeyFromUsbUsage(0x44), (PcKey{0x57, KeyBlock::Main}));      // F11
    EXPECT_EQ(pcKeyFromUsbUsage(0xE0), PcKey{});                            // left Ctrl
}

// The window's keyboard: what a key press and the text that follows it give.
class WindowKeys : public ::testing::Test {
protected:
    std::vector<std::uint16_t> keys() {
        std::vector<std::uint16_t> words;
        for (const pc::InputEvent& event : events) {
            if (event.kind == pc::InputEvent::Kind::Key) words.push_back(event.key);
        }
        events.clear();
        return words;
    }
    void press(int usage, const char* text = nullptr) {
        keyboard.keyDown(pcKeyFromUsbUsage(usage));
        if (text) keyboard.textInput(text);
    }

    std::deque<pc::InputEvent> events;
    WindowKeyboard keyboard{events};
};

TEST_F(WindowKeys, CharacterKeysTakeTheirTextFromTheLayout) {
    press(0x1F, "ě");  // the key 2 of a Czech keyboard
    press(0x1D, "y");  // the key Z of a Czech keyboard writes y
    EXPECT_EQ(keys(), (std::vector<std::uint16_t>{0x0388, 0x1579}));
}

TEST_F(WindowKeys, OtherKeysGiveTheirWordOnceAndTheirTextIsDropped) {
    press(0x55, "*");  // grey *
    press(0x60);       // keypad 8 without Num Lock: no text follows
    press(0x2C, " ");  // space
    press(0x28);       // Enter
    press(0x3A);       // F1
    EXPECT_EQ(keys(), (std::vector<std::uint16_t>{0x372A, 0x4800, 0x3920, 0x1C0D, 0x3B00}));

    keyboard.setModifiers(shift::NumLock);
    press(0x60, "8");
    EXPECT_EQ(keys(), (std::vector<std::uint16_t>{0x4838}));
}

TEST_F(WindowKeys, CtrlAndAltMakeCharacterKeysCommands) {
    keyboard.setModifiers(shift::Ctrl);
    press(0x06);  // C
    press(0x28);  // Enter
    keyboard.setModifiers(shift::Alt);
    press(0x1B, "x");
    keyboard.setModifiers(0);
    press(0x1B, "x");
    EXPECT_EQ(keys(), (std::vector<std::uint16_t>{0x2E03, 0x1C0A, 0x2D00, 0x2D78}));
}

TEST_F(WindowKeys, ShiftStateChangesAreSentBeforeTheKeyAndInsertToggles) {
    keyboard.setModifiers(shift::LeftShift);
    keyboard.setModifiers(shift::LeftShift);  // unchanged: nothing sent
    press(0x49);                              // Ins
    keyboard.setModifiers(0);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, pc::InputEvent::Kind::ShiftState);
    EXPECT_EQ(events[0].shiftState, shift::LeftShift);
    EXPECT_EQ(events[1].shiftState, shift::LeftShift | shift::Insert);
    EXPECT_EQ(events[2].kind, pc::InputEvent::Kind::Key);
    EXPECT_EQ(events[2].key, 0x52E0);
    EXPECT_EQ(events[3].shiftState, shift::Insert);
}

TEST_F(WindowKeys, SignsOutsideTheCodePageAreDropped) {
    press(0x08, "€");
    keyboard.textInput("ab");
    EXPECT_EQ(keys(), (std::vector<std::uint16_t>{0x1E61, 0x3062}));
}

}  // namespace
