// Turns the window's keyboard events into what the PC's keyboard gives: key words and
// changes of the shift-state byte.
//
// A key that writes a character waits for the window system's text, so that the user's
// own layout applies and a Czech letter typed on a Czech keyboard arrives as its
// Kamenický code. Every other key, and a character key held with Ctrl or Alt, gives its
// BIOS word at once, and the text that the window system may send after it (a keypad
// digit, Alt+X's "x") is dropped, so that no key arrives twice. The left Alt is Alt; the
// right one is AltGr, which European layouts need for their signs.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "host/bios_keys.h"
#include "pc/host_interface.h"

namespace host {

class WindowKeyboard {
public:
    explicit WindowKeyboard(std::deque<pc::InputEvent>& events) : events_(events) {}
    WindowKeyboard(const WindowKeyboard&) = delete;
    WindowKeyboard& operator=(const WindowKeyboard&) = delete;

    // The modifiers held and the lock keys on, as shift-state bits (Insert is kept here).
    void setModifiers(std::uint8_t state);
    // A key went down (or repeats while held).
    void keyDown(PcKey key);
    // Text that the window system composed from the keys, in UTF-8.
    void textInput(std::string_view utf8);

    std::uint8_t shiftState() const { return shiftState_; }

private:
    void sendShiftState(std::uint8_t state);
    void sendKey(std::uint16_t word);

    std::deque<pc::InputEvent>& events_;
    std::uint8_t shiftState_ = 0;
    bool dropNextText_ = false;
};

// The PC key at a USB HID keyboard usage (SDL's scancodes are these numbers); scan code 0
// for a key the PC keyboard does not have.
PcKey pcKeyFromUsbUsage(int usage);

}  // namespace host
