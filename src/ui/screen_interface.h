// The output interface that puts messages, prompts and menus on the screen. Each of them
// is drawn into a TextView, a page like any scanned one, so the reader magnifies,
// scrolls and recolours it with the viewer's own keys while it is up. A screen interface
// made with speech also says everything it shows through a speech interface of its own.
#pragma once

#include <cstdint>

#include "ui/user_interface.h"

namespace kavin {

class SpeechInterface;
class TextView;

class ScreenInterface : public UserInterface {
public:
    // With speech, opens a speech companion; without a synthesizer the screen still
    // works, silent (the speech interface has said why on the console).
    explicit ScreenInterface(bool withSpeech);
    ~ScreenInterface() override;
    ScreenInterface(const ScreenInterface&) = delete;
    ScreenInterface& operator=(const ScreenInterface&) = delete;

    // Draws the collected text. Mode 2 then lets the user work on it with the viewer's
    // keys, F1 showing what they are, until another key, which is taken. Mode 1 on a
    // silent screen lets a text too big for the screen glide past in the reading mode.
    void present(int mode) override;
    // The prompt with an answer line of maxLength places below it. Letters, digits and
    // spaces are typed, Backspace takes the last one back, Enter gives the answer and Esc
    // gives none; other keys go to the viewer, and a key it does not know beeps.
    char* inputText(const char* prompt, std::uint16_t maxLength, const char* preset) override;
    // The items one a line with a bar over the selected one, under the title of
    // titledMenu when there is one. Up and Down move the bar, round from one end to the
    // other; with Shift they move the picture instead. Enter chooses, Esc gives 0. The
    // screen is cleared afterwards.
    int menu(const char* const* items, int initial) override;
    int menuWithSpokenItems(const char* const* items, const char* const* spokenItems,
                            int initial) override;

    SpeechInterface* speechCompanion = nullptr;  // owned

private:
    // The framed picture of `text`, or null when it cannot be made; a shortage of memory
    // is reported, and the report comes on the console, because it could not be drawn
    // either.
    TextView* openView(const char* text);
    // Puts the collected text on the console, when it cannot be drawn.
    void presentOnConsole(int mode);

    // Set while a failure to build a picture is being reported: a message that this
    // interface is asked to show meanwhile goes to the console.
    bool reportingFailure = false;
};

// The keys of a message on the screen, as its F1 help lists them.
extern const char* const viewerKeyHelp;

}  // namespace kavin
