#include "recognition/recognizer.h"

#include <new>
#include <system_error>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "codepage/kamenicky.h"
#include "document/acquired_page.h"
#include "document/page_view.h"
#include "pc/work_calls.h"

namespace kavin {

// What the worker and the program share of one page. The program's thread makes it and
// destroys it after the worker has ended; until the worker sets `done` only the worker
// touches the outcome and the text.
struct Recognizer::Job {
    GreyPage page;
    // A finer picture of the page to read in its place, and where it lies on the page.
    std::shared_ptr<const picture::ReadingPicture> reading;
    double pageScale = 1;
    double pageLeft = 0;
    int pageWidth = 0;
    std::vector<ColumnSpan> columns;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    ReadOutcome outcome = ReadOutcome::Failed;
    PageText text;
    std::unique_ptr<pc::BusyWork> busy;

    // Makes the page to read from the finer picture, on the worker.
    ReadOutcome drawReadingPicture() {
        picture::Picture drawn;
        if (reading->draw(drawn) != picture::Outcome::Done) return ReadOutcome::Failed;
        page = greyPage(drawn, reading->dotsPerCm, pageScale, pageLeft, pageWidth);
        reading.reset();
        return ReadOutcome::Done;
    }
};

std::vector<ColumnSpan> pageColumns(const PageView& page) {
    const int width = page.width8 * 8;
    int left = std::min(page.textLeft * 8, width);
    int right = std::min(page.textRight * 8, width);
    if (right <= left) {
        left = 0;
        right = width;
    }
    std::vector<ColumnSpan> columns{{left, right}};
    const auto* acquired = dynamic_cast<const AcquiredPageView*>(&page);
    if (!acquired || acquired->columnPitch == 0) return columns;
    for (int k = 1; k < acquired->columnCount; ++k) {
        const int columnLeft = left + k * acquired->columnPitch;
        if (columnLeft >= width) break;
        columns.push_back({columnLeft, std::min(columnLeft + (right - left), width)});
    }
    return columns;
}

Recognizer::Recognizer(std::string dataPath, std::string language) {
    reader_.reset(new (std::nothrow) PageReader(std::move(dataPath), std::move(language)));
    valid = reader_ != nullptr;
}

Recognizer::~Recognizer() { cancel(); }

void Recognizer::start(const PageView& page) {
    cancel();
    if (state_ == State::Unavailable) return;
    state_ = State::Failed;
    try {
        auto job = std::make_unique<Job>();
        const auto* acquired = dynamic_cast<const AcquiredPageView*>(&page);
        if (acquired && acquired->readingPicture && acquired->readingPicture->dotsPerCm > 0 &&
            acquired->dotsPerCm > 0) {
            job->reading = acquired->readingPicture;
            job->pageScale = acquired->dotsPerCm / job->reading->dotsPerCm;
            job->pageLeft = -static_cast<double>(acquired->cutLeft);
            job->pageWidth = page.width8 * 8;
        } else {
            job->page = greyPage(page.pixels, page.width8, page.height, page.bitsPerPixel, page.colours);
            if (acquired) job->page.dotsPerCm = acquired->dotsPerCm;
        }
        job->columns = pageColumns(page);
        job->busy = std::make_unique<pc::BusyWork>();
        Job* shared = job.get();
        PageReader* reader = reader_.get();
        worker_ = std::thread([shared, reader] {
#if defined(__linux__)
            // Reading a page takes seconds of CPU; on a machine with few cores the keys
            // and the drawing must not wait behind it, so this thread yields to them.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
            try {
                if (shared->reading) shared->outcome = shared->drawReadingPicture();
                if (!shared->reading || shared->outcome == ReadOutcome::Done) {
                    shared->outcome = reader->read(shared->page, shared->columns, shared->cancel, shared->text);
                }
            } catch (const std::bad_alloc&) {
                shared->outcome = ReadOutcome::Failed;
            }
            // The copy of the page is not needed any more; the text waits for the program.
            shared->page = GreyPage{};
            shared->done.store(true, std::memory_order_release);
            shared->busy->finish();
        });
        job_ = std::move(job);
        state_ = State::Working;
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
        // No thread could be started: the page stays unread.
    }
}

void Recognizer::cancel() {
    if (job_) {
        job_->cancel.store(true);
        if (worker_.joinable()) worker_.join();
        job_.reset();
    }
    text_.lines.clear();
    if (state_ != State::Unavailable) state_ = State::Idle;
}

void Recognizer::finishJob() {
    if (worker_.joinable()) worker_.join();
    switch (job_->outcome) {
        case ReadOutcome::Done:
            text_ = std::move(job_->text);
            state_ = State::Ready;
            break;
        case ReadOutcome::LanguageMissing:
            state_ = State::Unavailable;
            break;
        case ReadOutcome::Cancelled:
            state_ = State::Idle;
            break;
        case ReadOutcome::Failed:
            state_ = State::Failed;
            break;
    }
    job_.reset();
}

Recognizer::State Recognizer::state() {
    if (job_ && job_->done.load(std::memory_order_acquire)) finishJob();
    return state_;
}

const PageText* Recognizer::text() { return state() == State::Ready ? &text_ : nullptr; }

PageText Recognizer::takeText() {
    if (state() != State::Ready) return {};
    state_ = State::Idle;
    return std::move(text_);
}

bool Recognizer::takeMissingNotice() {
    if (state() != State::Unavailable || missingNoticeGiven_) return false;
    missingNoticeGiven_ = true;
    return true;
}

const char* Recognizer::missingDataText() {
    return "Text stránek nelze rozpoznat: chybí česká data programu Tesseract (balíček "
           "tesseract-ocr-ces)."_kam;
}

}  // namespace kavin
