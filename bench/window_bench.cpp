// How soon an arrow key shows in the real window, as the reader feels it: the whole
// program runs on the window host of this process, and an arrow key goes to the window
// through the X server, as a key of the keyboard does, while the letter's recognition
// runs beside. Each time is from the moment the key was sent to the moment the last frame
// that answered it was shown, as the window's frame log has it. The letter is opened
// through the Windows-bitmap command and magnified twice, so that every key scrolls it by
// hardware and draws a strip; a key comes 20 to 50 ms after the program has dealt with
// the one before, at any moment of the display's refresh.
//
// Needs an X display (bench/window.sh runs this under Xvfb); without one it is skipped.
// Reported: the median, the 99th percentile and the longest time, in milliseconds, over
// the keys of all iterations, and how many of those came while recognition still ran,
// with their own 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop.h"
#include "host/frame_log.h"
#include "host/window_host.h"
#include "pc/machine.h"
#include "pc/worker_activity.h"
#include "support/app_globals_guard.h"
#include "program_copy.h"
#include "support/temporary_directory.h"
#include "x_keyboard.h"

namespace {

using Clock = std::chrono::steady_clock;

// The keys that open DOPIS.BMP from the main menu (item 7, then the second picture) and
// magnify it twice.
const std::vector<std::uint16_t> OpenTheLetter = {0x3920, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000,
                                                  0x5000, 0x1C0D, 0x5000, 0x1C0D, 0x0332};
constexpr int ArrowKeys = 150;

// Passes everything on to the window host; gives the keys that open the letter straight
// to the program and sends the arrows through the X server, each once the program has
// dealt with the one before and waits for a key.
class KeyTimingHost : public pc::Host {
public:
    KeyTimingHost(host::WindowHost& window, bench::XKeyboard& keyboard) : window_(window), keyboard_(keyboard) {}

    double now() override { return window_.now(); }
    bool pollEvent(pc::InputEvent& event) override {
        if (!opening_.empty()) {
            event = pc::InputEvent::keyPress(opening_.front());
            opening_.erase(opening_.begin());
            return true;
        }
        if (!window_.pollEvent(event)) return false;
        if (event.kind == pc::InputEvent::Kind::Key) arrowInFlight_ = false;
        return true;
    }
    void inputWanted() override { window_.inputWanted(); }
    void idle(double deadline, pc::PollKind kind) override {
        if (kind == pc::PollKind::Keyboard && !arrowInFlight_) giveKey();
        window_.idle(deadline, kind);
    }
    void waitForRetrace() override { window_.waitForRetrace(); }
    void present(const pc::Frame& frame) override { window_.present(frame); }
    double nextPresentTime() override { return window_.nextPresentTime(); }
    void tone(double hertz) override { window_.tone(hertz); }
    bool shutdownRequested() override { return done_ || window_.shutdownRequested(); }

    std::vector<Clock::time_point> sent;  // when each arrow went to the X server
    std::vector<bool> whileRecognizing;  // whether the letter was still being read then
    const pc::Machine* machine = nullptr;

private:
    void giveKey() {
        if (given_ < static_cast<int>(OpenTheLetter.size())) {
            opening_.push_back(OpenTheLetter[static_cast<std::size_t>(given_++)]);
            return;
        }
        if (given_ >= static_cast<int>(OpenTheLetter.size()) + ArrowKeys) {
            done_ = true;
            return;
        }
        // A pause of the reader's: the next key at any moment of the refresh.
        std::this_thread::sleep_for(std::chrono::microseconds(pause_(random_)));
        // Forty steps to the right, forty back, and so on.
        const int arrow = given_++ - static_cast<int>(OpenTheLetter.size());
        const auto key = (arrow / 40) % 2 == 0 ? bench::XKeyboard::Key::Right : bench::XKeyboard::Key::Left;
        const bool recognizing = machine != nullptr && machine->workerActivity()->busy();
        const Clock::time_point at = Clock::now();
        if (!keyboard_.press(key)) {
            done_ = true;
            return;
        }
        arrowInFlight_ = true;
        whileRecognizing.push_back(recognizing);
        sent.push_back(at);
    }

    host::WindowHost& window_;
    bench::XKeyboard& keyboard_;
    std::vector<std::uint16_t> opening_;
    int given_ = 0;
    bool arrowInFlight_ = false;
    bool done_ = false;
    std::mt19937 random_{20};
    std::uniform_int_distribution<int> pause_{20000, 50000};
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// The moments at which the frames were shown, from the frame log.
std::vector<Clock::time_point> shownFrames(const std::string& text) {
    std::vector<Clock::time_point> frames;
    std::size_t start = 0;
    while (start < text.size()) {
        long long at = 0;
        long long refresh = 0;
        long long took = 0;
        if (std::sscanf(text.c_str() + start, "%lld %lld %lld", &at, &refresh, &took) == 3) {
            frames.push_back(Clock::time_point(std::chrono::microseconds(at)));
        }
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return frames;
}

void BM_WindowArrowKeyToFrame(benchmark::State& state) {
    const std::unique_ptr<bench::XKeyboard> keyboard = bench::XKeyboard::open();
    if (!keyboard) {
        state.SkipWithError("no X display: bench/window.sh runs this under Xvfb");
        return;
    }
    test::TemporaryDirectory directory;
    bench::copyProgramDirectory(directory);

    std::vector<double> latencies;
    std::vector<double> recognizing;  // the keys that came while recognition ran
    for (auto _ : state) {
        const std::string logPath = directory.hostPath("frames.txt");
        auto log = host::FrameLog::create(logPath);
        if (!log) {
            state.SkipWithError(log.error().c_str());
            break;
        }
        host::WindowSettings windowSettings;
        windowSettings.scale = 2;
        windowSettings.frameLog = log->get();
        auto window = host::WindowHost::open(windowSettings, {}, nullptr);
        if (!window) {
            state.SkipWithError(window.error().c_str());
            break;
        }
        KeyTimingHost timing(**window, *keyboard);
        {
            pc::MachineOptions options;
            options.programPath = directory.hostPath("kavin");
            pc::Machine machine(timing, options);
            pc::MachineScope scope(machine);
            timing.machine = &machine;
            test::AppGlobalsGuard globals;
            try {
                kavin::programMain({"KAVIN"});
            } catch (const pc::ShutdownRequest&) {
            }
        }
        window->reset();
        log->reset();
        // The last frame shown before the next key was sent answered this one.
        const std::vector<Clock::time_point> frames = shownFrames(directory.read("frames.txt"));
        for (std::size_t i = 0; i < timing.sent.size(); ++i) {
            const Clock::time_point from = timing.sent[i];
            const Clock::time_point until = i + 1 < timing.sent.size() ? timing.sent[i + 1] : Clock::time_point::max();
            Clock::time_point last = from;
            for (const Clock::time_point frame : frames) {
                if (frame > from && frame < until) last = frame;
            }
            if (last <= from) continue;
            latencies.push_back(std::chrono::duration<double, std::milli>(last - from).count());
            if (timing.whileRecognizing[i]) recognizing.push_back(latencies.back());
        }
    }
    if (latencies.size() < ArrowKeys / 2) {
        state.SkipWithError("the arrows did not change the screen");
        return;
    }
    state.counters["keys"] = static_cast<double>(latencies.size());
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    state.counters["recognizing_keys"] = static_cast<double>(recognizing.size());
    state.counters["recognizing_p99_ms"] = percentile(recognizing, 0.99);
}
BENCHMARK(BM_WindowArrowKeyToFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
