// The port bus with nobody watching it: byte accesses as the program makes them when it
// programs the graphics controller a byte at a time, sets up the DMA channel of a scan
// line and polls its count, and reads ports that no card decodes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "pc/bios_calls.h"
#include "pc/io.h"
#include "support/fake_host.h"

namespace {

// Index and data of the bit mask, one byte each, for every pixel of a line.
void BM_GraphicsControllerByteWrites(benchmark::State& state) {
    test::TestMachine m;
    pc::int10SetMode(0x12);
    for (auto _ : state) {
        for (int x = 0; x < 640; ++x) {
            pc::outByte(0x3CE, 0x08);
            pc::outByte(0x3CF, static_cast<std::uint8_t>(0x80 >> (x % 8)));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * 640));
}
BENCHMARK(BM_GraphicsControllerByteWrites)->Unit(benchmark::kMicrosecond);

// Channel 3 as a scan programs it, then the low and high bytes of its count.
void BM_DmaProgramAndPollCount(benchmark::State& state) {
    test::TestMachine m;
    std::uint32_t sum = 0;
    for (auto _ : state) {
        pc::outByte(0x0A, 0x07);
        pc::outByte(0x0B, 0x47);
        pc::outByte(0x0C, 0x00);
        pc::outByte(0x82, 0x01);
        pc::outByte(0x06, 0x00);
        pc::outByte(0x06, 0x20);
        pc::outByte(0x07, 0x64);
        pc::outByte(0x07, 0x00);
        pc::outByte(0x0A, 0x03);
        for (int i = 0; i < 16; ++i) {
            pc::outByte(0x0C, 0x00);
            sum += pc::inByte(0x07);
            sum += pc::inByte(0x07);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (9 + 16 * 3)));
}
BENCHMARK(BM_DmaProgramAndPollCount)->Unit(benchmark::kMicrosecond);

// The status port of a scanner card that is not fitted.
void BM_ReadsOfAnEmptyPort(benchmark::State& state) {
    test::TestMachine m;
    std::uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) sum += pc::inByte(0x273);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1000));
}
BENCHMARK(BM_ReadsOfAnEmptyPort)->Unit(benchmark::kMicrosecond);

}  // namespace
