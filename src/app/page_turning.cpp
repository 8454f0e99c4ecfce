// Documents of pages: a PDF or a TIFF of several pictures, opened from the command line or
// from the menu of pictures, whose pages F5 and F6 turn.
//
// While such a document is on display, F5 and F6 belong to it: they turn its pages, and
// at its first and last page they say so as the history does at its ends, naming the
// page. The history of scans is left as it is meanwhile, and F5 and F6 go through it
// again once another document has taken the place of the pages (a scan, a saved
// document, the manual, a picture): a document of pages is one document from outside the
// history, like a picture, only one with pages.
//
// A turned page keeps what the reader set on the page before: the magnification, the
// band, the colours and the distance from the left edge; it starts at its top. Its number
// is shown for a moment in the screen's corner, in the paper's colour on the print's, and
// said to whoever listens. A reading to the end (Shift+r) and the reading glide with a
// voice go on with the next page by themselves.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "acquisition/picture_source.h"
#include "app/application.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/display.h"
#include "document/screen_font.h"
#include "pc/bios_calls.h"
#include "recognition/read_aloud.h"
#include "ui/screen_interface.h"
#include "ui/speech_interface.h"

namespace kavin {

namespace {

// How long the page's number stays over the page: two seconds.
constexpr std::uint32_t NoticeTicks = 36;
constexpr int PixelsPerColumn = 8;
constexpr int LargestNoticeZoom = 4;

// "Strana 2 z 6", the page counted from 1.
std::string pageNumberText(int page, int count) {
    char text[48];
    std::snprintf(text, sizeof text, "Strana %d z %d", page + 1, count);
    return text;
}

// Says a short text to whoever listens to the program: the voice of the output, or the
// companion of the screen.
void speakNotice(const char* text) {
    UserInterface* output = AppGlobals.output;
    if (auto* voice = dynamic_cast<SpeechInterface*>(output)) {
        voice->speakText(text);
        return;
    }
    auto* screen = dynamic_cast<ScreenInterface*>(output);
    if (screen != nullptr && screen->speechCompanion != nullptr) {
        screen->speechCompanion->speakText(text);
    }
}

// Draws `text` into the screen's top left corner, magnified as the program's messages
// are, the letters in the paper's colour on a box of the print's: drawn straight into
// video memory, over the page, so that the page itself is on the screen at once.
void drawNotice(const std::string& text) {
    Display* display = AppGlobals.display;
    ScreenFont* font = AppGlobals.screenFont;
    if (display == nullptr || font == nullptr) return;
    const int zoom = std::clamp<int>(AppGlobals.settings ? AppGlobals.settings->textZoom : 1, 1,
                                     LargestNoticeZoom);
    const int glyphRows = font->charHeight();
    // A character's width of box around the text, half a character's height above and below.
    const int columns = std::min<int>((static_cast<int>(text.size()) + 2) * zoom, screenColumns);
    const int lines = (glyphRows * 2) * zoom;
    const int textTop = glyphRows / 2 * zoom;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(columns));
    for (int line = 0; line < lines; ++line) {
        std::fill(row.begin(), row.end(), 0xFF);
        const int glyphRow = (line - textTop) / zoom;
        if (line >= textTop && glyphRow < glyphRows) {
            for (std::size_t c = 0; c < text.size(); ++c) {
                const std::uint8_t bits = font->glyph(static_cast<unsigned char>(text[c]))[glyphRow];
                // Each pixel of the glyph becomes `zoom` pixels across.
                for (int x = 0; x < PixelsPerColumn * zoom; ++x) {
                    if (!((bits >> (7 - x / zoom)) & 1)) continue;
                    const int column = (static_cast<int>(c) + 1) * zoom + x / PixelsPerColumn;
                    if (column < columns) {
                        row[static_cast<std::size_t>(column)] &=
                            static_cast<std::uint8_t>(~(0x80 >> (x % PixelsPerColumn)));
                    }
                }
            }
        }
        display->putBytes(static_cast<std::uint16_t>(line * screenColumns), row.data(),
                          static_cast<std::uint16_t>(columns));
    }
}

}  // namespace

void Application::openPictureFile(const char* path, bool askForPage) {
    retireDocument();
    PictureFileSource source;
    std::unique_ptr<DocumentPages> pages;
    PageView* page = source.openFile(
        path, AppGlobals.settings->templates[currentTemplate],
        askForPage ? PictureFileSource::PageChoice::Ask : PictureFileSource::PageChoice::First,
        pages);
    pages_ = std::move(pages);
    replaceDocument(page);
    if (document == nullptr) {
        pages_.reset();
        return;
    }
    redrawPending = true;
    if (pages_ != nullptr) {
        document->refresh(false);
        redrawPending = false;
        showPageNotice(Notice::Spoken);
    }
}

bool Application::turnPage(int direction, Turn how) {
    redrawPending = true;
    const int count = pages_->pageCount();
    const int current = pages_->currentPage();
    const int wanted = current + direction;
    if (wanted < 0 || wanted >= count) {
        const char* end = direction < 0 ? "Toto je první dokument!"_kam : "Toto je poslední dokument!"_kam;
        reportError("%s\n%s", end, pageNumberText(current, count).c_str());
        return false;
    }
    takeDownPageNotice(false);
    PageView* page = pages_->showPage(wanted);
    if (page == nullptr) return false;
    // The reader's view of the page before goes on on this one.
    page->colours = document->colours;
    page->setZoom(document->zoom);
    if (document->cutOut < 1.0f) page->setCutOut(document->cutOut);
    page->scrollX = std::min(document->scrollX, page->maxScrollX);
    page->scrollY = 0;
    if (reader_ != nullptr) reader_->leavePage();
    // The page before hands its colours to the settings as it goes; the new one has them.
    document.reset(page);
    if (reader_ != nullptr) reader_->documentChanged(page, ReadAloud::Recognition::Now, pages_.get());
    document->refresh(false);
    redrawPending = false;
    // The glide moves the picture at once; a number over it would move along.
    if (how == Turn::ByKey) showPageNotice(Notice::Spoken);
    return true;
}

void Application::showPageNotice(Notice notice) {
    if (pages_ == nullptr || document == nullptr) return;
    const std::string text = pageNumberText(pages_->currentPage(), pages_->pageCount());
    drawNotice(text);
    noticeShown_ = true;
    noticeSince_ = pc::biosTickCount();
    if (notice == Notice::Spoken) speakNotice(text.c_str());
}

void Application::readOnWithNextPage() {
    if (reader_ == nullptr || pages_ == nullptr || !reader_->takeTurnRequest()) return;
    if (!turnPage(+1, Turn::Reading)) return;
    // The reader's own voice says which page it reads, whatever the output.
    showPageNotice(Notice::Silent);
    const std::string text = pageNumberText(pages_->currentPage(), pages_->pageCount()) + ".";
    reader_->speakPageFromStart(text.c_str());
}

void Application::takeDownPageNotice(bool timeUp) {
    if (!noticeShown_) return;
    if (timeUp && pc::biosTickCount() - noticeSince_ < NoticeTicks) return;
    noticeShown_ = false;
    // The page is drawn whole again where the number covered it.
    if (document != nullptr && shownPage == document.get()) {
        document->dirty = DirtyAll;
        document->refresh(false);
    }
}

void Application::continueReading() {
    if (reader_ == nullptr || pages_ == nullptr) return;
    while (reader_->takeGlideTurn() && document != nullptr) {
        if (!turnPage(+1, Turn::Reading)) return;
        speakNotice(pageNumberText(pages_->currentPage(), pages_->pageCount()).c_str());
        document->readingMode(true, false);
    }
}

}  // namespace kavin
