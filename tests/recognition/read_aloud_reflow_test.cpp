// Reading the reflowed letter aloud: the reflow parts its words as recognition read them
// once the text is there, every recognised word belongs to one reflowed line, r says the
// reflowed line at the window's top and Shift+r from there on, the word heard is marked
// on the reflowed picture and the view follows it down, and a key takes the mark away.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/reflow_view.h"
#include "pc/bios_calls.h"
#include "recognition/read_aloud.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/reference_rendering.h"
#include "support/reflow_checks.h"
#include "support/temporary_directory.h"

namespace {

using kavin::ReadAloud;

class ReflowAloudTest : public ::testing::Test {
protected:
    ReflowAloudTest() {
        machine.peripherals.speechAvailable = true;
        machine.host.shutdownWhenInputSpent = false;
        kavin::AppGlobals.display = &display;
        folder.write("kavin.cfg", "[nastavení]\nčtení=4\n"_kam);
        settings.reset(kavin::loadSettings(folder.dosPath("kavin.cfg").c_str()));
        kavin::AppGlobals.settings = settings.get();
    }

    const kavin::PageText* waitForText(ReadAloud& reader) {
        for (int poll = 0; poll < 1000 && reader.text() == nullptr; ++poll) {
            reader.poll();
            pc::biosTickCount();
        }
        reader.poll();
        return reader.text();
    }

    std::vector<std::string> wordsOf(const kavin::PageText& text) {
        std::vector<std::string> words;
        for (const kavin::TextLine& line : text.lines) {
            for (const kavin::TextWord& word : line.words) {
                std::istringstream parts(word.kamenicky);
                for (std::string part; parts >> part;) words.push_back(part);
            }
        }
        std::sort(words.begin(), words.end());
        return words;
    }

    test::AppGlobalsGuard guard;
    test::TemporaryDirectory folder;
    test::TestMachine machine;
    kavin::VgaDisplay display;
    std::unique_ptr<kavin::Settings> settings;
};

TEST_F(ReflowAloudTest, TheReflowedLinesAreSaidWithTheWordHeardMarkedAndFollowed) {
    const auto page = test::samplePage("DOPIS");
    ASSERT_NE(page, nullptr);
    page->setZoom(2);
    ReadAloud reader;
    kavin::AppGlobals.pageWords = &reader;
    reader.documentChanged(page.get(), ReadAloud::Recognition::Now);
    // Reflowed before the text is there: the gaps part the words, until it comes.
    ASSERT_TRUE(page->setReflow(true));
    kavin::ReflowView& view = *page->reflowView();
    EXPECT_FALSE(view.recognisedWordsUsed());
    const kavin::PageText* text = waitForText(reader);
    if (text == nullptr) {
        if (reader.takeMissingNotice()) GTEST_SKIP() << "no Czech language data of Tesseract";
        FAIL() << "the letter was not read";
    }
    EXPECT_TRUE(view.recognisedWordsUsed());
    view.moveTo(0);

    // Every recognised word is in the reflowed text once.
    const kavin::PageText* reflowed = reader.reflowedText();
    ASSERT_NE(reflowed, nullptr);
    ASSERT_EQ(reflowed->lines.size(), view.layout().lines.size());
    EXPECT_EQ(wordsOf(*reflowed), wordsOf(*text));

    const std::size_t bytes = std::size_t{view.width8} * view.height;
    const std::vector<std::uint8_t> clean(view.pixels, view.pixels + bytes);
    const std::vector<std::uint8_t> pageClean(page->pixels, page->pixels + std::size_t{page->width8} * page->height);

    // r: the reflowed line at the top, which at zoom 2 holds two of the first line's
    // three words.
    std::size_t from = machine.peripherals.speech.size();
    reader.speakFromView(ReadAloud::Extent::Line);
    EXPECT_EQ(codepage::kamenickyToUtf8(machine.peripherals.speech.substr(from)), "Městská knihovna. ");
    reader.keyArrived();

    // The word heard is marked on the reflowed picture, not on the page.
    const auto inverted = [&](const kavin::TextBox& box) {
        const int x = (box.left + box.right) / 2;
        const int y = (box.top + box.bottom) / 2;
        const std::size_t at = static_cast<std::size_t>(y) * view.width8 + x / 8;
        return ((clean[at] ^ view.pixels[at]) & (0x80 >> (x % 8))) != 0;
    };
    machine.peripherals.speechSpeaking = true;
    machine.peripherals.speechTellsWords = true;
    from = machine.peripherals.speech.size();
    reader.speakFromView(ReadAloud::Extent::Line);
    machine.peripherals.speechWordAt = machine.peripherals.speech.find("knihovna", from);
    reader.poll();
    const kavin::TextLine& top = reflowed->lines[view.readerLine()];
    ASSERT_EQ(top.words.size(), 2u);
    EXPECT_TRUE(inverted(top.words[1].box));
    EXPECT_FALSE(inverted(top.words[0].box));
    EXPECT_TRUE(std::equal(pageClean.begin(), pageClean.end(), page->pixels));
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(view)));

    // Shift+r: on to the end, the view going down with the voice.
    reader.keyArrived();
    from = machine.peripherals.speech.size();
    reader.speakFromView(ReadAloud::Extent::ToEnd);
    const std::string rest = codepage::kamenickyToUtf8(machine.peripherals.speech.substr(from));
    EXPECT_TRUE(rest.starts_with("Městská knihovna Pardubice")) << rest;
    EXPECT_TRUE(rest.ends_with("vedoucí oddělení. ")) << rest;
    machine.peripherals.speechWordAt = machine.peripherals.speech.find("vedouc"_kam, from);
    reader.poll();
    const kavin::TextWord* heard = nullptr;
    for (const kavin::TextLine& line : reflowed->lines) {
        for (const kavin::TextWord& word : line.words) {
            if (word.kamenicky.starts_with("vedouc"_kam)) heard = &word;
        }
    }
    ASSERT_NE(heard, nullptr);
    EXPECT_TRUE(inverted(heard->box));
    const long topLine = view.viewRow() * 8 / 2;
    EXPECT_GE(heard->box.top, topLine);
    EXPECT_LE(heard->box.bottom, topLine + kavin::windowRows * 8 / 2);

    // A key stops the voice, and the mark goes.
    reader.keyArrived();
    EXPECT_TRUE(std::equal(clean.begin(), clean.end(), view.pixels));
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(view)));
    reader.leaveDocument();
}

}  // namespace
