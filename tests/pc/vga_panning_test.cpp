// The horizontal pixel panning of the attribute controller (register 13h) in the
// 640 x 480 mode: what the frame shows, how the register reads back and resets, and when
// its write waits for the retrace and reaches the screen.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/bios_calls.h"
#include "pc/io.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/fake_host.h"

namespace {

constexpr std::uint16_t AttributePort = 0x3C0;
constexpr std::uint16_t AttributeReadPort = 0x3C1;
constexpr std::uint16_t InputStatusPort = 0x3DA;
constexpr std::uint16_t CrtcPort = 0x3D4;
constexpr int Width = 640;
constexpr int Height = 480;

// The 16 colours of the BIOS's default palette and DAC.
constexpr std::array<std::uint32_t, 16> DefaultColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A host that keeps a copy of every frame it is shown.
class ShowingHost : public test::FakeHost {
public:
    void present(const pc::Frame& frame) override {
        FakeHost::present(frame);
        shown.emplace_back(frame.pixels, frame.pixels + static_cast<std::size_t>(Width) * Height);
    }
    std::vector<std::vector<std::uint32_t>> shown;
};

class VgaPanning : public ::testing::Test {
protected:
    VgaPanning() : machine(host, pc::MachineOptions{}), scope(machine) {
        pc::int10SetMode(0x12);
        // Different noise in each plane, over the whole ring.
        std::uint32_t seed = 17;
        std::vector<std::uint8_t> bytes(65536);
        for (int plane = 0; plane < 4; ++plane) {
            for (auto& byte : bytes) {
                seed = seed * 1103515245u + 12345u;
                byte = static_cast<std::uint8_t>(seed >> 16);
            }
            pc::outWord(0x3C4, static_cast<std::uint16_t>(2 | (1 << plane) << 8));
            pc::videoWriteBlock(0, bytes.data(), bytes.size());
        }
        pc::outWord(0x3C4, 0x0F02);
    }

    static void setPanning(std::uint8_t value) {
        pc::inByte(InputStatusPort);
        pc::outByte(AttributePort, 0x13 | 0x20);  // the index, with the screen kept on
        pc::outByte(AttributePort, value);
    }
    static void setStartAddress(std::uint16_t value) {
        pc::outWord(CrtcPort, static_cast<std::uint16_t>((value & 0xFF00) | 0x0C));
        pc::outWord(CrtcPort, static_cast<std::uint16_t>((value & 0x00FF) << 8 | 0x0D));
    }

    // The frame the planes must give: the screen is one run of bits from the start
    // address on, and line y shows its 640 bits from bit 640 y + panning.
    std::vector<std::uint32_t> expectedFrame(std::uint16_t start, int panning) const {
        std::vector<std::uint32_t> frame(static_cast<std::size_t>(Width) * Height);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const int bit = x + panning;
                const auto address = static_cast<std::uint16_t>(start + 80 * y + bit / 8);
                int colour = 0;
                for (int plane = 0; plane < 4; ++plane) {
                    if (machine.vga.planeByte(plane, address) & (0x80 >> (bit % 8))) {
                        colour |= 1 << plane;
                    }
                }
                frame[static_cast<std::size_t>(y) * Width + x] = DefaultColours[colour];
            }
        }
        return frame;
    }
    std::vector<std::uint32_t> renderedFrame() {
        const pc::Frame& frame = machine.vga.render();
        return {frame.pixels, frame.pixels + static_cast<std::size_t>(Width) * Height};
    }

    ShowingHost host;
    pc::Machine machine;
    pc::MachineScope scope;
};

TEST_F(VgaPanning, MovesEveryLineLeftAndEndsItWithTheStartOfTheLineBelow) {
    // At address 0 the last line reads one byte past the screen; near the end of the
    // planes the screen and its lines run on through the ring's beginning.
    for (const std::uint16_t start : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{65536 - 38400 + 40}}) {
        setStartAddress(start);
        for (int panning = 0; panning < 8; ++panning) {
            setPanning(static_cast<std::uint8_t>(panning));
            ASSERT_EQ(machine.vga.pixelPanning(), panning);
            ASSERT_EQ(renderedFrame(), expectedFrame(start, panning))
                << "start " << start << ", panning " << panning;
        }
    }
}

TEST_F(VgaPanning, AWriteToTheByteAfterTheScreenChangesAPannedFrame) {
    setPanning(2);
    machine.vga.render();
    pc::videoFill(38400, 0x00, 1);
    EXPECT_TRUE(machine.vga.frameChanged());
    EXPECT_EQ(renderedFrame(), expectedFrame(0, 2));
}

TEST_F(VgaPanning, ReadsBackAndTheModeSetPutsItBack) {
    setPanning(0x0B);
    pc::outByte(AttributePort, 0x13 | 0x20);
    EXPECT_EQ(pc::inByte(AttributeReadPort), 0x0B);
    // Values above 7 mean nothing in this mode; their low three bits are used.
    EXPECT_EQ(machine.vga.pixelPanning(), 3);
    EXPECT_EQ(renderedFrame(), expectedFrame(0, 3));

    pc::int10SetMode(0x12 | 0x80);
    EXPECT_EQ(machine.vga.pixelPanning(), 0);
    EXPECT_EQ(renderedFrame(), expectedFrame(0, 0));

    // The text mode loads the 9-dot value 8 and shows its cells unmoved.
    pc::int10SetMode(0x03);
    pc::inByte(InputStatusPort);
    pc::outByte(AttributePort, 0x13 | 0x20);
    EXPECT_EQ(pc::inByte(AttributeReadPort), 0x08);
    EXPECT_EQ(machine.vga.pixelPanning(), 0);
}

TEST_F(VgaPanning, WaitsForARetraceOnlyWhenThePanningAloneMoves) {
    host.presents = 0;
    host.shown.clear();
    const int retraces = host.retraces;
    // The start address waits for the retrace; the panning written straight after it
    // falls into that same retrace, and both reach the screen at the next poll.
    setStartAddress(80 * 8);
    setPanning(5);
    EXPECT_EQ(host.retraces, retraces + 1);
    // What was drawn before the move was shown before the wait, not after it.
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], expectedFrame(0, 0));
    pc::biosTickCount();
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[1], expectedFrame(80 * 8, 5));

    // After a poll the panning alone waits for a retrace of its own, once.
    setPanning(6);
    setPanning(7);
    EXPECT_EQ(host.retraces, retraces + 2);
    pc::biosTickCount();
    setPanning(7);
    EXPECT_EQ(host.retraces, retraces + 3);
    ASSERT_EQ(host.shown.size(), 3u);
    EXPECT_EQ(host.shown[2], expectedFrame(80 * 8, 7));
}

}  // namespace
