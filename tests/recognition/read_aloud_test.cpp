// Reading the letter of the sample pages aloud, on a machine of the test's own whose
// speech device records what it is given and tells the word heard when the test says
// so: a request made before the text is ready, the line at the window's top and at the
// band, the rest of the page, the mark on the word heard, the reading glide line by
// line, the text saved beside a document, and a page let go in the middle of its work.
#include "recognition/read_aloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/display.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/bios_calls.h"
#include "pc/machine.h"
#include "recognition/recognition_support.h"
#include "support/thread_count.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/reference_rendering.h"
#include "support/temporary_directory.h"
#include "ui/speech_interface.h"

namespace {

using kavin::ReadAloud;

// The template of the shipped settings for a letter.
kavin::DocumentTemplate letterTemplate() {
    kavin::DocumentTemplate shape;
    shape.pageWidth = 21.0f;
    shape.pageHeight = 29.7f;
    shape.textWidth = 16.5f;
    shape.textHeight = 24.7f;
    shape.fontHeight = 0.45f;
    return shape;
}

class ReadAloudTest : public ::testing::Test {
protected:
    ReadAloudTest() {
        machine.peripherals.speechAvailable = true;
        machine.host.shutdownWhenInputSpent = false;
        kavin::AppGlobals.display = &display;
        // The glide as fast as it goes.
        folder.write("kavin.cfg", "[nastavení]\nčtení=20\n"_kam);
        settings.reset(kavin::loadSettings(folder.dosPath("kavin.cfg").c_str()));
        kavin::AppGlobals.settings = settings.get();
    }

    std::unique_ptr<kavin::PageView> letter() {
        std::string path = "C:" + std::string(KAVIN_PROGRAM_DIR) + "/DOPIS";
        std::replace(path.begin(), path.end(), '/', '\\');
        kavin::BitmapFileSource source;
        std::unique_ptr<kavin::PageView> page(source.loadBitmap(path.c_str(), letterTemplate()));
        EXPECT_NE(page, nullptr);
        if (page) page->refresh(false);
        return page;
    }

    // Lets the program poll between keys until the text is there, as the main loop does.
    const kavin::PageText* waitForText(ReadAloud& reader) {
        for (int poll = 0; poll < 1000 && reader.text() == nullptr; ++poll) {
            reader.poll();
            pc::biosTickCount();
        }
        reader.poll();
        return reader.text();
    }

    // What the speech device was given since `from`, in UTF-8.
    std::string spokenSince(std::size_t from) const {
        return codepage::kamenickyToUtf8(machine.peripherals.speech.substr(from));
    }

    test::AppGlobalsGuard guard;
    test::TemporaryDirectory folder;
    test::TestMachine machine;
    kavin::VgaDisplay display;
    std::unique_ptr<kavin::Settings> settings;
};

// The display, noting the row at which the glide's first pass shows the page, and ending
// the reading there as a user's Esc would.
class FirstPassDisplay : public kavin::VgaDisplay {
public:
    void setPanning(std::uint16_t pixels) override {
        VgaDisplay::setPanning(pixels);
        if (page == nullptr || firstRow >= 0) return;
        firstRow = page->scrollY;
        pc::machine().bios.pushKey(EscKey);
    }

    static constexpr std::uint16_t EscKey = 0x011B;
    kavin::PageView* page = nullptr;
    int firstRow = -1;
};

#define TEXT_OR_SKIP(text)                                                                     \
    if ((text) == nullptr) {                                                                   \
        if (reader.takeMissingNotice()) GTEST_SKIP() << "no Czech language data of Tesseract"; \
        FAIL() << "the letter was not read";                                                   \
    }

TEST_F(ReadAloudTest, ARequestBeforeTheTextIsReadyIsToldAndAnsweredOnceTheTextComes) {
    const auto page = letter();
    ASSERT_NE(page, nullptr);
    ReadAloud reader;
    reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
    // The worker has only just begun: Tesseract takes longer than this to load.
    reader.speakFromView(ReadAloud::Extent::Line);
    EXPECT_EQ(spokenSince(0), "Text se ještě rozpoznává. ");
    const kavin::PageText* text = waitForText(reader);
    TEXT_OR_SKIP(text);
    // The window's top shows paper; the line below it is the sender's first.
    EXPECT_EQ(spokenSince(0), "Text se ještě rozpoznává. Městská knihovna Pardubice. ");

    // With a band, the line in the band: a line of the body, scrolled to the middle.
    page->scrollY = static_cast<std::uint16_t>(text->lines[12].box.top * page->zoom / 8);
    page->setCutOut(0.1f);
    page->refresh(false);
    std::size_t from = machine.peripherals.speech.size();
    reader.speakFromView(ReadAloud::Extent::Line);
    EXPECT_EQ(machine.peripherals.speech.substr(from), text->lineText(12) + ". ");

    // Shift+r: from there to the signature at the end of the page.
    from = machine.peripherals.speech.size();
    reader.speakFromView(ReadAloud::Extent::ToEnd);
    const std::string rest = spokenSince(from);
    EXPECT_TRUE(rest.starts_with(codepage::kamenickyToUtf8(text->lineText(12)))) << rest;
    EXPECT_TRUE(rest.ends_with("vedoucí oddělení. ")) << rest;

    // A key before the text of the next page is ready drops the request.
    reader.leaveDocument();
    const auto second = letter();
    reader.documentChanged(second.get(), ReadAloud::Recognition::Now);
    from = machine.peripherals.speech.size();
    reader.speakFromView(ReadAloud::Extent::Line);
    reader.keyArrived();
    ASSERT_NE(waitForText(reader), nullptr);
    EXPECT_EQ(spokenSince(from), "Text se ještě rozpoznává. ");
    reader.leaveDocument();
}

// Where the letter opens, the window shows only its top left margin, less of it the more
// it is magnified: r reads the first line there is, whatever lies across the window. Only
// at the foot of the page, below the last line, is there nothing to read.
TEST_F(ReadAloudTest, TheMarginWhereAPageOpensReadsItsFirstLineAtEveryMagnification) {
    const auto page = letter();
    ASSERT_NE(page, nullptr);
    ReadAloud reader;
    reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
    const kavin::PageText* text = waitForText(reader);
    TEXT_OR_SKIP(text);
    for (const std::uint16_t zoom : {1, 3, 4, 5, 6, 12}) {
        SCOPED_TRACE(zoom);
        page->scrollX = 0;
        page->scrollY = 0;
        page->setZoom(zoom);
        page->refresh(false);
        std::size_t from = machine.peripherals.speech.size();
        reader.speakFromView(ReadAloud::Extent::Line);
        EXPECT_EQ(spokenSince(from), "Městská knihovna Pardubice. ");
        // With the band over the margin too.
        page->setCutOut(0.1f);
        page->refresh(false);
        from = machine.peripherals.speech.size();
        reader.speakFromView(ReadAloud::Extent::Line);
        EXPECT_EQ(spokenSince(from), "Městská knihovna Pardubice. ");
        page->setCutOut(1.0f);

        // At magnification 1 the foot of the page in view still holds the signature.
        if (zoom == 1) continue;
        page->scrollY = page->maxScrollY;
        page->refresh(false);
        from = machine.peripherals.speech.size();
        reader.speakFromView(ReadAloud::Extent::Line);
        EXPECT_EQ(spokenSince(from), "Zde není žádný text. ");
    }
    reader.leaveDocument();
}

TEST_F(ReadAloudTest, TheWordHeardIsMarkedOnThePageAndTheMarkGoesWithTheVoice) {
    const auto page = letter();
    ASSERT_NE(page, nullptr);
    ReadAloud reader;
    reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
    const kavin::PageText* text = waitForText(reader);
    TEXT_OR_SKIP(text);
    const std::size_t bytes = std::size_t{page->width8} * page->height;
    const std::vector<std::uint8_t> clean(page->pixels, page->pixels + bytes);
    // The pixels that differ from the clean page.
    const auto marked = [&] {
        std::size_t count = 0;
        for (std::size_t i = 0; i < bytes; ++i) count += clean[i] != page->pixels[i];
        return count;
    };
    const auto inverted = [&](const kavin::TextBox& box) {
        const int x = (box.left + box.right) / 2;
        const int y = (box.top + box.bottom) / 2;
        const std::size_t at = static_cast<std::size_t>(y) * page->width8 + x / 8;
        return ((clean[at] ^ page->pixels[at]) & (0x80 >> (x % 8))) != 0;
    };

    // A voice that cannot tell words: the whole line while it speaks.
    machine.peripherals.speechSpeaking = true;
    reader.speakFromView(ReadAloud::Extent::Line);
    const kavin::TextLine& first = text->lines[0];
    EXPECT_TRUE(inverted(first.box));
    EXPECT_TRUE(inverted(first.words.back().box));
    machine.peripherals.speechSpeaking = false;
    reader.poll();
    EXPECT_EQ(marked(), 0u);

    // One that tells: the word it is at, and the screen shows it.
    machine.peripherals.speechSpeaking = true;
    machine.peripherals.speechTellsWords = true;
    const std::size_t from = machine.peripherals.speech.size();
    reader.speakFromView(ReadAloud::Extent::Line);
    machine.peripherals.speechWordAt = machine.peripherals.speech.find("knihovna", from);
    reader.poll();
    EXPECT_TRUE(inverted(first.words[1].box));
    EXPECT_FALSE(inverted(first.words[0].box));
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*page)));
    // A key stops the voice: the page is as it was, also on the screen.
    reader.keyArrived();
    EXPECT_EQ(marked(), 0u);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*page)));
    reader.leaveDocument();
}

// The keys of the voice, as the main loop hands them over: each is held when it comes,
// while the voice's place is still known, and then carried out.
bool pressVoiceKey(ReadAloud& reader, std::uint16_t code) {
    if (!reader.holdsVoiceKey(code)) return false;
    return reader.takeVoiceKey(code);
}

constexpr std::uint16_t SpaceKey = 0x3920;
constexpr std::uint16_t UpKey = 0x4800;
constexpr std::uint16_t DownKey = 0x5000;
constexpr std::uint16_t EscKey = 0x011B;
constexpr std::uint16_t LKey = 0x266C;
constexpr std::uint16_t WKey = 0x1177;
constexpr std::uint16_t CKey = 0x2E63;

// The spoken names of a word's letters, each ended as a piece, as spelling says them.
std::string spelled(const std::string& word) {
    std::string names;
    for (const char c : word) {
        const auto code = static_cast<unsigned char>(c);
        const char* name = nullptr;
        if (code >= 'a' && code <= 'z') name = kavin::letterNames[code - 'a'];
        if (code >= 'A' && code <= 'Z') name = kavin::letterNames[code - 'A'];
        if (code >= kavin::FirstAccentedLetter && code <= kavin::LastAccentedLetter) {
            name = kavin::accentedLetterNames[code - kavin::FirstAccentedLetter];
        }
        if (name != nullptr) names += std::string(name) + ". ";
        if (code >= '0' && code <= '9') names += std::string(1, c) + ". ";
    }
    return names;
}

TEST_F(ReadAloudTest, SpacePausesUpAndDownStepLRepeatsWSpellsAndEscSilences) {
    const auto page = letter();
    ASSERT_NE(page, nullptr);
    ReadAloud reader;
    reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
    const kavin::PageText* text = waitForText(reader);
    TEXT_OR_SKIP(text);
    auto& voice = machine.peripherals;
    voice.speechSpeaking = true;
    voice.speechTellsWords = true;
    // What the device was given since the last look.
    std::size_t seen = 0;
    const auto given = [&] {
        const std::string bytes = voice.speech.substr(seen);
        seen = voice.speech.size();
        return bytes;
    };
    const auto ended = [](const std::string& words) { return words + (words.ends_with('.') ? " " : ". "); };
    // A key cuts the voice off at the word of `line` that begins at `offset` of its text,
    // written at `from` of the device's bytes.
    const auto cutAt = [&](std::size_t from, std::size_t offset) { voice.speechCutAt = from + offset; };

    // The line in the band, read aloud; the voice is cut off at its third word by Space.
    page->scrollY = static_cast<std::uint16_t>(text->lines[12].box.top * page->zoom / 8);
    page->setCutOut(0.1f);
    page->refresh(false);
    const std::size_t bytes = std::size_t{page->width8} * page->height;
    const std::vector<std::uint8_t> clean(page->pixels, page->pixels + bytes);
    const auto isClean = [&] { return std::equal(clean.begin(), clean.end(), page->pixels); };
    reader.speakFromView(ReadAloud::Extent::Line);
    const std::string line = text->lineText(12);
    EXPECT_EQ(given(), ended(line));
    const std::size_t third = line.find(' ', line.find(' ') + 1) + 1;
    cutAt(seen - ended(line).size(), third);
    EXPECT_TRUE(pressVoiceKey(reader, SpaceKey));
    EXPECT_EQ(given(), "");
    // Paused, the word stays marked, also once the voice is silent; Space goes on there.
    voice.speechSpeaking = false;
    reader.poll();
    EXPECT_FALSE(isClean());
    EXPECT_TRUE(pressVoiceKey(reader, SpaceKey));
    EXPECT_EQ(given(), ended(line.substr(third)));
    voice.speechSpeaking = true;

    // Down says the next line, from its start, and sets it in the band; Up the one before.
    const std::uint16_t rowBefore = page->scrollY;
    EXPECT_TRUE(pressVoiceKey(reader, DownKey));
    EXPECT_EQ(given(), ended(text->lineText(13)));
    EXPECT_GT(page->scrollY, rowBefore);
    EXPECT_TRUE(pressVoiceKey(reader, UpKey));
    EXPECT_EQ(given(), ended(line));
    // l says the current line again.
    EXPECT_TRUE(pressVoiceKey(reader, LKey));
    EXPECT_EQ(given(), ended(line));

    // w spells the word the key cut off, then the line goes on after it; with Shift, at
    // half the rate, and the rate is the settings' again for the rest.
    const std::size_t lineAt = seen - ended(line).size();
    cutAt(lineAt, third);
    const std::size_t fourth = line.find(' ', third) + 1;
    const std::string word = line.substr(third, fourth - 1 - third);
    EXPECT_TRUE(pressVoiceKey(reader, WKey));
    EXPECT_EQ(given(), spelled(word) + ended(line.substr(fourth)));
    cutAt(seen - ended(line.substr(fourth)).size(), 0);
    const std::size_t fifth = line.find(' ', fourth) + 1;
    machine.host.setShiftState(0x02);
    voice.speechRates.clear();
    const std::size_t spellingAt = voice.speech.size();
    EXPECT_TRUE(pressVoiceKey(reader, WKey));
    machine.host.setShiftState(0);
    EXPECT_EQ(given(), spelled(line.substr(fourth, fifth - 1 - fourth)) + ended(line.substr(fifth)));
    ASSERT_EQ(voice.speechRates.size(), 2u);
    EXPECT_EQ(voice.speechRates[0], (std::pair<std::size_t, int>{spellingAt, 50}));
    EXPECT_EQ(voice.speechRates[1].second, 0) << "the voice's own rate, as kavin.cfg names none";

    // Esc silences the reading: the mark goes, and the next Esc is the program's again.
    cutAt(seen - 4, 0);
    EXPECT_TRUE(pressVoiceKey(reader, EscKey));
    EXPECT_EQ(given(), "");
    EXPECT_TRUE(isClean()) << "the mark is still there";
    EXPECT_FALSE(reader.holdsVoiceKey(EscKey));
    EXPECT_FALSE(reader.holdsVoiceKey(SpaceKey));
    EXPECT_FALSE(reader.holdsVoiceKey(DownKey));

    // Shift+r and Down: from the next line to the end of the page.
    reader.speakFromView(ReadAloud::Extent::ToEnd);
    EXPECT_EQ(given(), ended(text->textFrom(12)));
    EXPECT_TRUE(pressVoiceKey(reader, DownKey));
    EXPECT_EQ(given(), ended(text->textFrom(13)));
    // Any other key stops the voice, and the keys of the voice then act on the view,
    // which Down brought to the line after.
    EXPECT_FALSE(reader.holdsVoiceKey(CKey));
    reader.keyArrived();
    EXPECT_FALSE(reader.holdsVoiceKey(SpaceKey));
    EXPECT_TRUE(pressVoiceKey(reader, LKey));
    EXPECT_EQ(given(), ended(text->lineText(13)));
    reader.leaveDocument();
}

// A key may come while the voice still says what it was given before the rest of the
// words: the new rate (through another handle), or the letters of a spelled word. The
// words are then still to come from where they were to begin, neither lost nor said
// from an earlier word, and the mark stays on the word it was on.
TEST_F(ReadAloudTest, AKeyBeforeTheVoiceIsBackAtTheWordsGoesOnWhereTheyWereToBegin) {
    const auto page = letter();
    ASSERT_NE(page, nullptr);
    ReadAloud reader;
    reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
    const kavin::PageText* text = waitForText(reader);
    TEXT_OR_SKIP(text);
    auto& voice = machine.peripherals;
    voice.speechSpeaking = true;
    voice.speechTellsWords = true;
    std::size_t seen = 0;
    const auto given = [&] {
        const std::string bytes = voice.speech.substr(seen);
        seen = voice.speech.size();
        return bytes;
    };
    const auto ended = [](const std::string& words) { return words + (words.ends_with('.') ? " " : ". "); };
    const std::size_t bytes = std::size_t{page->width8} * page->height;
    const std::vector<std::uint8_t> clean(page->pixels, page->pixels + bytes);
    const auto inverted = [&](const kavin::TextBox& box) {
        const int x = (box.left + box.right) / 2;
        const int y = (box.top + box.bottom) / 2;
        const std::size_t at = static_cast<std::size_t>(y) * page->width8 + x / 8;
        return ((clean[at] ^ page->pixels[at]) & (0x80 >> (x % 8))) != 0;
    };

    page->scrollY = static_cast<std::uint16_t>(text->lines[12].box.top * page->zoom / 8);
    page->setCutOut(0.1f);
    page->refresh(false);
    reader.speakFromView(ReadAloud::Extent::Line);
    const std::string line = text->lineText(12);
    ASSERT_EQ(given(), ended(line));
    const std::size_t third = line.find(' ', line.find(' ') + 1) + 1;
    const std::size_t fourth = line.find(' ', third) + 1;
    const std::size_t fifth = line.find(' ', fourth) + 1;
    ASSERT_GT(fifth, fourth);

    // A rate key at the third word: the line goes on there.
    voice.speechCutAt = seen - ended(line).size() + third;
    reader.rateChanged();
    reader.poll();
    EXPECT_EQ(given(), ended(line.substr(third)));
    // A second one while the rate is still being said: it goes on there again.
    voice.speechCutAt.reset();
    reader.rateChanged();
    reader.poll();
    EXPECT_EQ(given(), ended(line.substr(third)));
    // Space then pauses it at that word, and Space goes on with it.
    EXPECT_TRUE(pressVoiceKey(reader, SpaceKey));
    EXPECT_TRUE(inverted(text->lines[12].words[2].box));
    EXPECT_TRUE(pressVoiceKey(reader, SpaceKey));
    EXPECT_EQ(given(), ended(line.substr(third)));

    // w at the fourth word: its letters, and the line after it. While the letters are
    // heard the mark stays on the word spelled, and Space among them pauses before the
    // fifth word, where Space goes on.
    voice.speechCutAt = seen - ended(line.substr(third)).size() + (fourth - third);
    EXPECT_TRUE(pressVoiceKey(reader, WKey));
    const std::string letters = spelled(line.substr(fourth, fifth - 1 - fourth));
    EXPECT_EQ(given(), letters + ended(line.substr(fifth)));
    const std::size_t lettersAt = seen - ended(line.substr(fifth)).size() - letters.size();
    voice.speechWordAt = lettersAt + letters.size() / 2;
    reader.poll();
    EXPECT_TRUE(inverted(text->lines[12].words[3].box));
    EXPECT_FALSE(inverted(text->lines[12].words[2].box));
    voice.speechCutAt = lettersAt + 2;
    EXPECT_TRUE(pressVoiceKey(reader, SpaceKey));
    EXPECT_TRUE(pressVoiceKey(reader, SpaceKey));
    EXPECT_EQ(given(), ended(line.substr(fifth)));
    reader.leaveDocument();
}

TEST_F(ReadAloudTest, TheGlideSaysTheLinesInOrderAndTheSavedTextIsTheWholePage) {
    const auto page = letter();
    ASSERT_NE(page, nullptr);
    kavin::SpeechInterface voice;
    ASSERT_TRUE(voice.valid);
    kavin::AppGlobals.output = &voice;
    ReadAloud reader;
    kavin::AppGlobals.pageVoice = &reader;
    reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
    const kavin::PageText* text = waitForText(reader);
    TEXT_OR_SKIP(text);

    // From the start of the text, as fast as the glide goes, at a low zoom.
    page->setZoom(1);
    page->refresh(false);
    const std::size_t from = machine.peripherals.speech.size();
    page->readingMode(true, false);
    // A line's own full stop ends its piece: the voice hears no second one.
    std::string expected = "čtení. "_kam;
    for (std::size_t i = 0; i < text->lines.size(); ++i) {
        const std::string line = text->lineText(i);
        expected += line + (line.ends_with('.') ? " " : ". ");
    }
    expected += "Konec\nčtení. "_kam;
    EXPECT_EQ(machine.peripherals.speech.substr(from), expected);

    test::TemporaryDirectory saved;
    reader.saveText(saved.dosPath("DOPIS").c_str());
    std::ifstream file(saved.hostPath("DOPIS.TXT"), std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, text->utf8());
    EXPECT_TRUE(written.starts_with("Městská knihovna Pardubice\n")) << written;
    reader.leaveDocument();
    kavin::AppGlobals.pageVoice = nullptr;
}

// In the reading mode the voice's keys work as well: Space pauses the voice with the
// glide and the key that ends the pause goes on at the word; Up and Down step by the
// lines of the text; w spells the word and the line goes on after it.
TEST_F(ReadAloudTest, TheGlidesVoicePausesStepsByLinesAndSpells) {
    const auto page = letter();
    ASSERT_NE(page, nullptr);
    kavin::SpeechInterface output;
    ASSERT_TRUE(output.valid);
    kavin::AppGlobals.output = &output;
    ReadAloud reader;
    kavin::AppGlobals.pageVoice = &reader;
    reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
    const kavin::PageText* text = waitForText(reader);
    TEXT_OR_SKIP(text);
    auto& voice = machine.peripherals;
    // The voice never finishes by itself: the glide waits at the end of each line.
    voice.speechSpeaking = true;
    voice.speechTellsWords = true;
    // Each key cuts the voice off at the second word of the last text it was given.
    machine.host.beforeScriptedKey = [&] {
        std::size_t end = voice.speech.size();
        for (auto write = voice.speechWrites.rbegin(); write != voice.speechWrites.rend(); ++write) {
            end -= write->size();
            if (*write != ". " && *write != " ") break;
        }
        voice.speechCutAt = end + voice.speech.substr(end).find(' ') + 1;
    };
    machine.host.scriptKeys({0x3920, 0x2D78, 0x5000, 0x4800, 0x1177, 0x011B});
    const std::size_t from = voice.speech.size();
    page->readingMode(true, false);
    const std::string first = text->lineText(0);
    const std::size_t second = first.find(' ') + 1;
    const std::size_t third = first.find(' ', second) + 1;
    EXPECT_EQ(codepage::kamenickyToUtf8(voice.speech.substr(from)),
              codepage::kamenickyToUtf8("čtení. "_kam + first + ". " + first.substr(second) + ". " +
                                        text->lineText(1) + ". " + first + ". " +
                                        spelled(first.substr(second, third - 1 - second)) + first.substr(third) +
                                        ". " + "Konec\nčtení. "_kam));
    reader.leaveDocument();
    kavin::AppGlobals.pageVoice = nullptr;
    kavin::AppGlobals.output = nullptr;
}

// The letter's text area is its whole sheet, whose top is paper for a few centimetres.
TEST_F(ReadAloudTest, AReadingFromTheStartBeginsOnTheLettersFirstLineAlsoBeforeItsTextIsReady) {
    FirstPassDisplay glide;
    kavin::AppGlobals.display = &glide;
    const auto page = letter();
    ASSERT_NE(page, nullptr);
    ReadAloud reader;
    kavin::AppGlobals.pageVoice = &reader;
    reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
    glide.page = page.get();
    // At once: Tesseract is still at work, and the glide waits for it.
    page->readingMode(true, false);
    const kavin::PageText* text = waitForText(reader);
    TEXT_OR_SKIP(text);
    ASSERT_TRUE(codepage::kamenickyToUtf8(text->lineText(0)).starts_with("Městská knihovna"));
    const kavin::TextBox& first = text->lines[0].box;
    const float zoom = page->zoom;
    EXPECT_EQ(glide.firstRow, std::lround(first.top * zoom / 8));

    // With a band, the line in the middle of the band.
    page->setCutOut(0.1f);
    page->refresh(false);
    glide.firstRow = -1;
    page->readingMode(true, false);
    EXPECT_EQ(glide.firstRow,
              std::lround((first.top + first.bottom) / 2.0f * zoom / 8 - kavin::windowRows / 2.0f));
    reader.leaveDocument();
    kavin::AppGlobals.pageVoice = nullptr;
}

TEST_F(ReadAloudTest, APageLetGoInTheMiddleOfItsWorkLeavesNoThreadAndATextAskedForIsWritten) {
    const auto page = letter();
    ASSERT_NE(page, nullptr);
    const int before = test::threadCount();
    test::TemporaryDirectory texts;
    {
        ReadAloud reader;
        reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
        reader.leaveDocument();
        EXPECT_EQ(test::settledThreadCount(before), before);
        EXPECT_FALSE(machine.machine->workerActivity()->busy());

        // A text asked for is finished before its page goes.
        reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
        reader.saveText(texts.dosPath("PRVNI").c_str());
        reader.leaveDocument();
        // And at the very end, when the program goes with the work still running.
        reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
        reader.saveText(texts.dosPath("DRUHY").c_str());
    }
    EXPECT_EQ(test::settledThreadCount(before), before);
    EXPECT_FALSE(machine.machine->workerActivity()->busy());
    for (const char* name : {"PRVNI.TXT", "DRUHY.TXT"}) {
        std::ifstream file(texts.hostPath(name), std::ios::binary);
        const std::string saved{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
        if (saved.empty() && !std::filesystem::exists(texts.hostPath(name))) {
            // Without the language data no text comes, and none is written.
            ReadAloud probe;
            probe.documentChanged(page.get(), ReadAloud::Recognition::Now);
            if (waitForText(probe) == nullptr && probe.takeMissingNotice()) GTEST_SKIP();
        }
        EXPECT_TRUE(saved.starts_with("Městská knihovna Pardubice\n")) << name;
    }
    // Only the text files: no temporary file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(texts.hostPath()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(ReadAloudTest, WithoutLanguageDataTheUserIsToldOnceAndHearsWhy) {
    test::TemporaryDirectory empty;
    const auto page = letter();
    ASSERT_NE(page, nullptr);
    ReadAloud reader(empty.hostPath());
    reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
    waitForText(reader);
    EXPECT_TRUE(reader.takeMissingNotice());
    EXPECT_FALSE(reader.takeMissingNotice());
    reader.speakFromView(ReadAloud::Extent::Line);
    EXPECT_EQ(machine.peripherals.speech, std::string(ReadAloud::missingDataText()) + " ");
    reader.leaveDocument();
}

}  // namespace
