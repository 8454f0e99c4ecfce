// Documents of pages: turning to the next page of an A4 PDF once it is open (the page
// drawn ahead, laid out and drawn on the VGA), opening the first page of a PDF of 200
// pages with the memory it needs beyond a PDF of one page, and recognising a page of the
// letter against the time its reading aloud takes at espeak-ng's default rate. The first
// two take an argument: 1 lays the pages askew by 2 degrees, to be turned level as they
// are drawn.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "acquisition/document_pages.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/machine.h"
#include "recognition/page_reader.h"
#include "support/fake_host.h"
#include "support/picture_files.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"

namespace {

class SilentHost : public test::FakeHost {
public:
    double nextPresentTime() override { return std::numeric_limits<double>::infinity(); }
};

kavin::DocumentTemplate letter() {
    kavin::DocumentTemplate shape;
    shape.pageWidth = 21.0f;
    shape.pageHeight = 29.7f;
    shape.textWidth = 17.0f;
    shape.cropX = 1;
    shape.fontHeight = 0.45f;
    return shape;
}

// A4 at 78 dots per cm.
constexpr int A4Width = 1638;
constexpr int A4Height = 2316;
constexpr double AskewDegrees = 2.0;

// An A4 page of print, each seed a different one, askew when asked.
test::BitPage a4Page(unsigned seed, bool askew) {
    const test::BitPage page = test::printedPage(A4Width, A4Height, seed);
    return askew ? test::askewPage(page, AskewDegrees) : page;
}

struct ViewingMachine {
    ViewingMachine() : machine(host, pc::MachineOptions{}), scope(machine) {
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
    }
    ~ViewingMachine() { kavin::AppGlobals.display = nullptr; }

    SilentHost host;
    pc::Machine machine;
    pc::MachineScope scope;
    test::RecordingOutput output;
    std::unique_ptr<kavin::VgaDisplay> display;
};

void waitUntilDrawn(kavin::DocumentPages& document, int page) {
    const kavin::PageView* ahead = nullptr;
    while (document.pageForReading(page, ahead) == kavin::PageSupply::Availability::Pending) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_TurnToTheNextPageOfAnA4Pdf(benchmark::State& state) {
    const bool askew = state.range(0) != 0;
    const std::string pdf =
        test::encodePdf({a4Page(1, askew), a4Page(2, askew), a4Page(3, askew), a4Page(4, askew)}, 78);
    const test::TemporaryDirectory folder;
    const std::string path = folder.write("BOOK.PDF", pdf);
    ViewingMachine viewing;
    const std::unique_ptr<kavin::DocumentPages> document = kavin::DocumentPages::open(path.c_str(), letter());
    if (!document) {
        state.SkipWithError("the PDF did not open");
        return;
    }
    std::unique_ptr<kavin::PageView> shown(document->showPage(0));
    int current = 0;
    int step = 1;
    double drawing = 0;
    for (auto _ : state) {
        // The reader looks at the page for a moment, in which the next one is drawn.
        state.PauseTiming();
        if (current + step < 0 || current + step >= document->pageCount()) step = -step;
        const auto start = std::chrono::steady_clock::now();
        waitUntilDrawn(*document, current + step);
        drawing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
        current += step;
        shown.reset(document->showPage(current));
        if (!shown) {
            state.SkipWithError("a page did not come");
            return;
        }
        shown->refresh(false);
    }
    // The time a page needs to be drawn ahead, at most, which the reader does not wait for.
    state.counters["ahead_ms"] = 1000 * drawing / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TurnToTheNextPageOfAnA4Pdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(12);

long residentKiB() {
    long value = -1;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "VmRSS:", 6) == 0) value = std::atol(line + 7);
        }
        std::fclose(status);
    }
    return value;
}

// The growth of the resident size while the document is open with its first page shown
// (the pages beside it drawn ahead too), in MiB, measured in a child process after one
// opening of another file has set up what the libraries keep for good.
double openMiB(const std::string& path, const std::string& warmUp) {
    int channel[2];
    if (::pipe(channel) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ViewingMachine viewing;
        { const auto first = kavin::DocumentPages::open(warmUp.c_str(), letter()); }
        ::malloc_trim(0);
        const long before = residentKiB();
        const auto document = kavin::DocumentPages::open(path.c_str(), letter());
        const std::unique_ptr<kavin::PageView> page(document ? document->showPage(0) : nullptr);
        if (page) page->refresh(false);
        if (document && document->pageCount() > 1) waitUntilDrawn(*document, 1);
        const long growth = residentKiB() - before;
        const bool told = ::write(channel[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
        ::_exit(page && told ? 0 : 1);
    }
    ::close(channel[1]);
    long growth = 0;
    const bool heard = child > 0 && ::read(channel[0], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !heard) {
        return -1;
    }
    return static_cast<double>(growth) / 1024;
}

void BM_OpenTheFirstPageOfA200PagePdf(benchmark::State& state) {
    // 200 A4 pages of print, each different; the first two askew when asked, which are
    // all that opening draws.
    const bool askew = state.range(0) != 0;
    const std::string many = [askew] {
        std::vector<test::BitPage> pages;
        for (int n = 0; n < 200; ++n) {
            pages.push_back(n < 2 ? a4Page(100 + n, askew) : test::printedPage(A4Width, A4Height, 100 + n));
        }
        return test::encodePdf(pages, 78);
    }();
    const std::string one = test::encodePdf({a4Page(99, askew)}, 78);
    const test::TemporaryDirectory folder;
    const std::string manyPath = folder.write("MANY.PDF", many);
    const std::string onePath = folder.write("ONE.PDF", one);
    const std::string warmUp = folder.write("WARM.PDF", one);
    const double manyMiB = openMiB(manyPath, warmUp);
    const double oneMiB = openMiB(onePath, warmUp);
    state.counters["file_MiB"] = static_cast<double>(many.size()) / (1 << 20);
    state.counters["open_MiB"] = manyMiB;
    state.counters["one_page_MiB"] = oneMiB;
    state.counters["more_MiB"] = manyMiB - oneMiB;
    ViewingMachine viewing;
    for (auto _ : state) {
        const auto document = kavin::DocumentPages::open(manyPath.c_str(), letter());
        const std::unique_ptr<kavin::PageView> page(document ? document->showPage(0) : nullptr);
        if (!page) {
            state.SkipWithError("the PDF did not open");
            return;
        }
        page->refresh(false);
        // Letting the document go waits for the page being drawn ahead: not counted.
        state.PauseTiming();
        waitUntilDrawn(*document, 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTheFirstPageOfA200PagePdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// espeak-ng speaks 175 words a minute unless told otherwise.
constexpr double DefaultWordsPerSecond = 175.0 / 60;

void BM_RecognitionAheadOfReadingAloud(benchmark::State& state) {
    test::TestMachine machine;
    std::string path = "C:" + std::string(KAVIN_PROGRAM_DIR) + "/DOPIS";
    std::replace(path.begin(), path.end(), '/', '\\');
    kavin::DocumentTemplate shape;
    shape.pageWidth = 21.0f;
    shape.textWidth = 16.0f;
    kavin::BitmapFileSource source;
    const std::unique_ptr<kavin::PageView> page(source.loadBitmap(path.c_str(), shape));
    if (!page) {
        state.SkipWithError("DOPIS.BMP could not be loaded");
        return;
    }
    const kavin::GreyPage grey =
        kavin::greyPage(page->pixels, page->width8, page->height, page->bitsPerPixel, page->colours);
    const std::vector<kavin::ColumnSpan> columns{{0, grey.width}};
    kavin::PageReader reader({}, "ces");
    const std::atomic<bool> cancel = false;
    kavin::PageText text;
    if (reader.read(grey, columns, cancel, text) != kavin::ReadOutcome::Done) {
        state.SkipWithError("the Czech language data of Tesseract is not installed");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        reader.read(grey, columns, cancel, text);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::size_t words = 0;
    for (const kavin::TextLine& line : text.lines) words += line.words.size();
    const double speaking = static_cast<double>(words) / DefaultWordsPerSecond;
    const double recognising = seconds / static_cast<double>(state.iterations());
    state.counters["words"] = static_cast<double>(words);
    state.counters["speaking_s"] = speaking;
    state.counters["recognising_s"] = recognising;
    // How many pages recognition reads on one core while one page is spoken.
    state.counters["pages_ahead"] = speaking / recognising;
}
BENCHMARK(BM_RecognitionAheadOfReadingAloud)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
