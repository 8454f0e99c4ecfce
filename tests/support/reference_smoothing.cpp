/*
 * Works out a smoothed page's expected screen one magnified pixel at a time. Zoom 1 and smoothing
 * Off go straight to the block reference. Otherwise a 1-bit page takes its levels a line at a time
 * from OutlineReference, which counts the outline's winding along that line, and a 4-bit page
 * takes them from greyLevel, which blends four dots. Both give a level from 0 to 15 that picks a
 * colour of the page's scheme, and what lies outside the picture area keeps colour 0.
 * OutlineReference refers to the segments of the outline, so the outline is built first and has to
 * outlive it.
 */
#include "support/reference_smoothing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/display.h"
#include "display/page_outline.h"
#include "document/page_view.h"

namespace test {

namespace {

// Rounds down for a positive divisor, where C++ division rounds towards zero: -3 / 8 gives 0 with
// remainder -3, so the result becomes -1. Pixels left of or above the centre of the first dot need
// this to find dot -1.
std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0) --quotient;
    return quotient;
}

// Dot (x, y): 0 or 1 for a 1-bit page, its grey level for a 4-bit one; 0 off the page.
std::int64_t dot(const PageImage& image, std::int64_t x, std::int64_t y) {
    // The bounds are tested before any address is formed, because greyLevel asks for dots one step
    // outside the page on every side. width8 counts groups of eight pixels at either depth.
    if (x < 0 || y < 0 || y >= image.height || x >= 8 * static_cast<std::int64_t>(image.width8)) return 0;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width8) * image.bitsPerPixel;
    const std::uint8_t* row = image.pixels + rowBytes * static_cast<std::size_t>(y);
    // The leftmost pixel is the highest bit of its byte, and in a 4-bit page the even pixel is the
    // high half.
    if (image.bitsPerPixel == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
}

// The levels of a 1-bit page's pixels worked out from every piece of its outline that
// crosses a line, in the outline's own arithmetic, but without its cells.
class OutlineReference {
public:
    explicit OutlineReference(const kavin::PageOutline& outline) : segments_(outline.segments()) {
        // Files a segment under every whole row it touches, so that crossings() looks through one
        // row's list. A segment from y = 2.5 to y = 4.0 is filed under rows 2, 3 and 4.
        for (std::uint32_t i = 0; i < segments_.size(); ++i) {
            const auto& s = segments_[i];
            const auto first = static_cast<std::size_t>(std::floor(std::min(s.y0, s.y1)));
            const auto last = static_cast<std::size_t>(std::floor(std::max(s.y0, s.y1)));
            if (rows_.size() <= last) rows_.resize(last + 1);
            for (std::size_t row = first; row <= last; ++row) rows_[row].push_back(i);
        }
    }

    // Levels of magnified pixels 0 up to levels.size() of line `line`.
    void line(std::uint16_t zoom, bool soft, std::uint32_t line, std::vector<std::uint8_t>& levels) const {
        const auto count = static_cast<std::uint32_t>(levels.size());
        if (!soft) {
            const auto found = crossings((2.0 * line + 1) / (2.0 * zoom));
            std::size_t next = 0;
            int winding = 0;
            for (std::uint32_t x = 0; x < count; ++x) {
                // x / zoom is a whole-number division that gives the dot; the rest is the pixel's
                // centre within it. At zoom 4, x = 6 gives 1 + 5 / 8 = 1.625. The centres rise
                // with x and the crossings are sorted, so next never has to go back.
                const double centre = x / zoom + (2.0 * (x % zoom) + 1) / (2.0 * zoom);
                while (next < found.size() && found[next].first < centre) winding += found[next++].second;
                // Any winding other than 0 is ink, so strokes that overlap in the same direction
                // stay filled.
                levels[x] = winding != 0 ? 15 : 0;
            }
            return;
        }
        // Room for the whole of the last dot, of which only part may be asked for.
        std::vector<double> inside(count + zoom, 0.0);
        for (int k = 0; k < kavin::PageOutline::SoftLines; ++k) {
            const auto found = crossings((8.0 * line + 2 * k + 1) / (8.0 * zoom));
            std::size_t next = 0;
            int winding = 0;
            for (std::uint32_t column = 0; column * zoom < count; ++column) {
                // The winding just right of the dot's left edge, then along the dot.
                while (next < found.size() && found[next].first < column + kavin::PageOutline::JustRight) {
                    winding += found[next++].second;
                }
                double xs[64];
                int changes[64];
                int within = 0;
                // Copies the crossings inside the dot without moving next; the loop above adds
                // them to the winding when the following dot begins.
                for (std::size_t i = next; i < found.size() && found[i].first < column + 1.0 && within < 64; ++i) {
                    xs[within] = found[i].first;
                    changes[within++] = found[i].second;
                }
                kavin::PageOutline::addCoverage(winding, xs, changes, within, column, zoom, &inside[column * zoom]);
            }
        }
        for (std::uint32_t x = 0; x < count; ++x) {
            // The sum is in dot widths, and a pixel is 1 / zoom wide, hence the factor. A share of
            // 0.5 gives 7.5 + 0.5 = level 8, a full one level 15; the limit keeps rounding errors
            // inside the palette.
            const double share = inside[x] * zoom / kavin::PageOutline::SoftLines;
            levels[x] = static_cast<std::uint8_t>(std::min(static_cast<int>(15 * share + 0.5), 15));
        }
    }

private:
    // Every crossing of the outline with the line at y, in order.
    std::vector<std::pair<double, int>> crossings(double y) const {
        std::vector<std::pair<double, int>> found;
        const auto row = static_cast<std::size_t>(y);
        // Rows end with the outline's lowest segment, so a line below it has no crossings and
        // stays paper.
        if (row >= rows_.size()) return found;
        for (const std::uint32_t i : rows_[row]) {
            const auto& s = segments_[i];
            const double ymin = std::min(s.y0, s.y1), ymax = std::max(s.y0, s.y1);
            // The upper end belongs to a segment and the lower one does not, so an outline passing
            // through a shared corner is counted once and a horizontal segment not at all. A
            // segment running down the page adds 1, one running up takes 1 away.
            if (ymin <= y && y < ymax) found.push_back({s.x0 + (y - s.y0) * s.slope, s.y1 > s.y0 ? 1 : -1});
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    const std::vector<kavin::PageOutline::Segment>& segments_;
    std::vector<std::vector<std::uint32_t>> rows_;
};

}  // namespace

int greyLevel(const PageImage& image, std::uint16_t zoom, std::int64_t x, std::int64_t y) {
    const std::int64_t z = zoom;
    const std::int64_t span = 2 * z;
    // Twice the distance, in magnified pixels, from the centre of dot 0 to the pixel's centre;
    // neighbouring dots are then span apart. At zoom 4, x = 5 gives cx = 7, left = 0 and u = 7, so
    // dot 0 weighs 1/8 and dot 1 weighs 7/8.
    const std::int64_t cx = 2 * x + 1 - z;
    const std::int64_t cy = 2 * y + 1 - z;
    const std::int64_t left = floorDivide(cx, span);
    const std::int64_t top = floorDivide(cy, span);
    const std::int64_t u = cx - span * left;
    const std::int64_t v = cy - span * top;
    const std::int64_t weight = (span - u) * (span - v) * dot(image, left, top) +
                                u * (span - v) * dot(image, left + 1, top) +
                                (span - u) * v * dot(image, left, top + 1) + u * v * dot(image, left + 1, top + 1);
    const std::int64_t square = span * span;
    // The four weights add up to square, so the result stays within the dots' own range; adding
    // half of square rounds to the nearest level, halves upwards.
    return static_cast<int>((weight + square / 2) / square);
}

Screen smoothedReferenceScreen(const kavin::PageView& page, kavin::Smoothing form) {
    if (page.zoom < 2 || form == kavin::Smoothing::Off) return referenceScreen(page);
    const PageImage image{page.pixels, page.width8, page.height, page.bitsPerPixel};
    kavin::PageOutline outline;
    if (page.bitsPerPixel == 1) {
        // A failed build is recorded in the running test without stopping the function. For a
        // 4-bit page the outline stays empty and its reference is never asked for a line.
        EXPECT_TRUE(outline.build(page.pixels, page.width8, page.height));
    }
    const OutlineReference reference(outline);
    const CellRect window = currentWindow();
    const CellRect area = pictureArea(image, page.zoom, window);
    std::uint32_t palette[16];
    for (int n = 0; n < 16; ++n) palette[n] = schemeColour(page.colours, n);
    const int width = 8 * kavin::screenColumns;
    const int height = 8 * kavin::screenRows;
    Screen screen(static_cast<std::size_t>(width) * height, palette[0]);
    const std::int64_t firstX = 8 * static_cast<std::int64_t>(page.scrollX);
    // Levels start at magnified pixel 0 even when the page is scrolled, because the winding is
    // counted from the left edge. With scrollX = 10 and 80 columns there are 80 + 640 = 720 of
    // them.
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(firstX + 8 * area.columns));
    for (int row = 0; row < 8 * area.rows; ++row) {
        const int screenY = 8 * window.top + row;
        const std::int64_t magnifiedY = 8 * static_cast<std::int64_t>(page.scrollY) + row;
        if (page.bitsPerPixel == 1) {
            reference.line(page.zoom, form == kavin::Smoothing::Soft, static_cast<std::uint32_t>(magnifiedY), levels);
        }
        for (int column = 0; column < 8 * area.columns; ++column) {
            const int screenX = 8 * window.left + column;
            const std::int64_t magnifiedX = firstX + column;
            const int level = page.bitsPerPixel == 4 ? greyLevel(image, page.zoom, magnifiedX, magnifiedY)
                                                     : levels[static_cast<std::size_t>(magnifiedX)];
            screen[static_cast<std::size_t>(screenY) * width + screenX] = palette[level];
        }
    }
    return screen;
}

}  // namespace test
