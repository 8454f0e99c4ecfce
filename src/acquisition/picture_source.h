// Pages from the picture files that readers have today: PNG, JPEG, TIFF and PNM pictures
// and the pages of PDF documents, beside the Windows bitmaps. The picture becomes a page
// the way a scan does: at the resolution of a scan, turned level when it lies askew, in
// black and white by an adaptive threshold or in 16 greys (a photograph, a template meant
// for the greyscale scanner, or the reader's choice), then cut and laid out by the
// template. The page keeps its grey, to be shown the other way, and the finer picture
// that its text is read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "acquisition/image_source.h"
#include "document/acquired_page.h"
#include "picture/picture_file.h"

namespace kavin {

class DocumentPages;

// A block of far memory, released when it goes.
struct FarFree {
    void operator()(std::uint8_t* block) const;
};
using FarBlock = std::unique_ptr<std::uint8_t[], FarFree>;
FarBlock farBlock(std::size_t bytes);
// Reads the whole file at `path` into a far block; reports why when it cannot.
bool readWholeFile(const char* path, FarBlock& bytes, std::size_t& size);

// One page of a picture file decoded into a page's pixels, not yet laid out: the work
// that takes time, done without the machine so that it can be done on any thread.
struct PreparedPage {
    std::vector<std::uint8_t> pixels;  // lines of width8 x bitsPerPixel bytes
    std::uint16_t width8 = 0;
    std::uint16_t lines = 0;
    std::uint16_t bitsPerPixel = 1;
    // The page's grey at its own resolution, turned level as its pixels are, from which
    // it can be shown the other way; the finer picture that its text is read from (none
    // when it is read from its pixels); and whether it was turned level.
    picture::Picture grey;
    std::shared_ptr<const picture::ReadingPicture> reading;
    bool straightened = false;
};

// What preparing a page goes by, taken on the program's thread before the work begins,
// since the settings and the far memory are the program's.
struct PagePreparation {
    // The reader's choice between print and greys, and whether the template is meant for
    // the greyscale scanner: pages of neither choice are shown as their content asks.
    PictureShades shades = PictureShades::ByContent;
    bool templateGrey = false;
    // The most that decoding, straightening and the page's pixels may hold.
    std::size_t byteLimit = 0;
    // A PDF's bytes, shared by its pages: each page's text is read from a drawing of its
    // own, made from them when it is read. None for a picture, or without the memory.
    std::shared_ptr<const std::vector<std::uint8_t>> pdfBytes;
    // Held while the file's decoder is used, when other threads use it too; none when
    // this thread is the only one.
    std::mutex* decoder = nullptr;
};

// Decodes page `page` (from 0) of an opened file at the pages' resolution, turns it level
// when it lies askew and writes it in black and white or in 16 greys, keeping its grey
// and the finer picture to read it from.
picture::Outcome preparePage(picture::PictureFile& file, int page, const PagePreparation& how,
                             PreparedPage& result);
// Makes the page of a grey picture that is already at the pages' resolution (a camera's
// frame) as preparePage makes that of a file's: turned level when it lies askew, in print
// or in greys, keeping its grey, its text read from the picture itself. The picture is
// copied.
picture::Outcome preparePicture(const picture::Picture& picture, const PagePreparation& how,
                                PreparedPage& result);
// Lays a prepared page out for the template in the user's colours, as a scan is laid
// out; none when memory is short (told only when the notices are shown, as is the
// straightening of an askew page).
AcquiredPageView* layOutPage(const PreparedPage& prepared, const DocumentTemplate& documentTemplate,
                             AcquiredPageView::Notices notices);
// The shades that a page shown now is to have by the reader's last choice: 4 for greys,
// 1 for print, 0 when the reader has made none.
std::uint16_t chosenBitsPerPixel();
// Whether a template is meant for the greyscale scanner, and its pages are grey.
bool wantsGrey(const DocumentTemplate& documentTemplate);
// What the file at `path` holds, by its first bytes: a picture or a document of a kind
// that opens as a page, or anything else (a text). A file that cannot be read counts as a
// picture when its extension is one of a picture.
enum class FileContent { Text, Picture };
FileContent fileContent(const char* path);

// Tells the user why a file gave no picture.
void reportPictureOutcome(picture::Outcome outcome, const char* path);

class PictureFileSource : public ImageSource {
public:
    // Pictures become pages of this many dots per centimetre, as bitmap files do.
    static constexpr std::uint16_t PageResolution = 78;
    // A PDF of more pages than this asks for the page's number instead of listing them.
    static constexpr int MostPagesListed = 100;

    PictureFileSource();
    ~PictureFileSource() override = default;

    std::uint16_t resolution() override;
    // The lines and the width in 8-pixel units of the last page made.
    std::uint16_t lineCount() override;
    std::uint16_t lineWidth() override;
    // Offers the Windows bitmaps and the pictures and PDF documents of the save directory
    // in one menu and loads the chosen one: a bitmap as BitmapFileSource reads it, a PDF
    // of several pages at the page that the user then chooses. Every file that gives no
    // page is reported here, so the caller has nothing to add; a cancelled menu is not.
    PageView* acquire(DocumentTemplate documentTemplate) override;

    // Loads the picture or PDF at `path` (with its extension) as a page laid out for the
    // template. `page` counts from 1; 0 lets the user choose when a PDF has several.
    // Reports why when it gives none, except when the user cancelled.
    PageView* loadPicture(const char* path, DocumentTemplate documentTemplate, int page = 0);

    // Opens the file at `path` (with its extension, from a menu or the command line):
    // a Windows bitmap as BitmapFileSource reads it, any other picture as loadPicture
    // does. A file of several pages (a PDF, a TIFF of several pictures) stays open in
    // `pages` with the page shown, which is the one the user chose when `choosePage`
    // says so, else the first.
    enum class PageChoice { Ask, First };
    PageView* openFile(const char* path, DocumentTemplate documentTemplate, PageChoice choosePage,
                       std::unique_ptr<DocumentPages>& pages);

private:
    std::uint16_t lastWidth8_ = 0;
    std::uint16_t lastLines_ = 0;
};

// The extensions offered, without their full stop; a null entry ends them.
extern const char* const PictureFileExtensions[];

}  // namespace kavin
