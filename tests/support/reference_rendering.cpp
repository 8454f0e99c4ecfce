/*
 * The screen a page should give is worked out here one pixel at a time, straight from the image,
 * the zoom, the scroll position and the colour scheme, to be compared with what the emulated VGA
 * renders. Windows, areas and scroll positions count in cells of 8 pixels, while images and
 * screens count in pixels. A screen is one flat list of 24-bit colours, row after row, and its
 * size follows the display mode that is on at the time of the call.
 */
#include "support/reference_rendering.h"

#include <algorithm>
#include <sstream>

#include "display/display.h"
#include "document/page_view.h"
#include "pc/machine.h"

namespace test {

namespace {

// The value 0 to 15 of image pixel (x, y), or 0 outside the image.
int imagePixel(const PageImage& image, std::uint32_t x, std::uint32_t y) {
    if (image.pixels == nullptr || y >= image.height) return 0;
    if (x >= 8u * image.width8) return 0;
    // width8 counts groups of 8 pixels, and each group takes one byte per bit of depth: 80 groups
    // at 4 bits make rows of 320 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(image.width8) * image.bitsPerPixel;
    const std::uint8_t* row = image.pixels + rowBytes * y;
    // A set bit is the full foreground, 15, so both depths use the same 16 colours. In the 4-bit
    // case below, the even pixel is in the high half of the byte.
    if (image.bitsPerPixel == 1) return (row[x / 8] >> (7 - x % 8)) & 1 ? 15 : 0;
    if (image.bitsPerPixel == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    return 0;
}

// The display's screen in pixels: 640 x 480 unless a larger mode is on.
int screenWidth() { return kavin::screenColumns != 0 ? 8 * kavin::screenColumns : ScreenWidth; }
int screenHeight() { return kavin::screenRows != 0 ? 8 * kavin::screenRows : ScreenHeight; }

std::uint32_t shownComponent(std::uint8_t dacValue) {
    // Six bits are widened to eight by repeating the top two at the bottom, so that 0 stays 0, 32
    // becomes 130 and 63 becomes 255.
    return static_cast<std::uint32_t>((dacValue << 2) | (dacValue >> 4));
}

}  // namespace

std::uint8_t schemeDacValue(const kavin::ColourScheme& scheme, int n, int component) {
    if (scheme.mode != 0) return scheme.palette()[3 * n + component] & 0x3F;
    const float foreground[3] = {scheme.foregroundRed, scheme.foregroundGreen,
                                 scheme.foregroundBlue};
    const float background[3] = {scheme.backgroundRed, scheme.backgroundGreen,
                                 scheme.backgroundBlue};
    // The even ramp from the background (colour 0) to the foreground (colour 15), in
    // single precision as the colour record holds it.
    const float level = (static_cast<float>(n) * (foreground[component] - background[component])) /
                            15.0f +
                        background[component];
    const float value = level * 63.0f;
    // Written as a negation so that a NaN also gives 0, as negative levels do; converting either
    // to an unsigned byte would be undefined or wrong.
    if (!(value > 0.0f)) return 0;
    if (value >= 63.0f) return 63;
    // The fraction is cut off, not rounded: colour 7 between background 0 and foreground 1 is 29.4
    // and gives 29.
    return static_cast<std::uint8_t>(value);
}

std::uint32_t schemeColour(const kavin::ColourScheme& scheme, int n) {
    return shownComponent(schemeDacValue(scheme, n, 0)) << 16 |
           shownComponent(schemeDacValue(scheme, n, 1)) << 8 |
           shownComponent(schemeDacValue(scheme, n, 2));
}

CellRect pictureArea(const PageImage& image, std::uint16_t zoom, const CellRect& window) {
    const long long columns = static_cast<long long>(zoom) * image.width8;
    // The height is cut to whole cells before it is magnified: 100 rows at zoom 2 give 12 * 2 = 24
    // cells, not 25. The window then limits both sides.
    const long long rows = static_cast<long long>(image.height / 8) * zoom;
    return CellRect{0, 0, static_cast<int>(std::min<long long>(columns, window.columns)),
                    static_cast<int>(std::min<long long>(rows, window.rows))};
}

Screen referenceScreen(const PageImage& image, const View& view, const CellRect& window,
                       const kavin::ColourScheme& colours, std::optional<CellRect> drawn) {
    std::uint32_t palette[16];
    for (int n = 0; n < 16; ++n) palette[n] = schemeColour(colours, n);
    const int width = screenWidth();
    const int height = screenHeight();
    Screen screen(static_cast<std::size_t>(width) * height, palette[0]);

    // An area given by the caller replaces the computed one and may reach past the image;
    // imagePixel returns 0 there, which is the background.
    const CellRect area = drawn.value_or(pictureArea(image, view.zoom, window));
    // Must come before the loops, which divide by the zoom.
    if (view.zoom == 0) return screen;
    for (int row = 0; row < 8 * area.rows; ++row) {
        const int screenY = 8 * (window.top + area.top) + row;
        if (screenY < 0 || screenY >= height) continue;
        // The scroll position counts cells of the magnified picture, so the division by the zoom
        // comes last: origin 3, area top 0 and row 5 give 29, which at zoom 2 is image row 14.
        const std::uint32_t magnifiedY = 8 * (view.originY + area.top) + row;
        for (int column = 0; column < 8 * area.columns; ++column) {
            const int screenX = 8 * (window.left + area.left) + column;
            if (screenX < 0 || screenX >= width) continue;
            const std::uint32_t magnifiedX = 8 * (view.originX + area.left) + column;
            const int value = imagePixel(image, magnifiedX / view.zoom, magnifiedY / view.zoom);
            screen[static_cast<std::size_t>(screenY) * width + screenX] = palette[value];
        }
    }
    return screen;
}

Screen referenceScreen(const kavin::PageView& page) {
    const PageImage image{page.pixels, page.width8, page.height, page.bitsPerPixel};
    const View view{page.zoom, page.scrollX, page.scrollY};
    return referenceScreen(image, view, currentWindow(), page.colours);
}

Screen pannedScreen(const Screen& reference, int pixels, const Screen& actual) {
    // Panning moves the start of the picture through the flat list, so a row's end runs into the
    // next row: on a screen 640 wide, 8 pixels bring (8, 0) to (0, 0) and (0, 1) to (632, 0). The
    // last pixels have no source in the reference; they are kept from the actual screen and so
    // compare as equal.
    Screen panned = actual;
    const std::size_t shift = static_cast<std::size_t>(std::max(pixels, 0));
    if (reference.size() != actual.size() || shift >= reference.size()) return panned;
    std::copy(reference.begin() + static_cast<std::ptrdiff_t>(shift), reference.end(), panned.begin());
    return panned;
}

CellRect currentWindow() {
    return CellRect{kavin::windowLeft, kavin::windowTop, kavin::windowColumns, kavin::windowRows};
}

Screen currentScreen() {
    const pc::Frame& frame = pc::machine().vga.render();
    // Outside graphics the result is empty, which sameScreen reports as a difference in size.
    if (frame.kind != pc::Frame::Kind::Graphics || frame.pixels == nullptr) return {};
    return Screen(frame.pixels,
                  frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
}

::testing::AssertionResult sameScreen(const Screen& actual, const Screen& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "the screen has " << actual.size() << " pixels, expected " << expected.size();
    }
    std::size_t differing = 0;
    std::ostringstream first;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        // Only the first five differences are described, but all are counted.
        if (differing < 5) {
            // The width serves only to turn the index into coordinates. A size that does not fit
            // the current mode is read as rows of the standard width.
            const std::size_t width = actual.size() == static_cast<std::size_t>(screenWidth()) * screenHeight()
                                          ? static_cast<std::size_t>(screenWidth())
                                          : static_cast<std::size_t>(ScreenWidth);
            // The stream keeps its number base, so it must return to decimal before the next
            // pixel's coordinates.
            first << " (" << i % width << ", " << i / width << ") is " << std::hex
                  << actual[i] << " instead of " << expected[i] << std::dec << ";";
        }
        ++differing;
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ:" << first.str();
}

}  // namespace test
