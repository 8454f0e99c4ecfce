// Pages from Windows bitmap files rather than from the scanner: the start-up picture and
// whatever picture the user picks in the save directory. Uncompressed bottom-up bitmaps
// of 1 to 4 bits a pixel are read; the result goes through the same cropping and layout
// as a scan.
#pragma once

#include <cstdint>

#include "acquisition/image_source.h"

namespace kavin {

// Why a bitmap source gave no page, so that its caller can tell the user what happened.
enum class BitmapFailure : std::uint8_t {
    None,          // a page was made
    NotChosen,     // no file was chosen: none there (the user was told) or the menu cancelled
    CannotOpen,    // the file could not be opened
    CannotRead,    // the file is damaged, cut short or not a bitmap that can be shown
    OutOfMemory,   // there was no memory for the picture
    Reported,      // the page could not be made, and that has been reported already
};

class BitmapFileSource : public ImageSource {
public:
    // Bitmap files count as scans at this many dots per centimetre.
    static constexpr std::uint16_t FileResolution = 78;

    BitmapFileSource();
    ~BitmapFileSource() override = default;

    std::uint16_t resolution() override;
    std::uint16_t lineCount() override;
    std::uint16_t lineWidth() override;
    // Lets the user choose one of the *.BMP files of the save directory and loads it.
    PageView* acquire(DocumentTemplate documentTemplate) override;

    // Loads `name` followed by ".BMP" as a new page laid out for the template, or none.
    // It reports nothing itself (but for a page that could not be made); `failure` and
    // `failedFile` say why, and its callers decide what the user is told.
    PageView* loadBitmap(const char* name, DocumentTemplate documentTemplate);
    // The same for the file at `path`, given whole with its extension and of any length
    // (a file chosen in any directory, or named on the command line).
    PageView* loadBitmapFile(const char* path, DocumentTemplate documentTemplate);

    // Why the last acquire or load gave none, and the file it could not read.
    BitmapFailure failure = BitmapFailure::None;
    char failedFile[260] = {};

    // The last file read: its width in 8-pixel units, its lines and its bits per pixel.
    std::uint16_t fileWidth8 = 0;
    std::uint16_t fileHeight = 0;
    std::uint16_t fileBitCount = 0;
};

// Tells the user why the source's last load gave no page: the file that could not be
// opened or read, by its name, or the shortage of memory. Nothing when no file was chosen
// or the reason has been told already.
void reportBitmapFailure(const BitmapFileSource& source);

}  // namespace kavin
