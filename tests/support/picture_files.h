// Pages of print made in a test, and picture files made from them: PNG, JPEG, TIFF, PNM
// and PDF, written by leptonica in memory. A test opens the file and compares what it
// gets with the page it was made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/page_view.h"
#include "picture/picture_file.h"

namespace test {

// A black-and-white page packed as the program's 1-bit images are, (width + 7) / 8
// bytes a row.
struct BitPage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;

    BitPage(int pageWidth, int pageHeight);
    std::size_t rowBytes() const { return (static_cast<std::size_t>(width) + 7) / 8; }
    bool print(int x, int y) const {
        return (bits[static_cast<std::size_t>(y) * rowBytes() + x / 8] >> (7 - x % 8)) & 1;
    }
    void set(int x, int y);
    void fill(int x, int y, int w, int h);
    long printCount() const;
};

// Lines of letter-like shapes of strokes 2 and 3 pixels wide, with hairlines of 1 pixel
// among them, in margins of paper; `seed` makes different pages.
BitPage printedPage(int width, int height, unsigned seed);

// A 1-bit page's pixels as a picture, to measure (its slant, say).
picture::Picture printOf(const kavin::PageView& page);

// The page turned clockwise by `degrees` about its middle, as a page laid askew on the
// glass or photographed at a slant is, the same size.
BitPage askewPage(const BitPage& page, double degrees);

// How a page is written into a file.
enum class PictureEncoding {
    PngBlackAndWhite,  // 1 bit a pixel
    PngUnevenLight,    // 8-bit grey: paper shading from bright to dim across the page,
                       // print a quarter of the paper's brightness
    JpegGrey,          // 8-bit grey, quality 90
    JpegColour,        // 24-bit colour, quality 90: dark blue print on cream paper, as a photo
    TiffFax,           // 1 bit a pixel, CCITT group 4
    Pnm,               // a PBM
};

// The page as a file of that kind, each pixel of the page drawn as `magnify` x `magnify`
// pixels, with the resolution `dotsPerCm` (as pixels per inch, rounded) in the file, or
// no resolution when it is 0.
std::string encodePicture(const BitPage& page, PictureEncoding encoding, double dotsPerCm,
                          int magnify = 1);

// A grey picture (0 black to 255 white, rows of `width` bytes) as an 8-bit PNG.
std::string encodeGreyPng(const std::vector<std::uint8_t>& grey, int width, int height,
                          double dotsPerCm);

// The pages as a PDF, one image page each, at `dotsPerCm` (as pixels per inch, rounded).
// Leptonica gives the page its size in whole points, cut down, and the picture stands on
// the page's foot: a page whose sides are not whole points loses part of a row at the
// top. At 78 dots per cm (198 a inch) every 11 pixels are 4 points.
std::string encodePdf(const std::vector<BitPage>& pages, double dotsPerCm);

// The pages as one TIFF of several pictures, each 1 bit a pixel, CCITT group 4, at
// `dotsPerCm` (as pixels per inch, rounded): the pages of a fax.
std::string encodeMultipageTiff(const std::vector<BitPage>& pages, double dotsPerCm);

// A PDF of one empty page, encrypted for a user password that nobody knows: it opens
// only with the password.
std::string lockedPdf();

// The pixels in which a 1-bit image (rows of width8 bytes) differs from the page, as a
// fraction of the page's print: 0 for the same picture, 1 for a blank one. Pixels
// outside one of the two count as paper there.
double differenceToPrint(const BitPage& page, const std::uint8_t* bits, int width8, int height);

}  // namespace test
