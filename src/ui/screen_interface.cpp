// Messages, prompts and menus on the screen. Every one is drawn into a framed TextView,
// whose text starts 8 pixels in from the corner and whose lines are one font height
// apart; the bar of a menu and the answer of a prompt are drawn into that picture as well,
// so that whatever the reader does with the viewer's keys (magnify, scroll, recolour)
// keeps them in view.
//
// A picture needs memory. When there is none, the shortage is reported, but the report
// is a message like any other and would need a picture of its own: while it is on its
// way, this interface writes messages on the console instead of drawing them, and the
// text that could not be drawn goes there after it, so nothing the program says is lost.
#include "ui/screen_interface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "codepage/kamenicky.h"
#include "display/display.h"
#include "document/screen_font.h"
#include "document/text_view.h"
#include "pc/dos.h"
#include "ui/help_texts.h"
#include "ui/key_input.h"
#include "ui/message_lines.h"
#include "ui/speech_interface.h"

namespace kavin {

const char* const viewerKeyHelp =
    KAVIN_PAGE_KEY_HELP_LINES
    "Cokoli jiného - návrat zpět"_kam;

namespace {

// The blank margin of a framed picture, where its text begins.
constexpr long Margin = 8;
constexpr long LargestPosition = 0xFFFF;

bool isAnswerCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= FirstAccentedLetter && c <= LastAccentedLetter) || (c >= '0' && c <= '9') ||
           c == ' ';
}

std::uint16_t toPosition(long value) {
    return static_cast<std::uint16_t>(std::clamp(value, 0L, LargestPosition));
}

void writeToConsole(const char* text) { pc::consoleWrite(text, std::strlen(text)); }

// A text broken into lines that fit the screen at `zoom`.
std::string fittedText(const char* text, std::uint16_t zoom) {
    return breakIntoLines(text, textWidthOnScreen(zoom));
}

// Whether the magnified picture is larger than the window that shows it.
bool exceedsWindow(const TextView& view) {
    return static_cast<long>(view.width8) * view.zoom > windowColumns ||
           static_cast<long>(view.height / 8) * view.zoom > windowRows;
}

// Destroys a picture, and with it the colour adjustment's reference to its colours.
void closeView(TextView* view) {
    if (activeColours == &view->colours) activeColours = nullptr;
    delete view;
}

// A picture on the screen, closed however its key loop is left: also when the machine's
// request to end the program passes through a wait for a key.
struct ViewCloser {
    void operator()(TextView* view) const { closeView(view); }
};
using OpenView = std::unique_ptr<TextView, ViewCloser>;

// The line of a picture on which item `item` of a menu begins, or -1 when the picture
// had no room for so many lines.
long itemTop(const TextView& view, int item, long rowHeight) {
    const long top = Margin + item * rowHeight;
    return top + rowHeight <= static_cast<long>(view.height) - Margin ? top : -1;
}

// The text of a prompt's picture: the prompt's lines, broken to fit the screen, over a
// line of spaces as long as the longest answer, which sizes the picture for it. None when
// memory is short.
std::unique_ptr<char[]> promptLayout(const std::string& promptLines, std::uint16_t maxLength) {
    const std::size_t promptLength = promptLines.size();
    std::unique_ptr<char[]> layout(new (std::nothrow) char[promptLength + 1u + maxLength + 1u]);
    if (layout == nullptr) return nullptr;
    std::memcpy(layout.get(), promptLines.data(), promptLength);
    layout[promptLength] = '\n';
    std::memset(layout.get() + promptLength + 1, ' ', maxLength);
    layout[promptLength + 1 + maxLength] = '\0';
    return layout;
}

// The answer of a prompt as its picture shows it: the text typed so far on the picture's
// last line, and a cursor of half a line's width after it.
class AnswerLine {
public:
    explicit AnswerLine(TextView& view)
        : view_(view),
          font_(*AppGlobals.screenFont),
          rowHeight_(static_cast<std::uint16_t>(font_.charHeight())),
          cursorWidth_(static_cast<std::uint16_t>(rowHeight_ / 2)),
          top_(toPosition(static_cast<long>(view.height) - rowHeight_ - Margin)) {}

    // Draws the answer and the cursor after it, and brings them into the window.
    void show(const char* answer) {
        const std::uint16_t drawn = view_.drawText(Margin, top_, answer, true);
        cursorX_ = toPosition(Margin + drawn);
        view_.fillRect(cursorX_, top_, cursorWidth_, rowHeight_, FillSet, true);
        if (view_.ensureVisible(cursorX_, top_, cursorWidth_, rowHeight_)) view_.refresh(true);
    }

    // Takes away the cursor and `removed`, the character it followed; the cursor comes
    // back where that character stood at the next show().
    void erase(char removed) {
        const std::uint16_t removedWidth = font_.charWidth(static_cast<unsigned char>(removed));
        const std::uint16_t from = toPosition(static_cast<long>(cursorX_) - removedWidth);
        view_.fillRect(from, top_, static_cast<std::uint16_t>(cursorX_ - from + cursorWidth_),
                       rowHeight_, FillClear, true);
    }

private:
    TextView& view_;
    ScreenFont& font_;
    std::uint16_t rowHeight_;
    std::uint16_t cursorWidth_;
    std::uint16_t top_;
    std::uint16_t cursorX_ = Margin;
};

}  // namespace

ScreenInterface::ScreenInterface(bool withSpeech) {
    if (!withSpeech) return;
    auto* voice = new (std::nothrow) SpeechInterface();
    if (!constructionFailed(voice)) speechCompanion = voice;
}

ScreenInterface::~ScreenInterface() {
    delete speechCompanion;
    speechCompanion = nullptr;
}

TextView* ScreenInterface::openView(const char* text) {
    if (reportingFailure) return nullptr;
    auto* view = new (std::nothrow) TextView(text, true);
    if (view != nullptr && view->valid) return view;

    // A picture that was made but found no memory for its pixels gives up without a
    // word; without a font nothing can be drawn at all, and that is no shortage.
    const bool pixelsMissing = view != nullptr && AppGlobals.screenFont != nullptr;
    // The report replaces the collected text, which the caller still has to show.
    char saved[TextBufferSize];
    std::memcpy(saved, textBuffer, sizeof saved);
    reportingFailure = true;
    constructionFailed(view);  // reports a missing object, destroys an invalid one
    if (pixelsMissing) reportError("%s", outOfMemoryText);
    reportingFailure = false;
    std::memcpy(textBuffer, saved, sizeof saved);
    return nullptr;
}

void ScreenInterface::presentOnConsole(int mode) {
    writeToConsole("\n");
    writeToConsole(textBuffer);
    writeToConsole("\n");
    if (speechCompanion != nullptr) speechCompanion->speakText(textBuffer);
    if (mode == 2) pc::consoleReadKey();
}

void ScreenInterface::present(int mode) {
    // The help that F1 gives replaces the collected text; the message keeps its own.
    const std::string message = textBuffer;
    std::uint16_t laidOutFor = textPictureZoom();
    OpenView view(openView(fittedText(message.c_str(), laidOutFor).c_str()));
    if (view == nullptr) {
        presentOnConsole(mode);
        return;
    }
    view->refresh(true);
    if (speechCompanion != nullptr) speechCompanion->speakText(textBuffer);

    if (mode == 2) {
        for (;;) {
            const std::uint16_t code = waitKey();
            if (code == key::F1) {
                help(viewerKeyHelp);
                view->refresh(true);
                continue;
            }
            if (!view->handleCommand(code)) break;
            if (view->zoom == laidOutFor) continue;
            // Magnified or made smaller, the message is broken into lines for its new
            // size, keeping the colours and the band the reader gave it.
            laidOutFor = view->zoom;
            const ColourScheme colours = view->colours;
            const float band = view->cutOut;
            view.reset();  // hands the zoom on to the new picture
            view.reset(openView(fittedText(message.c_str(), laidOutFor).c_str()));
            if (view == nullptr) return;
            view->colours = colours;
            view->setCutOut(band);
            view->refresh(true);
        }
    } else if (speechCompanion == nullptr && exceedsWindow(*view)) {
        // Whoever hears the text needs no glide; whoever only sees it gets all of it.
        view->readingMode(true, true);
    }
}

char* ScreenInterface::inputText(const char* prompt, std::uint16_t maxLength, const char* preset) {
    if (prompt == nullptr) prompt = "";
    std::unique_ptr<char[]> answer(new (std::nothrow) char[maxLength + 1u]);
    if (answer == nullptr) {
        reportError("%s", outOfMemoryText);
        return nullptr;
    }
    // A preset longer than the answer may be is cut to it.
    std::size_t length =
        preset != nullptr ? std::min<std::size_t>(std::strlen(preset), maxLength) : 0;
    if (length > 0) std::memcpy(answer.get(), preset, length);
    answer[length] = '\0';

    const std::unique_ptr<char[]> layout = promptLayout(fittedText(prompt, textPictureZoom()), maxLength);
    if (layout == nullptr) {
        reportError("%s", outOfMemoryText);
        return answer.release();
    }
    const OpenView view(openView(layout.get()));
    if (view == nullptr) return answer.release();
    view->refresh(true);
    if (speechCompanion != nullptr) speechCompanion->speakText(prompt);

    AnswerLine line(*view);
    bool changed = true;
    for (;;) {
        if (changed) {
            line.show(answer.get());
            changed = false;
        }

        const std::uint16_t code = waitKey();
        if (code == key::Enter) {
            if (speechCompanion != nullptr) speechCompanion->speakText(answer.get());
            break;
        }
        if (code == key::Esc) {
            answer.reset();
            break;
        }
        const auto typed = static_cast<unsigned char>(code & 0xFF);
        if (code != MouseMotionKey && isAnswerCharacter(typed)) {
            // A full answer takes no more, silently.
            if (length >= maxLength) continue;
            if (speechCompanion != nullptr) speechCompanion->speakChar(static_cast<char>(typed));
            answer[length++] = static_cast<char>(typed);
            answer[length] = '\0';
            changed = true;
            continue;
        }
        if (code == key::Backspace) {
            if (length == 0) continue;
            const char removed = answer[length - 1];
            if (speechCompanion != nullptr) speechCompanion->speakChar(removed);
            answer[--length] = '\0';
            line.erase(removed);
            changed = true;
            continue;
        }
        if (!view->handleCommand(code)) {
            UserInterface* output = AppGlobals.output != nullptr ? AppGlobals.output : this;
            output->beep();
        }
    }
    return answer.release();
}

int ScreenInterface::menu(const char* const* items, int initial) {
    return menuWithSpokenItems(items, nullptr, initial);
}

int ScreenInterface::menuWithSpokenItems(const char* const* items, const char* const* spokenItems,
                                         int initial) {
    const char* title = takeMenuTitle();
    if (items == nullptr || items[0] == nullptr) return 0;
    // The title, in lines that fit the screen, stands above the items.
    const std::string titleLines = title != nullptr ? fittedText(title, textPictureZoom()) + "\n" : "";
    const auto titleRows = static_cast<int>(std::count(titleLines.begin(), titleLines.end(), '\n'));
    int count = 0;
    std::size_t joinedLength = titleLines.size();
    for (; items[count] != nullptr; ++count) joinedLength += std::strlen(items[count]) + 1;

    char* joined = new (std::nothrow) char[joinedLength];
    if (joined == nullptr) {
        reportError("%s", outOfMemoryText);
        return 0;
    }
    std::memcpy(joined, titleLines.data(), titleLines.size());
    char* end = joined + titleLines.size();
    for (int i = 0; i < count; ++i) {
        if (i > 0) *end++ = '\n';
        const std::size_t length = std::strlen(items[i]);
        std::memcpy(end, items[i], length);
        end += length;
    }
    *end = '\0';
    OpenView view(openView(joined));
    delete[] joined;
    if (view == nullptr) return 0;

    const long rowHeight = AppGlobals.screenFont->charHeight();
    const auto barWidth = toPosition(8L * view->width8 - 2 * Margin);
    // Inverting a bar a second time takes it away again.
    const auto invertBar = [&](int item) {
        const long top = itemTop(*view, titleRows + item, rowHeight);
        if (top < 0) return;
        view->fillRect(Margin, static_cast<std::uint16_t>(top), barWidth,
                       static_cast<std::uint16_t>(rowHeight), FillInvert, true);
    };

    int selected = std::clamp(initial - 1, 0, count - 1);
    int shown = -1;
    int result = 0;
    view->refresh(true);
    if (speechCompanion != nullptr && title != nullptr) speechCompanion->speakText(title);
    for (;;) {
        if (selected != shown) {
            if (shown >= 0) invertBar(shown);
            invertBar(selected);
            if (speechCompanion != nullptr) {
                const bool otherwise = spokenItems != nullptr && spokenItems[selected] != nullptr;
                speechCompanion->speakText(otherwise ? spokenItems[selected] : items[selected]);
            }
            // The bar with a margin's worth of picture above and below it; the first
            // item with the title too.
            const long top = itemTop(*view, titleRows + selected, rowHeight);
            const long from = selected == 0 ? 0 : top - Margin;
            if (top >= 0 &&
                view->ensureVisible(Margin, static_cast<std::uint16_t>(from), Margin,
                                    static_cast<std::uint16_t>(top + rowHeight + Margin - from))) {
                view->refresh(true);
            }
            shown = selected;
        }

        const std::uint16_t code = waitKey();
        // With Shift the arrows move the picture, as on a page; Enter and Esc mean the
        // same with Shift or without.
        const bool shifted = shiftHeld();
        if ((code == key::Down || code == key::Up) && !shifted) {
            selected = code == key::Down ? (selected + 1 < count ? selected + 1 : 0)
                                         : (selected > 0 ? selected - 1 : count - 1);
            // The picture's last move may have been left undrawn for this key; moving
            // the bar draws it, but a menu of one item has no bar to move.
            if (selected == shown && view->drawingPutOff()) view->refresh(true);
            continue;
        }
        if (code == key::Enter) {
            result = selected + 1;
            break;
        }
        if (code == key::Esc) break;
        view->handleCommand(code);
    }
    view.reset();
    if (AppGlobals.display != nullptr)
        AppGlobals.display->clearArea(0, 0, screenColumns, screenRows);
    return result;
}

}  // namespace kavin
