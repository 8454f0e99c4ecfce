// The one channel through which the program talks to the user: collected text shown or
// spoken, a line of input, a choice from a list, and two beeps.
#pragma once

#include <cstdint>

#include "app/report.h"

namespace kavin {

class UserInterface : public CheckedObject {
public:
    static constexpr int TextBufferSize = 4096;

    UserInterface();
    ~UserInterface() override = default;

    // Puts the collected text before the user. Mode 1 leaves it there and comes back at
    // once; mode 2 stays until a key arrives that the screen or the voice does not use
    // for reading the text.
    virtual void present(int mode) = 0;
    virtual UserInterface& append(const char* text);
    // 0 empties the text, 1 presents it, 2 presents it and lets the user read it.
    virtual UserInterface& control(int operation);
    // A new string owned by the caller, or none when the user cancels.
    virtual char* inputText(const char* prompt, std::uint16_t maxLength, const char* preset) = 0;
    // `items` ends with a null entry; returns the 1-based choice or 0 when cancelled.
    virtual int menu(const char* const* items, int initial) = 0;
    virtual void help(const char* text);
    virtual void beep();
    virtual void beepLow();
    // A menu whose items are said otherwise than they are shown: `spokenItems` holds, for
    // each item, its spoken form, or null for an item said as it is shown. A file menu
    // says "[DOPISY]" as "adresář DOPISY". An output that does not speak shows the menu.
    virtual int menuWithSpokenItems(const char* const* items, const char* const* spokenItems,
                                    int initial);

    UserInterface& appendNumber(std::int16_t number);

    // Offers `items` as menu does, under `title`: a line above them that says what is
    // being chosen, shown and said before them, which no key selects.
    int titledMenu(const char* title, const char* const* items, int initial);

    char textBuffer[TextBufferSize];

protected:
    // The title of the menu being opened, or none. A menu takes it as it begins, so that
    // a menu opened from within it (the page's menu, say) has none.
    const char* takeMenuTitle();

private:
    const char* menuTitle_ = nullptr;
};

// Sounds the PC speaker: n = 1 about 194 Hz, n = 2 about 146 Hz.
void speakerTone(int n);

}  // namespace kavin
