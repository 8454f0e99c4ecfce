// The screen as the headless runner's shot writes it: the program draws through the
// graphics controller and the DAC, and the PNG must hold exactly the picture that those
// registers describe, pixel for pixel.
#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/headless_host.h"
#include "host/text_font.h"
#include "pc/bios.h"
#include "pc/bios_calls.h"
#include "pc/io.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/temporary_directory.h"

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads an 8-bit RGB PNG back with libpng.
bool readPng(const std::string& path, Picture& picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    if (image.format != PNG_FORMAT_RGB) {
        png_image_free(&image);
        return false;
    }
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = (rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
    }
    return true;
}

constexpr std::uint16_t GraphicsIndex = 0x3CE;
constexpr std::uint16_t GraphicsData = 0x3CF;
constexpr std::uint16_t SequencerIndex = 0x3C4;
constexpr std::uint16_t SequencerData = 0x3C5;
constexpr int BytesPerLine = 80;

void graphics(std::uint8_t index, std::uint8_t value) {
    pc::outByte(GraphicsIndex, index);
    pc::outByte(GraphicsData, value);
}

void mapMask(std::uint8_t planes) {
    pc::outByte(SequencerIndex, 0x02);
    pc::outByte(SequencerData, planes);
}

// A 6-bit DAC component as the screen shows it in 8 bits.
std::uint32_t eightBits(int value) { return static_cast<std::uint32_t>((value << 2) | (value >> 4)); }

struct Dac {
    int red[16];
    int green[16];
    int blue[16];
    std::uint32_t rgb(int colour) const {
        return (eightBits(red[colour]) << 16) | (eightBits(green[colour]) << 8) |
               eightBits(blue[colour]);
    }
};

class HeadlessShot : public ::testing::Test {
protected:
    void start(const std::string& shotName) {
        auto script = host::parseKeyScript("shot " + directory.hostPath(shotName), "shot.keys");
        ASSERT_TRUE(script) << script.error();
        headless = std::make_unique<host::HeadlessHost>(std::move(*script));
        machine = std::make_unique<pc::Machine>(*headless, pc::MachineOptions{});
        scope = std::make_unique<pc::MachineScope>(*machine);
    }

    // The program looks for a key: the script's shot runs now.
    void askForInput() {
        std::uint16_t key = 0;
        pc::int16PeekKey(key);
        ASSERT_TRUE(headless->scriptStatus()) << headless->scriptStatus().error();
    }

    test::TemporaryDirectory directory;
    std::unique_ptr<host::HeadlessHost> headless;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<pc::MachineScope> scope;
};

TEST_F(HeadlessShot, GraphicsModeIsWrittenPixelForPixel) {
    start("screen.png");
    pc::int10SetMode(0x12);
    const std::uint8_t identity[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
    pc::int10SetAllPaletteRegisters(identity);
    Dac dac;
    pc::outByte(0x3C8, 0);
    for (int colour = 0; colour < 16; ++colour) {
        dac.red[colour] = (colour * 4) & 0x3F;
        dac.green[colour] = 63 - colour * 3;
        dac.blue[colour] = (colour * 13) & 0x3F;
        pc::outByte(0x3C9, static_cast<std::uint8_t>(dac.red[colour]));
        pc::outByte(0x3C9, static_cast<std::uint8_t>(dac.green[colour]));
        pc::outByte(0x3C9, static_cast<std::uint8_t>(dac.blue[colour]));
    }

    // The whole screen in colour 1 through set/reset.
    mapMask(0x0F);
    graphics(0x00, 1);     // set/reset: colour 1
    graphics(0x01, 0x0F);  // enable set/reset on all planes
    graphics(0x08, 0xFF);  // bit mask: every pixel
    pc::videoFill(0, 0, BytesPerLine * 480);

    // On line 10, bytes 5 to 7: colour 12 in the pixels of bit mask A5h, the latches
    // (colour 1) in the others.
    graphics(0x00, 12);
    graphics(0x08, 0xA5);
    for (int byte = 5; byte <= 7; ++byte) {
        const auto offset = static_cast<std::uint16_t>(10 * BytesPerLine + byte);
        pc::videoRead(offset);
        pc::videoWrite(offset, 0x00);
    }

    // On line 200, byte 40: the CPU's byte FFh into plane 2 alone gives 1 | 4 = colour 5.
    graphics(0x01, 0x00);
    graphics(0x08, 0xFF);
    mapMask(0x04);
    pc::videoWrite(200 * BytesPerLine + 40, 0xFF);

    // The last pixel of the screen: plane 3 alone, colour 1 | 8 = 9.
    mapMask(0x08);
    graphics(0x08, 0x01);
    pc::videoRead(480 * BytesPerLine - 1);
    pc::videoWrite(480 * BytesPerLine - 1, 0xFF);

    askForInput();
    Picture picture;
    ASSERT_TRUE(readPng(directory.hostPath("screen.png"), picture));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);

    int mismatches = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            int colour = 1;
            const int byte = x / 8;
            const int bit = 0x80 >> (x % 8);
            if (y == 10 && byte >= 5 && byte <= 7 && (0xA5 & bit)) colour = 12;
            if (y == 200 && byte == 40) colour = 5;
            if (y == 479 && x == 639) colour = 9;
            if (picture.at(x, y) != dac.rgb(colour) && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << picture.at(x, y)
                              << ", not " << dac.rgb(colour);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(HeadlessShot, TextModeIsDrawnWithTheBuiltInGlyphs) {
    start("text.png");
    pc::int10SetMode(0x03);
    // "ř" (Kamenický A9h) in bright white on blue at column 10, row 5.
    std::uint8_t* cells = machine->vga.textCells();
    const int column = 10;
    const int row = 5;
    cells[2 * (row * 80 + column)] = 0xA9;
    cells[2 * (row * 80 + column) + 1] = 0x1F;
    askForInput();

    Picture picture;
    ASSERT_TRUE(readPng(directory.hostPath("text.png"), picture));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 400);
    constexpr std::uint32_t White = 0xFFFFFF;
    constexpr std::uint32_t Blue = 0x0000AA;
    int inked = 0;
    for (int line = 0; line < 16; ++line) {
        for (int x = 0; x < 8; ++x) {
            const bool ink = host::textModeGlyphs[0xA9][line] & (0x80 >> x);
            inked += ink;
            EXPECT_EQ(picture.at(column * 8 + x, row * 16 + line), ink ? White : Blue)
                << "line " << line << " column " << x;
        }
    }
    EXPECT_GT(inked, 10);  // the font really has the letter
    // A cell left empty shows its black background.
    EXPECT_EQ(picture.at(639, 399), 0u);
}

}  // namespace
