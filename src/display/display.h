// The abstract screen and the one set of screen and window geometry that the whole
// program reads.
//
// Positions and sizes are counted in cells of 8 x 8 pixels. Pages are drawn into a
// window, the whole screen or a centred part of it; outside the window the screen stays
// in colour 0.
#pragma once

#include <cstdint>
#include <functional>

#include "app/report.h"
#include "config/settings.h"

namespace kavin {

class PageView;

using LevelCallback = void (*)(float value);

// The display state: one set for the program, changed only through the operations below.
extern PageView* shownPage;
extern std::uint16_t screenColumns;
extern std::uint16_t screenRows;
extern std::uint16_t windowColumns;
extern std::uint16_t windowRows;
extern bool narrowWindow;
extern bool shortWindow;
extern std::uint16_t windowLeft;
extern std::uint16_t windowTop;

class Display : public CheckedObject {
public:
    Display(std::uint16_t columns, std::uint16_t rows);
    ~Display() override = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Draws window cells (x, y) .. (x + width, y + height) from `page` magnified `zoom`
    // times, the window's corner showing magnified cell (originX, originY). The base only
    // records the page as shown.
    virtual void drawPage(PageView* page, std::uint16_t zoom, std::uint16_t originX,
                          std::uint16_t originY, std::uint16_t x, std::uint16_t y,
                          std::uint16_t width, std::uint16_t height);
    virtual void moveArea(std::uint16_t srcX, std::uint16_t srcY, std::uint16_t dstX,
                          std::uint16_t dstY, std::uint16_t width, std::uint16_t height) = 0;
    virtual float adjustLevel(float& value, LevelCallback onChange, float step) = 0;
    virtual void setColours(ColourScheme scheme) = 0;
    // `offset` bytes after the screen's top-left corner: pixel line x screenColumns +
    // column, which on a large screen passes 16 bits.
    virtual void putBytes(std::uint32_t offset, const std::uint8_t* data, std::uint16_t length) = 0;
    // Fills cells x1..x2-1, y1..y2-1 with colour 0. The base only forgets the shown page.
    virtual void clearArea(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2);
    virtual void leaveGraphics() = 0;
    virtual void enterGraphics() = 0;
    virtual float pixelSize() = 0;
    // Moves the whole picture left by `pixels`, 0 to 7, for a glide finer than a column,
    // and waits for the display's refresh like a move. The next move or drawing puts the
    // picture back in place. A display that cannot do this shows whole columns only.
    virtual void setPanning(std::uint16_t pixels);
    // How the magnified pages drawn from now on show their edges. A display that cannot
    // smooth them draws them in blocks.
    void setSmoothing(Smoothing smoothing) { smoothing_ = smoothing; }
    Smoothing smoothing() const { return smoothing_; }
    // Shows the picture `lines` scan lines (0 to 7) higher than its rows, for a glide
    // down finer than a row. It takes effect with the next move, which writes the start
    // of the screen once for both, or else with presentLineOffset; drawing keeps it, and
    // clearing the screen takes it away (or shows it, when it is still to be shown). A
    // display that cannot do this shows whole rows only.
    virtual void setLineOffset(std::uint16_t lines);
    // Shows the line offset set last, waiting for the display's refresh like a move,
    // unless a move has already shown it.
    virtual void presentLineOffset();
    // Fills pixel lines top up to bottom of columns left up to right with colour 0, lines
    // counted from the top of the screen's rows as drawing counts them; the rows of the
    // screen and the one below it can be reached. The screen keeps its page.
    virtual void clearLines(std::uint16_t left, std::uint16_t right, std::uint16_t top, std::uint16_t bottom);

    void setWindowColumns(std::uint16_t left, std::uint16_t columns);
    void setWindowRows(std::uint16_t top, std::uint16_t rows);

protected:
    Smoothing smoothing_ = Smoothing::Off;

    // The keys of adjustLevel, shared by every display: `clearBar` runs at entry and
    // `drawChange(shown, value)` whenever the bar must go from `shown` to `value`.
    float runLevelAdjustment(float& value, LevelCallback onChange, float step,
                             const std::function<void()>& clearBar,
                             const std::function<void(float shown, float value)>& drawChange);
};

}  // namespace kavin
