#include "recognition/reading_order.h"

#include <algorithm>
#include <iterator>

namespace kavin {

namespace {

int overlap(int left, int right, const ColumnSpan& column) {
    return std::max(0, std::min(right, column.right) - std::max(left, column.left));
}

// The column that holds a line, or -1 when the line runs across several: it covers a
// good part of more than one of them.
int columnOf(const TextBox& box, const std::vector<ColumnSpan>& columns) {
    const int width = box.right - box.left;
    int best = 0;
    int bestOverlap = -1;
    int covered = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int shared = overlap(box.left, box.right, columns[i]);
        const int columnWidth = columns[i].right - columns[i].left;
        if (4 * shared > std::min(width, columnWidth)) ++covered;
        if (shared > bestOverlap) {
            bestOverlap = shared;
            best = static_cast<int>(i);
        }
    }
    if (covered > 1) return -1;
    if (bestOverlap > 0) return best;
    // Beside every column, in a margin: the nearest column takes it.
    int nearest = 0;
    int nearestDistance = -1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int distance = box.right <= columns[i].left ? columns[i].left - box.right
                                                          : box.left - columns[i].right;
        if (nearestDistance < 0 || distance < nearestDistance) {
            nearestDistance = distance;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

// Two lines share a row when each reaches past the middle of the other.
bool sameRow(const TextBox& a, const TextBox& b) {
    return a.top < (b.top + b.bottom) / 2 && b.top < (a.top + a.bottom) / 2;
}

// A row at the top of a band with lines in several columns, set well apart from what
// follows (a newspaper's dateline under its masthead, left and right), belongs to no
// column: it is read first, left to right, and taken out of the band.
void takeLeadingRow(std::vector<TextLine>& band, std::vector<TextLine>& lines) {
    if (band.size() < 3) return;
    const auto topmost = std::min_element(band.begin(), band.end(), [](const TextLine& a, const TextLine& b) {
        return a.box.top < b.box.top;
    });
    const TextBox first = topmost->box;
    std::vector<TextLine> row;
    std::vector<TextLine> rest;
    for (TextLine& line : band) {
        (sameRow(line.box, first) ? row : rest).push_back(std::move(line));
    }
    int rowBottom = 0;
    int rowHeight = 0;
    bool severalColumns = false;
    for (const TextLine& line : row) {
        rowBottom = std::max(rowBottom, line.box.bottom);
        rowHeight = std::max(rowHeight, line.box.bottom - line.box.top);
        severalColumns = severalColumns || line.column != row.front().column;
    }
    int nextTop = -1;
    for (const TextLine& line : rest) nextTop = nextTop < 0 ? line.box.top : std::min(nextTop, line.box.top);
    if (!severalColumns || rest.empty() || nextTop - rowBottom < rowHeight) {
        band = std::move(row);
        band.insert(band.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
        return;
    }
    std::stable_sort(row.begin(), row.end(),
                     [](const TextLine& a, const TextLine& b) { return a.box.left < b.box.left; });
    for (TextLine& line : row) {
        line.startsParagraph = true;
        lines.push_back(std::move(line));
    }
    band = std::move(rest);
}

}  // namespace

void orderByColumns(std::vector<TextLine>& lines, const std::vector<ColumnSpan>& columns) {
    if (columns.size() < 2) {
        for (TextLine& line : lines) line.column = 0;
        return;
    }
    for (TextLine& line : lines) line.column = columnOf(line.box, columns);

    std::vector<TextLine> byHeight = std::move(lines);
    std::stable_sort(byHeight.begin(), byHeight.end(), [](const TextLine& a, const TextLine& b) {
        return a.box.top + a.box.bottom < b.box.top + b.box.bottom;
    });
    lines.clear();
    std::vector<TextLine> band;
    const auto flushBand = [&] {
        takeLeadingRow(band, lines);
        // Column by column; within one, top to bottom, and lines of one row left to right.
        std::stable_sort(band.begin(), band.end(), [](const TextLine& a, const TextLine& b) {
            if (a.column != b.column) return a.column < b.column;
            return a.box.top < b.box.top;
        });
        for (std::size_t i = 1; i < band.size(); ++i) {
            for (std::size_t j = i; j > 0; --j) {
                const TextLine& before = band[j - 1];
                const TextLine& after = band[j];
                if (before.column != after.column || !sameRow(before.box, after.box) ||
                    before.box.left <= after.box.left) {
                    break;
                }
                std::swap(band[j - 1], band[j]);
            }
        }
        int column = -2;
        for (TextLine& line : band) {
            if (line.column != column) line.startsParagraph = true;
            column = line.column;
            lines.push_back(std::move(line));
        }
        band.clear();
    };
    for (TextLine& line : byHeight) {
        if (line.column >= 0) {
            band.push_back(std::move(line));
            continue;
        }
        flushBand();
        lines.push_back(std::move(line));
    }
    flushBand();
}

}  // namespace kavin
