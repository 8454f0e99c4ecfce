// The card's extended modes through its VESA BIOS and its registers, driven as a
// program drives them: INT 10h AH=4Fh with buffers in conventional memory, the segment
// select port, the CRTC and video memory at A000h.
#include "pc/vesa_bios.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/bios_calls.h"
#include "pc/io.h"
#include "pc/memory_calls.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/fake_host.h"

namespace {

constexpr std::uint16_t Success = 0x004F;
constexpr std::uint16_t Failed = 0x014F;
constexpr std::uint16_t CrtcPort = 0x3D4;
constexpr std::uint16_t SegmentSelectPort = 0x3CD;

pc::MachineOptions withMonitor(int width, int height) {
    pc::MachineOptions options;
    options.videoCard = {width, height};
    return options;
}

std::uint16_t word(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

// A machine with a buffer of conventional memory for the calls' blocks.
class Vesa : public ::testing::Test {
protected:
    explicit Vesa(pc::MachineOptions options = {}) : m(std::move(options)) {
        block = pc::conventionalAlloc(1024);
    }
    ~Vesa() override { pc::conventionalFree(block); }

    pc::VgaAdapter& vga() { return m.machine->vga; }

    pc::VbeRegisters call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
        pc::VbeRegisters r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        r.es = static_cast<std::uint16_t>(block.physical >> 4);
        r.di = static_cast<std::uint16_t>(block.physical & 0x0F);
        pc::int10Vbe(r);
        return r;
    }
    // What a far pointer in the block leads to, as a byte of the block.
    const std::uint8_t* follow(const std::uint8_t* pointer) {
        const std::uint32_t physical = word(pointer + 2) * 16u + word(pointer);
        EXPECT_GE(physical, block.physical);
        EXPECT_LT(physical, block.physical + block.size);
        return block.data + (physical - block.physical);
    }
    std::vector<std::uint16_t> modeList() {
        EXPECT_EQ(call(0x4F00).ax, Success);
        std::vector<std::uint16_t> modes;
        for (const std::uint8_t* at = follow(block.data + 14); word(at) != 0xFFFF; at += 2) modes.push_back(word(at));
        return modes;
    }
    void setStart(std::uint32_t address) {
        pc::outWord(CrtcPort, static_cast<std::uint16_t>(0x33 | ((address >> 16) & 0x0F) << 8));
        pc::outWord(CrtcPort, static_cast<std::uint16_t>(0x0C | (address & 0xFF00)));
        pc::outWord(CrtcPort, static_cast<std::uint16_t>(0x0D | (address & 0xFF) << 8));
    }
    std::uint32_t pixel(int x, int y) {
        const pc::Frame& frame = vga().render();
        return frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
    }

    test::TestMachine m;
    pc::ConventionalBlock block;
};

class VesaWithMonitor : public Vesa {
protected:
    VesaWithMonitor() : Vesa(withMonitor(1920, 1080)) {}
};

TEST_F(Vesa, ControllerInformationListsTheModesAndTheMemory) {
    EXPECT_EQ(modeList(), (std::vector<std::uint16_t>{0x102, 0x104, 0x106}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data), 4), "VESA");
    EXPECT_EQ(word(block.data + 4), 0x0200);
    EXPECT_EQ(word(block.data + 18), 16);  // 1 MiB in blocks of 64 KiB
    EXPECT_STREQ(reinterpret_cast<const char*>(follow(block.data + 6)), "KAVIN SVGA");
    // Only a caller that asks for VBE 2.0 gets its texts, in a block of 512 bytes.
    EXPECT_EQ(word(block.data + 22), 0);
    std::memset(block.data + 256, 0xEE, 256);
    std::memcpy(block.data, "VBE2", 4);
    EXPECT_EQ(call(0x4F00).ax, Success);
    EXPECT_STREQ(reinterpret_cast<const char*>(follow(block.data + 22)), "KAVIN");
    EXPECT_EQ(block.data[511], 0);
}

TEST_F(VesaWithMonitor, AMonitorAddsAModeOfItsSize) {
    EXPECT_EQ(modeList(), (std::vector<std::uint16_t>{0x102, 0x104, 0x106, 0x120}));
    EXPECT_EQ(word(block.data + 18), 16);  // 240 x 1080 bytes still fit 256 KiB a plane
}

class VesaWithLargeMonitor : public Vesa {
protected:
    VesaWithLargeMonitor() : Vesa(withMonitor(2560, 1440)) {}
};

TEST_F(VesaWithLargeMonitor, TheCardHasTheMemoryItsLargestModeNeeds) {
    EXPECT_EQ(modeList().back(), 0x120);
    EXPECT_EQ(word(block.data + 18), 32);  // 320 x 1440 bytes need 512 KiB a plane
    ASSERT_EQ(call(0x4F02, 0x120).ax, Success);
    EXPECT_EQ(call(0x4F05, 0x0000, 0, 7).ax, Success);
    EXPECT_EQ(call(0x4F05, 0x0000, 0, 8).ax, Failed);
}

struct ModeCase {
    int monitorWidth, monitorHeight;
    std::uint16_t mode;
    int width, height;
    bool supported;
};
void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << "mode " << std::hex << c.mode << std::dec << " on a monitor of " << c.monitorWidth << "x" << c.monitorHeight;
}

class VesaMode : public Vesa, public ::testing::WithParamInterface<ModeCase> {
protected:
    VesaMode() : Vesa(withMonitor(GetParam().monitorWidth, GetParam().monitorHeight)) {}
};

TEST_P(VesaMode, InformationTellsTheGeometryAndSettingFollowsIt) {
    const ModeCase& c = GetParam();
    ASSERT_EQ(call(0x4F01, 0, c.mode).ax, Success);
    const std::uint8_t* info = block.data;
    EXPECT_EQ(word(info) & 1, c.supported ? 1 : 0);
    EXPECT_EQ(word(info) & 0x18, 0x18);  // colour graphics
    EXPECT_EQ(info[2], 0x07);            // window A exists, is read and written
    EXPECT_EQ(info[3], 0x00);            // no window B
    EXPECT_EQ(word(info + 4), 64);       // granularity and size in KiB
    EXPECT_EQ(word(info + 6), 64);
    EXPECT_EQ(word(info + 8), 0xA000);
    EXPECT_EQ(word(info + 16), c.width / 8);
    EXPECT_EQ(word(info + 18), c.width);
    EXPECT_EQ(word(info + 20), c.height);
    EXPECT_EQ(info[24], 4);  // planes
    EXPECT_EQ(info[25], 4);  // bits a pixel
    EXPECT_EQ(info[27], 3);  // planar

    if (!c.supported) {
        EXPECT_EQ(call(0x4F02, c.mode).ax, Failed);
        EXPECT_EQ(vga().extendedMode(), 0);
        return;
    }
    pc::videoFill(0, 0xFF, 16);  // in text mode's planes: cleared by the mode set
    ASSERT_EQ(call(0x4F02, c.mode).ax, Success);
    EXPECT_EQ(call(0x4F03).bx, c.mode);
    EXPECT_EQ(pc::biosDataByte(0x49), 0x12);
    const pc::Frame& frame = vga().render();
    EXPECT_EQ(frame.kind, pc::Frame::Kind::Graphics);
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_EQ(vga().planeByte(0, 0), 0);
    // The CRTC's offset register tells the line's words.
    pc::outByte(CrtcPort, 0x13);
    EXPECT_EQ(pc::inByte(CrtcPort + 1), c.width / 16);
}

INSTANTIATE_TEST_SUITE_P(Cases, VesaMode,
                         ::testing::Values(ModeCase{0, 0, 0x102, 800, 600, true},
                                           ModeCase{0, 0, 0x104, 1024, 768, true},
                                           ModeCase{0, 0, 0x106, 1280, 1024, true},
                                           ModeCase{1920, 1080, 0x120, 1920, 1080, true},
                                           ModeCase{1366, 768, 0x120, 1360, 768, true},
                                           ModeCase{1366, 768, 0x106, 1280, 1024, false},
                                           ModeCase{1024, 768, 0x104, 1024, 768, true}));

TEST_F(Vesa, RefusesWhatTheCardHasNot) {
    EXPECT_EQ(call(0x4F01, 0, 0x105).ax, Failed);
    EXPECT_EQ(call(0x4F02, 0x105).ax, Failed);
    EXPECT_EQ(call(0x4F02, 0x4106).ax, Failed);  // a linear frame buffer
    EXPECT_EQ(call(0x4F01, 0, 0x120).ax, Failed);  // no monitor, no monitor's mode
    EXPECT_EQ(call(0x4F05, 0, 0, 1).ax, 0x034F);   // no windows in a VGA mode
    EXPECT_EQ(call(0x4F15, 0x0001).ax, 0x024F);    // no monitor answers
    EXPECT_NE(call(0x4F09).ax & 0xFF, 0x4F);       // a function that this BIOS has not
    // A block outside conventional memory.
    pc::VbeRegisters r;
    r.ax = 0x4F00;
    r.es = 0xA000;
    pc::int10Vbe(r);
    EXPECT_EQ(r.ax, Failed);
    // VGA modes through the VESA call, the memory kept on request.
    ASSERT_EQ(call(0x4F02, 0x0012).ax, Success);
    pc::videoFill(0, 0x5A, 1);
    ASSERT_EQ(call(0x4F02, 0x8012).ax, Success);
    EXPECT_EQ(vga().planeByte(2, 0), 0x5A);
    EXPECT_EQ(call(0x4F03).bx, 0x0012);
}

TEST_F(Vesa, WindowAMovesTheCpuOverThePlanes) {
    ASSERT_EQ(call(0x4F02, 0x106).ax, Success);
    ASSERT_EQ(call(0x4F05, 0x0000, 0, 2).ax, Success);
    EXPECT_EQ(pc::inByte(SegmentSelectPort), 0x22);
    EXPECT_EQ(call(0x4F05, 0x0100).dx, 2);
    pc::videoFill(0x0010, 0xC3, 1);
    EXPECT_EQ(vga().planeByteAt(1, 2 * 65536 + 0x10), 0xC3);
    EXPECT_EQ(vga().planeByteAt(1, 0x10), 0x00);
    EXPECT_EQ(pc::videoRead(0x0010), 0xC3);

    // The register itself: writes through bits 0-3, reads through 4-7.
    pc::outByte(SegmentSelectPort, 0x31);
    pc::videoFill(0x0020, 0x7E, 1);
    EXPECT_EQ(vga().planeByteAt(0, 65536 + 0x20), 0x7E);
    EXPECT_EQ(pc::videoRead(0x0010), 0x00);  // window 3 was never written
    pc::outByte(SegmentSelectPort, 0x11);
    EXPECT_EQ(pc::videoRead(0x0020), 0x7E);

    EXPECT_EQ(call(0x4F05, 0x0000, 0, 4).ax, Failed);  // 256 KiB a plane: windows 0 to 3
    EXPECT_EQ(call(0x4F05, 0x0001, 0, 1).ax, Failed);  // window B
    EXPECT_EQ(pc::inByte(SegmentSelectPort), 0x11);
}

TEST_F(Vesa, TheExtendedStartAddressScrollsTheWholePlane) {
    ASSERT_EQ(call(0x4F02, 0x106).ax, Success);
    // Colour 15 at plane address 0x21234 and at the ring's last byte.
    call(0x4F05, 0, 0, 2);
    pc::videoFill(0x1234, 0x80, 1);
    call(0x4F05, 0, 0, 3);
    pc::videoFill(0xFFFF, 0x01, 1);
    const int retraces = m.host.retraces;
    setStart(0x21234);
    EXPECT_EQ(vga().displayStart(), 0x21234u);
    EXPECT_EQ(m.host.retraces, retraces + 1);  // at the low byte, as in the VGA modes
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(pixel(1, 0), 0u);

    // The ring wraps at the end of the plane: its last byte, then its first line.
    const std::uint32_t lastLine = 262144 - 160;
    setStart(lastLine);
    EXPECT_EQ(pixel(1279, 0), 0xFFFFFFu);
    call(0x4F05, 0, 0, 0);
    pc::videoFill(0, 0x80, 1);
    EXPECT_EQ(pixel(0, 1), 0xFFFFFFu);

    // Register 33h does not alias the offset register, and mode 12h ignores it.
    pc::outByte(CrtcPort, 0x13);
    EXPECT_EQ(pc::inByte(CrtcPort + 1), 80);
    pc::outByte(CrtcPort, 0x33);
    EXPECT_EQ(pc::inByte(CrtcPort + 1), 0x03);
    pc::int10SetMode(0x12);
    setStart(0x31234);
    EXPECT_EQ(vga().displayStart(), 0x1234u);
}

TEST_F(Vesa, PanningInAnExtendedModeTakesTheNextLinesFirstPixels) {
    ASSERT_EQ(call(0x4F02, 0x102).ax, Success);
    pc::videoFill(100, 0x80, 1);  // the first pixel of line 1
    pc::inByte(0x3DA);
    pc::outByte(0x3C0, 0x33);
    pc::outByte(0x3C0, 0x01);
    EXPECT_EQ(pixel(799, 0), 0xFFFFFFu);
    EXPECT_EQ(pixel(0, 1), 0u);
}

TEST_F(Vesa, StateSavedAndRestoredComesBackWhole) {
    ASSERT_EQ(call(0x4F02, 0x104).ax, Success);
    call(0x4F05, 0, 0, 1);
    pc::outWord(0x3CE, 0x0A08);  // bit mask
    const std::uint8_t blue[3] = {0, 0, 63};
    pc::int10SetDacBlock(7, 1, blue);

    const std::uint16_t blocks = call(0x4F04, 0, 0x000D, 0x0000).bx;
    EXPECT_GT(blocks, 0);
    EXPECT_LE(blocks * 64u, 1024u - 16u);
    pc::VbeRegisters save;
    save.ax = 0x4F04;
    save.cx = 0x000D;
    save.dx = 0x0001;
    save.es = static_cast<std::uint16_t>(block.physical >> 4);
    save.bx = static_cast<std::uint16_t>(block.physical & 0x0F);
    pc::int10Vbe(save);
    ASSERT_EQ(save.ax, Success);

    pc::int10SetMode(0x03);
    pc::VbeRegisters restore = save;
    restore.ax = 0x4F04;
    restore.dx = 0x0002;
    pc::int10Vbe(restore);
    ASSERT_EQ(restore.ax, Success);
    EXPECT_EQ(vga().extendedMode(), 0x104);
    EXPECT_EQ(pc::inByte(SegmentSelectPort), 0x11);
    pc::outByte(0x3CE, 0x08);
    EXPECT_EQ(pc::inByte(0x3CF), 0x0A);
    std::uint8_t red = 0, green = 0, blueLevel = 0;
    vga().dac(7, red, green, blueLevel);
    EXPECT_EQ(blueLevel, 63);
    EXPECT_EQ(red, 0);
    EXPECT_EQ(vga().render().width, 1024);
}

TEST_F(VesaWithMonitor, TheDisplayDataChannelTellsTheMonitorsSize) {
    pc::VbeRegisters capabilities = call(0x4F15, 0x0000);
    EXPECT_EQ(capabilities.ax, Success);
    ASSERT_EQ(call(0x4F15, 0x0001).ax, Success);
    const std::uint8_t* edid = block.data;
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    EXPECT_EQ(std::memcmp(edid, header, 8), 0);
    std::uint8_t sum = 0;
    for (int i = 0; i < 128; ++i) sum = static_cast<std::uint8_t>(sum + edid[i]);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(edid[56] | (edid[58] & 0xF0) << 4, 1920);
    EXPECT_EQ(edid[59] | (edid[61] & 0xF0) << 4, 1080);
    EXPECT_EQ(call(0x4F15, 0x0001, 0, 1).ax, Failed);  // there is no second block
}

}  // namespace
