// The larger screens and smooth edges: full redraws and scroll steps on 1280 x 1024
// beside the same on 640 x 480 and beside a copy of the planes' bytes, the smoothed
// drawing at every zoom on the sample letter, and the making of its outline: of the
// whole letter at once, and of one band of rows as drawing makes it.
//
// The pages are the letter of the program directory (DOPIS.BMP, 1640 x 2317 dots of
// print, drawn from it as the program shows it) and, for 4-bit drawing, the same noise
// as the other drawing benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "display/page_outline.h"
#include "display/screen_mode.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/memory_calls.h"
#include "support/fake_host.h"

namespace {

class SilentHost : public test::FakeHost {
public:
    double nextPresentTime() override { return std::numeric_limits<double>::infinity(); }
};

// The dots of a 1-bit Windows bitmap, top line first, print set; empty if unreadable.
struct Dots {
    std::vector<std::uint8_t> bytes;
    std::uint16_t width8 = 0;
    std::uint16_t height = 0;
};

Dots letterDots() {
    std::ifstream in(std::string(KAVIN_PROGRAM_DIR) + "/DOPIS.BMP", std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Dots dots;
    if (file.size() < 62) return dots;
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    const std::uint32_t offset = word(10);
    const std::uint32_t width = word(18);
    const std::uint32_t height = word(22);
    const std::size_t stride = (width + 31) / 32 * 4;
    dots.width8 = static_cast<std::uint16_t>((width + 7) / 8);
    dots.height = static_cast<std::uint16_t>(height);
    dots.bytes.assign(static_cast<std::size_t>(dots.width8) * height, 0);
    // Colour 1 of its table is the dark one, print.
    for (std::uint32_t y = 0; y < height && offset + (height - y) * stride <= file.size(); ++y) {
        std::memcpy(&dots.bytes[y * dots.width8], &file[offset + (height - 1 - y) * stride], dots.width8);
    }
    return dots;
}

std::vector<std::uint8_t> noise(std::size_t bytes) {
    std::vector<std::uint8_t> result(bytes);
    std::uint32_t seed = 99;
    for (auto& byte : result) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return result;
}

// A machine whose display shows `resolution`, with one page.
struct ScreenMachine {
    ScreenMachine(const char* resolution, std::uint16_t bitsPerPixel, std::uint16_t zoom)
        : machine(host, pc::MachineOptions{}), scope(machine) {
        display = std::make_unique<kavin::VgaDisplay>(kavin::chooseScreenMode(resolution));
        kavin::AppGlobals.display = display.get();
        std::vector<std::uint8_t> image;
        std::uint16_t width8 = 205;
        std::uint16_t height = 2300;
        if (bitsPerPixel == 1) {
            Dots dots = letterDots();
            image = std::move(dots.bytes);
            width8 = dots.width8;
            height = dots.height;
        } else {
            image = noise(static_cast<std::size_t>(width8) * bitsPerPixel * height);
        }
        auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(image.size()));
        if (pixels != nullptr && !image.empty()) std::memcpy(pixels, image.data(), image.size());
        page = std::make_unique<kavin::PageView>(pixels, width8, height, zoom, bitsPerPixel);
        // The print of the letter's body, not its margin.
        page->scrollX = std::min<std::uint16_t>(static_cast<std::uint16_t>(20 * zoom), page->maxScrollX);
        page->scrollY = std::min<std::uint16_t>(static_cast<std::uint16_t>(130 * zoom), page->maxScrollY);
    }
    ~ScreenMachine() {
        page.reset();
        display.reset();
        kavin::AppGlobals.display = nullptr;
    }
    void fullRedraw() {
        page->drawRegion(0, 0, static_cast<std::uint16_t>(std::min<long>(kavin::windowColumns, page->zoom * page->width8)),
                         kavin::windowRows, page->scrollX, page->scrollY, page->zoom);
    }

    SilentHost host;
    pc::Machine machine;
    pc::MachineScope scope;
    std::unique_ptr<kavin::VgaDisplay> display;
    std::unique_ptr<kavin::PageView> page;
};

void copyBaseline(benchmark::State& state, std::size_t bytes) {
    std::vector<std::uint8_t> source(bytes, 0x5A);
    std::vector<std::uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The four planes of a screen of 1280 x 1024.
void BM_BaselineCopyOfTheLargeScreen(benchmark::State& state) { copyBaseline(state, 4 * 160 * 1024); }
BENCHMARK(BM_BaselineCopyOfTheLargeScreen)->Unit(benchmark::kMicrosecond);

void fullRedraw(benchmark::State& state, const char* resolution, std::uint16_t bitsPerPixel,
                kavin::Smoothing smoothing) {
    const auto zoom = static_cast<std::uint16_t>(state.range(0));
    ScreenMachine screen(resolution, bitsPerPixel, zoom);
    screen.display->setSmoothing(smoothing);
    screen.fullRedraw();  // the outline is made once, before the timing
    for (auto _ : state) screen.fullRedraw();
}

void BM_FullRedrawOneBitLarge(benchmark::State& state) { fullRedraw(state, "1280x1024", 1, kavin::Smoothing::Off); }
BENCHMARK(BM_FullRedrawOneBitLarge)->Arg(1)->Arg(3)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_FullRedrawFourBitStandard(benchmark::State& state) { fullRedraw(state, "640x480", 4, kavin::Smoothing::Off); }
BENCHMARK(BM_FullRedrawFourBitStandard)->Arg(1)->Arg(2)->Arg(4)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_FullRedrawFourBitLarge(benchmark::State& state) { fullRedraw(state, "1280x1024", 4, kavin::Smoothing::Off); }
BENCHMARK(BM_FullRedrawFourBitLarge)->Arg(1)->Arg(2)->Arg(4)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_SmoothedRedrawSharp(benchmark::State& state) { fullRedraw(state, "640x480", 1, kavin::Smoothing::Sharp); }
BENCHMARK(BM_SmoothedRedrawSharp)->DenseRange(2, 20, 1)->Unit(benchmark::kMicrosecond);

void BM_SmoothedRedrawSoft(benchmark::State& state) { fullRedraw(state, "640x480", 1, kavin::Smoothing::Soft); }
BENCHMARK(BM_SmoothedRedrawSoft)->DenseRange(2, 20, 1)->Unit(benchmark::kMicrosecond);

void BM_SmoothedRedrawGrey(benchmark::State& state) { fullRedraw(state, "640x480", 4, kavin::Smoothing::Soft); }
BENCHMARK(BM_SmoothedRedrawGrey)->Arg(2)->Arg(4)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_SmoothedRedrawSharpLarge(benchmark::State& state) { fullRedraw(state, "1280x1024", 1, kavin::Smoothing::Sharp); }
BENCHMARK(BM_SmoothedRedrawSharpLarge)->Arg(2)->Arg(3)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_SmoothedRedrawSoftLarge(benchmark::State& state) { fullRedraw(state, "1280x1024", 1, kavin::Smoothing::Soft); }
BENCHMARK(BM_SmoothedRedrawSoftLarge)->Arg(2)->Arg(3)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

// One step of a diagonal scroll: the start address moves, one column and one row are
// drawn; back and forth, so that every step is incremental. Down the page, the steps go
// on down and back up, on the large screen with the start through every bank of the
// ring, and slowest_us is the slowest step. Smoothed, the page is first shown and the
// outline of its other rows made on its thread, as it is by the time a reader's first
// key comes.
void scrollStep(benchmark::State& state, const char* resolution, std::uint16_t bitsPerPixel,
                kavin::Smoothing smoothing, bool downThePage) {
    const auto zoom = static_cast<std::uint16_t>(state.range(0));
    ScreenMachine screen(resolution, bitsPerPixel, zoom);
    screen.display->setSmoothing(smoothing);
    kavin::PageView& page = *screen.page;
    page.refresh(false);
    screen.display->finishOutlines();
    int sideways = 1;
    int downwards = 1;
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (downThePage && page.scrollY + 2 >= page.maxScrollY) downwards = -1;
        if (downThePage && page.scrollY <= 2) downwards = 1;
        if (!downThePage) downwards = sideways;
        page.scrollX = static_cast<std::uint16_t>(page.scrollX + sideways);
        page.scrollY = static_cast<std::uint16_t>(page.scrollY + downwards);
        page.refresh(false);
        sideways = -sideways;
        slowest = std::max(slowest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["slowest_us"] = slowest;
}

void BM_SmoothedScrollStepSharp(benchmark::State& state) { scrollStep(state, "640x480", 1, kavin::Smoothing::Sharp, false); }
BENCHMARK(BM_SmoothedScrollStepSharp)->Arg(2)->Arg(3)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_SmoothedScrollStepSoft(benchmark::State& state) { scrollStep(state, "640x480", 1, kavin::Smoothing::Soft, false); }
BENCHMARK(BM_SmoothedScrollStepSoft)->Arg(2)->Arg(3)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_ScrollStepLarge(benchmark::State& state) { scrollStep(state, "1280x1024", 1, kavin::Smoothing::Off, true); }
BENCHMARK(BM_ScrollStepLarge)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_SmoothedScrollDownSharp(benchmark::State& state) { scrollStep(state, "640x480", 1, kavin::Smoothing::Sharp, true); }
BENCHMARK(BM_SmoothedScrollDownSharp)->Arg(2)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_SmoothedScrollDownSoft(benchmark::State& state) { scrollStep(state, "640x480", 1, kavin::Smoothing::Soft, true); }
BENCHMARK(BM_SmoothedScrollDownSoft)->Arg(2)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_SmoothedScrollStepSharpLarge(benchmark::State& state) { scrollStep(state, "1280x1024", 1, kavin::Smoothing::Sharp, false); }
BENCHMARK(BM_SmoothedScrollStepSharpLarge)->Arg(2)->Arg(3)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_SmoothedScrollStepSoftLarge(benchmark::State& state) { scrollStep(state, "1280x1024", 1, kavin::Smoothing::Soft, false); }
BENCHMARK(BM_SmoothedScrollStepSoftLarge)->Arg(2)->Arg(3)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

// The step down that brings into view the first rows of a band of the outline that no
// drawing has met: each time the letter is shown afresh (its outline forgotten) with
// the last rows of a band at the bottom, the rest of its outline is made on its thread
// as after a reader's first look, and the step is timed.
void scrollIntoNewBand(benchmark::State& state, const char* resolution, kavin::Smoothing smoothing) {
    const auto zoom = static_cast<std::uint16_t>(state.range(0));
    ScreenMachine screen(resolution, 1, zoom);
    screen.display->setSmoothing(smoothing);
    kavin::PageView& page = *screen.page;
    const auto lastRow = [&](std::uint32_t scrollY) { return (8 * (scrollY + kavin::windowRows + 1u) - 1) / zoom; };
    const auto bandOf = [](std::uint32_t row) { return row / kavin::OutlineBands::StandardBandRows; };
    std::uint32_t start = page.scrollY;
    while (start + 1 < page.maxScrollY && bandOf(lastRow(start + 1)) == bandOf(lastRow(start))) ++start;
    for (auto _ : state) {
        state.PauseTiming();
        page.imageChanged();
        page.scrollX = static_cast<std::uint16_t>(std::min<int>(20 * zoom, page.maxScrollX));
        page.scrollY = static_cast<std::uint16_t>(start);
        page.dirty = kavin::DirtyAll;
        page.refresh(false);
        screen.display->finishOutlines();
        state.ResumeTiming();
        page.scrollY = static_cast<std::uint16_t>(start + 1);
        page.refresh(false);
    }
}

void BM_SmoothedScrollIntoNewBandSharp(benchmark::State& state) { scrollIntoNewBand(state, "640x480", kavin::Smoothing::Sharp); }
BENCHMARK(BM_SmoothedScrollIntoNewBandSharp)->Arg(2)->Arg(8)->Arg(20)->Iterations(40)->Unit(benchmark::kMicrosecond);

void BM_SmoothedScrollIntoNewBandSoft(benchmark::State& state) { scrollIntoNewBand(state, "640x480", kavin::Smoothing::Soft); }
BENCHMARK(BM_SmoothedScrollIntoNewBandSoft)->Arg(2)->Arg(8)->Arg(20)->Iterations(40)->Unit(benchmark::kMicrosecond);

void BM_SmoothedScrollIntoNewBandSoftLarge(benchmark::State& state) { scrollIntoNewBand(state, "1280x1024", kavin::Smoothing::Soft); }
BENCHMARK(BM_SmoothedScrollIntoNewBandSoftLarge)->Arg(2)->Arg(8)->Arg(20)->Iterations(40)->Unit(benchmark::kMicrosecond);

// The first soft redraw at a zoom, as a reader's key that changes the zoom gives it: the
// letter drawn at the zoom next to it (one above, at the largest one below), then at
// this one. Ahead, the levels of the crossed cells were worked out on their thread after
// that drawing, as by the time a reader's next key comes; not ahead, they are worked out
// as they are drawn.
void firstRedrawAtANewZoom(benchmark::State& state, const char* resolution, bool ahead) {
    const auto zoom = static_cast<std::uint16_t>(state.range(0));
    const auto before = static_cast<std::uint16_t>(zoom < kavin::MaxZoom ? zoom + 1 : zoom - 1);
    ScreenMachine screen(resolution, 1, zoom);
    screen.display->setSmoothing(kavin::Smoothing::Soft);
    kavin::PageView& page = *screen.page;
    const auto showAt = [&](std::uint16_t z) {
        page.setZoom(z);
        page.scrollX = std::min<std::uint16_t>(static_cast<std::uint16_t>(20 * z), page.maxScrollX);
        page.scrollY = std::min<std::uint16_t>(static_cast<std::uint16_t>(130 * z), page.maxScrollY);
        screen.fullRedraw();
    };
    showAt(zoom);
    screen.display->finishOutlines();
    for (auto _ : state) {
        state.PauseTiming();
        showAt(before);
        screen.display->finishOutlines();
        if (!ahead) screen.display->forgetLevelsAhead();
        state.ResumeTiming();
        showAt(zoom);
    }
}

void BM_SoftRedrawAtANewZoom(benchmark::State& state) { firstRedrawAtANewZoom(state, "640x480", false); }
BENCHMARK(BM_SoftRedrawAtANewZoom)->DenseRange(2, 20, 1)->Unit(benchmark::kMicrosecond);

void BM_SoftRedrawAtANewZoomLarge(benchmark::State& state) { firstRedrawAtANewZoom(state, "1280x1024", false); }
BENCHMARK(BM_SoftRedrawAtANewZoomLarge)->DenseRange(2, 20, 1)->Unit(benchmark::kMicrosecond);

void BM_SoftRedrawAtANewZoomAhead(benchmark::State& state) { firstRedrawAtANewZoom(state, "640x480", true); }
BENCHMARK(BM_SoftRedrawAtANewZoomAhead)->DenseRange(2, 20, 1)->Unit(benchmark::kMicrosecond);

void BM_SoftRedrawAtANewZoomAheadLarge(benchmark::State& state) { firstRedrawAtANewZoom(state, "1280x1024", true); }
BENCHMARK(BM_SoftRedrawAtANewZoomAheadLarge)->DenseRange(2, 20, 1)->Unit(benchmark::kMicrosecond);

// The same after a digit key's jump from zoom 9 to zoom 2, 3 or 4.
void BM_SoftRedrawAtAZoomJumpedToLarge(benchmark::State& state) {
    const auto zoom = static_cast<std::uint16_t>(state.range(0));
    ScreenMachine screen("1280x1024", 1, zoom);
    screen.display->setSmoothing(kavin::Smoothing::Soft);
    kavin::PageView& page = *screen.page;
    const auto showAt = [&](std::uint16_t z) {
        page.setZoom(z);
        page.scrollX = std::min<std::uint16_t>(static_cast<std::uint16_t>(20 * z), page.maxScrollX);
        page.scrollY = std::min<std::uint16_t>(static_cast<std::uint16_t>(130 * z), page.maxScrollY);
        screen.fullRedraw();
    };
    for (auto _ : state) {
        state.PauseTiming();
        showAt(9);
        screen.display->finishOutlines();
        state.ResumeTiming();
        showAt(zoom);
    }
}
BENCHMARK(BM_SoftRedrawAtAZoomJumpedToLarge)->DenseRange(2, 4, 1)->Unit(benchmark::kMicrosecond);

// What the first soft redraw at a zoom works out before the planes are written: the
// lines of a 1280 x 1024 screen of the letter's body, from its outline, with no levels
// kept from before (a redraw at the same zoom finds them kept).
void BM_SoftLinesAtANewZoomLarge(benchmark::State& state) {
    const auto zoom = static_cast<std::uint16_t>(state.range(0));
    const Dots dots = letterDots();
    kavin::PageOutline outline;
    if (!outline.build(dots.bytes.data(), dots.width8, dots.height)) return;
    std::vector<std::uint8_t> table(256 * kavin::VgaDisplay::ExpansionStride, 0);
    std::vector<std::uint8_t> out(4 * 640);
    const std::uint32_t firstLine = 8 * 130 * zoom;
    const kavin::PageOutline::Span span{20, 1280u / 8 / zoom + 2, 0, 1280};
    for (auto _ : state) {
        state.PauseTiming();
        outline.forgetLevels();
        state.ResumeTiming();
        for (std::uint32_t line = firstLine; line < firstLine + 1024; ++line) {
            outline.softLine(zoom, line, span, table.data(), kavin::VgaDisplay::ExpansionStride, out.data(), 640);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SoftLinesAtANewZoomLarge)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

// What smoothing does once for a page: the outline of the whole letter.
void BM_OutlineOfTheLetter(benchmark::State& state) {
    const Dots dots = letterDots();
    for (auto _ : state) {
        kavin::PageOutline outline;
        benchmark::DoNotOptimize(outline.build(dots.bytes.data(), dots.width8, dots.height));
        state.counters["pieces"] = static_cast<double>(outline.segments().size());
    }
}
BENCHMARK(BM_OutlineOfTheLetter)->Unit(benchmark::kMillisecond);

// What drawing makes of it when rows come into view: one band, in the middle of the letter.
void BM_OutlineBandOfTheLetter(benchmark::State& state) {
    const Dots dots = letterDots();
    const std::uint32_t middle = dots.height / 2;
    for (auto _ : state) {
        kavin::OutlineBands bands;
        bands.reset(dots.width8, dots.height);
        benchmark::DoNotOptimize(bands.prepare(dots.bytes.data(), middle, middle + 1));
    }
}
BENCHMARK(BM_OutlineBandOfTheLetter)->Unit(benchmark::kMicrosecond);

}  // namespace
