#include "document/text_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "display/display.h"
#include "display/vga_display.h"
#include "pc/memory_calls.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_display.h"
#include "support/recording_interface.h"
#include "support/reference_rendering.h"
#include "support/test_font.h"

namespace {

using kavin::TextView;

// A picture as one flag a pixel, to compare with one computed here bit by bit.
struct Bits {
    Bits(long pixelWidth, long lines) : width(pixelWidth), height(lines), set(pixelWidth * lines) {}
    bool at(long x, long y) const { return set[static_cast<std::size_t>(y * width + x)]; }
    void put(long x, long y, bool value) {
        if (x >= 0 && x < width && y >= 0 && y < height) set[static_cast<std::size_t>(y * width + x)] = value;
    }
    // Writes every glyph bit of each character, padding included, as the view draws it.
    long text(test::TestFont& font, long x, long y, const std::string& characters) {
        for (const char c : characters) {
            const auto code = static_cast<std::uint8_t>(c);
            for (int row = 0; row < font.charHeight(); ++row) {
                for (int bit = 0; bit < 8 * font.rowBytes(); ++bit) put(x + bit, y + row, font.glyphBit(code, row, bit));
            }
            x += font.charWidth(code);
        }
        return x;
    }
    bool operator==(const Bits&) const = default;

    long width;
    long height;
    std::vector<bool> set;
};

Bits bitsOf(const TextView& view) {
    Bits bits(view.width8 * 8L, view.height);
    for (long y = 0; y < bits.height; ++y) {
        for (long x = 0; x < bits.width; ++x) {
            const std::uint8_t byte = view.pixels[y * view.width8 + x / 8];
            bits.put(x, y, (byte >> (7 - x % 8)) & 1);
        }
    }
    return bits;
}

// The first position where two pictures differ, for a readable failure.
::testing::AssertionResult samePicture(const Bits& actual, const Bits& expected) {
    if (actual.width != expected.width || actual.height != expected.height) {
        return ::testing::AssertionFailure() << "size " << actual.width << " x " << actual.height
                                             << ", expected " << expected.width << " x " << expected.height;
    }
    for (long y = 0; y < actual.height; ++y) {
        for (long x = 0; x < actual.width; ++x) {
            if (actual.at(x, y) != expected.at(x, y)) {
                return ::testing::AssertionFailure() << "pixel " << x << ", line " << y << " is "
                                                     << actual.at(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Sets the whole picture to deterministic noise, so that every pixel written or kept shows.
void fillWithNoise(TextView& view) {
    std::uint32_t seed = 7;
    const std::size_t bytes = static_cast<std::size_t>(view.width8) * view.height;
    for (std::size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        view.pixels[i] = static_cast<std::uint8_t>(seed >> 16);
    }
}

class TextViewTest : public ::testing::Test {
protected:
    std::unique_ptr<TextView> make(const std::string& text, bool framed) {
        auto view = std::make_unique<TextView>(text.c_str(), framed);
        EXPECT_TRUE(view->valid);
        return view;
    }

    test::AppGlobalsGuard globals;
    test::TestMachine machine;
    test::TestFont font;
};

struct LayoutCase {
    const char* text;
    bool framed;
    std::uint16_t width8, height;
};
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << (c.framed ? "framed " : "") << c.width8 << " x " << c.height; }

class TextLayoutTest : public TextViewTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(TextLayoutTest, SizeOfThePicture) {
    const LayoutCase& c = GetParam();
    auto view = make(c.text, c.framed);
    EXPECT_EQ(view->width8, c.width8);
    EXPECT_EQ(view->height, c.height);
    EXPECT_EQ(view->bitsPerPixel, 1);
    EXPECT_EQ(view->lineHeight, 16);
    EXPECT_EQ(view->framed, c.framed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextLayoutTest,
    ::testing::Values(
        LayoutCase{"Konec", false, 5, 16},
        // The widest of two lines has 15 characters: 120 pixels and a margin of 8 a side.
        LayoutCase{"Opravdu skončit\n(Ano nebo Ne)?"_kam, true, 17, 48},
        // An empty text is one empty line; a final line break starts another one.
        LayoutCase{"", false, 0, 16}, LayoutCase{"", true, 2, 32}, LayoutCase{"ab\n", false, 2, 32},
        // Every code below 20h ends a line, so CR LF ends two.
        LayoutCase{"ab\r\ncde\tf", false, 3, 64}));

TEST_F(TextViewTest, FramedTextSitsInsideItsMarginAndFrame) {
    const std::string text = "Opravdu skončit\n(Ano nebo Ne)?"_kam;
    auto view = make(text, true);
    Bits expected(136, 48);
    for (long y = 0; y < 48; ++y) {
        for (long x = 0; x < 136; ++x) expected.put(x, y, x < 4 || x >= 132 || y < 4 || y >= 44);
    }
    expected.text(font, 8, 8, text.substr(0, text.find('\n')));
    expected.text(font, 8, 24, text.substr(text.find('\n') + 1));
    EXPECT_TRUE(samePicture(bitsOf(*view), expected));
}

TEST_F(TextViewTest, ThousandsOfLinesKeepTheLinesThatFitIn16Bits) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "řádek " + std::to_string(i) + "\n";
    text = codepage::utf8ToKamenicky(text);
    // 4095 lines of 16 fill 65520 lines; framed, one line fewer leaves room for the margins.
    for (const bool framed : {false, true}) {
        auto view = make(text, framed);
        const long lines = framed ? 4094 : 4095;
        const long margin = framed ? 8 : 0;
        EXPECT_EQ(view->height, lines * 16 + 2 * margin);
        // The last line kept is drawn in full at the bottom, between the frame's sides.
        const long width = view->width8 * 8L;
        Bits expected(width, 16);
        for (long y = 0; y < 16; ++y) {
            for (long x = 0; x < width; ++x) expected.put(x, y, framed && (x < 4 || x >= width - 4));
        }
        expected.text(font, margin, 0, codepage::utf8ToKamenicky("řádek " + std::to_string(lines - 1)));
        const Bits all = bitsOf(*view);
        Bits bottom(width, 16);
        for (long y = 0; y < 16; ++y) {
            for (long x = 0; x < width; ++x) bottom.put(x, y, all.at(x, margin + (lines - 1) * 16 + y));
        }
        EXPECT_TRUE(samePicture(bottom, expected)) << "framed " << framed;
    }
}

TEST_F(TextViewTest, AVeryLongLineIsCutAtTheLargestWidth) {
    std::string line;
    for (int i = 0; i < 10000; ++i) line += static_cast<char>('a' + i % 26);
    // 65528 pixels at most: 8191 characters, or 8189 between the margins of a frame.
    auto plain = make(line, false);
    EXPECT_EQ(plain->width8, 8191);
    Bits expected(65528, 16);
    expected.text(font, 0, 0, line.substr(0, 8191));
    EXPECT_TRUE(samePicture(bitsOf(*plain), expected));

    auto framed = make(line + "\nb", true);
    EXPECT_EQ(framed->width8, 8191);
    EXPECT_EQ(framed->height, 48);
    const Bits bits = bitsOf(*framed);
    const std::uint8_t* lastGlyph = font.glyph(line[8188]);
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(framed->pixels[(8 + row) * 8191 + 8189], lastGlyph[row]);
        // The margin before the frame stays clear, and the frame is there.
        for (long x = 65520; x < 65524; ++x) EXPECT_FALSE(bits.at(x, 8 + row));
        for (long x = 65524; x < 65528; ++x) EXPECT_TRUE(bits.at(x, 8 + row));
    }
}

TEST_F(TextViewTest, APictureBeyondTheMemoryIsRefusedQuietlyWithNothingLost) {
    // 4095 lines of 8191 characters would take 512 MiB, more than the machine has.
    std::string line(9000, 'x');
    std::string text;
    for (int i = 0; i < 4200; ++i) text += line + "\n";
    test::RecordingOutput output;
    const std::size_t before = pc::farFreeBytes();
    auto* view = new (std::nothrow) TextView(text.c_str(), false);
    EXPECT_TRUE(kavin::constructionFailed(view));
    EXPECT_EQ(pc::farFreeBytes(), before);
    EXPECT_TRUE(output.ui.presented.empty());
}

TEST_F(TextViewTest, WithoutAScreenFontThereIsNoView) {
    kavin::AppGlobals.screenFont = nullptr;
    TextView view("Konec", false);
    EXPECT_FALSE(view.valid);
}

TEST_F(TextViewTest, ZoomComesFromTheSettingsHeldToItsRangeAndGoesBackToThem) {
    test::RecordingOutput output;  // takes the report of the missing configuration file
    kavin::Settings settings("C:\\nonexistent-directory\\kavin");
    kavin::AppGlobals.settings = &settings;
    const struct {
        std::int16_t stored;
        std::uint16_t zoom;
    } cases[] = {{0, 1}, {-3, 1}, {7, 7}, {25, 20}};
    for (const auto& c : cases) {
        settings.textZoom = c.stored;
        EXPECT_EQ(make("Konec", true)->zoom, c.zoom) << c.stored;
    }
    auto view = make("Konec", true);
    view->setZoom(5);
    view.reset();
    EXPECT_EQ(settings.textZoom, 5);
}

TEST_F(TextViewTest, FillRectChangesExactlyItsRectangle) {
    auto view = make("Opravdu skončit\n(Ano nebo Ne)?"_kam, false);
    const struct {
        std::uint16_t x, y, w, h, mode;
    } cases[] = {
        {4, 0, 3, 1, kavin::FillSet},     {3, 5, 1, 2, kavin::FillClear},
        {5, 1, 30, 4, kavin::FillInvert}, {0, 0, 120, 32, kavin::FillSet},
        {17, 9, 64, 3, kavin::FillClear}, {8, 2, 16, 5, kavin::FillInvert},
        // Reaching past the right and bottom edges: only the picture's part changes.
        {100, 20, 500, 500, kavin::FillInvert}, {119, 31, 60000, 60000, kavin::FillSet},
    };
    for (const auto& c : cases) {
        fillWithNoise(*view);
        Bits expected = bitsOf(*view);
        for (long y = c.y; y < std::min<long>(c.y + c.h, expected.height); ++y) {
            for (long x = c.x; x < std::min<long>(c.x + c.w, expected.width); ++x) {
                const bool old = expected.at(x, y);
                expected.put(x, y, c.mode == kavin::FillSet ? true : c.mode == kavin::FillClear ? false : !old);
            }
        }
        view->fillRect(c.x, c.y, c.w, c.h, c.mode, false);
        EXPECT_TRUE(samePicture(bitsOf(*view), expected)) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }

    std::memset(view->pixels, 0, static_cast<std::size_t>(view->width8) * view->height);
    view->fillRect(4, 0, 3, 1, kavin::FillSet, false);
    EXPECT_EQ(view->pixels[0], 0x0E);
    EXPECT_EQ(view->pixels[1], 0x00);
    EXPECT_EQ(view->pixels[view->width8], 0x00);

    fillWithNoise(*view);
    const Bits before = bitsOf(*view);
    view->fillRect(3, 2, 77, 13, kavin::FillInvert, false);
    view->fillRect(3, 2, 77, 13, kavin::FillInvert, false);
    EXPECT_TRUE(samePicture(bitsOf(*view), before));
}

TEST_F(TextViewTest, DrawTextReplacesThePixelsUnderItsGlyphsAndReturnsItsWidth) {
    auto view = make("Opravdu skončit\n(Ano nebo Ne)?"_kam, true);
    const struct {
        std::uint16_t x, y;
        const char* text;
    } cases[] = {
        {8, 8, "Ano"}, {11, 3, "Ne!"}, {5, 30, "xy"},
        // Cut at the right and bottom edges.
        {120, 40, "abcd"}, {131, 0, "q"}, {200, 0, "z"}, {0, 60, "z"},
    };
    for (const auto& c : cases) {
        fillWithNoise(*view);
        Bits expected = bitsOf(*view);
        expected.text(font, c.x, c.y, c.text);
        EXPECT_EQ(view->drawText(c.x, c.y, c.text, false), 8 * std::strlen(c.text));
        EXPECT_TRUE(samePicture(bitsOf(*view), expected)) << c.x << "," << c.y << " " << c.text;
    }
}

TEST_F(TextViewTest, GlyphsOfOtherWidthsLandBitExact) {
    // A 5-pixel font writes a whole glyph byte and is overwritten by the next character;
    // a 12-pixel one has two bytes a row. Both put glyphs off the byte boundaries.
    for (const std::uint16_t width : {5, 12}) {
        test::TestFont narrowOrWide(width, 10);
        auto view = make("Konec\nřádku"_kam, false);
        EXPECT_EQ(view->width8, (5 * width + 7) / 8);
        EXPECT_EQ(view->height, 20);
        EXPECT_EQ(view->lineHeight, 10);
        Bits expected(view->width8 * 8L, 20);
        expected.text(narrowOrWide, 0, 0, "Konec");
        expected.text(narrowOrWide, 0, 10, "řádku"_kam);
        EXPECT_TRUE(samePicture(bitsOf(*view), expected)) << width;

        fillWithNoise(*view);
        expected = bitsOf(*view);
        expected.text(narrowOrWide, 3, 4, "abc");
        EXPECT_EQ(view->drawText(3, 4, "abc", false), 3 * width);
        EXPECT_TRUE(samePicture(bitsOf(*view), expected)) << width;
    }
}

TEST_F(TextViewTest, EnsureVisibleScrollsOnlyWhenTheRectangleIsOffTheScreen) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += std::string(100, 'm') + "\n";
    test::RecordingDisplay display;
    kavin::AppGlobals.display = &display;
    auto view = make(text, true);
    view->setZoom(4);
    view->refresh(false);  // the window is the whole screen, 80 x 60 cells
    view->scrollX = 50;
    view->scrollY = 40;

    // At zoom 4, 120 pixels are column 60 and 100 lines row 50; 80 x 40 are 40 x 20 cells.
    EXPECT_FALSE(view->ensureVisible(120, 100, 80, 40));
    EXPECT_FALSE(view->ensureVisible(100, 80, 160, 120));  // exactly the shown 80 x 60 cells
    EXPECT_EQ(view->scrollX, 50);
    EXPECT_EQ(view->scrollY, 40);

    EXPECT_TRUE(view->ensureVisible(500, 200, 16, 16));  // right of and below the screen
    EXPECT_EQ(view->scrollX, 250 + 8 - 80);
    EXPECT_EQ(view->scrollY, 100 + 8 - 60);
    EXPECT_TRUE(view->ensureVisible(20, 300, 16, 16));  // left of it, still below
    EXPECT_EQ(view->scrollX, 10);
    EXPECT_EQ(view->scrollY, 150 + 8 - 60);
    EXPECT_TRUE(view->ensureVisible(20, 8, 16, 16));  // above it
    EXPECT_EQ(view->scrollY, 4);
    view.reset();
    kavin::AppGlobals.display = nullptr;
}

TEST_F(TextViewTest, DrawingWithRefreshShowsTheChangeOnTheScreen) {
    auto display = std::make_unique<kavin::VgaDisplay>();
    kavin::AppGlobals.display = display.get();
    auto view = make("Opravdu skončit\n(Ano nebo Ne)?"_kam, true);
    view->setZoom(3);
    view->refresh(false);
    ASSERT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*view)));

    // Off the byte and row boundaries: the last column and row must show too.
    view->fillRect(13, 13, 60, 11, kavin::FillInvert, true);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*view)));
    view->drawText(37, 21, "Ne", true);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), test::referenceScreen(*view)));

    // A view that is not on the screen draws nothing there.
    auto other = make("Konec", false);
    other->refresh(false);
    const test::Screen shown = test::currentScreen();
    view->fillRect(0, 0, 136, 48, kavin::FillSet, true);
    EXPECT_TRUE(test::sameScreen(test::currentScreen(), shown));
    EXPECT_EQ(kavin::shownPage, other.get());
    other.reset();
    view.reset();
    kavin::AppGlobals.display = nullptr;
}

}  // namespace
