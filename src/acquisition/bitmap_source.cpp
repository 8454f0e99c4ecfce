// Reading Windows bitmap files.
//
// The file begins with a 14-byte file header and a 40-byte information header; the
// colour table of 16 entries follows, and the first 118 bytes are read in one piece.
// The pixel rows are stored bottom row first, each padded to a multiple of 4 bytes, and
// within a row in the layout of a page's image, so rows are copied unchanged.
//
// A file is outside input, and every size in its header is checked against the file
// before anything is allocated: a picture that claims more rows than the file holds
// becomes a page of the rows that are there, and a header that no real bitmap has
// (no width, a top-down or compressed picture, pixel data beyond the end of the file)
// gives no page at all.
#include "acquisition/bitmap_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/file_selection.h"
#include "codepage/kamenicky.h"
#include "document/acquired_page.h"
#include "pc/dos.h"
#include "pc/memory_calls.h"

namespace kavin {

namespace {

// The fields of the headers, by their offsets from the start of the file.
constexpr std::size_t HeaderBytes = 118;
constexpr std::size_t PixelDataOffsetField = 10;
constexpr std::size_t InfoHeaderSizeField = 14;
constexpr std::size_t WidthField = 18;
constexpr std::size_t HeightField = 22;
constexpr std::size_t BitCountField = 28;
constexpr std::size_t CompressionField = 30;
constexpr std::size_t FileHeaderBytes = 14;
constexpr std::size_t StandardInfoHeaderBytes = 40;
constexpr std::size_t LargestInfoHeaderBytes = 124;  // the version 5 header
constexpr std::size_t ColourTableEntries = 16;
constexpr std::size_t ColourTableBytes = ColourTableEntries * 4;
constexpr std::uint32_t Uncompressed = 0;
constexpr std::int64_t LargestSide = 0xFFFF;

// Name and extension together, terminator included.
constexpr std::size_t MaxPathBytes = 84;
// The pixel rows are read through a buffer of about this size, whole rows at a time.
constexpr std::size_t ReadBufferBytes = 64 * 1024;

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint16_t littleEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Closes the file on every way out.
class OpenFile {
public:
    explicit OpenFile(int handle) : handle_(handle) {}
    ~OpenFile() {
        if (handle_ >= 0) pc::dosClose(handle_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int handle() const { return handle_; }
    bool isOpen() const { return handle_ >= 0; }

private:
    int handle_;
};

// A far block released unless it is handed on.
class FarBlock {
public:
    explicit FarBlock(std::size_t bytes) : block_(static_cast<std::uint8_t*>(pc::farAlloc(bytes))) {}
    ~FarBlock() { pc::farFree(block_); }
    FarBlock(const FarBlock&) = delete;
    FarBlock& operator=(const FarBlock&) = delete;
    std::uint8_t* get() const { return block_; }
    std::uint8_t* release() { return std::exchange(block_, nullptr); }

private:
    std::uint8_t* block_;
};

// What the headers say, checked against the file.
struct PictureLayout {
    std::uint16_t width8 = 0;
    std::uint16_t lines = 0;  // the rows that the file holds, at most the header's height
    std::uint16_t bitCount = 0;
    std::size_t rowBytes = 0;
    std::size_t rowStride = 0;  // with the padding to a multiple of 4 bytes
    std::uint32_t pixelDataOffset = 0;
    std::uint32_t colourTableOffset = 0;
};

bool describePicture(const std::uint8_t* header, long fileLength, PictureLayout& layout) {
    const std::uint16_t bitCount = littleEndian16(header + BitCountField);
    const auto width = static_cast<std::int32_t>(littleEndian32(header + WidthField));
    const auto height = static_cast<std::int32_t>(littleEndian32(header + HeightField));
    if (bitCount == 0 || bitCount > 4) return false;
    if (littleEndian32(header + CompressionField) != Uncompressed) return false;
    // A negative height is a top-down picture; the rows would come upside down.
    if (width <= 0 || height <= 0 || width > LargestSide || height > LargestSide) return false;

    layout.bitCount = bitCount;
    layout.width8 = static_cast<std::uint16_t>((static_cast<std::int64_t>(width) + 7) / 8);
    layout.rowBytes = static_cast<std::size_t>(layout.width8) * bitCount;
    layout.rowStride = (layout.rowBytes + 3) / 4 * 4;
    layout.pixelDataOffset = littleEndian32(header + PixelDataOffsetField);
    if (fileLength < 0 || layout.pixelDataOffset > static_cast<std::uint64_t>(fileLength)) return false;

    // Rows whose pixels are all in the file; the padding of the last one may be missing.
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(fileLength) - layout.pixelDataOffset;
    if (pixelBytes < layout.rowBytes) return false;
    const std::uint64_t rowsHeld = (pixelBytes - layout.rowBytes) / layout.rowStride + 1;
    layout.lines = static_cast<std::uint16_t>(std::min<std::uint64_t>(rowsHeld, height));

    // Headers of later versions are longer, and their colour table follows them.
    const std::uint32_t infoBytes = littleEndian32(header + InfoHeaderSizeField);
    const bool laterVersion = infoBytes > StandardInfoHeaderBytes && infoBytes <= LargestInfoHeaderBytes;
    layout.colourTableOffset =
        static_cast<std::uint32_t>(FileHeaderBytes + (laterVersion ? infoBytes : StandardInfoHeaderBytes));
    return true;
}

// Reads the rows bottom row first into the block, top line first. A row that cannot be
// read (the file shrank, a read error) stays paper.
BitmapFailure readRows(int handle, const PictureLayout& layout, std::uint8_t* block) {
    if (pc::dosSeek(handle, static_cast<long>(layout.pixelDataOffset), pc::SeekOrigin::Start) < 0) {
        return BitmapFailure::CannotRead;
    }
    const std::size_t rowsPerRead = std::max<std::size_t>(1, ReadBufferBytes / layout.rowStride);
    FarBlock buffer(rowsPerRead * layout.rowStride);
    if (!buffer.get()) return BitmapFailure::OutOfMemory;

    for (std::size_t first = 0; first < layout.lines; first += rowsPerRead) {
        const std::size_t rows = std::min<std::size_t>(rowsPerRead, layout.lines - first);
        const long got = pc::dosRead(handle, buffer.get(), rows * layout.rowStride);
        const std::size_t bytes = got > 0 ? static_cast<std::size_t>(got) : 0;
        for (std::size_t row = 0; row < rows; ++row) {
            std::uint8_t* line = block + (layout.lines - 1 - (first + row)) * layout.rowBytes;
            const std::size_t start = row * layout.rowStride;
            const std::size_t present = bytes > start ? std::min(bytes - start, layout.rowBytes) : 0;
            std::memcpy(line, buffer.get() + start, present);
            std::memset(line + present, 0, layout.rowBytes - present);
        }
    }
    return BitmapFailure::None;
}

// The colours of a picture of more than 1 bit per pixel: its colour table as DAC triples.
void readColourTable(int handle, const std::uint8_t* header, const PictureLayout& layout,
                     ColourScheme& colours) {
    std::uint8_t table[ColourTableBytes] = {};
    if (layout.colourTableOffset + ColourTableBytes <= HeaderBytes) {
        std::memcpy(table, header + layout.colourTableOffset, ColourTableBytes);
    } else if (pc::dosSeek(handle, static_cast<long>(layout.colourTableOffset), pc::SeekOrigin::Start) >= 0) {
        pc::dosRead(handle, table, ColourTableBytes);
    }
    colours.mode = 1;
    std::uint8_t* palette = colours.palette();
    for (std::size_t colour = 0; colour < ColourTableEntries; ++colour) {
        const std::uint8_t* entry = table + colour * 4;  // blue, green, red, reserved
        palette[colour * 3 + 0] = entry[2] / 4;
        palette[colour * 3 + 1] = entry[1] / 4;
        palette[colour * 3 + 2] = entry[0] / 4;
    }
}

// A 1-bit picture's print is the darker of the two colours of its table. Most programs
// list black first, making a clear bit print; the program's own pictures list white
// first. Two entries of the same brightness (an empty table among them) say nothing,
// and a set bit stays print.
bool clearBitIsPrint(int handle, const std::uint8_t* header, const PictureLayout& layout) {
    std::uint8_t table[8] = {};
    if (layout.colourTableOffset + sizeof table <= HeaderBytes) {
        std::memcpy(table, header + layout.colourTableOffset, sizeof table);
    } else if (pc::dosSeek(handle, static_cast<long>(layout.colourTableOffset), pc::SeekOrigin::Start) < 0 ||
               pc::dosRead(handle, table, sizeof table) != static_cast<long>(sizeof table)) {
        return false;
    }
    // Brightness as the eye weighs blue, green and red, in whole numbers.
    const auto brightness = [](const std::uint8_t* entry) {
        return 114 * entry[0] + 587 * entry[1] + 299 * entry[2];
    };
    return brightness(table) < brightness(table + 4);
}

// Makes set bits print in a block whose clear bits were; the bits past the picture's
// width at the end of each row stay clear.
void invertBits(std::uint8_t* block, const PictureLayout& layout, std::uint32_t width) {
    const std::uint8_t lastMask =
        width % 8 == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    for (std::size_t line = 0; line < layout.lines; ++line) {
        std::uint8_t* row = block + line * layout.rowBytes;
        for (std::size_t x = 0; x < layout.rowBytes; ++x) row[x] = static_cast<std::uint8_t>(~row[x]);
        row[layout.rowBytes - 1] &= lastMask;
    }
}

}  // namespace

BitmapFileSource::BitmapFileSource() { valid = true; }

std::uint16_t BitmapFileSource::resolution() { return FileResolution; }
std::uint16_t BitmapFileSource::lineCount() { return fileHeight; }
std::uint16_t BitmapFileSource::lineWidth() { return fileWidth8; }

PageView* BitmapFileSource::acquire(DocumentTemplate documentTemplate) {
    char* chosen = chooseFile(saveDirectory(), "*.BMP");
    if (!chosen) {
        failure = BitmapFailure::NotChosen;
        failedFile[0] = '\0';
        return nullptr;
    }
    PageView* page = loadBitmap(chosen, documentTemplate);
    delete[] chosen;
    return page;
}

PageView* BitmapFileSource::loadBitmap(const char* name, DocumentTemplate documentTemplate) {
    static constexpr char Extension[] = ".BMP";
    const std::size_t nameLength = std::strlen(name);
    failure = BitmapFailure::CannotOpen;
    // The name as far as it fits, so that a message can show which file it was.
    std::snprintf(failedFile, sizeof failedFile, "%s%s", name, Extension);
    if (nameLength + sizeof(Extension) > MaxPathBytes) return nullptr;
    char path[MaxPathBytes];
    std::memcpy(path, name, nameLength);
    std::memcpy(path + nameLength, Extension, sizeof(Extension));
    return loadBitmapFile(path, documentTemplate);
}

PageView* BitmapFileSource::loadBitmapFile(const char* path, DocumentTemplate documentTemplate) {
    failure = BitmapFailure::CannotOpen;
    std::snprintf(failedFile, sizeof failedFile, "%s", path);
    const OpenFile file(pc::dosOpen(path, pc::OpenAccess::Read, pc::Translation::Binary));
    if (!file.isOpen()) return nullptr;
    failure = BitmapFailure::CannotRead;
    std::uint8_t header[HeaderBytes];
    if (pc::dosRead(file.handle(), header, HeaderBytes) != static_cast<long>(HeaderBytes)) return nullptr;

    PictureLayout layout;
    if (!describePicture(header, pc::dosFileLength(file.handle()), layout)) return nullptr;
    fileWidth8 = layout.width8;
    fileHeight = layout.lines;
    fileBitCount = layout.bitCount;

    FarBlock block(layout.rowBytes * layout.lines);
    if (!block.get()) {
        failure = BitmapFailure::OutOfMemory;
        return nullptr;
    }
    failure = readRows(file.handle(), layout, block.get());
    if (failure != BitmapFailure::None) return nullptr;

    ColourScheme colours;
    const bool ownColours = layout.bitCount > 1;
    if (ownColours) readColourTable(file.handle(), header, layout, colours);
    if (!ownColours && clearBitIsPrint(file.handle(), header, layout)) {
        invertBits(block.get(), layout, littleEndian32(header + WidthField));
    }

    auto* page = new (std::nothrow) AcquiredPageView(block.get(), layout.width8, layout.lines,
                                                     resolution(), layout.bitCount, documentTemplate);
    // The page owns the block from its construction on, whether it succeeded or not.
    if (page) block.release();
    if (constructionFailed(page)) {
        failure = BitmapFailure::Reported;
        return nullptr;
    }
    failure = BitmapFailure::None;
    failedFile[0] = '\0';

    // A black-and-white picture is shown in the user's colours, its print as its table says.
    if (ownColours) {
        page->colours = colours;
    } else if (AppGlobals.settings) {
        page->colours = AppGlobals.settings->colourSchemes[0];
    }
    return page;
}

void reportBitmapFailure(const BitmapFileSource& source) {
    switch (source.failure) {
        case BitmapFailure::CannotOpen:
            reportError("Nelze otevřít soubor %s."_kam, fileNameOf(source.failedFile));
            break;
        case BitmapFailure::CannotRead:
            reportError("Soubor %s nelze přečíst, je poškozený nebo neznámého druhu."_kam,
                        fileNameOf(source.failedFile));
            break;
        case BitmapFailure::OutOfMemory:
            reportError("%s", outOfMemoryText);
            break;
        case BitmapFailure::None:
        case BitmapFailure::NotChosen:
        case BitmapFailure::Reported:
            break;
    }
}

}  // namespace kavin
