// Reading the reflow: the view glides down through the reflowed lines by itself.
//
// The eye stays still and the lines come up to it, as fast as the sideways glide would
// carry the same print past: a reflowed line rises by its pitch in the time the glide
// takes to cross a line as wide as the window. The position is a real number of rows;
// whole rows are scrolled as the page view scrolls them (the start address moving by
// rows and the uncovered row drawn), the eighths between them by moving the start
// address by single scan lines, in the same write, so that every pass of the loop waits
// for one refresh of the display and shows one frame.
//
// The picture moved up by a few scan lines shows that many lines of the row below the
// window, so that row is drawn first; with a band, the lines that the move carries past
// the band's edges are blanked, so that the band stays where it is.
#include <algorithm>
#include <cmath>

#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/display.h"
#include "document/reading_mode.h"
#include "document/reflow_view.h"
#include "ui/key_input.h"
#include "ui/user_interface.h"

namespace kavin {

namespace {

constexpr std::uint32_t StartPauseTicks = 18;
constexpr int LinesPerRow = 8;
constexpr std::uint8_t SpaceCharacter = 0x20;

class ReflowGlide {
public:
    explicit ReflowGlide(ReflowView& view) : view_(view) {
        Settings* settings = AppGlobals.settings;
        speed_ = settings != nullptr ? &settings->readingSpeed : &ownSpeed_;
        const int pitch = view.layout().pitch;
        // A reflowed line is as wide as the screen less a cell at either side; the view
        // rises by its pitch while the sideways glide would cross it.
        const int columns = std::max(1, static_cast<int>(screenColumns) - 2);
        const float lineWidth = static_cast<float>(columns) * LinesPerRow / view.zoom;
        rowsPerColumn_ = static_cast<float>(pitch) / lineWidth;
    }

    void run(float start) {
        position_ = start;
        show(true);
        waitTicks(StartPauseTicks);
        const float last = static_cast<float>(view_.lastRow());
        for (;;) {
            position_ += std::max(*speed_ / 10.0f, 0.001f) * rowsPerColumn_;
            const std::uint16_t code = peekKey();
            if (code != 0 && !takeKey(code)) break;
            if (position_ >= last) {
                position_ = last;
                show(false);
                break;
            }
            show(false);
        }
    }

    float position() const { return position_; }

private:
    // Acts on a waiting key; false when it ends the reading.
    bool takeKey(std::uint16_t code) {
        waitKey();
        if ((code & 0xFF) == SpaceCharacter) {
            waitKey();  // the pause ends at the next key, whichever it is
            return true;
        }
        switch (code) {
            case key::Esc:
                return false;
            case key::Enter:
            case key::Down:
                jumpTo(nextLineRow(+1));
                return true;
            case key::Up:
                jumpTo(nextLineRow(-1));
                return true;
            case key::F1:
                if (AppGlobals.output != nullptr) {
                    AppGlobals.output->help(
                        "šipky - nahoru, dolů, zrychlení, zpomalení\nEnter - Nový řádek\nEsc - konec"_kam);
                }
                return true;
            case key::Left: {
                const float slower = *speed_ - ReadingSpeed::SlowerBy;
                changeSpeed(slower, slower > ReadingSpeed::SlowestExcluded);
                return true;
            }
            case key::Right: {
                const float faster = *speed_ + ReadingSpeed::FasterBy;
                changeSpeed(faster, faster <= ReadingSpeed::Fastest);
                return true;
            }
            default:
                return true;
        }
    }

    void changeSpeed(float speed, bool allowed) {
        if (allowed) {
            *speed_ = speed;
            return;
        }
        if (AppGlobals.output != nullptr) AppGlobals.output->beep();
    }

    // The row of the line after (or before) the one at the reader's place.
    long nextLineRow(int direction) const {
        const long row = static_cast<long>(position_);
        const std::size_t count = view_.layout().lines.size();
        if (direction > 0) {
            for (std::size_t i = 0; i < count; ++i) {
                if (view_.rowOfLine(i) > row) return view_.rowOfLine(i);
            }
            return view_.lastRow();
        }
        for (std::size_t i = count; i-- > 0;) {
            if (view_.rowOfLine(i) < row) return view_.rowOfLine(i);
        }
        return 0;
    }

    // A jump leaves rows that the fine steps blanked inside the window: all is drawn anew.
    void jumpTo(long row) {
        position_ = static_cast<float>(row);
        shownPage = nullptr;
    }

    // Draws the view at the position: whole rows by the page's refresh, the rest by the
    // line offset, with the row below the window drawn and the band's edges kept.
    void show(bool first) {
        Display* display = AppGlobals.display;
        const long row = static_cast<long>(position_);
        const auto lines = static_cast<std::uint16_t>(
            std::clamp(static_cast<int>((position_ - static_cast<float>(row)) * LinesPerRow), 0, LinesPerRow - 1));
        if (first) shownPage = nullptr;
        view_.showRow(row);
        if (display != nullptr) display->setLineOffset(lines);
        view_.refresh(false);
        if (display == nullptr) return;
        display->presentLineOffset();
        const std::uint16_t width = std::min<std::uint16_t>(static_cast<std::uint16_t>(view_.zoom * view_.width8), windowColumns);
        view_.drawRegion(0, windowRows, width, 1, view_.scrollX, view_.scrollY, view_.zoom);
        const auto left = windowLeft;
        const auto right = static_cast<std::uint16_t>(windowLeft + windowColumns);
        if (windowTop > 0 && lines > 0) {
            display->clearLines(left, right, static_cast<std::uint16_t>(LinesPerRow * windowTop),
                                static_cast<std::uint16_t>(LinesPerRow * windowTop + lines));
        }
        const int below = windowTop + windowRows;
        if (below < screenRows) {
            display->clearLines(left, right, static_cast<std::uint16_t>(LinesPerRow * below + lines),
                                static_cast<std::uint16_t>(LinesPerRow * (below + 1)));
            // The screen's last lines now show the first ones of the memory after it.
            display->clearLines(0, screenColumns, static_cast<std::uint16_t>(LinesPerRow * screenRows),
                                static_cast<std::uint16_t>(LinesPerRow * screenRows + lines));
        }
    }

    ReflowView& view_;
    float ownSpeed_ = ReadingSpeed::Default;
    float* speed_ = nullptr;
    float rowsPerColumn_ = 0.0f;
    float position_ = 0.0f;
};

}  // namespace

void ReflowView::glide(bool fromStart) {
    tellReadingNotice("čtení"_kam);
    waitTicks(ReadingNoticeTicks);
    ReflowGlide glide(*this);
    glide.run(fromStart ? 0.0f : static_cast<float>(viewRow()));
    tellReadingNotice("Konec\nčtení"_kam);
    waitTicks(ReadingNoticeTicks);
    // The view stays at the row the position rounds to, in whole rows again.
    if (AppGlobals.display != nullptr) AppGlobals.display->setLineOffset(0);
    shownPage = nullptr;
    moveTo(std::lround(glide.position()));
}

}  // namespace kavin
