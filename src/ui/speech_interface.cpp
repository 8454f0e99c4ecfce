// Speech output. Text goes to the synthesizer exactly as the program holds it, in the
// Kamenický code page, and each spoken piece ends with ". ", where the voice pauses.
//
// A "[" in a text opens a group that is spelled rather than read: the letters and digits
// after it are said by their names, and the one character after them, normally the "]",
// is passed over. Help texts write key names this way, "[Esc]", "[F4]".
//
// Nothing is buffered here: each piece is written to the device as it comes, so that a
// key can cut a long text off between its pieces.
#include "ui/speech_interface.h"

#include <algorithm>
#include <vector>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/report.h"
#include "codepage/kamenicky.h"
#include "pc/dos.h"
#include "ui/key_input.h"
#include "ui/speech_device.h"

namespace kavin {

const char* const letterNames[26] = {
    "á"_kam,  "bé"_kam, "cé"_kam, "dé"_kam, "é"_kam,  "ef"_kam,     "gé"_kam,     "há"_kam, "í"_kam,
    "jé"_kam, "ká"_kam, "el"_kam, "em"_kam, "en"_kam, "ó"_kam,      "pé"_kam,     "kvé"_kam,
    "er"_kam, "es"_kam, "té"_kam, "ú"_kam,  "vé"_kam, "dvojvé"_kam, "iks"_kam,    "ypsilon"_kam,
    "zet"_kam,
};

const char* const accentedLetterNames[LastAccentedLetter - FirstAccentedLetter + 1] = {
    // 80h: Č ü é ď ä Ď Ť č
    "Čé"_kam, "přehlasované ú"_kam, "é"_kam, "ďé"_kam, "přehlasované á"_kam, "Ďé"_kam, "Ťé"_kam,
    "čé"_kam,
    // 88h: ě Ě Ĺ Í ľ ĺ Ä Á
    "je"_kam, "je"_kam, "Ĺ s čárkou"_kam, "Í s čárkou"_kam, "ľ s háčkem"_kam, "ĺ"_kam,
    "přehlasované á"_kam, "Á"_kam,
    // 90h: É ž Ž ô ö Ó ů Ú
    "É"_kam, "Žet"_kam, "Žet"_kam, "ô s vokáňom"_kam, "přehlasované ó"_kam, "Ó"_kam,
    "ů s kroužkem"_kam, "Ú s čárkou"_kam,
    // 98h: ý Ö Ü Š Ľ Ý Ř ť
    "ypsilon s čárkou"_kam, "přehlasované ó"_kam, "přehlasované ú"_kam, "eŠ"_kam,
    "Ľ s háčkem"_kam, "ypsilon s čárkou"_kam, "eŘ"_kam, "ťé"_kam,
    // A0h: á í ó ú ň Ň Ů Ô
    "á"_kam, "í"_kam, "ó"_kam, "ú"_kam, "ň"_kam, "Ň"_kam, "Ů s kroužkem"_kam, "Ô s vokáňom"_kam,
    // A8h: š ř ŕ Ŕ
    "eš"_kam, "eř"_kam, "r s čárkou"_kam, "Ŕ s čárkou"_kam,
};

namespace {

constexpr char GroupStart = '[';

const char* const DeviceMissing = "Nelze otevřít zažízení MLUV, zkontrolujte CONFIG.SYS!"_kam;
const char* const ReviewHelp = "Šipky - pohyb po slovech\nCokoli jiného - návrat\n"_kam;
const char* const MenuCancelled = "Nabídka zrušena."_kam;

bool isLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= FirstAccentedLetter && c <= LastAccentedLetter);
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool isLetter(char c) { return isLetter(static_cast<unsigned char>(c)); }
bool isDigit(char c) { return isDigit(static_cast<unsigned char>(c)); }

// Where Left takes the word-by-word reading: back over the word the position is in, over
// the gap before it, and to the start of the word before that. At the start of the text
// it stays on the first word.
std::size_t startOfPreviousWord(const char* text, std::size_t position) {
    while (position > 0 && isLetter(text[position])) --position;
    while (position > 0 && !isLetter(text[position])) --position;
    while (position > 0 && isLetter(text[position])) --position;
    // Having stopped on the gap before the word, step onto it; an empty text has no
    // character to step onto.
    if (!isLetter(text[position]) && text[position] != '\0') ++position;
    return position;
}

}  // namespace

SpeechInterface::SpeechInterface() {
    valid = false;
    speechDevice = openSpeechDevice();
    if (speechDevice < 0) {
        pc::consoleWrite(DeviceMissing, std::strlen(DeviceMissing));
        return;
    }
    valid = true;
}

SpeechInterface::~SpeechInterface() {
    if (speechDevice != -1) closeSpeechDevice(speechDevice);
}

void SpeechInterface::speakText(const char* text) {
    const char* rest = text;
    for (;;) {
        const char* group = std::strchr(rest, GroupStart);
        const std::size_t length = group != nullptr ? static_cast<std::size_t>(group - rest) : std::strlen(rest);
        const bool taken = writeSpeech(speechDevice, rest, length) == length;
        // A device that takes only part of a piece has had enough of this text, and a key
        // the user has pressed is more urgent than spelling the rest.
        if (group == nullptr || !taken || peekKey() != 0) break;
        rest = group + speakWord(group);
    }
    endSpokenPiece(speechDevice);
}

std::size_t SpeechInterface::speakWord(const char* position) {
    const char* p = position;
    while (*p != '\0' && *p != GroupStart && !isLetter(*p) && !isDigit(*p)) ++p;
    if (*p == GroupStart) {
        ++p;
        while (isLetter(*p) || isDigit(*p)) speakChar(*p++);
        // The character that closes the group is passed over, unless the text ends
        // there: a caller going on after the group must stay inside the text.
        if (*p != '\0') ++p;
        return static_cast<std::size_t>(p - position);
    }
    // A word is its letters only; a digit ends it.
    const char* word = p;
    while (isLetter(*p)) ++p;
    writeSpeech(speechDevice, word, static_cast<std::size_t>(p - word));
    endSpokenPiece(speechDevice);
    return static_cast<std::size_t>(p - position);
}

void SpeechInterface::speakChar(char character) { spellCharacter(speechDevice, character); }

void spellCharacter(int device, char character) {
    unsigned char c = static_cast<unsigned char>(character);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    // The names hold no group to spell: each goes out whole, ended as a piece.
    const char* name = nullptr;
    if (c >= 'A' && c <= 'Z') name = letterNames[c - 'A'];
    if (c >= FirstAccentedLetter && c <= LastAccentedLetter) name = accentedLetterNames[c - FirstAccentedLetter];
    if (name != nullptr) {
        writeSpeech(device, name, std::strlen(name));
        endSpokenPiece(device);
        return;
    }
    if (isDigit(c)) {
        writeSpeech(device, &character, 1);
        endSpokenPiece(device);
    }
}

void SpeechInterface::present(int mode) {
    speakText(textBuffer);
    if (mode != 2) return;

    std::size_t position = 0;
    for (;;) {
        switch (waitKey()) {
            case key::Right:
                while (textBuffer[position] != '\0' && !isLetter(textBuffer[position])) ++position;
                position += speakWord(textBuffer + position);
                break;
            case key::Left:
                position = startOfPreviousWord(textBuffer, position);
                speakWord(textBuffer + position);
                break;
            case key::Home:
                position = speakWord(textBuffer);
                break;
            case key::F1:
                help(ReviewHelp);
                // The help has taken the place of the text; a position further on than
                // its end would read what was left behind it.
                position = std::min(position, std::strlen(textBuffer));
                break;
            default:
                return;
        }
    }
}

char* SpeechInterface::inputText(const char* prompt, std::uint16_t maxLength, const char*) {
    speakText(prompt);
    // Released on every way out, also when the machine's request to end passes through.
    std::unique_ptr<char[]> answer(new (std::nothrow) char[maxLength + 1u]);
    if (answer == nullptr) {
        reportError("%s", outOfMemoryText);
        return nullptr;
    }
    std::size_t length = 0;
    answer[0] = '\0';

    for (;;) {
        const std::uint16_t code = waitKey();
        if (code == key::Enter) {
            speakText(answer.get());
            return answer.release();
        }
        if (code == key::Esc) return nullptr;
        if (code == key::Backspace) {
            if (length == 0) continue;
            answer[--length] = '\0';
            // Say which letter is now the last, so the user knows where the answer stands.
            if (length > 0) speakChar(answer[length - 1]);
            continue;
        }
        const char typed = static_cast<char>(code & 0xFF);
        if (!isLetter(typed) && !isDigit(typed) && typed != ' ') continue;
        if (length >= maxLength) continue;
        speakChar(typed);
        answer[length++] = typed;
        answer[length] = '\0';
    }
}

int SpeechInterface::menu(const char* const* items, int initial) {
    return menuWithSpokenItems(items, nullptr, initial);
}

int SpeechInterface::menuWithSpokenItems(const char* const* shownItems,
                                         const char* const* spokenItems, int initial) {
    // Each item as it is said: its spoken form where it has one.
    std::vector<const char*> said;
    for (int i = 0; shownItems[i] != nullptr; ++i) {
        said.push_back(spokenItems != nullptr && spokenItems[i] != nullptr ? spokenItems[i] : shownItems[i]);
    }
    said.push_back(nullptr);
    const char* const* items = said.data();
    int count = 0;
    bool interrupted = false;
    if (const char* title = takeMenuTitle(); title != nullptr && peekKey() == 0) speakText(title);
    for (; items[count] != nullptr; ++count) {
        // A key the user has already pressed says they know what they want.
        if (!interrupted && peekKey() != 0) interrupted = true;
        if (interrupted) continue;
        char number[12];
        std::snprintf(number, sizeof number, "%d", count + 1);
        speakText(number);
        speakText(items[count]);
    }
    if (count == 0) return 0;

    int selected = std::clamp(initial - 1, 0, count - 1);
    speakText(items[selected]);
    for (;;) {
        const std::uint16_t code = waitKey();
        switch (code) {
            case key::Enter:
                return selected + 1;
            case key::Esc:
                speakText(MenuCancelled);
                return 0;
            case key::Up:
                if (selected == 0) {
                    beep();
                } else {
                    speakText(items[--selected]);
                }
                continue;
            case key::Down:
                if (selected == count - 1) {
                    beep();
                } else {
                    speakText(items[++selected]);
                }
                continue;
            default:
                break;
        }
        const int digit = (code & 0xFF) - '0';
        if (digit < 1 || digit > 9) continue;
        if (digit <= count) return digit;
        beep();
    }
}

}  // namespace kavin
