// Opening pictures and PDF documents as pages.
//
// The file is read whole through the DOS services into far memory and decoded from
// there; the decoding may hold no more than the far memory still free, which it works
// out from the file's header before it decodes anything. The decoded picture, scaled to
// the page's resolution, is written into the page's block as 1 bit a pixel, or as 16
// greys for a template of the greyscale scanner, and the block becomes an
// AcquiredPageView, which cuts and lays it out as it does a scan.
#include "acquisition/picture_source.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "acquisition/document_pages.h"
#include "app/czech_text.h"
#include "app/file_selection.h"
#include "codepage/kamenicky.h"
#include "document/acquired_page.h"
#include "pc/dos.h"
#include "pc/memory_calls.h"
#include "picture/picture_file.h"
#include "picture/threshold.h"
#include "ui/user_interface.h"

namespace kavin {

const char* const PictureFileExtensions[] = {"BMP", "PNG", "JPG", "JPEG", "TIF", "TIFF",
                                             "PNM", "PBM", "PGM", "PPM",  "PDF", nullptr};

namespace {

// The scanner setting of the greyscale model: a template made for it asks for grey.
constexpr char GreyScannerName[] = "GS4500G";
constexpr std::size_t ReadChunkBytes = 1 << 20;
constexpr std::uint16_t PageNumberDigits = 5;

// Enough of a file's start to tell its kind.
constexpr std::size_t SignatureBytes = 1024;
// The sizes of the information headers that Windows bitmaps have had.
constexpr std::uint32_t BitmapHeaderSizes[] = {12, 40, 52, 56, 64, 108, 124};

bool hasExtension(const char* path, const char* extension) {
    const char* stop = std::strrchr(fileNameOf(path), '.');
    if (!stop || std::strlen(stop + 1) != std::strlen(extension)) return false;
    for (std::size_t i = 0; extension[i] != '\0'; ++i) {
        if (kamUpper(static_cast<unsigned char>(stop[1 + i])) != static_cast<unsigned char>(extension[i])) {
            return false;
        }
    }
    return true;
}

// The first bytes of the file, as many as it has up to `count`; empty when it cannot be read.
std::vector<std::uint8_t> fileStart(const char* path, std::size_t count) {
    const int handle = pc::dosOpen(path, pc::OpenAccess::Read, pc::Translation::Binary);
    if (handle < 0) return {};
    std::vector<std::uint8_t> bytes(count);
    const long got = pc::dosRead(handle, bytes.data(), count);
    pc::dosClose(handle);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// "BM" and an information header of a size that bitmaps have: no text begins so, since
// the size's high bytes are zeros.
bool startsLikeBitmap(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 18 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const std::uint32_t headerSize = bytes[14] | bytes[15] << 8 | bytes[16] << 16 |
                                     static_cast<std::uint32_t>(bytes[17]) << 24;
    return std::find(std::begin(BitmapHeaderSizes), std::end(BitmapHeaderSizes), headerSize) !=
           std::end(BitmapHeaderSizes);
}

bool isBitmapPath(const char* path) {
    return hasExtension(path, "BMP") || startsLikeBitmap(fileStart(path, SignatureBytes));
}

// Reports an error whose text names the file between two pieces.
void reportAboutFile(const char* before, const char* path, const char* after) {
    reportError("%s%s%s", before, fileNameOf(path), after);
}

void reportUnreadable(const char* path) {
    reportError("Soubor %s nelze přečíst, je poškozený nebo neznámého druhu."_kam, fileNameOf(path));
}

}  // namespace

void FarFree::operator()(std::uint8_t* block) const { pc::farFree(block); }

FarBlock farBlock(std::size_t bytes) {
    return FarBlock(static_cast<std::uint8_t*>(pc::farAlloc(bytes)));
}

bool readWholeFile(const char* path, FarBlock& bytes, std::size_t& size) {
    const int handle = pc::dosOpen(path, pc::OpenAccess::Read, pc::Translation::Binary);
    if (handle < 0) {
        reportAboutFile("Nelze otevřít soubor "_kam, path, ".");
        return false;
    }
    const long length = pc::dosFileLength(handle);
    if (length <= 0) {
        pc::dosClose(handle);
        reportUnreadable(path);
        return false;
    }
    size = static_cast<std::size_t>(length);
    bytes = farBlock(size);
    if (!bytes.get()) {
        pc::dosClose(handle);
        reportError("%s", outOfMemoryText);
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const long got =
            pc::dosRead(handle, bytes.get() + done, std::min(ReadChunkBytes, size - done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    pc::dosClose(handle);
    if (done < size) {
        reportUnreadable(path);
        return false;
    }
    return true;
}

namespace {

// The page of a document of `count` pages that the user wants, from 1; 0 when the user
// cancelled or gave no such page.
int choosePage(const char* path, int count) {
    UserInterface* output = AppGlobals.output;
    if (!output) return 0;
    if (count <= PictureFileSource::MostPagesListed) {
        std::vector<std::string> numbers;
        std::vector<const char*> items;
        for (int page = 1; page <= count; ++page) numbers.push_back(std::to_string(page));
        for (const std::string& number : numbers) items.push_back(number.c_str());
        items.push_back(nullptr);
        const std::string title = "Strana dokumentu "_kam + std::string(fileNameOf(path));
        return output->titledMenu(title.c_str(), items.data(), 1);
    }
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "%s%d%s", "Zadejte číslo stránky (1 až "_kam, count, ")");
    const std::unique_ptr<char[]> answer(output->inputText(prompt, PageNumberDigits, nullptr));
    if (!answer) return 0;
    // Enter alone opens the document at its beginning, as the menu of fewer pages does.
    if (answer[0] == '\0') return 1;
    char* end = nullptr;
    const long page = std::strtol(answer.get(), &end, 10);
    if (*end != '\0' || page < 1 || page > count) {
        reportError("%s%s%s%s.", "Soubor "_kam, fileNameOf(path), " nemá stránku "_kam,
                    answer.get());
        return 0;
    }
    return static_cast<int>(page);
}

}  // namespace

bool wantsGrey(const DocumentTemplate& documentTemplate) {
    const char* scanner = documentTemplate.scannerName;
    if (!scanner && AppGlobals.settings) scanner = AppGlobals.settings->scannerName;
    return scanner && std::strcmp(scanner, GreyScannerName) == 0;
}

FileContent fileContent(const char* path) {
    const std::vector<std::uint8_t> bytes = fileStart(path, SignatureBytes);
    if (startsLikeBitmap(bytes) || picture::kindOf(bytes.data(), bytes.size()) != picture::Kind::Unknown) {
        return FileContent::Picture;
    }
    // A file of a picture's name that holds no picture (or cannot be read) is a damaged
    // picture, and told as one, not read aloud.
    for (const char* const* extension = PictureFileExtensions; *extension; ++extension) {
        if (hasExtension(path, *extension)) return FileContent::Picture;
    }
    return FileContent::Text;
}

void reportPictureOutcome(picture::Outcome outcome, const char* path) {
    switch (outcome) {
        case picture::Outcome::Done: break;
        case picture::Outcome::Locked:
            reportAboutFile("Soubor "_kam, path, " je chráněn heslem."_kam);
            break;
        case picture::Outcome::TooLarge:
            reportAboutFile("Obrázek v souboru "_kam, path,
                            " je příliš velký, není pro něj dostatek paměti."_kam);
            break;
        case picture::Outcome::Damaged: reportUnreadable(path); break;
    }
}

PictureFileSource::PictureFileSource() { valid = true; }

std::uint16_t PictureFileSource::resolution() { return PageResolution; }
std::uint16_t PictureFileSource::lineCount() { return lastLines_; }
std::uint16_t PictureFileSource::lineWidth() { return lastWidth8_; }

PageView* PictureFileSource::acquire(DocumentTemplate documentTemplate) {
    const std::unique_ptr<char[]> chosen(browseForFile(PictureFileExtensions));
    if (!chosen) return nullptr;
    std::unique_ptr<DocumentPages> ignored;
    return openFile(chosen.get(), documentTemplate, PageChoice::Ask, ignored);
}

PageView* PictureFileSource::openFile(const char* path, DocumentTemplate documentTemplate,
                                      PageChoice choice, std::unique_ptr<DocumentPages>& pages) {
    pages.reset();
    if (isBitmapPath(path)) {
        // Windows bitmaps keep their own reader.
        BitmapFileSource bitmaps;
        PageView* page = bitmaps.loadBitmapFile(path, documentTemplate);
        if (!page) {
            reportBitmapFailure(bitmaps);
            return nullptr;
        }
        lastWidth8_ = bitmaps.fileWidth8;
        lastLines_ = bitmaps.fileHeight;
        return page;
    }
    std::unique_ptr<DocumentPages> opened = DocumentPages::open(path, documentTemplate);
    if (!opened) return nullptr;
    int first = 1;
    if (opened->pageCount() > 1 && choice == PageChoice::Ask) {
        first = choosePage(path, opened->pageCount());
        if (first < 1) return nullptr;
    }
    PageView* page = opened->showPage(first - 1);
    if (!page) return nullptr;
    lastWidth8_ = page->width8;
    lastLines_ = page->height;
    // A file of one picture is one page and needs nothing kept.
    if (opened->pageCount() > 1) pages = std::move(opened);
    return page;
}

PageView* PictureFileSource::loadPicture(const char* path, DocumentTemplate documentTemplate,
                                         int page) {
    std::unique_ptr<DocumentPages> opened = DocumentPages::open(path, documentTemplate);
    if (!opened) return nullptr;
    if (page == 0) page = opened->pageCount() > 1 ? choosePage(path, opened->pageCount()) : 1;
    if (page < 1) return nullptr;
    if (page > opened->pageCount()) {
        reportError("%s%s%s%d.", "Soubor "_kam, fileNameOf(path), " nemá stránku "_kam, page);
        return nullptr;
    }
    PageView* result = opened->showPage(page - 1);
    if (result) {
        lastWidth8_ = result->width8;
        lastLines_ = result->height;
    }
    return result;
}

picture::Outcome preparePage(picture::PictureFile& file, int page, bool grey,
                             std::size_t byteLimit, PreparedPage& result) {
    picture::Picture decoded;
    picture::Placement placement;
    placement.dotsPerCm = PictureFileSource::PageResolution;
    placement.byteLimit = byteLimit;
    const picture::Outcome outcome = file.decode(page, placement, decoded);
    if (outcome != picture::Outcome::Done) return outcome;
    return preparePicture(decoded, grey, byteLimit, result);
}

picture::Outcome preparePicture(const picture::Picture& decoded, bool grey, std::size_t byteLimit,
                                PreparedPage& result) {
    if (decoded.width <= 0 || decoded.height <= 0 || decoded.width > picture::LargestSide ||
        decoded.height > picture::LargestSide) {
        return picture::Outcome::Damaged;
    }
    const std::uint16_t bitsPerPixel = grey ? 4 : 1;
    const auto width8 = static_cast<std::uint16_t>((decoded.width + 7) / 8);
    const auto lines = static_cast<std::uint16_t>(decoded.height);
    const std::size_t rowBytes = static_cast<std::size_t>(width8) * bitsPerPixel;
    if (rowBytes * lines > byteLimit) return picture::Outcome::TooLarge;
    try {
        result.pixels.assign(rowBytes * lines, 0);
    } catch (const std::bad_alloc&) {
        return picture::Outcome::TooLarge;
    }
    if (grey) {
        picture::writeGreyLevels(decoded, result.pixels.data(), rowBytes);
    } else {
        picture::writeBlackAndWhite(decoded, PictureFileSource::PageResolution,
                                    result.pixels.data(), rowBytes);
    }
    result.width8 = width8;
    result.lines = lines;
    result.bitsPerPixel = bitsPerPixel;
    return picture::Outcome::Done;
}

AcquiredPageView* layOutPage(const PreparedPage& prepared, const DocumentTemplate& documentTemplate,
                             AcquiredPageView::Notices notices) {
    const bool told = notices == AcquiredPageView::Notices::Shown;
    FarBlock block = farBlock(prepared.pixels.size());
    if (!block.get()) {
        if (told) reportError("%s", outOfMemoryText);
        return nullptr;
    }
    std::memcpy(block.get(), prepared.pixels.data(), prepared.pixels.size());
    auto* result = new (std::nothrow)
        AcquiredPageView(block.get(), prepared.width8, prepared.lines,
                         PictureFileSource::PageResolution, prepared.bitsPerPixel,
                         documentTemplate, notices);
    // The page owns the block from its construction on, whether it succeeded or not.
    if (result) block.release();
    if (!told && (!result || !result->valid)) {
        delete result;
        return nullptr;
    }
    if (constructionFailed(result)) return nullptr;
    // The page is shown in the user's colours, grey levels on the ramp between them.
    if (AppGlobals.settings) result->colours = AppGlobals.settings->colourSchemes[0];
    return result;
}

}  // namespace kavin
