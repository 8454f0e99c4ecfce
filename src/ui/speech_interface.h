// The output interface for users who cannot read the screen: every message, prompt and
// menu goes to the speech synthesizer as text. Key names written in square brackets, such
// as "[Esc]", are spelled letter by letter; a message can be gone through word by word with
// the arrow keys; answers are typed letter by letter and each letter is spoken.
//
// A screen interface that also speaks keeps one of these as its companion and uses its
// speakText, speakWord and speakChar.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/user_interface.h"

namespace kavin {

class SpeechInterface : public UserInterface {
public:
    // Opens the synthesizer; without one the object stays not valid, after saying so on
    // the console.
    SpeechInterface();
    ~SpeechInterface() override;
    SpeechInterface(const SpeechInterface&) = delete;
    SpeechInterface& operator=(const SpeechInterface&) = delete;

    // Speaks the collected text. Mode 2 then lets the user go through it word by word
    // (Right, Left, Home, F1 for help) until another key, which is taken.
    void present(int mode) override;
    // Speaks the prompt and collects letters, digits and spaces up to maxLength, speaking
    // each. The preset is not used by the voice. Null when the user cancels with Esc.
    char* inputText(const char* prompt, std::uint16_t maxLength, const char* preset) override;
    // Announces the title of titledMenu, if any, and the numbered items; then Up and
    // Down move through them, a digit key or Enter chooses and Esc cancels.
    int menu(const char* const* items, int initial) override;
    int menuWithSpokenItems(const char* const* items, const char* const* spokenItems,
                            int initial) override;

    // Speaks a text with its bracketed groups spelled, ended by a pause. A key that is
    // waiting when a group comes up cuts the rest of the text off.
    void speakText(const char* text);
    // Speaks the next word from `position`, or spells the bracketed group there. Returns
    // how many characters it went over; it never goes past the end of the text.
    std::size_t speakWord(const char* position);
    // Speaks a letter by its name or a digit as itself; other characters are silent.
    void speakChar(char character);

    int speechDevice = -1;  // the open device's DOS handle, -1 when it could not be opened
};

// Says a letter by its name or a digit as itself through an open speech device, each
// ended as a spoken piece; other characters are silent. What speakChar says.
void spellCharacter(int device, char character);

// The spoken names of A to Z, also used for a to z.
extern const char* const letterNames[26];
// The spoken names of the accented letters of the code page, codes 80h to ABh.
inline constexpr unsigned char FirstAccentedLetter = 0x80;
inline constexpr unsigned char LastAccentedLetter = 0xAB;
extern const char* const accentedLetterNames[LastAccentedLetter - FirstAccentedLetter + 1];

}  // namespace kavin
