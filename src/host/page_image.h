// Page images for the hand-scanner card: a file that the card reads row after row, top to
// bottom, as if the user drew the scanner down the page. Black and white for the
// black-and-white scanner, grey for the greyscale one.
#pragma once

#include <memory>
#include <string>

#include "host/result.h"
#include "pc/peripherals.h"
#include "picture/picture_file.h"

namespace host {

// The widest scan line of any switch position: 1016 pixels. Wider rows are cut to it
// when the image is loaded.
constexpr std::size_t WidestScanLineBytes = 127;

// The largest image accepted, in pixels each way; larger headers are refused before
// anything is allocated for them.
constexpr long long LargestPageImageSide = 65536;

// What the card makes of the image: its black and white pixels as they are, or a grey
// picture as the greyscale scanner sends it, every pixel a 3 x 3 pattern of 0 to 9 dots
// by its darkness, so that counting the dots gives the grey back.
enum class PageImageKind { BlackAndWhite, Grey };

// The dots of a grey pixel's pattern, from 0 for paper to 9 for black.
int dotsForDarkness(long long darkness, long long darkest);

// The rows of a decoded picture as the card of a scanner at `dotsPerCm` reads them: in
// black and white by the adaptive threshold, or for the greyscale scanner as the dot
// patterns of its greys, the picture then being at a third of that resolution.
std::unique_ptr<pc::ScannerFeed> feedFromPicture(const picture::Picture& decoded, int dotsPerCm,
                                                 double linesPerSecond, PageImageKind kind);

// Loads the image at `path` as the feed of a scanner whose switch stands at `dotsPerCm`
// (39, 78, 117 or 156) and whose user delivers `linesPerSecond` rows a second: a PBM (P4)
// or 1-bit BMP in black and white, a PGM (P5) or 8-bit BMP in grey, and a PNG, JPEG, TIFF
// or the first page of a PDF in either, decoded as the program decodes them. Fails with a
// message for the user when the file is missing, unreadable, truncated, too large or not
// a supported kind of image, or a setting is out of range.
Result<std::unique_ptr<pc::ScannerFeed>> loadPageImage(
    const std::string& path, int dotsPerCm, double linesPerSecond,
    PageImageKind kind = PageImageKind::BlackAndWhite);

}  // namespace host
