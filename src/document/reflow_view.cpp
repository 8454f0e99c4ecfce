// The reflowed page: its geometry, its keys and the reader's place.
//
// The picture is ceil(screenColumns / zoom) units of 8 pixels wide, so that magnified it
// covers the screen; the layout's lines keep a cell free at either side, and nothing
// scrolls sideways. Positions down the layout are rows of the whole layout magnified;
// the picture holds the layout from pictureTop_ on (a multiple of 8 lines, so that its
// rows are whole rows of the layout), and a position outside it has the picture drawn
// again around it.
//
// The reader's place is a word: the first word of the line at the window's top (in the
// band, when there is one), and in the page view the first word of the reading order
// that the window shows. Switching views, zooming and cutting the words anew keep that
// word in view.
#include "document/reflow_view.h"

#include <algorithm>
#include <new>

#include "app/czech_text.h"
#include "config/settings.h"
#include "display/display.h"
#include "document/camera_view.h"
#include "document/page_words.h"
#include "document/text_view.h"
#include "pc/memory_calls.h"
#include "ui/key_input.h"

namespace kavin {

namespace {

constexpr int CellPixels = 8;
// The rows a page view can address.
constexpr long LargestRow = 0xFFFF;

// Choices of the view menu that the reflow takes itself; the others reach it as keys.
constexpr std::uint16_t ReadingChoice = 1;
constexpr std::uint16_t ZoomInChoice = 2;
constexpr std::uint16_t ZoomOutChoice = 3;
// Menu codes lie below this; keys above it.
constexpr std::uint16_t LastPlainCode = 127;

bool isReflowKey(std::uint16_t code) {
    return code == key::P ||
           (code > LastPlainCode && code != MouseMotionKey && kamUpper(static_cast<unsigned char>(code & 0xFF)) == 'P');
}

// Pages that can be reflowed: documents, not the pictures of messages, nor a reflow, nor
// the camera's picture, which changes under it.
bool canReflow(const PageView& page) {
    return dynamic_cast<const TextView*>(&page) == nullptr && dynamic_cast<const ReflowView*>(&page) == nullptr &&
           dynamic_cast<const CameraView*>(&page) == nullptr;
}

void rememberChoice(bool on) {
    if (AppGlobals.settings != nullptr) AppGlobals.settings->reflow = on ? 1 : 0;
}

int roundUpToRow(int lines) { return (lines + CellPixels - 1) / CellPixels * CellPixels; }

}  // namespace

int ReflowView::pictureLines(int zoom) {
    const long lines = std::min<long>(LargestRow - CellPixels + 1, LargestRow * CellPixels / std::max(zoom, 1));
    return static_cast<int>(lines / CellPixels * CellPixels);
}

ReflowView::ReflowView(PageView& page, const RecognisedLines* recognised)
    : PageView(nullptr, 1, CellPixels, 1, page.bitsPerPixel),
      page_(page),
      regions_(textRegions(page)),
      ink_(page.pixels, page.width8, page.height, page.bitsPerPixel, page.colours, regions_) {
    valid = false;
    colours = page.colours;
    words_ = findWords(ink_, regions_, recognised, page.lineHeight);
    recognisedWordsUsed_ = recognised != nullptr;
    // One band is one reflowed line.
    lineHeight = static_cast<std::uint16_t>(std::min(words_.measures.pitch, 0xFFFF));
    cutOut = page.cutOut;
    if (!layOutAt(page.zoom, wordShownByPage())) return;
    valid = true;
}

ReflowView::~ReflowView() = default;

int ReflowView::shownHeight() const {
    // Below the layout lies as much paper as the screen shows under the band's top, so
    // that the last line can come into the band like every other one.
    const long screen = screenRows;
    const long band = cutOut < 1.0f ? static_cast<long>(static_cast<float>(screen) * std::max(cutOut, 0.0f)) : screen;
    const long below = std::max(screen - band, 0L) * CellPixels / layoutZoom_ + 1;
    return layout_.height + roundUpToRow(static_cast<int>(below));
}

bool ReflowView::compose(int top) {
    const int columns = screenColumns;
    const auto newWidth8 = static_cast<std::uint16_t>((columns + layoutZoom_ - 1) / layoutZoom_);
    const int lines = std::min(shownHeight() - top, pictureLines(layoutZoom_));
    if (lines <= 0) return false;
    const std::size_t bytes = static_cast<std::size_t>(newWidth8) * bitsPerPixel * static_cast<std::size_t>(lines);
    auto* picture = static_cast<std::uint8_t*>(pc::farAlloc(bytes));
    if (picture == nullptr) return false;
    composeLayout(layout_, {page_.pixels, page_.width8, page_.height, page_.bitsPerPixel}, top,
                  {picture, newWidth8, static_cast<std::uint32_t>(lines), bitsPerPixel}, ink_.paper);
    const float band = cutOut;
    replacePixels(picture, newWidth8, static_cast<std::uint16_t>(lines), bitsPerPixel);
    setZoom(layoutZoom_);
    if (band < 1.0f) setCutOut(band);
    // Nothing to scroll sideways: the picture covers the screen and no more is shown.
    maxScrollX = 0;
    scrollX = 0;
    pictureTop_ = top;
    if (markShown_) invertMark();
    return true;
}

long ReflowView::viewRow() const { return static_cast<long>(pictureTop_) / CellPixels * zoom + scrollY; }

long ReflowView::lastRow() const {
    const long rows = static_cast<long>(shownHeight()) * layoutZoom_ / CellPixels;
    return std::max(rows - static_cast<long>(screenRows), 0L);
}

long ReflowView::rowOfLine(std::size_t line) const {
    if (line >= layout_.lines.size()) return 0;
    // A line lower than the pitch stands in the middle of a pitch; a higher one from its
    // top.
    const LayoutLine& shown = layout_.lines[line];
    const long slotTop = std::min<long>(shown.top, (static_cast<long>(shown.top) + shown.bottom) / 2 - layout_.pitch / 2);
    return std::min(std::max(slotTop, 0L) * layoutZoom_ / CellPixels, lastRow());
}

bool ReflowView::showRow(long row) {
    row = std::clamp(row, 0L, lastRow());
    const long pictureRow = static_cast<long>(pictureTop_) / CellPixels * layoutZoom_;
    if (pixels == nullptr || row < pictureRow || row - pictureRow > maxScrollY) {
        // The picture begins a third of its height above the row, at a whole row.
        const int limit = pictureLines(layoutZoom_);
        int top = 0;
        if (shownHeight() > limit) {
            const long line = row * CellPixels / layoutZoom_ - limit / 3;
            top = static_cast<int>(std::clamp(line, 0L, static_cast<long>(shownHeight() - limit)));
            top = top / CellPixels * CellPixels;
        }
        if (!compose(top)) return false;
    }
    scrollY = static_cast<std::uint16_t>(row - static_cast<long>(pictureTop_) / CellPixels * layoutZoom_);
    return true;
}

void ReflowView::moveTo(long row) {
    if (!showRow(row)) {
        reportError("%s", outOfMemoryText);
        return;
    }
    refresh(true);
    syncPage();
}

std::size_t ReflowView::readerLine() const {
    const long row = viewRow();
    const auto& lines = layout_.lines;
    std::size_t low = 0;
    std::size_t high = lines.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (rowOfLine(middle) < row) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return std::min(low, lines.empty() ? 0 : lines.size() - 1);
}

std::uint32_t ReflowView::readerWord() const {
    const std::size_t line = readerLine();
    if (line >= layout_.lines.size() || layout_.lines[line].pieceCount == 0) return 0;
    return layout_.pieces[layout_.lines[line].firstPiece].word;
}

std::size_t ReflowView::lineOfWord(std::uint32_t word) const {
    for (std::size_t i = 0; i < layout_.lines.size(); ++i) {
        const LayoutLine& line = layout_.lines[i];
        if (line.pieceCount > 0 && layout_.pieces[line.firstPiece + line.pieceCount - 1].word >= word) return i;
    }
    return layout_.lines.empty() ? 0 : layout_.lines.size() - 1;
}

std::uint32_t ReflowView::wordShownByPage() const {
    const long zoomed = std::max<long>(page_.zoom, 1);
    const long left = page_.scrollX * CellPixels / zoomed;
    const long top = page_.scrollY * CellPixels / zoomed;
    const long right = (page_.scrollX + static_cast<long>(windowColumns)) * CellPixels / zoomed;
    const long bottom = (page_.scrollY + static_cast<long>(windowRows)) * CellPixels / zoomed;
    const std::vector<ReflowWord>& words = words_.words;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const PixelBox& box = words[i].box;
        if (box.right > left && box.left < right && box.bottom > top && box.top < bottom) {
            return static_cast<std::uint32_t>(i);
        }
    }
    // Nothing of the print in view: the first word below it, or the last one.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].box.top >= top) return static_cast<std::uint32_t>(i);
    }
    return words.empty() ? 0 : static_cast<std::uint32_t>(words.size() - 1);
}

bool ReflowView::layOutAt(std::uint16_t newZoom, std::uint32_t word) {
    newZoom = std::clamp<std::uint16_t>(newZoom, 1, MaxZoom);
    // A cell at each side stays free.
    const int left = (CellPixels + newZoom - 1) / newZoom;
    const int right = (static_cast<int>(screenColumns) - 1) * CellPixels / newZoom;
    ReflowLayout newLayout = layOut(ink_, words_, left, right);
    std::swap(layout_, newLayout);
    const std::uint16_t oldZoom = layoutZoom_;
    const int oldTop = pictureTop_;
    layoutZoom_ = newZoom;
    std::uint8_t* oldPicture = pixels;
    // Composing anew must not release the picture still shown, in case memory is short.
    pixels = nullptr;
    if (!showRow(rowOfLine(lineOfWord(word)))) {
        std::swap(layout_, newLayout);
        layoutZoom_ = oldZoom;
        pictureTop_ = oldTop;
        pixels = oldPicture;
        return false;
    }
    if (oldPicture != nullptr) pc::farFree(oldPicture);
    // Numbered across all views, so that a new view made where an old one was is never
    // taken for it.
    static std::uint32_t layoutsMade = 0;
    version_ = ++layoutsMade;
    return true;
}

void ReflowView::rezoom(int newZoom) {
    if (newZoom < 1 || newZoom > MaxZoom || newZoom == layoutZoom_) return;
    const std::uint32_t word = readerWord();
    const float band = cutOut;
    const std::uint16_t oldZoom = layoutZoom_;
    // The band keeps showing one reflowed line.
    if (band < 1.0f) cutOut = std::min(static_cast<float>(newZoom) * band / oldZoom, 1.0f);
    markShown_ = false;
    if (!layOutAt(static_cast<std::uint16_t>(newZoom), word)) {
        cutOut = band;
        reportError("%s", outOfMemoryText);
        refresh(true);
        return;
    }
    page_.setZoom(static_cast<std::uint16_t>(newZoom));
    refresh(true);
    syncPage();
}

void ReflowView::stepLine(int direction) {
    const long row = viewRow();
    long target = direction > 0 ? lastRow() : 0;
    if (direction > 0) {
        // The line after the reader's, which a view above the first line's place counts
        // as the first.
        for (std::size_t i = readerLine() + 1; i < layout_.lines.size(); ++i) {
            if (rowOfLine(i) > row) {
                target = rowOfLine(i);
                break;
            }
        }
    } else {
        for (std::size_t i = layout_.lines.size(); i-- > 0;) {
            if (rowOfLine(i) < row) {
                target = rowOfLine(i);
                break;
            }
        }
    }
    moveTo(target);
}

void ReflowView::fitBand() {
    const long row = viewRow();
    // The paper below the layout follows the band; the picture is drawn again for it.
    std::uint8_t* oldPicture = pixels;
    pixels = nullptr;
    if (!showRow(row)) {
        pixels = oldPicture;
        reportError("%s", outOfMemoryText);
        return;
    }
    if (oldPicture != nullptr) pc::farFree(oldPicture);
    refresh(true);
}

bool ReflowView::command(std::uint16_t code) {
    switch (code) {
        case key::GreyStar:
        case ReadingChoice:
            glide(shiftHeld());
            return true;
        case key::GreyPlus:
        case ZoomInChoice:
            rezoom(layoutZoom_ + 1);
            return true;
        case key::GreyMinus:
        case ZoomOutChoice:
            rezoom(layoutZoom_ - 1);
            return true;
        case key::Up:
            stepLine(-1);
            return true;
        case key::Down:
            stepLine(+1);
            return true;
        case key::PgUp:
            moveTo(viewRow() - windowRows);
            return true;
        case key::PgDn:
            moveTo(viewRow() + windowRows);
            return true;
        case key::CtrlHome:
        case key::CtrlPgUp:
            moveTo(0);
            return true;
        case key::CtrlEnd:
        case key::CtrlPgDn:
            moveTo(lastRow());
            return true;
        case key::Left:
        case key::Right:
        case key::Home:
        case key::End:
            // The lines fit the window: there is nothing to the side.
            return true;
        case MouseMotionKey:
            if (mouseMotionY != 0) moveTo(viewRow() + mouseMotionY);
            return true;
        default:
            break;
    }
    const unsigned char letter = static_cast<unsigned char>(code & 0xFF);
    if (code > LastPlainCode && letter >= '1' && letter <= '9') {
        rezoom(letter - '0');
        return true;
    }
    // Colours, schemes, inversion and the band work as on any page.
    const float band = cutOut;
    const std::uint16_t line = lineHeight;
    const bool taken = PageView::handleCommand(code);
    if (cutOut != band) fitBand();
    // F9 and F10 make the band the page's text line, as they do on the page.
    if (lineHeight != line) page_.lineHeight = lineHeight;
    syncPage();
    return taken;
}

void ReflowView::useRecognisedWords(const RecognisedLines& recognised) {
    const std::uint32_t word = readerWord();
    const PixelBox box = word < words_.words.size() ? words_.words[word].box : PixelBox{};
    PrintWords newWords = findWords(ink_, regions_, &recognised, page_.lineHeight);
    std::swap(words_, newWords);
    recognisedWordsUsed_ = true;
    // The word at the reader's place is the new word that holds its ink's corner.
    std::uint32_t found = 0;
    for (std::size_t i = 0; i < words_.words.size(); ++i) {
        const PixelBox& each = words_.words[i].box;
        if (each.left <= box.left && box.left < each.right && each.top <= box.bottom && box.top < each.bottom) {
            found = static_cast<std::uint32_t>(i);
            break;
        }
    }
    markShown_ = false;
    if (!layOutAt(layoutZoom_, found)) {
        std::swap(words_, newWords);
        return;
    }
    refresh(true);
}

void ReflowView::placePage() {
    const std::vector<ReflowWord>& words = words_.words;
    const std::uint32_t word = readerWord();
    if (word >= words.size()) return;
    const PixelBox& box = words[word].box;
    const long zoomed = page_.zoom;
    long x = static_cast<long>(box.left) * zoomed / CellPixels - 1;
    long y = static_cast<long>(box.top) * zoomed / CellPixels - 1;
    if (cutOut < 1.0f) {
        // In the band, the word's line stands in its middle.
        const long rows = static_cast<long>(static_cast<float>(screenRows) * cutOut);
        y = (static_cast<long>(box.top) + box.bottom) * zoomed / (2 * CellPixels) - rows / 2;
    }
    page_.scrollX = static_cast<std::uint16_t>(std::clamp(x, 0L, static_cast<long>(page_.maxScrollX)));
    page_.scrollY = static_cast<std::uint16_t>(std::clamp(y, 0L, static_cast<long>(page_.maxScrollY)));
}

void ReflowView::syncPage() {
    page_.colours = colours;
    page_.cutOut = cutOut;
    placePage();
}

void ReflowView::showBox(const PixelBox& box) {
    const long top = static_cast<long>(box.top) * layoutZoom_ / CellPixels;
    const long bottom = (static_cast<long>(box.bottom) * layoutZoom_ + CellPixels - 1) / CellPixels;
    const long row = viewRow();
    if (top >= row && bottom <= row + windowRows) return;
    // The box's line is set where Up and Down set lines.
    for (std::size_t i = 0; i < layout_.lines.size(); ++i) {
        if (layout_.lines[i].bottom > box.top) {
            moveTo(rowOfLine(i));
            return;
        }
    }
    moveTo(top);
}

void ReflowView::setMark(const PixelBox& box) {
    if (markShown_ && box == mark_) return;
    clearMark();
    mark_ = box;
    markShown_ = true;
    invertMark();
}

void ReflowView::clearMark() {
    if (!markShown_) return;
    invertMark();
    markShown_ = false;
}

void ReflowView::invertMark() {
    invertRegion(mark_.left, mark_.top - pictureTop_, mark_.right, mark_.bottom - pictureTop_);
}

std::optional<bool> PageView::reflowCommand(std::uint16_t code) {
    const bool reflowKey = isReflowKey(code);
    if (reflow_ == nullptr) {
        if (!reflowKey || !canReflow(*this)) return std::nullopt;
        if (setReflow(true)) {
            rememberChoice(true);
            refresh(true);
        }
        return true;
    }
    if (reflowKey) {
        setReflow(false);
        rememberChoice(false);
        refresh(true);
        return true;
    }
    return reflow_->command(code);
}

bool PageView::setReflow(bool on) {
    if (on == (reflow_ != nullptr)) return true;
    if (!on) {
        reflow_->placePage();
        cutOut = reflow_->cutOut;
        colours = reflow_->colours;
        reflow_.reset();
        setZoom(zoom);
        dirty = DirtyAll;
        return true;
    }
    if (!canReflow(*this)) return false;
    RecognisedLines recognised;
    const bool known = AppGlobals.pageWords != nullptr && AppGlobals.pageWords->recognisedWords(*this, recognised);
    try {
        auto* view = new (std::nothrow) ReflowView(*this, known ? &recognised : nullptr);
        if (view != nullptr && !view->valid) {
            delete view;
            view = nullptr;
        }
        if (view == nullptr) {
            reportError("%s", outOfMemoryText);
            return false;
        }
        reflow_.reset(view);
    } catch (const std::bad_alloc&) {
        reportError("%s", outOfMemoryText);
        return false;
    }
    return true;
}

}  // namespace kavin
