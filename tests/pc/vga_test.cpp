#include "pc/bios_calls.h"
#include "pc/vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "pc/bios.h"
#include "pc/io.h"
#include "pc/video_memory.h"
#include "support/fake_host.h"

namespace {

constexpr std::uint16_t GraphicsPort = 0x3CE;
constexpr std::uint16_t SequencerPort = 0x3C4;
constexpr std::uint16_t AttributePort = 0x3C0;
constexpr std::uint16_t InputStatusPort = 0x3DA;

// The 16 colours of the BIOS's default palette and DAC, as the frame shows them.
constexpr std::array<std::uint32_t, 16> DefaultColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A fresh machine in the graphics mode, driven through ports and video memory as the
// program drives it.
class Vga : public ::testing::Test {
protected:
    Vga() { pc::int10SetMode(0x12); }

    pc::VgaAdapter& vga() { return m.machine->vga; }

    static void graphics(int index, int value) {
        pc::outWord(GraphicsPort, static_cast<std::uint16_t>(index | value << 8));
    }
    static void mapMask(int planes) { pc::outWord(SequencerPort, static_cast<std::uint16_t>(2 | planes << 8)); }
    static std::uint8_t readPlane(std::uint16_t offset, int plane) {
        graphics(4, plane);
        const std::uint8_t value = pc::videoRead(offset);
        graphics(4, 0);
        return value;
    }
    // Stores a different byte in each plane at `offset`, then restores all planes.
    static void putPlanes(std::uint16_t offset, std::array<std::uint8_t, 4> bytes) {
        for (int plane = 0; plane < 4; ++plane) {
            mapMask(1 << plane);
            pc::videoWrite(offset, bytes[plane]);
        }
        mapMask(0x0F);
    }
    std::array<std::uint8_t, 4> planesAt(std::uint16_t offset) {
        return {vga().planeByte(0, offset), vga().planeByte(1, offset), vga().planeByte(2, offset),
                vga().planeByte(3, offset)};
    }
    // Paints one pixel the way a 4-bit page is drawn: set/reset colour, a one-bit mask,
    // then a read that loads the latches and a write through them.
    static void paintPixel(int x, int y, int colour) {
        const auto offset = static_cast<std::uint16_t>(y * 80 + x / 8);
        graphics(1, 0x0F);
        graphics(0, colour);
        graphics(8, 0x80 >> (x % 8));
        pc::videoWrite(offset, pc::videoRead(offset));
        graphics(1, 0);
        graphics(0, 0);
        graphics(8, 0xFF);
    }
    std::uint32_t pixel(int x, int y) {
        const pc::Frame& frame = vga().render();
        EXPECT_EQ(frame.kind, pc::Frame::Kind::Graphics);
        return frame.pixels[y * frame.width + x];
    }
    void setStartAddress(std::uint16_t value) {
        const std::uint16_t port = pc::biosDataWord(0x63);
        pc::outWord(port, static_cast<std::uint16_t>((value & 0xFF00) + 0x0C));
        pc::outWord(port, static_cast<std::uint16_t>(((value & 0x00FF) << 8) + 0x0D));
    }

    test::TestMachine m;
};

TEST_F(Vga, MaskedWriteAfterAReadKeepsTheUnmaskedBitsOfAllFourPlanes) {
    putPlanes(0x100, {0x11, 0x22, 0x33, 0x44});
    pc::videoRead(0x100);  // loads the latches
    graphics(1, 0x05);     // planes 0 and 2 take set/reset ...
    graphics(0, 0x01);     // ... which sets plane 0 and clears plane 2
    graphics(8, 0xF0);
    pc::videoWrite(0x100, 0xAA);
    EXPECT_EQ(planesAt(0x100), (std::array<std::uint8_t, 4>{0xF1, 0xA2, 0x03, 0xA4}));
    // Read Map Select returns each plane.
    graphics(1, 0);
    graphics(8, 0xFF);
    EXPECT_EQ(readPlane(0x100, 0), 0xF1);
    EXPECT_EQ(readPlane(0x100, 1), 0xA2);
    EXPECT_EQ(readPlane(0x100, 2), 0x03);
    EXPECT_EQ(readPlane(0x100, 3), 0xA4);
}

TEST_F(Vga, PixelsPaintedThroughSetResetShowTheDefaultColours) {
    for (int colour = 0; colour < 16; ++colour) {
        for (int x = 0; x < 8; ++x) paintPixel(colour * 8 + x, 5, colour);
    }
    // A neighbour painted into the same byte must not disturb the pixel beside it.
    paintPixel(200, 5, 9);
    paintPixel(201, 5, 6);
    for (int colour = 0; colour < 16; ++colour) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(colour * 8 + x, 5), DefaultColours[colour]) << colour;
    }
    EXPECT_EQ(pixel(200, 5), DefaultColours[9]);
    EXPECT_EQ(pixel(201, 5), DefaultColours[6]);
    EXPECT_EQ(pixel(202, 5), DefaultColours[0]);
    EXPECT_EQ(pixel(199, 5), DefaultColours[0]);
    EXPECT_EQ(pixel(0, 4), DefaultColours[0]);
}

TEST_F(Vga, MapMaskChoosesThePlanesThatAreWritten) {
    mapMask(0x05);
    pc::videoWrite(0x200, 0xC3);
    const std::uint8_t block[3] = {1, 2, 3};
    pc::videoWriteBlock(0x300, block, 3);
    pc::videoFill(0x400, 0x7E, 2);
    EXPECT_EQ(planesAt(0x200), (std::array<std::uint8_t, 4>{0xC3, 0, 0xC3, 0}));
    EXPECT_EQ(planesAt(0x302), (std::array<std::uint8_t, 4>{3, 0, 3, 0}));
    EXPECT_EQ(planesAt(0x401), (std::array<std::uint8_t, 4>{0x7E, 0, 0x7E, 0}));
    mapMask(0x0F);
}

struct FunctionCase {
    int dataRotate;  // register 3: rotation in bits 0-2, function in bits 3-4
    std::uint8_t data;
    std::uint8_t latch;
    std::uint8_t expected;
};
void PrintTo(const FunctionCase& c, std::ostream* out) { *out << "register 3 " << c.dataRotate << ", data " << int{c.data} << ", latch " << int{c.latch}; }

class VgaFunction : public Vga, public ::testing::WithParamInterface<FunctionCase> {};

TEST_P(VgaFunction, RotatesTheDataAndCombinesItWithTheLatches) {
    const FunctionCase& c = GetParam();
    pc::videoFill(0x500, c.latch, 1);
    pc::videoRead(0x500);
    graphics(3, c.dataRotate);
    pc::videoWrite(0x501, c.data);
    graphics(3, 0);
    const std::uint8_t e = c.expected;
    EXPECT_EQ(planesAt(0x501), (std::array<std::uint8_t, 4>{e, e, e, e}));
}

INSTANTIATE_TEST_SUITE_P(Cases, VgaFunction,
                         ::testing::Values(FunctionCase{0x00, 0x5A, 0xF0, 0x5A},   // replace
                                           FunctionCase{0x08, 0x5A, 0xF0, 0x50},   // AND
                                           FunctionCase{0x10, 0x5A, 0xF0, 0xFA},   // OR
                                           FunctionCase{0x18, 0x5A, 0xF0, 0xAA},   // XOR
                                           FunctionCase{0x01, 0x81, 0x00, 0xC0},   // rotate 1
                                           FunctionCase{0x04, 0x12, 0x00, 0x21},   // rotate 4
                                           FunctionCase{0x1F, 0x03, 0xFF, 0xF9}));  // rotate 7, XOR

TEST_F(Vga, WriteModeOneCopiesTheLatchesAndReadModeOneComparesColours) {
    putPlanes(0x600, {0x0F, 0x33, 0x55, 0xFF});
    pc::videoRead(0x600);
    graphics(5, 0x01);
    pc::videoWrite(0x700, 0x00);  // the data is ignored
    graphics(5, 0x00);
    EXPECT_EQ(planesAt(0x700), planesAt(0x600));

    // Pixel colours of the byte, left to right: 8, C, A, E, 9, D, B, F.
    graphics(5, 0x08);
    graphics(2, 0x0E);  // colour E ...
    graphics(7, 0x0F);
    EXPECT_EQ(pc::videoRead(0x600), 0x10);
    graphics(7, 0x0C);  // ... where only planes 2 and 3 count: C, E, D, F
    EXPECT_EQ(pc::videoRead(0x600), 0x55);
    graphics(5, 0x00);
    graphics(7, 0x0F);
}

// Block writes and fills take shortcuts; they must give what byte writes give.
struct BlockCase {
    const char* name;
    int enableSetReset, setReset, dataRotate, bitMask, mapMask, writeMode;
};
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

class VgaBlock : public Vga, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(VgaBlock, BlockWritesAndFillsEqualByteWrites) {
    const BlockCase& c = GetParam();
    for (std::uint16_t offset : {std::uint16_t{0x1000}, std::uint16_t{0x2000}, std::uint16_t{0xFFF8},
                                 std::uint16_t{0x4000}, std::uint16_t{0x5000}}) {
        for (int i = 0; i < 16; ++i) {
            putPlanes(static_cast<std::uint16_t>(offset + i),
                      {static_cast<std::uint8_t>(i * 3), 0x5A, static_cast<std::uint8_t>(0xF0 - i), 0x81});
        }
    }
    putPlanes(0x9000, {0x0F, 0xF0, 0x3C, 0xC3});
    pc::videoRead(0x9000);
    graphics(1, c.enableSetReset);
    graphics(0, c.setReset);
    graphics(3, c.dataRotate);
    graphics(8, c.bitMask);
    graphics(5, c.writeMode);
    mapMask(c.mapMask);

    std::vector<std::uint8_t> data(16);
    for (int i = 0; i < 16; ++i) data[i] = static_cast<std::uint8_t>(0x11 * i + 7);
    for (int i = 0; i < 16; ++i) pc::videoWrite(static_cast<std::uint16_t>(0x1000 + i), data[i]);
    pc::videoWriteBlock(0x2000, data.data(), 16);
    pc::videoWriteBlock(0xFFF8, data.data(), 16);  // 8 bytes before the end, 8 from address 0
    for (int i = 0; i < 16; ++i) pc::videoWrite(static_cast<std::uint16_t>(0x4000 + i), 0x6B);
    pc::videoFill(0x5000, 0x6B, 16);

    for (int i = 0; i < 16; ++i) {
        const auto byByte = planesAt(static_cast<std::uint16_t>(0x1000 + i));
        EXPECT_EQ(planesAt(static_cast<std::uint16_t>(0x2000 + i)), byByte) << c.name << " byte " << i;
        EXPECT_EQ(planesAt(static_cast<std::uint16_t>(0xFFF8 + i)), byByte) << c.name << " wrapped " << i;
        EXPECT_EQ(planesAt(static_cast<std::uint16_t>(0x5000 + i)), planesAt(static_cast<std::uint16_t>(0x4000 + i)))
            << c.name << " fill " << i;
    }
    // Neither write reaches past its end.
    EXPECT_EQ(planesAt(0x0008), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Cases, VgaBlock,
                         ::testing::Values(BlockCase{"plain", 0, 0, 0, 0xFF, 0x0F, 0},
                                           BlockCase{"plain two planes", 0, 0, 0, 0xFF, 0x06, 0},
                                           BlockCase{"set/reset", 0x0B, 0x09, 0, 0xFF, 0x0F, 0},
                                           BlockCase{"bit mask", 0, 0, 0, 0x3C, 0x0F, 0},
                                           BlockCase{"rotate and XOR", 0, 0, 0x1B, 0xFF, 0x0D, 0},
                                           BlockCase{"write mode 2", 0, 0, 0x08, 0xE7, 0x0F, 2},
                                           BlockCase{"write mode 3", 0, 0x05, 0x02, 0xDB, 0x0F, 3}));

TEST_F(Vga, PlanesWrapAt64KiB) {
    std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    pc::videoWriteBlock(0xFFFC, data, 8);
    EXPECT_EQ(vga().planeByte(3, 0xFFFF), 4);
    EXPECT_EQ(vga().planeByte(3, 0x0000), 5);
    EXPECT_EQ(vga().planeByte(0, 0x0003), 8);
    EXPECT_EQ(pc::videoRead(0xFFFC), 1);
    // A block longer than the planes leaves its last 64 KiB.
    std::vector<std::uint8_t> ring(65536 + 3);
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<std::uint8_t>(i % 251);
    pc::videoWriteBlock(0x0010, ring.data(), ring.size());
    EXPECT_EQ(vga().planeByte(1, 0x0010), ring[65536]);
    EXPECT_EQ(vga().planeByte(1, 0x0012), ring[65538]);
    EXPECT_EQ(vga().planeByte(1, 0x0013), ring[3]);
}

TEST_F(Vga, StartAddressWrittenAsTwoWordsMovesTheFrameAtTheRetrace) {
    pc::videoFill(800, 0x80, 1);      // colour 15 in the first pixel of line 10
    pc::videoFill(65535, 0x01, 1);    // and in the last pixel of the ring
    const int retraces = m.host.retraces;
    setStartAddress(800);
    EXPECT_EQ(vga().startAddress(), 800);
    EXPECT_EQ(m.host.retraces, retraces + 1);  // once, after the second word
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(pixel(1, 0), 0u);
    EXPECT_EQ(pixel(0, 10), 0u);

    // The frame runs on through the end of the planes into their beginning.
    setStartAddress(65536 - 40);
    EXPECT_EQ(pixel(319, 0), 0xFFFFFFu);
    EXPECT_EQ(pixel(320 + 0, 10), 0xFFFFFFu);  // address 800 is 840 bytes in: line 10, byte 40
    EXPECT_EQ(pc::inByte(0x3D5), 0xD8);         // the CRTC reads back its low register
}

TEST_F(Vga, PaletteAndDacReachTheFrame) {
    pc::videoFill(0, 0xFF, 1);  // colour 15 in pixels 0 to 7
    mapMask(0x01);
    pc::videoFill(1, 0xFF, 1);  // colour 1 in pixels 8 to 15
    mapMask(0x0F);

    std::uint8_t registers[17] = {0, 40, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    pc::int10SetAllPaletteRegisters(registers);
    const std::uint8_t triples[6] = {63, 32, 1, 0, 16, 48};
    pc::int10SetDacBlock(15, 2, triples);  // colour 15 and the border
    // DAC register 40, which palette register 1 names, through the DAC's ports.
    pc::outByte(0x3C8, 40);
    for (const std::uint8_t component : {10, 20, 30}) pc::outByte(0x3C9, component);

    EXPECT_EQ(pixel(0, 0), 0xFF8204u);   // 6-bit values widened as (v << 2) | (v >> 4)
    EXPECT_EQ(pixel(8, 0), 0x285179u);
    EXPECT_EQ(pixel(16, 0), 0x000000u);
    EXPECT_EQ(vga().border(), 16);
    EXPECT_EQ(vga().render().borderColour, 16);

    // An attribute register through port 3C0h: index, then data, then the palette
    // address source set again so that the screen shows.
    pc::inByte(InputStatusPort);
    pc::outByte(AttributePort, 0x01);
    pc::outByte(AttributePort, 0x0F);
    EXPECT_EQ(pixel(8, 0), 0x0041C3u) << "only the border while the palette loads";
    EXPECT_EQ(pixel(16, 0), 0x0041C3u);
    pc::outByte(AttributePort, 0x20);
    EXPECT_EQ(pixel(8, 0), 0xFF8204u);
    EXPECT_EQ(pixel(16, 0), 0x000000u);

    // The DAC reads back through its read index.
    pc::outByte(0x3C7, 40);
    EXPECT_EQ(pc::inByte(0x3C9), 10);
    EXPECT_EQ(pc::inByte(0x3C9), 20);
    EXPECT_EQ(pc::inByte(0x3C9), 30);
}

TEST_F(Vga, ReadingInputStatusResetsTheAttributeFlipFlopAndRetraceToggles) {
    pc::outByte(AttributePort, 0x21);  // an index whose data never comes
    const std::uint8_t first = pc::inByte(InputStatusPort);
    const std::uint8_t second = pc::inByte(InputStatusPort);
    EXPECT_NE(first & 0x08, second & 0x08);
    pc::outByte(AttributePort, 0x22);  // an index again, not data for register 1
    pc::outByte(AttributePort, 0x0C);
    EXPECT_EQ(vga().paletteRegister(1), 0x01);
    EXPECT_EQ(vga().paletteRegister(2), 0x0C);
}

// The bits that each register of the four register files keeps, as the chips keep them:
// one entry an index, every index that the index register takes; the registers past the
// last keep nothing.
struct RegisterFile {
    const char* name;
    std::uint16_t indexPort;
    std::uint16_t readPort;
    std::vector<std::uint8_t> keeps;
};

const RegisterFile RegisterFiles[] = {
    {"sequencer", SequencerPort, 0x3C5, {0x03, 0x3D, 0x0F, 0x3F, 0x0E, 0, 0, 0}},
    {"graphics controller",
     GraphicsPort,
     0x3CF,
     {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0}},
    // Six bits of index: the extended card's start address bits 16 to 19 are in 33h.
    {"CRTC", 0x3D4, 0x3D5, [] {
         std::vector<std::uint8_t> keeps(64, 0);
         std::fill_n(keeps.begin(), 25, 0xFF);
         keeps[0x33] = 0x0F;
         return keeps;
     }()},
    {"attribute controller", AttributePort, 0x3C1, [] {
         std::vector<std::uint8_t> keeps(32, 0);
         std::fill_n(keeps.begin(), 16, 0x3F);
         const std::uint8_t rest[] = {0xEF, 0xFF, 0x3F, 0x0F, 0x0F};  // 10h to 14h
         std::copy(std::begin(rest), std::end(rest), keeps.begin() + 16);
         return keeps;
     }()},
};

// Writes one register of a file: the attribute controller takes its index and its data
// at one port, with the palette address source kept on.
void writeRegister(const RegisterFile& file, int index, std::uint8_t value) {
    if (file.indexPort == AttributePort) {
        pc::inByte(InputStatusPort);
        pc::outByte(AttributePort, static_cast<std::uint8_t>(0x20 | index));
        pc::outByte(AttributePort, value);
        return;
    }
    pc::outByte(file.indexPort, static_cast<std::uint8_t>(index));
    pc::outByte(static_cast<std::uint16_t>(file.indexPort + 1), value);
}

std::uint8_t readRegister(const RegisterFile& file, int index) {
    if (file.indexPort == AttributePort) {
        pc::inByte(InputStatusPort);
        pc::outByte(AttributePort, static_cast<std::uint8_t>(0x20 | index));
        const std::uint8_t value = pc::inByte(file.readPort);
        pc::inByte(InputStatusPort);
        return value;
    }
    pc::outByte(file.indexPort, static_cast<std::uint8_t>(index));
    return pc::inByte(file.readPort);
}

// All ones written to every register read back as its mask; a value of its own in each
// reads back as that value within the mask, so that no register reaches another.
TEST_F(Vga, EveryIndexedRegisterKeepsOnlyTheBitsTheHardwareKeeps) {
    // Distinct for every index: 29 is odd, so the products differ modulo 256.
    const auto valueFor = [](int index) { return static_cast<std::uint8_t>(0xA5 ^ (index * 29)); };
    for (const RegisterFile& file : RegisterFiles) {
        SCOPED_TRACE(file.name);
        const int indices = static_cast<int>(file.keeps.size());
        for (const bool allOnes : {false, true}) {
            // The CRTC's timing registers take writes only while they are not protected.
            pc::outWord(0x3D4, 0x0011);
            for (int index = 0; index < indices; ++index) {
                writeRegister(file, index, allOnes ? 0xFF : valueFor(index));
            }
            for (int index = 0; index < indices; ++index) {
                const std::uint8_t written = allOnes ? 0xFF : valueFor(index);
                EXPECT_EQ(readRegister(file, index), written & file.keeps[index])
                    << "register " << index << (allOnes ? " after all ones" : "");
            }
        }
    }
    // The index registers, and the registers of their own ports.
    const struct {
        std::uint16_t writePort;
        std::uint16_t readPort;
        std::uint8_t keeps;
    } singles[] = {
        {SequencerPort, SequencerPort, 0x07}, {GraphicsPort, GraphicsPort, 0x0F},
        {0x3D4, 0x3D4, 0x3F},                 {0x3C2, 0x3CC, 0xEF},  // the misc output
        {0x3C6, 0x3C6, 0xFF},                 {0x3C8, 0x3C8, 0xFF},  // PEL mask, DAC write index
    };
    for (const auto& single : singles) {
        pc::outByte(single.writePort, 0xFF);
        EXPECT_EQ(pc::inByte(single.readPort), single.keeps) << std::hex << single.writePort;
    }
    pc::inByte(InputStatusPort);
    pc::outByte(AttributePort, 0xFF);
    EXPECT_EQ(pc::inByte(AttributePort), 0x3F);
    pc::inByte(InputStatusPort);
    // The DAC's registers have six bits a colour.
    pc::outByte(0x3C8, 7);
    for (int i = 0; i < 3; ++i) pc::outByte(0x3C9, 0xFF);
    pc::outByte(0x3C7, 7);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pc::inByte(0x3C9), 0x3F);
}

// With bit 7 of CRTC register 11h set, as both modes of the BIOS leave it, registers 0 to
// 7 ignore writes, all but bit 4 of the overflow register; cleared, they take them again.
TEST_F(Vga, TheCrtcTimingRegistersAreProtectedWhileRegister11hSaysSo) {
    const auto crtc = [](int index) {
        pc::outByte(0x3D4, static_cast<std::uint8_t>(index));
        return pc::inByte(0x3D5);
    };
    ASSERT_NE(crtc(0x11) & 0x80, 0);
    std::vector<std::uint8_t> before;
    for (int index = 0; index <= 7; ++index) before.push_back(crtc(index));
    for (int index = 0; index <= 8; ++index) pc::outWord(0x3D4, static_cast<std::uint16_t>(index | 0xFF00));
    for (int index = 0; index <= 6; ++index) EXPECT_EQ(crtc(index), before[index]) << "register " << index;
    EXPECT_EQ(crtc(7), before[7] | 0x10);
    EXPECT_EQ(crtc(8), 0xFF);  // the first register past the protected ones

    pc::outWord(0x3D4, 0x0011);
    for (int index = 0; index <= 7; ++index) pc::outWord(0x3D4, static_cast<std::uint16_t>(index | 0xA500));
    for (int index = 0; index <= 7; ++index) EXPECT_EQ(crtc(index), 0xA5) << "register " << index;
    // Bit 7 protects again, also when it is written together with other bits.
    pc::outWord(0x3D4, 0x8E11);
    pc::outWord(0x3D4, 0x0000);
    EXPECT_EQ(crtc(0), 0xA5);
}

// The sixteen palette registers have six bits, whether the BIOS or a program's port
// writes load them; the border register beside them has eight.
TEST_F(Vga, PaletteRegistersKeepSixBits) {
    std::uint8_t registers[17];
    for (int i = 0; i < 16; ++i) registers[i] = static_cast<std::uint8_t>(0xC0 | (i * 3));
    registers[16] = 0xC1;
    pc::int10SetAllPaletteRegisters(registers);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga().paletteRegister(i), i * 3) << "register " << i;
    EXPECT_EQ(vga().border(), 0xC1);

    pc::inByte(InputStatusPort);
    pc::outByte(AttributePort, 0x05);
    pc::outByte(AttributePort, 0xFA);
    pc::outByte(AttributePort, 0x11);
    pc::outByte(AttributePort, 0xE2);
    for (const auto& [index, expected] : {std::pair<int, int>{0x05, 0x3A}, std::pair<int, int>{0x11, 0xE2}}) {
        pc::outByte(AttributePort, static_cast<std::uint8_t>(0x20 | index));  // the screen on again
        EXPECT_EQ(pc::inByte(0x3C1), expected) << "register " << index;
        pc::inByte(InputStatusPort);
    }
}

TEST_F(Vga, ModeSetRestoresWhatTheBiosSets) {
    pc::videoFill(0, 0xFF, 38400);
    graphics(5, 0x02);
    graphics(8, 0x0F);
    graphics(1, 0x03);
    graphics(4, 0x02);
    mapMask(0x01);
    setStartAddress(1234);
    std::uint8_t black[3] = {0, 0, 0};
    pc::int10SetDacBlock(7, 1, black);

    pc::int10SetMode(0x92);  // bit 7: keep memory
    EXPECT_EQ(pc::biosDataByte(0x49), 0x12);
    EXPECT_EQ(vga().planeByte(2, 100), 0xFF);
    pc::int10SetMode(0x12);
    EXPECT_EQ(vga().planeByte(2, 100), 0x00);
    EXPECT_EQ(vga().startAddress(), 0);
    for (const auto& [index, expected] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {4, 0}, {5, 0}, {8, 0xFF}}) {
        pc::outByte(GraphicsPort, static_cast<std::uint8_t>(index));
        EXPECT_EQ(pc::inByte(GraphicsPort + 1), expected) << "graphics register " << index;
    }
    pc::outByte(SequencerPort, 2);
    EXPECT_EQ(pc::inByte(SequencerPort + 1), 0x0F);
    const std::uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga().paletteRegister(i), palette[i]);
    EXPECT_EQ(vga().border(), 0);
    std::uint8_t red = 0, green = 0, blue = 0;
    vga().dac(0x14, red, green, blue);
    EXPECT_EQ(red, 42);
    EXPECT_EQ(green, 21);
    EXPECT_EQ(blue, 0);
    pc::videoWrite(0, 0xFF);  // a plain write reaches all planes again
    EXPECT_EQ(pixel(7, 0), DefaultColours[15]);

    pc::int10SetMode(0x13);  // a mode this adapter cannot show is ignored
    EXPECT_EQ(pc::biosDataByte(0x49), 0x12);
}

struct VisibilityCase {
    std::uint16_t start;
    std::uint16_t offset;
    std::size_t count;
    bool changes;
};
void PrintTo(const VisibilityCase& c, std::ostream* out) { *out << "start " << c.start << ", offset " << c.offset << ", " << c.count << " bytes"; }

class VgaVisibility : public Vga, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(VgaVisibility, OnlyWritesToTheVisibleScreenChangeTheFrame) {
    const VisibilityCase& c = GetParam();
    setStartAddress(c.start);
    vga().render();
    ASSERT_FALSE(vga().frameChanged());
    pc::videoFill(c.offset, 0x55, c.count);
    EXPECT_EQ(vga().frameChanged(), c.changes);
    vga().render();
    EXPECT_FALSE(vga().frameChanged());
}

INSTANTIATE_TEST_SUITE_P(Cases, VgaVisibility,
                         ::testing::Values(VisibilityCase{0, 38399, 1, true},
                                           VisibilityCase{0, 38400, 1, false},
                                           VisibilityCase{0, 65535, 1, false},
                                           VisibilityCase{0, 65535, 2, true},  // wraps onto address 0
                                           VisibilityCase{1000, 900, 100, false},
                                           VisibilityCase{1000, 900, 101, true},
                                           VisibilityCase{60000, 1000, 1, true},  // the screen wraps
                                           VisibilityCase{60000, 40000, 1, false},
                                           VisibilityCase{100, 50000, 65536, true}));

TEST_F(Vga, ADacChangeChangesTheFrame) {
    pc::videoFill(0, 0xFF, 1);
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
    EXPECT_FALSE(vga().frameChanged());
    const std::uint8_t green[3] = {0, 63, 0};
    pc::int10SetDacBlock(0x3F, 1, green);
    EXPECT_TRUE(vga().frameChanged());
    EXPECT_EQ(pixel(0, 0), 0x00FF00u);
}

TEST_F(Vga, TextModeFrameHoldsTheCellsTheirColoursAndTheCursor) {
    pc::int10SetMode(0x03);
    EXPECT_EQ(pc::biosDataByte(0x49), 0x03);
    std::uint8_t* cells = vga().textCells();
    EXPECT_EQ(cells[0], ' ');
    EXPECT_EQ(cells[1], 0x07);
    EXPECT_EQ(cells[80 * 25 * 2 - 1], 0x07);
    vga().render();
    EXPECT_FALSE(vga().frameChanged());

    cells[2 * 81] = 'K';
    cells[2 * 81 + 1] = 0x1E;
    EXPECT_TRUE(vga().frameChanged());
    vga().setCursor(5, 2);
    const pc::Frame& frame = vga().render();
    ASSERT_EQ(frame.kind, pc::Frame::Kind::Text);
    EXPECT_EQ(frame.columns, 80);
    EXPECT_EQ(frame.rows, 25);
    EXPECT_EQ(frame.cells[2 * 81], 'K');
    EXPECT_EQ(frame.cells[2 * 81 + 1], 0x1E);
    EXPECT_EQ(frame.cursorColumn, 5);
    EXPECT_EQ(frame.cursorRow, 2);
    for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(frame.palette[colour], DefaultColours[colour]);
    EXPECT_FALSE(vga().frameChanged());

    // The cursor through the CRTC's location registers, as a program moves it.
    pc::outWord(0x3D4, 0x000E);
    pc::outWord(0x3D4, 0xA10F);  // cell 161: row 2, column 1
    EXPECT_TRUE(vga().frameChanged());
    EXPECT_EQ(vga().render().cursorColumn, 1);
    EXPECT_EQ(vga().render().cursorRow, 2);
}

}  // namespace
