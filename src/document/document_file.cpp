// The .KVD document file: writing a page out and reading one back.
//
// The header is assembled and taken apart byte by byte at fixed offsets, little-endian,
// so that the files do not depend on how the compiler lays out a structure. The colour
// scheme is the one exception: it is a packed 50-byte record whose reals are IEEE single
// precision, and it travels as it lies in memory on this little-endian machine.
//
// A document file may come from anywhere, so a header is believed only as far as it is
// consistent with itself and with the file's length; memory for the image is taken only
// once the file is known to hold it. A save never destroys the document it replaces: the
// new file is written under a fresh temporary name in the same directory, committed to
// the disk, and then renamed over the old one. Other files beside a document (its text)
// are written the same way, after it; the old one goes just before the new document
// takes its place.
#include "document/document_file.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "app/report.h"
#include "app/temporary_files.h"
#include "codepage/kamenicky.h"
#include "pc/dos.h"
#include "pc/memory_calls.h"

namespace kavin {

static_assert(std::endian::native == std::endian::little,
              "the colour scheme is stored as it lies in memory");

namespace {

constexpr char Magic[] = "KVDM:";
constexpr std::size_t MagicSize = 5;
constexpr std::size_t DescriptionOffset = 5;
constexpr std::size_t DescriptionSize = 30;
constexpr std::size_t PaddingOffset = 35;       // always 0
constexpr std::size_t EndOfTextOffset = 36;     // Ctrl-Z, which ends a TYPE of the file
constexpr std::uint8_t EndOfText = 0x1A;
constexpr std::size_t VersionOffset = 37;
constexpr std::uint16_t Version = 0x00FF;
constexpr std::size_t Width8Offset = 39;
constexpr std::size_t HeightOffset = 41;
constexpr std::size_t BitsPerPixelOffset = 43;
constexpr std::size_t ZoomOffset = 45;
constexpr std::size_t ColoursOffset = 47;
constexpr std::size_t TextLeftOffset = 97;
constexpr std::size_t TextTopOffset = 99;
constexpr std::size_t TextRightOffset = 101;
constexpr std::size_t TextBottomOffset = 103;
constexpr std::size_t LineHeightOffset = 105;
static_assert(ColoursOffset + sizeof(ColourScheme) == TextLeftOffset);
static_assert(LineHeightOffset + 2 == DocumentHeaderSize);

using Header = std::uint8_t[DocumentHeaderSize];

void putWord(Header& header, std::size_t offset, std::uint16_t value) {
    header[offset] = static_cast<std::uint8_t>(value & 0xFF);
    header[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t getWord(const Header& header, std::size_t offset) {
    return static_cast<std::uint16_t>(header[offset] | header[offset + 1] << 8);
}

std::uint64_t imageBytes(std::uint16_t width8, std::uint16_t height, std::uint16_t bitsPerPixel) {
    return static_cast<std::uint64_t>(width8) * height * bitsPerPixel;
}

void fillHeader(Header& header, const PageView& page, const char* description) {
    std::memset(header, 0, sizeof header);
    std::memcpy(header, Magic, MagicSize);
    // As many bytes of the description as fit, zeros after its end; a long one fills the
    // field and has no terminator.
    for (std::size_t i = 0; i < DescriptionSize && description[i] != '\0'; ++i) {
        header[DescriptionOffset + i] = static_cast<std::uint8_t>(description[i]);
    }
    header[PaddingOffset] = 0;
    header[EndOfTextOffset] = EndOfText;
    putWord(header, VersionOffset, Version);
    putWord(header, Width8Offset, page.width8);
    putWord(header, HeightOffset, page.height);
    putWord(header, BitsPerPixelOffset, page.bitsPerPixel);
    putWord(header, ZoomOffset, page.zoom);
    std::memcpy(header + ColoursOffset, &page.colours, sizeof(ColourScheme));
    putWord(header, TextLeftOffset, page.textLeft);
    putWord(header, TextTopOffset, page.textTop);
    putWord(header, TextRightOffset, page.textRight);
    putWord(header, TextBottomOffset, page.textBottom);
    putWord(header, LineHeightOffset, page.lineHeight);
}

// Whether the header describes a page that this program could have written: a depth it
// draws, a zoom it offers and an image that is not empty.
bool plausible(const Header& header) {
    const std::uint16_t bitsPerPixel = getWord(header, BitsPerPixelOffset);
    const std::uint16_t zoom = getWord(header, ZoomOffset);
    return (bitsPerPixel == 1 || bitsPerPixel == 4) && zoom >= 1 && zoom <= MaxZoom &&
           getWord(header, Width8Offset) != 0 && getWord(header, HeightOffset) != 0;
}

// A file that exists and must not be written is not replaced either.
bool readOnlyFile(const char* name) {
    pc::FindData found;
    if (!pc::dosFindFirst(name, 0, found)) return false;
    const bool readOnly = (found.attributes & pc::attribute::ReadOnly) != 0;
    pc::dosFindClose(found);
    return readOnly;
}

bool writeAll(int handle, const void* bytes, std::uint64_t count) {
    return pc::dosWrite(handle, bytes, static_cast<std::size_t>(count)) ==
           static_cast<long>(count);
}

struct Piece {
    const void* bytes;
    std::uint64_t count;
};

// Takes away the file `name` made from a document that is being replaced; true when it
// is gone or never was there. A read-only one stays, as a read-only document does.
bool removeCompanion(const char* name) {
    pc::FindData found;
    if (!pc::dosFindFirst(name, 0, found)) return true;
    pc::dosFindClose(found);
    return (found.attributes & pc::attribute::ReadOnly) == 0 && pc::dosDelete(name);
}

// Writes the pieces one after the other as the file `name`, safely: see writeFileSafely.
// The companion, when there is one, goes just before the new file takes its place.
bool writeReplacing(const std::string& name, std::initializer_list<Piece> pieces,
                    const char* companion = nullptr) {
    std::string temporary;
    const int handle =
        readOnlyFile(name.c_str())
            ? -1
            : createReplacement(name, ReplacementName::Document, pc::Translation::Binary, temporary);
    if (handle < 0) {
        reportError("Chyba při otevírání souboru %s."_kam, name.c_str());
        return false;
    }

    // Everything must be on the disk before the new file may stand for the old one.
    bool written = true;
    for (const Piece& piece : pieces)
        written = written && writeAll(handle, piece.bytes, piece.count);
    written = written && pc::dosCommit(handle);
    const bool closed = pc::dosClose(handle);
    if (!written || !closed) {
        pc::dosDelete(temporary.c_str());
        reportError("Chyba při psaní do souboru %s. Není disk zaplněn?"_kam, name.c_str());
        return false;
    }
    // Between these two steps a killed program leaves the old document without its
    // companion, never the new one beside the old companion.
    if (companion != nullptr && !removeCompanion(companion)) {
        pc::dosDelete(temporary.c_str());
        reportError("Chyba při otevírání souboru %s."_kam, companion);
        return false;
    }
    // The rename fails only where creating the document itself would have failed: a
    // directory or a device under its name.
    if (!pc::dosRename(temporary.c_str(), name.c_str())) {
        pc::dosDelete(temporary.c_str());
        reportError("Chyba při otevírání souboru %s."_kam, name.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool saveDocument(const PageView* page, const char* path, const char* description,
                  const char* companion) {
    if (page == nullptr) return false;
    Header header;
    fillHeader(header, *page, description != nullptr ? description : "");
    const std::uint64_t bytes = imageBytes(page->width8, page->height, page->bitsPerPixel);
    return writeReplacing(std::string(path) + ".KVD",
                          {{header, sizeof header}, {page->pixels, bytes}}, companion);
}

bool writeFileSafely(const char* name, const void* bytes, std::size_t count) {
    return writeReplacing(name, {{bytes, count}});
}

PageView* loadDocument(const char* path) {
    const std::string name = std::string(path) + ".KVD";
    const int handle = pc::dosOpen(name.c_str(), pc::OpenAccess::Read, pc::Translation::Binary);
    if (handle < 0) {
        reportError("Chyba při otevírání souboru %s."_kam, name.c_str());
        return nullptr;
    }
    const auto refuse = [&](const char* format) -> PageView* {
        pc::dosClose(handle);
        reportError(format, name.c_str());
        return nullptr;
    };
    const char* const readFailed = "Chyba při čtení ze souboru %s."_kam;
    const char* const notOurs = "Soubor %s není vytvořen programem KAVIN."_kam;

    Header header;
    if (pc::dosRead(handle, header, sizeof header) != static_cast<long>(sizeof header)) {
        return refuse(readFailed);
    }
    if (std::memcmp(header, Magic, MagicSize) != 0) return refuse(notOurs);
    if (getWord(header, VersionOffset) != Version) {
        return refuse("Soubor %s byl vytvořen jinou verzí programu."_kam);
    }
    if (!plausible(header)) return refuse(notOurs);

    const std::uint16_t width8 = getWord(header, Width8Offset);
    const std::uint16_t height = getWord(header, HeightOffset);
    const std::uint16_t bitsPerPixel = getWord(header, BitsPerPixelOffset);
    const std::uint64_t bytes = imageBytes(width8, height, bitsPerPixel);
    // A file cut short reads as one; a file with more than the image after the header
    // does not hold what the header says.
    const long length = pc::dosFileLength(handle);
    if (length < 0 || static_cast<std::uint64_t>(length) < DocumentHeaderSize + bytes) {
        return refuse(readFailed);
    }
    if (static_cast<std::uint64_t>(length) > DocumentHeaderSize + bytes) return refuse(notOurs);

    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(static_cast<std::size_t>(bytes)));
    if (pixels == nullptr) {
        pc::dosClose(handle);
        reportError("%s", outOfMemoryText);
        return nullptr;
    }
    PageView* page = new (std::nothrow)
        PageView(pixels, width8, height, getWord(header, ZoomOffset), bitsPerPixel);
    if (page == nullptr) pc::farFree(pixels);  // a page that exists owns the block
    if (constructionFailed(page)) {
        pc::dosClose(handle);
        return nullptr;
    }

    std::memcpy(&page->colours, header + ColoursOffset, sizeof(ColourScheme));
    page->textLeft = getWord(header, TextLeftOffset);
    page->textTop = getWord(header, TextTopOffset);
    page->textRight = getWord(header, TextRightOffset);
    page->textBottom = getWord(header, TextBottomOffset);
    page->lineHeight = getWord(header, LineHeightOffset);

    if (pc::dosRead(handle, page->pixels, static_cast<std::size_t>(bytes)) !=
        static_cast<long>(bytes)) {
        delete page;
        return refuse(readFailed);
    }
    pc::dosClose(handle);
    return page;
}

}  // namespace kavin
