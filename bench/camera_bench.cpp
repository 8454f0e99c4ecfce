// The camera's live view: the time from a frame held by the camera card to the frame
// drawn on the VGA, as the main loop takes it between two keys (the hold, the spread of
// its grey, the part of it on the screen turned into print or greys, the drawing), for
// a frame of the screen's size and one of full HD, at several zooms, beside a plain copy
// of the frame's bytes. Whatever the zoom, it must stay well within a frame's time at 30
// frames a second (33 ms) to leave room for the window.
//
// The host never presents a frame here, so that the time is the program's and the
// adapter's work, not the conversion of frames for a window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "acquisition/camera_source.h"
#include "display/vga_display.h"
#include "document/camera_view.h"
#include "pc/bios_calls.h"
#include "pc/machine.h"
#include "support/fake_camera.h"
#include "support/fake_host.h"

namespace {

class SilentHost : public test::FakeHost {
public:
    double nextPresentTime() override { return std::numeric_limits<double>::infinity(); }
};

struct LiveMachine {
    LiveMachine(int width, int height)
        : camera(width, height), machine(host, pc::MachineOptions{}, devices()), scope(machine) {
        host.shutdownWhenInputSpent = false;
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
        source = std::make_unique<kavin::CameraSource>();
        source->switchOn();
    }
    ~LiveMachine() {
        view.reset();
        source.reset();
        display.reset();
        kavin::AppGlobals.display = nullptr;
    }
    pc::Peripherals devices() {
        pc::Peripherals made;
        made.cameraFeed = &camera;
        return made;
    }
    // The next frame of the camera, as the card takes it at its time.
    void nextFrame() {
        while (source->news() != kavin::CameraSource::News::Frame) pc::biosTickCount();
    }

    test::FakeCamera camera;
    SilentHost host;
    pc::Machine machine;
    pc::MachineScope scope;
    std::unique_ptr<kavin::VgaDisplay> display;
    std::unique_ptr<kavin::CameraSource> source;
    std::unique_ptr<kavin::CameraView> view;
};

void frameToScreen(benchmark::State& state, kavin::CameraView::Shades shades) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto zoom = static_cast<std::uint16_t>(state.range(2));
    LiveMachine live(width, height);
    live.nextFrame();
    picture::Picture frame;
    live.source->holdFrame(frame);
    live.view = std::make_unique<kavin::CameraView>(width, height, kavin::CameraSource::FrameResolution, shades,
                                                    kavin::DocumentTemplate{});
    live.view->setZoom(zoom);
    live.view->scrollX = static_cast<std::uint16_t>(live.view->maxScrollX / 2);
    live.view->scrollY = static_cast<std::uint16_t>(live.view->maxScrollY / 2);
    live.view->showFrame(frame);
    live.view->refresh(false);
    for (auto _ : state) {
        state.PauseTiming();
        live.nextFrame();
        state.ResumeTiming();
        live.source->holdFrame(frame);
        live.view->showFrame(frame);
    }
}

void BM_FrameToScreenInPrint(benchmark::State& state) { frameToScreen(state, kavin::CameraView::Shades::Print); }
BENCHMARK(BM_FrameToScreenInPrint)
    ->ArgsProduct({{640}, {480}, {1, 4, 20}})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 20})
    ->Unit(benchmark::kMillisecond);

void BM_FrameToScreenInGreys(benchmark::State& state) { frameToScreen(state, kavin::CameraView::Shades::Greys); }
BENCHMARK(BM_FrameToScreenInGreys)
    ->ArgsProduct({{640}, {480}, {1, 4, 20}})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

// A copy of a frame's bytes, as the camera's thread makes one of every frame.
void BM_CopyOfAFrameBaseline(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1));
    std::vector<std::uint8_t> source(bytes, 0x5A);
    std::vector<std::uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyOfAFrameBaseline)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
