// The program's own work for an arrow key: the whole program runs on a test host of this
// process that presses Right or Left whenever the program waits for a key with nothing
// else to do, and notes the moment it gave the key and the moment the last frame that the
// key changed was handed to it. The page is the sample letter, opened through the
// Windows-bitmap command and magnified twice, so that every key scrolls it by hardware
// and draws a strip.
//
// The host takes its frames at once, its retrace waits cost nothing, and its virtual
// clock lets the letter's recognition finish before a key is given, so this is the
// program's and the PC's share of the time alone. What the reader feels in the real
// window, retraces, the window's thread and recognition running beside included, is
// BM_WindowArrowKeyToFrame (window_bench.cpp).
//
// Reported: the median, the 99th percentile and the longest of those times, in
// milliseconds of real time (the machine's own clock is virtual here).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "program_copy.h"
#include "support/temporary_directory.h"

namespace {

using Clock = std::chrono::steady_clock;

// The keys that open DOPIS.BMP from the main menu (item 7, then the second picture) and
// magnify it twice.
const std::vector<std::uint16_t> OpenTheLetter = {0x3920, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000,
                                                  0x5000, 0x1C0D, 0x5000, 0x1C0D, 0x0332};
constexpr std::uint16_t Right = 0x4DE0;
constexpr std::uint16_t Left = 0x4BE0;
constexpr int ArrowKeys = 400;

class ArrowHost : public test::FakeHost {
public:
    void idle(double deadline, pc::PollKind kind) override {
        if (kind == pc::PollKind::Keyboard && events.empty()) giveKey();
        FakeHost::idle(deadline, kind);
    }
    void present(const pc::Frame& frame) override {
        FakeHost::present(frame);
        if (waiting_) lastPresent_ = Clock::now();
    }
    void inputWanted() override {
        if (events.empty() && given_ >= static_cast<int>(OpenTheLetter.size()) + ArrowKeys) shutdown = true;
    }

    std::vector<double> latencies;  // milliseconds

private:
    void giveKey() {
        // The program is idle: the key before this one has been dealt with completely.
        if (waiting_ && lastPresent_ > keyGiven_) {
            latencies.push_back(std::chrono::duration<double, std::milli>(lastPresent_ - keyGiven_).count());
        }
        if (given_ < static_cast<int>(OpenTheLetter.size())) {
            pressKey(OpenTheLetter[static_cast<std::size_t>(given_++)]);
            return;
        }
        if (given_ >= static_cast<int>(OpenTheLetter.size()) + ArrowKeys) return;
        // Forty steps to the right, forty back, and so on.
        const int arrow = given_++ - static_cast<int>(OpenTheLetter.size());
        keyGiven_ = Clock::now();
        waiting_ = true;
        pressKey((arrow / 40) % 2 == 0 ? Right : Left);
    }

    int given_ = 0;
    bool waiting_ = false;
    Clock::time_point keyGiven_;
    Clock::time_point lastPresent_;
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void BM_ArrowKeyProgramWork(benchmark::State& state) {
    test::TemporaryDirectory directory;
    bench::copyProgramDirectory(directory);

    std::vector<double> latencies;
    for (auto _ : state) {
        ArrowHost host;
        host.scriptedKeysWhenIdle = true;
        pc::MachineOptions options;
        options.programPath = directory.hostPath("kavin");
        pc::Machine machine(host, options);
        pc::MachineScope scope(machine);
        test::AppGlobalsGuard globals;
        try {
            kavin::programMain({"KAVIN"});
        } catch (const pc::ShutdownRequest&) {
        }
        latencies.insert(latencies.end(), host.latencies.begin(), host.latencies.end());
    }
    if (latencies.size() < ArrowKeys / 2) state.SkipWithError("the arrows did not change the screen");
    state.counters["keys"] = static_cast<double>(latencies.size());
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
}
BENCHMARK(BM_ArrowKeyProgramWork)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
