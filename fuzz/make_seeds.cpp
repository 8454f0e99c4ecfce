// Makes the fuzzers' first inputs from the program directory that the build put
// together: its kavin.cfg and font.def, pieces of its pictures and of its manual's pages
// cut small enough to be fuzzed quickly (as bitmaps, page images, documents and the
// picture files that readers have), each followed by the few bytes from which its target
// takes its other settings.
//
// Usage: make_fuzz_seeds PROGRAM-DIRECTORY OUTPUT-DIRECTORY
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "support/picture_files.h"

namespace {

using namespace std::string_literals;

using Bytes = std::string;

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeSeed(const std::filesystem::path& directory, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(directory);
    std::ofstream(directory / name, std::ios::binary) << bytes;
}

std::uint32_t get32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

void put32(Bytes& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
}

// A piece of a bottom-up bitmap: `width` x `height` pixels from its middle, with the
// original headers and colour table.
struct Piece {
    Bytes bmp;
    Bytes rows;  // top row first, (width + 7) / 8 bytes each, for a PBM (1 bit only)
    int width = 0;
    int height = 0;
};

bool cutPiece(const Bytes& file, int width, int height, Piece& piece) {
    if (file.size() < 54) return false;
    const std::uint32_t offset = get32(file, 10);
    const auto fileWidth = static_cast<std::int32_t>(get32(file, 18));
    const auto fileHeight = static_cast<std::int32_t>(get32(file, 22));
    const int bits = static_cast<std::uint8_t>(file[28]);
    if (offset > file.size() || fileWidth < width + 8 || fileHeight < height || bits < 1 || bits > 4) return false;
    const std::size_t stride = (static_cast<std::size_t>(fileWidth) * bits + 31) / 32 * 4;
    const std::size_t newStride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    const std::size_t x0Bytes = static_cast<std::size_t>(fileWidth / 4 / 8 * 8) * bits / 8;
    const std::size_t y0 = static_cast<std::size_t>(fileHeight / 3);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 7) / 8;

    piece = Piece{};
    piece.width = width;
    piece.height = height;
    piece.bmp = file.substr(0, offset);
    put32(piece.bmp, 18, static_cast<std::uint32_t>(width));
    put32(piece.bmp, 22, static_cast<std::uint32_t>(height));
    put32(piece.bmp, 34, static_cast<std::uint32_t>(newStride * height));
    std::vector<Bytes> bottomUp;
    for (int row = 0; row < height; ++row) {
        const std::size_t start = offset + (y0 + row) * stride + x0Bytes;
        if (start + rowBytes > file.size()) return false;
        Bytes line = file.substr(start, rowBytes);
        line.resize(newStride, '\0');
        piece.bmp += line;
        bottomUp.push_back(line.substr(0, rowBytes));
    }
    put32(piece.bmp, 2, static_cast<std::uint32_t>(piece.bmp.size()));
    for (auto line = bottomUp.rbegin(); line != bottomUp.rend(); ++line) piece.rows += *line;
    return true;
}

// What the bitmap target reads from the end: the template's measures, its columns and
// flags, and the allocation to fail (none), in the reverse of the order it takes them.
Bytes templateTail(int pageSixteenths, int textSixteenths, int columns) {
    Bytes tail;
    tail += static_cast<char>(40);  // target zoom 10
    tail += static_cast<char>(16);  // font height 0.25 cm
    tail += static_cast<char>(4);   // column gap 0.25 cm
    tail += static_cast<char>(textSixteenths);
    tail += static_cast<char>(pageSixteenths);
    tail += static_cast<char>(columns >> 8);
    tail += static_cast<char>(columns & 0xFF);
    tail += static_cast<char>(1);  // crop across
    tail += static_cast<char>(0);  // no allocation fails
    return tail;
}

std::uint16_t get16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

void put16(Bytes& b, std::size_t at, std::uint16_t value) {
    b[at] = static_cast<char>(value & 0xFF);
    b[at + 1] = static_cast<char>(value >> 8);
}

// The document target's settings: no allocation fails, the page is shown, and four
// viewer commands (a move, a colour bar, the zoom and the reading mode).
const Bytes DocumentTail = "\x15\x07\x10\x01\x01\x00"s;

// A piece of a manual's page: `width8` x `height` of its middle, as a document of its
// own with the original header, the text area the whole piece. At 4 bits each pixel of
// the page becomes paper (0) or the darkest grey (15).
bool cutDocument(const Bytes& file, int width8, int height, int bitsPerPixel, Bytes& piece) {
    constexpr std::size_t HeaderSize = 107;
    if (file.size() < HeaderSize || get16(file, 43) != 1) return false;
    const int fileWidth8 = get16(file, 39);
    const int fileHeight = get16(file, 41);
    if (fileWidth8 < width8 || fileHeight < height ||
        file.size() != HeaderSize + static_cast<std::size_t>(fileWidth8) * fileHeight) {
        return false;
    }
    piece = file.substr(0, HeaderSize);
    put16(piece, 39, static_cast<std::uint16_t>(width8));
    put16(piece, 41, static_cast<std::uint16_t>(height));
    put16(piece, 43, static_cast<std::uint16_t>(bitsPerPixel));
    put16(piece, 97, 0);
    put16(piece, 99, 0);
    put16(piece, 101, static_cast<std::uint16_t>(width8));
    put16(piece, 103, static_cast<std::uint16_t>(height));
    const std::size_t x0 = static_cast<std::size_t>(fileWidth8 - width8) / 2;
    const std::size_t y0 = static_cast<std::size_t>(fileHeight) / 3;
    for (int row = 0; row < height; ++row) {
        const Bytes line = file.substr(HeaderSize + (y0 + row) * fileWidth8 + x0, width8);
        if (bitsPerPixel == 1) {
            piece += line;
            continue;
        }
        for (const char byte : line) {
            for (int pair = 0; pair < 4; ++pair) {
                const int bits = static_cast<std::uint8_t>(byte) >> (6 - 2 * pair) & 3;
                piece += static_cast<char>((bits & 2 ? 0xF0 : 0) | (bits & 1 ? 0x0F : 0));
            }
        }
    }
    return true;
}

// A piece of a 1-bit bitmap's rows as a page for the picture encoders.
test::BitPage bitPage(const Piece& piece) {
    test::BitPage page(piece.width, piece.height);
    std::copy(piece.rows.begin(), piece.rows.end(), page.bits.begin());
    return page;
}

// The picture target's settings: no allocation fails, a black-and-white template that
// cuts across, the second page of a PDF, pages of 2 cm.
const Bytes PictureTail = "\x20\x02\x02\x00"s;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds PROGRAM-DIRECTORY OUTPUT-DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path program = argv[1];
    const std::filesystem::path out = argv[2];

    struct Cut {
        const char* picture;
        int width;
        int height;
    };
    const Cut cuts[] = {
        {"logo.bmp", 96, 40}, {"DOPIS.BMP", 200, 48}, {"NOVINY.BMP", 256, 64},
        {"NOVINY.BMP", 37, 9}, {"BAREVNA.BMP", 120, 40}, {"BAREVNA.BMP", 30, 7},
    };
    int made = 0;
    for (const Cut& cut : cuts) {
        Piece piece;
        if (!cutPiece(readFile(program / cut.picture), cut.width, cut.height, piece)) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot cut %s\n", cut.picture);
            return 1;
        }
        const std::string name = std::string(cut.picture) + "-" + std::to_string(cut.width);
        // Pages of two centimetres: a piece 160 pixels wide and more is cropped to one.
        const int page = cut.width * 16 / 78 * 3 / 4;
        writeSeed(out / "bitmap_source", name, piece.bmp + templateTail(page, page * 2 / 3, 1));
        writeSeed(out / "bitmap_source", name + "-columns", piece.bmp + templateTail(page, page / 3, 2));
        if (static_cast<std::uint8_t>(piece.bmp[28]) == 1) {
            writeSeed(out / "page_image", name + ".bmp", piece.bmp);
            writeSeed(out / "page_image", name + ".pbm",
                      "P4\n# " + name + "\n" + std::to_string(piece.width) + " " +
                          std::to_string(piece.height) + "\n" + piece.rows);
        }
        ++made;
    }

    // Documents from the manual's chapters, 1 and 4 bits.
    int documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(program)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".KVD" || documents >= 3) continue;
        Bytes piece;
        for (const int bits : {1, 4}) {
            if (!cutDocument(readFile(entry.path()), 6, 40, bits, piece)) {
                std::fprintf(stderr, "make_fuzz_seeds: cannot cut %s\n", name.c_str());
                return 1;
            }
            writeSeed(out / "document_file", name + "-" + std::to_string(bits), piece + DocumentTail);
        }
        ++documents;
    }
    if (documents == 0) {
        std::fprintf(stderr, "make_fuzz_seeds: no manual pages in %s\n", argv[1]);
        return 1;
    }

    // A piece of the letter as each kind of picture file, and a piece of the photograph.
    Piece letter;
    Piece column;
    if (!cutPiece(readFile(program / "DOPIS.BMP"), 88, 40, letter) ||
        !cutPiece(readFile(program / "NOVINY.BMP"), 48, 24, column)) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot cut the pictures\n");
        return 1;
    }
    const test::BitPage page = bitPage(letter);
    using test::PictureEncoding;
    const std::pair<const char*, Bytes> pictures[] = {
        {"letter.png", test::encodePicture(page, PictureEncoding::PngBlackAndWhite, 78)},
        {"dim.png", test::encodePicture(page, PictureEncoding::PngUnevenLight, 78)},
        {"photo.jpg", test::encodePicture(page, PictureEncoding::JpegGrey, 78)},
        {"colour.jpg", test::encodePicture(page, PictureEncoding::JpegColour, 0)},
        {"fax.tif", test::encodePicture(page, PictureEncoding::TiffFax, 78)},
        {"letter.pbm", test::encodePicture(page, PictureEncoding::Pnm, 0)},
        {"book.pdf", test::encodePdf({page, bitPage(column)}, 78)},
    };
    for (const auto& [name, bytes] : pictures) {
        writeSeed(out / "picture_source", name, bytes + PictureTail);
        writeSeed(out / "picture_decoder", name, bytes);
    }
    const Bytes photograph = readFile(program / "fotografie.pgm");
    if (photograph.starts_with("P5")) {
        // Rows from its middle that fit a small seed, with the header's size said anew.
        std::size_t at = 2;
        long numbers[3] = {};
        for (long& number : numbers) {
            while (at < photograph.size() && std::isspace(static_cast<unsigned char>(photograph[at]))) ++at;
            number = std::strtol(photograph.c_str() + at, nullptr, 10);
            while (at < photograph.size() && std::isdigit(static_cast<unsigned char>(photograph[at]))) ++at;
        }
        const long rows = std::min(numbers[1], 4000 / std::max(numbers[0], 1L));
        const Bytes head = "P5\n" + std::to_string(numbers[0]) + " " + std::to_string(rows) + "\n" +
                           std::to_string(numbers[2]) + "\n";
        const auto first = static_cast<std::size_t>((numbers[1] - rows) / 2 * numbers[0]);
        const Bytes grey = head + photograph.substr(at + 1 + first, static_cast<std::size_t>(rows * numbers[0]));
        writeSeed(out / "picture_source", "photograph.pgm", grey + PictureTail);
        writeSeed(out / "picture_decoder", "photograph.pgm", grey);
    }

    const Bytes configuration = readFile(program / "kavin.cfg");
    const Bytes font = readFile(program / "font.def");
    if (configuration.empty() || font.empty()) {
        std::fprintf(stderr, "make_fuzz_seeds: kavin.cfg or font.def is missing in %s\n", argv[1]);
        return 1;
    }
    writeSeed(out / "config_file", "kavin.cfg", configuration);
    writeSeed(out / "settings", "kavin.cfg", configuration + '\0');
    // Each section alone, too: small files that still hold every kind of line.
    std::size_t start = configuration.find('[');
    int section = 0;
    while (start != Bytes::npos) {
        const std::size_t next = configuration.find("\r\n[", start + 1);
        const Bytes part = configuration.substr(start, next == Bytes::npos ? Bytes::npos : next + 2 - start);
        writeSeed(out / "config_file", "section-" + std::to_string(section), part);
        writeSeed(out / "settings", "section-" + std::to_string(section), part + '\0');
        ++section;
        start = next == Bytes::npos ? Bytes::npos : next + 2;
    }

    // Text after the font, and a rectangle of 40 x 20 pixels at (3, 5), framed.
    const Bytes text = "Příliš žluťoučký kůň\núpěl ďábelské ódy."_kam;
    const Bytes rectangle = Bytes("\0\x14\0\x28\0\x05\0\x03", 8) + '\x01' + '\0';
    writeSeed(out / "screen_font", "font.def", font + rectangle);
    writeSeed(out / "screen_font", "font-and-text", font + text + rectangle);

    writeSeed(out / "key_script", "every-command",
              "# the commands of a key script\nkey F1\nkey Shift+Ins\ntype Dopis 2 \xC5\x99\xC3\xAD\xC5\xA1\n"
              "mouse 12 -4\nwait 1.5\nshot out/menu.png   # after the menu\nkey Ctrl+Home\nkey Grey*\n");
    // Arguments, each ended by a zero byte.
    const Bytes argumentLists[] = {
        "--video=headless"s, "--scale=3\0--video=fullscreen"s,
        "--scanner=image:page.pbm,dpcm=117,speed=300\0--speech=file:/tmp/speech"s,
        "--memory=64\0--keys=a.keys\0--\0--video=x\0text.txt"s, "--help"s, "text.txt\0--speech=none"s,
    };
    for (std::size_t i = 0; i < std::size(argumentLists); ++i) {
        writeSeed(out / "options", "arguments-" + std::to_string(i), argumentLists[i]);
    }
    std::printf("make_fuzz_seeds: %d pictures cut, seeds in %s\n", made, argv[2]);
    return 0;
}
