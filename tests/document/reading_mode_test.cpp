// The reading mode over whole pages in virtual time, on the emulated VGA: the glide
// along each line to the pixel, the pauses at both ends of a line, the keys, the notices
// and the end of the page. The test plays the user: it watches every pass as the page
// sets its panning, checks the screen there, and presses keys between passes.
#include "document/reading_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "document/page_voice.h"
#include "pc/bios.h"
#include "pc/bios_calls.h"
#include "pc/machine.h"
#include "pc/memory_calls.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/reference_rendering.h"
#include "support/temporary_directory.h"
#include "ui/key_input.h"

namespace {

using kavin::PageView;
namespace key = kavin::key;

constexpr double Frame = test::FakeHost::FramePeriod;
constexpr double Tolerance = 1e-9;
constexpr double BeepHertz = 1193182.0 / (24 * 256);

// What the screen showed after one pass of the reading loop.
struct Pass {
    double time;
    std::uint32_t ticks;
    std::uint16_t scrollX;
    std::uint16_t scrollY;
    int panning;
    float readX;
    std::size_t notices;  // texts that the output had presented by then
    int pixel() const { return 8 * scrollX + panning; }
};

// The VGA display, noting every pass of the glide when the page sets the panning.
class PassDisplay : public kavin::VgaDisplay {
public:
    void setPanning(std::uint16_t pixels) override {
        VgaDisplay::setPanning(pixels);
        if (page == nullptr) return;
        const double now = pc::machine().now();
        passes.push_back({now, pc::Bios::ticksAt(now), page->scrollX, page->scrollY,
                          pc::machine().vga.pixelPanning(), page->readX,
                          output != nullptr ? output->presented.size() : 0});
        if (checkScreens && firstWrongScreen == 0) {
            const test::Screen shown = test::currentScreen();
            const test::Screen expected =
                test::pannedScreen(test::referenceScreen(*page), passes.back().panning, shown);
            if (shown != expected) firstWrongScreen = passes.size();
        }
        // A page that never ends by itself would keep the test for ever.
        if (passes.size() > 5000) {
            ADD_FAILURE() << "the reading does not end";
            pc::machine().bios.pushKey(key::Esc);
            page = nullptr;
        }
        if (user) user(passes.size());
    }

    PageView* page = nullptr;
    const test::RecordingInterface* output = nullptr;
    std::vector<Pass> passes;
    bool checkScreens = false;
    std::size_t firstWrongScreen = 0;  // 1-based; 0 while every screen was right
    // Called after pass n (counted from 1), to press keys for the passes that follow.
    std::function<void(std::size_t n)> user;
};

class ReadingModeTest : public ::testing::Test {
protected:
    ReadingModeTest() {
        machine.host.shutdownWhenInputSpent = false;
        folder.write("kavin.cfg", codepage::utf8ToKamenicky("[nastavení]\n"));
        settings.reset(kavin::loadSettings(folder.dosPath("kavin.cfg").c_str()));
        kavin::AppGlobals.settings = settings.get();
        display = std::make_unique<PassDisplay>();
        display->output = &output.ui;
        kavin::AppGlobals.display = display.get();
        // 40 x 200 at zoom 4: 160 x 100 magnified cells, scroll limits 80 and 40. The text
        // runs from column 5 to 35, from line 64 (row 32), in lines of 16 image lines (8 rows).
        usePage(40, 200, 4);
        page->textLeft = 5;
        page->textRight = 35;
        page->textTop = 64;
        page->lineHeight = 16;
    }
    ~ReadingModeTest() override {
        display->page = nullptr;
        page.reset();
        display.reset();
        settings.reset();
    }

    void usePage(std::uint16_t width8, std::uint16_t height, std::uint16_t zoom) {
        display->page = nullptr;
        page.reset();
        const std::size_t bytes = static_cast<std::size_t>(width8) * height;
        auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(bytes));
        std::uint32_t seed = 3;
        for (std::size_t i = 0; i < bytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            pixels[i] = static_cast<std::uint8_t>(seed >> 16);
        }
        page = std::make_unique<PageView>(pixels, width8, height, zoom, 1);
        display->page = page.get();
    }

    // Reads from (x, y) with these keys pressed after the passes that the map names.
    void readFrom(std::uint16_t x, std::uint16_t y, std::map<std::size_t, std::vector<std::uint16_t>> keys,
                  bool embedded = false) {
        page->scrollX = x;
        page->scrollY = y;
        display->user = [this, keys](std::size_t n) {
            if (auto found = keys.find(n); found != keys.end()) {
                for (const std::uint16_t code : found->second) machine.host.pressKey(code);
            }
        };
        page->readingMode(false, embedded);
    }

    const std::vector<Pass>& passes() const { return display->passes; }

    test::AppGlobalsGuard guard;
    test::TemporaryDirectory folder;
    test::TestMachine machine;
    test::RecordingOutput output;
    std::unique_ptr<kavin::Settings> settings;
    std::unique_ptr<PassDisplay> display;
    std::unique_ptr<PageView> page;
};

TEST_F(ReadingModeTest, ReadsAPageLineByLineToThePixelAndPausesAtBothEndsOfEachLine) {
    display->checkScreens = true;
    page->readingMode(true, false);
    const std::vector<Pass>& shown = passes();

    // The first line from the text area's corner (20, 32), 0.4 columns a pass, until the
    // text's right edge, magnified to column 140, reaches the window's right edge: at
    // 140 - 80 = 60, in the hundredth pass; the next from 70 % of its left edge, 14, one
    // text line (8 rows) lower, until 60 again. Below that line lies the end of the page.
    // The reading then leaves the page at the whole column of its last position, 59.6.
    std::vector<std::pair<int, int>> expected;  // pixel position and row of each pass
    for (int k = 1; k <= 99; ++k) expected.emplace_back((1600 + 32 * k + 5) / 10, 32);
    expected.emplace_back(112, 40);
    for (int k = 1; k <= 114; ++k) expected.emplace_back((1120 + 32 * k + 5) / 10, 40);
    expected.emplace_back(8 * 60, 40);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i].pixel(), expected[i].first) << "pass " << i + 1;
        ASSERT_EQ(shown[i].scrollY, expected[i].second) << "pass " << i + 1;
    }
    EXPECT_EQ(display->firstWrongScreen, 0u) << "the screen differs from the drawn page";
    EXPECT_EQ(shown.back().panning, 0);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*page)));

    // Each pass is one frame; a new line waits 18 ticks at the end of the last one and
    // 18 at its own start; the reading began 3 ticks after its notice, with a pause.
    for (std::size_t i = 1; i + 1 < shown.size(); ++i) {
        const bool lineBegins = i == 99 || i == 100;
        if (lineBegins) {
            EXPECT_GE(shown[i].ticks - shown[i - 1].ticks, 18u) << "pass " << i + 1;
        } else {
            EXPECT_NEAR(shown[i].time - shown[i - 1].time, Frame, Tolerance) << "pass " << i + 1;
        }
    }
    EXPECT_GE(shown[0].ticks, 3u + 18u);

    const auto& presented = output.ui.presented;
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[0].mode, 1);
    EXPECT_EQ(presented[0].text, "čtení"_kam);
    EXPECT_EQ(presented[1].mode, 1);
    EXPECT_EQ(presented[1].text, "Konec\nčtení"_kam);
    EXPECT_EQ(shown.front().notices, 1u);
    EXPECT_EQ(shown.back().notices, 2u);
}

struct SpeedCase {
    float speed;
    std::vector<std::uint16_t> keys;
    float expectedSpeed;
    std::size_t beeps;
};
void PrintTo(const SpeedCase& c, std::ostream* out) { *out << "speed " << c.speed << ", " << c.keys.size() << " keys"; }

class ReadingSpeed : public ReadingModeTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(ReadingSpeed, ChangesInStepsWithinItsLimitsAndBeepsBeyondThem) {
    const SpeedCase& c = GetParam();
    settings->readingSpeed = c.speed;
    readFrom(0, 0, {{1, c.keys}, {8, {key::Esc}}});
    EXPECT_FLOAT_EQ(settings->readingSpeed, c.expectedSpeed);
    EXPECT_EQ(machine.host.tones.size(), c.beeps);
    for (const double tone : machine.host.tones) EXPECT_NEAR(tone, BeepHertz, 0.01);
    // The last passes advance by the speed now in force.
    const std::vector<Pass>& shown = passes();
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_NEAR(shown[7].readX - shown[6].readX, c.expectedSpeed / 10.0f, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingSpeed,
    ::testing::Values(SpeedCase{4.0f, {key::Right, key::Right, key::Right, key::Right, key::Right}, 5.0f, 0},
                      SpeedCase{4.0f, {key::Left}, 3.95f, 0},
                      // 0.01 is not above 0.05; 20.2 and 20.1 are above 20.
                      SpeedCase{0.06f, {key::Left}, 0.06f, 1},
                      SpeedCase{20.0f, {key::Right}, 20.0f, 1},
                      SpeedCase{19.9f, {key::Right}, 19.9f, 1}));

TEST_F(ReadingModeTest, EnterStartsTheNextLineAtOnceAndPausesThere) {
    readFrom(30, 10, {{1, {key::Enter}}, {3, {key::Esc}}});
    const std::vector<Pass>& shown = passes();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1].pixel(), 112);  // 70 % of the text's left edge, 14 columns
    EXPECT_EQ(shown[1].scrollY, 18);   // one text line, 8 rows, lower
    EXPECT_GE(shown[2].ticks - shown[1].ticks, 18u);
    EXPECT_EQ(shown[2].pixel(), 115);
    // Esc ends the reading where it is, and is taken.
    EXPECT_EQ(shown[3].scrollX, 14);
    EXPECT_EQ(kavin::peekKey(), 0);
    EXPECT_EQ(output.ui.texts().back(), "Konec\nčtení"_kam);
}

TEST_F(ReadingModeTest, ArrowsUpAndDownMoveByTheStepWithinThePage) {
    const auto rowsShown = [this] {
        std::vector<int> rows;
        for (const Pass& pass : passes()) rows.push_back(pass.scrollY);
        display->passes.clear();
        return rows;
    };
    readFrom(0, 3, {{1, {key::Up}}, {2, {key::Up}}, {3, {key::Down}}, {5, {key::Esc}}});
    EXPECT_EQ(rowsShown(), (std::vector<int>{3, 1, 0, 2, 2, 2}));

    // Down stops at the last row; it never ends the reading by itself.
    readFrom(0, 37, {{1, {key::Down}}, {2, {key::Down}}, {3, {key::Down}}, {5, {key::Esc}}});
    EXPECT_EQ(rowsShown(), (std::vector<int>{37, 39, 40, 40, 40, 40}));

    // Keys pressed quickly are all taken before the picture catches up with them.
    readFrom(0, 3, {{1, {key::Up, key::Up, key::Down}}, {5, {key::Esc}}});
    EXPECT_EQ(rowsShown(), (std::vector<int>{3, 2, 2, 2, 2, 2}));  // rows 1 and 0 never drawn
}

TEST_F(ReadingModeTest, SpacePausesUntilTheNextKeyAndSwallowsItEvenWhenItIsEsc) {
    constexpr std::uint16_t Space = 0x3920;
    page->scrollX = 10;
    display->user = [this](std::size_t n) {
        if (n == 1) {
            machine.host.pressKey(Space);
            machine.host.scriptKeys({key::Esc});  // given when the pause asks for a key
        }
        if (n == 4) machine.host.pressKey(key::Esc);
    };
    page->readingMode(false, false);
    const std::vector<Pass>& shown = passes();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_NEAR(shown[3].readX, 10.0f + 4 * 0.4f, 1e-4);
    EXPECT_EQ(kavin::peekKey(), 0);
}

TEST_F(ReadingModeTest, F1ShowsTheReadingKeysAndTheReadingGoesOn) {
    readFrom(0, 0, {{1, {key::F1}}, {3, {key::Esc}}});
    EXPECT_EQ(passes().size(), 4u);
    const auto& presented = output.ui.presented;
    ASSERT_EQ(presented.size(), 3u);
    EXPECT_EQ(presented[1].mode, 2);
    const std::string help =
        "Nápověda :\nšipky - nahoru, dolů, zrychlení, zpomalení\nEnter - Nový řádek\nEsc - konec\n"_kam;
    EXPECT_EQ(presented[1].text.rfind(help, 0), 0u) << presented[1].text;
    EXPECT_EQ(kavin::peekKey(), 0);
}

TEST_F(ReadingModeTest, AForeignKeyEndsAMessagesReadingAndStaysForItsCaller) {
    readFrom(0, 0, {{2, {key::F5}}}, true);
    EXPECT_EQ(passes().size(), 3u);  // two passes, and the page drawn once more
    EXPECT_EQ(kavin::peekKey(), key::F5);
    EXPECT_TRUE(output.ui.presented.empty()) << "a message's reading gives no notices";
    kavin::waitKey();

    // Reading the document, the same key is taken and nothing happens.
    display->passes.clear();
    readFrom(0, 0, {{2, {key::F5}}, {4, {key::Esc}}});
    EXPECT_EQ(passes().size(), 5u);
    EXPECT_EQ(kavin::peekKey(), 0);
}

TEST_F(ReadingModeTest, WithoutALineHeightItSaysSoAndDrawsNothing) {
    page->lineHeight = 0;
    const int retraces = machine.host.retraces;
    page->readingMode(true, false);
    EXPECT_EQ(output.ui.texts(),
              std::vector<std::string>{test::RecordingOutput::error(
                  "Není známa výška řádky. Doplňte ji do příslušnéhjo vzoru."_kam)});
    EXPECT_TRUE(passes().empty());
    EXPECT_EQ(machine.host.retraces, retraces);
    EXPECT_NE(kavin::shownPage, page.get());
    // From the start, the view has moved to the text area's corner all the same.
    EXPECT_EQ(page->scrollX, 20);
    EXPECT_EQ(page->scrollY, 32);
}

TEST_F(ReadingModeTest, ALineEndsByItselfWhenTheImageBesideTheTextIsWiderThanTheScrollRange) {
    // 50 columns at zoom 2 scroll by 20; right of the text, which ends at column 25, lie
    // 25 more. The whole line is on the screen at once: each line ends as it starts,
    // and the reading steps down the page by itself instead of sitting at the right edge.
    usePage(50, 400, 2);
    page->textRight = 25;
    page->lineHeight = 16;
    page->readingMode(true, false);
    std::vector<int> rows;
    for (const Pass& pass : passes()) {
        rows.push_back(pass.scrollY);
        EXPECT_EQ(pass.scrollX, 0);
    }
    EXPECT_EQ(rows, (std::vector<int>{4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 40}));
    for (std::size_t i = 1; i + 1 < passes().size(); ++i) {
        EXPECT_GE(passes()[i].ticks - passes()[i - 1].ticks, 36u);
    }
    EXPECT_EQ(output.ui.texts().back(), "Konec\nčtení"_kam);
}

TEST_F(ReadingModeTest, ALineEndsAtTheTextAreasEdgeAndDoesNotRunOnIntoTheNextColumn) {
    // A newspaper page of 150 columns whose text area is its first 30 at zoom 4: that
    // column's right edge, magnified to column 120, reaches the window's right edge at
    // 40, far left of the scroll range's end at 520.
    usePage(150, 400, 4);
    page->textRight = 30;
    page->lineHeight = 16;
    readFrom(0, 0, {{200, {key::Esc}}});
    int rightmost = 0;
    for (const Pass& pass : passes()) rightmost = std::max(rightmost, static_cast<int>(pass.scrollX));
    EXPECT_LE(rightmost, 40);
    EXPECT_GT(passes()[150].scrollY, 0) << "the glide should be on a later line by then";
}

// A voice that says every line for a given number of questions, and notes what the
// glide told it.
class CountingVoice : public kavin::PageVoice {
public:
    // Answers the glide's questions for the start in turn, the last one for good.
    float textStart(PageView&) override {
        const float answer = starts.empty() ? TextStartUnknown : starts.front();
        if (starts.size() > 1) starts.erase(starts.begin());
        ++startQuestions;
        return answer;
    }
    float lineEntered(PageView& page, float readY, LineEntry entry) override {
        entries.push_back({entry, readY, page.readX});
        speakingLeft = questionsPerLine;
        return entry == LineEntry::Moved ? readY : readY + shift;
    }
    void followSpeech(PageView&) override { ++follows; }
    bool lineSpeaking(PageView&) override {
        if (speakingLeft == 0) return false;
        --speakingLeft;
        return true;
    }
    void endReading(PageView&) override { ++ends; }

    struct Entry {
        LineEntry entry;
        float readY;
        float readX;
    };
    std::vector<Entry> entries;
    float shift = 1.0f;  // where the voice sets each line: a row lower
    int questionsPerLine = 0;
    int speakingLeft = 0;
    std::vector<float> starts;
    int startQuestions = 0;
    std::size_t follows = 0;
    int ends = 0;
};

TEST_F(ReadingModeTest, WithAVoiceEachLineIsSaidWhereTheVoiceSetsItAndTheGlideWaitsForIt) {
    CountingVoice voice;
    voice.questionsPerLine = 30;
    kavin::AppGlobals.pageVoice = &voice;
    page->readingMode(true, false);

    // The first line from row 32, set a row lower; the next one text line (8 rows) below
    // that, again a row lower, is past the page's end, where the glide stops.
    ASSERT_EQ(voice.entries.size(), 2u);
    EXPECT_EQ(voice.entries[0].entry, kavin::PageVoice::LineEntry::Start);
    EXPECT_FLOAT_EQ(voice.entries[0].readY, 32.0f);
    EXPECT_EQ(voice.entries[1].entry, kavin::PageVoice::LineEntry::Next);
    EXPECT_FLOAT_EQ(voice.entries[1].readY, 41.0f);
    EXPECT_FLOAT_EQ(voice.entries[1].readX, 14.0f);  // the line's start
    const std::vector<Pass>& shown = passes();
    EXPECT_EQ(shown.front().scrollY, 33);
    // At the line's end, column 60, the glide stood while the voice spoke: a pass for
    // each question, each a frame. (The last pass is the page left where it ended.)
    const auto atEnd = std::count_if(shown.begin(), shown.end() - 1, [](const Pass& pass) {
        return pass.scrollY == 33 && pass.pixel() == 8 * 60;
    });
    EXPECT_EQ(atEnd, 30);
    EXPECT_EQ(voice.follows, shown.size() - 1);  // every drawn pass but the page left at the end
    EXPECT_EQ(voice.ends, 1);

    // Esc while the voice speaks ends the reading there; a page of a message has no voice.
    voice = CountingVoice{};
    voice.questionsPerLine = 1000;
    display->passes.clear();
    readFrom(40, 0, {{120, {key::Esc}}});
    EXPECT_EQ(voice.entries.size(), 1u);
    ASSERT_EQ(passes().size(), 121u);
    EXPECT_EQ(passes()[60].pixel(), 8 * 60);  // waiting at the line's end from pass 50 on
    EXPECT_EQ(passes()[119].pixel(), 8 * 60);
    EXPECT_EQ(voice.ends, 1);
    voice = CountingVoice{};
    readFrom(0, 0, {{10, {key::Esc}}}, true);
    EXPECT_TRUE(voice.entries.empty());
    EXPECT_EQ(voice.ends, 0);
}

// The template's text area begins at row 32, over paper; the voice knows that the first
// line of print lies lower.
TEST_F(ReadingModeTest, FromTheStartTheGlideBeginsOnTheFirstLineThatTheVoiceKnows) {
    CountingVoice voice;
    kavin::AppGlobals.pageVoice = &voice;
    voice.shift = 0.0f;
    const auto firstRowFromStart = [this](const std::map<std::size_t, std::vector<std::uint16_t>>& keys) {
        display->passes.clear();
        display->user = [this, keys](std::size_t n) {
            if (auto found = keys.find(n); found != keys.end()) {
                for (const std::uint16_t code : found->second) machine.host.pressKey(code);
            }
        };
        page->readingMode(true, false);
        return passes().empty() ? -1 : passes().front().scrollY;
    };

    voice.starts = {37.4f};
    EXPECT_EQ(firstRowFromStart({{1, {key::Esc}}}), 37);
    EXPECT_FLOAT_EQ(voice.entries.back().readY, 37.0f);
    // The lines are still being found: the notice stays up and the glide waits for them,
    // asking each time the program looks at the keyboard.
    voice.starts = {kavin::PageVoice::TextStartPending, kavin::PageVoice::TextStartPending, 50.0f};
    voice.startQuestions = 0;
    EXPECT_EQ(firstRowFromStart({{1, {key::Esc}}}), 40);  // the last row the page scrolls to
    EXPECT_EQ(voice.startQuestions, 3);
    EXPECT_EQ(output.ui.presented[output.ui.presented.size() - 2].text, "čtení"_kam);
    // Without the lines, the text area's corner, as the template has it.
    voice.starts = {kavin::PageVoice::TextStartUnknown};
    EXPECT_EQ(firstRowFromStart({{1, {key::Esc}}}), 32);
    // A reading from where the view is asks nothing.
    voice.startQuestions = 0;
    display->passes.clear();
    readFrom(0, 5, {{1, {key::Esc}}});
    EXPECT_EQ(passes().front().scrollY, 5);
    EXPECT_EQ(voice.startQuestions, 0);
    kavin::AppGlobals.pageVoice = nullptr;
}

TEST(WaitTicks, IdlesUntilTheTickCountHasGrownByTheTicksAsked) {
    test::TestMachine machine;
    machine.host.clock = 0.3;
    const std::uint32_t start = pc::Bios::ticksAt(machine.host.clock);
    kavin::waitTicks(18);
    // It ends at the tick itself, and the time passed while the PC was idle.
    EXPECT_EQ(pc::Bios::ticksAt(machine.host.clock), start + 18);
    EXPECT_EQ(pc::Bios::ticksAt(machine.host.clock - 1e-9), start + 17);
    EXPECT_GE(machine.host.idles, 18);
}

}  // namespace
