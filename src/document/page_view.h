// One page image and the way it is being looked at: how far it is magnified, which part
// of it is on the screen, in which colours, whether a one-line band cuts it, and where
// its text lies for the reading glide. Documents are pages, and so is every message,
// prompt and menu drawn on the screen.
//
// Redrawing is kept small: a page that merely scrolled shifts the picture already on the
// screen and paints what came into view, and it can wait with that while the user is
// still holding a movement key.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/report.h"
#include "config/settings.h"

namespace kavin {

inline constexpr std::uint16_t MaxZoom = 20;

inline constexpr std::uint16_t DirtyGeometry = 1;
inline constexpr std::uint16_t DirtyCutOut = 2;
inline constexpr std::uint16_t DirtyColours = 8;
inline constexpr std::uint16_t DirtyAll = 15;

class ReflowView;

class PageView : public CheckedObject {
public:
    // Takes ownership of `pixels`, a far-heap block of height lines of width8 x
    // bitsPerPixel bytes.
    PageView(std::uint8_t* pixels, std::uint16_t width8, std::uint16_t height, std::uint16_t zoom,
             std::uint16_t bitsPerPixel);
    ~PageView() override;
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    virtual void drawRegion(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                            std::uint16_t originX, std::uint16_t originY, std::uint16_t zoom);

    void init(std::uint8_t* pixels, std::uint16_t width8, std::uint16_t height,
              std::uint16_t bitsPerPixel);
    void replacePixels(std::uint8_t* pixels, std::uint16_t width8, std::uint16_t height,
                       std::uint16_t bitsPerPixel);
    void setZoom(std::uint16_t z);
    void setCutOut(float fraction);
    void refresh(bool allowDefer);
    void movePicture(std::int16_t dx, std::int16_t dy);
    void showImageRegion(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h);
    // Whether the screen still shows this page where it was before its last move, the
    // drawing having been put off while a movement key waited. Whoever takes that key
    // and moves nothing with it must refresh the page.
    bool drawingPutOff() const;

    // The viewer's keys and menu choices (viewer_commands.cpp): true when `code` was one.
    bool handleCommand(std::uint16_t code);
    // The automatic glide along the text lines (reading_mode.cpp).
    void readingMode(bool fromStart, bool embedded);
    void nextLine();

    // Inverts the image's pixels in the rectangle (pixel columns left up to right, lines
    // top up to bottom, cut to the image) and draws them again when the page is on the
    // screen; doing it twice gives the picture back.
    void invertRegion(int left, int top, int right, int bottom);

    // The reflow (reflow_view.cpp): the page's own words wrapped to the screen. While it
    // is on, the page hands every key and every refresh to its reflowed view. Turning it
    // on or off keeps the reader's place; false when it could not be made.
    bool setReflow(bool on);
    ReflowView* reflowView() const { return reflow_.get(); }

    std::uint8_t* pixels = nullptr;
    std::uint16_t width8 = 0;
    std::uint16_t height = 0;
    std::uint16_t bitsPerPixel = 1;
    std::uint16_t shownX = 0;
    std::uint16_t shownY = 0;
    std::uint16_t zoom = 1;
    std::uint16_t maxScrollX = 0;
    std::uint16_t maxScrollY = 0;
    std::int16_t deferredX = 0;
    std::int16_t deferredY = 0;
    std::uint16_t scrollX = 0;
    std::uint16_t scrollY = 0;
    std::uint16_t dirty = DirtyAll;
    ColourScheme colours;
    std::uint16_t textLeft = 0;
    std::uint16_t textTop = 0;
    std::uint16_t textRight = 0;
    std::uint16_t textBottom = 0;
    std::uint16_t lineHeight = 0;
    float cutOut = 1.0f;
    std::uint16_t marginX = 0;
    std::uint16_t marginY = 0;
    float readY = 0;
    float readX = 0;
    // Tells the pictures of `pixels` apart: a new one for every new image and every
    // change drawn into it, never the same for two, so that what a display keeps from
    // drawing a picture (the outline it smooths) is known to be of this one.
    std::uint32_t imageStamp = 0;
    // Whoever draws into `pixels` says so here.
    void imageChanged();

private:
    // The reflow's keys: none when the page's own handling follows.
    std::optional<bool> reflowCommand(std::uint16_t code);

    std::unique_ptr<ReflowView> reflow_;

    // Sets the display's window for the geometry and the cut-out band that changed.
    void setWindow(Display& display);
    // Moves the picture on the screen and draws the strips that the move uncovered, for
    // a shown picture of w x h cells.
    void drawIncrementally(std::uint16_t w, std::uint16_t h);
    // Clears the cells of the window that a picture of w x h cells leaves empty.
    void clearBesidePicture(std::uint16_t w, std::uint16_t h);
};

// The scheme that the interactive colour adjustment works on.
extern ColourScheme* activeColours;
// Hands the scheme of activeColours to the display; adjustLevel calls it after every
// change (through a LevelCallback that ignores the value).
void reapplyActiveColours();

}  // namespace kavin
