#include "recognition/read_aloud.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <thread>

#include "app/report.h"
#include "codepage/kamenicky.h"
#include "display/display.h"
#include "document/document_file.h"
#include "document/page_view.h"
#include "document/reflow_view.h"
#include "pc/bios_calls.h"
#include "recognition/recognizer.h"
#include "ui/screen_interface.h"
#include "ui/key_input.h"
#include "ui/speech_device.h"
#include "ui/speech_interface.h"
#include "ui/voice_control.h"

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

// The line that the reading glide comes to when the window's corner shows magnified cell
// (column, row): of the lines that reach into the window's width, the one in the band,
// or at the window's top without one, else the next below it. A line cut by the window's
// top above its middle has been passed. Among lines side by side, the leftmost is read
// first.
std::size_t lineInView(const PageText& text, const PageView& page, long column, long row) {
    const long zoom = page.zoom;
    const long viewLeft = column * PixelsPerCell / zoom;
    const long viewRight = (column + windowColumns) * PixelsPerCell / zoom;
    const bool band = hasBand(page);
    const long lookRow = (band ? row + windowRows / 2 : row) * PixelsPerCell / zoom;

    std::size_t inside = NoLine;
    std::size_t below = NoLine;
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
        }
    }
    return inside != NoLine ? inside : below;
}

// The part of the page that r reads from, in the page's pixels: the window's columns,
// and its rows, or with a band the row across the band's middle.
TextBox readersWindow(const PageView& page) {
    const long zoom = page.zoom;
    const auto pixels = [zoom](long cells) { return static_cast<int>(cells * PixelsPerCell / zoom); };
    TextBox window{pixels(page.scrollX), pixels(page.scrollY), pixels(page.scrollX + windowColumns),
                   pixels(page.scrollY + windowRows)};
    if (hasBand(page)) {
        window.top = pixels(page.scrollY + windowRows / 2);
        window.bottom = window.top + 1;
    }
    return window;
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

// The first line of the page's text area: of the lines that reach into the area's width
// below its top, the highest, and of lines at one height the leftmost.
std::size_t firstLineOfTextArea(const PageText& text, const PageView& page) {
    const int left = page.textLeft * PixelsPerCell;
    const int right = page.textRight * PixelsPerCell;
    std::size_t first = NoLine;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const TextBox& box = text.lines[i].box;
        if (box.right <= left || box.left >= right || box.bottom <= page.textTop) continue;
        const TextBox* best = first == NoLine ? nullptr : &text.lines[first].box;
        if (!best || box.top < best->top || (box.top == best->top && box.left < best->left)) {
            first = i;
        }
    }
    return first;
}

// Inverts the page's pixels in `box` and draws them again: doing it twice gives the page
// back.
void invertBox(PageView& page, const TextBox& box) {
    page.invertRegion(box.left, box.top, box.right, box.bottom);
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

// Ends a spoken piece after `text`: a sentence that has its full stop needs only the
// space of a piece's end.
void endPieceAfter(int handle, std::string_view text) {
    if (!text.empty() && text.back() == '.') {
        writeSpeech(handle, " ", 1);
        return;
    }
    endSpokenPiece(handle);
}

// Whether a byte ends a word of a spoken text.
bool isGap(char c) { return c == ' ' || c == '\n'; }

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
    endPieceAfter(handle_, std::string_view(text, length));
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
    current_ = {};
    heldKey_ = VoiceKey::None;
    goOnWanted_ = false;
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
            if (ReflowView* view = reflow()) {
                // The reflowed line at the band or the window's top, or the next that has
                // words.
                const PageText* lines = reflowedText();
                std::size_t line = view->readerLine();
                while (lines != nullptr && line < lines->lines.size() && lines->lines[line].words.empty()) ++line;
                if (lines == nullptr || line >= lines->lines.size()) {
                    say(NoTextHere);
                    return;
                }
                speakLine(line, extent, true);
                return;
            }
            const std::size_t line = pageText()->lineInWindow(readersWindow(*document_));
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

void ReadAloud::speakLine(std::size_t line, Extent extent, bool reflowed) {
    const PageText& text = reflowed ? *reflowedText() : *pageText();
    speak(extent == Extent::Line ? text.lineText(line) : text.textFrom(line), line, extent, reflowed, 0);
}

void ReadAloud::speak(std::string words, std::size_t firstLine, Extent extent, bool reflowed,
                      std::size_t from, Mark mark) {
    SpeechPosition before;
    const bool told = readSpeechPosition(handle_, before);
    const std::string_view rest = std::string_view(words).substr(std::min(from, words.size()));
    writeSpeech(handle_, rest.data(), rest.size());
    endPieceAfter(handle_, rest);
    const auto length = words.size();
    speech_ = {};
    speech_.active = true;
    speech_.firstLine = firstLine;
    speech_.extent = extent;
    speech_.start = static_cast<std::uint32_t>(before.written - std::min(from, words.size()));
    speech_.length = length;
    speech_.reflowed = reflowed;
    speech_.words = std::move(words);
    speech_.from = std::min(from, length);
    speech_.tellsWords = told && before.tellsWords;
    paused_ = false;
    const PageText* text = spokenText();
    if (text == nullptr || firstLine >= text->lines.size()) return;
    // Until the voice tells where it is, and for good when it cannot, the mark is on the
    // word it begins with, or on the whole line.
    const TextLine& spoken = text->lines[firstLine];
    const Place place = placeInSpeech(from);
    if (told && before.tellsWords && place.line < text->lines.size() &&
        place.word < text->lines[place.line].words.size()) {
        if (mark == Mark::StaysUntilHeard) return;
        current_ = place;
        setMark(text->lines[place.line].words[place.word].box);
    } else {
        current_ = {firstLine, 0, reflowed};
        setMark(spoken.box);
    }
}

void ReadAloud::stopSpeaking() {
    speech_.active = false;
    paused_ = false;
    clearMark();
}

void ReadAloud::poll() {
    if (!recognizer_) return;
    advanceRecognition();
    writeWaitingText();
    // A reflow made before the text was read parts its words again as recognition did.
    if (ReflowView* view = reflow(); view != nullptr && !view->recognisedWordsUsed() && !speech_.active &&
                                     textState() == State::Ready) {
        RecognisedLines lines;
        recognisedWords(*document_, lines);
        view->useRecognisedWords(lines);
    }
    if (request_.waiting && !request_.forGlide && document_ != nullptr) {
        if (textState() == State::Working) return;
        request_.waiting = false;
        if (request_.fromStart) {
            answerFromStart();
        } else {
            answer(request_.extent);
        }
    }
    // A key of the voice keeps everything as it was until it is carried out.
    if (heldKey_ != VoiceKey::None) return;
    goOnIfWanted();
    if (!speech_.active) return;
    if (speechFinished(handle_)) {
        // Read to the end of a page of a longer document, the reading goes on with the
        // next page; the application turns it.
        const bool pageDone = speech_.extent == Extent::ToEnd && speech_.marksWords;
        stopSpeaking();
        turnWanted_ = pageDone && hasNextPage();
        return;
    }
    follow(speech_.viewFollows ? Follow::ScrollToWord : Follow::KeepView);
}

void ReadAloud::keyArrived() {
    if (!request_.forGlide) request_ = {};
    stopSpeaking();
    // The reader goes elsewhere: the keys of the voice now act on the line in view.
    current_ = {};
    heldKey_ = VoiceKey::None;
    goOnWanted_ = false;
}

void ReadAloud::viewMovedByHand() { speech_.viewFollows = false; }

void ReadAloud::follow(Follow how) {
    if (!speech_.active || !speech_.marksWords || document_ == nullptr) return;
    const PageText* text = spokenText();
    SpeechPosition now;
    if (text == nullptr || !readSpeechPosition(handle_, now) || !now.wordKnown) return;
    // Words of other texts (a message said before this one, the pause after it) leave
    // the mark where it is.
    if (now.word < speech_.start + speech_.from || now.word - speech_.start >= speech_.length) return;
    speech_.heard = true;
    WordPosition at = text->wordAt(speech_.firstLine, now.word - speech_.start);
    if (at.line >= text->lines.size()) return;
    const std::vector<TextWord>& first = text->lines[speech_.firstLine].words;
    if (speech_.extent == Extent::Line && at.line != speech_.firstLine && !first.empty()) {
        at = {speech_.firstLine, first.size() - 1};
    }
    const std::vector<TextWord>& words = text->lines[at.line].words;
    if (at.word >= words.size()) return;
    setMark(words[at.word].box);
    current_ = {at.line, at.word, speech_.reflowed};
    if (how != Follow::ScrollToWord) return;
    if (speech_.reflowed) {
        reflow()->showBox({words[at.word].box.left, words[at.word].box.top, words[at.word].box.right,
                           words[at.word].box.bottom});
        return;
    }
    keepInView(*document_, words[at.word].box);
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

float ReadAloud::textStart(PageView& page) {
    if (&page != document_ || !recognizer_) return TextStartUnknown;
    startRecognition();
    switch (textState()) {
        case State::Working: return TextStartPending;
        case State::Ready: break;
        default: return TextStartUnknown;
    }
    const PageText& text = *pageText();
    const std::size_t line = firstLineOfTextArea(text, page);
    if (line == NoLine) return TextStartUnknown;
    return placeLine(page, text.lines[line].box);
}

ReflowView* ReadAloud::reflow() const { return document_ != nullptr ? document_->reflowView() : nullptr; }

const PageText* ReadAloud::spokenText() {
    if (!speech_.reflowed) return pageText();
    // A speech of reflowed lines ends with the layout it was made from.
    const ReflowView* view = reflow();
    if (view == nullptr || view != reflowTextView_ || view->layoutVersion() != reflowTextVersion_) {
        return nullptr;
    }
    return &reflowText_;
}

bool ReadAloud::recognisedWords(const PageView& page, RecognisedLines& lines) {
    if (&page != document_ || !recognizer_) return false;
    const PageText* text = this->text();
    if (text == nullptr) return false;
    lines.clear();
    for (const TextLine& line : text->lines) {
        std::vector<PixelBox>& boxes = lines.emplace_back();
        for (const TextWord& word : line.words) {
            boxes.push_back({word.box.left, word.box.top, word.box.right, word.box.bottom});
        }
    }
    return true;
}

const PageText* ReadAloud::reflowedText() {
    ReflowView* view = reflow();
    const PageText* page = text();
    if (view == nullptr || page == nullptr) return nullptr;
    if (view == reflowTextView_ && view->layoutVersion() == reflowTextVersion_) return &reflowText_;

    // Each recognised word belongs to the word of the reflow that holds most of it.
    const std::vector<ReflowWord>& words = view->printWords().words;
    std::vector<TextWord> spoken(words.size());
    for (const TextLine& line : page->lines) {
        for (const TextWord& word : line.words) {
            long most = 0;
            std::size_t owner = words.size();
            for (std::size_t i = 0; i < words.size(); ++i) {
                const PixelBox& box = words[i].box;
                const long across = std::min(box.right, word.box.right) - std::max(box.left, word.box.left);
                const long down = std::min(box.bottom, word.box.bottom) - std::max(box.top, word.box.top);
                if (across > 0 && down > 0 && across * down > most) {
                    most = across * down;
                    owner = i;
                }
            }
            if (owner == words.size()) continue;
            TextWord& joined = spoken[owner];
            if (!joined.kamenicky.empty()) joined.kamenicky.push_back(' ');
            if (!joined.utf8.empty()) joined.utf8.push_back(' ');
            joined.kamenicky += word.kamenicky;
            joined.utf8 += word.utf8;
        }
    }

    // One text line for each line of the layout; a word is said where its first piece is.
    const ReflowLayout& layout = view->layout();
    reflowText_.lines.assign(layout.lines.size(), TextLine{});
    std::uint32_t previous = static_cast<std::uint32_t>(-1);
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        TextLine& line = reflowText_.lines[i];
        for (std::uint32_t p = 0; p < layout.lines[i].pieceCount; ++p) {
            const PlacedPiece& piece = layout.pieces[layout.lines[i].firstPiece + p];
            const bool first = piece.word != previous;
            previous = piece.word;
            if (!first || spoken[piece.word].kamenicky.empty()) continue;
            TextWord word = spoken[piece.word];
            word.box = {piece.x, piece.y, piece.x + piece.source.width(), piece.y + piece.source.height()};
            if (line.words.empty()) line.startsParagraph = words[piece.word].startsParagraph;
            line.box.include(word.box);
            line.words.push_back(std::move(word));
        }
    }
    reflowTextView_ = view;
    reflowTextVersion_ = view->layoutVersion();
    return &reflowText_;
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
            const std::size_t further = lineInView(text, page, column, row);
            if (further != NoLine &&
                text.lines[further].box.top >= text.lines[glideLine_].box.bottom) {
                line = further;
            }
        }
    } else {
        line = lineInView(text, page, column, row);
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
    goOnIfWanted();
    if (request_.waiting && request_.forGlide && textState() != State::Working) {
        request_ = {};
        if (textState() == State::Ready) {
            const std::size_t line =
                lineInView(*pageText(), page, std::lround(std::max(page.readX, 0.0f)), page.scrollY);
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
    goOnIfWanted();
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

const PageText* ReadAloud::readyText(bool reflowed) {
    if (reflowed) return reflowedText();
    return textState() == State::Ready ? pageText() : nullptr;
}

bool ReadAloud::cutInSpeech(std::size_t& offset) {
    SpeechPosition now;
    const bool told = readSpeechPosition(handle_, now);
    if (!told || !now.cutKnown || now.cut < speech_.start + speech_.from ||
        now.cut - speech_.start >= speech_.length) {
        // The voice was still saying what came before the words (the new rate, the letters
        // of a word): they are yet to be said, from where they were to begin.
        if (!told || speech_.heard || !speech_.tellsWords || speech_.from >= speech_.words.size()) return false;
        offset = speech_.from;
        return true;
    }
    std::size_t at = now.cut - speech_.start;
    // The voice tells words by their first byte; a cut inside one goes back to it.
    while (at > 0 && !isGap(speech_.words[at - 1])) --at;
    // A cut in the gap after the last word has nothing more to say.
    while (at < speech_.words.size() && isGap(speech_.words[at])) ++at;
    if (at >= speech_.words.size()) return false;
    offset = at;
    return true;
}

ReadAloud::Place ReadAloud::placeInSpeech(std::size_t offset) {
    const PageText* text = spokenText();
    if (text == nullptr || speech_.firstLine >= text->lines.size()) return {};
    WordPosition at = text->wordAt(speech_.firstLine, offset);
    if (speech_.extent == Extent::Line) at.line = speech_.firstLine;
    if (at.line >= text->lines.size() || at.word >= text->lines[at.line].words.size()) return {};
    return {at.line, at.word, speech_.reflowed};
}

ReadAloud::Place ReadAloud::currentPlace() {
    const bool reflowed = reflow() != nullptr;
    const PageText* text = readyText(reflowed);
    if (text == nullptr) return {};
    if (current_.line < text->lines.size() && current_.reflowed == reflowed &&
        current_.word < text->lines[current_.line].words.size()) {
        return current_;
    }
    std::size_t line = NoLine;
    if (reflowed) {
        line = reflow()->readerLine();
        while (line < text->lines.size() && text->lines[line].words.empty()) ++line;
    } else {
        line = text->lineInWindow(readersWindow(*document_));
    }
    if (line >= text->lines.size() || text->lines[line].words.empty()) return {};
    return {line, 0, reflowed};
}

ReadAloud::VoiceKey ReadAloud::voiceKeyOf(std::uint16_t code) const {
    if (document_ == nullptr || !recognizer_ || code == MouseMotionKey) return VoiceKey::None;
    const bool reading = speech_.active && speech_.marksWords;
    if ((code & 0xFF) == ' ') {
        if (paused_) return VoiceKey::Resume;
        return reading ? VoiceKey::Pause : VoiceKey::None;
    }
    if (reading || paused_) {
        if (code == key::Up) return VoiceKey::PreviousLine;
        if (code == key::Down) return VoiceKey::NextLine;
        if (code == key::Esc) return VoiceKey::Silence;
    }
    // Menu choices are small numbers; keys carry their scan code above them.
    if (code <= 0xFF) return VoiceKey::None;
    const unsigned char letter = static_cast<unsigned char>(code & 0xFF);
    if (letter == 'l' || letter == 'L') return VoiceKey::RepeatLine;
    if (letter == 'w' || letter == 'W') return VoiceKey::Spell;
    return VoiceKey::None;
}

bool ReadAloud::holdsVoiceKey(std::uint16_t code) {
    heldKey_ = voiceKeyOf(code);
    if (heldKey_ == VoiceKey::None) return false;
    heldCut_ = speech_.active && speech_.marksWords && cutInSpeech(heldAt_);
    return true;
}

bool ReadAloud::takeVoiceKey(std::uint16_t code) {
    const VoiceKey held = heldKey_;
    heldKey_ = VoiceKey::None;
    if (held == VoiceKey::None || held != voiceKeyOf(code)) return false;
    if (!openDevice()) {
        reportError("%s", DeviceMissing);
        return true;
    }
    switch (held) {
        case VoiceKey::Pause: pause(heldCut_, heldAt_); break;
        case VoiceKey::Resume: resume(); break;
        case VoiceKey::PreviousLine: stepSpokenLine(-1, heldCut_, heldAt_); break;
        case VoiceKey::NextLine: stepSpokenLine(+1, heldCut_, heldAt_); break;
        case VoiceKey::Silence:
            request_ = {};
            stopSpeaking();
            break;
        case VoiceKey::RepeatLine: repeatLine(); break;
        case VoiceKey::Spell: {
            const Place place = heldCut_ ? placeInSpeech(heldAt_) : paused_ ? placeInSpeech(pausedAt_) : currentPlace();
            spellWord(place, shiftHeld(), heldCut_, heldAt_);
            break;
        }
        case VoiceKey::None: break;
    }
    return true;
}

void ReadAloud::rateChanged() {
    if (paused_ || !speech_.active || !speech_.marksWords) return;
    std::size_t at = 0;
    if (!cutInSpeech(at)) return;
    goOnWanted_ = true;
    goOnAt_ = at;
}

void ReadAloud::goOnIfWanted() {
    if (!goOnWanted_) return;
    goOnWanted_ = false;
    if (!speech_.active || paused_) return;
    speak(std::move(speech_.words), speech_.firstLine, speech_.extent, speech_.reflowed, goOnAt_);
}

// The voice is silent already: a key cut it off. The mark stays on the word it paused
// at, where the reading goes on.
void ReadAloud::pause(bool cut, std::size_t at) {
    if (!cut) {
        stopSpeaking();
        return;
    }
    speech_.active = false;
    paused_ = true;
    pausedAt_ = at;
    const Place place = placeInSpeech(at);
    const PageText* text = spokenText();
    if (text == nullptr || place.line == NoLine) return;
    current_ = place;
    setMark(text->lines[place.line].words[place.word].box);
}

void ReadAloud::resume() {
    if (!paused_) return;
    speak(std::move(speech_.words), speech_.firstLine, speech_.extent, speech_.reflowed, pausedAt_);
}

void ReadAloud::stepSpokenLine(int direction, bool cut, std::size_t at) {
    const Place place = currentPlace();
    const PageText* text = readyText(place.reflowed);
    std::size_t line = place.line;
    if (text != nullptr && line != NoLine) {
        do {
            line += direction;
        } while (line < text->lines.size() && text->lines[line].words.empty());
    }
    if (text == nullptr || line >= text->lines.size()) {
        // Before the first line or past the last: the error tone, and the reading goes
        // on where it was.
        if (AppGlobals.output != nullptr) AppGlobals.output->beep();
        if (cut) speak(std::move(speech_.words), speech_.firstLine, speech_.extent, speech_.reflowed, at);
        return;
    }
    const bool keepsExtent = speech_.active || paused_;
    const Extent extent = keepsExtent ? speech_.extent : Extent::Line;
    speakLine(line, extent, place.reflowed);
    speech_.viewFollows = true;
    follow(Follow::ScrollToWord);
    const TextBox& box = text->lines[line].words.front().box;
    if (place.reflowed) {
        reflow()->showBox({box.left, box.top, box.right, box.bottom});
    } else {
        keepInView(*document_, box);
    }
}

void ReadAloud::repeatLine() {
    const Place place = currentPlace();
    if (place.line == NoLine) {
        speakFromView(Extent::Line);
        return;
    }
    const Extent extent = speech_.active || paused_ ? speech_.extent : Extent::Line;
    speakLine(place.line, extent, place.reflowed);
}

void ReadAloud::spellWord(Place place, bool slowly, bool goOn, std::size_t cutAt) {
    const PageText* text = readyText(place.reflowed);
    if (place.line == NoLine || text == nullptr || place.line >= text->lines.size() ||
        place.word >= text->lines[place.line].words.size()) {
        // No text to spell from yet: the line in view is answered as r answers it.
        speakFromView(Extent::Line);
        return;
    }
    const TextWord& word = text->lines[place.line].words[place.word];
    if (slowly) setSpeechRate(handle_, slowSpeechRate());
    for (const char c : word.kamenicky) spellCharacter(handle_, c);
    if (slowly) setSpeechRate(handle_, settingsSpeechRate());
    current_ = place;
    // The reading that the key cut off goes on with the word after, once the letters
    // have been said; the mark stays on the word spelled until then.
    std::size_t next = cutAt;
    while (goOn && next < speech_.words.size() && !isGap(speech_.words[next])) ++next;
    while (goOn && next < speech_.words.size() && isGap(speech_.words[next])) ++next;
    if (goOn && next < speech_.words.size()) {
        speak(std::move(speech_.words), speech_.firstLine, speech_.extent, speech_.reflowed, next,
              Mark::StaysUntilHeard);
        setMark(word.box);
        return;
    }
    if (paused_) {
        setMark(word.box);
        return;
    }
    // Heard alone, the letters keep the mark on their word until the voice is done.
    speech_ = {};
    speech_.active = true;
    speech_.marksWords = false;
    speech_.reflowed = place.reflowed;
    setMark(word.box);
}

void ReadAloud::pauseVoice(PageView& page) {
    if (&page != document_ || !speech_.active || !speech_.marksWords) return;
    std::size_t at = 0;
    if (cutInSpeech(at)) pause(true, at);
}

void ReadAloud::resumeVoice(PageView& page) {
    if (&page == document_) resume();
}

float ReadAloud::stepLine(PageView& page, int direction) {
    if (&page != document_ || !recognizer_ || !outputSpeaks() || !openDevice()) return -1.0f;
    const PageText* text = readyText(false);
    if (text == nullptr || glideLine_ >= text->lines.size()) return -1.0f;
    std::size_t line = glideLine_;
    do {
        line += direction;
    } while (line < text->lines.size() && text->lines[line].words.empty());
    if (line >= text->lines.size()) return -1.0f;
    request_ = {};
    glideLine_ = line;
    speakLine(line, Extent::Line);
    return placeLine(page, text->lines[line].box);
}

bool ReadAloud::takeKey(PageView& page, std::uint16_t code) {
    if (&page != document_ || !outputSpeaks() || !openDevice()) return false;
    const VoiceKey which = voiceKeyOf(code);
    const PageText* text = readyText(false);
    if (text == nullptr || glideLine_ >= text->lines.size()) return false;
    if (which == VoiceKey::RepeatLine) {
        speakLine(glideLine_, Extent::Line);
        return true;
    }
    if (which != VoiceKey::Spell) return false;
    std::size_t at = 0;
    const bool cut = speech_.active && speech_.marksWords && cutInSpeech(at);
    Place place = cut ? placeInSpeech(at) : current_;
    if (place.line != glideLine_ || place.reflowed) place = {glideLine_, 0, false};
    spellWord(place, shiftHeld(), cut, at);
    return true;
}

void ReadAloud::setMark(const TextBox& ink) {
    if (document_ == nullptr) return;
    const TextBox box{ink.left - MarkPadding, ink.top - MarkPadding, ink.right + MarkPadding,
                      ink.bottom + MarkPadding};
    if (markShown_ && box.left == mark_.left && box.top == mark_.top && box.right == mark_.right &&
        box.bottom == mark_.bottom && markOnReflow_ == speech_.reflowed) {
        return;
    }
    clearMark();
    if (speech_.reflowed) {
        // The reflow keeps its mark itself, through the pictures it draws anew.
        if (ReflowView* view = reflow()) view->setMark({box.left, box.top, box.right, box.bottom});
    } else {
        invertBox(*document_, box);
    }
    mark_ = box;
    markShown_ = true;
    markOnReflow_ = speech_.reflowed;
}

void ReadAloud::clearMark() {
    if (!markShown_ || document_ == nullptr) return;
    if (markOnReflow_) {
        if (ReflowView* view = reflow()) view->clearMark();
    } else {
        invertBox(*document_, mark_);
    }
    markShown_ = false;
}

}  // namespace kavin
