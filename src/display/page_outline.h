// The outline of a 1-bit page, smoothed, for drawing its print with edges that follow
// the shapes of the letters instead of steps of the zoom.
//
// The outline is made once for a page: every boundary between print and paper is
// followed round as a closed path along the cracks between dots (print dots that touch
// at a corner belong together), and each corner of a path is moved to the weighted mean
// of its neighbours along the path (weights 1 6 15 20 15 6 1, fewer on short paths).
// That straightens the staircases of slanted and round strokes, rounds a sharp corner by
// about a dot, and leaves straight runs where they are, so strokes keep their widths.
// A point is print where the paths wind round it (the non-zero rule).
//
// For drawing, the page's dots are cells: a cell that no path crosses is all print or
// all paper, as a bitmap of the page's layout says, and is magnified as a dot is; a cell
// that a path crosses keeps the pieces of path in it and the winding at its top-left
// corner, from which each magnified line through it is worked out.
//
// Magnified pixel (X, Y) at zoom Z has its centre at ((2X + 1) / 2Z, (2Y + 1) / 2Z) in
// dots. Sharp: print where the paths wind round the centre. Soft: the share of the
// pixel's area inside, from four lines across it and the exact lengths along them, as a
// level from 0 (paper) to 15 (print).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kavin {

class PageOutline {
public:
    // Makes the outline of a page of height lines of width8 bytes, for drawing its rows
    // from firstRow up to endRow (all of them unless told); false, leaving it empty, when
    // memory is short. Only the dots within Margin rows of those are followed: a path
    // that leaves them is closed along the edge, and that changes nothing in the rows
    // drawn, since a corner moves by its neighbours within three steps along its path
    // and any path that reaches the rows drawn from there is long enough to have them.
    static constexpr std::uint32_t Margin = 16;
    bool build(const std::uint8_t* pixels, std::uint16_t width8, std::uint16_t height, std::uint32_t firstRow = 0,
               std::uint32_t endRow = UINT32_MAX);

    // Magnified line `line` at `zoom` for source bytes firstByte up to firstByte +
    // sourceBytes, Z bytes each, as the unsmoothed expansion lays them; sharp into `out`,
    // soft into four planes `stride` bytes apart. `expansion` is the display's table of
    // each byte magnified (entry v at v x expansionStride).
    // Only the pixels from `wanted` up to `wantedEnd` (counted from the line's first) are
    // sure to be right; the rest of the dots they lie in are worked out, others may not be.
    struct Span {
        std::uint32_t firstByte = 0;
        std::uint32_t sourceBytes = 0;
        std::uint32_t wanted = 0;
        std::uint32_t wantedEnd = 0;
    };
    void sharpLine(std::uint16_t zoom, std::uint32_t line, const Span& span, const std::uint8_t* expansion,
                   std::size_t expansionStride, std::uint8_t* out) const;
    // The levels of each crossed cell are worked out for all its lines at once when the
    // first of them is drawn, and kept for the zoom until it changes or forgetLevels.
    void softLine(std::uint16_t zoom, std::uint32_t line, const Span& span, const std::uint8_t* expansion,
                  std::size_t expansionStride, std::uint8_t* out, std::size_t stride);
    void forgetLevels();
    // The zoom that the kept levels are of (0 for none).
    std::uint16_t levelsZoom() const { return levelsZoom_; }

    // Soft levels worked out ahead of drawing, for a zoom that drawing may come to next.
    struct Levels {
        std::uint16_t zoom = 0;
        std::vector<std::uint32_t> slots;  // as the kept levels'
        std::vector<std::uint32_t> bits;
    };
    // The levels at `zoom` of the crossed cells of rows firstRow up to endRow and columns
    // firstColumn up to endColumn; reads nothing but the outline, so that another thread
    // may work them out while this one draws. Gives up, false, once `stop` is set or when
    // memory is short.
    bool levelsAhead(std::uint16_t zoom, std::uint32_t firstRow, std::uint32_t endRow, std::uint32_t firstColumn,
                     std::uint32_t endColumn, const std::atomic<bool>& stop, Levels& levels) const;
    // Keeps levels worked out ahead in place of its own, which are of another zoom.
    void takeLevels(Levels&& levels);

    // A piece of path from (x0, y0) to (x1, y1), in dots.
    struct Segment {
        float x0, y0, x1, y1;
        float slope;  // dx / dy, 0 when level
    };
    // Every piece of every path, for tests that work the drawing out without the cells.
    const std::vector<Segment>& segments() const { return segments_; }
    // How far right of a cell's left edge the winding at that edge is taken: less than
    // any distance between two points of an outline, so never on one.
    static constexpr double JustRight = 1.0 / (1 << 20);
    // The lines across a pixel's height that the soft form averages.
    static constexpr int SoftLines = 4;
    // The largest zoom that the edges are drawn at.
    static constexpr int MostZoom = 20;
    // Adds to inside[t], for the Z pixels t of dot `column` along one line, the length of
    // the pixel that is print: the winding just right of the dot's left edge and the
    // crossings within the dot, in order, say where. Drawing and its tests share it.
    static void addCoverage(int winding, const double* xs, const int* changes, int count, std::uint32_t column,
                            std::uint16_t zoom, double* inside);

private:
    struct Event {  // where a path crosses a cell's left edge, and how the winding changes
        double y;  // a float would round a crossing just below a line onto it
        int change;
    };
    struct Cell {
        std::uint32_t column;
        std::int32_t top;  // the winding just inside its top-left corner
        std::uint32_t firstEvent;
        std::uint32_t firstSegment;
        std::uint16_t events;
        std::uint16_t segments;
    };
    // The pieces of path in a cell, ready for the lines across it.
    struct CellPieces {
        struct Piece {
            double ymin, ymax, x0, y0, slope;
            int change;  // of the winding to its right
        };
        static constexpr std::uint32_t Room = 32;
        Piece room[Room];
        std::vector<Piece> more;  // for a cell of more pieces, which noise may give
        const Piece* pieces = nullptr;
        std::uint32_t count = 0;
        double left = 0, right = 0;
        // The crossings of the line at y within the cell, in order; how many.
        int crossings(double y, double* xs, int* changes) const;
    };

    void trace(const std::uint8_t* pixels);
    void index();
    bool print(std::int64_t x, std::int64_t y, const std::uint8_t* pixels) const;
    CellPieces piecesOf(const Cell& cell) const;
    // The heights of the lines across a row that the soft form averages at a zoom: line
    // k of pixel line j at [4j + k], (8 (Z row + j) + 2k + 1) / 8Z; worked out when a cell
    // of the row first needs them.
    struct SoftHeights {
        double at[SoftLines * MostZoom];
        bool made = false;
        const double* of(std::uint16_t zoom, std::uint32_t row);
    };
    // The soft levels of the zoom x zoom pixels of a crossed cell of the row of those
    // heights: for line j of them and plane p, the top `zoom` bits of bits[4j + p].
    void cellLevels(const Cell& cell, std::uint16_t zoom, const double* heights, std::uint32_t* bits) const;
    // cellLevels at one zoom, for a cell that no line crosses more often than it keeps
    // (else as cellLevelsLineByLine).
    template <int Zoom>
    void quickCellLevels(const Cell& cell, const double* heights, std::uint32_t* bits) const;
    // The same for a cell that a line crosses more often than cellLevels keeps: each line
    // from all the cell's pieces.
    void cellLevelsLineByLine(const Cell& cell, std::uint16_t zoom, const double* heights, std::uint32_t* bits) const;
    // The same, kept for cell `cellIndex` at this zoom (in `room` when memory is short).
    const std::uint32_t* keptLevels(std::size_t cellIndex, std::uint16_t zoom, std::uint32_t row,
                                    SoftHeights& heights, std::uint32_t* room);
    // The crossed cells of a row from column `firstColumn` on, and the row's end.
    std::pair<const Cell*, const Cell*> cellsOf(std::uint32_t row, std::uint32_t firstColumn) const;
    // The bytes of the page's layout from firstByte on, `count` of them, magnified.
    static constexpr std::size_t ExpansionEntryBytes = 24;  // the display's table's
    void expandStates(std::uint32_t row, std::uint32_t firstByte, std::uint32_t count, std::uint16_t zoom,
                      const std::uint8_t* expansion, std::size_t expansionStride, std::uint8_t* out) const;
    // The byte of the page's layout for cells 8 x byte onwards of a row; paper outside
    // the rows drawn.
    std::uint8_t stateByte(std::uint32_t row, std::uint32_t byte) const;
    bool drawn(std::uint32_t row) const { return row >= first_ && row < end_; }

    std::uint32_t width_ = 0;  // dots
    std::uint32_t first_ = 0;  // the rows drawn from
    std::uint32_t end_ = 0;
    std::uint32_t traceFirst_ = 0;  // the rows whose dots are followed
    std::uint32_t traceEnd_ = 0;
    std::uint32_t rowBytes_ = 0;
    std::vector<Segment> segments_;
    // The rest are of the rows drawn, counted from first_.
    std::vector<std::uint8_t> states_;  // a bit a cell, the page's layout: print throughout
    std::vector<Cell> cells_;           // the crossed cells, row by row, by column
    std::vector<std::uint32_t> rowStart_;
    std::vector<Event> events_;
    std::vector<std::uint32_t> cellSegments_;
    // The soft levels worked out at levelsZoom_: for each crossed cell its place in
    // levelBits_ (counted in cells, from 1) or 0 for none yet.
    std::uint16_t levelsZoom_ = 0;
    std::vector<std::uint32_t> levelSlots_;
    std::vector<std::uint32_t> levelBits_;
};

// The outline of a page made a band of rows at a time: the rows drawn first are made when
// they are drawn, and every other band on a thread of its own straight after, so that the
// first view of a long page, or of one drawn into, costs the rows seen, not the page, and
// scrolling on from there finds its rows made.
class OutlineBands {
public:
    static constexpr std::uint32_t StandardBandRows = 64;
    explicit OutlineBands(std::uint32_t bandRows = StandardBandRows);
    ~OutlineBands();
    OutlineBands(const OutlineBands&) = delete;
    OutlineBands& operator=(const OutlineBands&) = delete;

    // Forgets every band, for a page of height lines of width8 bytes.
    void reset(std::uint16_t width8, std::uint16_t height);
    // Makes the bands of rows firstRow up to endRow that are not made yet; false when
    // memory is short.
    bool prepare(const std::uint8_t* pixels, std::uint32_t firstRow, std::uint32_t endRow);
    // Makes the bands not made yet on a thread of its own, from a copy of the page, the
    // nearest to row `nearRow` first; once for a page until it is reset. Drawing takes
    // each band as it is done and makes the ones it needs sooner itself. Without the
    // memory or a thread the bands are made as they are drawn.
    void prepareRest(const std::uint8_t* pixels, std::uint32_t nearRow);
    // Waits until the thread has made every band, for tests and benchmarks.
    void finishRest();
    // As PageOutline's, from the band of the line's row (paper for one not prepared).
    void sharpLine(std::uint16_t zoom, std::uint32_t line, const PageOutline::Span& span, const std::uint8_t* expansion,
                   std::size_t expansionStride, std::uint8_t* out) const;
    void softLine(std::uint16_t zoom, std::uint32_t line, const PageOutline::Span& span, const std::uint8_t* expansion,
                  std::size_t expansionStride, std::uint8_t* out, std::size_t stride);
    // How many bands are made, for tests and benchmarks.
    std::size_t madeBands() const;

    // After soft drawing at `zoom` of rows firstRow up to endRow and columns firstColumn
    // up to endColumn: works out on a thread of its own the levels that the zooms next to
    // it, and zooms 2 to 4, would show from the same top-left corner, so that a change of
    // the zoom to one of them finds them made; once for each zoom drawn at in turn.
    // Drawing at another zoom stops it.
    void prepareLevelsNear(std::uint16_t zoom, std::uint32_t firstRow, std::uint32_t endRow,
                           std::uint32_t firstColumn, std::uint32_t endColumn);
    // Waits until the thread has worked them out, for tests and benchmarks.
    void finishLevelsNear();
    // Stops the thread and forgets what it made, not to begin again at this zoom, so that
    // a benchmark times drawing that works the levels out itself.
    void forgetLevelsNear();
    // How many bands have levels at `zoom` worked out and not drawn yet, for tests.
    std::size_t levelsReadyAt(std::uint16_t zoom) const;

private:
    struct Rest;
    struct Ahead;
    void stopLevelsNear();
    PageOutline& bandOf(std::uint16_t zoom, std::uint32_t line) const;
    // Makes band `band` from `pixels` unless it is made; false when memory is short.
    bool make(const std::uint8_t* pixels, std::uint32_t band);
    void stopRest();

    std::uint32_t bandRows_;
    std::uint16_t width8_ = 0;
    std::uint16_t height_ = 0;
    // Each band is set once, by whichever thread makes it first, and kept until reset.
    std::unique_ptr<std::atomic<PageOutline*>[]> bands_;
    std::uint32_t bandCount_ = 0;
    std::unique_ptr<Rest> rest_;
    bool restAsked_ = false;
    // The bands that keep soft levels, the last drawn first: enough for the tallest
    // screen at zoom 2 and the rows about it.
    static constexpr std::size_t LevelBands = 12;
    std::vector<std::uint32_t> levelBands_;
    std::unique_ptr<Ahead> ahead_;
    std::uint16_t aheadZoom_ = 0;  // the zoom whose neighbours it was asked for
    mutable PageOutline paper_;
};

}  // namespace kavin
