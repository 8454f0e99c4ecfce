// The reflowed page on the emulated VGA: p and back, the viewing keys, the zoom, the
// band, the colours, a layout taller than one picture, the choice kept in the settings,
// and the reading glide down the lines frame by frame. Screens are compared exactly
// with the reference rendering of the reflowed view; the glide's frames with that
// rendering moved up by the scan lines of its line offset.
#include "document/reflow_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/text_view.h"
#include "pc/bios_calls.h"
#include "support/allocation_failure.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/reference_rendering.h"
#include "support/reflow_checks.h"
#include "support/temporary_directory.h"
#include "support/test_font.h"
#include "ui/key_input.h"

namespace {

namespace key = kavin::key;
using kavin::ReflowView;

constexpr std::uint16_t Digit6 = 0x0736;
constexpr std::uint16_t Digit3 = 0x0433;
constexpr std::uint16_t LetterO = 0x186F;
constexpr std::uint16_t LetterI = 0x1769;

class ReflowViewTest : public ::testing::Test {
protected:
    ReflowViewTest() {
        machine.host.shutdownWhenInputSpent = false;
        folder.write("kavin.cfg", "[nastavení]\nčtení=4\n"_kam);
        settings.reset(kavin::loadSettings(folder.dosPath("kavin.cfg").c_str()));
        kavin::AppGlobals.settings = settings.get();
        kavin::AppGlobals.display = &display;
    }
    ~ReflowViewTest() override { kavin::activeColours = nullptr; }

    // The letter at a zoom, on the screen.
    std::unique_ptr<kavin::PageView> letter(std::uint16_t zoom) {
        auto page = test::samplePage("DOPIS");
        EXPECT_NE(page, nullptr);
        if (!page) return page;
        page->setZoom(zoom);
        page->refresh(false);
        return page;
    }

    test::Screen screen() const { return test::currentScreen(); }

    test::TemporaryDirectory folder;
    test::TestMachine machine;
    test::RecordingOutput output;
    kavin::VgaDisplay display;
    std::unique_ptr<kavin::Settings> settings;
};

// The box of a piece magnified, in pixels of the whole layout.
struct Shown {
    long left, top, right, bottom;
};
Shown magnified(const kavin::PlacedPiece& piece, int zoom) {
    return {static_cast<long>(piece.x) * zoom, static_cast<long>(piece.y) * zoom,
            static_cast<long>(piece.x + piece.source.width()) * zoom,
            static_cast<long>(piece.y + piece.source.height()) * zoom};
}

// Whether the first word of the reader's line begins in the window (at the highest
// zooms a line of print is taller than the screen).
bool readersWordInView(const ReflowView& view) {
    const kavin::LayoutLine& line = view.layout().lines[view.readerLine()];
    const Shown box = magnified(view.layout().pieces[line.firstPiece], view.zoom);
    const long top = view.viewRow() * 8;
    return box.top >= top && box.top < top + kavin::windowRows * 8L && box.right <= kavin::screenColumns * 8L;
}

TEST_F(ReflowViewTest, PShowsTheLettersPrintWrappedAndGivesThePageBack) {
    auto page = letter(6);
    ASSERT_NE(page, nullptr);
    const test::Screen pageScreen = screen();
    ASSERT_TRUE(page->handleCommand(key::P));
    ReflowView* view = page->reflowView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->zoom, 6);
    EXPECT_EQ(settings->reflow, 1);
    const test::Screen reflowed = screen();
    EXPECT_TRUE(test::sameScreen(reflowed, test::referenceScreen(*view)));
    EXPECT_FALSE(test::sameScreen(reflowed, pageScreen));
    EXPECT_TRUE(readersWordInView(*view));

    // Nothing to the side: the horizontal keys change nothing.
    const long row = view->viewRow();
    for (const std::uint16_t code : {key::Right, key::End, key::Left, key::Home, key::CtrlHome}) {
        if (code == key::CtrlHome) continue;
        EXPECT_TRUE(page->handleCommand(code));
        EXPECT_EQ(view->viewRow(), row);
        EXPECT_EQ(view->scrollX, 0);
        EXPECT_TRUE(test::sameScreen(screen(), reflowed));
    }
    // PgDn moves on by a screen, drawn by moving the picture and drawing what came in.
    EXPECT_TRUE(page->handleCommand(key::PgDn));
    EXPECT_EQ(view->viewRow(), row + 60);
    EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(*view)));
    const std::uint32_t word = view->layout().pieces[view->layout().lines[view->readerLine()].firstPiece].word;
    const kavin::PixelBox box = view->printWords().words[word].box;

    // p again: the page view, with that word at its top left.
    EXPECT_TRUE(page->handleCommand(key::P));
    EXPECT_EQ(page->reflowView(), nullptr);
    EXPECT_EQ(settings->reflow, 0);
    EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(*page)));
    EXPECT_EQ(page->scrollX, box.left * 6 / 8 - 1);
    EXPECT_EQ(page->scrollY, box.top * 6 / 8 - 1);
}

TEST_F(ReflowViewTest, TheViewMenusItemSwitchesAsPDoes) {
    auto page = letter(3);
    ASSERT_NE(page, nullptr);
    // The two named schemes of the settings are none here: the item follows "Barvy".
    output.ui.menuChoices = {8, 8};
    EXPECT_TRUE(page->handleCommand(1));
    EXPECT_NE(page->reflowView(), nullptr);
    EXPECT_EQ(output.ui.menus.at(0).items.at(7), "Přeformátovat"_kam);
    EXPECT_TRUE(page->handleCommand(1));
    EXPECT_EQ(page->reflowView(), nullptr);
    // Messages and menus are not reflowed.
    test::TestFont font;
    kavin::TextView message("Zpráva"_kam, false);
    EXPECT_FALSE(message.handleCommand(key::P));
    EXPECT_EQ(message.reflowView(), nullptr);
}

TEST_F(ReflowViewTest, UpDownPagesAndTheEndsOfTheText) {
    auto page = letter(6);
    ASSERT_NE(page, nullptr);
    page->handleCommand(key::P);
    ReflowView& view = *page->reflowView();
    page->handleCommand(key::CtrlHome);
    EXPECT_EQ(view.viewRow(), 0);
    // Down sets the next line where the last stood; Up goes back.
    for (std::size_t line = 1; line < 5; ++line) {
        page->handleCommand(key::Down);
        EXPECT_EQ(view.viewRow(), view.rowOfLine(line));
        EXPECT_EQ(view.readerLine(), line);
        EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(view)));
    }
    page->handleCommand(key::Up);
    EXPECT_EQ(view.readerLine(), 3u);
    page->handleCommand(key::PgUp);
    EXPECT_EQ(view.viewRow(), std::max(view.rowOfLine(3) - 60, 0L));
    // The mouse moves up and down only.
    kavin::mouseMotionX = 30;
    kavin::mouseMotionY = 7;
    const long before = view.viewRow();
    page->handleCommand(kavin::MouseMotionKey);
    EXPECT_EQ(view.viewRow(), before + 7);
    EXPECT_EQ(view.scrollX, 0);
    kavin::mouseMotionX = kavin::mouseMotionY = 0;
    // The end of the text: its last line at the top of the last screen's reach.
    page->handleCommand(key::CtrlEnd);
    EXPECT_EQ(view.viewRow(), view.lastRow());
    EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(view)));
    page->handleCommand(key::Down);
    EXPECT_EQ(view.viewRow(), view.lastRow());
    page->handleCommand(key::CtrlPgUp);
    EXPECT_EQ(view.viewRow(), 0);
}

TEST_F(ReflowViewTest, ZoomingLaysTheLinesOutAgainAroundTheReadersWord) {
    auto page = letter(6);
    ASSERT_NE(page, nullptr);
    page->handleCommand(key::P);
    for (int i = 0; i < 12; ++i) page->handleCommand(key::Down);
    ReflowView* view = page->reflowView();
    const auto wordAtTop = [&] {
        return view->layout().pieces[view->layout().lines[view->readerLine()].firstPiece].word;
    };
    const std::uint32_t word = wordAtTop();
    for (const std::uint16_t code : {key::GreyPlus, Digit3, key::GreyMinus, Digit6}) {
        EXPECT_TRUE(page->handleCommand(code));
        EXPECT_EQ(page->zoom, view->zoom);
        // The word is on the line at the top, the first or further along it.
        const kavin::LayoutLine& line = view->layout().lines[view->readerLine()];
        const std::uint32_t first = view->layout().pieces[line.firstPiece].word;
        const std::uint32_t last = view->layout().pieces[line.firstPiece + line.pieceCount - 1].word;
        EXPECT_LE(first, word) << code;
        EXPECT_GE(last, word) << code;
        EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(*view))) << code;
    }
    EXPECT_EQ(view->zoom, 6);
    // At every zoom the lines keep a cell free at the screen's sides.
    for (std::uint16_t zoom = 1; zoom <= kavin::MaxZoom; ++zoom) {
        page->handleCommand(static_cast<std::uint16_t>(zoom <= 9 ? 0x0231 + (zoom - 1) * 0x0101 : key::GreyPlus));
        ASSERT_EQ(view->zoom, zoom);
        for (const kavin::PlacedPiece& piece : view->layout().pieces) {
            const Shown box = magnified(piece, zoom);
            ASSERT_GE(box.left, 8) << zoom;
            ASSERT_LE(box.right, 79 * 8) << zoom;
        }
        EXPECT_EQ(view->maxScrollX, 0);
    }
}

TEST_F(ReflowViewTest, ALayoutTallerThanAPictureShowsEveryLine) {
    auto page = letter(20);
    ASSERT_NE(page, nullptr);
    page->handleCommand(key::P);
    ReflowView& view = *page->reflowView();
    const long totalRows = static_cast<long>(view.layout().height) * 20 / 8;
    ASSERT_GT(totalRows, 0xFFFF);  // more than a page view's rows
    // Every line can be brought to the top, and the picture then holds its pieces as
    // the page's crops.
    const std::size_t lines = view.layout().lines.size();
    for (std::size_t i = 0; i < lines; i += std::max<std::size_t>(1, lines / 40)) {
        view.moveTo(view.rowOfLine(i));
        EXPECT_EQ(view.viewRow(), view.rowOfLine(i));
        EXPECT_TRUE(readersWordInView(view)) << i;
        // The picture begins at a whole row of the layout.
        const int pictureTop = static_cast<int>((view.viewRow() - view.scrollY) / 20 * 8);
        const kavin::LayoutLine& line = view.layout().lines[i];
        for (std::uint32_t p = 0; p < line.pieceCount; ++p) {
            const kavin::PlacedPiece& piece = view.layout().pieces[line.firstPiece + p];
            int differing = 0;
            for (int y = 0; y < piece.source.height(); ++y) {
                for (int x = 0; x < piece.source.width(); ++x) {
                    differing += test::pixelAt(view.pixels, view.width8, 1, piece.x + x, piece.y - pictureTop + y) !=
                                 test::pixelAt(page->pixels, page->width8, 1, piece.source.left + x, piece.source.top + y);
                }
            }
            EXPECT_EQ(differing, 0) << "line " << i;
        }
    }
    page->handleCommand(key::CtrlEnd);
    EXPECT_EQ(view.viewRow(), view.lastRow());
    EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(view)));
    page->handleCommand(key::CtrlHome);
    EXPECT_EQ(view.viewRow(), 0);
    EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(view)));
}

TEST_F(ReflowViewTest, TheBandIsAReflowedLineHighAndColoursReachThePage) {
    auto page = letter(3);
    ASSERT_NE(page, nullptr);
    page->handleCommand(key::P);
    ReflowView& view = *page->reflowView();
    page->handleCommand(LetterO);
    const int pitch = view.layout().pitch;
    EXPECT_FLOAT_EQ(view.cutOut, static_cast<float>(pitch * 3) / 480.0f);
    EXPECT_FLOAT_EQ(page->cutOut, view.cutOut);
    EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(view)));
    // Down brings each line into the band in turn, the last one too.
    page->handleCommand(key::CtrlEnd);
    EXPECT_EQ(view.readerLine(), view.layout().lines.size() - 1);
    page->handleCommand(key::CtrlHome);
    page->handleCommand(key::Down);
    EXPECT_EQ(view.readerLine(), 1u);
    EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(view)));
    // F10 widens the band as on the page, and the band is the page's text line then.
    const float band = view.cutOut;
    page->handleCommand(key::F10);
    EXPECT_FLOAT_EQ(view.cutOut, std::round((band + 0.05f) * 10000.0f) / 10000.0f);
    EXPECT_EQ(page->lineHeight, view.lineHeight);
    EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(view)));
    page->handleCommand(key::F9);
    // The colours are the page's: swapped on the reflow, they are swapped on the page.
    page->handleCommand(LetterI);
    EXPECT_EQ(page->colours.foregroundRed, 1.0f);
    EXPECT_EQ(view.colours.foregroundRed, 1.0f);
    EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(view)));
    // Back on the page, the band shows the same line.
    page->handleCommand(key::P);
    EXPECT_FLOAT_EQ(page->cutOut, static_cast<float>(pitch * 3) / 480.0f);
    EXPECT_TRUE(test::sameScreen(screen(), test::referenceScreen(*page)));
}

TEST_F(ReflowViewTest, APageWithoutPrintReflowsToPaper) {
    auto page = test::pageOf(std::vector<std::uint8_t>(40 * 300, 0), 40, 300);
    page->refresh(false);
    ASSERT_TRUE(page->handleCommand(key::P));
    ReflowView& view = *page->reflowView();
    EXPECT_TRUE(view.layout().lines.empty());
    for (const std::uint16_t code : {key::Down, key::PgDn, key::CtrlEnd, key::Up, key::GreyPlus, LetterO}) {
        EXPECT_TRUE(page->handleCommand(code));
    }
    EXPECT_EQ(view.viewRow(), 0);
    const test::Screen shown = screen();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), test::schemeColour(view.colours, 0)),
              static_cast<long>(shown.size()));
    EXPECT_TRUE(page->handleCommand(key::P));
}

TEST_F(ReflowViewTest, AShortageOfMemoryKeepsThePageView) {
    const std::size_t needed = test::failEachAllocation([&](std::size_t n) {
        auto page = letter(6);
        output.ui.presented.clear();
        test::FailingAllocation failing(n);
        const bool taken = page->handleCommand(key::P);
        EXPECT_TRUE(taken);
        if (failing.happened()) {
            EXPECT_EQ(page->reflowView(), nullptr) << n;
            EXPECT_EQ(output.ui.texts(), std::vector<std::string>{test::RecordingOutput::error(kavin::outOfMemoryText)})
                << n;
        }
        return failing.happened();
    });
    EXPECT_GE(needed, 2u);
}

// The glide: the host notes every frame as the glide looks at the keyboard after it.
struct Frame {
    long row;
    int lines;
    int retraces;
    test::Screen screen;
};

class GlideTest : public ReflowViewTest {
protected:
    // The screen that a view at `row` moved up by `lines` scan lines shows: its window's
    // lines come from the reference renderings at that row and the next.
    test::Screen expected(ReflowView& view, long row, int lines) {
        view.moveTo(row);
        const test::Screen here = test::referenceScreen(view);
        view.moveTo(std::min(row + 1, view.lastRow()));
        const bool next = view.viewRow() == row + 1;
        const test::Screen below = test::referenceScreen(view);
        test::Screen screen(here.size(), test::schemeColour(view.colours, 0));
        const int top = 8 * kavin::windowTop;
        const int bottom = 8 * (kavin::windowTop + kavin::windowRows);
        for (int y = top; y < bottom; ++y) {
            const int from = y + lines;
            for (int x = 0; x < test::ScreenWidth; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * test::ScreenWidth + x;
                if (from < bottom) {
                    screen[at] = here[static_cast<std::size_t>(from) * test::ScreenWidth + x];
                } else if (next) {
                    screen[at] = below[static_cast<std::size_t>(from - 8) * test::ScreenWidth + x];
                }
            }
        }
        return screen;
    }

    // Runs the glide, noting each frame, until `keys` are spent and Esc ends it.
    std::vector<Frame> glide(kavin::PageView& page, std::vector<std::uint16_t> keys, int passes) {
        ReflowView& view = *page.reflowView();
        std::vector<Frame> frames;
        int looks = 0;
        machine.host.onInputWanted = [&] {
            frames.push_back({view.viewRow(), 0, machine.host.retraces, test::currentScreen()});
            if (++looks == passes) {
                machine.host.pressKey(key::Esc);
            } else if (!keys.empty() && looks % 10 == 0) {
                machine.host.pressKey(keys.front());
                keys.erase(keys.begin());
            }
        };
        page.handleCommand(key::GreyStar);
        machine.host.onInputWanted = nullptr;
        return frames;
    }
};

TEST_F(GlideTest, EveryPassShowsOneFrameAFewScanLinesFurther) {
    for (const bool band : {false, true}) {
        auto page = letter(6);
        ASSERT_NE(page, nullptr);
        page->handleCommand(key::P);
        if (band) page->handleCommand(LetterO);
        ReflowView& view = *page->reflowView();
        view.moveTo(30);
        output.ui.presented.clear();
        const std::vector<Frame> frames = glide(*page, {}, 120);
        ASSERT_GT(frames.size(), 100u);
        // One retrace a pass: not a frame left out, none shown twice.
        for (std::size_t i = 1; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].retraces - frames[i - 1].retraces, 1) << i;
        }
        // The speed of 4 moves a line by the letter's pitch in the time the sideways
        // glide takes over a line of 78 columns at 0.4 a pass: 195 passes. Frame i shows
        // the position after i passes, in rows, the eighths as scan lines.
        const float step = (4.0f / 10.0f) * (static_cast<float>(view.layout().pitch) / (78.0f * 8 / 6));
        std::vector<float> positions{30.0f};
        while (positions.size() < frames.size()) positions.push_back(positions.back() + step);
        for (std::size_t i = 0; i < frames.size(); i += 7) {
            const long row = static_cast<long>(positions[i]);
            const int lines = std::min(static_cast<int>((positions[i] - static_cast<float>(row)) * 8), 7);
            EXPECT_EQ(frames[i].row, row) << i;
            EXPECT_TRUE(test::sameScreen(frames[i].screen, expected(view, row, lines)))
                << "band " << band << ", pass " << i << ", row " << row << " + " << lines;
        }
    }
}

TEST_F(GlideTest, TheGlideGoesOnIntoTheNextPictureOfALongLayout) {
    settings->readingSpeed = 20.0f;
    auto page = letter(20);
    ASSERT_NE(page, nullptr);
    page->handleCommand(key::P);
    ReflowView& view = *page->reflowView();
    // Near the last row that the first picture holds.
    const long pictureEnd = view.viewRow() - view.scrollY + view.maxScrollY;
    ASSERT_LT(pictureEnd, view.lastRow());
    view.moveTo(pictureEnd - 20);
    const long start = view.viewRow();
    const std::vector<Frame> frames = glide(*page, {}, 30);
    const float step = (20.0f / 10.0f) * (static_cast<float>(view.layout().pitch) / (78.0f * 8 / 20));
    std::vector<float> positions{static_cast<float>(start)};
    while (positions.size() < frames.size()) positions.push_back(positions.back() + step);
    ASSERT_GT(positions.back(), static_cast<float>(pictureEnd + 20));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(frames[i].retraces - frames[i - 1].retraces, 1) << i;
        }
        const long row = static_cast<long>(positions[i]);
        const int lines = std::min(static_cast<int>((positions[i] - static_cast<float>(row)) * 8), 7);
        EXPECT_EQ(frames[i].row, row) << i;
        EXPECT_TRUE(test::sameScreen(frames[i].screen, expected(view, row, lines))) << "pass " << i;
    }
}

}  // namespace
