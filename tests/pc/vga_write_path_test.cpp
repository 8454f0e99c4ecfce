// The adapter's write path, however it is sped up, must leave exactly what a plain
// byte-by-byte graphics controller leaves. Random programs of register writes and reads,
// memory reads, writes, block writes and fills run through the machine and through
// test::ReferenceVga side by side; after every step the four planes, the latches and
// every value read must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/bios_calls.h"
#include "pc/io.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/fake_host.h"
#include "support/reference_vga.h"

namespace {

constexpr std::uint16_t SequencerIndexPort = 0x3C4;
constexpr std::uint16_t SequencerDataPort = 0x3C5;
constexpr std::uint16_t GraphicsIndexPort = 0x3CE;
constexpr std::uint16_t GraphicsDataPort = 0x3CF;
constexpr std::size_t PlaneBytes = test::ReferenceVga::PlaneBytes;

// How a random program leans. Drawing programs repeat a few register states for long
// runs, which is what a fast path is built for; the mixed programs reach every state.
struct Leaning {
    const char* name;
    int paintRuns;      // weight of runs painted as a 4-bit page is drawn
    int registerWrites; // weight of single register writes with any values
    int memoryAccess;   // weight of single reads, writes, blocks and fills
};
void PrintTo(const Leaning& c, std::ostream* out) { *out << c.name; }

class VgaWritePath : public ::testing::TestWithParam<Leaning> {
protected:
    VgaWritePath() : random(20240611u) {
        pc::int10SetMode(0x12);
        // Different contents in every plane, so that a byte stored in the wrong plane or
        // taken from the wrong latch shows.
        std::vector<std::uint8_t> bytes(PlaneBytes);
        for (int plane = 0; plane < 4; ++plane) {
            for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
            outWord(SequencerIndexPort, static_cast<std::uint16_t>(0x02 | (1 << plane) << 8));
            for (std::size_t i = 0; i < bytes.size(); ++i) write(static_cast<std::uint16_t>(i), bytes[i]);
        }
        outWord(SequencerIndexPort, 0x0F02);
    }

    void outByte(std::uint16_t port, std::uint8_t value) {
        pc::outByte(port, value);
        reference.outByte(port, value);
    }
    void outWord(std::uint16_t port, std::uint16_t value) {
        pc::outWord(port, value);
        reference.outWord(port, value);
    }
    void graphics(int index, int value) {
        outWord(GraphicsIndexPort, static_cast<std::uint16_t>(index | value << 8));
    }
    void inByte(std::uint16_t port) {
        const std::uint8_t got = pc::inByte(port);
        EXPECT_EQ(got, reference.inByte(port)) << "port " << std::hex << port;
    }
    void read(std::uint16_t offset) {
        const std::uint8_t got = pc::videoRead(offset);
        ASSERT_EQ(got, reference.read(offset)) << "read at " << std::hex << offset;
    }
    void write(std::uint16_t offset, std::uint8_t value) {
        pc::videoWrite(offset, value);
        reference.write(offset, value);
    }
    void writeBlock(std::uint16_t offset, const std::vector<std::uint8_t>& data) {
        pc::videoWriteBlock(offset, data.data(), data.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            reference.write(static_cast<std::uint16_t>(offset + i), data[i]);
        }
    }
    void fill(std::uint16_t offset, std::uint8_t value, std::size_t count) {
        pc::videoFill(offset, value, count);
        for (std::size_t i = 0; i < count; ++i) reference.write(static_cast<std::uint16_t>(offset + i), value);
    }

    int below(int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); }
    std::uint8_t anyByte() { return static_cast<std::uint8_t>(random()); }
    // Mostly a few neighbouring bytes, so that reads and writes meet, and the end of the
    // planes, where offsets wrap.
    std::uint16_t anyOffset() {
        switch (below(4)) {
            case 0: return static_cast<std::uint16_t>(0xFFF8 + below(8));
            case 1: return static_cast<std::uint16_t>(random());
            default: return static_cast<std::uint16_t>(0x1200 + below(24));
        }
    }
    std::uint8_t anyMapMask() { return below(2) == 0 ? 0x0F : anyByte(); }

    // A value for graphics register `index`, leaning to what drawing programs use.
    std::uint8_t graphicsValue(int index) {
        if (below(3) == 0) return anyByte();
        switch (index) {
            case 1: return below(2) == 0 ? 0x0F : 0x00;        // set/reset on all or none
            case 3: return below(2) == 0 ? 0x00 : anyByte() & 0x1F;
            case 5: return static_cast<std::uint8_t>(below(4) | (below(2) << 3));
            case 8: return below(2) == 0 ? 0xFF : static_cast<std::uint8_t>(0x80 >> below(8));
            default: return anyByte() & 0x0F;
        }
    }

    // Pixels painted along a line the way the display paints a 4-bit page: set/reset on
    // all planes, then for each pixel its colour, its bit mask, a read and a write.
    void paintRun() {
        if (below(4) == 0) graphics(5, 0);
        graphics(1, 0x0F);
        const std::uint16_t start = anyOffset();
        const int pixels = 1 + below(40);
        for (int i = 0; i < pixels; ++i) {
            const auto offset = static_cast<std::uint16_t>(start + i / 8);
            graphics(0, below(16));
            graphics(8, below(6) == 0 ? 0xFF : 0x80 >> (i % 8));
            read(offset);
            if (below(16) == 0) read(anyOffset());  // a read elsewhere reloads the latches
            write(offset, anyByte());
            ASSERT_EQ(differenceAt(offset), "") << "pixel " << i << " of a run at " << start;
            if (below(32) == 0) outWord(SequencerIndexPort, static_cast<std::uint16_t>(0x02 | anyMapMask() << 8));
        }
        if (below(2) == 0) graphics(1, 0x00);
    }

    // The state in which a byte is stored as it is, and often one register that leaves
    // it again: whatever the adapter keeps about that state must follow.
    void aroundPlainWrites() {
        graphics(1, 0x00);
        graphics(3, 0x00);
        graphics(5, 0x00);
        graphics(8, 0xFF);
        switch (below(5)) {
            case 0: graphics(1, 1 + below(15)); break;  // set/reset in some planes
            case 1: graphics(3, 1 + below(31)); break;  // a rotation or a function
            case 2: graphics(5, 1 + below(3)); break;   // another write mode
            case 3: graphics(8, below(255)); break;     // a bit mask
            default: break;
        }
        write(anyOffset(), anyByte());
    }

    void registerWrite() {
        switch (below(7)) {
            case 6:
                aroundPlainWrites();
                break;
            case 0: {  // index and data apart, the index with stray high bits at times
                const int index = below(10);
                outByte(GraphicsIndexPort, static_cast<std::uint8_t>(index | (below(4) == 0 ? 0x30 : 0)));
                outByte(GraphicsDataPort, graphicsValue(index));
                break;
            }
            case 1:
                outWord(SequencerIndexPort, static_cast<std::uint16_t>(0x02 | anyMapMask() << 8));
                break;
            case 2:  // another sequencer register, which leaves the planes alone
                outWord(SequencerIndexPort, static_cast<std::uint16_t>(below(8) | anyByte() << 8));
                break;
            case 3:
                inByte(static_cast<std::uint16_t>(below(2) == 0 ? GraphicsDataPort : SequencerDataPort));
                break;
            default: {
                const int index = below(9);
                graphics(index, graphicsValue(index));
                break;
            }
        }
    }

    void memoryAccess() {
        switch (below(6)) {
            case 0:
            case 1: read(anyOffset()); break;
            case 2: write(anyOffset(), anyByte()); break;
            case 3: {
                std::vector<std::uint8_t> data(static_cast<std::size_t>(below(200)));
                for (auto& byte : data) byte = anyByte();
                writeBlock(anyOffset(), data);
                break;
            }
            case 4: fill(anyOffset(), anyByte(), static_cast<std::size_t>(below(200))); break;
            default: {  // longer than the planes: only the last 64 KiB remain
                if (below(8) != 0) break;
                std::vector<std::uint8_t> data(PlaneBytes + static_cast<std::size_t>(below(300)));
                for (auto& byte : data) byte = anyByte();
                if (below(2) == 0) {
                    writeBlock(anyOffset(), data);
                } else {
                    fill(anyOffset(), anyByte(), data.size());
                }
                break;
            }
        }
    }

    std::string latchDifference() {
        const pc::VgaAdapter& adapter = m.machine->vga;
        if (adapter.latches() == reference.latches()) return {};
        return "latches " + std::to_string(adapter.latches()) + " against " +
               std::to_string(reference.latches());
    }
    // The latches and the four plane bytes at one offset.
    std::string differenceAt(std::uint16_t offset) {
        std::string found = latchDifference();
        for (int plane = 0; plane < 4 && found.empty(); ++plane) {
            const std::uint8_t got = m.machine->vga.planeByte(plane, offset);
            const std::uint8_t expected = reference.plane(plane)[offset];
            if (got != expected) {
                found = "plane " + std::to_string(plane) + ": " + std::to_string(got) + " against " +
                        std::to_string(expected);
            }
        }
        return found;
    }
    // The first difference between the machine and the reference, or nothing.
    std::string difference() {
        const pc::VgaAdapter& adapter = m.machine->vga;
        if (std::string found = latchDifference(); !found.empty()) return found;
        for (int plane = 0; plane < 4; ++plane) {
            const std::vector<std::uint8_t> bytes = adapter.planeCopy(plane);
            const std::uint8_t* expected = reference.plane(plane);
            if (std::memcmp(bytes.data(), expected, PlaneBytes) == 0) continue;
            std::size_t offset = 0;
            while (bytes[offset] == expected[offset]) ++offset;
            return "plane " + std::to_string(plane) + " at " + std::to_string(offset) + ": " +
                   std::to_string(bytes[offset]) + " against " + std::to_string(expected[offset]);
        }
        return {};
    }

    test::TestMachine m;
    std::mt19937 random;
    test::ReferenceVga reference;
};

TEST_P(VgaWritePath, LeavesWhatAPlainControllerLeavesAfterEveryStep) {
    const Leaning leaning = GetParam();
    const int total = leaning.paintRuns + leaning.registerWrites + leaning.memoryAccess;
    ASSERT_EQ(difference(), "") << "after filling the planes";
    for (int step = 0; step < 6000; ++step) {
        const int pick = below(total);
        if (pick < leaning.paintRuns) {
            paintRun();
        } else if (pick < leaning.paintRuns + leaning.registerWrites) {
            registerWrite();
        } else {
            memoryAccess();
        }
        // A render ends the frame's change; the writes that follow take the path that
        // watches for the next one.
        if (below(50) == 0) m.machine->vga.render();
        if (HasFatalFailure()) FAIL() << "at step " << step;
        const std::string found = difference();
        ASSERT_EQ(found, "") << "at step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, VgaWritePath,
                         ::testing::Values(Leaning{"drawing", 6, 1, 1}, Leaning{"mixed", 1, 4, 4}),
                         [](const ::testing::TestParamInfo<Leaning>& program) { return std::string(program.param.name); });

// A single byte write, whichever path it takes, changes the frame exactly when it lands
// on the visible screen of planes that it reaches.
struct ByteWriteCase {
    const char* name;
    std::uint8_t modeRegister;  // graphics register 5: the write mode
    std::uint8_t rotateRegister;  // graphics register 3: the function
    std::uint8_t mapMask;
    std::uint16_t offset;
    bool changes;
};
void PrintTo(const ByteWriteCase& c, std::ostream* out) { *out << c.name; }

class ByteWriteVisibility : public ::testing::TestWithParam<ByteWriteCase> {
protected:
    test::TestMachine m;
};

TEST_P(ByteWriteVisibility, ChangesTheFrameOnlyOnTheVisibleScreen) {
    const ByteWriteCase c = GetParam();
    pc::int10SetMode(0x12);
    pc::outWord(GraphicsIndexPort, static_cast<std::uint16_t>(0x05 | c.modeRegister << 8));
    pc::outWord(GraphicsIndexPort, static_cast<std::uint16_t>(0x03 | c.rotateRegister << 8));
    pc::outWord(SequencerIndexPort, static_cast<std::uint16_t>(0x02 | c.mapMask << 8));
    m.machine->vga.render();
    ASSERT_FALSE(m.machine->vga.frameChanged());
    pc::videoWrite(c.offset, 0xA5);
    EXPECT_EQ(m.machine->vga.frameChanged(), c.changes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteWriteVisibility,
    ::testing::Values(ByteWriteCase{"LastVisibleByte", 0x00, 0x00, 0x0F, 38399, true},
                      ByteWriteCase{"FirstHiddenByte", 0x00, 0x00, 0x0F, 38400, false},
                      ByteWriteCase{"OnePlane", 0x00, 0x00, 0x04, 0, true},
                      ByteWriteCase{"NoPlane", 0x00, 0x00, 0x00, 0, false},
                      ByteWriteCase{"WriteModeTwo", 0x02, 0x00, 0x0F, 100, true},
                      ByteWriteCase{"XorHidden", 0x00, 0x18, 0x0F, 40000, false},
                      ByteWriteCase{"XorVisible", 0x00, 0x18, 0x0F, 4000, true}),
    [](const ::testing::TestParamInfo<ByteWriteCase>& byteCase) { return std::string(byteCase.param.name); });

}  // namespace
