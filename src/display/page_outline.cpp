#include "display/page_outline.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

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
constexpr int MaxZoomOfEdges = PageOutline::MostZoom;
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

// The centre of pixel t of a dot, (2t + 1) / 2 zoom, the same way.
constexpr PixelEdges makePixelCentres() {
    PixelEdges centres{};
    for (int zoom = 1; zoom <= MaxZoomOfEdges; ++zoom) {
        for (int t = 0; t < zoom; ++t) centres.at[zoom][t] = (2.0 * t + 1) / (2.0 * zoom);
    }
    return centres;
}
constexpr PixelEdges Centres = makePixelCentres();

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

namespace {

// Puts a crossing among the `count` found so far, in order along the line; there are few.
void insertCrossing(double x, int change, double* xs, int* changes, int count) {
    int at = count;
    while (at > 0 && xs[at - 1] > x) {
        xs[at] = xs[at - 1];
        changes[at] = changes[at - 1];
        --at;
    }
    xs[at] = x;
    changes[at] = change;
}

}  // namespace

PageOutline::CellPieces PageOutline::piecesOf(const Cell& cell) const {
    CellPieces pieces;
    pieces.left = cell.column + JustRight;
    pieces.right = cell.column + 1.0;
    pieces.count = cell.segments;
    CellPieces::Piece* filled = pieces.room;
    if (cell.segments > CellPieces::Room) {
        pieces.more.resize(cell.segments);
        filled = pieces.more.data();
    }
    pieces.pieces = filled;
    for (std::uint32_t k = 0; k < cell.segments; ++k) {
        const Segment& s = segments_[cellSegments_[cell.firstSegment + k]];
        CellPieces::Piece& piece = filled[k];
        piece.ymin = std::min(s.y0, s.y1);
        piece.ymax = std::max(s.y0, s.y1);
        piece.x0 = s.x0;
        piece.y0 = s.y0;
        piece.slope = s.slope;
        piece.change = s.y1 > s.y0 ? 1 : -1;
    }
    return pieces;
}

int PageOutline::CellPieces::crossings(double y, double* xs, int* changes) const {
    int found = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const Piece& piece = pieces[k];
        if (!(piece.ymin <= y && y < piece.ymax)) continue;
        const double x = piece.x0 + (y - piece.y0) * piece.slope;
        if (x < left || x >= right) continue;
        if (found == MostCrossings) break;
        insertCrossing(x, piece.change, xs, changes, found++);
    }
    return found;
}

std::uint8_t PageOutline::stateByte(std::uint32_t row, std::uint32_t byte) const {
    if (!drawn(row) || byte >= rowBytes_) return 0;
    return states_[static_cast<std::size_t>(row - first_) * rowBytes_ + byte];
}

namespace {

// Sets `count` bits (up to 25) of a line from bit `at` on (the most significant bit of
// byte 0 first) to the top `count` bits of `bits`.
void putBits(std::uint8_t* line, std::size_t at, std::uint32_t bits, int count) {
    std::uint8_t* bytes = line + at / 8;
    const int shift = static_cast<int>(at % 8);
    const std::uint64_t value = (static_cast<std::uint64_t>(bits) << 32) >> shift;
    const std::uint64_t mask = (~std::uint64_t{0} << (64 - count)) >> shift;
    const int touched = (shift + count + 7) / 8;
    for (int i = 0; i < touched; ++i) {
        const auto m = static_cast<std::uint8_t>(mask >> (56 - 8 * i));
        const auto v = static_cast<std::uint8_t>(value >> (56 - 8 * i));
        bytes[i] = static_cast<std::uint8_t>((bytes[i] & ~m) | (v & m));
    }
}

}  // namespace

namespace {

// Copies the magnified bytes of each state byte; entries of the display's usual size are
// copied as a constant size, which the compiler does in place.
template <std::size_t Stride>
void expandBytes(const std::uint8_t* states, std::uint32_t count, std::uint16_t zoom, const std::uint8_t* expansion,
                 std::size_t stride, std::uint8_t* out) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memcpy(out + static_cast<std::size_t>(i) * zoom, expansion + states[i] * stride, Stride ? Stride : stride);
    }
}

// The same for four planes `stride` bytes apart, from the top bits of four words.
void putPlaneBits(std::uint8_t* line, std::size_t stride, std::size_t at, const std::uint32_t* bits, int count) {
    const std::size_t first = at / 8;
    const int shift = static_cast<int>(at % 8);
    const std::uint64_t mask = (~std::uint64_t{0} << (64 - count)) >> shift;
    const int touched = (shift + count + 7) / 8;
    for (int plane = 0; plane < 4; ++plane) {
        std::uint8_t* bytes = line + plane * stride + first;
        const std::uint64_t value = (static_cast<std::uint64_t>(bits[plane]) << 32) >> shift;
        for (int i = 0; i < touched; ++i) {
            const auto m = static_cast<std::uint8_t>(mask >> (56 - 8 * i));
            const auto v = static_cast<std::uint8_t>(value >> (56 - 8 * i));
            bytes[i] = static_cast<std::uint8_t>((bytes[i] & ~m) | (v & m));
        }
    }
}

}  // namespace

void PageOutline::expandStates(std::uint32_t row, std::uint32_t firstByte, std::uint32_t count, std::uint16_t zoom,
                               const std::uint8_t* expansion, std::size_t expansionStride, std::uint8_t* out) const {
    // Each entry is copied whole, which is quicker than its zoom bytes; the next one
    // overwrites what lies beyond them.
    std::uint8_t room[64];
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t part = std::min<std::uint32_t>(count - done, sizeof room);
        const std::uint8_t* states = room;
        if (drawn(row) && firstByte + done + part <= rowBytes_) {
            states = &states_[static_cast<std::size_t>(row - first_) * rowBytes_ + firstByte + done];
        } else {
            for (std::uint32_t i = 0; i < part; ++i) room[i] = stateByte(row, firstByte + done + i);
        }
        std::uint8_t* to = out + static_cast<std::size_t>(done) * zoom;
        if (expansionStride == ExpansionEntryBytes) {
            expandBytes<ExpansionEntryBytes>(states, part, zoom, expansion, expansionStride, to);
        } else {
            expandBytes<0>(states, part, zoom, expansion, expansionStride, to);
        }
        done += part;
    }
}

std::pair<const PageOutline::Cell*, const PageOutline::Cell*> PageOutline::cellsOf(std::uint32_t row,
                                                                                   std::uint32_t firstColumn) const {
    const Cell* begin = cells_.data() + rowStart_[row - first_];
    const Cell* end = cells_.data() + rowStart_[row - first_ + 1];
    begin = std::lower_bound(begin, end, firstColumn, [](const Cell& c, std::uint32_t v) { return c.column < v; });
    return {begin, end};
}

void PageOutline::sharpLine(std::uint16_t zoom, std::uint32_t line, const Span& span,
                            const std::uint8_t* expansion, std::size_t expansionStride, std::uint8_t* out) const {
    const std::uint32_t firstByte = span.firstByte;
    const std::uint32_t sourceBytes = span.sourceBytes;
    const double y = (2.0 * line + 1) / (2.0 * zoom);
    const std::uint32_t row = floorOf(y);
    expandStates(row, firstByte, sourceBytes, zoom, expansion, expansionStride, out);
    if (!drawn(row)) return;
    // The crossed ones that the wanted pixels lie in, pixel by pixel.
    const std::uint32_t firstColumn = 8 * firstByte + span.wanted / zoom;
    const std::uint32_t endColumn = std::min(8 * (firstByte + sourceBytes), 8 * firstByte + (span.wantedEnd + zoom - 1) / zoom);
    const double* centres = Centres.at[std::min<int>(zoom, MaxZoomOfEdges)];
    double xs[MostCrossings];
    int changes[MostCrossings];
    const auto [first, end] = cellsOf(row, firstColumn);
    for (const Cell* cell = first; cell != end && cell->column < endColumn; ++cell) {
        int winding = cell->top;
        for (std::uint32_t e = 0; e < cell->events; ++e) {
            const Event& event = events_[cell->firstEvent + e];
            if (event.y > y) break;
            winding += event.change;
        }
        // The pieces are read straight from the outline: each serves one line here.
        int count = 0;
        for (std::uint32_t k = 0; k < cell->segments; ++k) {
            const Segment& s = segments_[cellSegments_[cell->firstSegment + k]];
            if (!(std::min(s.y0, s.y1) <= y && y < std::max(s.y0, s.y1))) continue;
            const double x = s.x0 + (y - s.y0) * s.slope;
            if (x < cell->column + JustRight || x >= cell->column + 1.0) continue;
            if (count == MostCrossings) break;
            insertCrossing(x, s.y1 > s.y0 ? 1 : -1, xs, changes, count++);
        }
        int next = 0;
        std::uint32_t bits = 0;
        for (int t = 0; t < zoom; ++t) {
            const double centre = cell->column + centres[t];
            while (next < count && xs[next] < centre) winding += changes[next++];
            if (winding != 0) bits |= 0x80000000u >> t;
        }
        putBits(out, static_cast<std::size_t>(cell->column - 8 * firstByte) * zoom, bits, zoom);
    }
}

namespace {

// What addCoverage does, for drawing to have it inline.
inline void coverPixels(int winding, const double* xs, const int* changes, int count, std::uint32_t column,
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

}  // namespace

void PageOutline::addCoverage(int winding, const double* xs, const int* changes, int count, std::uint32_t column,
                              std::uint16_t zoom, double* inside) {
    coverPixels(winding, xs, changes, count, column, zoom, inside);
}

void PageOutline::cellLevelsLineByLine(const Cell& cell, std::uint16_t zoom, const double* heights,
                                       std::uint32_t* bits) const {
    const CellPieces pieces = piecesOf(cell);
    const std::uint32_t column = cell.column;
    double inside[MaxZoomOfEdges];
    double xs[MostCrossings];
    int changes[MostCrossings];
    // The lines down the cell lie lower and lower: the winding just right of its left
    // edge follows them through its events.
    int winding = cell.top;
    std::uint32_t event = 0;
    // What a line that no piece crosses within the cell adds where it is print: each
    // pixel's whole width, as coverPixels works it out.
    const double* edges = Edges.at[std::min<int>(zoom, MaxZoomOfEdges)];
    double whole[MaxZoomOfEdges];
    for (int t = 0; t < zoom; ++t) {
        const double width = (column + edges[t + 1]) - (column + edges[t]);
        whole[t] = width > 0 ? width : 0.0;
    }
    for (std::uint32_t j = 0; j < zoom; ++j) {
        std::fill(inside, inside + zoom, 0.0);
        for (int k = 0; k < SoftLines; ++k) {
            const double y = heights[SoftLines * j + k];
            for (; event < cell.events && events_[cell.firstEvent + event].y <= y; ++event) {
                winding += events_[cell.firstEvent + event].change;
            }
            const int count = pieces.crossings(y, xs, changes);
            if (count > 0) {
                coverPixels(winding, xs, changes, count, column, zoom, inside);
            } else if (winding != 0) {
                for (int t = 0; t < zoom; ++t) inside[t] += whole[t];
            }
        }
        std::uint32_t* planes = bits + 4 * j;
        planes[0] = planes[1] = planes[2] = planes[3] = 0;
        for (int t = 0; t < zoom; ++t) {
            const auto level = static_cast<std::uint32_t>(levelOfShare(inside[t] * zoom / SoftLines));
            for (int plane = 0; plane < 4; ++plane) planes[plane] |= ((level >> plane) & 1) << (31 - t);
        }
    }
}

namespace {

// The crossings of one line within one cell that the quick way keeps; a cell with more
// on some line (noise may give one) is worked out line by line.
constexpr int QuickCrossings = 4;

// The four planes' bits of a level, a byte each: bit p of the level in the lowest bit
// of byte p.
constexpr std::uint32_t planeBytesOf(int level) {
    std::uint32_t bytes = 0;
    for (int plane = 0; plane < 4; ++plane) bytes |= static_cast<std::uint32_t>((level >> plane) & 1) << (8 * plane);
    return bytes;
}
constexpr std::array<std::uint32_t, TopLevel + 1> PlaneBytes = [] {
    std::array<std::uint32_t, TopLevel + 1> table{};
    for (int level = 0; level <= TopLevel; ++level) table[static_cast<std::size_t>(level)] = planeBytesOf(level);
    return table;
}();

// The first of `count` rising heights at or below y (count when none is). They lie
// 1 / count apart from just below the top of a row: a guess from that, then the
// comparisons decide.
inline int firstAtOrBelow(const double* heights, int count, double y) {
    if (y <= heights[0]) return 0;
    if (y > heights[count - 1]) return count;
    int at = std::clamp(static_cast<int>((y - heights[0]) * count), 1, count - 1);
    while (at > 0 && heights[at - 1] >= y) --at;
    while (heights[at] < y) ++at;
    return at;
}

}  // namespace

const double* PageOutline::SoftHeights::of(std::uint16_t zoom, std::uint32_t row) {
    if (!made) {
        for (std::uint32_t j = 0; j < zoom; ++j) {
            const std::uint32_t line = zoom * row + j;
            for (int k = 0; k < SoftLines; ++k) at[SoftLines * j + k] = (8.0 * line + 2 * k + 1) / (8.0 * zoom);
        }
        made = true;
    }
    return at;
}

template <int Zoom>
void PageOutline::quickCellLevels(const Cell& cell, const double* heights, std::uint32_t* bits) const {
    // The zoom is a constant here, so that the loops across a cell's pixels unroll.
    constexpr std::uint16_t zoom = Zoom;
    constexpr int lines = SoftLines * Zoom;
    const std::uint32_t column = cell.column;
    const double left = column + JustRight;
    const double right = column + 1.0;
    // The crossings of each line within the cell, piece by piece: a piece crosses the
    // lines from the first at or below its top to the first at or below its bottom.
    std::uint8_t found[lines];
    for (int l = 0; l < lines; ++l) found[l] = 0;
    double xs[lines][QuickCrossings];
    int changes[lines][QuickCrossings];
    for (std::uint32_t k = 0; k < cell.segments; ++k) {
        const Segment& s = segments_[cellSegments_[cell.firstSegment + k]];
        const double top = std::min(s.y0, s.y1);
        const double bottom = std::max(s.y0, s.y1);
        const double x0 = s.x0;
        const double y0 = s.y0;
        const double slope = s.slope;
        const int change = s.y1 > s.y0 ? 1 : -1;
        const int last = firstAtOrBelow(heights, lines, bottom);
        for (int l = firstAtOrBelow(heights, lines, top); l < last; ++l) {
            const double x = x0 + (heights[l] - y0) * slope;
            if (x < left || x >= right) continue;
            if (found[l] == QuickCrossings) {
                cellLevelsLineByLine(cell, zoom, heights, bits);
                return;
            }
            insertCrossing(x, change, xs[l], changes[l], found[l]++);
        }
    }
    // Where each pixel's column begins, and each one's whole width, as coverPixels
    // works them out.
    const double* edges = Edges.at[Zoom];
    double starts[Zoom + 1];
    double whole[Zoom];
    for (int t = 0; t <= zoom; ++t) starts[t] = column + edges[t];
    for (int t = 0; t < zoom; ++t) {
        const double width = starts[t + 1] - starts[t];
        whole[t] = width > 0 ? width : 0.0;
    }
    int winding = cell.top;
    std::uint32_t event = 0;
    double inside[Zoom];
    for (std::uint32_t j = 0; j < zoom; ++j) {
        std::fill(inside, inside + zoom, 0.0);
        for (int k = 0; k < SoftLines; ++k) {
            const int l = SoftLines * static_cast<int>(j) + k;
            const double y = heights[l];
            for (; event < cell.events && events_[cell.firstEvent + event].y <= y; ++event) {
                winding += events_[cell.firstEvent + event].change;
            }
            const int count = found[l];
            if (count == 1) {
                // Left of the crossing at the winding there, right of it at the next;
                // each pixel gets what coverPixels gives it (adding nothing is adding 0).
                const double x = xs[l][0];
                const int after = winding + changes[l][0];
                const int first = std::clamp(static_cast<int>((x - column) * zoom), 0, zoom - 1);
                for (int t = 0; t < zoom; ++t) {
                    const double before = winding != 0 && starts[t] < x ? std::min(x, starts[t + 1]) - starts[t] : 0.0;
                    const double overlap = std::min(right, starts[t + 1]) - std::max(x, starts[t]);
                    const double beyond =
                        after != 0 && t >= first && starts[t] < right && overlap > 0 ? overlap : 0.0;
                    inside[t] += before;
                    inside[t] += beyond;
                }
            } else if (count > 1) {
                coverPixels(winding, xs[l], changes[l], count, column, zoom, inside);
            } else if (winding != 0) {
                for (int t = 0; t < zoom; ++t) inside[t] += whole[t];
            }
        }
        // Eight pixels at a time, their planes a byte each, then into each plane's word.
        std::uint32_t* planes = bits + 4 * j;
        planes[0] = planes[1] = planes[2] = planes[3] = 0;
        std::uint32_t gathered = 0;
        for (int t = 0; t < zoom; ++t) {
            const int level = levelOfShare(inside[t] * zoom / SoftLines);
            gathered = gathered << 1 | PlaneBytes[static_cast<std::size_t>(level)];
            if (t % 8 == 7 || t == zoom - 1) {
                for (int plane = 0; plane < 4; ++plane) planes[plane] |= ((gathered >> (8 * plane)) & 0xFFu) << (31 - t);
                gathered = 0;
            }
        }
    }
}

void PageOutline::cellLevels(const Cell& cell, std::uint16_t zoom, const double* heights, std::uint32_t* bits) const {
    // quickCellLevels for each zoom that edges are drawn at, by zoom.
    using Quick = void (PageOutline::*)(const Cell&, const double*, std::uint32_t*) const;
    static constexpr auto Quicks = []<int... Zooms>(std::integer_sequence<int, Zooms...>) {
        return std::array<Quick, sizeof...(Zooms)>{&PageOutline::quickCellLevels<Zooms + 2>...};
    }(std::make_integer_sequence<int, MaxZoomOfEdges - 1>());
    if (zoom >= 2 && zoom <= MaxZoomOfEdges) {
        (this->*Quicks[zoom - 2])(cell, heights, bits);
    } else {
        cellLevelsLineByLine(cell, zoom, heights, bits);
    }
}

const std::uint32_t* PageOutline::keptLevels(std::size_t cellIndex, std::uint16_t zoom, std::uint32_t row,
                                             SoftHeights& heights, std::uint32_t* room) {
    const std::size_t words = 4u * zoom;
    try {
        if (levelsZoom_ != zoom) {
            levelSlots_.assign(cells_.size(), 0);
            levelBits_.clear();
            levelsZoom_ = zoom;
        }
        std::uint32_t& slot = levelSlots_[cellIndex];
        if (slot == 0) {
            const std::size_t at = levelBits_.size();
            levelBits_.resize(at + words);
            cellLevels(cells_[cellIndex], zoom, heights.of(zoom, row), &levelBits_[at]);
            slot = static_cast<std::uint32_t>(at / words + 1);
        }
        return &levelBits_[(slot - 1) * words];
    } catch (const std::bad_alloc&) {
        // Without the memory to keep them the levels are worked out for this line alone.
        forgetLevels();
        cellLevels(cells_[cellIndex], zoom, heights.of(zoom, row), room);
        return room;
    }
}

void PageOutline::forgetLevels() {
    levelSlots_ = {};
    levelBits_ = {};
    levelsZoom_ = 0;
}

bool PageOutline::levelsAhead(std::uint16_t zoom, std::uint32_t firstRow, std::uint32_t endRow,
                              std::uint32_t firstColumn, std::uint32_t endColumn, const std::atomic<bool>& stop,
                              Levels& levels) const {
    if (zoom < 2 || zoom > MaxZoomOfEdges) return false;
    firstRow = std::max(firstRow, first_);
    endRow = std::min(endRow, end_);
    const std::size_t words = 4u * zoom;
    try {
        levels.zoom = zoom;
        levels.slots.assign(cells_.size(), 0);
        levels.bits.clear();
        for (std::uint32_t row = firstRow; row < endRow; ++row) {
            if (stop.load(std::memory_order_relaxed)) return false;
            SoftHeights heights;
            const auto [first, end] = cellsOf(row, firstColumn);
            for (const Cell* cell = first; cell != end && cell->column < endColumn; ++cell) {
                const std::size_t at = levels.bits.size();
                levels.bits.resize(at + words);
                cellLevels(*cell, zoom, heights.of(zoom, row), &levels.bits[at]);
                levels.slots[static_cast<std::size_t>(cell - cells_.data())] = static_cast<std::uint32_t>(at / words + 1);
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        levels = {};
        return false;
    }
}

void PageOutline::takeLevels(Levels&& levels) {
    if (levels.zoom == 0 || levels.slots.size() != cells_.size()) return;
    levelsZoom_ = levels.zoom;
    levelSlots_ = std::move(levels.slots);
    levelBits_ = std::move(levels.bits);
}

void PageOutline::softLine(std::uint16_t zoom, std::uint32_t line, const Span& span, const std::uint8_t* expansion,
                           std::size_t expansionStride, std::uint8_t* out, std::size_t stride) {
    const std::uint32_t firstByte = span.firstByte;
    const std::uint32_t sourceBytes = span.sourceBytes;
    // Four lines across the pixel's height, at (8Y + 2k + 1) / 8Z. With Y = ZR + j (j
    // below Z) they lie from R + 1 / 8Z to R + 1 - 1 / 8Z: all in row R of dots.
    const std::uint32_t row = line / zoom;
    const std::uint32_t j = line - zoom * row;
    // The cells that no path crosses are alike on all four lines: whole levels, the same
    // in every plane.
    expandStates(row, firstByte, sourceBytes, zoom, expansion, expansionStride, out);
    const std::size_t lineBytes = static_cast<std::size_t>(sourceBytes) * zoom;
    for (int plane = 1; plane < 4; ++plane) std::memcpy(out + plane * stride, out, lineBytes);
    if (!drawn(row)) return;

    // The crossed ones that the wanted pixels lie in, blended: each worked out for all
    // its lines when one of them is first drawn at this zoom, and kept.
    const std::uint32_t firstColumn = 8 * firstByte + span.wanted / zoom;
    const std::uint32_t endColumn = std::min(8 * (firstByte + sourceBytes), 8 * firstByte + (span.wantedEnd + zoom - 1) / zoom);
    std::uint32_t room[4 * MaxZoomOfEdges];
    SoftHeights heights;
    const auto [first, end] = cellsOf(row, firstColumn);
    for (const Cell* cell = first; cell != end && cell->column < endColumn; ++cell) {
        const std::uint32_t* planes =
            keptLevels(static_cast<std::size_t>(cell - cells_.data()), zoom, row, heights, room) + 4 * j;
        putPlaneBits(out, stride, static_cast<std::size_t>(cell->column - 8 * firstByte) * zoom, planes, zoom);
    }
}

}  // namespace kavin

namespace kavin {

// The thread that makes the rest of the bands, and the copy of the page it reads: the
// program may draw into the page meanwhile, which resets the bands and stops the thread.
struct OutlineBands::Rest {
    std::vector<std::uint8_t> pixels;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The thread that works out the levels of the zooms next to the one drawn, and the
// levels it has made, by band, until drawing takes them.
struct OutlineBands::Ahead {
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::vector<std::pair<std::uint32_t, PageOutline::Levels>> ready;
    std::thread thread;
};

OutlineBands::OutlineBands(std::uint32_t bandRows) : bandRows_(bandRows) {}

OutlineBands::~OutlineBands() { reset(0, 0); }

void OutlineBands::stopRest() {
    if (rest_ == nullptr) return;
    rest_->stop.store(true, std::memory_order_relaxed);
    if (rest_->thread.joinable()) rest_->thread.join();
    rest_.reset();
}

void OutlineBands::reset(std::uint16_t width8, std::uint16_t height) {
    stopLevelsNear();
    aheadZoom_ = 0;
    stopRest();
    restAsked_ = false;
    for (std::uint32_t band = 0; band < bandCount_; ++band) delete bands_[band].load(std::memory_order_relaxed);
    bands_.reset();
    bandCount_ = 0;
    levelBands_.clear();
    width8_ = width8;
    height_ = height;
    const std::uint32_t count = (height + bandRows_ - 1) / bandRows_;
    if (count == 0) return;
    bands_.reset(new (std::nothrow) std::atomic<PageOutline*>[count]);
    if (bands_ == nullptr) return;
    for (std::uint32_t band = 0; band < count; ++band) bands_[band].store(nullptr, std::memory_order_relaxed);
    bandCount_ = count;
}

bool OutlineBands::make(const std::uint8_t* pixels, std::uint32_t band) {
    if (bands_[band].load(std::memory_order_acquire) != nullptr) return true;
    auto* made = new (std::nothrow) PageOutline();
    if (made == nullptr) return false;
    std::unique_ptr<PageOutline> outline(made);
    if (!outline->build(pixels, width8_, height_, band * bandRows_, (band + 1) * bandRows_)) return false;
    PageOutline* none = nullptr;
    // The other thread may have made it meanwhile; then its copy stays.
    if (bands_[band].compare_exchange_strong(none, outline.get(), std::memory_order_acq_rel)) outline.release();
    return true;
}

bool OutlineBands::prepare(const std::uint8_t* pixels, std::uint32_t firstRow, std::uint32_t endRow) {
    if (bands_ == nullptr) return height_ == 0;
    endRow = std::min<std::uint32_t>(endRow, height_);
    for (std::uint32_t band = firstRow / bandRows_; band * bandRows_ < endRow; ++band) {
        if (!make(pixels, band)) return false;
    }
    return true;
}

void OutlineBands::prepareRest(const std::uint8_t* pixels, std::uint32_t nearRow) {
    if (restAsked_ || bands_ == nullptr || pixels == nullptr) return;
    restAsked_ = true;
    if (madeBands() == bandCount_) return;
    try {
        auto rest = std::make_unique<Rest>();
        rest->pixels.assign(pixels, pixels + static_cast<std::size_t>(width8_) * height_);
        Rest* shared = rest.get();
        const std::uint32_t near = std::min(nearRow / bandRows_, bandCount_ - 1);
        rest->thread = std::thread([this, shared, near] {
            // Outwards from the rows shown, a band below and one above in turn.
            for (std::uint32_t step = 1; step < 2 * bandCount_; ++step) {
                if (shared->stop.load(std::memory_order_relaxed)) return;
                const std::int64_t band =
                    static_cast<std::int64_t>(near) + (step % 2 == 1 ? 1 : -1) * static_cast<std::int64_t>((step + 1) / 2);
                if (band < 0 || band >= static_cast<std::int64_t>(bandCount_)) continue;
                if (!make(shared->pixels.data(), static_cast<std::uint32_t>(band))) return;
            }
            shared->pixels = {};
        });
        rest_ = std::move(rest);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
        // No thread: the bands are made as they are drawn.
    }
}

void OutlineBands::finishRest() {
    if (rest_ != nullptr && rest_->thread.joinable()) rest_->thread.join();
}

PageOutline& OutlineBands::bandOf(std::uint16_t zoom, std::uint32_t line) const {
    // The centre of magnified line l lies in row l / zoom, and so do the soft form's lines.
    const std::uint32_t band = line / zoom / bandRows_;
    PageOutline* made = band < bandCount_ ? bands_[band].load(std::memory_order_acquire) : nullptr;
    return made != nullptr ? *made : paper_;
}

void OutlineBands::sharpLine(std::uint16_t zoom, std::uint32_t line, const PageOutline::Span& span,
                             const std::uint8_t* expansion, std::size_t expansionStride, std::uint8_t* out) const {
    bandOf(zoom, line).sharpLine(zoom, line, span, expansion, expansionStride, out);
}

void OutlineBands::softLine(std::uint16_t zoom, std::uint32_t line, const PageOutline::Span& span,
                            const std::uint8_t* expansion, std::size_t expansionStride, std::uint8_t* out,
                            std::size_t stride) {
    const std::uint32_t band = line / zoom / bandRows_;
    PageOutline& outline = bandOf(zoom, line);
    if (ahead_ != nullptr && &outline != &paper_ && outline.levelsZoom() != zoom) {
        // The band's levels are of another zoom: those worked out ahead for this one, if any.
        const std::lock_guard<std::mutex> lock(ahead_->mutex);
        auto& ready = ahead_->ready;
        const auto found = std::find_if(ready.begin(), ready.end(), [band, zoom](const auto& made) {
            return made.first == band && made.second.zoom == zoom;
        });
        if (found != ready.end()) {
            outline.takeLevels(std::move(found->second));
            ready.erase(found);
        }
    }
    if (band < bandCount_ && (levelBands_.empty() || levelBands_.front() != band)) {
        // The levels are kept for the bands drawn last; the oldest beyond those go.
        const auto found = std::find(levelBands_.begin(), levelBands_.end(), band);
        if (found != levelBands_.end()) levelBands_.erase(found);
        levelBands_.insert(levelBands_.begin(), band);
        if (levelBands_.size() > LevelBands) {
            PageOutline* oldest = bands_[levelBands_.back()].load(std::memory_order_acquire);
            if (oldest != nullptr) oldest->forgetLevels();
            levelBands_.pop_back();
        }
    }
    outline.softLine(zoom, line, span, expansion, expansionStride, out, stride);
}

void OutlineBands::stopLevelsNear() {
    if (ahead_ == nullptr) return;
    ahead_->stop.store(true, std::memory_order_relaxed);
    if (ahead_->thread.joinable()) ahead_->thread.join();
    ahead_.reset();
}

void OutlineBands::prepareLevelsNear(std::uint16_t zoom, std::uint32_t firstRow, std::uint32_t endRow,
                                     std::uint32_t firstColumn, std::uint32_t endColumn) {
    if (zoom == aheadZoom_ || bands_ == nullptr || endRow <= firstRow || endColumn <= firstColumn) return;
    stopLevelsNear();
    aheadZoom_ = zoom;
    try {
        auto ahead = std::make_unique<Ahead>();
        Ahead* shared = ahead.get();
        ahead->thread = std::thread([this, shared, zoom, firstRow, endRow, firstColumn, endColumn] {
            // The zooms next to this one, then the smallest, whose levels cost the most
            // and which a digit key reaches at once. A zoom shows the rows and columns
            // from the same corner on, as many as the drawn ones at this zoom cover, and
            // one more of each for the rounding.
            const int zooms[] = {zoom + 1, zoom - 1, 2, 3, 4};
            for (std::size_t z = 0; z < std::size(zooms); ++z) {
                const int near = zooms[z];
                if (near < 2 || near > PageOutline::MostZoom || near == zoom ||
                    std::find(zooms, zooms + z, near) != zooms + z) {
                    continue;
                }
                const auto reach = [zoom, near](std::uint32_t first, std::uint32_t end) {
                    return first + ((end - first) * zoom + near - 1) / near + 1;
                };
                const std::uint32_t rowsEnd = std::min<std::uint32_t>(reach(firstRow, endRow), height_);
                const std::uint32_t columnsEnd = reach(firstColumn, endColumn);
                for (std::uint32_t band = firstRow / bandRows_; band < bandCount_ && band * bandRows_ < rowsEnd; ++band) {
                    if (shared->stop.load(std::memory_order_relaxed)) return;
                    const PageOutline* outline = bands_[band].load(std::memory_order_acquire);
                    if (outline == nullptr) continue;
                    PageOutline::Levels levels;
                    if (!outline->levelsAhead(static_cast<std::uint16_t>(near), firstRow, rowsEnd, firstColumn,
                                              columnsEnd, shared->stop, levels)) {
                        return;
                    }
                    const std::lock_guard<std::mutex> lock(shared->mutex);
                    shared->ready.emplace_back(band, std::move(levels));
                }
            }
        });
        ahead_ = std::move(ahead);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
        // No thread: the levels are worked out as they are drawn.
    }
}

void OutlineBands::forgetLevelsNear() {
    stopLevelsNear();
}

void OutlineBands::finishLevelsNear() {
    if (ahead_ != nullptr && ahead_->thread.joinable()) ahead_->thread.join();
}

std::size_t OutlineBands::levelsReadyAt(std::uint16_t zoom) const {
    if (ahead_ == nullptr) return 0;
    const std::lock_guard<std::mutex> lock(ahead_->mutex);
    return static_cast<std::size_t>(std::count_if(ahead_->ready.begin(), ahead_->ready.end(),
                                                  [zoom](const auto& made) { return made.second.zoom == zoom; }));
}

std::size_t OutlineBands::madeBands() const {
    std::size_t made = 0;
    for (std::uint32_t band = 0; band < bandCount_; ++band) {
        if (bands_[band].load(std::memory_order_acquire) != nullptr) ++made;
    }
    return made;
}

}  // namespace kavin
