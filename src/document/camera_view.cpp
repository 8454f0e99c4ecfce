// The live view of the camera.
//
// Print is thresholded from a part of the frame widened by the threshold's reach on every
// side (across by whole bytes, so that the bits fall in place), which gives that part
// exactly the bits that the whole frame would. What the widening writes around the part
// is of no account: it is taken again before it is drawn.
#include "document/camera_view.h"

#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "pc/memory_calls.h"
#include "picture/threshold.h"

namespace kavin {

namespace {

std::uint16_t bitsFor(CameraView::Shades shades) { return shades == CameraView::Shades::Greys ? 4 : 1; }

std::uint16_t width8For(int width) { return static_cast<std::uint16_t>((width + 7) / 8); }

// A block of paper for frames of that size.
std::uint8_t* paperBlock(int width, int height, CameraView::Shades shades) {
    const std::size_t bytes = static_cast<std::size_t>(width8For(width)) * bitsFor(shades) *
                              static_cast<std::size_t>(height);
    auto* block = static_cast<std::uint8_t*>(pc::farAlloc(bytes));
    if (block != nullptr) std::memset(block, 0, bytes);
    return block;
}

// A frame is what the user framed, not a strip of a scan to be cut to a page.
DocumentTemplate uncut(DocumentTemplate documentTemplate) {
    documentTemplate.cropX = 0;
    documentTemplate.cropY = 0;
    return documentTemplate;
}

}  // namespace

CameraView::CameraView(int frameWidth, int frameHeight, std::uint16_t resolution, Shades shades,
                       const DocumentTemplate& documentTemplate)
    : AcquiredPageView(paperBlock(frameWidth, frameHeight, shades), width8For(frameWidth),
                       static_cast<std::uint16_t>(frameHeight),
                       resolution, bitsFor(shades), uncut(documentTemplate)),
      shades_(shades),
      resolution_(resolution),
      frameWidth_(frameWidth) {
    if (pixels == nullptr) {
        valid = false;
        return;
    }
    setZoom(1);
}

bool CameraView::makePixels(int frameWidth, int frameHeight, Shades shades) {
    std::uint8_t* block = paperBlock(frameWidth, frameHeight, shades);
    if (block == nullptr) {
        reportError("%s", outOfMemoryText);
        return false;
    }
    // New pixels put the view back to its start; it is put where it was.
    const std::uint16_t keptZoom = zoom;
    const std::uint16_t keptX = scrollX;
    const std::uint16_t keptY = scrollY;
    const float keptCutOut = cutOut;
    replacePixels(block, width8For(frameWidth), static_cast<std::uint16_t>(frameHeight), bitsFor(shades));
    shades_ = shades;
    frameWidth_ = frameWidth;
    textRight = width8;
    textBottom = height;
    setZoom(keptZoom);
    scrollX = std::min(keptX, maxScrollX);
    scrollY = std::min(keptY, maxScrollY);
    if (keptCutOut < 1.0f) setCutOut(keptCutOut);
    return true;
}

bool CameraView::setShades(Shades shades) {
    if (shades == shades_) return true;
    return makePixels(frameWidth_, height, shades);
}

bool CameraView::showFrame(const picture::Picture& frame) {
    if (frame.width != frameWidth_ || frame.height != height) {
        if (!makePixels(frame.width, frame.height, shades_)) return false;
    }
    frame_ = frame;
    if (shownPage != this || reflowView() != nullptr) return true;
    if (dirty != 0) {
        refresh(false);
        return true;
    }
    // A move that was put off while a key waited is overtaken: the whole window is drawn
    // where the view is now.
    shownX = scrollX;
    shownY = scrollY;
    deferredX = 0;
    deferredY = 0;
    const long shownWidth = std::min<long>(static_cast<long>(zoom) * width8, windowColumns);
    const long shownHeight = std::min<long>(static_cast<long>(height / 8) * zoom, windowRows);
    drawRegion(0, 0, static_cast<std::uint16_t>(shownWidth), static_cast<std::uint16_t>(shownHeight), scrollX,
               scrollY, zoom);
    return true;
}

void CameraView::drawRegion(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                            std::uint16_t originX, std::uint16_t originY, std::uint16_t drawZoom) {
    if (w == 0 || h == 0 || drawZoom == 0) return;
    // The magnified cells drawn, and the page's columns and lines behind them.
    const long firstColumn = static_cast<long>(originX) + x;
    const long firstRow = static_cast<long>(originY) + y;
    const long left8 = firstColumn / drawZoom;
    const long right8 = (firstColumn + w + drawZoom - 1) / drawZoom;
    const long top = firstRow * 8 / drawZoom;
    const long bottom = ((firstRow + h) * 8 + drawZoom - 1) / drawZoom;
    takeFrame(static_cast<int>(std::min<long>(left8, width8)), static_cast<int>(std::min<long>(right8, width8)),
              static_cast<int>(std::min<long>(top, height)), static_cast<int>(std::min<long>(bottom, height)));
    PageView::drawRegion(x, y, w, h, originX, originY, drawZoom);
}

void CameraView::takeWholeFrame() { takeFrame(0, width8, 0, height); }

void CameraView::takeFrame(int left8, int right8, int top, int bottom) {
    if (frame_.pixels == nullptr || pixels == nullptr || left8 >= right8 || top >= bottom) return;
    const int frameRight = std::min(right8 * 8, frame_.width);
    if (shades_ == Shades::Greys) {
        picture::Picture part = frame_;
        part.pixels = frame_.row(top) + static_cast<std::size_t>(left8) * 8;
        part.width = frameRight - left8 * 8;
        part.height = bottom - top;
        const std::size_t stride = static_cast<std::size_t>(width8) * 4;
        picture::writeGreyLevels(part, pixels + static_cast<std::size_t>(top) * stride + static_cast<std::size_t>(left8) * 4,
                                 stride);
        return;
    }
    const int reach = picture::thresholdReach(resolution_);
    const int reachBytes = (reach + 7) / 8;
    const int firstByte = std::max(left8 - reachBytes, 0);
    const int firstLine = std::max(top - reach, 0);
    const int lastLine = std::min(bottom + reach, static_cast<int>(height));
    picture::Picture part = frame_;
    part.pixels = frame_.row(firstLine) + static_cast<std::size_t>(firstByte) * 8;
    part.width = std::min(frameRight + reach, frame_.width) - firstByte * 8;
    part.height = lastLine - firstLine;
    picture::writeBlackAndWhite(part, resolution_,
                                pixels + static_cast<std::size_t>(firstLine) * width8 + static_cast<std::size_t>(firstByte),
                                width8);
}

}  // namespace kavin
