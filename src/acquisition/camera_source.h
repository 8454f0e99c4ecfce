// The document camera: the driver of the camera card, and the source that freezes the
// camera's picture into a page.
//
// The card holds one frame at a time in its frame memory, the newest at the moment the
// driver asks it to hold one. While the live view is on, the main loop looks at the
// card's status between keys; each frame that came is held and drawn, and between two
// frames the program waits as it does for a key. Freezing makes the held frame a page of
// the history, laid out as a picture's page is.
#pragma once

#include <cstdint>

#include "acquisition/image_source.h"
#include "acquisition/picture_source.h"
#include "picture/picture_file.h"
#include "picture/threshold.h"

namespace kavin {

class CameraSource : public ImageSource {
public:
    // Pictures are taken to be as fine as pictures from files: a page's resolution.
    static constexpr std::uint16_t FrameResolution = 78;

    CameraSource();
    // Switches the camera off.
    ~CameraSource() override;

    // Whether a camera card answers at its ports.
    static bool cardFitted();

    // Starts the camera; false when it gives no pictures.
    bool switchOn();
    void switchOff();
    bool isOn() const { return on_; }

    // What the card has to tell since the last look.
    enum class News { None, Frame, Failed };
    News news();
    // Holds the newest frame; `frame` then shows its grey until the next hold, spread
    // from the frame's own print to its own paper, so that a camera's grey paper and
    // dark grey print are shown and thresholded as white and black. False when the card
    // had none.
    bool holdFrame(picture::Picture& frame);
    // The frame held last, or one of no size.
    const picture::Picture& heldFrame() const { return held_; }
    // The card's number of the frame held last (it wraps round at 65536).
    std::uint16_t heldNumber() const { return heldNumber_; }

    std::uint16_t resolution() override;
    // The size of the frame held last: its lines and its width in 8-pixel units.
    std::uint16_t lineCount() override;
    std::uint16_t lineWidth() override;
    // The frame held last, as a page laid out for the template as a picture's page is
    // (turned level when its print lies askew), in greys when `greys` was set, else in
    // print; none when there is no frame or memory is short (told).
    PageView* acquire(DocumentTemplate documentTemplate) override;

    // Whether acquire makes pages of 16 greys rather than of print.
    bool greys = false;

private:
    bool on_ = false;
    picture::Picture held_;
    // The held frame's grey spread over all greys, and how.
    FarBlock spread_;
    std::size_t spreadBytes_ = 0;
    picture::GreyRange range_;
    std::uint16_t heldNumber_ = 0;
};

}  // namespace kavin
