/*
 * Keeps the screen and window geometry in globals shared by the whole program, and supplies the
 * device-independent half of a display. Constructing a display resets that state to a full-screen
 * window with no page. Derived displays do the real drawing and pass their bar-drawing callbacks
 * to the shared key loop.
 */
#include "display/display.h"

#include "ui/key_input.h"
#include "ui/user_interface.h"

namespace kavin {

PageView* shownPage = nullptr;
std::uint16_t screenColumns = 0;
std::uint16_t screenRows = 0;
std::uint16_t windowColumns = 0;
std::uint16_t windowRows = 0;
bool narrowWindow = false;
bool shortWindow = false;
std::uint16_t windowLeft = 0;
std::uint16_t windowTop = 0;

Display::Display(std::uint16_t columns, std::uint16_t rows) {
    screenColumns = windowColumns = columns;
    screenRows = windowRows = rows;
    shownPage = nullptr;
    narrowWindow = shortWindow = false;
    windowLeft = windowTop = 0;
}

void Display::drawPage(PageView* page, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                       std::uint16_t, std::uint16_t, std::uint16_t) {
    shownPage = page;
}

void Display::clearArea(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
    shownPage = nullptr;
}

void Display::setPanning(std::uint16_t) {}

void Display::setLineOffset(std::uint16_t) {}

void Display::presentLineOffset() {}

void Display::clearLines(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {}

void Display::setWindowColumns(std::uint16_t left, std::uint16_t columns) {
    narrowWindow = screenColumns != columns;
    windowLeft = left;
    windowColumns = columns;
}

void Display::setWindowRows(std::uint16_t top, std::uint16_t rows) {
    shortWindow = screenRows != rows;
    windowTop = top;
    // The end coordinates are exclusive: with 60 screen rows, top 10 and rows 40, this clears rows
    // 0 to 9 and the next call rows 50 to 59. Either call also makes the base forget the shown
    // page.
    if (top > 0) clearArea(0, 0, screenColumns, top);
    if (static_cast<unsigned>(top) + rows < screenRows) {
        clearArea(0, static_cast<std::uint16_t>(top + rows), screenColumns, screenRows);
    }
    windowRows = rows;
}

float Display::runLevelAdjustment(float& value, LevelCallback onChange, float step,
                                  const std::function<void()>& clearBar,
                                  const std::function<void(float, float)>& drawChange) {
    // Kept before clamping, so Esc hands back exactly what the caller passed in.
    const float entryValue = value;
    float shown = 0.0f;
    clearBar();
    for (;;) {
        // Not a number (a damaged document's colour) counts as the bottom of the bar.
        if (!(value >= 0.0f)) value = 0.0f;
        if (value > 1.0f) value = 1.0f;
        // Clamping comes first, so Right at 1.0 with a step of 0.1 gives 1.1, falls back to 1.0
        // and triggers neither redraw nor callback. An entry value of 0 is likewise not announced.
        if (value != shown) {
            drawChange(shown, value);
            if (onChange) onChange(value);
            shown = value;
        }
        // An unknown key beeps and waits again here; a handled one leaves for the outer loop to be
        // clamped and shown.
        for (bool again = true; again;) {
            again = false;
            switch (waitKey()) {
                case key::Home: value = 0.0f; break;
                case key::End: value = 1.0f; break;
                case key::Left: value -= step; break;
                case key::Right: value += step; break;
                case key::CtrlEnter: value = entryValue; break;
                case key::Enter: return value;
                case key::Esc:
                    value = entryValue;
                    if (onChange) onChange(value);
                    return value;
                default:
                    if (AppGlobals.output) AppGlobals.output->beep();
                    again = true;
                    break;
            }
        }
    }
}

}  // namespace kavin
