// The hand scanner's own work: reading lines over the emulated card and DMA controller
// beside what the feed alone costs, turning a landscape scan, converting a scan to grey,
// and the far memory that a whole scan needs at its peak.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "acquisition/greyscale.h"
#include "acquisition/hand_scanner.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/memory_calls.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"

namespace {

// A 21.5 cm page lying across at 78 dots per cm: about 2,100 lines of 100 bytes.
constexpr std::uint16_t ScanBytesPerLine = 100;
constexpr std::uint16_t ScanLines = 2096;
constexpr int ReadLines = 4000;

std::vector<std::uint8_t> noise(std::size_t bytes) {
    std::vector<std::uint8_t> result(bytes);
    std::uint32_t seed = 78;
    for (auto& byte : result) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return result;
}

// A hand that never makes the program wait: every row is there at once.
class InstantFeed : public pc::ScannerFeed {
public:
    InstantFeed() : row_(noise(ScanBytesPerLine)) {}
    int dotsPerCm() const override { return 78; }
    double linesPerSecond() const override { return std::numeric_limits<double>::infinity(); }
    bool nextRow(std::uint8_t* row, std::size_t bytes) override {
        std::memcpy(row, row_.data(), std::min(bytes, row_.size()));
        return true;
    }

private:
    std::vector<std::uint8_t> row_;
};

std::uint8_t* farCopy(const std::vector<std::uint8_t>& bytes) {
    auto* block = static_cast<std::uint8_t*>(pc::farAlloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// The test host, but presenting never: a real host shows the screen at most once a
// display refresh, and that is the host's time, not the scan's.
class QuietHost : public test::FakeHost {
public:
    double nextPresentTime() override { return std::numeric_limits<double>::infinity(); }
};

struct ScanningMachine {
    ScanningMachine() {
        host.shutdownWhenInputSpent = false;
        pc::Peripherals devices;
        devices.scannerFeed = &feed;
        machine = std::make_unique<pc::Machine>(host, pc::MachineOptions{}, devices);
        scope = std::make_unique<pc::MachineScope>(*machine);
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
    }
    InstantFeed feed;
    QuietHost host;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<pc::MachineScope> scope;
    test::AppGlobalsGuard globals;
    std::unique_ptr<kavin::VgaDisplay> display;
};

void BM_FeedRowsBaseline(benchmark::State& state) {
    InstantFeed feed;
    std::vector<std::uint8_t> row(ScanBytesPerLine);
    for (auto _ : state) {
        for (int line = 0; line < ReadLines; ++line) {
            feed.nextRow(row.data(), row.size());
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * ReadLines);
}
BENCHMARK(BM_FeedRowsBaseline)->Unit(benchmark::kMillisecond);

// Each line: the line start, channel 3 programmed, the preview through the VGA, the count
// polled with the keyboard looked at, and the copy into the block.
void BM_ReadLines(benchmark::State& state) {
    ScanningMachine scanning;
    kavin::previewLines = 480;
    kavin::previewStride = 80;
    kavin::previewBytes = ScanBytesPerLine;
    kavin::BwHandScanner scanner;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(ScanBytesPerLine) * ReadLines);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scanner.readLines(block.data(), ReadLines, kavin::previewLine));
    }
    state.SetItemsProcessed(state.iterations() * ReadLines);
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

void BM_TurnLandscapeScan(benchmark::State& state) {
    test::TestMachine machine;
    const std::vector<std::uint8_t> scan = noise(static_cast<std::size_t>(ScanBytesPerLine) * ScanLines);
    for (auto _ : state) {
        std::uint16_t bytesPerLine = 0;
        std::uint16_t lines = 0;
        std::uint8_t* turned = kavin::turnUpright(scan.data(), ScanBytesPerLine, ScanLines, bytesPerLine, lines);
        benchmark::DoNotOptimize(turned);
        pc::farFree(turned);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scan.size()));
}
BENCHMARK(BM_TurnLandscapeScan)->Unit(benchmark::kMillisecond);

// The copy of the scan that the conversion takes over, measured on its own.
void BM_CopyLandscapeScanBaseline(benchmark::State& state) {
    test::TestMachine machine;
    const std::vector<std::uint8_t> scan = noise(static_cast<std::size_t>(ScanBytesPerLine) * ScanLines);
    for (auto _ : state) {
        std::uint8_t* block = farCopy(scan);
        benchmark::DoNotOptimize(block);
        pc::farFree(block);
    }
}
BENCHMARK(BM_CopyLandscapeScanBaseline)->Unit(benchmark::kMillisecond);

void BM_GreyMakePage(benchmark::State& state) {
    test::TestMachine machine;
    const std::vector<std::uint8_t> scan = noise(static_cast<std::size_t>(ScanBytesPerLine) * ScanLines);
    kavin::DocumentTemplate shape;
    shape.cropX = 0;
    kavin::GreyHandScanner scanner;
    for (auto _ : state) {
        kavin::PageView* page = scanner.greyMakePage(farCopy(scan), ScanBytesPerLine, ScanLines, 78, shape);
        benchmark::DoNotOptimize(page);
        delete page;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scan.size()));
}
BENCHMARK(BM_GreyMakePage)->Unit(benchmark::kMillisecond);

// A whole landscape scan of a 21.5 cm page: the most far memory held at once, beside
// what the scan may use (half the free memory, or the template's lines when fewer) and
// the turned copy.
void BM_LandscapeScanPeakMemory(benchmark::State& state) {
    ScanningMachine scanning;
    pc::FarHeap& heap = scanning.machine->farHeap;
    heap.setBudget(static_cast<std::size_t>(state.range(0)));
    kavin::DocumentTemplate shape;
    shape.pageWidth = 21.5f;
    shape.cropX = 0;
    kavin::BwHandScanner scanner;
    std::size_t peak = 0;
    std::size_t allowed = 0;
    for (auto _ : state) {
        const std::size_t free = pc::farFreeBytes();
        heap.resetPeak();
        const std::size_t used = heap.budget() - free;
        kavin::PageView* page = scanner.acquire(shape);
        peak = heap.peakUsed() - used;
        const std::size_t scanLines = std::min<std::size_t>(ScanLines, free / 2 / ScanBytesPerLine);
        allowed = std::min(free / 2, scanLines * ScanBytesPerLine) + 800 * (scanLines / 8);
        delete page;
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["allowed_bytes"] = static_cast<double>(allowed);
    state.counters["peak_share"] = static_cast<double>(peak) / static_cast<double>(allowed);
}
// Plenty of memory, and a heap whose half holds only part of the template's lines.
BENCHMARK(BM_LandscapeScanPeakMemory)->Arg(64 << 20)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace
