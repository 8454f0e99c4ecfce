// The camera's picture live, as the document: a page whose pixels are the camera's newest
// frame, in print by the adaptive threshold of pictures or in 16 greys, magnified, moved
// over, banded and coloured with the page keys like any page.
//
// A frame is turned into the page's pixels only where it is drawn: at a magnification of
// 20 the screen shows a four-hundredth of a frame of the screen's size, and the rest would
// be work thrown away at the next frame. Every drawing of the page goes through drawRegion, which first takes
// the part that it draws from the frame, so that a scroll shows the frame of the moment
// too. Keys that need a still picture (reading it aloud, the reading glide, the reflow,
// saving) are for the page that freezing makes of a frame; the reflow is not offered here.
#pragma once

#include <cstdint>

#include "document/acquired_page.h"
#include "picture/picture_file.h"

namespace kavin {

class CameraView : public AcquiredPageView {
public:
    enum class Shades { Print, Greys };

    // A view of frames `frameWidth` x `frameHeight` at `resolution` dots per centimetre, laid out by
    // the template (its band and the height of its lines) and shown in the user's
    // colours; not valid without the memory for its pixels.
    CameraView(int frameWidth, int frameHeight, std::uint16_t resolution, Shades shades,
               const DocumentTemplate& documentTemplate);

    Shades shades() const { return shades_; }
    // Shows the frames in print or in greys from now on, the view staying where it is.
    // False when memory is short (told); the shades stay as they were.
    bool setShades(Shades shades);

    // A new frame has been held: it is shown where the view is, when the view is on the
    // screen. The frame's grey must stay as it is until the next frame. A frame of
    // another size makes the view anew; false when memory is short for that (told).
    bool showFrame(const picture::Picture& frame);

    void drawRegion(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                    std::uint16_t originX, std::uint16_t originY, std::uint16_t zoom) override;

    // Makes the page's pixels of the whole frame now, as drawing makes them of a part.
    void takeWholeFrame();

private:
    // New pixels for frames of that size and those shades, the view keeping its place.
    bool makePixels(int frameWidth, int frameHeight, Shades shades);
    // The frame's pixels of 8-pixel columns left8 up to right8 and lines top up to bottom.
    void takeFrame(int left8, int right8, int top, int bottom);

    Shades shades_;
    std::uint16_t resolution_;
    int frameWidth_ = 0;
    picture::Picture frame_;
};

}  // namespace kavin
