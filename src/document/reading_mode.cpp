// The reading mode: the page glides by itself along the lines of its text area, as the
// eye moves along print, pauses at the end of a line and goes on from the start of the
// next one, down to the bottom of the page.
//
// Every pass of the loop advances the reading position a fixed step, draws the page
// there and looks at the keyboard, so the speed is a distance per frame: the display
// waits for its refresh once a pass. The position is kept as reals in readX and readY;
// the glide shows readX to the nearest pixel, the start address holding the whole
// columns and the display's pixel panning the rest, so that the text slides instead of
// jumping by 8 pixels. When the reading ends the page is left at the whole column that
// the position rounds to, with the panning back at 0.
//
// Time is counted in BIOS timer ticks; waiting reads the tick count, and a program
// that does nothing but read it is idle, so the PC lets the host sleep meanwhile. For
// the same reason a pass looks at the keyboard only once. The page may put off its
// drawing while a movement key waits, which it finds by looking itself; it is let do so
// only after the pass took a key, as a look straight after the pass's own, with nothing
// done in between, would tell the PC that the program waits, and the host would sleep.
//
// With a voice that reads the page (page_voice.h) each line is said as the glide comes to
// it, the glide sets the line it has stepped to where the eye expects it, and at the end
// of a line it waits for the voice to finish before it steps down, so that eye and voice
// stay together; the keys work during that wait as they do while gliding. Space pauses
// the voice with the glide and the key that ends the pause has it go on at its word, Up and
// Down go by the voice's lines of text instead of a fixed step, a change of speed lets the
// voice go on with its line, and a key the glide does not know may be the voice's. The voice also
// knows where the print begins, so that a reading from the start need not glide over the
// paper above it, as it would from the corner of a text area that is the whole sheet.
#include "document/reading_mode.h"

#include <algorithm>
#include <cstdint>

#include "app/report.h"
#include "codepage/kamenicky.h"
#include "display/display.h"
#include "document/page_view.h"
#include "document/page_voice.h"
#include "pc/bios_calls.h"
#include "ui/key_input.h"
#include "ui/user_interface.h"

namespace kavin {

namespace {

constexpr std::uint32_t LinePauseTicks = 18;
constexpr float SmallestStep = 0.001f;

// A new line starts this share of the text area's magnified distance from the edge.
constexpr float LineStartShare = 0.7f;
constexpr int PixelsPerColumn = 8;
constexpr std::uint8_t SpaceCharacter = 0x20;

// A reading position as a scroll position may hold it: 0 to `limit`, and 0 for no number.
float withinRange(float position, std::uint16_t limit) {
    if (!(position > 0.0f)) return 0.0f;
    return std::min(position, static_cast<float>(limit));
}

// A reading from the start begins on the first line of print, where the voice knows it.
// The lines may still be being recognised: the reading waits for them, the notice
// staying on the screen, until a key comes, which the glide then acts on.
void moveToFirstLine(PageView& page) {
    PageVoice* voice = AppGlobals.pageVoice;
    if (voice == nullptr) return;
    float start = voice->textStart(page);
    while (start == PageVoice::TextStartPending && peekKey() == 0) start = voice->textStart(page);
    if (start < 0.0f) return;
    page.scrollY = static_cast<std::uint16_t>(withinRange(start, page.maxScrollY) + 0.5f);
}

// One run of the reading mode over a page.
class Glide {
public:
    Glide(PageView& page, bool embedded)
        : page_(page), embedded_(embedded), voice_(embedded ? nullptr : AppGlobals.pageVoice) {
        Settings* settings = AppGlobals.settings;
        // The user's changes of speed stay in the settings, to be saved with them.
        speed_ = settings != nullptr ? &settings->readingSpeed : &ownSpeed_;
        stepY_ = settings != nullptr ? settings->stepY : 2;
        step_ = *speed_ / 10.0f;
    }

    void run(bool fromStart) {
        page_.readY = static_cast<float>(page_.scrollY);
        page_.readX = static_cast<float>(page_.scrollX);
        lineStart_ = fromStart;
        endColumn_ = page_.scrollX;
        page_.refresh(false);
        enterLine(PageVoice::LineEntry::Start);
        for (;;) {
            if (lineStart_) {
                waitTicks(LinePauseTicks);
                lineStart_ = false;
            }
            page_.readX += step_ > SmallestStep ? step_ : SmallestStep;
            if (page_.readX >= static_cast<float>(lineEnd())) {
                const Wait wait = waitForVoice();
                if (wait == Wait::Ended) break;
                if (wait == Wait::Finished) {
                    waitTicks(LinePauseTicks);
                    page_.nextLine();
                    lineStart_ = true;
                    enterLine(PageVoice::LineEntry::Next);
                }
            }
            const std::uint16_t code = peekKey();
            if (code != 0 && !takeKey(code)) break;
            if (page_.readY > static_cast<float>(page_.maxScrollY)) {
                ranOffPage_ = true;
                break;
            }
            show(code != 0);
        }
    }

    // The reading came to the bottom of the page, not to a key.
    bool ranOffPage() const { return ranOffPage_; }

    // The reading ended on a key that stays for the caller.
    bool keyLeft() const { return keyLeft_; }

    // The whole column at which the page is left: readX rounded as the last pass drew it.
    std::uint16_t endColumn() const { return endColumn_; }

private:
    enum class Wait { Finished, Stepped, Ended };

    // Tells the voice that the glide is on a new line; it may set the line in place. A
    // position past the end of the scroll range stays there, so that the reading ends.
    void enterLine(PageVoice::LineEntry entry) {
        if (voice_ == nullptr) return;
        const float placed = voice_->lineEntered(page_, page_.readY, entry);
        if (placed >= 0.0f) page_.readY = placed;
    }

    // At the end of a line, until the voice has said it: the keys still act, and a step
    // to the next line (Enter) or the end of the reading ends the wait.
    Wait waitForVoice() {
        if (voice_ == nullptr) return Wait::Finished;
        while (voice_->lineSpeaking(page_)) {
            const std::uint16_t code = peekKey();
            const bool stepping = code == key::Enter;
            if (code != 0 && !takeKey(code)) return Wait::Ended;
            if (stepping) return Wait::Stepped;
            // Drawn again, for the mark and the panning; the display's refresh paces this.
            show(code != 0);
        }
        return Wait::Finished;
    }

    // Where a line ends: when the text area's right edge, magnified, has come to the right
    // edge of the window, and at the end of the scroll range at the latest. The distance
    // from the text's edge to the image's is magnified like the rest of the picture;
    // taken unmagnified, the glide would run on into the next columns of a newspaper
    // page at every zoom above 1. Formed wide and signed: the image beside the text may
    // be wider than the scroll range, and the position must then not wrap round to one
    // that the glide never reaches.
    long lineEnd() const {
        const long besideText = static_cast<long>(page_.width8) - page_.textRight;
        const long end = static_cast<long>(page_.maxScrollX) - besideText * page_.zoom;
        return std::min<long>(end, page_.maxScrollX);
    }

    // Acts on a waiting key; false when it ends the reading.
    bool takeKey(std::uint16_t code) {
        // A key is taken before it is acted on, so that the help, which waits for a key
        // of its own, does not find it still waiting.
        if ((code & 0xFF) == SpaceCharacter) {
            waitKey();
            // The voice pauses with the glide, at its word, and goes on from there.
            if (voice_ != nullptr) voice_->pauseVoice(page_);
            waitKey();  // the pause ends at the next key, whichever it is
            if (voice_ != nullptr) voice_->resumeVoice(page_);
            return true;
        }
        switch (code) {
            case key::Esc:
                waitKey();
                return false;
            case key::Enter:
                waitKey();
                page_.nextLine();
                lineStart_ = true;
                enterLine(PageVoice::LineEntry::Next);
                return true;
            case key::F1:
                waitKey();
                if (AppGlobals.output != nullptr) {
                    AppGlobals.output->help(
                        "šipky - nahoru, dolů, zrychlení, zpomalení\nEnter - Nový řádek\nEsc - konec"_kam);
                }
                return true;
            case key::Up:
                waitKey();
                if (stepByVoice(-1)) return true;
                page_.readY = std::max(page_.readY - static_cast<float>(stepY_), 0.0f);
                enterLine(PageVoice::LineEntry::Moved);
                return true;
            case key::Down:
                waitKey();
                if (stepByVoice(+1)) return true;
                page_.readY = std::min(page_.readY + static_cast<float>(stepY_),
                                       static_cast<float>(page_.maxScrollY));
                enterLine(PageVoice::LineEntry::Moved);
                return true;
            case key::Left: {
                waitKey();
                const float slower = *speed_ - ReadingSpeed::SlowerBy;
                changeSpeed(slower, slower > ReadingSpeed::SlowestExcluded);
                return true;
            }
            case key::Right: {
                waitKey();
                const float faster = *speed_ + ReadingSpeed::FasterBy;
                changeSpeed(faster, faster <= ReadingSpeed::Fastest);
                return true;
            }
            default:
                // On behalf of a message, a key that reading does not know is the
                // caller's: it ends the reading and stays for it.
                if (embedded_) {
                    keyLeft_ = true;
                    return false;
                }
                waitKey();
                // The voice has keys of its own: the line again, a word spelled.
                if (voice_ != nullptr) voice_->takeKey(page_, code);
                return true;
        }
    }

    // With a voice that knows the page's lines, Up and Down go to the line before or
    // after the one it says, which it says from its start while the glide starts there.
    bool stepByVoice(int direction) {
        if (voice_ == nullptr) return false;
        const float placed = voice_->stepLine(page_, direction);
        if (placed < 0.0f) return false;
        page_.readY = placed;
        page_.readX = static_cast<float>(page_.textLeft) * LineStartShare * static_cast<float>(page_.zoom);
        lineStart_ = true;
        return true;
    }

    // A speed beyond its limit is refused with a beep and the speed stays. The voice that
    // the key cut off goes on with its line.
    void changeSpeed(float speed, bool allowed) {
        if (voice_ != nullptr) {
            voice_->pauseVoice(page_);
            voice_->resumeVoice(page_);
        }
        if (allowed) {
            *speed_ = speed;
            step_ = speed / 10.0f;
            return;
        }
        if (AppGlobals.output != nullptr) AppGlobals.output->beep();
    }

    // Draws the page at the reading position, to the pixel.
    void show(bool keyTaken) {
        const float x = withinRange(page_.readX, page_.maxScrollX);
        endColumn_ = static_cast<std::uint16_t>(x + 0.5f);
        const long pixel = std::min(static_cast<long>(x * PixelsPerColumn + 0.5f),
                                    static_cast<long>(page_.maxScrollX) * PixelsPerColumn);
        page_.scrollX = static_cast<std::uint16_t>(pixel / PixelsPerColumn);
        page_.scrollY = static_cast<std::uint16_t>(withinRange(page_.readY, page_.maxScrollY) + 0.5f);
        page_.refresh(keyTaken);
        // While a movement key waits the page may put off its drawing; the panning then
        // waits too, as it belongs to the columns not yet drawn.
        const bool drawn = shownPage == &page_ && page_.shownX == page_.scrollX &&
                           page_.shownY == page_.scrollY;
        // The mark is drawn in the same retrace as the move, before the panning.
        if (drawn && voice_ != nullptr) voice_->followSpeech(page_);
        if (drawn && AppGlobals.display != nullptr) {
            AppGlobals.display->setPanning(static_cast<std::uint16_t>(pixel % PixelsPerColumn));
        }
    }

    PageView& page_;
    bool embedded_;
    PageVoice* voice_;
    float ownSpeed_ = ReadingSpeed::Default;
    float* speed_;
    std::int16_t stepY_;
    float step_;
    bool lineStart_ = false;
    bool keyLeft_ = false;
    bool ranOffPage_ = false;
    std::uint16_t endColumn_ = 0;
};

}  // namespace

void tellReadingNotice(const char* text) {
    UserInterface* output = AppGlobals.output;
    if (output == nullptr) return;
    output->control(0).append(text).control(1);
}

void waitTicks(std::uint32_t ticks) {
    const std::uint32_t start = pc::biosTickCount();
    while (pc::biosTickCount() - start < ticks) {
    }
}

void PageView::readingMode(bool fromStart, bool embedded) {
    if (fromStart) {
        // The text area's corner, magnified: its left edge is in 8-pixel units like the
        // screen's columns, its top in image lines, eight of which make a screen row.
        scrollX = static_cast<std::uint16_t>(
            std::min(static_cast<long>(textLeft) * zoom, static_cast<long>(maxScrollX)));
        scrollY = static_cast<std::uint16_t>(
            std::min(static_cast<long>(textTop) * zoom / 8, static_cast<long>(maxScrollY)));
    }
    if (lineHeight == 0) {
        reportError("%s", "Není známa výška řádky. Doplňte ji do příslušnéhjo vzoru."_kam);
        return;
    }
    PageVoice* voice = embedded ? nullptr : AppGlobals.pageVoice;
    // A reading that goes on from the page before needs no new beginning.
    const bool goingOn = voice != nullptr && voice->readingGoesOn(*this);
    if (!embedded && !goingOn) tellReadingNotice("čtení"_kam);
    if (fromStart && !embedded) moveToFirstLine(*this);
    waitTicks(ReadingNoticeTicks);

    Glide glide(*this, embedded);
    {
        // The mark goes however the reading ends, also when the machine asks the
        // program to end in the middle of it.
        struct EndOfReading {
            PageView& page;
            PageVoice* voice;
            ~EndOfReading() {
                if (voice != nullptr) voice->endReading(page);
            }
        } endOfReading{*this, embedded ? nullptr : AppGlobals.pageVoice};
        glide.run(fromStart);
    }

    // A reading that goes on with the next page has not ended.
    const bool goesOn = voice != nullptr && glide.ranOffPage() && voice->pageEnded(*this);
    if (!embedded && !goesOn) tellReadingNotice("Konec\nčtení"_kam);
    if (!goesOn) waitTicks(ReadingNoticeTicks);
    scrollX = glide.endColumn();
    refresh(glide.keyLeft());
    if (AppGlobals.display != nullptr) AppGlobals.display->setPanning(0);
}

void PageView::nextLine() {
    readX = static_cast<float>(textLeft) * LineStartShare * static_cast<float>(zoom);
    readY += static_cast<float>(lineHeight) * static_cast<float>(zoom) / 8.0f;
}

}  // namespace kavin
