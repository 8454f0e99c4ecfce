// The page view: its geometry at a zoom, and the drawing that keeps the screen up to date.
//
// The magnified image is zoom x width8 screen columns wide and (zoom x height) / 8 rows
// high; the view keeps the scroll position of its shown part. Drawing is incremental: a
// page still on the screen that only scrolled lets the display shift the picture in
// video memory and paints just the two strips that came into view, and while more
// movement keys are waiting it may skip a few steps of drawing altogether.
//
// Sizes such as zoom x height are formed in wide arithmetic: a tall image at a high zoom
// outgrows 16 bits, and its scroll limits are then held at the largest 16-bit position
// instead of wrapping round to a small one.
#include "document/page_view.h"

#include <algorithm>
#include <cstdlib>

#include "display/display.h"
#include "document/reflow_view.h"
#include "pc/memory_calls.h"
#include "ui/key_input.h"

namespace kavin {

ColourScheme* activeColours = nullptr;

namespace {

constexpr long LargestPosition = 0xFFFF;

// Drawing is put off while the distance put off so far stays below these.
constexpr int DeferLimitColumns = 2;
constexpr int DeferLimitRows = 8;

std::uint32_t lastImageStamp = 0;

std::uint16_t toPosition(long value) {
    return static_cast<std::uint16_t>(std::clamp(value, 0L, LargestPosition));
}

// The default colour scheme of the settings, or black print on white paper while there
// are no settings (at start-up, or when they could not be read).
ColourScheme defaultColours() {
    if (AppGlobals.settings == nullptr) return ColourScheme{};
    return AppGlobals.settings->colourSchemes[0];
}

}  // namespace

PageView::PageView(std::uint8_t* pixelsToOwn, std::uint16_t imageWidth8, std::uint16_t imageHeight,
                   std::uint16_t initialZoom, std::uint16_t imageBitsPerPixel) {
    valid = false;
    textLeft = 0;
    textTop = 0;
    textRight = imageWidth8;
    textBottom = imageHeight;
    lineHeight = 0;
    init(pixelsToOwn, imageWidth8, imageHeight, imageBitsPerPixel);
    zoom = 1;
    setZoom(initialZoom);
    colours = defaultColours();
    valid = true;
}

PageView::~PageView() {
    // The reflowed view reads this page's pixels; it goes first.
    reflow_.reset();
    if (pixels != nullptr) pc::farFree(pixels);
    pixels = nullptr;
    // A page made ahead and let go unseen leaves the one on the screen as it is.
    if (shownPage == this) shownPage = nullptr;
    // The colour keys leave their reference behind; it must not outlive the page.
    if (activeColours == &colours) activeColours = nullptr;
}

void PageView::imageChanged() { imageStamp = ++lastImageStamp; }

void PageView::init(std::uint8_t* newPixels, std::uint16_t newWidth8, std::uint16_t newHeight,
                    std::uint16_t newBitsPerPixel) {
    imageChanged();
    pixels = newPixels;
    width8 = newWidth8;
    height = newHeight;
    bitsPerPixel = newBitsPerPixel;
    cutOut = 1.0f;
    deferredX = 0;
    deferredY = 0;
    zoom = 1;
    scrollX = 0;
    scrollY = 0;
    marginX = 0;
    marginY = 0;
    dirty = DirtyAll;
}

void PageView::replacePixels(std::uint8_t* newPixels, std::uint16_t newWidth8,
                             std::uint16_t newHeight, std::uint16_t newBitsPerPixel) {
    if (pixels != nullptr && pixels != newPixels) pc::farFree(pixels);
    pixels = nullptr;
    init(newPixels, newWidth8, newHeight, newBitsPerPixel);
}

void PageView::setZoom(std::uint16_t z) {
    // A zoom outside 1 to MaxZoom (from a damaged document file, say) would divide by
    // zero or overrun the display's tables; it is held at the nearest limit.
    z = std::clamp<std::uint16_t>(z, 1, MaxZoom);
    const long old = zoom;
    const long columns = screenColumns;
    const long rows = screenRows;

    const long magnifiedColumns = static_cast<long>(z) * width8;
    const long magnifiedRows = static_cast<long>(z) * height / 8;
    const long shownColumns = std::min(magnifiedColumns, columns);
    const long shownRows = std::min(static_cast<long>(height / 8) * z, rows);
    marginX = static_cast<std::uint16_t>((columns - shownColumns) / 2);
    marginY = static_cast<std::uint16_t>((rows - shownRows) / 2);

    maxScrollX = toPosition(magnifiedColumns - (columns - 2L * marginX));
    maxScrollY = toPosition(magnifiedRows - (rows - 2L * marginY));

    // The point at the left or top edge of the screen stays in place.
    scrollX = std::min(toPosition(scrollX * static_cast<long>(z) / old), maxScrollX);
    scrollY = std::min(toPosition(scrollY * static_cast<long>(z) / old), maxScrollY);

    // The band keeps showing the same number of image lines.
    if (cutOut < 1.0f) setCutOut(std::min(static_cast<float>(z) * cutOut / old, 1.0f));

    dirty |= DirtyGeometry;
    zoom = z;
}

void PageView::setCutOut(float fraction) {
    cutOut = fraction;
    dirty |= DirtyCutOut;
}

void PageView::drawRegion(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                          std::uint16_t originX, std::uint16_t originY, std::uint16_t drawZoom) {
    if (AppGlobals.display == nullptr) return;
    AppGlobals.display->drawPage(this, drawZoom, originX, originY, x, y, w, h);
}

void PageView::refresh(bool allowDefer) {
    if (reflow_ != nullptr) {
        reflow_->refresh(allowDefer);
        return;
    }
    Display* display = AppGlobals.display;
    if (display == nullptr) return;
    if (shownPage != this) dirty = DirtyAll;

    if (dirty & DirtyColours) display->setColours(colours);
    if (dirty & (DirtyColours | DirtyGeometry | DirtyCutOut)) {
        display->clearArea(0, 0, screenColumns, screenRows);
    }
    setWindow(*display);

    const long shownWidth = std::min<long>(static_cast<long>(zoom) * width8, windowColumns);
    const long shownHeight = std::min<long>(static_cast<long>(height / 8) * zoom, windowRows);
    const auto w = static_cast<std::uint16_t>(shownWidth);
    const auto h = static_cast<std::uint16_t>(shownHeight);

    const long dx = static_cast<long>(shownX) - scrollX;
    const long dy = static_cast<long>(shownY) - scrollY;
    if (dirty != 0 || std::labs(dy) >= shownHeight || std::labs(dx) >= shownWidth) {
        drawRegion(0, 0, w, h, scrollX, scrollY, zoom);
    } else {
        if (allowDefer && std::abs(deferredX) < DeferLimitColumns &&
            std::abs(deferredY) < DeferLimitRows && movementKeyPending()) {
            deferredX = static_cast<std::int16_t>(deferredX + dx);
            deferredY = static_cast<std::int16_t>(deferredY + dy);
            return;
        }
        drawIncrementally(w, h);
    }

    shownX = scrollX;
    shownY = scrollY;
    shownPage = this;
    dirty = 0;
}

void PageView::setWindow(Display& display) {
    const std::uint16_t columns = screenColumns;
    const std::uint16_t rows = screenRows;
    if (dirty & DirtyGeometry) {
        display.setWindowColumns(marginX, static_cast<std::uint16_t>(columns - 2 * marginX));
        if (!(dirty & DirtyCutOut)) {
            display.setWindowRows(marginY, static_cast<std::uint16_t>(rows - 2 * marginY));
        }
    }
    if (dirty & DirtyCutOut) {
        // The band holds its fraction of the screen's rows about the middle; for a
        // picture shorter than the screen, its two margins come off the band as well.
        const float fraction = cutOut >= 0.0f ? std::min(cutOut, 1.0f) : 0.0f;
        const long band = static_cast<long>(static_cast<float>(rows) * fraction);
        long bandRows = band - 2L * marginY;
        long top = (rows - band) / 2 + marginY;
        if (bandRows <= 0) {
            // Taking both margins off a band no higher than them would leave nothing to
            // see: the window becomes the rows that band and picture have in common.
            const long bandTop = (rows - band) / 2;
            top = std::max<long>(bandTop, marginY);
            bandRows = std::max(std::min<long>(bandTop + band, rows - marginY) - top, 0L);
        }
        display.setWindowRows(static_cast<std::uint16_t>(top),
                              static_cast<std::uint16_t>(bandRows));
    }
}

void PageView::drawIncrementally(std::uint16_t w, std::uint16_t h) {
    const int dx = shownX - scrollX;
    const int dy = shownY - scrollY;
    // With nothing moved there is nothing to uncover; moving by nothing would still
    // rewrite the start address, which waits for a retrace.
    if (dx != 0 || dy != 0) {
        movePicture(static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy));
        clearBesidePicture(w, h);
    }

    // The columns uncovered by the horizontal move, over the full height.
    const bool movedRight = shownX < scrollX;
    const auto stripColumns = static_cast<std::uint16_t>(std::abs(dx));
    const auto stripLeft = static_cast<std::uint16_t>(movedRight ? w - stripColumns : 0);
    drawRegion(stripLeft, 0, stripColumns, h, scrollX, scrollY, zoom);

    // The rows uncovered by the vertical move, without the columns just drawn: they lie
    // on the side away from the vertical strip.
    const auto rowStripLeft = static_cast<std::uint16_t>(movedRight ? 0 : stripColumns);
    const auto rowStripColumns = static_cast<std::uint16_t>(w - stripColumns);
    const bool movedDown = shownY < scrollY;
    const auto rowStripRows = static_cast<std::uint16_t>(std::abs(dy));
    const auto rowStripTop = static_cast<std::uint16_t>(movedDown ? h - rowStripRows : 0);
    drawRegion(rowStripLeft, rowStripTop, rowStripColumns, rowStripRows, scrollX, scrollY, zoom);

    deferredX = 0;
    deferredY = 0;
}

void PageView::clearBesidePicture(std::uint16_t w, std::uint16_t h) {
    // A picture with an odd number of free columns or rows is one cell narrower or
    // shorter than its window. A move carries stale memory, or the picture's own pixels
    // shifted from the line beside, into that column or row, and no strip covers it.
    Display* display = AppGlobals.display;
    const auto right = static_cast<std::uint16_t>(windowLeft + windowColumns);
    const auto bottom = static_cast<std::uint16_t>(windowTop + windowRows);
    if (w < windowColumns) {
        display->clearArea(static_cast<std::uint16_t>(windowLeft + w), windowTop, right, bottom);
    }
    if (h < windowRows) {
        display->clearArea(windowLeft, static_cast<std::uint16_t>(windowTop + h), right, bottom);
    }
}

void PageView::movePicture(std::int16_t dx, std::int16_t dy) {
    if (AppGlobals.display == nullptr) return;
    const int columns = std::abs(static_cast<int>(dx));
    const int rows = std::abs(static_cast<int>(dy));
    if (columns >= windowColumns || rows >= windowRows) return;
    AppGlobals.display->moveArea(static_cast<std::uint16_t>(std::max(-dx, 0)),
                                 static_cast<std::uint16_t>(std::max(-dy, 0)),
                                 static_cast<std::uint16_t>(std::max<int>(dx, 0)),
                                 static_cast<std::uint16_t>(std::max<int>(dy, 0)),
                                 static_cast<std::uint16_t>(windowColumns - columns),
                                 static_cast<std::uint16_t>(windowRows - rows));
}

bool PageView::drawingPutOff() const {
    return shownPage == this && dirty == 0 && (shownX != scrollX || shownY != scrollY);
}

void PageView::showImageRegion(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
    // The region is drawn where the view is now, so the screen must be there first.
    if (drawingPutOff()) refresh(false);
    const long columns = windowColumns;
    const long rows = windowRows;
    long left = static_cast<long>(x) * zoom - scrollX;
    long top = static_cast<long>(y) * zoom / 8 - scrollY;
    left = std::max(std::min(left, columns), 0L);
    top = std::max(std::min(top, rows), 0L);
    const long width = std::min(static_cast<long>(w) * zoom, columns - left);
    const long height8 = std::min((static_cast<long>(h) + 7) / 8 * zoom, rows - top);
    drawRegion(static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
               static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height8), scrollX,
               scrollY, zoom);
}

void PageView::invertRegion(int left, int top, int right, int bottom) {
    if (pixels == nullptr) return;
    imageChanged();
    const int width = width8 * 8;
    left = std::clamp(left, 0, width);
    right = std::clamp(right, 0, width);
    top = std::clamp(top, 0, static_cast<int>(height));
    bottom = std::clamp(bottom, 0, static_cast<int>(height));
    if (left >= right || top >= bottom) return;
    const std::size_t lineBytes = static_cast<std::size_t>(width8) * bitsPerPixel;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* line = pixels + static_cast<std::size_t>(y) * lineBytes;
        for (int x = left; x < right; ++x) {
            if (bitsPerPixel == 1) {
                line[x / 8] ^= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else if (bitsPerPixel == 4) {
                line[x / 2] ^= static_cast<std::uint8_t>(x % 2 ? 0x0F : 0xF0);
            }
        }
    }
    if (shownPage != this) return;
    // Whole bytes across and lines from a multiple of eight down, which the drawing
    // takes as whole cells.
    const int left8 = left / 8;
    const int right8 = (right + 7) / 8;
    const int top8 = top / 8 * 8;
    showImageRegion(static_cast<std::uint16_t>(left8), static_cast<std::uint16_t>(top8),
                    static_cast<std::uint16_t>(right8 - left8), static_cast<std::uint16_t>(bottom - top8));
}

void reapplyActiveColours() {
    if (activeColours == nullptr || AppGlobals.display == nullptr) return;
    AppGlobals.display->setColours(*activeColours);
}

}  // namespace kavin
