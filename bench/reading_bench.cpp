// One pass of the reading glide: the advance, the incremental refresh on the VGA (the
// start address, a strip of one column now and then, the pixel panning) and the look
// at the keyboard. A run glides along one long line of an A4-sized page for a fixed
// number of passes; the figure that counts is the time per pass.
//
// BM_ReadingPassWork is the program's and the adapter's work alone: the host never asks
// for a frame, and its retrace waits cost no time. BM_ReadingPassWithFrame adds what the
// window host's program thread does for every frame: the adapter renders it and the host
// copies it for the window's thread. What neither counts is the wait for the retrace,
// which gives each pass its refresh, and the window's own presentation on its thread;
// bench/window.sh measures the glide with both, frame by frame, in a real window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "display/vga_display.h"
#include "host/screen_image.h"
#include "document/page_view.h"
#include "pc/machine.h"
#include "pc/memory_calls.h"
#include "support/fake_host.h"
#include "ui/key_input.h"

namespace {

constexpr int PassesPerRun = 500;

// A host that presses Esc when the reading has looked at the keyboard a given number of
// times, once each pass, and either never asks for a frame or takes one at every chance,
// as the window host does, into a picture of its own.
class GlideHost : public test::FakeHost {
public:
    explicit GlideHost(bool framesWanted) : framesWanted_(framesWanted) {}
    double nextPresentTime() override {
        return framesWanted_ ? 0 : std::numeric_limits<double>::infinity();
    }
    void present(const pc::Frame& frame) override {
        host::drawScreen(frame, picture_);
        ++presents;
    }
    void inputWanted() override {
        if (++looks == PassesPerRun) pressKey(kavin::key::Esc);
    }
    int looks = 0;

private:
    bool framesWanted_;
    host::ScreenImage picture_;
};

void glide(benchmark::State& state, bool framesWanted) {
    const auto zoom = static_cast<std::uint16_t>(state.range(0));
    GlideHost host(framesWanted);
    host.shutdownWhenInputSpent = false;
    pc::Machine machine(host, pc::MachineOptions{});
    pc::MachineScope scope(machine);
    auto display = std::make_unique<kavin::VgaDisplay>();
    kavin::AppGlobals.display = display.get();

    const std::uint16_t width8 = 205;
    const std::uint16_t height = 2300;
    const std::size_t bytes = static_cast<std::size_t>(width8) * height;
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(bytes));
    std::uint32_t seed = 5;
    for (std::size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        pixels[i] = static_cast<std::uint8_t>(seed >> 16);
    }
    auto page = std::make_unique<kavin::PageView>(pixels, width8, height, zoom, 1);
    page->lineHeight = 40;

    for (auto _ : state) {
        host.looks = 0;
        host.presents = 0;
        page->scrollX = 0;
        page->scrollY = 100;
        page->readingMode(false, false);
        if (framesWanted && host.presents < PassesPerRun / 2) state.SkipWithError("the glide showed no frames");
    }
    state.counters["time_per_pass"] = benchmark::Counter(
        PassesPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    page.reset();
    display.reset();
    kavin::AppGlobals.display = nullptr;
}
void BM_ReadingPassWork(benchmark::State& state) { glide(state, false); }
void BM_ReadingPassWithFrame(benchmark::State& state) { glide(state, true); }
// At every zoom the glide crosses a column in two or three passes and draws its strip.
BENCHMARK(BM_ReadingPassWork)->Arg(2)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadingPassWithFrame)->Arg(2)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
