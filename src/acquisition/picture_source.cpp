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

// A far block, released when it goes.
struct FarFree {
    void operator()(std::uint8_t* block) const { pc::farFree(block); }
};
using FarBlock = std::unique_ptr<std::uint8_t[], FarFree>;

FarBlock farBlock(std::size_t bytes) {
    return FarBlock(static_cast<std::uint8_t*>(pc::farAlloc(bytes)));
}


bool isBitmapPath(const char* path) {
    const char* stop = std::strrchr(fileNameOf(path), '.');
    return stop && std::strlen(stop) == 4 && kamUpper(static_cast<unsigned char>(stop[1])) == 'B' &&
           kamUpper(static_cast<unsigned char>(stop[2])) == 'M' &&
           kamUpper(static_cast<unsigned char>(stop[3])) == 'P';
}

// Reports an error whose text names the file between two pieces.
void reportAboutFile(const char* before, const char* path, const char* after) {
    reportError("%s%s%s", before, fileNameOf(path), after);
}

void reportUnreadable(const char* path) {
    reportError("Soubor %s nelze přečíst, je poškozený nebo neznámého druhu."_kam, fileNameOf(path));
}

// Reads the whole file into a far block; reports why when it cannot.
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
        return output->menu(items.data(), 1);
    }
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "%s%d%s", "Zadejte číslo stránky (1 až "_kam, count, ")");
    const std::unique_ptr<char[]> answer(output->inputText(prompt, PageNumberDigits, nullptr));
    if (!answer || answer[0] == '\0') return 0;
    char* end = nullptr;
    const long page = std::strtol(answer.get(), &end, 10);
    if (*end != '\0' || page < 1 || page > count) {
        reportError("%s%s%s%s.", "Soubor "_kam, fileNameOf(path), " nemá stránku "_kam,
                    answer.get());
        return 0;
    }
    return static_cast<int>(page);
}

bool wantsGrey(const DocumentTemplate& documentTemplate) {
    const char* scanner = documentTemplate.scannerName;
    if (!scanner && AppGlobals.settings) scanner = AppGlobals.settings->scannerName;
    return scanner && std::strcmp(scanner, GreyScannerName) == 0;
}

// Reports a decoding that gave no picture.
void reportOutcome(picture::Outcome outcome, const char* path) {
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

}  // namespace

PictureFileSource::PictureFileSource() { valid = true; }

std::uint16_t PictureFileSource::resolution() { return PageResolution; }
std::uint16_t PictureFileSource::lineCount() { return lastLines_; }
std::uint16_t PictureFileSource::lineWidth() { return lastWidth8_; }

PageView* PictureFileSource::acquire(DocumentTemplate documentTemplate) {
    const std::unique_ptr<char[]> chosen(chooseFileOfKinds(saveDirectory(), PictureFileExtensions));
    if (!chosen) return nullptr;
    if (!isBitmapPath(chosen.get())) return loadPicture(chosen.get(), documentTemplate);

    // Windows bitmaps keep their own reader, which takes the name without extension.
    std::string name(chosen.get());
    name.resize(name.size() - 4);
    BitmapFileSource bitmaps;
    PageView* page = bitmaps.loadBitmap(name.c_str(), documentTemplate);
    if (!page) {
        reportBitmapFailure(bitmaps);
        return nullptr;
    }
    lastWidth8_ = bitmaps.fileWidth8;
    lastLines_ = bitmaps.fileHeight;
    return page;
}

PageView* PictureFileSource::loadPicture(const char* path, DocumentTemplate documentTemplate,
                                         int page) {
    FarBlock bytes;
    std::size_t size = 0;
    if (!readWholeFile(path, bytes, size)) return nullptr;

    picture::Picture decoded;
    {
        picture::PictureFile file(bytes.get(), size);
        const picture::Outcome opened = file.open();
        if (opened != picture::Outcome::Done) {
            reportOutcome(opened, path);
            return nullptr;
        }
        if (page == 0) page = file.pageCount() > 1 ? choosePage(path, file.pageCount()) : 1;
        if (page < 1) return nullptr;
        if (page > file.pageCount()) {
            reportError("%s%s%s%d.", "Soubor "_kam, fileNameOf(path), " nemá stránku "_kam, page);
            return nullptr;
        }
        picture::Placement placement;
        placement.dotsPerCm = PageResolution;
        placement.byteLimit = pc::farFreeBytes();
        const picture::Outcome outcome = file.decode(page - 1, placement, decoded);
        if (outcome != picture::Outcome::Done) {
            reportOutcome(outcome, path);
            return nullptr;
        }
    }
    // The picture keeps what it needs of the file; the page's block comes after both.
    bytes.reset();

    const bool grey = wantsGrey(documentTemplate);
    const std::uint16_t bitsPerPixel = grey ? 4 : 1;
    const auto width8 = static_cast<std::uint16_t>((decoded.width + 7) / 8);
    const auto lines = static_cast<std::uint16_t>(decoded.height);
    const std::size_t rowBytes = static_cast<std::size_t>(width8) * bitsPerPixel;
    FarBlock block = farBlock(rowBytes * lines);
    if (!block.get()) {
        reportError("%s", outOfMemoryText);
        return nullptr;
    }
    if (grey) {
        picture::writeGreyLevels(decoded, block.get(), rowBytes);
    } else {
        picture::writeBlackAndWhite(decoded, PageResolution, block.get(), rowBytes);
    }
    decoded = picture::Picture{};
    lastWidth8_ = width8;
    lastLines_ = lines;

    auto* result = new (std::nothrow) AcquiredPageView(block.get(), width8, lines, PageResolution,
                                                       bitsPerPixel, documentTemplate);
    // The page owns the block from its construction on, whether it succeeded or not.
    if (result) block.release();
    if (constructionFailed(result)) return nullptr;
    // The page is shown in the user's colours, grey levels on the ramp between them.
    if (AppGlobals.settings) result->colours = AppGlobals.settings->colourSchemes[0];
    return result;
}

}  // namespace kavin
