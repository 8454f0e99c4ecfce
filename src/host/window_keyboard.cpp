#include "host/window_keyboard.h"

#include "codepage/kamenicky.h"

namespace host {

namespace {


// Scan codes of the letters A to Z, where a US keyboard has them.
constexpr std::uint8_t LetterScanCodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// USB HID usages of the keyboard page.
constexpr int UsageA = 0x04, UsageZ = 0x1D;
constexpr int Usage1 = 0x1E, Usage0 = 0x27;
constexpr int UsageF1 = 0x3A, UsageF10 = 0x43;
constexpr int UsageKeypad1 = 0x59, UsageKeypad9 = 0x61;

}  // namespace

PcKey pcKeyFromUsbUsage(int usage) {
    if (usage >= UsageA && usage <= UsageZ) return mainKey(LetterScanCodes[usage - UsageA]);
    if (usage >= Usage1 && usage <= Usage0) {
        return mainKey(static_cast<std::uint8_t>(0x02 + usage - Usage1));
    }
    if (usage >= UsageF1 && usage <= UsageF10) {
        return mainKey(static_cast<std::uint8_t>(0x3B + usage - UsageF1));
    }
    if (usage >= UsageKeypad1 && usage <= UsageKeypad9) {
        // Keypad 1 to 9 sit in three rows: 1 2 3 at the bottom, 7 8 9 at the top.
        constexpr std::uint8_t KeypadScanCodes[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                                     0x4D, 0x47, 0x48, 0x49};
        return mainKey(KeypadScanCodes[usage - UsageKeypad1]);
    }
    switch (usage) {
        case 0x28: return mainKey(0x1C);      // Enter
        case 0x29: return mainKey(0x01);      // Esc
        case 0x2A: return mainKey(0x0E);      // Backspace
        case 0x2B: return mainKey(0x0F);      // Tab
        case 0x2C: return mainKey(0x39);      // Space
        case 0x2D: return mainKey(0x0C);      // - _
        case 0x2E: return mainKey(0x0D);      // = +
        case 0x2F: return mainKey(0x1A);      // [ {
        case 0x30: return mainKey(0x1B);      // ] }
        case 0x31: return mainKey(0x2B);      // \ |
        case 0x32: return mainKey(0x2B);      // the key beside Enter on European keyboards
        case 0x33: return mainKey(0x27);      // ; :
        case 0x34: return mainKey(0x28);      // ' "
        case 0x35: return mainKey(0x29);      // ` ~
        case 0x36: return mainKey(0x33);      // , <
        case 0x37: return mainKey(0x34);      // . >
        case 0x38: return mainKey(0x35);      // / ?
        case 0x44: return mainKey(0x57);      // F11
        case 0x45: return mainKey(0x58);      // F12
        case 0x49: return extendedKey(0x52);  // Insert
        case 0x4A: return extendedKey(0x47);  // Home
        case 0x4B: return extendedKey(0x49);  // Page Up
        case 0x4C: return extendedKey(0x53);  // Delete
        case 0x4D: return extendedKey(0x4F);  // End
        case 0x4E: return extendedKey(0x51);  // Page Down
        case 0x4F: return extendedKey(0x4D);  // Right
        case 0x50: return extendedKey(0x4B);  // Left
        case 0x51: return extendedKey(0x50);  // Down
        case 0x52: return extendedKey(0x48);  // Up
        case 0x54: return extendedKey(0x35);  // keypad /
        case 0x55: return mainKey(0x37);      // keypad *
        case 0x56: return mainKey(0x4A);      // keypad -
        case 0x57: return mainKey(0x4E);      // keypad +
        case 0x58: return extendedKey(0x1C);  // keypad Enter
        case 0x62: return mainKey(0x52);      // keypad 0
        case 0x63: return mainKey(0x53);      // keypad .
        case 0x64: return mainKey(0x56);      // the key beside left Shift on European keyboards
        default: return {};
    }
}

void WindowKeyboard::setModifiers(std::uint8_t state) {
    sendShiftState(static_cast<std::uint8_t>((state & ~shift::Insert) | (shiftState_ & shift::Insert)));
}

void WindowKeyboard::keyDown(PcKey key) {
    const bool withCommandModifier = (shiftState_ & (shift::Ctrl | shift::Alt)) != 0;
    if (writesCharacter(key) && !withCommandModifier) {
        dropNextText_ = false;
        return;
    }
    dropNextText_ = true;
    const std::uint16_t word = biosKeyWord(key, shiftState_);
    if (word == 0) return;
    if (isInsertKeyWord(word)) sendShiftState(shiftState_ ^ shift::Insert);
    sendKey(word);
}

void WindowKeyboard::textInput(std::string_view utf8) {
    if (dropNextText_) {
        dropNextText_ = false;
        return;
    }
    for (std::size_t i = 0; i < utf8.size();) {
        const int code = codepage::unicodeToKamenicky(codepage::detail::decodeUtf8(utf8, i));
        // Control characters are keys, not text; signs the code page lacks are dropped.
        if (code < 0x20 || code == 0x7F) continue;
        sendKey(typedCharacterWord(static_cast<std::uint8_t>(code)));
    }
}

void WindowKeyboard::sendShiftState(std::uint8_t state) {
    if (state == shiftState_) return;
    shiftState_ = state;
    events_.push_back(pc::InputEvent::shiftChange(state));
}

void WindowKeyboard::sendKey(std::uint16_t word) {
    events_.push_back(pc::InputEvent::keyPress(word));
}

}  // namespace host
