#include "display/page_outline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace kavin {

namespace {

// Directions along the cracks, clockwise on the screen (y grows downwards).
enum Direction { Right, Down, Left, Up };
constexpr int StepX[4] = {1, 0, -1, 0};
constexpr int StepY[4] = {0, 1, 0, -1};

// Binomial weights of the smoothing, by its reach along the path.
constexpr int MostReach = 3;
constexpr int Weights[MostReach + 1][2 * MostReach + 1] = {
    {1, 0, 0, 0, 0, 0, 0},
    {1, 2, 1, 0, 0, 0, 0},
    {1, 4, 6, 4, 1, 0, 0},
    {1, 6, 15, 20, 15, 6, 1},
};

// More pieces of path than this across one dot on one line do not happen in an outline
// of dots; the rest would be left out.
constexpr int MostCrossings = 64;
constexpr int MaxZoomOfEdges = 20;
constexpr int TopLevel = 15;

std::uint32_t floorOf(double value) { return static_cast<std::uint32_t>(std::floor(value)); }

// The share is never below 0, so truncation rounds it as floor would.
int levelOfShare(double share) { return std::min(static_cast<int>(TopLevel * share + 0.5), TopLevel); }

// Where pixel t of a dot begins, t / zoom, for every zoom: worked out once, not for
// every pixel.
struct PixelEdges {
    double at[MaxZoomOfEdges + 1][MaxZoomOfEdges + 1];
};
constexpr PixelEdges makePixelEdges() {
    PixelEdges edges{};
    for (int zoom = 1; zoom <= MaxZoomOfEdges; ++zoom) {
        for (int t = 0; t <= zoom; ++t) edges.at[zoom][t] = static_cast<double>(t) / zoom;
    }
    return edges;
}
constexpr PixelEdges Edges = makePixelEdges();

// Sets bit `at` (the most significant bit of byte 0 first) of a line to `value`.
void putBit(std::uint8_t* line, std::size_t at, bool value) {
    const auto mask = static_cast<std::uint8_t>(0x80 >> (at % 8));
    if (value) {
        line[at / 8] |= mask;
    } else {
        line[at / 8] &= static_cast<std::uint8_t>(~mask);
    }
}

}  // namespace

bool PageOutline::print(std::int64_t x, std::int64_t y, const std::uint8_t* pixels) const {
    if (x < 0 || y < static_cast<std::int64_t>(traceFirst_) || x >= static_cast<std::int64_t>(width_) ||
        y >= static_cast<std::int64_t>(traceEnd_)) {
        return false;
    }
    return (pixels[static_cast<std::size_t>(y) * rowBytes_ + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

bool PageOutline::build(const std::uint8_t* pixels, std::uint16_t width8, std::uint16_t height, std::uint32_t firstRow,
                        std::uint32_t endRow) {
    width_ = 8u * width8;
    rowBytes_ = width8;
    end_ = std::min<std::uint32_t>(endRow, height);
    first_ = std::min(firstRow, end_);
    traceFirst_ = first_ > Margin ? first_ - Margin : 0;
    traceEnd_ = std::min<std::uint32_t>(end_ + Margin, height);
    try {
        segments_.clear();
        if (pixels != nullptr) trace(pixels);
        index();
        return true;
    } catch (const std::bad_alloc&) {
        segments_ = {};
        states_ = {};
        cells_ = {};
        rowStart_ = {};
        events_ = {};
        cellSegments_ = {};
        width_ = rowBytes_ = first_ = end_ = traceFirst_ = traceEnd_ = 0;
        return false;
    }
}

void PageOutline::trace(const std::uint8_t* pixels) {
    // The vertical cracks already followed, a bit each: every path has some, and each is
    // followed from the first of its cracks that the rows meet.
    const std::size_t stride = width_ + 1;
    const std::uint32_t base = traceFirst_;
    std::vector<std::uint64_t> followed((stride * (traceEnd_ - base) + 63) / 64, 0);
    const auto isFollowed = [&followed, stride, base](std::uint32_t x, std::uint32_t row) {
        const std::size_t at = static_cast<std::size_t>(row - base) * stride + x;
        return (followed[at / 64] >> (at % 64)) & 1;
    };
    const auto markFollowed = [&followed, stride, base](std::int32_t x, std::int32_t row) {
        const std::size_t at =
            static_cast<std::size_t>(row - static_cast<std::int32_t>(base)) * stride + static_cast<std::size_t>(x);
        followed[at / 64] |= std::uint64_t{1} << (at % 64);
    };
    std::vector<std::int32_t> xs;
    std::vector<std::int32_t> ys;
    for (std::uint32_t row = traceFirst_; row < traceEnd_; ++row) {
        const std::uint8_t* line = pixels + static_cast<std::size_t>(row) * rowBytes_;
        // The cracks of the row: where a dot differs from the one before it, a byte of
        // them at a time, and after the last dot where it is print.
        std::uint8_t previous = 0;
        for (std::uint32_t byte = 0; byte <= rowBytes_; ++byte) {
            const std::uint8_t value = byte < rowBytes_ ? line[byte] : 0;
            auto changes = static_cast<std::uint8_t>(value ^ (value >> 1 | previous << 7));
            previous = value & 1;
            if (byte == rowBytes_) changes &= 0x80;  // only the edge after the last dot
            while (changes != 0) {
                // The leftmost change first.
                const int bit = std::countl_zero(static_cast<std::uint32_t>(changes)) - 24;
                changes = static_cast<std::uint8_t>(changes & ~(0x80u >> bit));
                const std::uint32_t x = 8 * byte + static_cast<std::uint32_t>(bit);
                if (isFollowed(x, row)) continue;
                const bool here = x < width_ && ((line[x / 8] >> (7 - x % 8)) & 1);
                // Print on the left of the way round: down a crack with print to its
                // right, up one with print to its left.
                std::int32_t vx = static_cast<std::int32_t>(x);
                std::int32_t vy = static_cast<std::int32_t>(here ? row : row + 1);
                int direction = here ? Down : Up;
                const std::int32_t startX = vx;
                const std::int32_t startY = vy;
                const int startDirection = direction;
                xs.clear();
                ys.clear();
                do {
                    xs.push_back(vx);
                    ys.push_back(vy);
                    if (direction == Down) markFollowed(vx, vy);
                    if (direction == Up) markFollowed(vx, vy - 1);
                    vx += StepX[direction];
                    vy += StepY[direction];
                    // The two dots ahead, on the left and on the right of the way.
                    std::int64_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;
                    switch (direction) {
                        case Right: leftX = vx; leftY = vy - 1; rightX = vx; rightY = vy; break;
                        case Down: leftX = vx; leftY = vy; rightX = vx - 1; rightY = vy; break;
                        case Left: leftX = vx - 1; leftY = vy; rightX = vx - 1; rightY = vy - 1; break;
                        default: leftX = vx - 1; leftY = vy - 1; rightX = vx; rightY = vy - 1; break;
                    }
                    // Print ahead on the right turns right (print touching at a corner
                    // holds together); paper ahead on the left turns left.
                    if (print(rightX, rightY, pixels)) {
                        direction = (direction + 1) & 3;
                    } else if (!print(leftX, leftY, pixels)) {
                        direction = (direction + 3) & 3;
                    }
                } while (vx != startX || vy != startY || direction != startDirection);

                // Each corner moves to the mean of its neighbours along the path; a short
                // path reaches less far, so that a small dot keeps its size.
                const std::size_t n = xs.size();
                const int reach = std::min<int>(MostReach, (static_cast<int>(n) - 4) / 4);
                const double total = static_cast<double>(1 << (2 * reach));
                const std::size_t first = segments_.size();
                float previousX = 0, previousY = 0, firstX = 0, firstY = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    double sx = 0, sy = 0;
                    for (int m = -reach; m <= reach; ++m) {
                        const std::size_t at = (i + n + static_cast<std::size_t>(m + static_cast<int>(n))) % n;
                        sx += Weights[reach][m + reach] * xs[at];
                        sy += Weights[reach][m + reach] * ys[at];
                    }
                    const auto px = static_cast<float>(sx / total);
                    const auto py = static_cast<float>(sy / total);
                    if (i == 0) {
                        firstX = px;
                        firstY = py;
                    } else {
                        segments_.push_back({previousX, previousY, px, py, 0});
                    }
                    previousX = px;
                    previousY = py;
                }
                segments_.push_back({previousX, previousY, firstX, firstY, 0});
                for (std::size_t i = first; i < segments_.size(); ++i) {
                    Segment& s = segments_[i];
                    s.slope = s.y1 != s.y0 ? (s.x1 - s.x0) / (s.y1 - s.y0) : 0.0f;
                }
            }
        }
    }
}

namespace {

// Calls visit(row, column) for each cell whose inside the bounds of a piece meet.
// Only rows from first up to end are visited.
template <typename Visit>
void forEachCellOf(const PageOutline::Segment& s, std::uint32_t width, std::uint32_t first, std::uint32_t end,
                   Visit visit) {
    const double xmin = std::min(s.x0, s.x1), xmax = std::max(s.x0, s.x1);
    const double ymin = std::min(s.y0, s.y1), ymax = std::max(s.y0, s.y1);
    const auto lastRow = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(ymax)), end);
    const auto lastColumn = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(xmax)), width);
    for (auto row = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(ymin)), first); row < lastRow; ++row) {
        if (row + 1 <= ymin) continue;
        for (auto column = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(xmin)), 0); column < lastColumn;
             ++column) {
            if (column + 1 <= xmin) continue;
            visit(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column));
        }
    }
}

// Sets the bits of columns from up to end of a line of the page's layout.
void setColumns(std::uint8_t* line, std::uint32_t from, std::uint32_t end) {
    for (; from < end && from % 8 != 0; ++from) line[from / 8] |= static_cast<std::uint8_t>(0x80 >> (from % 8));
    if (end >= from + 8) {
        std::memset(line + from / 8, 0xFF, (end - from) / 8);
        from += (end - from) / 8 * 8;
    }
    for (; from < end; ++from) line[from / 8] |= static_cast<std::uint8_t>(0x80 >> (from % 8));
}

}  // namespace

void PageOutline::index() {
    // A page whose outline has more pieces than 24 bits count is too large to smooth, as
    // if memory were short.
    if (segments_.size() >= (std::size_t{1} << 24)) throw std::bad_alloc();
    const std::uint32_t rows = end_ - first_;

    // Which cells each piece of path crosses: those its bounds meet inside, gathered row by
    // row (a count, then the places), each row's by column and piece.
    std::vector<std::uint32_t> rowFirst(rows + 1, 0);
    for (const Segment& s : segments_) {
        forEachCellOf(s, width_, first_, end_, [&](std::uint32_t row, std::uint32_t) { ++rowFirst[row - first_ + 1]; });
    }
    for (std::uint32_t r = 0; r < rows; ++r) rowFirst[r + 1] += rowFirst[r];
    std::vector<std::uint64_t> marks(rowFirst[rows]);  // column, then piece
    {
        std::vector<std::uint32_t> filled(rowFirst.begin(), rowFirst.end() - 1);
        for (std::uint32_t i = 0; i < segments_.size(); ++i) {
            forEachCellOf(segments_[i], width_, first_, end_, [&](std::uint32_t row, std::uint32_t column) {
                marks[filled[row - first_]++] = static_cast<std::uint64_t>(column) << 32 | i;
            });
        }
    }

    rowStart_.assign(rows + 1, 0);
    cells_.clear();
    cellSegments_.clear();
    cellSegments_.reserve(marks.size());
    events_.clear();
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint32_t row = first_ + r;
        std::sort(marks.begin() + rowFirst[r], marks.begin() + rowFirst[r + 1]);
        for (std::uint32_t at = rowFirst[r]; at < rowFirst[r + 1];) {
            const auto column = static_cast<std::uint32_t>(marks[at] >> 32);
            Cell cell{column, 0, static_cast<std::uint32_t>(events_.size()),
                      static_cast<std::uint32_t>(cellSegments_.size()), 0, 0};
            for (; at < rowFirst[r + 1] && static_cast<std::uint32_t>(marks[at] >> 32) == column; ++at) {
                const auto index = static_cast<std::uint32_t>(marks[at]);
                cellSegments_.push_back(index);
                ++cell.segments;
                // Where the piece crosses the cell's left edge, just right of it, inside
                // the cell's height (a crossing at its very top belongs to the winding there).
                const Segment& s = segments_[index];
                const double edge = column + JustRight;
                if (std::min(s.x0, s.x1) <= edge && edge < std::max(s.x0, s.x1)) {
                    const double y =
                        s.y0 + (edge - s.x0) * (static_cast<double>(s.y1) - s.y0) / (static_cast<double>(s.x1) - s.x0);
                    if (y > row && y < row + 1.0) {
                        events_.push_back({y, s.x1 > s.x0 ? -1 : 1});
                        ++cell.events;
                    }
                }
            }
            std::sort(events_.begin() + cell.firstEvent, events_.end(),
                      [](const Event& a, const Event& b) { return a.y < b.y; });
            cells_.push_back(cell);
        }
        rowStart_[r + 1] = static_cast<std::uint32_t>(cells_.size());
    }
    marks = {};

    // The pieces that the line along the top of each row crosses, gathered the same way.
    std::vector<std::uint32_t> crossingFirst(rows + 1, 0);
    const auto forEachRowCrossed = [this](const Segment& s, auto visit) {
        const double ymin = std::min(s.y0, s.y1), ymax = std::max(s.y0, s.y1);
        for (auto row = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(ymin)), first_);
             row < ymax && row < static_cast<std::int64_t>(end_); ++row) {
            visit(static_cast<std::uint32_t>(row) - first_);
        }
    };
    for (const Segment& s : segments_) forEachRowCrossed(s, [&](std::uint32_t r) { ++crossingFirst[r + 1]; });
    for (std::uint32_t r = 0; r < rows; ++r) crossingFirst[r + 1] += crossingFirst[r];
    std::vector<std::uint32_t> crossing(crossingFirst[rows]);
    {
        std::vector<std::uint32_t> filled(crossingFirst.begin(), crossingFirst.end() - 1);
        for (std::uint32_t i = 0; i < segments_.size(); ++i) {
            forEachRowCrossed(segments_[i], [&](std::uint32_t r) { crossing[filled[r]++] = i; });
        }
    }

    // The winding just inside the top-left corner of every cell, from those crossings in
    // order: constant between two of them, so a run of columns at a time.
    states_.assign(static_cast<std::size_t>(rowBytes_) * rows, 0);
    std::vector<std::pair<double, int>> crossed;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const double row = first_ + r;
        crossed.clear();
        for (std::uint32_t k = crossingFirst[r]; k < crossingFirst[r + 1]; ++k) {
            const Segment& s = segments_[crossing[k]];
            crossed.push_back({s.x0 + (row - static_cast<double>(s.y0)) * s.slope, s.y1 > s.y0 ? 1 : -1});
        }
        std::sort(crossed.begin(), crossed.end());
        std::uint8_t* line = &states_[static_cast<std::size_t>(r) * rowBytes_];
        std::size_t next = 0;
        int winding = 0;
        std::uint32_t cellAt = rowStart_[r];
        for (std::uint32_t column = 0; column < width_;) {
            while (next < crossed.size() && crossed[next].first < column + JustRight) winding += crossed[next++].second;
            // The first column that the next crossing changes.
            std::uint32_t end = width_;
            if (next < crossed.size()) {
                const double first = std::floor(crossed[next].first - JustRight) + 1;
                end = static_cast<std::uint32_t>(std::clamp<double>(first, column + 1, width_));
            }
            if (winding != 0) setColumns(line, column, end);
            for (; cellAt < rowStart_[r + 1] && cells_[cellAt].column < end; ++cellAt) cells_[cellAt].top = winding;
            column = end;
        }
    }
}

int PageOutline::crossings(const Cell& cell, double y, Crossing* out, int& count) const {
    int winding = cell.top;
    for (std::uint32_t e = 0; e < cell.events; ++e) {
        const Event& event = events_[cell.firstEvent + e];
        if (event.y > y) break;
        winding += event.change;
    }
    count = 0;
    const double left = cell.column + JustRight;
    const double right = cell.column + 1.0;
    for (std::uint32_t k = 0; k < cell.segments; ++k) {
        const Segment& s = segments_[cellSegments_[cell.firstSegment + k]];
        const double ymin = std::min(s.y0, s.y1), ymax = std::max(s.y0, s.y1);
        if (!(ymin <= y && y < ymax)) continue;
        const double x = s.x0 + (y - s.y0) * s.slope;
        if (x < left || x >= right) continue;
        if (count == MostCrossings) break;
        Crossing crossing{x, s.y1 > s.y0 ? 1 : -1};
        int at = count++;
        while (at > 0 && out[at - 1].x > crossing.x) {
            out[at] = out[at - 1];
            --at;
        }
        out[at] = crossing;
    }
    return winding;
}

bool PageOutline::uniformPrint(std::uint32_t row, std::uint32_t column) const {
    if (column >= width_) return false;
    return (stateByte(row, column / 8) >> (7 - column % 8)) & 1;
}

std::uint8_t PageOutline::stateByte(std::uint32_t row, std::uint32_t byte) const {
    if (!drawn(row) || byte >= rowBytes_) return 0;
    return states_[static_cast<std::size_t>(row - first_) * rowBytes_ + byte];
}

void PageOutline::sharpLine(std::uint16_t zoom, std::uint32_t line, const Span& span,
                            const std::uint8_t* expansion, std::size_t expansionStride, std::uint8_t* out) const {
    const std::uint32_t firstByte = span.firstByte;
    const std::uint32_t sourceBytes = span.sourceBytes;
    const double y = (2.0 * line + 1) / (2.0 * zoom);
    const std::uint32_t row = floorOf(y);
    // The cells no path crosses, magnified as dots are.
    for (std::uint32_t i = 0; i < sourceBytes; ++i) {
        const std::uint32_t byte = firstByte + i;
        const std::uint8_t value = stateByte(row, byte);
        std::memcpy(out + static_cast<std::size_t>(i) * zoom, expansion + value * expansionStride, expansionStride);
    }
    if (!drawn(row)) return;
    // The crossed ones that the wanted pixels lie in, pixel by pixel.
    const std::uint32_t firstColumn = 8 * firstByte + span.wanted / zoom;
    const std::uint32_t endColumn = std::min(8 * (firstByte + sourceBytes), 8 * firstByte + (span.wantedEnd + zoom - 1) / zoom);
    const auto begin = cells_.begin() + rowStart_[row - first_];
    const auto end = cells_.begin() + rowStart_[row - first_ + 1];
    Crossing found[MostCrossings];
    for (auto cell = std::lower_bound(begin, end, firstColumn, [](const Cell& c, std::uint32_t v) { return c.column < v; });
         cell != end && cell->column < endColumn; ++cell) {
        int count = 0;
        int winding = crossings(*cell, y, found, count);
        int next = 0;
        const std::size_t at = static_cast<std::size_t>(cell->column - 8 * firstByte) * zoom;
        for (int t = 0; t < zoom; ++t) {
            const double centre = cell->column + (2.0 * t + 1) / (2.0 * zoom);
            while (next < count && found[next].x < centre) winding += found[next++].change;
            putBit(out, at + t, winding != 0);
        }
    }
}

void PageOutline::addCoverage(int winding, const double* xs, const int* changes, int count, std::uint32_t column,
                              std::uint16_t zoom, double* inside) {
    const double* edges = Edges.at[std::min<int>(zoom, MaxZoomOfEdges)];
    double from = column;
    for (int i = 0; i <= count; ++i) {
        const double to = i < count ? xs[i] : column + 1.0;
        if (winding != 0 && to > from) {
            // The pixels that [from, to] overlaps, each by its share.
            const int first = std::clamp(static_cast<int>((from - column) * zoom), 0, zoom - 1);
            for (int t = first; t < zoom; ++t) {
                const double left = column + edges[t];
                if (left >= to) break;
                const double right = column + edges[t + 1];
                const double overlap = std::min(to, right) - std::max(from, left);
                if (overlap > 0) inside[t] += overlap;
            }
        }
        if (i < count) winding += changes[i];
        from = to;
    }
}

void PageOutline::softLine(std::uint16_t zoom, std::uint32_t line, const Span& span, const std::uint8_t* expansion,
                           std::size_t expansionStride, std::uint8_t* out, std::size_t stride) {
    const std::uint32_t firstByte = span.firstByte;
    const std::uint32_t sourceBytes = span.sourceBytes;
    // Four lines across the pixel's height, at (8Y + 2k + 1) / 8Z; they lie in one row of
    // dots or in two.
    double ys[SoftLines];
    std::uint32_t rows[SoftLines];
    for (int k = 0; k < SoftLines; ++k) {
        ys[k] = (8.0 * line + 2 * k + 1) / (8.0 * zoom);
        rows[k] = floorOf(ys[k]);
    }
    const std::uint32_t upper = rows[0];
    const std::uint32_t lower = rows[SoftLines - 1];
    // Cells that no path crosses and that are alike on all four lines are whole levels.
    for (std::uint32_t i = 0; i < sourceBytes; ++i) {
        const std::uint8_t value = stateByte(upper, firstByte + i);
        for (int plane = 0; plane < 4; ++plane) {
            std::memcpy(out + plane * stride + static_cast<std::size_t>(i) * zoom, expansion + value * expansionStride,
                        expansionStride);
        }
    }

    // The columns to blend, in order: crossed on either row, or print on one row and
    // paper on the other; only those of the wanted pixels.
    const std::uint32_t firstColumn = 8 * firstByte + span.wanted / zoom;
    const std::uint32_t endColumn = std::min(8 * (firstByte + sourceBytes), 8 * firstByte + (span.wantedEnd + zoom - 1) / zoom);
    const auto crossedFrom = [&](std::uint32_t row) -> std::size_t {
        if (!drawn(row)) return 0;
        const auto begin = cells_.begin() + rowStart_[row - first_];
        const auto end = cells_.begin() + rowStart_[row - first_ + 1];
        return static_cast<std::size_t>(
            std::lower_bound(begin, end, firstColumn, [](const Cell& c, std::uint32_t v) { return c.column < v; }) -
            cells_.begin());
    };
    const auto crossedEnd = [&](std::uint32_t row) -> std::size_t { return drawn(row) ? rowStart_[row - first_ + 1] : 0; };
    std::size_t upperAt = crossedFrom(upper), upperEnd = crossedEnd(upper);
    std::size_t lowerAt = crossedFrom(lower), lowerEnd = crossedEnd(lower);
    std::vector<std::uint32_t>& columns = columns_;
    columns.clear();
    {
        std::size_t a = upperAt, b = upper == lower ? lowerEnd : lowerAt;
        std::uint32_t differing = firstColumn;
        const auto nextDiffering = [&]() -> std::uint32_t {
            if (upper == lower) return endColumn;
            for (; differing < endColumn; ++differing) {
                const std::uint32_t byte = differing / 8;
                const std::uint8_t differ = stateByte(upper, byte) ^ stateByte(lower, byte);
                if (differ == 0) {
                    differing = 8 * byte + 7;
                    continue;
                }
                if (differ & (0x80 >> (differing % 8))) return differing;
            }
            return endColumn;
        };
        std::uint32_t d = nextDiffering();
        for (;;) {
            const std::uint32_t ca = a < upperEnd && cells_[a].column < endColumn ? cells_[a].column : endColumn;
            const std::uint32_t cb = b < lowerEnd && cells_[b].column < endColumn ? cells_[b].column : endColumn;
            const std::uint32_t next = std::min({ca, cb, d});
            if (next >= endColumn) break;
            columns.push_back(next);
            if (ca == next) ++a;
            if (cb == next) ++b;
            if (d == next) {
                ++differing;
                d = nextDiffering();
            }
        }
    }

    double inside[32];
    double xs[MostCrossings];
    int changes[MostCrossings];
    Crossing found[MostCrossings];
    for (const std::uint32_t column : columns) {
        std::fill(inside, inside + zoom, 0.0);
        for (int k = 0; k < SoftLines; ++k) {
            std::size_t& at = rows[k] == upper ? upperAt : lowerAt;
            const std::size_t end = rows[k] == upper ? upperEnd : lowerEnd;
            while (at < end && cells_[at].column < column) ++at;
            int winding = 0;
            int count = 0;
            if (at < end && cells_[at].column == column) {
                winding = crossings(cells_[at], ys[k], found, count);
                for (int i = 0; i < count; ++i) {
                    xs[i] = found[i].x;
                    changes[i] = found[i].change;
                }
            } else {
                winding = uniformPrint(rows[k], column) ? 1 : 0;
            }
            addCoverage(winding, xs, changes, count, column, zoom, inside);
        }
        const std::size_t place = static_cast<std::size_t>(column - 8 * firstByte) * zoom;
        for (int t = 0; t < zoom; ++t) {
            const int level = levelOfShare(inside[t] * zoom / SoftLines);
            for (int plane = 0; plane < 4; ++plane) putBit(out + plane * stride, place + t, (level >> plane) & 1);
        }
    }
}

}  // namespace kavin

namespace kavin {

void OutlineBands::reset(std::uint16_t width8, std::uint16_t height) {
    width8_ = width8;
    height_ = height;
    bands_.clear();
    bands_.resize((height + bandRows_ - 1) / bandRows_);
}

bool OutlineBands::prepare(const std::uint8_t* pixels, std::uint32_t firstRow, std::uint32_t endRow) {
    endRow = std::min<std::uint32_t>(endRow, height_);
    for (std::uint32_t band = firstRow / bandRows_; band * bandRows_ < endRow; ++band) {
        if (bands_[band] != nullptr) continue;
        auto* made = new (std::nothrow) PageOutline();
        if (made == nullptr) return false;
        std::unique_ptr<PageOutline> outline(made);
        if (!outline->build(pixels, width8_, height_, band * bandRows_, (band + 1) * bandRows_)) return false;
        bands_[band] = std::move(outline);
    }
    return true;
}

PageOutline& OutlineBands::bandOf(std::uint16_t zoom, std::uint32_t line) const {
    // The centre of magnified line l lies in row l / zoom, and so do the soft form's lines.
    const std::uint32_t band = line / zoom / bandRows_;
    return band < bands_.size() && bands_[band] != nullptr ? *bands_[band] : paper_;
}

void OutlineBands::sharpLine(std::uint16_t zoom, std::uint32_t line, const PageOutline::Span& span,
                             const std::uint8_t* expansion, std::size_t expansionStride, std::uint8_t* out) const {
    bandOf(zoom, line).sharpLine(zoom, line, span, expansion, expansionStride, out);
}

void OutlineBands::softLine(std::uint16_t zoom, std::uint32_t line, const PageOutline::Span& span,
                            const std::uint8_t* expansion, std::size_t expansionStride, std::uint8_t* out,
                            std::size_t stride) {
    bandOf(zoom, line).softLine(zoom, line, span, expansion, expansionStride, out, stride);
}

std::size_t OutlineBands::madeBands() const {
    return static_cast<std::size_t>(
        std::count_if(bands_.begin(), bands_.end(), [](const auto& band) { return band != nullptr; }));
}

}  // namespace kavin
