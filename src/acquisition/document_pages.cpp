// The pages of a document file, drawn ahead.
//
// One thread of the document draws the pages that are wanted next: the neighbours of the
// page on display, and the page that recognition will read next. Drawing a page is all
// of the work before its lay-out: decoding, turning it level, its print or greys and its
// finer picture to read. The file's decoder is used by one thread at a time (poppler's
// documents are not made for more); when the page to be shown has not been drawn yet,
// the program draws it itself, after the thread has finished decoding the page it is
// drawing. The drawn pixels are laid out into pages on the program's thread, which owns
// the far memory, between two keys.
//
// Every page being drawn counts for the machine as work in progress (pc/work_calls.h), so
// that a headless run's virtual clock does not pass it by and scripted keys find the
// pages drawn, whatever the speed of the computer.
#include "acquisition/document_pages.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "acquisition/picture_source.h"
#include "app/file_selection.h"
#include "document/acquired_page.h"
#include "pc/memory_calls.h"
#include "pc/work_calls.h"
#include "picture/picture_file.h"

namespace kavin {

namespace {

// The pages kept drawn ahead around the page on display: the next one first, since
// readers go forward, then the one before it.
constexpr int Neighbours[] = {+1, -1};

struct DrawnPage {
    picture::Outcome outcome = picture::Outcome::Damaged;
    PreparedPage page;
};

struct Job {
    int page = 0;
    PagePreparation how;
    std::unique_ptr<pc::BusyWork> busy;
};

// A copy of a PDF's bytes for the drawings that its pages are read from, which may be
// made on any thread and after the document is closed; none without the memory, and
// the pages are read from their own pixels.
std::shared_ptr<const std::vector<std::uint8_t>> copyOfBytes(const std::uint8_t* bytes, std::size_t size) {
    try {
        return std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

struct DocumentPages::Impl {
    FarBlock bytes;
    std::size_t size = 0;
    std::unique_ptr<picture::PictureFile> file;
    std::string path;
    DocumentTemplate documentTemplate;
    bool templateGrey = false;
    std::shared_ptr<const std::vector<std::uint8_t>> pdfBytes;
    int count = 0;
    int current = 0;
    // The page that recognition asked for last, kept beside the neighbours.
    int reading = -1;

    // The file's decoder, for one thread at a time.
    std::mutex decoding;

    // Shared with the thread under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    int drawing = -1;
    std::map<int, DrawnPage> drawn;
    bool stopping = false;
    std::thread thread;

    // The program's own: pages laid out from what was drawn, silently.
    std::map<int, std::unique_ptr<AcquiredPageView>> laidOut;

    ~Impl();
    // What a page is prepared by, as things are now on the program's thread.
    PagePreparation preparation();
    void run();
    bool wanted(int page) const;
    void want(int page);
    void forgetUnwanted();
    DrawnPage draw(int page);
    DrawnPage takeDrawn(int page);
    void layOutDrawn();
};

DocumentPages::Impl::~Impl() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        queue.clear();
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
    // The pages laid out ahead were never shown: their colours are not the user's.
    laidOut.clear();
}

PagePreparation DocumentPages::Impl::preparation() {
    PagePreparation how;
    if (AppGlobals.settings) how.shades = AppGlobals.settings->pictureShades;
    how.templateGrey = templateGrey;
    how.byteLimit = pc::farFreeBytes();
    how.pdfBytes = pdfBytes;
    how.decoder = &decoding;
    return how;
}

void DocumentPages::Impl::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        Job job = std::move(queue.front());
        queue.pop_front();
        drawing = job.page;
        lock.unlock();
        DrawnPage result;
        result.outcome = preparePage(*file, job.page, job.how, result.page);
        lock.lock();
        drawing = -1;
        drawn[job.page] = std::move(result);
        job.busy->finish();
        changed.notify_all();
    }
}

bool DocumentPages::Impl::wanted(int page) const {
    if (page == reading) return true;
    return std::any_of(std::begin(Neighbours), std::end(Neighbours),
                       [&](int step) { return page == current + step; });
}

void DocumentPages::Impl::want(int page) {
    if (page < 0 || page >= count || laidOut.count(page) != 0) return;
    const std::lock_guard lock(mutex);
    if (drawn.count(page) != 0 || drawing == page) return;
    if (std::any_of(queue.begin(), queue.end(), [&](const Job& job) { return job.page == page; })) {
        return;
    }
    Job job;
    job.page = page;
    job.how = preparation();
    job.busy = std::make_unique<pc::BusyWork>();
    queue.push_back(std::move(job));
    changed.notify_all();
}

void DocumentPages::Impl::forgetUnwanted() {
    for (auto it = laidOut.begin(); it != laidOut.end();) {
        it = wanted(it->first) ? std::next(it) : laidOut.erase(it);
    }
    const std::lock_guard lock(mutex);
    for (auto it = drawn.begin(); it != drawn.end();) {
        it = wanted(it->first) ? std::next(it) : drawn.erase(it);
    }
    std::erase_if(queue, [this](const Job& job) { return !wanted(job.page); });
}

DrawnPage DocumentPages::Impl::takeDrawn(int page) {
    std::unique_lock lock(mutex);
    // A page in the queue is drawn here at once rather than after the others.
    std::erase_if(queue, [page](const Job& job) { return job.page == page; });
    changed.wait(lock, [&] { return drawing != page; });
    const auto found = drawn.find(page);
    if (found == drawn.end()) {
        lock.unlock();
        return draw(page);
    }
    DrawnPage result = std::move(found->second);
    drawn.erase(found);
    return result;
}

DrawnPage DocumentPages::Impl::draw(int page) {
    DrawnPage result;
    result.outcome = preparePage(*file, page, preparation(), result.page);
    return result;
}

void DocumentPages::Impl::layOutDrawn() {
    std::map<int, DrawnPage> ready;
    {
        const std::lock_guard lock(mutex);
        for (auto it = drawn.begin(); it != drawn.end();) {
            if (it->second.outcome != picture::Outcome::Done || laidOut.count(it->first) != 0) {
                ++it;
                continue;
            }
            ready.insert(drawn.extract(it++));
        }
    }
    for (auto& [page, result] : ready) {
        AcquiredPageView* made =
            layOutPage(result.page, documentTemplate, AcquiredPageView::Notices::Silent);
        // Without memory for it now, the page is laid out when it is shown, and told then.
        if (made) laidOut[page].reset(made);
    }
}

DocumentPages::DocumentPages(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DocumentPages::~DocumentPages() = default;

std::unique_ptr<DocumentPages> DocumentPages::open(const char* path,
                                                   const DocumentTemplate& documentTemplate) {
    auto impl = std::make_unique<Impl>();
    if (!readWholeFile(path, impl->bytes, impl->size)) return nullptr;
    impl->file = std::make_unique<picture::PictureFile>(impl->bytes.get(), impl->size);
    const picture::Outcome opened = impl->file->open();
    if (opened != picture::Outcome::Done) {
        reportPictureOutcome(opened, path);
        return nullptr;
    }
    impl->path = path;
    impl->documentTemplate = documentTemplate;
    impl->templateGrey = wantsGrey(documentTemplate);
    if (impl->file->kind() == picture::Kind::Pdf) impl->pdfBytes = copyOfBytes(impl->bytes.get(), impl->size);
    impl->count = impl->file->pageCount();
    if (impl->count > 1) {
        try {
            impl->thread = std::thread([raw = impl.get()] { raw->run(); });
        } catch (const std::system_error&) {
            // Without the thread every page is drawn when it is shown.
        }
    }
    return std::unique_ptr<DocumentPages>(new DocumentPages(std::move(impl)));
}

int DocumentPages::pageCount() const { return impl_->count; }
int DocumentPages::currentPage() const { return impl_->current; }
const char* DocumentPages::fileName() const { return fileNameOf(impl_->path.c_str()); }

PageView* DocumentPages::showPage(int n) {
    Impl& impl = *impl_;
    if (n < 0 || n >= impl.count) return nullptr;
    std::unique_ptr<AcquiredPageView> page;
    const auto ahead = impl.laidOut.find(n);
    if (ahead != impl.laidOut.end()) {
        page = std::move(ahead->second);
        impl.laidOut.erase(ahead);
        // Shown now: its colours are the user's from here on.
        page->handsColoursBack = true;
        if (AppGlobals.settings) page->colours = AppGlobals.settings->colourSchemes[0];
    } else {
        const DrawnPage drawn =
            impl.thread.joinable() ? impl.takeDrawn(n) : impl.draw(n);
        if (drawn.outcome != picture::Outcome::Done) {
            reportPictureOutcome(drawn.outcome, impl.path.c_str());
            return nullptr;
        }
        page.reset(layOutPage(drawn.page, impl.documentTemplate, AcquiredPageView::Notices::Shown));
        if (!page) return nullptr;
    }
    // A page prepared before the reader last chose between print and greys is shown as
    // chosen.
    const std::uint16_t chosen = chosenBitsPerPixel();
    if (chosen != 0 && page->bitsPerPixel != chosen) page->showAs(chosen);
    impl.current = n;
    impl.forgetUnwanted();
    for (const int step : Neighbours) impl.want(n + step);
    return page.release();
}

PageSupply::Availability DocumentPages::pageForReading(int n, const PageView*& page) {
    Impl& impl = *impl_;
    page = nullptr;
    if (n < 0 || n >= impl.count) return Availability::Failed;
    if (n != impl.reading) {
        impl.reading = n;
        impl.forgetUnwanted();
    }
    impl.layOutDrawn();
    const auto ahead = impl.laidOut.find(n);
    if (ahead != impl.laidOut.end()) {
        page = ahead->second.get();
        return Availability::Ready;
    }
    {
        const std::lock_guard lock(impl.mutex);
        const auto found = impl.drawn.find(n);
        // A page that could not be drawn, or not laid out for want of memory, is not read.
        if (found != impl.drawn.end()) return Availability::Failed;
    }
    if (!impl.thread.joinable()) return Availability::Failed;
    impl.want(n);
    return Availability::Pending;
}

void DocumentPages::poll() { impl_->layOutDrawn(); }

}  // namespace kavin
