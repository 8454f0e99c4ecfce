// Page images for the scanner card.
//
// An image is read once, whole, when the host starts: its rows are kept top to bottom,
// cut to the widest scan line, with print as set bits. Every claim of a header (the size,
// where the pixels start) is checked against the length of the file before anything is
// allocated for it, so that a damaged or hostile header cannot ask for gigabytes, and a
// truncated file is refused with a message rather than read as a page full of paper.
#include "host/page_image.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "picture/picture_file.h"
#include "picture/threshold.h"

namespace host {

namespace {

// A page held in memory: `rowBytes` bytes a row, print as set bits, the bits past the
// image's width clear.
struct Bitmap {
    long long width = 0;
    long long height = 0;
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> rows;
};

class PageImageFeed final : public pc::ScannerFeed {
public:
    PageImageFeed(int dotsPerCm, double linesPerSecond, Bitmap bitmap)
        : dotsPerCm_(dotsPerCm), linesPerSecond_(linesPerSecond), bitmap_(std::move(bitmap)) {}

    int dotsPerCm() const override { return dotsPerCm_; }
    double linesPerSecond() const override { return linesPerSecond_; }

    void rewind() override { nextRow_ = 0; }

    bool nextRow(std::uint8_t* row, std::size_t bytes) override {
        if (nextRow_ >= bitmap_.height) return false;
        const std::uint8_t* source = bitmap_.rows.data() + nextRow_ * bitmap_.rowBytes;
        const std::size_t copied = std::min(bytes, bitmap_.rowBytes);
        std::copy_n(source, copied, row);
        std::fill(row + copied, row + bytes, std::uint8_t{0});
        ++nextRow_;
        return true;
    }

private:
    int dotsPerCm_;
    double linesPerSecond_;
    Bitmap bitmap_;
    long long nextRow_ = 0;
};

// The image file, with its length known before anything is read from it.
class ImageFile {
public:
    explicit ImageFile(const std::string& path) : path_(path) {}
    ~ImageFile() {
        if (file_) std::fclose(file_);
    }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    Status open();
    long long size() const { return size_; }
    bool seek(long long offset) { return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0; }
    long long position() { return ftello(file_); }
    int nextChar() { return std::getc(file_); }
    // Reads exactly `count` bytes; a short read is a truncated file or a read error.
    Status read(std::uint8_t* data, std::size_t count);
    // A reason the file cannot be a page image, naming the file.
    Failure problem(const std::string& reason) const {
        return fail("page image " + path_ + ": " + reason);
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    long long size_ = 0;
};

Status ImageFile::open() {
    // A directory or a pipe is refused before it is opened: opening a pipe would wait.
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path_, code);
    if (status.type() == std::filesystem::file_type::not_found) return problem("no such file");
    if (code) return problem("cannot be opened (" + code.message() + ")");
    if (!std::filesystem::is_regular_file(status)) return problem("not a file");
    file_ = std::fopen(path_.c_str(), "rb");
    if (!file_) return problem(std::string("cannot be opened (") + std::strerror(errno) + ")");
    if (fseeko(file_, 0, SEEK_END) == 0) size_ = ftello(file_);
    if (size_ < 0 || !seek(0)) {
        return problem(std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    return {};
}

Status ImageFile::read(std::uint8_t* data, std::size_t count) {
    if (std::fread(data, 1, count, file_) == count) return {};
    if (std::ferror(file_)) {
        return problem(std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    return problem("the file is truncated");
}

std::uint32_t littleEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Which bits of the file's rows are print.
enum class Ink { SetBits, ClearBits, None };

// Checks the size, then reads `height` rows of `fileRowBytes` from `dataOffset` into the
// page, top row first when `topDown`, keeping the first `width` pixels of each.
// The size a header claims, checked against the limits and the file's length.
Status checkSize(ImageFile& file, long long width, long long height, long long fileRowBytes,
                 long long dataOffset) {
    if (width <= 0 || height <= 0) return file.problem("the image has no pixels");
    if (width > LargestPageImageSide || height > LargestPageImageSide) {
        return file.problem("the image is too large (" + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels; at most " +
                            std::to_string(LargestPageImageSide) + " each way)");
    }
    if (dataOffset < 0 || dataOffset > file.size() ||
        fileRowBytes * height > file.size() - dataOffset) {
        return file.problem("the file is truncated");
    }
    return {};
}

Status readRows(ImageFile& file, long long width, long long height, long long fileRowBytes,
                long long dataOffset, bool topDown, Ink ink, Bitmap& page) {
    if (Status done = checkSize(file, width, height, fileRowBytes, dataOffset); !done) return done;
    const std::size_t imageRowBytes = static_cast<std::size_t>((width + 7) / 8);
    page.width = width;
    page.height = height;
    page.rowBytes = std::min(imageRowBytes, WidestScanLineBytes);
    page.rows.assign(page.rowBytes * static_cast<std::size_t>(height), 0);

    // The bits of the last byte that lie inside the image; the rest are padding.
    const bool rowIsCut = imageRowBytes > page.rowBytes;
    const int bitsInLastByte = static_cast<int>(width % 8);
    const std::uint8_t lastByteMask =
        rowIsCut || bitsInLastByte == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - bitsInLastByte));

    std::vector<std::uint8_t> fileRow(static_cast<std::size_t>(fileRowBytes));
    if (!file.seek(dataOffset)) return file.problem("the file is truncated");
    for (long long fileIndex = 0; fileIndex < height; ++fileIndex) {
        if (Status done = file.read(fileRow.data(), fileRow.size()); !done) return done;
        const long long row = topDown ? fileIndex : height - 1 - fileIndex;
        std::uint8_t* target = page.rows.data() + static_cast<std::size_t>(row) * page.rowBytes;
        if (ink == Ink::None) continue;
        for (std::size_t i = 0; i < page.rowBytes; ++i) {
            target[i] = ink == Ink::SetBits ? fileRow[i] : static_cast<std::uint8_t>(~fileRow[i]);
        }
        target[page.rowBytes - 1] &= lastByteMask;
    }
    return {};
}

// PBM header: "P4", width and height in decimal, whitespace and comments between, one
// whitespace character before the raster. Numbers beyond any accepted size are clamped,
// so that they are refused as too large without overflowing.
bool skipSpaceAndComments(ImageFile& file, int& c) {
    for (;;) {
        if (c == '#') {
            while (c != '\n' && c != '\r' && c != EOF) c = file.nextChar();
        }
        if (c == EOF || !std::isspace(c)) return c != EOF;
        c = file.nextChar();
    }
}

Status readPbmNumber(ImageFile& file, long long& value) {
    int c = file.nextChar();
    if (!skipSpaceAndComments(file, c)) return file.problem("the file is truncated");
    if (!std::isdigit(c)) return file.problem("the PBM header is damaged");
    value = 0;
    while (std::isdigit(c)) {
        value = std::min(value * 10 + (c - '0'), 10 * LargestPageImageSide);
        c = file.nextChar();
    }
    // The raster begins after one whitespace character, or after a comment's line end.
    if (c == '#') {
        while (c != '\n' && c != '\r' && c != EOF) c = file.nextChar();
    }
    if (c == EOF) return file.problem("the file is truncated");
    if (!std::isspace(c)) return file.problem("the PBM header is damaged");
    return {};
}

Status readPbm(ImageFile& file, Bitmap& page) {
    long long width = 0;
    long long height = 0;
    if (Status done = readPbmNumber(file, width); !done) return done;
    if (Status done = readPbmNumber(file, height); !done) return done;
    const long long rowBytes = (width + 7) / 8;
    return readRows(file, width, height, rowBytes, file.position(), true, Ink::SetBits, page);
}

int luminance(const std::uint8_t* blueGreenRed) {
    return 114 * blueGreenRed[0] + 587 * blueGreenRed[1] + 299 * blueGreenRed[2];
}

// BMP: the file header, an OS/2 (12 bytes) or Windows (40 bytes and more) info header,
// two palette entries, and bottom-up rows (top-down when the height is negative) padded
// to 4 bytes. Of the two palette colours the darker one is print.
Status readBmp(ImageFile& file, Bitmap& page) {
    std::uint8_t header[14 + 40] = {};
    if (Status done = file.read(header, 18); !done) return done;
    const long long dataOffset = littleEndian(header + 10, 4);
    const std::uint32_t infoSize = littleEndian(header + 14, 4);
    const bool os2Header = infoSize == 12;
    if (!os2Header && infoSize < 40) return file.problem("the BMP header is damaged");
    if (Status done = file.read(header + 18, os2Header ? 8 : 36); !done) return done;

    long long width = 0;
    long long height = 0;
    int bitsPerPixel = 0;
    std::uint32_t compression = 0;
    if (os2Header) {
        width = littleEndian(header + 18, 2);
        height = littleEndian(header + 20, 2);
        bitsPerPixel = static_cast<int>(littleEndian(header + 24, 2));
    } else {
        width = static_cast<std::int32_t>(littleEndian(header + 18, 4));
        height = static_cast<std::int32_t>(littleEndian(header + 22, 4));
        bitsPerPixel = static_cast<int>(littleEndian(header + 28, 2));
        compression = littleEndian(header + 30, 4);
    }
    if (bitsPerPixel != 1) {
        return file.problem("the BMP has " + std::to_string(bitsPerPixel) +
                            " bits per pixel; a page image needs 1" +
                            (bitsPerPixel == 8 ? " (add ,grey to --scanner for a grey picture)" : ""));
    }
    if (compression != 0) return file.problem("the BMP is compressed; a page image needs it uncompressed");

    const int paletteEntryBytes = os2Header ? 3 : 4;
    std::uint8_t palette[8] = {};
    if (!file.seek(14 + static_cast<long long>(infoSize))) return file.problem("the file is truncated");
    if (Status done = file.read(palette, 2 * static_cast<std::size_t>(paletteEntryBytes)); !done) return done;
    const int colour0 = luminance(palette);
    const int colour1 = luminance(palette + paletteEntryBytes);
    const Ink ink = colour1 < colour0 ? Ink::SetBits : colour0 < colour1 ? Ink::ClearBits : Ink::None;

    if (width < 0) return file.problem("the BMP header is damaged");
    const bool topDown = height < 0;
    const long long rows = topDown ? -height : height;
    const long long rowBytes = (width + 31) / 32 * 4;
    return readRows(file, width, rows, rowBytes, dataOffset, topDown, ink, page);
}

Status readImage(ImageFile& file, Bitmap& page) {
    std::uint8_t magic[2] = {};
    if (file.size() < 2) return file.problem("the file is too short to be an image");
    if (Status done = file.read(magic, 2); !done) return done;
    if (magic[0] == 'P' && magic[1] == '4') return readPbm(file, page);
    if (magic[0] == 'B' && magic[1] == 'M') {
        return file.seek(0) ? readBmp(file, page) : file.problem("the file is truncated");
    }
    if (magic[0] == 'P' && magic[1] == '1') {
        return file.problem("a plain PBM (P1) is not supported; save it as binary PBM (P4)");
    }
    if (magic[0] == 'P' && magic[1] == '5') {
        return file.problem("a grey image; a page image is black and white (add ,grey to --scanner "
                            "to deliver it as the greyscale scanner's dot patterns)");
    }
    if (magic[0] == 'P' && magic[1] != 0 && std::strchr("23567", magic[1])) {
        return file.problem("a grey or colour image; a page image is black and white");
    }
    return file.problem("not a PBM (P4) or BMP image, nor a PNG, JPEG, TIFF or PDF");
}

// ---------------------------------------------------------------------------------------
// Grey pictures for the greyscale scanner. The card of that model sends dots like the
// black-and-white one, and their density carries the grey: here every pixel of the
// picture becomes a block of 3 x 3 dots, as many set as its darkness asks for, in an
// order that spreads them over the block. Blocks start at the first dot of the first row,
// where the program starts counting them.

// The widest grey picture that a scan line can show: 1016 dots of 3 a pixel.
constexpr long long WidestGreyPixels = (static_cast<long long>(WidestScanLineBytes) * 8 + 2) / 3;

// Dot (column, row) of a block is set when the pixel has more dots than its rank.
constexpr int DotRank[3][3] = {
    {6, 8, 4},
    {1, 0, 3},
    {5, 2, 7},
};

// Dots (0 to 9) of every pixel, row after row, `width` pixels a row.
struct DotPicture {
    long long width = 0;
    long long height = 0;
    std::vector<std::uint8_t> dots;
};

class GreyPageFeed final : public pc::ScannerFeed {
public:
    GreyPageFeed(int dotsPerCm, double linesPerSecond, DotPicture picture)
        : dotsPerCm_(dotsPerCm), linesPerSecond_(linesPerSecond), picture_(std::move(picture)) {}

    int dotsPerCm() const override { return dotsPerCm_; }
    double linesPerSecond() const override { return linesPerSecond_; }
    void rewind() override { nextRow_ = 0; }

    bool nextRow(std::uint8_t* row, std::size_t bytes) override {
        if (nextRow_ >= 3 * picture_.height) return false;
        std::fill(row, row + bytes, std::uint8_t{0});
        const int blockRow = static_cast<int>(nextRow_ % 3);
        const std::uint8_t* dots = picture_.dots.data() + (nextRow_ / 3) * picture_.width;
        const long long dotsInRow = static_cast<long long>(bytes) * 8;
        for (long long x = 0; x < picture_.width && 3 * x < dotsInRow; ++x) {
            for (int column = 0; column < 3; ++column) {
                const long long dot = 3 * x + column;
                if (dot >= dotsInRow || dots[x] <= DotRank[blockRow][column]) continue;
                row[dot / 8] |= static_cast<std::uint8_t>(0x80 >> (dot % 8));
            }
        }
        ++nextRow_;
        return true;
    }

private:
    int dotsPerCm_;
    double linesPerSecond_;
    DotPicture picture_;
    long long nextRow_ = 0;
};

// Reads `height` rows of `fileRowBytes` from `dataOffset` (top row first when `topDown`)
// and keeps the dots of each row's first pixels, as `dotsAt` gives them for a pixel.
template <typename DotsAt>
Status readGreyRows(ImageFile& file, long long width, long long height, long long fileRowBytes,
                    long long dataOffset, bool topDown, DotsAt dotsAt, DotPicture& picture) {
    if (Status done = checkSize(file, width, height, fileRowBytes, dataOffset); !done) return done;
    picture.width = std::min(width, WidestGreyPixels);
    picture.height = height;
    picture.dots.assign(static_cast<std::size_t>(picture.width * height), 0);
    std::vector<std::uint8_t> fileRow(static_cast<std::size_t>(fileRowBytes));
    if (!file.seek(dataOffset)) return file.problem("the file is truncated");
    for (long long fileIndex = 0; fileIndex < height; ++fileIndex) {
        if (Status done = file.read(fileRow.data(), fileRow.size()); !done) return done;
        const long long row = topDown ? fileIndex : height - 1 - fileIndex;
        std::uint8_t* target = picture.dots.data() + row * picture.width;
        for (long long x = 0; x < picture.width; ++x) target[x] = static_cast<std::uint8_t>(dotsAt(fileRow.data(), x));
    }
    return {};
}

// PGM: "P5", width, height and the largest sample value, then the samples, one byte each
// up to 255 and two (high byte first) above; 0 is black.
Status readPgm(ImageFile& file, DotPicture& picture) {
    long long width = 0;
    long long height = 0;
    long long maximum = 0;
    for (long long* number : {&width, &height, &maximum}) {
        if (Status done = readPbmNumber(file, *number); !done) return done;
    }
    if (maximum < 1 || maximum > 65535) return file.problem("the PGM header is damaged");
    const int sampleBytes = maximum > 255 ? 2 : 1;
    const auto dotsAt = [maximum, sampleBytes](const std::uint8_t* row, long long x) {
        const std::uint8_t* sample = row + x * sampleBytes;
        const long long value = sampleBytes == 2 ? sample[0] << 8 | sample[1] : sample[0];
        return dotsForDarkness(maximum - std::min(value, maximum), maximum);
    };
    return readGreyRows(file, width, height, width * sampleBytes, file.position(), true, dotsAt,
                        picture);
}

// An 8-bit BMP: a colour table of up to 256 entries, each pixel an index into it, grey by
// its luminance.
Status readGreyBmp(ImageFile& file, DotPicture& picture) {
    std::uint8_t header[14 + 40] = {};
    if (Status done = file.read(header, sizeof header); !done) return done;
    const long long dataOffset = littleEndian(header + 10, 4);
    const std::uint32_t infoSize = littleEndian(header + 14, 4);
    if (infoSize < 40) return file.problem("the BMP header is damaged (only Windows BMPs are read in grey)");
    const long long width = static_cast<std::int32_t>(littleEndian(header + 18, 4));
    const long long height = static_cast<std::int32_t>(littleEndian(header + 22, 4));
    const int bitsPerPixel = static_cast<int>(littleEndian(header + 28, 2));
    if (bitsPerPixel != 8) {
        return file.problem("the BMP has " + std::to_string(bitsPerPixel) +
                            " bits per pixel; a grey page image needs 8");
    }
    if (littleEndian(header + 30, 4) != 0) {
        return file.problem("the BMP is compressed; a page image needs it uncompressed");
    }
    const std::uint32_t colours = littleEndian(header + 46, 4);
    const std::size_t entries = colours == 0 || colours > 256 ? 256 : colours;
    std::vector<std::uint8_t> table(entries * 4);
    if (!file.seek(14 + static_cast<long long>(infoSize))) return file.problem("the file is truncated");
    if (Status done = file.read(table.data(), table.size()); !done) return done;
    // Pixels that name no entry of a short table are paper.
    std::uint8_t dotsOfIndex[256] = {};
    for (std::size_t index = 0; index < entries; ++index) {
        const int grey = luminance(table.data() + 4 * index) / 1000;
        dotsOfIndex[index] = static_cast<std::uint8_t>(dotsForDarkness(255 - grey, 255));
    }
    if (width < 0) return file.problem("the BMP header is damaged");
    const bool topDown = height < 0;
    const long long rows = topDown ? -height : height;
    const auto dotsAt = [&dotsOfIndex](const std::uint8_t* row, long long x) { return dotsOfIndex[row[x]]; };
    return readGreyRows(file, width, rows, (width + 3) / 4 * 4, dataOffset, topDown, dotsAt, picture);
}

Status readGreyImage(ImageFile& file, DotPicture& picture) {
    std::uint8_t magic[2] = {};
    if (file.size() < 2) return file.problem("the file is too short to be an image");
    if (Status done = file.read(magic, 2); !done) return done;
    if (magic[0] == 'P' && magic[1] == '5') return readPgm(file, picture);
    if (magic[0] == 'B' && magic[1] == 'M') {
        return file.seek(0) ? readGreyBmp(file, picture) : file.problem("the file is truncated");
    }
    if (magic[0] == 'P' && magic[1] == '4') {
        return file.problem("a black-and-white image; the greyscale scanner reads a PGM (P5) or 8-bit "
                            "BMP (leave out ,grey for a black-and-white page)");
    }
    return file.problem("not a PGM (P5) or 8-bit BMP image, nor a PNG, JPEG, TIFF or PDF");
}

// ---------------------------------------------------------------------------------------
// PNG, JPEG, TIFF and PDF pictures, decoded by the picture library as the program decodes
// them: at the resolution of the switch, or at a third of it for the greyscale scanner's
// dot patterns. A PDF gives its first page.

// The most that decoding a page image may hold at one time.
constexpr std::size_t LargestDecodingBytes = std::size_t{1} << 30;

bool decodedElsewhere(ImageFile& file) {
    std::uint8_t magic[8] = {};
    const auto count = static_cast<std::size_t>(std::min<long long>(file.size(), sizeof magic));
    if (!file.read(magic, count) || !file.seek(0)) return false;
    const picture::Kind kind = picture::kindOf(magic, count);
    return kind == picture::Kind::Png || kind == picture::Kind::Jpeg ||
           kind == picture::Kind::Tiff || kind == picture::Kind::Pdf;
}

Status explain(picture::Outcome outcome, ImageFile& file) {
    switch (outcome) {
        case picture::Outcome::Done:
            return {};
        case picture::Outcome::Locked:
            return file.problem("the PDF needs a password");
        case picture::Outcome::TooLarge:
            return file.problem("the picture is too large (at most " +
                                std::to_string(picture::LargestSide) +
                                " pixels each way at the scanner's resolution)");
        case picture::Outcome::Damaged:
            break;
    }
    return file.problem("the file is damaged or not a picture");
}

Result<std::unique_ptr<pc::ScannerFeed>> decodePicture(ImageFile& file, int dotsPerCm,
                                                       double linesPerSecond, PageImageKind kind) {
    if (static_cast<unsigned long long>(file.size()) > LargestDecodingBytes) {
        return explain(picture::Outcome::TooLarge, file).failure();
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    if (Status done = file.read(bytes.data(), bytes.size()); !done) return done.failure();
    picture::PictureFile pictureFile(bytes.data(), bytes.size());
    picture::Outcome outcome = pictureFile.open();
    picture::Picture decoded;
    if (outcome == picture::Outcome::Done) {
        picture::Placement placement;
        placement.dotsPerCm = kind == PageImageKind::Grey ? dotsPerCm / 3.0 : dotsPerCm;
        placement.byteLimit = LargestDecodingBytes;
        outcome = pictureFile.decode(0, placement, decoded);
    }
    if (Status done = explain(outcome, file); !done) return done.failure();
    return feedFromPicture(decoded, dotsPerCm, linesPerSecond, kind);
}

}  // namespace

std::unique_ptr<pc::ScannerFeed> feedFromPicture(const picture::Picture& decoded, int dotsPerCm,
                                                 double linesPerSecond, PageImageKind kind) {
    if (kind == PageImageKind::Grey) {
        DotPicture dots;
        dots.width = std::min<long long>(decoded.width, WidestGreyPixels);
        dots.height = decoded.height;
        dots.dots.resize(static_cast<std::size_t>(dots.width * dots.height));
        for (long long y = 0; y < dots.height; ++y) {
            const std::uint8_t* row = decoded.row(static_cast<int>(y));
            for (long long x = 0; x < dots.width; ++x) {
                const int darkness = decoded.bitsPerPixel == 1
                                         ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255
                                         : 255 - row[x];
                dots.dots[static_cast<std::size_t>(y * dots.width + x)] =
                    static_cast<std::uint8_t>(dotsForDarkness(darkness, 255));
            }
        }
        return std::make_unique<GreyPageFeed>(dotsPerCm, linesPerSecond, std::move(dots));
    }
    // Thresholded whole, then cut to the widest scan line.
    const std::size_t fullRowBytes = (static_cast<std::size_t>(decoded.width) + 7) / 8;
    std::vector<std::uint8_t> full(fullRowBytes * static_cast<std::size_t>(decoded.height));
    picture::writeBlackAndWhite(decoded, dotsPerCm, full.data(), fullRowBytes);
    Bitmap page;
    page.width = decoded.width;
    page.height = decoded.height;
    page.rowBytes = std::min(fullRowBytes, WidestScanLineBytes);
    page.rows.resize(page.rowBytes * static_cast<std::size_t>(page.height));
    for (long long y = 0; y < page.height; ++y) {
        std::copy_n(full.data() + static_cast<std::size_t>(y) * fullRowBytes, page.rowBytes,
                    page.rows.data() + static_cast<std::size_t>(y) * page.rowBytes);
    }
    return std::make_unique<PageImageFeed>(dotsPerCm, linesPerSecond, std::move(page));
}

int dotsForDarkness(long long darkness, long long darkest) {
    if (darkest <= 0) return 0;
    const long long clamped = std::clamp(darkness, 0LL, darkest);
    return static_cast<int>((clamped * 18 + darkest) / (2 * darkest));
}

Result<std::unique_ptr<pc::ScannerFeed>> loadPageImage(const std::string& path, int dotsPerCm,
                                                       double linesPerSecond, PageImageKind kind) {
    if (!pc::isScannerSwitchPosition(dotsPerCm)) {
        return fail("scanner resolution " + std::to_string(dotsPerCm) +
                    " dots per cm: the switch has 39, 78, 117 and 156");
    }
    if (!(linesPerSecond > 0) || !std::isfinite(linesPerSecond)) {
        return fail("scanner speed " + std::to_string(linesPerSecond) +
                    " lines per second: it must be above 0");
    }
    ImageFile file(path);
    if (Status opened = file.open(); !opened) return opened.failure();
    if (decodedElsewhere(file)) return decodePicture(file, dotsPerCm, linesPerSecond, kind);
    if (kind == PageImageKind::Grey) {
        DotPicture picture;
        if (Status read = readGreyImage(file, picture); !read) return read.failure();
        return std::make_unique<GreyPageFeed>(dotsPerCm, linesPerSecond, std::move(picture));
    }
    Bitmap page;
    if (Status read = readImage(file, page); !read) return read.failure();
    return std::make_unique<PageImageFeed>(dotsPerCm, linesPerSecond, std::move(page));
}

}  // namespace host
