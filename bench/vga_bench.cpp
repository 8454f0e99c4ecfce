// The VGA adapter's hot paths: converting the planes of a frame to RGB, and writing
// screen memory through the graphics controller as the display draws, each beside a
// plain copy of the same 153,600 plane bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/bios.h"
#include "pc/bios_calls.h"
#include "pc/io.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/fake_host.h"

namespace {

constexpr int BytesPerLine = 80;
constexpr int Lines = 480;
constexpr std::size_t ScreenBytes = BytesPerLine * Lines;
constexpr std::size_t PlaneBytesOfScreen = 4 * ScreenBytes;

std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t seed = 12345;
    for (auto& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

// A machine in the graphics mode with a different picture in each plane.
struct GraphicsMachine {
    GraphicsMachine() {
        pc::int10SetMode(0x12);
        const auto bytes = pattern(65536);
        for (int plane = 0; plane < 4; ++plane) {
            pc::outWord(0x3C4, static_cast<std::uint16_t>(0x02 | (1 << plane) << 8));
            pc::videoWriteBlock(static_cast<std::uint16_t>(plane * 4099), bytes.data(), bytes.size());
        }
        pc::outWord(0x3C4, 0x0F02);
    }
    pc::VgaAdapter& vga() { return m.machine->vga; }
    test::TestMachine m;
};

void BM_RenderChangedFrame(benchmark::State& state) {
    GraphicsMachine machine;
    std::uint8_t value = 0;
    for (auto _ : state) {
        machine.vga().writeMemory(100, ++value);  // a visible change
        benchmark::DoNotOptimize(machine.vga().render().pixels);
    }
}
BENCHMARK(BM_RenderChangedFrame)->Unit(benchmark::kMicrosecond);

void BM_RenderUnchangedFrame(benchmark::State& state) {
    GraphicsMachine machine;
    machine.vga().render();
    for (auto _ : state) benchmark::DoNotOptimize(machine.vga().render().pixels);
}
BENCHMARK(BM_RenderUnchangedFrame)->Unit(benchmark::kNanosecond);

// The 1-bit drawing path: one expanded row copied to each screen line, all planes at once.
void BM_WriteScreenByLineBlocks(benchmark::State& state) {
    GraphicsMachine machine;
    const auto row = pattern(BytesPerLine);
    std::uint16_t start = 0;
    for (auto _ : state) {
        for (int line = 0; line < Lines; ++line) {
            pc::videoWriteBlock(static_cast<std::uint16_t>(start + line * BytesPerLine), row.data(), BytesPerLine);
        }
        start = static_cast<std::uint16_t>(start + 640);  // scrolled on, wrapping through the planes
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlaneBytesOfScreen));
}
BENCHMARK(BM_WriteScreenByLineBlocks)->Unit(benchmark::kMicrosecond);

void BM_WriteScreenByBytes(benchmark::State& state) {
    GraphicsMachine machine;
    const auto bytes = pattern(ScreenBytes);
    for (auto _ : state) {
        for (std::size_t i = 0; i < ScreenBytes; ++i) pc::videoWrite(static_cast<std::uint16_t>(i), bytes[i]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlaneBytesOfScreen));
}
BENCHMARK(BM_WriteScreenByBytes)->Unit(benchmark::kMicrosecond);

// The 4-bit drawing path: for each pixel, colour and bit mask to the graphics controller,
// then a read that loads the latches and a write through them. One line of 640 pixels.
void BM_PaintLineThroughSetReset(benchmark::State& state) {
    GraphicsMachine machine;
    pc::outWord(0x3CE, 0x0F01);
    for (auto _ : state) {
        for (int x = 0; x < 640; ++x) {
            pc::outWord(0x3CE, static_cast<std::uint16_t>(0x00 | (x & 0x0F) << 8));
            pc::outWord(0x3CE, static_cast<std::uint16_t>(0x08 | (0x80 >> (x % 8)) << 8));
            const auto offset = static_cast<std::uint16_t>(x / 8);
            pc::videoWrite(offset, pc::videoRead(offset));
        }
    }
}
BENCHMARK(BM_PaintLineThroughSetReset)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfThePlaneBytes(benchmark::State& state) {
    const auto source = pattern(PlaneBytesOfScreen);
    std::vector<std::uint8_t> target(PlaneBytesOfScreen);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), PlaneBytesOfScreen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlaneBytesOfScreen));
}
BENCHMARK(BM_MemcpyOfThePlaneBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
