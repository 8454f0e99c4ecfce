// Smooth edges for magnified pages: each magnified pixel is drawn from a bilinear
// interpolation of the four page dots around it, so that the outline of a letter follows
// its shape instead of steps of the zoom, and a stroke keeps its width.
//
// Magnified pixel (X, Y) at zoom Z has its centre at page position ((2X + 1) / 2Z,
// (2Y + 1) / 2Z); the dots' centres lie at the halves. Between the four dots around it
// the pixel gets f = the bilinear blend of their values, in integers the weight
// F = f (2Z)^2, exact for every zoom:
//   1-bit pages, sharp: print where f >= 1/2 (a threshold at half, two colours);
//   1-bit pages, soft: a level from 0 (paper) to 15 (print) that rises across the same
//     edge over about one screen pixel, 8 + 15 (f - 1/2) Z, cut to 0 ... 15, so that the
//     levels above 7 are the sharp form's print;
//   4-bit pages: the blend of the four grey levels, rounded.
// Outside the page everything is paper (level 0).
//
// A magnified pixel depends only on its sub-position within its dot and on the dot's
// neighbours in the two page lines about its centre, so for each zoom the smoother
// builds tables of whole runs of pixels for every pattern of neighbours, and a line is
// a few look-ups for each group of dots. The page's own lines are read as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/settings.h"

namespace kavin {

// A page's image as the smoother reads it: height lines of rowBytes bytes.
struct SmoothedSource {
    const std::uint8_t* pixels = nullptr;
    std::size_t rowBytes = 0;
    std::uint32_t rows = 0;
};

class EdgeSmoother {
public:
    // One magnified line `line` of a 1-bit page at `zoom` (2 to 20): the magnified bytes
    // of source bytes firstByte up to firstByte + sourceBytes, Z bytes each, as the
    // unsmoothed expansion lays them. Sharp: one plane into `out`. Soft: plane p into
    // `out` + p * stride.
    void oneBitLine(const SmoothedSource& page, std::uint16_t zoom, Smoothing form, std::uint32_t line,
                    std::uint32_t firstByte, std::uint32_t sourceBytes, std::uint8_t* out, std::size_t stride);
    // The same for a 4-bit page of grey levels, whose source bytes hold two pixels:
    // magnified bytes from source pixel 8 x firstGroup on, sourceGroups groups of eight
    // pixels, Z bytes each, four planes.
    void greyLine(const SmoothedSource& page, std::uint16_t zoom, std::uint32_t line, std::uint32_t firstGroup,
                  std::uint32_t sourceGroups, std::uint8_t* out, std::size_t stride);

    // The page may have changed since the last drawing (a menu's bar is drawn into its
    // picture): what was gathered from its lines is gathered again.
    void forgetLines() { contextsRow_ = -2; }

    // The most source bytes of a line, and so the room its output needs: Z bytes each
    // and some to spare.
    static constexpr std::size_t MostSourceBytes = 600;

private:
    void prepare(std::uint16_t zoom, Smoothing form);
    // The contexts of the groups of a 1-bit line pair, for source bytes from firstByte.
    void gatherContexts(const SmoothedSource& page, std::int64_t upperRow, std::uint32_t firstByte,
                        std::uint32_t sourceBytes);

    std::uint16_t zoom_ = 0;
    Smoothing form_ = Smoothing::Off;
    int group_ = 1;  // dots a table entry covers
    // For every sub-line and context: the group's run of bits, one word a plane.
    std::vector<std::uint32_t> runs_;
    int planes_ = 1;
    // The contexts of the line pair last gathered.
    std::vector<std::uint16_t> contexts_;
    std::int64_t contextsRow_ = -2;
    std::uint32_t contextsFirst_ = 0;
    std::uint32_t contextsCount_ = 0;
    const std::uint8_t* contextsPixels_ = nullptr;

    // Grey lines: the blend of the two lines per dot, and the levels of blends.
    std::uint16_t greyZoom_ = 0;
    std::vector<std::uint8_t> greyLevels_;
    std::vector<std::int32_t> blend_;
};

}  // namespace kavin
