// The screen that drawing a page must give, computed straight from the page's image and
// the view, without the display or the VGA: inside the picture area of the window every
// pixel shows the image pixel that the magnification puts there, and everything else on
// the screen is colour 0. Tests compare the VGA's rendered frame with it exactly.
//
// Magnified pixel (mx, my) of a page shown `zoom` times shows image pixel
// (mx / zoom, my / zoom). The window's corner shows magnified cell (originX, originY), so
// its top-left pixel is magnified pixel (8 originX, 8 originY). A set bit of a 1-bit page
// is colour 15 and a clear one colour 0; a pixel of a 4-bit page is the colour of its
// value. An image pixel outside the image is colour 0.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "config/settings.h"

namespace kavin {
class PageView;
}

namespace test {

// The standard screen; the references follow the display's screen when it is larger.
inline constexpr int ScreenWidth = 640;
inline constexpr int ScreenHeight = 480;

// The screen's pixels of 0x00RRGGBB, row after row, as pc::Frame holds them.
using Screen = std::vector<std::uint32_t>;

// An image in the program's layout: height lines of width8 x bitsPerPixel bytes.
struct PageImage {
    const std::uint8_t* pixels = nullptr;
    std::uint16_t width8 = 0;
    std::uint16_t height = 0;
    std::uint16_t bitsPerPixel = 1;
};

// What part of the magnified image lies at the window's corner, in magnified cells.
struct View {
    std::uint16_t zoom = 1;
    std::uint32_t originX = 0;
    std::uint32_t originY = 0;
};

// A rectangle of cells: the window on the screen, or an area within the window.
struct CellRect {
    int left = 0;
    int top = 0;
    int columns = 80;
    int rows = 60;
};

// The 6-bit DAC value of component `component` (0 red, 1 green, 2 blue) of colour `n`.
std::uint8_t schemeDacValue(const kavin::ColourScheme& scheme, int n, int component);
// Colour `n` of the scheme as the screen shows it.
std::uint32_t schemeColour(const kavin::ColourScheme& scheme, int n);

// The picture area of a page in a window: min(zoom x width8, columns) by
// min((height / 8) x zoom, rows) cells from the window's corner, as a page view draws it.
CellRect pictureArea(const PageImage& image, std::uint16_t zoom, const CellRect& window);

// The screen after the page was drawn into `drawn` (cells relative to the window's
// corner; by default the picture area) on a screen of colour 0.
Screen referenceScreen(const PageImage& image, const View& view, const CellRect& window,
                       const kavin::ColourScheme& colours,
                       std::optional<CellRect> drawn = std::nullopt);

// The screen that a page's refresh must leave: its image at its zoom and scroll
// position, in its colours, in the display's current window.
Screen referenceScreen(const kavin::PageView& page);

// What `reference` looks like through a pixel panning of `pixels`: the run of its
// pixels moved left, so that each line ends with the first pixels of the one below. The
// last pixels of the bottom line then show memory past the screen, which no reference
// knows; they are taken from `actual`.
Screen pannedScreen(const Screen& reference, int pixels, const Screen& actual);

// The display's current window (windowLeft, windowTop, windowColumns, windowRows).
CellRect currentWindow();

// The VGA's visible frame now.
Screen currentScreen();

// Exact comparison; a failure names the first differing pixels and how many differ.
::testing::AssertionResult sameScreen(const Screen& actual, const Screen& expected);

}  // namespace test
