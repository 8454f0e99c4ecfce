// A decoded picture turned into the pixels of a page: black and white by an adaptive
// threshold, or sixteen levels of grey.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/picture_file.h"

namespace picture {

// Writes the picture as rows of (width + 7) / 8 bytes, `stride` apart: a set bit is
// print. A grey picture is thresholded by Sauvola's rule, each pixel against the mean
// and spread of the grey around it, so that thin print stays and a page in uneven light
// keeps its paper white; a 1-bit picture is copied.
void writeBlackAndWhite(const Picture& picture, double dotsPerCm, std::uint8_t* rows,
                        std::size_t stride);

// How many pixels of grey on each side of a pixel decide its threshold at that
// resolution. A part of a picture thresholded with this much more of it around is
// thresholded exactly as within the whole.
int thresholdReach(double dotsPerCm);

// The grey of a picture's own print and paper: the darkest and the lightest grey once a
// hundredth of its pixels at either end are left aside (specks, glints), at least
// LeastGreyRange apart, so that an even picture (a blank page) is not made noise of.
struct GreyRange {
    int dark = 0;
    int light = 255;
};
inline constexpr int LeastGreyRange = 64;
GreyRange ownGreyRange(const Picture& grey);

// Writes a grey picture with its range spread over all greys, `dark` and below black,
// `light` and above white: rows of its width, `stride` apart.
void spreadGreys(const Picture& grey, GreyRange range, std::uint8_t* rows, std::size_t stride);

// Whether a grey picture is mostly tones, a photograph or a drawing, rather than print
// on paper: a page of print is paper but for its letters and their edges, a photograph
// has much of its area between light and dark.
bool mostlyTones(const Picture& picture);

// Writes the picture as rows of 4 bits a pixel, high nibble first, (width + 7) / 8 * 4
// bytes `stride` apart: 0 is paper and 15 the darkest grey.
void writeGreyLevels(const Picture& picture, std::uint8_t* rows, std::size_t stride);

}  // namespace picture
