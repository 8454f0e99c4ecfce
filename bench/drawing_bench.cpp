// Drawing pages on the VGA: a full redraw of the screen from a 1-bit and a 4-bit page
// at several zooms, and one incremental scroll step through the page view, each beside
// a plain copy of the plane bytes that the screen receives.
//
// The host never presents a frame here, so that the time is the program's drawing and
// the adapter's work, not the conversion of frames for a window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/memory_calls.h"
#include "support/fake_host.h"

namespace {

constexpr std::size_t PlaneBytesOfScreen = 4 * 80 * 480;

// A host that never asks for a frame.
class SilentHost : public test::FakeHost {
public:
    double nextPresentTime() override { return std::numeric_limits<double>::infinity(); }
};

// A machine with the display and one page of noise, about the size of an A4 scan at
// 78 dots per centimetre.
struct DrawingMachine {
    explicit DrawingMachine(std::uint16_t bitsPerPixel, std::uint16_t zoom = 1)
        : machine(host, pc::MachineOptions{}), scope(machine) {
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
        const std::uint16_t width8 = 205;
        const std::uint16_t height = 2300;
        const std::size_t bytes = static_cast<std::size_t>(width8) * bitsPerPixel * height;
        auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(bytes));
        std::uint32_t seed = 99;
        for (std::size_t i = 0; i < bytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            pixels[i] = static_cast<std::uint8_t>(seed >> 16);
        }
        page = std::make_unique<kavin::PageView>(pixels, width8, height, zoom, bitsPerPixel);
    }
    ~DrawingMachine() {
        page.reset();
        display.reset();
        kavin::AppGlobals.display = nullptr;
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

// The four planes of the whole screen.
void BM_BaselineCopyOfTheScreen(benchmark::State& state) {
    copyBaseline(state, PlaneBytesOfScreen);
}
BENCHMARK(BM_BaselineCopyOfTheScreen)->Unit(benchmark::kMicrosecond);

void fullRedraw(benchmark::State& state, std::uint16_t bitsPerPixel) {
    const auto zoom = static_cast<std::uint16_t>(state.range(0));
    DrawingMachine drawing(bitsPerPixel);
    // An origin with a skip and a first-row remainder at most zooms.
    for (auto _ : state) {
        drawing.display->drawPage(drawing.page.get(), zoom, 7, 11, 0, 0, 80, 60);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlaneBytesOfScreen));
}

void BM_FullRedrawOneBit(benchmark::State& state) { fullRedraw(state, 1); }
BENCHMARK(BM_FullRedrawOneBit)->Arg(1)->Arg(3)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_FullRedrawFourBit(benchmark::State& state) { fullRedraw(state, 4); }
BENCHMARK(BM_FullRedrawFourBit)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMicrosecond);

// The plane bytes of one step's strips: one column over the height and one row over
// the rest of the width.
void BM_BaselineCopyOfAScrollStep(benchmark::State& state) {
    copyBaseline(state, 4 * (60 * 8 * 1 + 79 * 8));
}
BENCHMARK(BM_BaselineCopyOfAScrollStep)->Unit(benchmark::kMicrosecond);

// One step of a diagonal scroll at zoom 3: the start address moves, one column and one
// row are drawn. The steps go back and forth so that every one is incremental.
void scrollStep(benchmark::State& state, std::uint16_t bitsPerPixel) {
    DrawingMachine drawing(bitsPerPixel, 3);
    kavin::PageView& page = *drawing.page;
    page.scrollX = 100;
    page.scrollY = 100;
    page.refresh(false);
    int direction = 1;
    for (auto _ : state) {
        page.scrollX = static_cast<std::uint16_t>(page.scrollX + direction);
        page.scrollY = static_cast<std::uint16_t>(page.scrollY + direction);
        page.refresh(false);
        direction = -direction;
    }
}

void BM_ScrollStepOneBit(benchmark::State& state) { scrollStep(state, 1); }
BENCHMARK(BM_ScrollStepOneBit)->Unit(benchmark::kMicrosecond);

void BM_ScrollStepFourBit(benchmark::State& state) { scrollStep(state, 4); }
BENCHMARK(BM_ScrollStepFourBit)->Unit(benchmark::kMicrosecond);

}  // namespace
