// One pass of the reading glide: the advance, the incremental refresh on the VGA (the
// start address, a strip of one column now and then, the pixel panning) and the look
// at the keyboard. A run glides along one long line of an A4-sized page for a fixed
// number of passes; the figure that counts is the time per pass.
//
// The host never asks for a frame, and its retrace waits cost no time, so that the time
// is the program's and the adapter's work, not the conversion of frames for a window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/machine.h"
#include "pc/memory_calls.h"
#include "support/fake_host.h"
#include "ui/key_input.h"

namespace {

constexpr int PassesPerRun = 500;

// A host that never asks for a frame and presses Esc when the reading has looked at the
// keyboard a given number of times, once each pass.
class GlideHost : public test::FakeHost {
public:
    double nextPresentTime() override { return std::numeric_limits<double>::infinity(); }
    void inputWanted() override {
        if (++looks == PassesPerRun) pressKey(kavin::key::Esc);
    }
    int looks = 0;
};

void BM_ReadingPass(benchmark::State& state) {
    const auto zoom = static_cast<std::uint16_t>(state.range(0));
    GlideHost host;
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
        page->scrollX = 0;
        page->scrollY = 100;
        page->readingMode(false, false);
    }
    state.counters["time_per_pass"] = benchmark::Counter(
        PassesPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    page.reset();
    display.reset();
    kavin::AppGlobals.display = nullptr;
}
// At every zoom the glide crosses a column in two or three passes and draws its strip.
BENCHMARK(BM_ReadingPass)->Arg(2)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
