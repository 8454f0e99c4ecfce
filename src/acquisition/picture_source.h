// Pages from the picture files that readers have today: PNG, JPEG, TIFF and PNM pictures
// and the pages of PDF documents, beside the Windows bitmaps. The picture becomes a page
// the way a scan does: at the resolution of a scan, turned level when it lies askew, in
// black and white by an adaptive threshold or in 16 greys (a photograph, a template meant
// for the greyscale scanner, or the reader's choice), then cut and laid out by the
// template. The page keeps its grey, to be shown the other way, and the finer picture
// that its text is read from.
#pragma once

#include <cstdint>

#include "acquisition/image_source.h"

namespace kavin {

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

private:
    std::uint16_t lastWidth8_ = 0;
    std::uint16_t lastLines_ = 0;
};

// The extensions offered, without their full stop; a null entry ends them.
extern const char* const PictureFileExtensions[];

}  // namespace kavin
