// Opening pictures and PDF documents as pages.
//
// The file is read whole through the DOS services into far memory and decoded from
// there; the decoding may hold no more than the far memory still free, which it works
// out from the file's header before it decodes anything. The picture is decoded as
// finely as the file holds it (a PDF page is drawn at the page's resolution) and scaled
// to the page's resolution; its slant is measured on its thresholded print, and a page
// that lies askew is turned level. It is written into the page's block as 1 bit a pixel
// or as 16 greys, and the block becomes an AcquiredPageView, which cuts and lays it out
// as it does a scan. The finely decoded picture (a PDF page: the document's bytes) goes
// with the page, for the recogniser to read at a resolution that suits its print.
#include "acquisition/picture_source.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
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
#include "picture/straighten.h"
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
// Text is read from pictures at up to 300 dots per inch, finer than a page's own pixels:
// at the resolution where their letters are about this many pixels high, which the
// recogniser's models suit well (its lines are brought to a height of their own, and
// finer pictures only take longer), but no coarser than 150 dots per inch. A PDF page,
// drawn anew, is read at 300, where the recogniser keeps every line of it. What the
// reading may hold beside the program's own memory.
constexpr double FinestReadingDotsPerCm = 300 / 2.54;
constexpr double CoarsestReadingDotsPerCm = 150 / 2.54;
constexpr double ReadingLetterPixels = 20;

constexpr std::size_t LargestReadingBytes = std::size_t{512} << 20;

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

namespace {

// Whether the page is to be shown in greys rather than as print: as the reader last
// chose, else as its template's scanner sees, else by what it holds.
bool showInGreys(const picture::Picture& shown, const PagePreparation& how) {
    if (how.shades != PictureShades::ByContent) return how.shades == PictureShades::Greys;
    return how.templateGrey || picture::mostlyTones(shown);
}

// A page's 1-bit block seen as a picture.
picture::Picture bitsPicture(const std::uint8_t* bits, int width, int height, std::uint16_t width8) {
    picture::Picture print;
    print.width = width;
    print.height = height;
    print.bitsPerPixel = 1;
    print.stride = width8;
    print.pixels = bits;
    return print;
}

// Measures the slant of the page's print in `bits` and, when it has one, turns `shown`
// level and thresholds it into `bits` again. The turn made, in degrees, or 0 (also when
// the turn would hold more than `byteLimit`).
double straighten(picture::Picture& shown, std::uint8_t* bits, std::uint16_t width8, std::size_t byteLimit) {
    const double skew = picture::skewOfPrint(bitsPicture(bits, shown.width, shown.height, width8));
    if (skew == 0) return 0;
    picture::Picture turned;
    if (picture::turnPicture(shown, skew, byteLimit, turned) != picture::Outcome::Done) return 0;
    shown = std::move(turned);
    picture::writeBlackAndWhite(shown, PictureFileSource::PageResolution, bits, width8);
    return skew;
}

// The resolution to read a page at whose print in `bits` (at the page's resolution) is
// that high, when the picture is at most `finest` fine.
double readingResolution(const picture::Picture& bits, double finest) {
    const double letters = picture::letterHeight(bits);
    if (!(letters > 0)) return finest;
    const double wanted = PictureFileSource::PageResolution * ReadingLetterPixels / letters;
    return std::min(finest, std::max(wanted, CoarsestReadingDotsPerCm));
}

// The finely decoded picture as it is read: at `dotsPerCm`, turned as the page was.
std::shared_ptr<const picture::ReadingPicture> pictureReading(picture::Picture fine, double fineDotsPerCm,
                                                              double dotsPerCm, double skew) {
    try {
        auto reading = std::make_shared<picture::ReadingPicture>();
        reading->dotsPerCm = dotsPerCm;
        reading->draw = [fine = std::move(fine), fineDotsPerCm, dotsPerCm, skew](picture::Picture& result) {
            picture::Picture placed;
            const picture::Outcome outcome =
                picture::placePicture(fine, fineDotsPerCm, dotsPerCm, LargestReadingBytes, placed);
            if (outcome != picture::Outcome::Done || skew == 0) {
                result = std::move(placed);
                return outcome;
            }
            return picture::turnPicture(placed, skew, LargestReadingBytes, result);
        };
        return reading;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The PDF page drawn for reading at the reading resolution, turned as the page was.
std::shared_ptr<const picture::ReadingPicture> pdfReading(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, int page, double dotsPerCm, double skew) {
    try {
        auto reading = std::make_shared<picture::ReadingPicture>();
        reading->dotsPerCm = dotsPerCm;
        reading->draw = [bytes = std::move(bytes), page, skew, dotsPerCm](picture::Picture& result) {
            picture::PictureFile file(bytes->data(), bytes->size());
            picture::Outcome outcome = file.open();
            picture::Picture drawn;
            double drawnDotsPerCm = 0;
            if (outcome == picture::Outcome::Done) {
                outcome = file.decodeFine(page, dotsPerCm, dotsPerCm, LargestReadingBytes, drawn,
                                          drawnDotsPerCm);
            }
            if (outcome != picture::Outcome::Done || skew == 0) {
                result = std::move(drawn);
                return outcome;
            }
            return picture::turnPicture(drawn, skew, LargestReadingBytes, result);
        };
        return reading;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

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

namespace {

// Decodes the page as finely as it is read (`fine`, none for a PDF, whose page is drawn
// anew for reading) and at the page's resolution (`shown`).
picture::Outcome decodePage(picture::PictureFile& file, int page, const PagePreparation& how,
                            picture::Picture& fine, double& fineDotsPerCm, picture::Picture& shown) {
    const std::size_t limit = how.byteLimit;
    picture::Outcome outcome = picture::Outcome::Done;
    {
        std::unique_lock<std::mutex> decoding;
        if (how.decoder) decoding = std::unique_lock(*how.decoder);
        const bool pdf = file.kind() == picture::Kind::Pdf;
        const int resolution = PictureFileSource::PageResolution;
        outcome = pdf ? file.decodeFine(page, resolution, resolution, limit, shown, fineDotsPerCm)
                      : file.decodeFine(page, FinestReadingDotsPerCm, resolution, limit, fine, fineDotsPerCm);
        if (pdf || outcome != picture::Outcome::Done) return outcome;
    }
    const std::size_t held = fine.stride * static_cast<std::size_t>(fine.height);
    if (held > limit) return picture::Outcome::TooLarge;
    return picture::placePicture(fine, fineDotsPerCm, PictureFileSource::PageResolution, limit - held, shown);
}

// What every page goes through once its picture is at the pages' resolution: its print
// thresholded, the picture turned level when the print lies askew, the page written in
// print or in greys. The page keeps the picture as its grey; `skew` is the turn made, and
// the size of the print's letters tells how finely the text is best read, at most
// `finest`.
picture::Outcome writePage(picture::Picture shown, const PagePreparation& how, double finest,
                           PreparedPage& result, double& skew, double& readingDotsPerCm) {
    if (shown.width > picture::LargestSide || shown.height > picture::LargestSide) {
        return picture::Outcome::TooLarge;
    }
    const auto width8 = static_cast<std::uint16_t>((shown.width + 7) / 8);
    const auto lines = static_cast<std::uint16_t>(shown.height);
    const std::size_t bitsBytes = static_cast<std::size_t>(width8) * lines;
    if (bitsBytes > how.byteLimit) return picture::Outcome::TooLarge;
    std::vector<std::uint8_t> bits;
    try {
        bits.assign(bitsBytes, 0);
    } catch (const std::bad_alloc&) {
        return picture::Outcome::TooLarge;
    }
    picture::writeBlackAndWhite(shown, PictureFileSource::PageResolution, bits.data(), width8);
    skew = straighten(shown, bits.data(), width8, how.byteLimit);
    readingDotsPerCm = readingResolution(bitsPicture(bits.data(), shown.width, lines, width8), finest);

    const bool grey = showInGreys(shown, how);
    if (grey) {
        const std::size_t rowBytes = static_cast<std::size_t>(width8) * 4;
        if (rowBytes * lines > how.byteLimit) return picture::Outcome::TooLarge;
        try {
            result.pixels.assign(rowBytes * lines, 0);
        } catch (const std::bad_alloc&) {
            return picture::Outcome::TooLarge;
        }
        picture::writeGreyLevels(shown, result.pixels.data(), rowBytes);
    } else {
        result.pixels = std::move(bits);
    }
    result.width8 = width8;
    result.lines = lines;
    result.bitsPerPixel = grey ? 4 : 1;
    result.grey = std::move(shown);
    result.straightened = skew != 0;
    return picture::Outcome::Done;
}

}  // namespace

picture::Outcome preparePage(picture::PictureFile& file, int page, const PagePreparation& how,
                             PreparedPage& result) {
    picture::Picture fine;
    double fineDotsPerCm = 0;
    picture::Picture shown;
    picture::Outcome outcome = decodePage(file, page, how, fine, fineDotsPerCm, shown);
    if (outcome != picture::Outcome::Done) return outcome;
    double skew = 0;
    double readingDotsPerCm = 0;
    outcome = writePage(std::move(shown), how, fineDotsPerCm, result, skew, readingDotsPerCm);
    if (outcome != picture::Outcome::Done) return outcome;
    // A PDF page is drawn anew for reading, at the resolution the recogniser suits best;
    // a picture is read no finer than it is, coarser where its print is large.
    if (file.kind() != picture::Kind::Pdf) {
        result.reading = pictureReading(std::move(fine), fineDotsPerCm, readingDotsPerCm, skew);
    } else if (how.pdfBytes) {
        result.reading = pdfReading(how.pdfBytes, page, FinestReadingDotsPerCm, skew);
    }
    return picture::Outcome::Done;
}

picture::Outcome preparePicture(const picture::Picture& picture, const PagePreparation& how,
                                PreparedPage& result) {
    if (picture.width <= 0 || picture.height <= 0 || picture.bitsPerPixel != 8) return picture::Outcome::Damaged;
    // The page keeps its grey, and its text is read from it later: a copy of its own.
    const std::size_t width = static_cast<std::size_t>(picture.width);
    const std::size_t bytes = width * static_cast<std::size_t>(picture.height);
    if (bytes > how.byteLimit) return picture::Outcome::TooLarge;
    picture::Picture own = picture;
    try {
        auto storage = std::make_shared<std::vector<std::uint8_t>>(bytes);
        for (int y = 0; y < picture.height; ++y) {
            std::memcpy(storage->data() + static_cast<std::size_t>(y) * width, picture.row(y), width);
        }
        own.pixels = storage->data();
        own.stride = width;
        own.storage = std::move(storage);
    } catch (const std::bad_alloc&) {
        return picture::Outcome::TooLarge;
    }
    double skew = 0;
    double readingDotsPerCm = 0;
    const picture::Outcome outcome =
        writePage(own, how, PictureFileSource::PageResolution, result, skew, readingDotsPerCm);
    if (outcome != picture::Outcome::Done) return outcome;
    result.reading = pictureReading(std::move(own), PictureFileSource::PageResolution, readingDotsPerCm, skew);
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
    // The page was turned level while it was prepared; the reader hears of it as it is
    // shown, before it is cut.
    if (told && prepared.straightened && AppGlobals.output) {
        AppGlobals.output->control(0).append("Dokument se narovnává."_kam).control(1);
    }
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
    result->grey = prepared.grey;
    result->readingPicture = prepared.reading;
    return result;
}

std::uint16_t chosenBitsPerPixel() {
    if (!AppGlobals.settings) return 0;
    switch (AppGlobals.settings->pictureShades) {
        case PictureShades::Print: return 1;
        case PictureShades::Greys: return 4;
        case PictureShades::ByContent: break;
    }
    return 0;
}

}  // namespace kavin
