#include "ui/speech_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "support/fake_host.h"
#include "ui/key_input.h"

namespace {

using kavin::SpeechInterface;
using Writes = std::vector<std::string>;
namespace key = kavin::key;

// Character keys as the BIOS gives them: scan code high, character low.
constexpr std::uint16_t KeyA = 0x1E41;
constexpr std::uint16_t KeyB = 0x3042;
constexpr std::uint16_t KeyC = 0x2E63;
constexpr std::uint16_t KeySpace = 0x3920;
constexpr std::uint16_t KeyFullStop = 0x342E;
constexpr std::uint16_t KeySWithCaron = 0x03A8;  // š on the Czech layout's 3 key
constexpr std::uint16_t digitKey(int digit) {
    return static_cast<std::uint16_t>(((digit == 0 ? 11 : digit + 1) << 8) | ('0' + digit));
}

// A speech interface on a machine with a synthesizer. Scripted keys arrive only while the
// program waits with nothing to say, so that whatever it speaks before it waits is heard
// whole; a key meant to be waiting already is pressed before the call.
class Speech : public ::testing::Test {
protected:
    Speech() {
        machine.peripherals.speechAvailable = true;
        machine.host.shutdownWhenInputSpent = false;
        machine.host.scriptedKeysWhenIdle = true;
        voice = std::make_unique<SpeechInterface>();
    }

    Writes& writes() { return machine.peripherals.speechWrites; }
    const std::string& heard() const { return machine.peripherals.speech; }
    void forget() {
        machine.peripherals.speechWrites.clear();
        machine.peripherals.speech.clear();
    }
    bool keyWaiting() { return kavin::peekKey() != 0; }

    test::TestMachine machine;
    std::unique_ptr<SpeechInterface> voice;
};

std::string k(const char* kamenicky) { return kamenicky; }

TEST(SpeechInterfaceDevice, WithoutASynthesizerItSaysSoOnTheConsoleAndIsNotValid) {
    test::TestMachine machine;
    testing::internal::CaptureStderr();
    SpeechInterface voice;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Nelze otevřít zažízení MLUV, zkontrolujte CONFIG.SYS!");
    EXPECT_FALSE(voice.valid);
    EXPECT_EQ(voice.speechDevice, -1);
}

TEST_F(Speech, OpensTheDeviceForItsLifeAndClosesIt) {
    EXPECT_TRUE(voice->valid);
    EXPECT_GE(voice->speechDevice, 0);
    const int handle = voice->speechDevice;
    voice.reset();
    // The handle is free again.
    SpeechInterface again;
    EXPECT_EQ(again.speechDevice, handle);
}

TEST_F(Speech, AKeyNameInBracketsIsSpelledAndTheRestRead) {
    voice->speakText("[Esc] - konec");
    EXPECT_EQ(writes(), (Writes{"", k("é"_kam), ". ", "es", ". ", k("cé"_kam), ". ", " - konec", ". "}));

    forget();
    voice->speakText("Stiskni [F4] a [Enter].");
    EXPECT_EQ(heard(), k("Stiskni ef. 4.  a é. en. té. é. er. .. "_kam));
}

TEST_F(Speech, ATextWithoutBracketsIsTwoWritesEvenWithAKeyWaiting) {
    const std::string text = "Konec čtení\nStiskněte cokoliv."_kam;
    voice->speakText(text.c_str());
    EXPECT_EQ(writes(), (Writes{text, ". "}));

    forget();
    machine.host.pressKey(key::F1);
    voice->speakText(text.c_str());
    EXPECT_EQ(writes(), (Writes{text, ". "}));
    EXPECT_TRUE(keyWaiting());  // speaking only looks at the key
}

TEST_F(Speech, AWaitingKeyOrMouseMotionStopsTheTextAtAGroupAndThePauseIsStillSent) {
    kavin::MouseDevice mouse;
    kavin::motionPending = false;
    for (const bool byMouse : {false, true}) {
        forget();
        if (byMouse) {
            machine.host.moveMouse(3, 0);
        } else {
            machine.host.pressKey(key::Esc);
        }
        voice->speakText("Nápověda: [F1] otevře nápovědu"_kam);
        EXPECT_EQ(writes(), (Writes{k("Nápověda: "_kam), ". "})) << byMouse;
        EXPECT_EQ(kavin::waitKey(), byMouse ? kavin::MouseMotionKey : key::Esc);
    }
}

TEST_F(Speech, ADeviceThatTakesPartOfAPieceEndsTheText) {
    machine.peripherals.speechWriteLimit = 4;
    voice->speakText("Soubor [F3] nelze otevřít"_kam);
    EXPECT_EQ(writes(), (Writes{"Soub", ". "}));
}

TEST_F(Speech, ABracketAtTheEndNeverReachesBeyondTheText) {
    // What lies behind the terminator must never be heard: each buffer holds a text and,
    // after its end, a group that would be spelled if speaking went past it.
    struct Case {
        const char* name;
        std::vector<char> buffer;
        std::string expected;
    };
    auto buffer = [](const std::string& text) {
        std::vector<char> bytes(text.begin(), text.end());
        for (const char c : std::string("\0[Q] ukradeno", 14)) bytes.push_back(c);
        return bytes;
    };
    const Case cases[] = {
        {"lone bracket", buffer("Konec ["), "Konec . "},
        {"only a bracket", buffer("["), ". "},
        {"bracket and space", buffer("Konec [ "), "Konec . "},
        {"unclosed group", buffer("Stiskni [Esc"), k("Stiskni é. es. cé. . "_kam)},
    };
    for (const Case& each : cases) {
        forget();
        voice->speakText(each.buffer.data());
        EXPECT_EQ(heard(), each.expected) << each.name;
    }

    // speakWord counts what it went over, the closing character only when there is one.
    EXPECT_EQ(voice->speakWord("[Esc] dál"_kam), 5u);
    EXPECT_EQ(voice->speakWord(buffer("[Esc").data()), 4u);
    EXPECT_EQ(voice->speakWord(buffer("[").data()), 1u);
}

TEST_F(Speech, AWordIsItsLettersAfterWhatIsNotALetter) {
    EXPECT_EQ(voice->speakWord(" - Žluťoučký kůň"_kam), 12u);
    EXPECT_EQ(writes(), (Writes{k("Žluťoučký"_kam), ". "}));
    forget();
    EXPECT_EQ(voice->speakWord("abc12def"), 3u);
    EXPECT_EQ(writes(), (Writes{"abc", ". "}));
}

TEST_F(Speech, CharactersAreSpokenByTheirNames) {
    struct Case {
        char character;
        Writes expected;
    };
    const Case cases[] = {
        {'7', {"7", ". "}},
        {'-', {}},
        {"ž"_kam[0], {k("Žet"_kam), ". "}},
        {'a', {k("á"_kam), ". "}},
        {'W', {k("dvojvé"_kam), ". "}},
        {'q', {k("kvé"_kam), ". "}},
        {'z', {"zet", ". "}},
        {"Č"_kam[0], {k("Čé"_kam), ". "}},
        {"ě"_kam[0], {"je", ". "}},
        {"š"_kam[0], {k("eš"_kam), ". "}},
        {"Ŕ"_kam[0], {k("Ŕ s čárkou"_kam), ". "}},
        // Just outside the letters and digits: silent.
        {'@', {}}, {'[', {}}, {'`', {}}, {'{', {}}, {' ', {}}, {'/', {}}, {':', {}},
        {"¼"_kam[0], {}},
    };
    for (const Case& each : cases) {
        forget();
        voice->speakChar(each.character);
        EXPECT_EQ(writes(), each.expected) << static_cast<int>(static_cast<unsigned char>(each.character));
    }
}

TEST_F(Speech, PresentingBrieflySpeaksAndLeavesTheKeys) {
    machine.host.pressKey(key::Right);
    voice->append("Načítám soubor"_kam).control(1);
    EXPECT_EQ(heard(), k("Načítám soubor. "_kam));
    EXPECT_EQ(kavin::waitKey(), key::Right);
}

TEST_F(Speech, TheArrowsGoThroughTheMessageWordByWord) {
    voice->append("Dobrý den, světe"_kam);
    machine.host.scriptKeys({key::Right, key::Right, key::Left, key::Left, key::Left, key::Home,
                             key::Right, key::Right, key::Right, key::Right, key::Left, key::Esc});
    voice->control(2);
    EXPECT_EQ(heard(), k("Dobrý den, světe. "
                         "Dobrý. den. den. Dobrý. Dobrý. "  // Right Right Left Left Left
                         "Dobrý. "                           // Home
                         "den. světe. . . "                  // Right to the end and beyond
                         "světe. "_kam));                    // Left from the end
    // Esc ended the reading and was taken.
    EXPECT_FALSE(keyWaiting());
}

TEST_F(Speech, TheArrowsInAnEmptyOrWordlessMessageStayInside) {
    for (const char* text : {"", " - 12 - "}) {
        forget();
        // What an earlier message left behind the end must stay unheard.
        voice->control(0).append("zbytek starého textu"_kam).control(0).append(text);
        machine.host.scriptKeys({key::Left, key::Right, key::Left, key::Home, key::Esc});
        voice->control(2);
        // Each key finds no word to speak and says only the pause.
        EXPECT_EQ(heard(), std::string(text) + ". " + ". . . . ") << '"' << text << '"';
    }
}

TEST_F(Speech, HelpDuringReadingTakesThePlaceOfTheMessage) {
    // A message longer than the help, read far into it before F1.
    std::string message;
    for (int i = 0; i < 30; ++i) message += "slovo ";
    voice->append(message.c_str());
    std::vector<std::uint16_t> keys(25, key::Right);
    keys.insert(keys.end(), {key::F1, key::Esc, key::Right, key::Left, key::Esc});
    for (const std::uint16_t each : keys) machine.host.scriptedKeys.push_back(each);
    voice->control(2);

    const std::string helpStart = "Nápověda :\nŠipky - pohyb po slovech\nCokoli jiného - návrat\n"_kam;
    EXPECT_EQ(std::string(voice->textBuffer).rfind(helpStart, 0), 0u);
    const std::size_t helpSpoken = heard().find(helpStart);
    ASSERT_NE(helpSpoken, std::string::npos);
    // Back from the help's own reading, the arrows move in the help text, which is shorter
    // than the point reached in the message: Right finds its end, Left its last word.
    const std::string afterHelp = heard().substr(helpSpoken);
    EXPECT_EQ(afterHelp.find("slovo"), std::string::npos);
    const std::string tail = std::string(". . ") + "paměť. "_kam;
    ASSERT_GE(afterHelp.size(), tail.size());
    EXPECT_EQ(afterHelp.substr(afterHelp.size() - tail.size()), tail);
}

TEST_F(Speech, ATypedAnswerIsSpokenLetterByLetter) {
    machine.host.scriptKeys({KeyA, KeyB, key::Backspace, key::Enter});
    char* answer = voice->inputText("Jméno:"_kam, 8, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "A");
    delete[] answer;
    EXPECT_EQ(writes(), (Writes{k("Jméno:"_kam), ". ", k("á"_kam), ". ", k("bé"_kam), ". ",
                                k("á"_kam), ". ", "A", ". "}));
}

TEST_F(Speech, AnAnswerTakesLettersDigitsAndSpacesUpToItsLength) {
    machine.host.scriptKeys({KeySWithCaron, KeyFullStop, key::F1, KeySpace, digitKey(7), KeyC,
                             key::Backspace, key::Backspace, key::Backspace, key::Backspace,
                             key::Backspace, KeyC, key::Enter});
    char* answer = voice->inputText("Název:"_kam, 3, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "c");
    delete[] answer;
    EXPECT_EQ(heard(), k("Název:. "  // the prompt
                         "eš. "      // š; the full stop and F1 are ignored; the space is silent
                         "7. "       // 7; then c finds the answer full
                         "eš. "      // Backspaces: the silent space is last, then š, then none
                         "cé. c. "_kam));  // c, and Enter says the answer
    EXPECT_TRUE(machine.host.tones.empty());
}

TEST_F(Speech, EscapeCancelsTheAnswer) {
    machine.host.scriptKeys({KeyA, key::Esc});
    EXPECT_EQ(voice->inputText("Jméno:"_kam, 8, nullptr), nullptr);
    EXPECT_EQ(heard(), k("Jméno:. á. "_kam));
}

class SpeechMenu : public Speech {
protected:
    SpeechMenu() {
        for (int i = 1; i <= 12; ++i) names.push_back("Volba " + std::to_string(i));
        for (const std::string& name : names) items.push_back(name.c_str());
        items.push_back(nullptr);
    }
    // What the whole announcement of the twelve items sounds like.
    std::string announcement() const {
        std::string spoken;
        for (int i = 1; i <= 12; ++i) spoken += std::to_string(i) + ". " + names[i - 1] + ". ";
        return spoken;
    }
    std::vector<std::string> names;
    std::vector<const char*> items;
};

TEST_F(SpeechMenu, AnnouncesEveryItemWithItsNumberThenTheSelection) {
    machine.host.scriptKeys({key::Enter});
    EXPECT_EQ(voice->menu(items.data(), 3), 3);
    ASSERT_GE(writes().size(), 4u);
    EXPECT_EQ(Writes(writes().begin(), writes().begin() + 4), (Writes{"1", ". ", "Volba 1", ". "}));
    EXPECT_EQ(heard(), announcement() + "Volba 3. ");
}

TEST_F(SpeechMenu, ADigitChoosesAtOnceAndTheArrowsReachTheRest) {
    machine.host.scriptKeys({digitKey(9)});
    EXPECT_EQ(voice->menu(items.data(), 1), 9);
    EXPECT_EQ(heard(), announcement() + "Volba 1. ");

    // There is no key for items 10 to 12 but the arrows.
    forget();
    machine.host.scriptKeys({digitKey(0), key::Down, key::Down, key::Up, key::Enter});
    EXPECT_EQ(voice->menu(items.data(), 10), 11);
    EXPECT_EQ(heard(), announcement() + "Volba 10. Volba 11. Volba 12. Volba 11. ");
    EXPECT_TRUE(machine.host.tones.empty());
}

TEST_F(SpeechMenu, TheEndsBeepInsteadOfWrappingAndSoDoesADigitBeyondTheList) {
    const char* const three[] = {"Obrazovka", "Řeč"_kam, "Obojí"_kam, nullptr};
    machine.host.scriptKeys({key::Up, key::Down, key::Down, key::Down, digitKey(4), digitKey(2)});
    EXPECT_EQ(voice->menu(three, 1), 2);
    EXPECT_EQ(machine.host.tones.size(), 3u);  // Up at the first, Down at the last, and 4
    EXPECT_EQ(heard(), k("1. Obrazovka. 2. Řeč. 3. Obojí. Obrazovka. Řeč. Obojí. "_kam));
}

TEST_F(SpeechMenu, EscapeCancelsAndSaysSo) {
    machine.host.scriptKeys({key::Down, key::Esc});
    EXPECT_EQ(voice->menu(items.data(), 1), 0);
    EXPECT_EQ(heard(), announcement() + k("Volba 1. Volba 2. Nabídka zrušena.. "_kam));
}

TEST_F(SpeechMenu, ATitleIsSaidBeforeTheNumberedItemsAndTheNextMenuHasNone) {
    const char* const two[] = {"1", "2", nullptr};
    machine.host.scriptKeys({key::Enter});
    EXPECT_EQ(voice->titledMenu("Strana dokumentu KNIHA.PDF", two, 1), 1);
    EXPECT_EQ(heard(), "Strana dokumentu KNIHA.PDF. 1. 1. 2. 2. 1. ");
    forget();
    machine.host.scriptKeys({key::Enter});
    EXPECT_EQ(voice->menu(two, 2), 2);
    EXPECT_EQ(heard(), "1. 1. 2. 2. 2. ");
}

TEST_F(SpeechMenu, AKeyAlreadyWaitingCutsTheAnnouncementShort) {
    machine.host.pressKey(digitKey(5));
    EXPECT_EQ(voice->menu(items.data(), 2), 5);
    EXPECT_EQ(writes(), (Writes{"Volba 2", ". "}));
}

TEST_F(SpeechMenu, ASelectionOutsideTheListStartsAtTheNearestEndAndAnEmptyListIsCancelled) {
    machine.host.scriptKeys({key::Enter, key::Enter});
    EXPECT_EQ(voice->menu(items.data(), 0), 1);
    EXPECT_EQ(voice->menu(items.data(), 40), 12);
    forget();
    const char* const none[] = {nullptr};
    EXPECT_EQ(voice->menu(none, 1), 0);
    EXPECT_TRUE(writes().empty());
}

}  // namespace
