// Saving and loading an A4 page at 78 dots per cm (1640 x 2317 pixels), at 1 and at 4
// bits per pixel, each beside the plain copy of the same bytes through the DOS file
// services that it cannot do without. Times and bytes a second are of the wall clock:
// a save waits for the disk to have the file (fsync), which costs no processor time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/document_file.h"
#include "document/page_view.h"
#include "pc/dos.h"
#include "pc/memory_calls.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/temporary_directory.h"

namespace {

// Each benchmark prepares its bytes before the timed loop, repeats one file operation in it, and
// reports throughput from the same fileBytes() figure. Saving and loading can therefore be
// compared directly with plain writing and reading at the same depth. The page benchmarks get
// their input from a4Page(), while the baselines use a constant fill of equal length. A Fixture
// comes first in every benchmark, because the far memory and DOS calls work on its machine.
constexpr std::uint16_t A4Width8 = 1640 / 8;
constexpr std::uint16_t A4Lines = 2317;

// The header plus one bit plane's worth of bytes per bit of depth: 205 * 2317 = 474,985 pixel
// bytes at 1 bit and 1,899,940 at 4.
std::size_t fileBytes(std::uint16_t bitsPerPixel) {
    return kavin::DocumentHeaderSize + std::size_t{A4Width8} * A4Lines * bitsPerPixel;
}

// Needs a live machine for farAlloc. The block goes to the PageView and is not freed here.
std::unique_ptr<kavin::PageView> a4Page(std::uint16_t bitsPerPixel) {
    const std::size_t size = std::size_t{A4Width8} * A4Lines * bitsPerPixel;
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(size));
    std::uint32_t seed = 78;
    for (std::size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same noise on every
        // run. The top byte is taken because the low bits of such a generator repeat after very
        // short cycles.
        seed = seed * 1103515245u + 12345u;
        pixels[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    return std::make_unique<kavin::PageView>(pixels, A4Width8, A4Lines, 5, bitsPerPixel);
}

// Members are destroyed in reverse order, so the directory and the globals guard go while the
// machine still exists.
struct Fixture {
    test::TestMachine machine;
    test::AppGlobalsGuard globals;
    test::TemporaryDirectory directory;
};

void BM_SaveDocument(benchmark::State& state) {
    Fixture fixture;
    const auto bitsPerPixel = static_cast<std::uint16_t>(state.range(0));
    const std::unique_ptr<kavin::PageView> page = a4Page(bitsPerPixel);
    const std::string path = fixture.directory.dosPath("page");
    for (auto _ : state) {
        if (!kavin::saveDocument(page.get(), path.c_str(), "")) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes(bitsPerPixel)));
}
BENCHMARK(BM_SaveDocument)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Creating a file and writing the same bytes to it, with (1) or without (0) committing
// them to the disk before closing.
void BM_WriteBaseline(benchmark::State& state) {
    Fixture fixture;
    const auto bitsPerPixel = static_cast<std::uint16_t>(state.range(0));
    const bool commit = state.range(1) != 0;
    const std::vector<std::uint8_t> bytes(fileBytes(bitsPerPixel), 0x5A);
    const std::string path = fixture.directory.dosPath("page.KVD");
    for (auto _ : state) {
        const int handle = pc::dosCreate(path.c_str(), pc::Translation::Binary);
        benchmark::DoNotOptimize(pc::dosWrite(handle, bytes.data(), bytes.size()));
        if (commit) pc::dosCommit(handle);
        pc::dosClose(handle);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_WriteBaseline)
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LoadDocument(benchmark::State& state) {
    Fixture fixture;
    const auto bitsPerPixel = static_cast<std::uint16_t>(state.range(0));
    const std::string path = fixture.directory.dosPath("page");
    if (!kavin::saveDocument(a4Page(bitsPerPixel).get(), path.c_str(), "")) {
        state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        const std::unique_ptr<kavin::PageView> page(kavin::loadDocument(path.c_str()));
        benchmark::DoNotOptimize(page.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes(bitsPerPixel)));
}
BENCHMARK(BM_LoadDocument)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the file and reading all of its bytes into a far block taken for them.
void BM_ReadBaseline(benchmark::State& state) {
    Fixture fixture;
    const auto bitsPerPixel = static_cast<std::uint16_t>(state.range(0));
    const std::size_t size = fileBytes(bitsPerPixel);
    const std::string path = fixture.directory.write("page.KVD", std::string(size, '\x5A'));
    for (auto _ : state) {
        void* block = pc::farAlloc(size);
        const int handle = pc::dosOpen(path.c_str(), pc::OpenAccess::Read, pc::Translation::Binary);
        benchmark::DoNotOptimize(pc::dosRead(handle, block, size));
        pc::dosClose(handle);
        pc::farFree(block);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ReadBaseline)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
