// Laying out an acquired scan and loading a bitmap file, each beside what it cannot do
// without: copying the scan's bytes into the block that the page takes over, and
// reading the file's bytes through the DOS services.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "document/acquired_page.h"
#include "document/page_view.h"
#include "pc/dos.h"
#include "pc/memory.h"
#include "pc/memory_calls.h"
#include "support/fake_host.h"
#include "support/temporary_directory.h"

namespace {

// A hand scan of 1016 x 6000 pixels at 78 dots per cm, 13 cm wide: a page of print with
// its margins and a dark strip of the desk beside it.
constexpr std::uint16_t ScanWidth8 = 1016 / 8;
constexpr std::uint16_t ScanLines = 6000;
constexpr std::uint16_t ScanResolution = 78;

std::vector<std::uint8_t> scan() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(ScanWidth8) * ScanLines);
    std::uint32_t seed = 2024;
    for (std::size_t line = 0; line < ScanLines; ++line) {
        for (std::size_t x = 0; x < ScanWidth8; ++x) {
            seed = seed * 1103515245u + 12345u;
            const bool desk = x < 6;
            const bool print = x >= 20 && x < 100 && line % 40 < 28;
            bytes[line * ScanWidth8 + x] =
                desk ? 0xFF : print ? static_cast<std::uint8_t>(seed >> 24 & 0x5A) : 0;
        }
    }
    return bytes;
}

// A paperback: 9 cm of paper, 7 cm of print, so that the text block is searched for.
kavin::DocumentTemplate paperback() {
    kavin::DocumentTemplate shape;
    shape.pageWidth = 9.0f;
    shape.textWidth = 7.0f;
    shape.columns = 1;
    shape.cropX = 1;
    return shape;
}

std::uint8_t* farCopy(const std::vector<std::uint8_t>& bytes) {
    auto* block = static_cast<std::uint8_t*>(pc::farAlloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

void BM_CopyScanBaseline(benchmark::State& state) {
    test::TestMachine machine;
    const std::vector<std::uint8_t> bytes = scan();
    for (auto _ : state) {
        std::uint8_t* block = farCopy(bytes);
        benchmark::DoNotOptimize(block);
        pc::farFree(block);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CopyScanBaseline)->Unit(benchmark::kMillisecond);

void BM_CropAndLayoutScan(benchmark::State& state) {
    test::TestMachine machine;
    const std::vector<std::uint8_t> bytes = scan();
    const kavin::DocumentTemplate shape = paperback();
    for (auto _ : state) {
        kavin::AcquiredPageView page(farCopy(bytes), ScanWidth8, ScanLines, ScanResolution, 1, shape);
        benchmark::DoNotOptimize(page.pixels);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CropAndLayoutScan)->Unit(benchmark::kMillisecond);

// A 1-bit bitmap of 1700 x 2400 pixels, written once for the benchmarks below.
struct BitmapOnDisk {
    BitmapOnDisk() {
        constexpr std::uint32_t Width = 1700;
        constexpr std::uint32_t Height = 2400;
        constexpr std::uint32_t Stride = (Width + 31) / 32 * 4;
        constexpr std::uint32_t PixelOffset = 14 + 40 + 8;
        std::string file = "BM";
        const auto put = [&file](std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) file.push_back(static_cast<char>(value >> (8 * i)));
        };
        put(PixelOffset + Stride * Height, 4);
        put(0, 4);
        put(PixelOffset, 4);
        put(40, 4);
        put(Width, 4);
        put(Height, 4);
        put(1, 2);
        put(1, 2);
        put(0, 4);
        file.resize(54, '\0');
        put(0x00FFFFFF, 4);
        put(0, 4);
        for (std::uint32_t i = 0; i < Stride * Height; ++i) file.push_back(static_cast<char>(i * 31 >> 3));
        size = file.size();
        path = folder.write("PAGE.BMP", file);
        name = folder.dosPath("PAGE");
    }
    test::TemporaryDirectory folder;
    std::string path;
    std::string name;
    std::size_t size = 0;
};

void BM_ReadBitmapFileBaseline(benchmark::State& state) {
    test::TestMachine machine;
    const BitmapOnDisk bitmap;
    std::vector<std::uint8_t> buffer(bitmap.size);
    for (auto _ : state) {
        const int handle = pc::dosOpen(bitmap.path.c_str(), pc::OpenAccess::Read, pc::Translation::Binary);
        benchmark::DoNotOptimize(pc::dosRead(handle, buffer.data(), buffer.size()));
        pc::dosClose(handle);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bitmap.size));
}
BENCHMARK(BM_ReadBitmapFileBaseline)->Unit(benchmark::kMillisecond);

void BM_LoadBitmap(benchmark::State& state) {
    test::TestMachine machine;
    const BitmapOnDisk bitmap;
    kavin::DocumentTemplate shape;
    shape.cropX = 0;
    kavin::BitmapFileSource source;
    for (auto _ : state) {
        kavin::PageView* page = source.loadBitmap(bitmap.name.c_str(), shape);
        benchmark::DoNotOptimize(page);
        delete page;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bitmap.size));
}
BENCHMARK(BM_LoadBitmap)->Unit(benchmark::kMillisecond);

}  // namespace
