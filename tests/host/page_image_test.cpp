/*
 * Checks how picture files become the feed of a scanner: rows of packed bits in which a set bit is
 * print and the leftmost dot is the top bit of a byte. Helpers build PBM, PGM and BMP files in
 * memory, the fixture writes them to a directory of its own, and load() returns a feed or leaves
 * the reason in error. Tests then drain the feed with rowsOf() and compare bytes, or count the
 * dots of 3 x 3 blocks for grey pictures. Reading uses a feed up, so a second look needs rewind()
 * or a new load().
 */
#include "host/page_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/picture_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives every test an empty directory and a place for the last error. GoogleTest makes a new
// fixture object for each test, so nothing carries over.
class PageImage : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // processes from writing over each other's files.
        directory_ = std::filesystem::path(::testing::TempDir()) /
                     ("page_image_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // Binary mode keeps every byte as given. The temporary stream is closed at the end of its
    // statement, so the file is complete before the path is returned. Using a name again replaces
    // the file.
    std::string write(const std::string& name, const std::string& contents) {
        const std::string path = (directory_ / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    std::string write(const std::string& name, const Bytes& contents) {
        return write(name, std::string(contents.begin(), contents.end()));
    }

    // The feed of the image, or none with the reason in `error`.
    std::unique_ptr<pc::ScannerFeed> load(const std::string& path, int dotsPerCm = 78,
                                          double linesPerSecond = 40.0,
                                          host::PageImageKind kind = host::PageImageKind::BlackAndWhite) {
        auto feed = host::loadPageImage(path, dotsPerCm, linesPerSecond, kind);
        error = feed.error();
        // The feed is moved out, so the caller owns it. A refusal becomes a null pointer, which
        // lets tests write ASSERT_TRUE(feed).
        return feed ? std::move(*feed) : nullptr;
    }

    std::filesystem::path directory_;
    // Read this right after the load() it belongs to, because the next call writes it again.
    std::string error;
};

// Every row the feed gives, `bytes` bytes each.
std::vector<Bytes> rowsOf(pc::ScannerFeed& feed, std::size_t bytes) {
    std::vector<Bytes> rows;
    // The filler is neither blank nor full, so bytes that nextRow leaves untouched in the first
    // row show up as a mismatch and do not pass for white.
    Bytes row(bytes, 0xEE);
    while (feed.nextRow(row.data(), bytes)) {
        rows.push_back(row);
        // A feed that never ends stops here after 1001 rows and fails the comparison instead of
        // hanging the test.
        if (rows.size() > 1000) break;
    }
    return rows;
}

// The raster is added by iterator range, so zero bytes survive. The same helper serves P5 files,
// since they too are a text header followed by raw bytes.
std::string pbm(const std::string& header, const Bytes& raster) {
    return header + std::string(raster.begin(), raster.end());
}

// Writes the low byte first, as BMP fields need: the value 62 in 4 bytes becomes 3E 00 00 00. at()
// throws if a field would lie beyond the end.
void put(Bytes& bytes, std::size_t offset, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 1-bit Windows BMP; `rows` are given top row first, each as its packed bytes, and are
// stored bottom-up unless `topDown`. Palette entries are 0x00RRGGBB.
Bytes bmp(int width, const std::vector<Bytes>& rows, std::uint32_t colour0, std::uint32_t colour1,
          bool topDown = false, int bitsPerPixel = 1) {
    // BMP rows are padded to a multiple of 4 bytes. 12 pixels give 43 / 32 = 1 unit, so 4 bytes;
    // 33 pixels give 2 units, so 8.
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    // The pixels start after the file header (14 bytes), the info header (40) and two palette
    // entries of 4 bytes each, at offset 62.
    const std::size_t dataOffset = 14 + 40 + 8;
    Bytes file(dataOffset + stride * rows.size(), 0);
    file[0] = 'B';
    file[1] = 'M';
    put(file, 2, static_cast<std::uint32_t>(file.size()), 4);
    put(file, 10, static_cast<std::uint32_t>(dataOffset), 4);
    put(file, 14, 40, 4);
    put(file, 18, static_cast<std::uint32_t>(width), 4);
    const int height = static_cast<int>(rows.size());
    // A negative height is how a BMP says that its rows are stored top first.
    put(file, 22, static_cast<std::uint32_t>(topDown ? -height : height), 4);
    put(file, 26, 1, 2);
    put(file, 28, static_cast<std::uint32_t>(bitsPerPixel), 2);
    put(file, 54, colour0, 4);
    put(file, 58, colour1, 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // With two rows stored bottom-up, row 0 goes to slot 1 and row 1 to slot 0.
        const std::size_t stored = topDown ? i : rows.size() - 1 - i;
        std::copy(rows[i].begin(), rows[i].end(), file.begin() + dataOffset + stride * stored);
    }
    return file;
}

TEST_F(PageImage, PbmRowsComeTopToBottomWithPaddingBitsCleared) {
    // 10 pixels wide: the second byte of a row has two pixels, the rest is padding.
    const auto feed = load(write("page.pbm", pbm("P4\n# made by hand\n10 # width\n3\n",
                                                 {0x81, 0xFF, 0x00, 0x40, 0xFF, 0x80})));
    ASSERT_TRUE(feed) << error;
    EXPECT_EQ(feed->dotsPerCm(), 78);
    EXPECT_EQ(feed->linesPerSecond(), 40.0);
    // In the first row, 0xFF keeps its top two bits and becomes 0xC0. The feed fills the bytes
    // asked for beyond the picture's two with zeros.
    EXPECT_EQ(rowsOf(*feed, 4), (std::vector<Bytes>{{0x81, 0xC0, 0, 0}, {0x00, 0x40, 0, 0}, {0xFF, 0x80, 0, 0}}));
    // After the last row the user has stopped moving: no row comes any more.
    Bytes row(4);
    EXPECT_FALSE(feed->nextRow(row.data(), row.size()));
}

TEST_F(PageImage, CommentAfterTheHeightEndsTheHeader) {
    // The raster bytes are a line feed and a carriage return on purpose. A reader that skipped
    // more white space after the comment's line end would swallow them as part of the header.
    const auto feed = load(write("page.pbm", pbm("P4 8 2#note\n", {0x0A, 0x0D})));
    ASSERT_TRUE(feed) << error;
    EXPECT_EQ(rowsOf(*feed, 1), (std::vector<Bytes>{{0x0A}, {0x0D}}));
}

TEST_F(PageImage, WideRowsAreCutToTheWidestScanLineAndToTheLineAsked) {
    // 1100 pixels: 138 bytes a row, of which the scanner can see 127.
    Bytes raster(138 * 2);
    // Each byte holds its own position, modulo 256, so a row taken from the wrong offset cannot
    // match.
    for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>(i);
    const auto feed = load(write("wide.pbm", pbm("P4\n1100 2\n", raster)));
    ASSERT_TRUE(feed) << error;
    const std::vector<Bytes> rows = rowsOf(*feed, 130);
    ASSERT_EQ(rows.size(), 2u);
    // The second row must start at byte 138, the full width of a row in the file, although just
    // 127 bytes of each row are delivered. The other 3 of the 130 asked for are blank.
    EXPECT_EQ(Bytes(rows[1].begin(), rows[1].begin() + 127), Bytes(raster.begin() + 138, raster.begin() + 138 + 127));
    EXPECT_EQ(Bytes(rows[1].begin() + 127, rows[1].end()), Bytes(3, 0));

    // The first feed is used up, so the file is loaded anew. This time the line asked for is the
    // narrower limit, at 50 bytes.
    const auto again = load(write("wide2.pbm", pbm("P4\n1100 2\n", raster)));
    ASSERT_TRUE(again);
    EXPECT_EQ(rowsOf(*again, 50)[0], Bytes(raster.begin(), raster.begin() + 50));
}

TEST_F(PageImage, BmpDarkerPaletteColourIsPrint) {
    struct Case {
        const char* name;
        std::uint32_t colour0;
        std::uint32_t colour1;
        bool topDown;
        std::vector<Bytes> expected;
    };
    // 12 pixels: the file's rows, top first, and what the scanner reads of them.
    const std::vector<Bytes> fileRows = {{0xF0, 0x30}, {0x0F, 0xA0}};
    // If index 0 is the dark colour, the bits are inverted: 0xF0 becomes 0x0F, and 0x30 becomes
    // 0xCF, of which the 12 pixels keep 0xC0. If index 1 is darker, the bits stay as they are.
    // With two equal colours neither is darker, so nothing is print.
    const std::vector<Case> cases = {
        {"black index 0, bottom-up", 0x000000, 0xFFFFFF, false, {{0x0F, 0xC0}, {0xF0, 0x50}}},
        {"black index 0, top-down", 0x000000, 0xFFFFFF, true, {{0x0F, 0xC0}, {0xF0, 0x50}}},
        {"dark blue index 1", 0xFFFF00, 0x000080, false, {{0xF0, 0x30}, {0x0F, 0xA0}}},
        {"one colour twice", 0x808080, 0x808080, false, {{0x00, 0x00}, {0x00, 0x00}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto feed = load(write("page.bmp", bmp(12, fileRows, c.colour0, c.colour1, c.topDown)));
        ASSERT_TRUE(feed) << error;
        std::vector<Bytes> expected;
        // Three bytes are asked for and the picture fills two, so the third is expected to be
        // blank.
        for (const Bytes& row : c.expected) expected.push_back({row[0], row[1], 0});
        EXPECT_EQ(rowsOf(*feed, 3), expected);
    }
}

TEST_F(PageImage, BadFilesAreRefusedWithAReason) {
    // A well-formed file that the cases below spoil in one respect each, so that the refusal can
    // be put down to that change.
    const Bytes goodBmp = bmp(16, {{0x12, 0x34}, {0x56, 0x78}}, 0, 0xFFFFFF);
    Bytes compressed = goodBmp;
    // Offset 30 is the compression field of the info header, where 0 means uncompressed.
    put(compressed, 30, 1, 4);
    Bytes hugeBmp = goodBmp;
    put(hugeBmp, 18, 0x7FFFFFFF, 4);
    put(hugeBmp, 22, 0x80000000, 4);  // top-down, 2^31 rows
    struct Case {
        const char* name;
        std::string contents;
        const char* reason;
    };
    // The raster cut short has 5 of the 6 bytes that 16 x 3 pixels need. The second number of the
    // huge PBM does not fit in 64 bits, so it must be caught while its digits are read and not
    // wrap round to a small height.
    const std::vector<Case> cases = {
        {"empty", "", "too short"},
        {"text", "Hello, page\n", "not a PBM (P4) or BMP"},
        {"plain PBM", "P1\n2 2\n0 1\n1 0\n", "P1"},
        {"grey PGM", "P5\n2 2\n255\nabcd", "black and white"},
        {"PBM header cut", "P4\n10", "truncated"},
        {"PBM raster cut", pbm("P4\n16 3\n", {1, 2, 3, 4, 5}), "truncated"},
        {"PBM without pixels", "P4\n0 5\n", "no pixels"},
        {"PBM huge", "P4\n4000000000 99999999999999999999\n", "too large"},
        {"PBM damaged", "P4\nwide 3\n", "damaged"},
        {"BMP cut", std::string(goodBmp.begin(), goodBmp.end() - 1), "truncated"},
        {"BMP header cut", std::string(goodBmp.begin(), goodBmp.begin() + 30), "truncated"},
        {"BMP of 4 bits", [] {
             // 8 pixels of 4 bits fill exactly the 4 bytes that bmp() reserves for a row of 8
             // single bits, so the depth is what gets this file refused.
             const Bytes four = bmp(8, {{0, 0, 0, 0}}, 0, 0xFFFFFF, false, 4);
             return std::string(four.begin(), four.end());
         }(), "4 bits per pixel"},
        {"BMP compressed", std::string(compressed.begin(), compressed.end()), "compressed"},
        {"BMP huge", std::string(hugeBmp.begin(), hugeBmp.end()), "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("bad.img", c.contents);
        EXPECT_FALSE(load(path));
        // The message has to name the file as well as the reason.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(PageImage, MissingOrUnreadablePathsAreRefused) {
    EXPECT_FALSE(load((directory_ / "nothing.pbm").string()));
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;
    // The directory exists, so it needs a different message from that of a missing path.
    EXPECT_FALSE(load(directory_.string()));
    EXPECT_NE(error.find("not a file"), std::string::npos) << error;
}

// The dots that a grey feed's rows give to the 3 x 3 block of pixel (x, y).
int blockDots(const std::vector<Bytes>& rows, std::size_t x, std::size_t y) {
    int dots = 0;
    for (std::size_t row = 3 * y; row < 3 * y + 3; ++row) {
        for (std::size_t dot = 3 * x; dot < 3 * x + 3; ++dot) {
            // Dots beyond the row's bytes count as unset, so a block cut off at the edge gives a
            // lower number. Dot 10 is bit 5 of byte 1.
            if (dot / 8 < rows.at(row).size()) dots += (rows[row][dot / 8] >> (7 - dot % 8)) & 1;
        }
    }
    return dots;
}

// An 8-bit BMP of grey palette entries (entry i is grey i); `rows` top row first.
Bytes greyBmp(int width, const std::vector<Bytes>& rows, bool topDown) {
    // One byte a pixel, padded to a multiple of 4: 3 pixels take 4 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    const std::size_t dataOffset = 14 + 40 + 256 * 4;
    Bytes file(dataOffset + stride * rows.size(), 0);
    file[0] = 'B';
    file[1] = 'M';
    put(file, 10, static_cast<std::uint32_t>(dataOffset), 4);
    put(file, 14, 40, 4);
    put(file, 18, static_cast<std::uint32_t>(width), 4);
    const int height = static_cast<int>(rows.size());
    put(file, 22, static_cast<std::uint32_t>(topDown ? -height : height), 4);
    put(file, 26, 1, 2);
    put(file, 28, 8, 2);
    // The multiplication copies the grey value into all three colour bytes: 0x80 becomes 0x808080.
    for (std::uint32_t grey = 0; grey < 256; ++grey) put(file, 54 + 4 * grey, grey * 0x010101, 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t stored = topDown ? i : rows.size() - 1 - i;
        std::copy(rows[i].begin(), rows[i].end(), file.begin() + dataOffset + stride * stored);
    }
    return file;
}

// The number of dots is darkness x 9 / maximum, rounded to the nearest: 128 x 9 / 255 = 4.52 gives
// 5. A darkness above the maximum still gives 9, the most a block can hold.
TEST(GreyDots, DarknessGivesZeroToNineDotsRounded) {
    EXPECT_EQ(host::dotsForDarkness(0, 255), 0);
    EXPECT_EQ(host::dotsForDarkness(14, 255), 0);   // 0.49 of a dot
    EXPECT_EQ(host::dotsForDarkness(15, 255), 1);   // 0.53
    EXPECT_EQ(host::dotsForDarkness(127, 255), 4);  // 4.48
    EXPECT_EQ(host::dotsForDarkness(128, 255), 5);  // 4.52
    EXPECT_EQ(host::dotsForDarkness(255, 255), 9);
    EXPECT_EQ(host::dotsForDarkness(65535, 65535), 9);
    EXPECT_EQ(host::dotsForDarkness(300, 255), 9);
}

TEST_F(PageImage, GreyPixelsBecomeBlocksOfAsManyDotsAsTheirDarkness) {
    // Three pixels a row, two rows, the same picture in each kind of file.
    const std::vector<Bytes> samples = {{0, 255, 128}, {200, 28, 57}};
    // Samples are brightness, so darkness is 255 minus the sample: 200 leaves 55, which is 1.94 of
    // a dot and gives 2, while 57 leaves 198, which is 6.99 and gives 7.
    const int dots[2][3] = {{9, 0, 4}, {2, 8, 7}};
    Bytes raster;
    Bytes wide;
    for (const Bytes& row : samples) {
        raster.insert(raster.end(), row.begin(), row.end());
        for (const std::uint8_t sample : row) {
            // As 255 x 257 is 65535, the wide samples are the same fraction of their maximum and
            // must give the same dots.
            wide.push_back(sample);  // 16 bits, the high byte first: sample x 257
            wide.push_back(sample);
        }
    }
    const std::vector<std::pair<std::string, std::string>> files = {
        {"PGM", pbm("P5\n# grey\n3 2\n255\n", raster)},
        {"PGM of 16 bits", pbm("P5 3 2 65535\n", wide)},
        {"BMP bottom-up", [&] { const Bytes b = greyBmp(3, samples, false); return std::string(b.begin(), b.end()); }()},
        {"BMP top-down", [&] { const Bytes b = greyBmp(3, samples, true); return std::string(b.begin(), b.end()); }()},
    };
    for (const auto& [name, contents] : files) {
        SCOPED_TRACE(name);
        const auto feed = load(write("grey.img", contents), 117, 40.0,
                                              host::PageImageKind::Grey);
        ASSERT_TRUE(feed) << error;
        EXPECT_EQ(feed->dotsPerCm(), 117);
        const std::vector<Bytes> rows = rowsOf(*feed, 3);
        // Each of the two pixel rows becomes three rows of dots.
        ASSERT_EQ(rows.size(), 6u);
        for (std::size_t y = 0; y < 2; ++y) {
            for (std::size_t x = 0; x < 3; ++x) EXPECT_EQ(blockDots(rows, x, y), dots[y][x]) << x << "," << y;
        }
        // Nothing beyond the picture's nine dots across.
        for (const Bytes& row : rows) {
            // Nine dots fill byte 0 and the top bit of byte 1; the mask covers the seven bits
            // after that.
            EXPECT_EQ(row[1] & 0x7F, 0);
            EXPECT_EQ(row[2], 0);
        }
        // A new pass of the scanner starts at the top again.
        feed->rewind();
        // Equal rows also show that the placing of dots within a block does not change from pass
        // to pass.
        EXPECT_EQ(rowsOf(*feed, 3), rows);
    }
}

TEST_F(PageImage, AGreyPictureIsCutToTheDotsOfTheWidestScanLine) {
    // 400 black pixels: 339 of them reach into the 1016 dots, the last with two of three.
    const auto feed = load(write("wide.pgm", pbm("P5\n400 1\n255\n", Bytes(400, 0))), 156,
                                          40.0, host::PageImageKind::Grey);
    ASSERT_TRUE(feed) << error;
    const std::vector<Bytes> rows = rowsOf(*feed, 127);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(blockDots(rows, 0, 0), 9);
    EXPECT_EQ(blockDots(rows, 337, 0), 9);
    // Pixel 338 covers dots 1014 to 1016. The last lies outside the line, which leaves 2 columns
    // of 3 rows: 6 dots.
    EXPECT_EQ(blockDots(rows, 338, 0), 6);
}

TEST_F(PageImage, TheWrongKindOfImageForTheScannerIsNamed) {
    struct Case {
        const char* name;
        std::string contents;
        host::PageImageKind kind;
        const char* reason;
    };
    const Bytes fourBits = bmp(8, {{0, 0, 0, 0}}, 0, 0xFFFFFF, false, 4);
    const Bytes eightBits = greyBmp(4, {{1, 2, 3, 4}}, false);
    // Where the picture would suit the other kind of scanner, the message points to the ,grey
    // setting. A maximum above 255 means two bytes a sample, so the 16-bit file needs 8 bytes and
    // has 6. A maximum of 0 leaves no scale for the samples and counts as damage.
    const std::vector<Case> cases = {
        {"PGM without grey", "P5\n2 2\n255\nabcd", host::PageImageKind::BlackAndWhite, ",grey"},
        {"8-bit BMP without grey", std::string(eightBits.begin(), eightBits.end()),
         host::PageImageKind::BlackAndWhite, ",grey"},
        {"PBM in grey", pbm("P4\n8 1\n", {0xFF}), host::PageImageKind::Grey, "leave out ,grey"},
        {"4-bit BMP in grey", std::string(fourBits.begin(), fourBits.end()), host::PageImageKind::Grey,
         "needs 8"},
        {"PGM without a maximum", "P5\n2 2\n0\nabcd", host::PageImageKind::Grey, "damaged"},
        {"PGM cut", "P5\n2 2\n255\nabc", host::PageImageKind::Grey, "truncated"},
        {"PGM of 16 bits cut", "P5\n2 2\n1000\nabcdef", host::PageImageKind::Grey, "truncated"},
        {"BMP cut in grey", std::string(eightBits.begin(), eightBits.end() - 1), host::PageImageKind::Grey,
         "truncated"},
        {"text in grey", "grey\n", host::PageImageKind::Grey, "not a PGM (P5) or 8-bit BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("bad.img", c.contents);
        EXPECT_FALSE(load(path, 78, 40.0, c.kind));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(PageImage, SettingsOutOfRangeAreRefused) {
    // The file itself is good, so the refusals below come from the settings. The last load proves
    // it by succeeding with the same file.
    const std::string path = write("page.pbm", pbm("P4\n8 1\n", {0xFF}));
    EXPECT_FALSE(load(path, 100, 40.0));
    EXPECT_NE(error.find("39, 78, 117 and 156"), std::string::npos) << error;
    // The speed must lie above 0: 0.0 is refused, while 0.5 is accepted below.
    EXPECT_FALSE(load(path, 39, 0.0));
    EXPECT_NE(error.find("above 0"), std::string::npos) << error;
    EXPECT_TRUE(load(path, 39, 0.5));
}

TEST_F(PageImage, PngJpegTiffAndPdfAreDecodedAsTheProgramDecodesThem) {
    const test::BitPage page = test::printedPage(594, 297, 5);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"PNG", test::encodePicture(page, test::PictureEncoding::PngUnevenLight, 78)},
        {"JPEG at twice the resolution", test::encodePicture(page, test::PictureEncoding::JpegGrey, 78, 2)},
        {"TIFF", test::encodePicture(page, test::PictureEncoding::TiffFax, 78)},
        {"PDF", test::encodePdf({page, test::printedPage(594, 297, 6)}, 78)},
    };
    for (const auto& [name, contents] : files) {
        SCOPED_TRACE(name);
        const auto feed = load(write("page.img", contents));
        ASSERT_TRUE(feed) << error;
        Bytes bits;
        // 100 bytes hold 800 dots, enough for the 594 of a row. The rows are joined into one block
        // because the comparison takes the whole page at once.
        for (const Bytes& row : rowsOf(*feed, 100)) bits.insert(bits.end(), row.begin(), row.end());
        // The height is worked out from the rows that really came, so a missing or extra row
        // reaches the comparison. A small difference is allowed, as JPEG does not keep pixels
        // exactly.
        EXPECT_LE(test::differenceToPrint(page, bits.data(), 100, static_cast<int>(bits.size() / 100)), 0.01);
    }

    // For the greyscale scanner the picture is taken at a third of the resolution.
    const std::vector<std::uint8_t> grey = {0, 255, 128, 200};
    // 26 is a third of 78: each pixel becomes three dots across and three rows down, so 4 pixels
    // give 12 dots in 2 bytes.
    const auto feed = load(write("grey.png", test::encodeGreyPng(grey, 4, 1, 26)), 78, 40.0, host::PageImageKind::Grey);
    ASSERT_TRUE(feed) << error;
    const std::vector<Bytes> rows = rowsOf(*feed, 2);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t x = 0; x < grey.size(); ++x) {
        // The expected number comes from dotsForDarkness, which has its own test with fixed
        // numbers above.
        EXPECT_EQ(blockDots(rows, x, 0), host::dotsForDarkness(255 - grey[x], 255)) << x;
    }

    // The first entry is the PNG, which was decoded in full above. Its first half still starts
    // like a PNG, so the damage must be noticed while decoding.
    const std::string png = files[0].second;
    EXPECT_FALSE(load(write("cut.png", png.substr(0, png.size() / 2))));
    EXPECT_NE(error.find("the file is damaged or not a picture"), std::string::npos) << error;
}

}  // namespace
