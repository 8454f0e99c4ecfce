/*
 * Checks BitmapFileSource against real files: a BitmapFile describes a Windows bitmap, bytes()
 * turns it into the file's contents, and the fixture's load() writes these to a temporary folder
 * and has the source read them back as a PageView. Rows run from the bottom up in the file and
 * from the top down on the page, so the expected rows are counted from the other end. Where no
 * page may come back, a null pointer is expected, and several of these tests also ask nextHandle()
 * whether a file stayed open or the recorded output whether anything was presented.
 */
#include "acquisition/bitmap_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/czech_text.h"
#include "document/page_view.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"

namespace {

using kavin::BitmapFileSource;
using kavin::PageView;

// Appends the low byte first: 40 in four bytes becomes 28 00 00 00 in hexadecimal. A negative size
// cast to unsigned keeps its two's complement bits, so -100 is written as 9C FF FF FF. At most
// four bytes may be asked for, since a larger shift of a 32-bit value is undefined.
void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A Windows bitmap built field by field, so that each test can spoil one of them.
struct BitmapFile {
    std::int32_t width = 100;
    std::int32_t height = 3;
    std::uint16_t bitCount = 1;
    std::uint32_t compression = 0;
    std::uint32_t infoHeaderSize = 40;
    std::optional<std::uint32_t> pixelOffset;  // by default right after the colour table
    // Sixteen entries of four bytes, whatever the bit count. bytes() counts on these 64 bytes for
    // its default pixel offset, so a table of another length needs pixelOffset set as well. All
    // zeros make the two colours of a 1-bit picture alike, which leaves its bits uninverted.
    std::string colourTable = std::string(64, '\0');
    std::string pixelData;  // the rows as they stand in the file, bottom row first

    // Row r (0 = the first in the file) filled with bytes r * 16 + i, then the padding.
    static std::string rows(int count, int rowBytes, int stride) {
        std::string data;
        for (int r = 0; r < count; ++r) {
            // The padding is 0xEE so that a padding byte copied into the page shows up as a wrong
            // pixel byte.
            for (int i = 0; i < stride; ++i) data.push_back(static_cast<char>(i < rowBytes ? r * 16 + i : 0xEE));
        }
        return data;
    }

    std::string bytes() const {
        // The 14 is the file header that the first four fields make up. With the usual 40-byte
        // information header the pixels start at 14 + 40 + 64 = 118, with a 124-byte one at 202.
        const std::uint32_t offset = pixelOffset.value_or(14 + infoHeaderSize + 64);
        std::string out = "BM";
        putLittleEndian(out, 0, 4);
        putLittleEndian(out, 0, 4);
        putLittleEndian(out, offset, 4);
        putLittleEndian(out, infoHeaderSize, 4);
        putLittleEndian(out, static_cast<std::uint32_t>(width), 4);
        putLittleEndian(out, static_cast<std::uint32_t>(height), 4);
        putLittleEndian(out, 1, 2);
        putLittleEndian(out, bitCount, 2);
        putLittleEndian(out, compression, 4);
        // Brings the header to its stated length. The fields written so far end at byte 34, so a
        // 40-byte header gains 20 zero bytes, while a 12-byte one is cut at byte 26 and loses the
        // planes, the bit count and the compression.
        out.resize(14 + infoHeaderSize, '\0');
        out += colourTable;
        // A given offset is written as it is, wherever it points.
        return out + pixelData;
    }
};

class BitmapSourceTest : public ::testing::Test {
protected:
    // Writes the file as NAME.BMP and loads it by its name without extension.
    std::unique_ptr<PageView> load(const BitmapFile& file, const std::string& name = "PAGE") {
        folder.write(name + ".BMP", file.bytes());
        // The page comes back as a raw pointer that the caller owns, or null, so it is wrapped at
        // once.
        return std::unique_ptr<PageView>(
            source.loadBitmap(folder.dosPath(name).c_str(), kavin::DocumentTemplate{}));
    }
    // The lowest free handle is given out first, so a handle left open shows here.
    int nextHandle() {
        folder.write("PROBE", "");
        const int handle = pc::dosOpen(folder.dosPath("PROBE").c_str(), pc::OpenAccess::Read, pc::Translation::Binary);
        pc::dosClose(handle);
        return handle;
    }

    // Members are built in this order and destroyed in reverse, so the machine is there before the
    // folder, the output and the source, and outlasts them.
    test::TestMachine machine;
    test::TemporaryDirectory folder;
    test::RecordingOutput output;
    BitmapFileSource source;
};

// The page's width8 is the width in whole groups of eight pixels, and its rows take width8 *
// bitCount bytes. For 100 pixels of 4 bits that is 13 * 4 = 52, though the pixels themselves fill
// only 50. The file's stride is the row rounded up to a multiple of four.
struct LayoutCase {
    std::int32_t width;
    std::uint16_t bitCount;
    int width8;
    int rowBytes;
    int stride;  // with the padding
};
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.width << " pixels, " << c.bitCount << " bits"; }

class BitmapRows : public BitmapSourceTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(BitmapRows, AreCopiedUnchangedTopLineFirstWithoutTheirPadding) {
    const LayoutCase& c = GetParam();
    BitmapFile file;
    file.width = c.width;
    file.bitCount = c.bitCount;
    file.height = 3;
    file.pixelData = BitmapFile::rows(3, c.rowBytes, c.stride);

    const auto page = load(file);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width8, c.width8);
    EXPECT_EQ(page->height, 3);
    EXPECT_EQ(page->bitsPerPixel, c.bitCount);
    EXPECT_EQ(source.lineWidth(), c.width8);
    EXPECT_EQ(source.lineCount(), 3);
    EXPECT_EQ(source.fileBitCount, c.bitCount);
    for (int line = 0; line < 3; ++line) {
        const std::string expected = file.pixelData.substr((2 - line) * c.stride, c.rowBytes);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(page->pixels) + line * c.rowBytes, c.rowBytes), expected)
            << "line " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, BitmapRows,
                         ::testing::Values(LayoutCase{100, 1, 13, 13, 16},   // 3 bytes of padding
                                           LayoutCase{100, 4, 13, 52, 52},   // none
                                           LayoutCase{30, 4, 4, 16, 16},     // none
                                           LayoutCase{8, 2, 1, 2, 4},
                                           LayoutCase{1, 1, 1, 1, 4}));

TEST_F(BitmapSourceTest, AColourPictureBringsItsColourTableAsDacTriples) {
    BitmapFile file;
    file.bitCount = 4;
    file.width = 16;
    file.pixelData = BitmapFile::rows(3, 8, 8);
    // A table entry is blue, green, red, reserved, while the palette holds red, green, blue in six
    // bits each. Colour 2 therefore lands at 2 * 3 = 6, where green 0x80 becomes 128 / 4 = 32 and
    // blue 0xFF becomes 63.
    file.colourTable[2 * 4 + 0] = static_cast<char>(0xFF);  // blue
    file.colourTable[2 * 4 + 1] = static_cast<char>(0x80);  // green
    file.colourTable[2 * 4 + 2] = 0x00;                     // red
    file.colourTable[15 * 4 + 2] = static_cast<char>(0xFC);

    const auto page = load(file);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(static_cast<int>(page->colours.mode), 1);
    const std::uint8_t* palette = page->colours.palette();
    EXPECT_EQ(palette[6], 0);
    EXPECT_EQ(palette[7], 32);
    EXPECT_EQ(palette[8], 63);
    // The red of colour 15, at 15 * 3: 0xFC / 4 = 63. It shows that the table is taken to its last
    // entry.
    EXPECT_EQ(palette[45], 63);
    EXPECT_EQ(palette[0] + palette[1] + palette[2], 0);
}

TEST_F(BitmapSourceTest, ALaterHeaderVersionHasItsColourTableAfterIt) {
    BitmapFile file;
    file.bitCount = 4;
    file.width = 16;
    // The table now starts at 14 + 124 = 138. A loader that took it from byte 54, as after a
    // 40-byte header, would find only the zeros of the header there and miss the green.
    file.infoHeaderSize = 124;
    file.pixelData = BitmapFile::rows(3, 8, 8);
    file.colourTable[1 * 4 + 1] = static_cast<char>(0xFF);  // colour 1 green

    const auto page = load(file);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->colours.palette()[3], 0);
    EXPECT_EQ(page->colours.palette()[4], 63);
}

TEST_F(BitmapSourceTest, ABlackAndWhitePictureIsShownInTheUsersColoursWhateverItsTable) {
    kavin::Settings settings("C:\\nonexistent-directory\\kavin");
    settings.colourSchemes[0].foregroundGreen = 0.75f;
    // Declared after the settings, so it is destroyed while the object that AppGlobals points to
    // still exists.
    const test::AppGlobalsGuard globals;
    kavin::AppGlobals.settings = &settings;
    BitmapFile file;
    // Both colours are the same grey, which neither inverts the picture nor resembles the scheme's
    // green of 0.75. The page must take that green from the settings and keep mode 0, where a
    // 4-bit picture gets mode 1.
    file.colourTable = std::string(64, '\x7F');
    file.pixelData = BitmapFile::rows(3, 13, 16);

    const auto page = load(file);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(static_cast<int>(page->colours.mode), 0);
    EXPECT_EQ(static_cast<float>(page->colours.foregroundGreen), 0.75f);
}

// The print of a 1-bit picture is the darker colour of its table: with black listed
// first (as most programs write) a clear bit is print; with white first, or two colours
// alike, a set bit stays print.
TEST_F(BitmapSourceTest, ABlackAndWhitePicturesPrintIsTheDarkerColourOfItsTable) {
    struct Case {
        const char* name;
        std::string firstTwoEntries;  // blue, green, red, reserved of colours 0 and 1
        std::uint32_t infoHeaderSize;
        bool clearBitIsPrint;
    };
    // The length is given because the entries contain zero bytes, at which a plain C string would
    // end.
    const std::string black("\0\0\0\0", 4);
    const std::string white("\xFF\xFF\xFF\0", 4);
    const std::string darkBlue("\x80\0\0\0", 4);
    const std::string yellow("\0\xFF\xFF\0", 4);
    const Case cases[] = {
        {"black first", black + white, 40, true},
        {"white first", white + black, 40, false},
        {"alike", white + white, 40, false},
        {"no table", black + black, 40, false},
        {"dark blue on yellow", darkBlue + yellow, 40, true},
        {"black first, version 5 header", black + white, 124, true},
    };
    for (const Case& c : cases) {
        BitmapFile file;
        file.width = 21;  // 3 bytes of pixels, 3 bits of the last one past the picture
        file.infoHeaderSize = c.infoHeaderSize;
        // 8 bytes of entries and 56 of filling keep the table at the 64 bytes that the default
        // offset expects.
        file.colourTable = c.firstTwoEntries + std::string(56, '\0');
        file.pixelData = BitmapFile::rows(3, 3, 4);

        const auto page = load(file);
        ASSERT_NE(page, nullptr) << c.name;
        // The file's last row is the page's top line: bytes 32, 33, 34.
        const std::uint8_t expected[3] = {32, 33, 34};
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t print = c.clearBitIsPrint ? static_cast<std::uint8_t>(~expected[x]) : expected[x];
            // The last byte holds five pixels, as 21 = 8 + 8 + 5, so 0xF8 keeps those and clears
            // three bits. Inversion turns clear bits beyond the edge into print, so they must be
            // cleared after it: 34 is 0x22, inverted 0xDD, masked 0xD8. A picture that is not
            // inverted keeps its bytes whole, and 34 stays 34.
            const std::uint8_t mask = x == 2 ? 0xF8 : 0xFF;
            EXPECT_EQ(page->pixels[x], static_cast<std::uint8_t>(print & (c.clearBitIsPrint ? mask : 0xFF)))
                << c.name << ", byte " << x;
        }
    }
}

TEST_F(BitmapSourceTest, APictureShorterThanItsHeaderGivesAPageOfTheRowsItHolds) {
    BitmapFile file;
    file.height = 10;
    // Four whole rows and half of a fifth.
    file.pixelData = BitmapFile::rows(4, 13, 16) + std::string(7, '\x55');

    const auto page = load(file);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->height, 4);
    EXPECT_EQ(source.lineCount(), 4);
    // The rows that are there are the bottom of the picture: the file's first row is the
    // page's last line.
    EXPECT_EQ(page->pixels[3 * 13], 0x00);
    // The fourth row of the file, the last whole one, becomes the top line, and its first byte is
    // 48. The seven bytes of the fifth row are less than the 13 it needs, so they are dropped.
    EXPECT_EQ(page->pixels[0], 3 * 16);
}

TEST_F(BitmapSourceTest, TheLastRowMayLackItsPadding) {
    BitmapFile file;
    file.pixelData = BitmapFile::rows(3, 13, 16);
    // This leaves 45 bytes, 2 * 16 + 13. Dividing by the stride alone would count two rows, yet
    // the third has all its pixels and must be kept.
    file.pixelData.resize(file.pixelData.size() - 3);
    const auto page = load(file);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->height, 3);
    EXPECT_EQ(page->pixels[0], 2 * 16);
}

// A named way to make a good bitmap unreadable. The name also becomes part of the test's name, so
// it must be unique and made of letters and digits.
struct BadCase {
    const char* what;
    void (*spoil)(BitmapFile&);
};
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.what; }

class BadBitmap : public BitmapSourceTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadBitmap, GivesNoPageLeavesNoFileOpenAndSaysNothing) {
    BitmapFile file;
    file.pixelData = BitmapFile::rows(3, 13, 16);
    GetParam().spoil(file);
    // Taken before the load, as the number to compare with: a file left open by the refused load
    // would occupy this handle, and the second probe would get another.
    const int freeHandle = nextHandle();
    EXPECT_EQ(load(file), nullptr);
    EXPECT_EQ(nextHandle(), freeHandle);
    EXPECT_TRUE(output.ui.presented.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBitmap,
    ::testing::Values(
        BadCase{"EightBits", [](BitmapFile& f) { f.bitCount = 8; }},
        BadCase{"TwentyFourBits", [](BitmapFile& f) { f.bitCount = 24; }},
        BadCase{"NoBits", [](BitmapFile& f) { f.bitCount = 0; }},
        BadCase{"NoWidth", [](BitmapFile& f) { f.width = 0; }},
        BadCase{"NegativeWidth", [](BitmapFile& f) { f.width = -100; }},
        BadCase{"NoHeight", [](BitmapFile& f) { f.height = 0; }},
        BadCase{"TopDown", [](BitmapFile& f) { f.height = -3; }},
        BadCase{"RunLengthEncoded", [](BitmapFile& f) { f.compression = 2; }},
        BadCase{"PixelsBeyondTheEnd", [](BitmapFile& f) { f.pixelOffset = 100000; }},
        BadCase{"NoPixelsAtAll", [](BitmapFile& f) { f.pixelData.clear(); }},
        BadCase{"LessThanOneRow", [](BitmapFile& f) { f.pixelData.resize(12); }},
        // Sizes past 16 bits are not taken by their low bits: 65544 would become 8.
        BadCase{"WiderThan16Bits", [](BitmapFile& f) { f.width = 65544; }},
        BadCase{"TallerThan16Bits", [](BitmapFile& f) { f.height = 65539; }},
        // The largest picture claims 512 MiB; the file holds a few bytes of it.
        BadCase{"HugeButEmpty", [](BitmapFile& f) { f.width = f.height = 65535; }},
        BadCase{"HeaderCutShort",
                [](BitmapFile& f) {
                    // bytes() cuts the header after the width and height, so the bit count is no
                    // longer in the file as such. The 30 zero bytes bring the file to 56, enough
                    // for a 40-byte header to be read without meeting the end, so the refusal
                    // cannot rest on a short read of it.
                    f.infoHeaderSize = 12;
                    f.colourTable.clear();
                    f.pixelData = std::string(30, '\0');
                    // 14 + 12, directly after the short header. The default would be 90, past the
                    // end of the file, and would repeat the case of pixels beyond the end.
                    f.pixelOffset = 26;
                }}),
    [](const ::testing::TestParamInfo<BadCase>& each) { return std::string(each.param.what); });

TEST_F(BitmapSourceTest, AMissingFileOrANameLongerThanAPathGivesNoPage) {
    EXPECT_EQ(source.loadBitmap(folder.dosPath("ABSENT").c_str(), kavin::DocumentTemplate{}), nullptr);

    // With the extension, a name of 79 characters fills the 84 bytes of a path.
    BitmapFile file;
    file.pixelData = BitmapFile::rows(3, 13, 16);
    // The last 1 is the backslash between folder and name. The 79 characters, the four of .BMP and
    // the closing zero make 84.
    const std::size_t room = 79 - folder.dosPath().size() - 1;
    EXPECT_NE(load(file, std::string(room, 'A')), nullptr);
    // load() writes this file too, so the null page comes from the length of the name and not from
    // a missing file.
    EXPECT_EQ(load(file, std::string(room + 1, 'A')), nullptr);
    EXPECT_TRUE(output.ui.presented.empty());
}

TEST_F(BitmapSourceTest, WithoutMemoryForThePixelsThereIsNoPageAndNoOpenFile) {
    BitmapFile file;
    file.width = 800;
    file.height = 100;
    // 800 pixels of one bit are 100 bytes a row without padding, so the page needs 10,000 bytes.
    // The file holds all of them, so that the height is not reduced to fit a shorter one.
    file.pixelData = std::string(100 * 100, '\0');
    pc::FarHeap& heap = machine.machine->farHeap;
    // Budget less free bytes is what is in use already, so this leaves 5,000 bytes free, half of
    // what the pixels need.
    heap.setBudget(heap.budget() - heap.freeBytes() + 5000);
    const int freeHandle = nextHandle();
    EXPECT_EQ(load(file), nullptr);
    EXPECT_EQ(nextHandle(), freeHandle);
}

TEST_F(BitmapSourceTest, TheNameFindsAFileWhoseNameDiffersInCase) {
    BitmapFile file;
    file.pixelData = BitmapFile::rows(3, 13, 16);
    // Written directly, because load() would add the extension in capitals.
    folder.write("logo.bmp", file.bytes());
    const std::unique_ptr<PageView> page(
        source.loadBitmap(folder.dosPath("logo").c_str(), kavin::DocumentTemplate{}));
    EXPECT_NE(page, nullptr);
}

TEST_F(BitmapSourceTest, AcquireOffersTheBitmapsOfTheSaveDirectory) {
    kavin::Settings settings("C:\\nonexistent-directory\\kavin");
    // The settings hold this string as an array of their own, so the old one is released before
    // the pointer is replaced.
    delete[] settings.saveDir;
    settings.saveDir = kavin::duplicateString((folder.dosPath() + "\\").c_str());
    const test::AppGlobalsGuard globals;
    kavin::AppGlobals.settings = &settings;
    BitmapFile file;
    file.pixelData = BitmapFile::rows(3, 13, 16);
    folder.write("DOPIS.BMP", file.bytes());
    folder.write("DOPIS.KVD", "");

    // Choice 1 takes the one bitmap in the directory, though a .KVD file of the same name lies
    // beside it; choice 0 below ends without a page.
    output.ui.menuChoices = {1};
    const std::unique_ptr<PageView> page(source.acquire(kavin::DocumentTemplate{}));
    EXPECT_NE(page, nullptr);
    EXPECT_EQ(source.lineCount(), 3);

    output.ui.menuChoices = {0};
    EXPECT_EQ(source.acquire(kavin::DocumentTemplate{}), nullptr);
}

}  // namespace
