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
        while (textToSaveWaits()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
        if (supply_ != nullptr && textToSaveWaits()) tellSavingText();
        while (textToSaveWaits()) pc::biosTickCount();
        writeWaitingText();
    }
    textToSave_.clear();
    leavePage();
    if (recognizer_) recognizer_->cancel();
    document_ = nullptr;
    supply_ = nullptr;
    texts_.clear();
    unreadPages_.clear();
    recognizing_ = NoPage;
}

void ReadAloud::leavePage() {
    request_ = {};
    stopSpeaking();
    glideLine_ = NoLine;
    turnWanted_ = false;
}

void ReadAloud::documentChanged(PageView* page, Recognition when, PageSupply* supply) {
    if (document_ != nullptr && document_ != page && supply != supply_) leaveDocument();
    if (supply != supply_) {
        if (recognizer_) recognizer_->cancel();
        texts_.clear();
        unreadPages_.clear();
        recognizing_ = NoPage;
    }
    document_ = page;
    supply_ = supply;
    if (page == nullptr || !recognizer_ || when != Recognition::Now) return;
    if (supply_ != nullptr) {
        advanceRecognition();
    } else {
        recognizer_->start(*page);
    }
}

void ReadAloud::startRecognition() {
    if (supply_ != nullptr) {
        advanceRecognition();
    } else if (recognizer_->state() == State::Idle) {
        recognizer_->start(*document_);
    }
}

Recognizer::State ReadAloud::textState() {
    if (supply_ == nullptr) return recognizer_->state();
    advanceRecognition();
    if (recognizer_->state() == State::Unavailable) return State::Unavailable;
    const int page = supply_->currentPage();
    if (texts_.count(page) != 0) return State::Ready;
    if (unreadPages_.count(page) != 0) return State::Failed;
    return State::Working;
}

const PageText* ReadAloud::pageText() {
    if (supply_ == nullptr) return recognizer_->text();
    const auto found = texts_.find(supply_->currentPage());
    return found == texts_.end() ? nullptr : &found->second;
}

// The document's pages are read one after another: the one on display first, then those
// after it, then those before it, so that the text is there before the reader comes to a
// page. A page turned to while another is being read goes first.
void ReadAloud::advanceRecognition() {
    if (supply_ == nullptr || !recognizer_) return;
    const int current = supply_->currentPage();
    const bool currentUnread = texts_.count(current) == 0 && unreadPages_.count(current) == 0;
    State state = recognizer_->state();
    if (state == State::Working && recognizing_ != current && currentUnread) {
        recognizer_->cancel();
        recognizing_ = NoPage;
        state = recognizer_->state();
    }
    if (state == State::Working) return;
    if (recognizing_ != NoPage) {
        if (state == State::Ready) {
            texts_[recognizing_] = recognizer_->takeText();
        } else if (state == State::Failed) {
            unreadPages_.insert(recognizing_);
        }
        recognizing_ = NoPage;
    }
    if (state == State::Unavailable) return;
    const int count = supply_->pageCount();
    for (int step = 0; step < count; ++step) {
        const int page = (current + step) % count;
        if (texts_.count(page) != 0 || unreadPages_.count(page) != 0) continue;
        const PageView* laidOut = nullptr;
        switch (supply_->pageForReading(page, laidOut)) {
            case PageSupply::Availability::Ready:
                recognizer_->start(*laidOut);
                recognizing_ = page;
                if (recognizer_->state() == State::Failed) {
                    unreadPages_.insert(page);
                    recognizing_ = NoPage;
                    continue;
                }
                return;
            case PageSupply::Availability::Pending:
                return;
            case PageSupply::Availability::Failed:
                unreadPages_.insert(page);
                continue;
        }
    }
}

bool ReadAloud::textToSaveWaits() {
    if (textToSave_.empty() || !recognizer_) return false;
    if (supply_ == nullptr) return recognizer_->state() == State::Working;
    advanceRecognition();
    if (recognizer_->state() == State::Unavailable) return false;
    return texts_.size() + unreadPages_.size() < static_cast<std::size_t>(supply_->pageCount());
}

void ReadAloud::tellSavingText() {
    if (AppGlobals.output == nullptr) return;
    AppGlobals.output->control(0).append("Rozpoznává se text dokumentu, aby jej bylo možné uložit."_kam).control(1);
}

void ReadAloud::speakFromView(Extent extent) {
    if (document_ == nullptr || !recognizer_) return;
    if (!openDevice()) {
        reportError("%s", DeviceMissing);
        return;
    }
    stopSpeaking();
    request_ = {};
    startRecognition();
    if (textState() == State::Working) {
        say(StillRecognising);
        request_ = {true, extent, false};
        return;
    }
    answer(extent);
}

void ReadAloud::speakPageFromStart(const char* preface) {
    if (document_ == nullptr || !recognizer_ || !openDevice()) return;
    stopSpeaking();
    request_ = {};
    if (preface != nullptr) say(preface);
    startRecognition();
    if (textState() == State::Working) {
        say(StillRecognising);
        request_ = {true, Extent::ToEnd, false, true};
        return;
    }
    answerFromStart();
}

void ReadAloud::answerFromStart() {
    if (textState() == State::Unavailable) {
        recognizer_->takeMissingNotice();
        say(Recognizer::missingDataText());
        return;
    }
    const PageText* text = pageText();
    if (text == nullptr || text->lines.empty()) {
        // A page without text is passed over: the reading goes on with the next one.
        turnWanted_ = hasNextPage();
        if (!turnWanted_) say(NoTextHere);
        return;
    }
    speakLine(0, Extent::ToEnd);
}

bool ReadAloud::hasNextPage() const {
    return supply_ != nullptr && supply_->currentPage() + 1 < supply_->pageCount();
}

bool ReadAloud::takeTurnRequest() {
    const bool wanted = turnWanted_;
    turnWanted_ = false;
    return wanted;
}

void ReadAloud::answer(Extent extent) {
    switch (textState()) {
        case State::Ready: {
            const std::size_t line =
                lineInView(*pageText(), *document_, document_->scrollX, document_->scrollY,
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
    const PageText& text = *pageText();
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
    advanceRecognition();
    writeWaitingText();
    if (request_.waiting && !request_.forGlide && document_ != nullptr) {
        if (textState() == State::Working) return;
        request_.waiting = false;
        if (request_.fromStart) {
            answerFromStart();
        } else {
            answer(request_.extent);
        }
    }
    if (!speech_.active) return;
    if (speechFinished(handle_)) {
        // Read to the end of a page of a longer document, the reading goes on with the
        // next page; the application turns it.
        const bool pageDone = speech_.extent == Extent::ToEnd;
        stopSpeaking();
        turnWanted_ = pageDone && hasNextPage();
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
    const PageText* text = pageText();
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
    startRecognition();
    writeWaitingText();
}

void ReadAloud::writeWaitingText() {
    if (textToSave_.empty() || textToSaveWaits()) return;
    const std::string path = std::move(textToSave_);
    textToSave_.clear();
    if (supply_ != nullptr) {
        writeDocumentText(path);
        return;
    }
    // Without a text (no language data, or a page that could not be read) there is no
    // file to write; the user has been told why.
    if (recognizer_->text() != nullptr) writeText(path);
}

void ReadAloud::writeText(const std::string& path) {
    const std::string text = recognizer_->text()->utf8();
    writeFileSafely(path.c_str(), text.data(), text.size());
}

void ReadAloud::writeDocumentText(const std::string& path) {
    // Without the language data nothing was read, and the user has been told so.
    if (texts_.empty()) return;
    // The pages' texts in their order, a form feed between two pages, as printers and
    // text tools divide pages; a page that could not be read stays empty.
    std::string text;
    for (int page = 0; page < supply_->pageCount(); ++page) {
        if (page > 0) text += '\f';
        const auto found = texts_.find(page);
        if (found != texts_.end()) text += found->second.utf8();
    }
    writeFileSafely(path.c_str(), text.data(), text.size());
}

bool ReadAloud::takeMissingNotice() { return recognizer_ && recognizer_->takeMissingNotice(); }

const char* ReadAloud::missingDataText() { return Recognizer::missingDataText(); }

const PageText* ReadAloud::text() {
    if (!recognizer_) return nullptr;
    return textState() == State::Ready ? pageText() : nullptr;
}

float ReadAloud::lineEntered(PageView& page, float readY, LineEntry entry) {
    if (&page != document_ || !recognizer_ || !outputSpeaks() || !openDevice()) return readY;
    stopSpeaking();
    request_ = {};
    if (entry == LineEntry::Start) {
        glideLine_ = NoLine;
        glideToldWaiting_ = false;
    }
    startRecognition();
    const State state = textState();
    if (state == State::Working) {
        // Said once a reading; the line in view is said as soon as the text comes.
        if (!glideToldWaiting_) say(StillRecognising);
        glideToldWaiting_ = true;
        request_ = {true, Extent::Line, true};
        return readY;
    }
    if (state != State::Ready) return readY;

    const PageText& text = *pageText();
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
    // Past the page's last line the reading goes on with the next page at once, without
    // gliding over the paper below the print.
    if (line == NoLine && entry == LineEntry::Next && hasNextPage()) {
        return static_cast<float>(page.maxScrollY) + 1.0f;
    }
    if (line == NoLine) return readY;
    glideLine_ = line;
    speakLine(line, Extent::Line);
    if (entry == LineEntry::Moved) return readY;
    return placeLine(page, text.lines[line].box);
}

void ReadAloud::followSpeech(PageView& page) {
    if (&page != document_ || !recognizer_) return;
    if (request_.waiting && request_.forGlide && textState() != State::Working) {
        request_ = {};
        if (textState() == State::Ready) {
            const std::size_t line =
                lineInView(*pageText(), page, std::lround(std::max(page.readX, 0.0f)),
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
        if (textState() == State::Working) return true;
        followSpeech(page);
    }
    if (!speech_.active) return false;
    if (speechFinished(handle_)) {
        stopSpeaking();
        return false;
    }
    return true;
}

bool ReadAloud::pageEnded(PageView& page) {
    if (&page != document_ || !outputSpeaks() || !hasNextPage()) return false;
    glideTurnWanted_ = true;
    return true;
}

bool ReadAloud::readingGoesOn(PageView& page) {
    if (&page != document_ || !glideGoesOn_) return false;
    glideGoesOn_ = false;
    return true;
}

bool ReadAloud::takeGlideTurn() {
    const bool wanted = glideTurnWanted_;
    glideTurnWanted_ = false;
    glideGoesOn_ = wanted;
    return wanted;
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
