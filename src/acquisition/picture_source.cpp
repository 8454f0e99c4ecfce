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
#include <new>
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

// Whether the page is to be shown in greys rather than as print: as the reader last
// chose, else as its template's scanner sees, else by what it holds.
bool showInGreys(const picture::Picture& shown, const DocumentTemplate& documentTemplate) {
    const PictureShades choice =
        AppGlobals.settings ? AppGlobals.settings->pictureShades : PictureShades::ByContent;
    if (choice != PictureShades::ByContent) return choice == PictureShades::Greys;
    return wantsGrey(documentTemplate) || picture::mostlyTones(shown);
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
// level and thresholds it into `bits` again. The turn made, in degrees, or 0.
double straighten(picture::Picture& shown, std::uint8_t* bits, std::uint16_t width8) {
    const double skew = picture::skewOfPrint(bitsPicture(bits, shown.width, shown.height, width8));
    if (skew == 0) return 0;
    picture::Picture turned;
    if (picture::turnPicture(shown, skew, pc::farFreeBytes(), turned) != picture::Outcome::Done) return 0;
    if (AppGlobals.output) AppGlobals.output->control(0).append("Dokument se narovnává."_kam).control(1);
    shown = std::move(turned);
    picture::writeBlackAndWhite(shown, PictureFileSource::PageResolution, bits, width8);
    return skew;
}

std::shared_ptr<const std::vector<std::uint8_t>> copyOfBytes(const std::uint8_t* bytes, std::size_t size) {
    try {
        return std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        // The page's own pixels are read instead.
        return nullptr;
    }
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
    const Settings* settings = AppGlobals.settings;
    const char* directory = settings && settings->saveDir ? settings->saveDir : ".\\";
    const std::unique_ptr<char[]> chosen(chooseFileOfKinds(directory, PictureFileExtensions));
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

    // The picture as finely as it is read (`fine`) and at the page's resolution (`shown`).
    picture::Picture fine;
    double fineDotsPerCm = 0;
    picture::Picture shown;
    std::shared_ptr<const std::vector<std::uint8_t>> pdfBytes;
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
        const std::size_t limit = pc::farFreeBytes();
        picture::Outcome outcome = picture::Outcome::Done;
        if (file.kind() == picture::Kind::Pdf) {
            // A PDF page is drawn at the page's resolution now, and finely again when its
            // text is read, from a copy of the document.
            outcome = file.decodeFine(page - 1, PageResolution, PageResolution, limit, shown,
                                      fineDotsPerCm);
            pdfBytes = copyOfBytes(bytes.get(), size);
        } else {
            outcome = file.decodeFine(page - 1, FinestReadingDotsPerCm, PageResolution, limit, fine,
                                      fineDotsPerCm);
            if (outcome == picture::Outcome::Done) {
                const std::size_t held = fine.stride * static_cast<std::size_t>(fine.height);
                outcome = held > limit ? picture::Outcome::TooLarge
                                       : picture::placePicture(fine, fineDotsPerCm, PageResolution,
                                                               limit - held, shown);
            }
        }
        if (outcome == picture::Outcome::Done &&
            (shown.width > picture::LargestSide || shown.height > picture::LargestSide)) {
            outcome = picture::Outcome::TooLarge;
        }
        if (outcome != picture::Outcome::Done) {
            reportOutcome(outcome, path);
            return nullptr;
        }
    }
    // The pictures keep what they need of the file; the page's block comes after them.
    bytes.reset();

    const auto width8 = static_cast<std::uint16_t>((shown.width + 7) / 8);
    const auto lines = static_cast<std::uint16_t>(shown.height);
    FarBlock bits = farBlock(static_cast<std::size_t>(width8) * lines);
    if (!bits.get()) {
        reportError("%s", outOfMemoryText);
        return nullptr;
    }
    picture::writeBlackAndWhite(shown, PageResolution, bits.get(), width8);
    const double skew = straighten(shown, bits.get(), width8);
    // A PDF page is drawn anew for reading, at the resolution the recogniser suits best;
    // a picture is read no finer than it is, coarser where its print is large.
    const double readingDotsPerCm =
        pdfBytes ? FinestReadingDotsPerCm
                 : readingResolution(bitsPicture(bits.get(), shown.width, lines, width8), fineDotsPerCm);

    const bool grey = showInGreys(shown, documentTemplate);
    FarBlock block;
    if (grey) {
        const std::size_t rowBytes = static_cast<std::size_t>(width8) * 4;
        block = farBlock(rowBytes * lines);
        if (!block.get()) {
            reportError("%s", outOfMemoryText);
            return nullptr;
        }
        picture::writeGreyLevels(shown, block.get(), rowBytes);
        bits.reset();
    } else {
        block = std::move(bits);
    }
    lastWidth8_ = width8;
    lastLines_ = lines;

    auto* result = new (std::nothrow) AcquiredPageView(block.get(), width8, lines, PageResolution,
                                                       grey ? 4 : 1, documentTemplate);
    // The page owns the block from its construction on, whether it succeeded or not.
    if (result) block.release();
    if (constructionFailed(result)) return nullptr;
    // The page is shown in the user's colours, grey levels on the ramp between them.
    if (AppGlobals.settings) result->colours = AppGlobals.settings->colourSchemes[0];
    result->grey = shown;
    result->readingPicture =
        pdfBytes ? pdfReading(std::move(pdfBytes), page - 1, readingDotsPerCm, skew)
                 : pictureReading(std::move(fine), fineDotsPerCm, readingDotsPerCm, skew);
    return result;
}

}  // namespace kavin
