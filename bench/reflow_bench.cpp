// The reflow on the sample pages: cutting a page's ink into words, laying the words out
// for the window and drawing the layout's picture at a zoom (what a magnification key
// costs), switching a page to the reflow, a full redraw of the reflowed screen, one
// scroll step and one pass of the reading glide down the lines.
//
// The host never asks for a frame, and its retrace waits cost no time, so that the time
// is the program's and the adapter's work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "display/vga_display.h"
#include "document/reflow_view.h"
#include "pc/machine.h"
#include "support/fake_host.h"
#include "support/reflow_checks.h"
#include "ui/key_input.h"

namespace {

// A host that never asks for a frame and presses Esc when the glide has looked at the
// keyboard a given number of times, once each pass.
class SilentHost : public test::FakeHost {
public:
    double nextPresentTime() override { return std::numeric_limits<double>::infinity(); }
    void inputWanted() override {
        if (escAfter > 0 && ++looks == escAfter) pressKey(kavin::key::Esc);
    }
    int escAfter = 0;
    int looks = 0;
};

struct ReflowMachine {
    explicit ReflowMachine(int sample) : machine(host, pc::MachineOptions{}), scope(machine) {
        host.shutdownWhenInputSpent = false;
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
        page = test::samplePage(test::SamplePages[sample]);
        regions = kavin::textRegions(*page);
    }
    ~ReflowMachine() {
        page.reset();
        display.reset();
        kavin::AppGlobals.display = nullptr;
    }
    kavin::InkMap ink() const {
        return kavin::InkMap(page->pixels, page->width8, page->height, page->bitsPerPixel, page->colours, regions);
    }

    SilentHost host;
    pc::Machine machine;
    pc::MachineScope scope;
    std::unique_ptr<kavin::VgaDisplay> display;
    std::unique_ptr<kavin::PageView> page;
    std::vector<kavin::PixelBox> regions;
};

void pageLabel(benchmark::State& state, int sample) { state.SetLabel(test::SamplePages[sample]); }

void BM_FindWords(benchmark::State& state) {
    const int sample = static_cast<int>(state.range(0));
    ReflowMachine reflow(sample);
    for (auto _ : state) {
        const kavin::InkMap ink = reflow.ink();
        benchmark::DoNotOptimize(kavin::findWords(ink, reflow.regions, nullptr, reflow.page->lineHeight));
    }
    pageLabel(state, sample);
}
BENCHMARK(BM_FindWords)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What a magnification key costs: the layout at the zoom and the picture of its start.
void BM_LayOutAndDraw(benchmark::State& state) {
    const int sample = static_cast<int>(state.range(0));
    const int zoom = static_cast<int>(state.range(1));
    ReflowMachine reflow(sample);
    const kavin::InkMap ink = reflow.ink();
    const kavin::PrintWords words = kavin::findWords(ink, reflow.regions, nullptr, reflow.page->lineHeight);
    const auto width8 = static_cast<std::uint16_t>((80 + zoom - 1) / zoom);
    const std::uint16_t bits = reflow.page->bitsPerPixel;
    for (auto _ : state) {
        const kavin::ReflowLayout layout = kavin::layOut(ink, words, (8 + zoom - 1) / zoom, 79 * 8 / zoom);
        const int lines = std::min(layout.height, kavin::ReflowView::pictureLines(zoom));
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(width8) * bits * static_cast<std::size_t>(lines));
        kavin::composeLayout(layout, {reflow.page->pixels, reflow.page->width8, reflow.page->height, bits}, 0,
                             {picture.data(), width8, static_cast<std::uint32_t>(lines), bits}, ink.paper);
        benchmark::DoNotOptimize(picture.data());
    }
    pageLabel(state, sample);
}
BENCHMARK(BM_LayOutAndDraw)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 3, 6, 10, 20}})
    ->Unit(benchmark::kMillisecond);

// The key p: the words cut, laid out at the page's zoom, the picture drawn, the screen
// drawn; and p again.
void BM_SwitchToTheReflowAndBack(benchmark::State& state) {
    const int sample = static_cast<int>(state.range(0));
    ReflowMachine reflow(sample);
    reflow.page->setZoom(6);
    reflow.page->refresh(false);
    for (auto _ : state) {
        reflow.page->setReflow(true);
        reflow.page->refresh(false);
        reflow.page->setReflow(false);
    }
    pageLabel(state, sample);
}
BENCHMARK(BM_SwitchToTheReflowAndBack)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A full redraw of the reflowed screen of the letter, beside a copy of its plane bytes
// (BM_BaselineCopyOfTheScreen of drawing_bench).
void BM_ReflowFullRedraw(benchmark::State& state) {
    const int sample = static_cast<int>(state.range(0));
    ReflowMachine reflow(sample);
    reflow.page->setZoom(static_cast<std::uint16_t>(state.range(1)));
    reflow.page->setReflow(true);
    kavin::ReflowView& view = *reflow.page->reflowView();
    view.refresh(false);
    for (auto _ : state) view.drawRegion(0, 0, 80, 60, view.scrollX, view.scrollY, view.zoom);
    pageLabel(state, sample);
}
BENCHMARK(BM_ReflowFullRedraw)->ArgsProduct({{0, 2}, {1, 3, 6, 20}})->Unit(benchmark::kMicrosecond);

// One row down or up the reflowed page, incremental: the start address and one row.
void BM_ReflowScrollStep(benchmark::State& state) {
    const int sample = static_cast<int>(state.range(0));
    ReflowMachine reflow(sample);
    reflow.page->setZoom(6);
    reflow.page->setReflow(true);
    kavin::ReflowView& view = *reflow.page->reflowView();
    view.moveTo(100);
    long direction = 1;
    for (auto _ : state) {
        view.moveTo(view.viewRow() + direction);
        direction = -direction;
    }
    pageLabel(state, sample);
}
BENCHMARK(BM_ReflowScrollStep)->DenseRange(0, 2, 2)->Unit(benchmark::kMicrosecond);

// One pass of the reading glide down the letter: the advance, a row scrolled now and
// then, the line offset, the row below the window, and the look at the keyboard.
void BM_ReflowGlidePass(benchmark::State& state) {
    constexpr int Passes = 600;
    const int sample = static_cast<int>(state.range(0));
    ReflowMachine reflow(sample);
    reflow.page->setZoom(static_cast<std::uint16_t>(state.range(1)));
    reflow.page->setReflow(true);
    kavin::ReflowView& view = *reflow.page->reflowView();
    for (auto _ : state) {
        reflow.host.looks = 0;
        reflow.host.escAfter = Passes;
        view.moveTo(0);
        view.glide(false);
    }
    state.counters["time_per_pass"] =
        benchmark::Counter(Passes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    pageLabel(state, sample);
}
BENCHMARK(BM_ReflowGlidePass)->ArgsProduct({{0, 2}, {3, 6}})->Unit(benchmark::kMillisecond);

}  // namespace
