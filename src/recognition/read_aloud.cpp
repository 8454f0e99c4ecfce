#include "recognition/read_aloud.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "app/report.h"
#include "codepage/kamenicky.h"
#include "display/display.h"
#include "document/document_file.h"
#include "document/page_view.h"
#include "pc/bios_calls.h"
#include "recognition/recognizer.h"
#include "ui/screen_interface.h"
#include "ui/speech_device.h"
#include "ui/speech_interface.h"

namespace kavin {

namespace {

const char* const StillRecognising = "Text se ještě rozpoznává."_kam;
const char* const NoTextHere = "Zde není žádný text."_kam;
const char* const NotRecognised = "Text stránky se nepodařilo rozpoznat."_kam;
const char* const DeviceMissing = "Nelze otevřít zařízení MLUV!"_kam;

constexpr int PixelsPerCell = 8;
// The mark reaches this many pixels past the ink of a word, as a bar does past its text.
constexpr int MarkPadding = 2;

using State = Recognizer::State;

bool hasBand(const PageView& page) { return page.cutOut < 1.0f; }

// Whether what the program says is heard: speech is the output or its companion.
bool outputSpeaks() {
    UserInterface* output = AppGlobals.output;
    if (dynamic_cast<SpeechInterface*>(output) != nullptr) return true;
    const auto* screen = dynamic_cast<ScreenInterface*>(output);
    return screen != nullptr && screen->speechCompanion != nullptr;
}

// A rectangle of page pixels in the screen's cells at the page's zoom, outward.
struct CellBox {
    long left;
    long top;
    long right;
    long bottom;
};

CellBox cellsOf(const PageView& page, const TextBox& box) {
    const long zoom = page.zoom;
    return {box.left * zoom / PixelsPerCell, box.top * zoom / PixelsPerCell,
            (box.right * zoom + PixelsPerCell - 1) / PixelsPerCell,
            (box.bottom * zoom + PixelsPerCell - 1) / PixelsPerCell};
}

// Which lines may answer when no line lies at or below the place looked at.
enum class Above { Refused, Allowed };

// The line that the reader looks at when the window's corner shows magnified cell
// (column, row): of the lines that reach into the window's width, the one in the band,
// or at the window's top without one, else the next below it, else (when allowed) the
// last above it. A line cut by the window's top above its middle has been passed.
// Among lines side by side, the leftmost is read first.
std::size_t lineInView(const PageText& text, const PageView& page, long column, long row,
                       Above above) {
    const long zoom = page.zoom;
    const long viewLeft = column * PixelsPerCell / zoom;
    const long viewRight = (column + windowColumns) * PixelsPerCell / zoom;
    const bool band = hasBand(page);
    const long lookRow = (band ? row + windowRows / 2 : row) * PixelsPerCell / zoom;

    std::size_t inside = NoLine;
    std::size_t below = NoLine;
    std::size_t before = NoLine;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const TextBox& box = text.lines[i].box;
        if (box.right <= viewLeft || box.left >= viewRight) continue;
        const bool passed = !band && (box.top + box.bottom) / 2 < lookRow;
        if (box.top <= lookRow && lookRow < box.bottom && !passed) {
            if (inside == NoLine || box.left < text.lines[inside].box.left) inside = i;
        } else if (box.top > lookRow) {
            const TextBox* best = below == NoLine ? nullptr : &text.lines[below].box;
            if (!best || box.top < best->top || (box.top == best->top && box.left < best->left)) {
                below = i;
            }
        } else if (before == NoLine || box.bottom > text.lines[before].box.bottom) {
            before = i;
        }
    }
    if (inside != NoLine) return inside;
    if (below != NoLine) return below;
    return above == Above::Allowed ? before : NoLine;
}

// The line after `line` in the same column of the page, or none.
std::size_t nextInColumn(const PageText& text, std::size_t line) {
    const std::size_t next = line + 1;
    if (line >= text.lines.size() || next >= text.lines.size()) return NoLine;
    if (text.lines[next].column != text.lines[line].column) return NoLine;
    if (text.lines[next].box.top < text.lines[line].box.top) return NoLine;
    return next;
}

// The reading position that sets the line in the middle of the band, or at the top of
// the window without a band.
float placeLine(const PageView& page, const TextBox& box) {
    const float zoom = page.zoom;
    const float target =
        hasBand(page) ? (box.top + box.bottom) / 2.0f * zoom / PixelsPerCell - windowRows / 2.0f
                      : static_cast<float>(box.top) * zoom / PixelsPerCell;
    return std::clamp(target, 0.0f, static_cast<float>(page.maxScrollY));
}

// Inverts the page's pixels in `box`, in place: doing it twice gives the page back.
void invertBox(PageView& page, const TextBox& box) {
    if (page.pixels == nullptr) return;
    page.imageChanged();
    const int width = page.width8 * PixelsPerCell;
    const int left = std::clamp(box.left, 0, width);
    const int right = std::clamp(box.right, 0, width);
    const int top = std::clamp(box.top, 0, static_cast<int>(page.height));
    const int bottom = std::clamp(box.bottom, 0, static_cast<int>(page.height));
    const std::size_t lineBytes = static_cast<std::size_t>(page.width8) * page.bitsPerPixel;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* line = page.pixels + static_cast<std::size_t>(y) * lineBytes;
        for (int x = left; x < right; ++x) {
            if (page.bitsPerPixel == 1) {
                line[x / 8] ^= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else if (page.bitsPerPixel == 4) {
                line[x / 2] ^= static_cast<std::uint8_t>(x % 2 ? 0x0F : 0xF0);
            }
        }
    }
}

// Draws the part of the page under `box` again, when the page is the one on the screen.
void redraw(PageView& page, const TextBox& box) {
    if (shownPage != &page || box.empty()) return;
    // Whole bytes across and lines from a multiple of eight down, which the drawing
    // takes as whole cells.
    const int left8 = std::max(box.left, 0) / PixelsPerCell;
    const int right8 = (box.right + PixelsPerCell - 1) / PixelsPerCell;
    const int top = std::max(box.top, 0) / PixelsPerCell * PixelsPerCell;
    page.showImageRegion(static_cast<std::uint16_t>(left8), static_cast<std::uint16_t>(top),
                         static_cast<std::uint16_t>(std::max(right8 - left8, 0)),
                         static_cast<std::uint16_t>(std::max(box.bottom - top, 0)));
}

// Scrolls the page so that `box` is in the window: a word out of sight to the side comes
// in near the window's left edge, a line out of sight above or below comes to the band
// or the window's top.
void keepInView(PageView& page, const TextBox& box) {
    const CellBox cells = cellsOf(page, box);
    long x = page.scrollX;
    long y = page.scrollY;
    if (cells.left < x || cells.right > x + windowColumns) x = cells.left - windowColumns / 8;
    if (cells.top < y || cells.bottom > y + windowRows) {
        y = hasBand(page) ? (cells.top + cells.bottom) / 2 - windowRows / 2 : cells.top;
    }
    x = std::clamp(x, 0L, static_cast<long>(page.maxScrollX));
    y = std::clamp(y, 0L, static_cast<long>(page.maxScrollY));
    if (x == page.scrollX && y == page.scrollY) return;
    page.scrollX = static_cast<std::uint16_t>(x);
    page.scrollY = static_cast<std::uint16_t>(y);
    page.refresh(false);
}

}  // namespace

ReadAloud::ReadAloud(std::string dataPath) {
    recognizer_.reset(new (std::nothrow) Recognizer(std::move(dataPath)));
    valid = recognizer_ != nullptr && recognizer_->valid;
    // Only memory can be missing here; the program goes on without reading pages aloud.
    if (!valid) reportError("%s", outOfMemoryText);
}

ReadAloud::~ReadAloud() {
    clearMark();
    // A text file asked for is written even now: the work on it is finished first, without
    // the machine, whose polls may already be asking the program to end.
    if (!textToSave_.empty() && recognizer_) {
        while (recognizer_->state() == State::Working) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        writeWaitingText();
    }
    recognizer_.reset();
    closeSpeechDevice(handle_);
}

bool ReadAloud::openDevice() {
    if (handle_ < 0) handle_ = openSpeechDevice();
    return handle_ >= 0;
}

void ReadAloud::say(const char* text) {
    const std::size_t length = std::strlen(text);
    writeSpeech(handle_, text, length);
    // A sentence that has its full stop needs only the space of a piece's end.
    if (length > 0 && text[length - 1] == '.') {
        writeSpeech(handle_, " ", 1);
        return;
    }
    endSpokenPiece(handle_);
}

void ReadAloud::leaveDocument() {
    // The text to be saved is finished first, the program polling meanwhile.
    if (!textToSave_.empty() && recognizer_) {
        while (recognizer_->state() == State::Working) pc::biosTickCount();
        writeWaitingText();
    }
    textToSave_.clear();
    request_ = {};
    stopSpeaking();
    glideLine_ = NoLine;
    if (recognizer_) recognizer_->cancel();
    document_ = nullptr;
}

void ReadAloud::documentChanged(PageView* page, Recognition when) {
    if (document_ != nullptr && document_ != page) leaveDocument();
    document_ = page;
    if (page != nullptr && recognizer_ && when == Recognition::Now) recognizer_->start(*page);
}

void ReadAloud::speakFromView(Extent extent) {
    if (document_ == nullptr || !recognizer_) return;
    if (!openDevice()) {
        reportError("%s", DeviceMissing);
        return;
    }
    stopSpeaking();
    request_ = {};
    if (recognizer_->state() == State::Idle) recognizer_->start(*document_);
    if (recognizer_->state() == State::Working) {
        say(StillRecognising);
        request_ = {true, extent, false};
        return;
    }
    answer(extent);
}

void ReadAloud::answer(Extent extent) {
    switch (recognizer_->state()) {
        case State::Ready: {
            const std::size_t line =
                lineInView(*recognizer_->text(), *document_, document_->scrollX, document_->scrollY,
                           Above::Allowed);
            if (line == NoLine) {
                say(NoTextHere);
                return;
            }
            speakLine(line, extent);
            return;
        }
        case State::Unavailable:
            // Heard now, it needs no message of its own later.
            recognizer_->takeMissingNotice();
            say(Recognizer::missingDataText());
            return;
        case State::Working: say(StillRecognising); return;
        case State::Idle:
        case State::Failed: say(NotRecognised); return;
    }
}

void ReadAloud::speakLine(std::size_t line, Extent extent) {
    const PageText& text = *recognizer_->text();
    const std::string words = extent == Extent::Line ? text.lineText(line) : text.textFrom(line);
    SpeechPosition before;
    const bool told = readSpeechPosition(handle_, before);
    writeSpeech(handle_, words.data(), words.size());
    endSpokenPiece(handle_);
    speech_ = {true, line, extent, before.written, words.size(), true};
    // Until the voice tells where it is, and for good when it cannot, the mark is on the
    // first word or on the whole line.
    const TextLine& spoken = text.lines[line];
    if (told && before.tellsWords && !spoken.words.empty()) {
        setMark(spoken.words.front().box);
    } else {
        setMark(spoken.box);
    }
}

void ReadAloud::stopSpeaking() {
    speech_.active = false;
    clearMark();
}

void ReadAloud::poll() {
    if (!recognizer_) return;
    writeWaitingText();
    if (request_.waiting && !request_.forGlide && document_ != nullptr) {
        if (recognizer_->state() == State::Working) return;
        request_.waiting = false;
        answer(request_.extent);
    }
    if (!speech_.active) return;
    if (speechFinished(handle_)) {
        stopSpeaking();
        return;
    }
    follow(speech_.viewFollows ? Follow::ScrollToWord : Follow::KeepView);
}

void ReadAloud::keyArrived() {
    if (!request_.forGlide) request_ = {};
    stopSpeaking();
}

void ReadAloud::viewMovedByHand() { speech_.viewFollows = false; }

void ReadAloud::follow(Follow how) {
    if (!speech_.active || document_ == nullptr) return;
    const PageText* text = recognizer_->text();
    SpeechPosition now;
    if (text == nullptr || !readSpeechPosition(handle_, now) || !now.wordKnown) return;
    // Words of other texts (a message said before this one, the pause after it) leave
    // the mark where it is.
    if (now.word < speech_.start || now.word - speech_.start >= speech_.length) return;
    WordPosition at = text->wordAt(speech_.firstLine, now.word - speech_.start);
    if (at.line >= text->lines.size()) return;
    const std::vector<TextWord>& first = text->lines[speech_.firstLine].words;
    if (speech_.extent == Extent::Line && at.line != speech_.firstLine && !first.empty()) {
        at = {speech_.firstLine, first.size() - 1};
    }
    const std::vector<TextWord>& words = text->lines[at.line].words;
    if (at.word >= words.size()) return;
    setMark(words[at.word].box);
    if (how == Follow::ScrollToWord) keepInView(*document_, words[at.word].box);
}

void ReadAloud::saveText(const char* path) {
    if (document_ == nullptr || !recognizer_) return;
    textToSave_ = std::string(path) + ".TXT";
    if (recognizer_->state() == State::Idle) recognizer_->start(*document_);
    writeWaitingText();
}

void ReadAloud::writeWaitingText() {
    if (textToSave_.empty() || recognizer_->state() == State::Working) return;
    const std::string path = std::move(textToSave_);
    textToSave_.clear();
    // Without a text (no language data, or a page that could not be read) there is no
    // file to write; the user has been told why.
    if (recognizer_->text() != nullptr) writeText(path);
}

void ReadAloud::writeText(const std::string& path) {
    const std::string text = recognizer_->text()->utf8();
    writeFileSafely(path.c_str(), text.data(), text.size());
}

bool ReadAloud::takeMissingNotice() { return recognizer_ && recognizer_->takeMissingNotice(); }

const char* ReadAloud::missingDataText() { return Recognizer::missingDataText(); }

const PageText* ReadAloud::text() { return recognizer_ ? recognizer_->text() : nullptr; }

float ReadAloud::lineEntered(PageView& page, float readY, LineEntry entry) {
    if (&page != document_ || !recognizer_ || !outputSpeaks() || !openDevice()) return readY;
    stopSpeaking();
    request_ = {};
    if (entry == LineEntry::Start) {
        glideLine_ = NoLine;
        glideToldWaiting_ = false;
    }
    if (recognizer_->state() == State::Idle) recognizer_->start(page);
    const State state = recognizer_->state();
    if (state == State::Working) {
        // Said once a reading; the line in view is said as soon as the text comes.
        if (!glideToldWaiting_) say(StillRecognising);
        glideToldWaiting_ = true;
        request_ = {true, Extent::Line, true};
        return readY;
    }
    if (state != State::Ready) return readY;

    const PageText& text = *recognizer_->text();
    const long column = std::lround(std::max(page.readX, 0.0f));
    const long row = std::lround(std::max(readY, 0.0f));
    std::size_t line = NoLine;
    if (entry == LineEntry::Next && glideLine_ < text.lines.size()) {
        // Line after line, whatever the template thinks the lines' distance is; past the
        // column's last line, a line further down the page.
        line = nextInColumn(text, glideLine_);
        if (line == NoLine) {
            const std::size_t further = lineInView(text, page, column, row, Above::Refused);
            if (further != NoLine &&
                text.lines[further].box.top >= text.lines[glideLine_].box.bottom) {
                line = further;
            }
        }
    } else {
        line = lineInView(text, page, column, row, Above::Refused);
    }
    if (line == NoLine) return readY;
    glideLine_ = line;
    speakLine(line, Extent::Line);
    if (entry == LineEntry::Moved) return readY;
    return placeLine(page, text.lines[line].box);
}

void ReadAloud::followSpeech(PageView& page) {
    if (&page != document_ || !recognizer_) return;
    if (request_.waiting && request_.forGlide && recognizer_->state() != State::Working) {
        request_ = {};
        if (recognizer_->state() == State::Ready) {
            const std::size_t line =
                lineInView(*recognizer_->text(), page, std::lround(std::max(page.readX, 0.0f)),
                           page.scrollY, Above::Refused);
            if (line != NoLine) {
                glideLine_ = line;
                speakLine(line, Extent::Line);
            }
        }
    }
    follow(Follow::KeepView);
}

bool ReadAloud::lineSpeaking(PageView& page) {
    if (&page != document_ || !recognizer_) return false;
    // A line waiting for the text holds the glide until it has been said.
    if (request_.waiting && request_.forGlide) {
        if (recognizer_->state() == State::Working) return true;
        followSpeech(page);
    }
    if (!speech_.active) return false;
    if (speechFinished(handle_)) {
        stopSpeaking();
        return false;
    }
    return true;
}

void ReadAloud::endReading(PageView& page) {
    if (&page != document_) return;
    if (request_.forGlide) request_ = {};
    stopSpeaking();
    glideLine_ = NoLine;
    glideToldWaiting_ = false;
}

void ReadAloud::setMark(const TextBox& ink) {
    if (document_ == nullptr) return;
    const TextBox box{ink.left - MarkPadding, ink.top - MarkPadding, ink.right + MarkPadding,
                      ink.bottom + MarkPadding};
    if (markShown_ && box.left == mark_.left && box.top == mark_.top && box.right == mark_.right &&
        box.bottom == mark_.bottom) {
        return;
    }
    clearMark();
    invertBox(*document_, box);
    redraw(*document_, box);
    mark_ = box;
    markShown_ = true;
}

void ReadAloud::clearMark() {
    if (!markShown_ || document_ == nullptr) return;
    invertBox(*document_, mark_);
    redraw(*document_, mark_);
    markShown_ = false;
}

}  // namespace kavin
