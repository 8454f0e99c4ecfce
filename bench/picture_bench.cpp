// Opening pictures and PDF pages and showing them laid out: a scanned A4 letter as a PDF
// page and a 12-megapixel colour photo of a page as a JPEG, each read through the DOS
// services, decoded, thresholded, cut to the letter's page and drawn on the VGA.
//
// Beside the time, each reports the memory that one opening needs at its peak, measured
// in a child process as the growth of its resident size, as counters: peak_MiB, and decoded_MiB, the picture that the file holds decoded in its own
// colours (three bytes a pixel for the photo, one for the grey PDF page as drawn).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "acquisition/picture_source.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/machine.h"
#include "support/fake_host.h"
#include "support/picture_files.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"

namespace {

// A host that never asks for a frame: the time is the program's, not a window's.
class SilentHost : public test::FakeHost {
public:
    double nextPresentTime() override { return std::numeric_limits<double>::infinity(); }
};

// An A4 letter: 21 cm of paper with 17 cm of print, cut to its page.
kavin::DocumentTemplate letter() {
    kavin::DocumentTemplate shape;
    shape.pageWidth = 21.0f;
    shape.pageHeight = 29.7f;
    shape.textWidth = 17.0f;
    shape.cropX = 1;
    shape.fontHeight = 0.45f;
    return shape;
}

struct ViewingMachine {
    ViewingMachine() : machine(host, pc::MachineOptions{}), scope(machine) {
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
    }
    ~ViewingMachine() { kavin::AppGlobals.display = nullptr; }

    // Opens the file and shows its page as the program does.
    bool openAndShow(const std::string& path) {
        kavin::PictureFileSource source;
        const std::unique_ptr<kavin::PageView> page(source.loadPicture(path.c_str(), letter(), 1));
        if (!page) return false;
        page->refresh(false);
        return true;
    }

    SilentHost host;
    pc::Machine machine;
    pc::MachineScope scope;
    test::RecordingOutput output;
    std::unique_ptr<kavin::VgaDisplay> display;
};

// A line of /proc/self/status in KiB: VmRSS now, VmHWM the most since the last reset.
long statusKiB(const char* field) {
    long value = -1;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, field, length) == 0) value = std::atol(line + length + 1);
        }
        std::fclose(status);
    }
    return value;
}

// The memory that one opening needs at its peak, in MiB; negative when it failed. A child
// process opens the file once first, so that what the libraries set up once in a process
// (poppler's fonts and tables) is not counted, gives back the memory it freed, resets its
// peak resident size and opens the file again; it tells the growth through a pipe.
double peakMiB(const std::string& path) {
    int channel[2];
    if (::pipe(channel) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ViewingMachine viewing;
        bool shown = viewing.openAndShow(path);
        ::malloc_trim(0);
        if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        const long before = statusKiB("VmRSS:");
        shown = shown && viewing.openAndShow(path);
        const long growth = statusKiB("VmHWM:") - before;
        const bool told = ::write(channel[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
        ::_exit(shown && told && before >= 0 ? 0 : 1);
    }
    ::close(channel[1]);
    long growth = 0;
    const bool heard =
        child > 0 && ::read(channel[0], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !heard) {
        return -1;
    }
    return static_cast<double>(growth) / 1024;
}

void openAndShow(benchmark::State& state, const std::string& name, const std::string& bytes,
                 double decodedMiB) {
    const test::TemporaryDirectory folder;
    const std::string path = folder.write(name, bytes);
    // Measured first, in a child whose heap is not yet grown by the timed openings.
    state.counters["peak_MiB"] = peakMiB(path);
    state.counters["decoded_MiB"] = decodedMiB;
    ViewingMachine viewing;
    for (auto _ : state) {
        if (!viewing.openAndShow(path)) {
            state.SkipWithError("the picture gave no page");
            return;
        }
    }
}

void BM_OpenA4PdfPageAndShowItLaidOut(benchmark::State& state) {
    // A letter scanned at 300 dots an inch into a PDF, drawn at the page's resolution.
    static const std::string pdf = test::encodePdf({test::printedPage(2480, 3508, 4)}, 300 / 2.54);
    const double drawnPixels = 21.0 * 78 * 29.7 * 78;
    openAndShow(state, "LETTER.PDF", pdf, drawnPixels / (1 << 20));
}
BENCHMARK(BM_OpenA4PdfPageAndShowItLaidOut)->Unit(benchmark::kMillisecond);

void BM_Open12MegapixelJpegAndShowItLaidOut(benchmark::State& state) {
    // 4000 x 3000 pixels of a photo of print at 300 dots an inch.
    static const std::string jpeg = test::encodePicture(
        test::printedPage(4000, 3000, 5), test::PictureEncoding::JpegColour, 300 / 2.54);
    openAndShow(state, "PHOTO.JPG", jpeg, 4000.0 * 3000 * 3 / (1 << 20));
}
BENCHMARK(BM_Open12MegapixelJpegAndShowItLaidOut)->Unit(benchmark::kMillisecond);

}  // namespace
