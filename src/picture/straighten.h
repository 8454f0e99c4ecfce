// Straightening pages that lie askew: a page drawn under the scanner at a slant, or
// photographed a little turned. The slant is measured from the lines of print and the
// picture turned back by it, so that the band and the reading glide follow the lines.
// Beside it the size of the print, which says how finely a page must be read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/picture_file.h"

namespace picture {

// Slants beyond this are not looked for: a page turned further is laid wrongly on
// purpose, or is no page of print.
inline constexpr double LargestSkewDegrees = 5.0;

// The slant of the lines of print of a 1-bit picture (a set bit is print), in degrees:
// the turn that makes them level, positive clockwise. 0 when they are level already
// (within a tenth of a degree), when the picture has no lines of print to go by, or
// when the measure is not sure.
double skewOfPrint(const Picture& bits);

// The middle height, in pixels, of the letters of a 1-bit picture's print: of its pieces
// of ink that have the size and shape of letters. Most letters are small ones, so this
// is close to the height of a small "x". 0 when there is no print to measure.
double letterHeight(const Picture& bits);

// The picture turned clockwise by `degrees` about its middle into a grey picture of the
// same size, paper brought in at the corners. A 1-bit picture is turned into grey.
Outcome turnPicture(const Picture& picture, double degrees, std::size_t byteLimit, Picture& result);

// Turns a page's own pixels clockwise by `degrees` in place, as turnPicture does: rows of
// `stride` bytes, 1 bit a pixel (a set bit print, thresholded again halfway) or 4 bits
// (high nibble first, 15 the darkest). False, the pixels unchanged, without the memory.
bool turnPagePixels(std::uint8_t* pixels, int width, int height, std::size_t stride,
                    int bitsPerPixel, double degrees, std::size_t byteLimit);

}  // namespace picture
