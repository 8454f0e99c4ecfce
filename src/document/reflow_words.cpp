// Cutting a page's ink into words.
//
// First the print is measured in narrow vertical strips, where the lines of different
// columns do not run into one another: how high a line's ink is, how far apart the
// lines are, and which widths of gaps separate letters and which words (the gap widths
// fall into two groups, split where they differ most).
//
// Then each region of the text area is cut recursively. A block is first trimmed to its
// ink. A rule across it (a frame's side, the line between two columns) is cut out as a
// piece of its own; otherwise a gutter, a gap of empty columns wider than words are
// apart, splits it into columns. Only a block without either is cut across: at rules
// running across it, or else at its widest gap between paragraphs, one cut at a time, so
// that every part is looked at for columns again before it is cut further. A block with
// no such gap is a paragraph: its lines are the runs of rows with ink (accents and dots
// joined to the line they belong to, two lines that touch parted at their thinnest
// row), and a line's words are the runs of its columns parted by gaps wider than the
// letters'.
#include "document/reflow_words.h"

#include <algorithm>
#include <cstring>

#include "document/acquired_page.h"
#include "document/page_view.h"

namespace kavin {

namespace {

constexpr int PixelsPerByte = 8;
// Room after each line of the ink map, so that eight bytes can be read from any byte.
constexpr std::size_t LinePadding = 8;

// A colour stands out from the paper when their brightness differs by this much of the
// whole range.
constexpr float InkContrast = 0.375f;

// A rule covers this share of the block it runs along, and is no thicker than a third of
// a text line; a block must be this many text lines long before a rule counts in it.
constexpr float RuleCover = 0.9f;
constexpr int RuleSpanLines = 3;
// Column counts for the rules are taken from at most this many rows of a block.
constexpr int RuleSampleRows = 32;

// How deep blocks are cut before what is left is taken as a paragraph.
constexpr int DeepestCut = 48;

// The set bits of a word, counted without a machine instruction the processor may lack.
int bitCount(std::uint64_t word) {
    word = word - ((word >> 1) & 0x5555555555555555ULL);
    word = (word & 0x3333333333333333ULL) + ((word >> 2) & 0x3333333333333333ULL);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((word * 0x0101010101010101ULL) >> 56);
}

int median(std::vector<int>& values, int fallback) {
    if (values.empty()) return fallback;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The brightness of a pixel level of a 4-bit page, 0 black to 1 white.
float brightness(std::uint8_t level, const ColourScheme& colours) {
    if (colours.mode == 0) return 1.0f - static_cast<float>(level) / 15.0f;
    const std::uint8_t* rgb = colours.palette() + 3 * (level & 0x0F);
    constexpr float DacTop = 63.0f;
    const float value = (0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]) / DacTop;
    return std::clamp(value, 0.0f, 1.0f);
}

// A run of equal values along one axis: from `start` up to `end`.
struct Run {
    int start = 0;
    int end = 0;
    int length() const { return end - start; }
};

// The runs of `true` in `marks`, offset by `origin`.
std::vector<Run> runsOf(const std::vector<std::uint8_t>& marks, int origin) {
    std::vector<Run> runs;
    const int size = static_cast<int>(marks.size());
    for (int i = 0; i < size;) {
        if (!marks[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < size && marks[static_cast<std::size_t>(i)]) ++i;
        runs.push_back({origin + start, origin + i});
    }
    return runs;
}

// Gap widths parted in two groups: the widest that still belongs to the narrow group,
// and the mean of the wide one; none when the widths do not fall into two groups.
struct GapGroups {
    int narrowLimit = 0;
    int wideMean = 0;
    bool found = false;
};

GapGroups groupGaps(const std::vector<int>& gaps) {
    GapGroups groups;
    if (gaps.size() < 4) return groups;
    const int widest = *std::max_element(gaps.begin(), gaps.end());
    std::vector<long> histogram(static_cast<std::size_t>(widest) + 1, 0);
    for (const int gap : gaps) ++histogram[static_cast<std::size_t>(gap)];
    const double total = static_cast<double>(gaps.size());
    double sum = 0;
    for (int w = 0; w <= widest; ++w) sum += static_cast<double>(w) * histogram[static_cast<std::size_t>(w)];
    // The limit at which the two groups differ most from each other, for their sizes.
    double narrowCount = 0;
    double narrowSum = 0;
    double best = -1;
    for (int limit = 0; limit < widest; ++limit) {
        narrowCount += histogram[static_cast<std::size_t>(limit)];
        narrowSum += static_cast<double>(limit) * histogram[static_cast<std::size_t>(limit)];
        const double wideCount = total - narrowCount;
        if (narrowCount == 0 || wideCount == 0) continue;
        const double narrowMean = narrowSum / narrowCount;
        const double wideMean = (sum - narrowSum) / wideCount;
        const double between = narrowCount * wideCount * (wideMean - narrowMean) * (wideMean - narrowMean);
        if (between > best) {
            best = between;
            groups.narrowLimit = limit;
            groups.wideMean = static_cast<int>(wideMean + 0.5);
            groups.found = wideMean >= 1.6 * std::max(narrowMean, 1.0);
        }
    }
    return groups;
}

// The print measured in vertical strips of the regions.
PrintMeasures measurePrint(const InkMap& ink, const std::vector<PixelBox>& regions,
                           int knownLineHeight) {
    std::vector<int> heights;
    std::vector<int> distances;
    std::vector<int> gaps;
    constexpr int NarrowestStrip = 64;
    constexpr int StripsPerRegion = 6;
    constexpr int LowestLine = 4;
    for (const PixelBox& region : regions) {
        const int stripWidth = std::min(std::max(region.width() / StripsPerRegion, NarrowestStrip), region.width());
        if (stripWidth <= 0) continue;
        for (int left = region.left; left < region.right; left += stripWidth) {
            const int right = std::min(left + stripWidth, region.right);
            std::vector<std::uint8_t> inked(static_cast<std::size_t>(region.height()));
            for (int y = region.top; y < region.bottom; ++y) {
                inked[static_cast<std::size_t>(y - region.top)] = ink.count(y, left, right) > 0;
            }
            Run previous{-1, -1};
            for (const Run& run : runsOf(inked, region.top)) {
                if (run.length() < LowestLine) continue;
                heights.push_back(run.length());
                if (previous.start >= 0 &&
                    run.start - previous.start < 3 * std::max(run.length(), previous.length())) {
                    distances.push_back(run.start - previous.start);
                }
                previous = run;
                const std::vector<Run> pieces =
                    runsOf(ink.inkedColumns({left, run.start, right, run.end}), left);
                for (std::size_t i = 1; i < pieces.size(); ++i) {
                    gaps.push_back(pieces[i].start - pieces[i - 1].end);
                }
            }
        }
    }

    PrintMeasures measures;
    const int lineFallback = knownLineHeight > 0 ? std::max(knownLineHeight * 2 / 3, LowestLine) : 16;
    measures.lineHeight = std::max(median(heights, lineFallback), LowestLine);
    const int pitchFallback = knownLineHeight > 0 ? knownLineHeight : measures.lineHeight * 3 / 2;
    measures.pitch = std::max(median(distances, pitchFallback), measures.lineHeight);
    // Gaps as wide as several lines are gutters and margins, not spaces.
    std::erase_if(gaps, [&](int gap) { return gap > 3 * measures.lineHeight; });
    const GapGroups groups = groupGaps(gaps);
    if (groups.found) {
        measures.letterGapLimit = std::clamp(groups.narrowLimit, 1, measures.lineHeight);
        measures.wordGap = std::max(groups.wideMean, measures.letterGapLimit + 1);
    } else {
        measures.letterGapLimit = std::max(measures.lineHeight / 4, 1);
        measures.wordGap = std::max(measures.lineHeight / 3, measures.letterGapLimit + 1);
    }
    return measures;
}

// A piece of the text area that the cutting left whole: a paragraph, or a rule; and the
// column of print it lies in, whose edges tell a line that ends early.
struct Block {
    PixelBox box;
    bool rule = false;
    PixelBox column;
};

class BlockCutter {
public:
    BlockCutter(const InkMap& ink, const PrintMeasures& measures) : ink_(ink), m_(measures) {
        ruleThickness_ = std::max(3, m_.lineHeight / 3);
        gutter_ = std::max(m_.lineHeight * 9 / 10, 2 * m_.wordGap);
        paragraphGap_ = std::max({m_.pitch * 3 / 5, (m_.pitch - m_.lineHeight) * 3 / 2, 2});
    }

    // Cuts `area`; `column` is the column it lies in, or none for a column of its own.
    void cut(const PixelBox& area, int depth, const PixelBox* column = nullptr) {
        const Projection block = project(area);
        const PixelBox& box = block.box;
        if (box.empty()) return;
        const PixelBox& within = column != nullptr ? *column : box;
        if (depth >= DeepestCut) {
            blocks.push_back({box, false, within});
            return;
        }
        if (cutIntoColumns(block, depth)) return;
        if (cutAcross(block, depth, within)) return;
        blocks.push_back({box, false, within});
    }

    std::vector<Block> blocks;

private:
    struct Cut {
        Run span;
        bool rule = false;
    };

    // A block trimmed to its ink, with the ink of each of its rows and whether each of
    // its columns has any; trimming leaves both as they were for the untrimmed block.
    struct Projection {
        PixelBox box;
        std::vector<int> rows;
        std::vector<std::uint8_t> columns;
    };

    Projection project(const PixelBox& area) const {
        Projection p;
        const int top = std::max(area.top, 0);
        const int bottom = std::min(area.bottom, ink_.height);
        std::vector<int> rows;
        int first = -1;
        int last = -1;
        for (int y = top; y < bottom; ++y) {
            const int count = ink_.count(y, area.left, area.right);
            rows.push_back(count);
            if (count > 0) {
                if (first < 0) first = y;
                last = y;
            }
        }
        if (first < 0) return p;
        const std::vector<std::uint8_t> columns = ink_.inkedColumns({area.left, first, area.right, last + 1});
        const auto left = std::find(columns.begin(), columns.end(), true);
        const auto right = std::find(columns.rbegin(), columns.rend(), true);
        p.box = {area.left + static_cast<int>(left - columns.begin()), first,
                 area.left + static_cast<int>(columns.rend() - right), last + 1};
        p.rows.assign(rows.begin() + (first - top), rows.begin() + (last + 1 - top));
        p.columns.assign(left, right.base());
        return p;
    }

    // Cuts the pieces between the cuts (in order along one axis) and emits the rules;
    // the pieces lie in `column`, or are columns of their own.
    template <typename Piece>
    void cutPieces(const std::vector<Cut>& cuts, int from, int to, int depth, const PixelBox* column,
                   Piece piece) {
        int start = from;
        for (const Cut& c : cuts) {
            if (c.span.start > start) cut(piece(start, c.span.start), depth + 1, column);
            if (c.rule) {
                const PixelBox rule = ink_.trimmed(piece(c.span.start, c.span.end));
                if (!rule.empty()) blocks.push_back({rule, true, column != nullptr ? *column : rule});
            }
            start = c.span.end;
        }
        if (to > start) cut(piece(start, to), depth + 1, column);
    }

    // Splits at rules down the block and at gutters; false when there are none.
    bool cutIntoColumns(const Projection& block, int depth) {
        const PixelBox& box = block.box;
        std::vector<Cut> cuts;
        const std::vector<std::uint8_t>& inked = block.columns;
        std::vector<std::uint8_t> empty(inked.size());
        std::transform(inked.begin(), inked.end(), empty.begin(), [](bool b) { return !b; });
        const bool tall = box.height() >= m_.pitch * 5 / 2;
        for (const Run& gap : runsOf(empty, box.left)) {
            // A gap as high as two lines may be two words that happen to stand one over
            // the other; only a wide one parts such a block.
            if (gap.length() < gutter_ || (!tall && gap.length() < 2 * m_.lineHeight)) continue;
            // Columns stand side by side; print on either side of the gap at different
            // heights (a date over on the right, an address below on the left) is parted
            // across instead, so that the upper one is read first.
            const PixelBox before = ink_.trimmed({box.left, box.top, gap.start, box.bottom});
            const PixelBox after = ink_.trimmed({gap.end, box.top, box.right, box.bottom});
            const int shared = std::min(before.bottom, after.bottom) - std::max(before.top, after.top);
            if (2 * shared >= std::min(before.height(), after.height())) cuts.push_back({gap, false});
        }
        if (box.height() >= RuleSpanLines * m_.lineHeight) {
            for (const Run& rule : rulesDown(box)) cuts.push_back({rule, true});
        }
        if (cuts.empty()) return false;
        std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.span.start < b.span.start; });
        cutPieces(cuts, box.left, box.right, depth, nullptr, [&](int left, int right) {
            return PixelBox{left, box.top, right, box.bottom};
        });
        return true;
    }

    // Columns of the block that are ink nearly all the way down, in runs thin enough
    // for a rule.
    std::vector<Run> rulesDown(const PixelBox& box) const {
        const int step = std::max(1, box.height() / RuleSampleRows);
        std::vector<int> counts(static_cast<std::size_t>(box.width()), 0);
        int samples = 0;
        for (int y = box.top; y < box.bottom; y += step, ++samples) {
            const std::uint8_t* line = ink_.row(y);
            // Byte by byte, passing over the many bytes of paper at once.
            for (int byte = box.left >> 3; byte <= (box.right - 1) >> 3; ++byte) {
                const std::uint8_t bits = line[byte];
                if (bits == 0) continue;
                for (int x = std::max(byte * PixelsPerByte, box.left);
                     x < std::min((byte + 1) * PixelsPerByte, box.right); ++x) {
                    if ((bits >> (7 - (x & 7))) & 1) ++counts[static_cast<std::size_t>(x - box.left)];
                }
            }
        }
        std::vector<std::uint8_t> covered(counts.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            covered[i] = static_cast<float>(counts[i]) >= RuleCover * static_cast<float>(samples);
        }
        std::vector<Run> rules = runsOf(covered, box.left);
        std::erase_if(rules, [&](const Run& r) { return r.length() > ruleThickness_; });
        return rules;
    }

    // Splits at rules across the block, else at its widest gap between paragraphs; false
    // when there is neither.
    bool cutAcross(const Projection& block, int depth, const PixelBox& column) {
        const PixelBox& box = block.box;
        std::vector<std::uint8_t> inked(static_cast<std::size_t>(box.height()));
        std::vector<std::uint8_t> ruled(inked.size());
        const bool wide = box.width() >= RuleSpanLines * m_.lineHeight;
        for (int y = box.top; y < box.bottom; ++y) {
            const int count = block.rows[static_cast<std::size_t>(y - box.top)];
            inked[static_cast<std::size_t>(y - box.top)] = count > 0;
            ruled[static_cast<std::size_t>(y - box.top)] =
                wide && static_cast<float>(count) >= RuleCover * static_cast<float>(box.width());
        }
        std::vector<Cut> cuts;
        for (const Run& rule : runsOf(ruled, box.top)) {
            if (rule.length() <= ruleThickness_) cuts.push_back({rule, true});
        }
        if (cuts.empty()) {
            std::vector<std::uint8_t> empty(inked.size());
            std::transform(inked.begin(), inked.end(), empty.begin(), [](bool b) { return !b; });
            Run widest;
            for (const Run& gap : runsOf(empty, box.top)) {
                if (gap.length() >= paragraphGap_ && gap.length() > widest.length()) widest = gap;
            }
            if (widest.length() == 0) return false;
            cuts.push_back({widest, false});
        }
        cutPieces(cuts, box.top, box.bottom, depth, &column, [&](int top, int bottom) {
            return PixelBox{box.left, top, box.right, bottom};
        });
        return true;
    }

    const InkMap& ink_;
    const PrintMeasures& m_;
    int ruleThickness_ = 3;
    int gutter_ = 16;
    int paragraphGap_ = 8;
};

// The lines of a paragraph block as runs of rows: accents and dots joined to the line
// beside them, two lines that touch parted at their thinnest row.
std::vector<Run> linesOf(const InkMap& ink, const PixelBox& block, const PrintMeasures& m) {
    std::vector<int> counts(static_cast<std::size_t>(block.height()));
    std::vector<std::uint8_t> inked(counts.size());
    for (int y = block.top; y < block.bottom; ++y) {
        counts[static_cast<std::size_t>(y - block.top)] = ink.count(y, block.left, block.right);
        inked[static_cast<std::size_t>(y - block.top)] = counts[static_cast<std::size_t>(y - block.top)] > 0;
    }
    std::vector<Run> lines = runsOf(inked, block.top);

    // A run much lower than a line is an accent or a dot: it belongs to the line below,
    // over whose letters it stands, or else to the line above, when one is near. A low
    // run whose ink fills its width is a rule or an underline, a line of its own.
    const int smallest = std::max(2, m.lineHeight * 9 / 20);
    const int near = std::max(2, m.lineHeight * 3 / 5);
    const auto filled = [&](const Run& run) {
        const PixelBox box = ink.trimmed({block.left, run.start, block.right, run.end});
        int fullest = 0;
        for (int y = run.start; y < run.end; ++y) fullest = std::max(fullest, counts[static_cast<std::size_t>(y - block.top)]);
        return 10 * fullest >= 7 * box.width();
    };
    std::vector<Run> joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Run run = lines[i];
        const bool mark = run.length() < smallest && !filled(run);
        if (mark && i + 1 < lines.size() && lines[i + 1].start - run.end <= near) {
            lines[i + 1].start = run.start;
            continue;
        }
        if (mark && !joined.empty() && run.start - joined.back().end <= near) {
            joined.back().end = run.end;
            continue;
        }
        joined.push_back(run);
    }
    lines = std::move(joined);

    // A run as high as two lines is two lines touching: parted at its thinnest row, when
    // that row is thin indeed.
    std::vector<Run> parted;
    std::vector<Run> pending(lines.rbegin(), lines.rend());
    while (!pending.empty()) {
        const Run run = pending.back();
        pending.pop_back();
        const int margin = m.lineHeight / 2;
        if (run.length() <= m.lineHeight * 9 / 5 || run.length() <= 2 * margin + 1) {
            parted.push_back(run);
            continue;
        }
        long total = 0;
        for (int y = run.start; y < run.end; ++y) total += counts[static_cast<std::size_t>(y - block.top)];
        int thinnest = run.start + margin;
        for (int y = run.start + margin; y < run.end - margin; ++y) {
            if (counts[static_cast<std::size_t>(y - block.top)] < counts[static_cast<std::size_t>(thinnest - block.top)]) {
                thinnest = y;
            }
        }
        const long average = total / run.length();
        if (5L * counts[static_cast<std::size_t>(thinnest - block.top)] > average) {
            parted.push_back(run);
            continue;
        }
        pending.push_back({thinnest + 1, run.end});
        pending.push_back({run.start, thinnest + 1});
    }
    return parted;
}

// The row just below the baseline of a line: the last row whose ink is a good part of
// the line's fullest row, above the descenders' few pixels.
int baselineOf(const InkMap& ink, const PixelBox& line) {
    int fullest = 0;
    std::vector<int> counts(static_cast<std::size_t>(line.height()));
    for (int y = line.top; y < line.bottom; ++y) {
        counts[static_cast<std::size_t>(y - line.top)] = ink.count(y, line.left, line.right);
        fullest = std::max(fullest, counts[static_cast<std::size_t>(y - line.top)]);
    }
    for (int y = line.bottom - 1; y >= line.top; --y) {
        if (10 * counts[static_cast<std::size_t>(y - line.top)] >= 3 * fullest) return y + 1;
    }
    return line.bottom;
}

// Where recognition parts the words of a line, and where it joins letters.
class RecognisedGaps {
public:
    RecognisedGaps(const RecognisedLines* recognised, const PixelBox& line) {
        if (recognised == nullptr) return;
        for (const std::vector<PixelBox>& words : *recognised) {
            for (const PixelBox& word : words) {
                const int middle = (word.top + word.bottom) / 2;
                if (middle < line.top || middle >= line.bottom) continue;
                if (word.right <= line.left || word.left >= line.right) continue;
                words_.push_back(word);
            }
        }
    }

    enum class Verdict { Unknown, Letters, Words };

    Verdict judge(const Run& gap, int slack) const {
        bool before = false;
        bool after = false;
        for (const PixelBox& word : words_) {
            if (word.left < gap.start && word.right > gap.end) return Verdict::Letters;
            if (word.right <= gap.start + slack && word.right >= gap.start - slack) before = true;
            if (word.left >= gap.end - slack && word.left <= gap.end + slack) after = true;
        }
        return before && after ? Verdict::Words : Verdict::Unknown;
    }

private:
    std::vector<PixelBox> words_;
};

class WordCutter {
public:
    WordCutter(const InkMap& ink, const PrintMeasures& measures, const RecognisedLines* recognised,
               std::vector<ReflowWord>& words)
        : ink_(ink), m_(measures), recognised_(recognised), words_(words) {}

    void paragraph(const Block& block) {
        if (block.rule) {
            words_.push_back({block.box, block.box.bottom, true});
            return;
        }
        struct Line {
            PixelBox box;
            std::size_t firstWord = 0;
        };
        std::vector<Line> lines;
        for (const Run& rows : linesOf(ink_, block.box, m_)) {
            const PixelBox band{block.box.left, rows.start, block.box.right, rows.end};
            const std::size_t first = words_.size();
            cutLine(ink_.trimmed(band));
            if (words_.size() == first) continue;
            PixelBox box = words_[first].box;
            for (std::size_t w = first; w < words_.size(); ++w) {
                box.left = std::min(box.left, words_[w].box.left);
                box.right = std::max(box.right, words_[w].box.right);
            }
            box.top = rows.start;
            box.bottom = rows.end;
            lines.push_back({box, first});
        }
        // A paragraph begins with the block, after a line that ended where the next
        // line's first word would still have fitted in its column, and at a line set in
        // from the block's left edge.
        const int indent = std::max(2, m_.lineHeight * 9 / 10);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            bool starts = i == 0;
            if (!starts) {
                const ReflowWord& first = words_[lines[i].firstWord];
                const int room = block.column.right - lines[i - 1].box.right;
                starts = room >= first.box.width() + m_.wordGap ||
                         lines[i].box.left - block.box.left >= indent;
            }
            words_[lines[i].firstWord].startsParagraph = starts;
        }
    }

private:
    void cutLine(const PixelBox& band) {
        if (band.empty()) return;
        const std::vector<Run> pieces = runsOf(ink_.inkedColumns(band), band.left);
        if (pieces.empty()) return;
        const RecognisedGaps recognised(recognised_, band);
        // Print larger than the page's usual keeps its letters further apart.
        const int limit = std::max(m_.letterGapLimit,
                                   m_.letterGapLimit * band.height() / std::max(m_.lineHeight, 1));
        const int baseline = baselineOf(ink_, band);
        int start = pieces.front().start;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const bool last = i + 1 == pieces.size();
            if (!last) {
                const Run gap{pieces[i].end, pieces[i + 1].start};
                RecognisedGaps::Verdict verdict = recognised.judge(gap, m_.letterGapLimit);
                if (verdict == RecognisedGaps::Verdict::Unknown) {
                    verdict = gap.length() > limit ? RecognisedGaps::Verdict::Words
                                                   : RecognisedGaps::Verdict::Letters;
                }
                if (verdict == RecognisedGaps::Verdict::Letters) continue;
            }
            const PixelBox word = ink_.trimmed({start, band.top, pieces[i].end, band.bottom});
            if (!word.empty()) words_.push_back({word, baseline, false});
            if (!last) start = pieces[i + 1].start;
        }
    }

    const InkMap& ink_;
    const PrintMeasures& m_;
    const RecognisedLines* recognised_;
    std::vector<ReflowWord>& words_;
};

}  // namespace

InkMap::InkMap(const std::uint8_t* pixels, std::uint16_t width8, std::uint16_t imageHeight,
               std::uint16_t bitsPerPixel, const ColourScheme& colours,
               const std::vector<PixelBox>& area)
    : width(width8 * PixelsPerByte), height(imageHeight), stride(width8 + LinePadding) {
    bits_.assign(stride * static_cast<std::size_t>(height) + LinePadding, 0);
    if (pixels == nullptr) return;
    const std::size_t lineBytes = static_cast<std::size_t>(width8) * bitsPerPixel;
    std::vector<PixelBox> clipped;
    for (const PixelBox& box : area) {
        const PixelBox inside{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, width),
                              std::min(box.bottom, height)};
        if (!inside.empty()) clipped.push_back(inside);
    }
    if (bitsPerPixel == 1) {
        for (const PixelBox& box : clipped) {
            const int first = box.left >> 3;
            const int last = (box.right - 1) >> 3;
            const auto head = static_cast<std::uint8_t>(0xFF >> (box.left & 7));
            const auto tail = static_cast<std::uint8_t>(0xFF << (7 - ((box.right - 1) & 7)));
            for (int y = box.top; y < box.bottom; ++y) {
                const std::uint8_t* source = pixels + lineBytes * static_cast<std::size_t>(y);
                std::uint8_t* line = bits_.data() + stride * static_cast<std::size_t>(y);
                if (first == last) {
                    line[first] |= static_cast<std::uint8_t>(source[first] & head & tail);
                    continue;
                }
                line[first] |= static_cast<std::uint8_t>(source[first] & head);
                line[last] |= static_cast<std::uint8_t>(source[last] & tail);
                for (int byte = first + 1; byte < last; ++byte) line[byte] |= source[byte];
            }
        }
        return;
    }
    if (bitsPerPixel != 4) return;
    const auto levelAt = [](const std::uint8_t* line, int x) { return (line[x >> 1] >> (x & 1 ? 0 : 4)) & 0x0F; };
    // The paper is the level most of the area shows: counted by bytes of two pixels, the
    // odd pixels at the edges by themselves.
    long pairs[256] = {};
    long histogram[16] = {};
    for (const PixelBox& box : clipped) {
        const int evenLeft = (box.left + 1) & ~1;
        const int evenRight = box.right & ~1;
        for (int y = box.top; y < box.bottom; ++y) {
            const std::uint8_t* source = pixels + lineBytes * static_cast<std::size_t>(y);
            if (evenLeft >= evenRight) {
                for (int x = box.left; x < box.right; ++x) ++histogram[levelAt(source, x)];
                continue;
            }
            if (box.left & 1) ++histogram[levelAt(source, box.left)];
            if (box.right & 1) ++histogram[levelAt(source, box.right - 1)];
            for (int byte = evenLeft / 2; byte < evenRight / 2; ++byte) ++pairs[source[byte]];
        }
    }
    for (int pair = 0; pair < 256; ++pair) {
        histogram[pair >> 4] += pairs[pair];
        histogram[pair & 0x0F] += pairs[pair];
    }
    paper = static_cast<std::uint8_t>(std::max_element(std::begin(histogram), std::end(histogram)) - histogram);
    bool inkLevel[16];
    for (int level = 0; level < 16; ++level) {
        inkLevel[level] = fourBitInk(static_cast<std::uint8_t>(level), paper, colours);
    }
    // Two pixels' ink as the two bits they become, for whole bytes of eight pixels.
    std::uint8_t pairInk[256];
    for (int pair = 0; pair < 256; ++pair) {
        pairInk[pair] = static_cast<std::uint8_t>((inkLevel[pair >> 4] ? 2 : 0) | (inkLevel[pair & 0x0F] ? 1 : 0));
    }
    for (const PixelBox& box : clipped) {
        const int alignedLeft = (box.left + 7) & ~7;
        const int alignedRight = box.right & ~7;
        for (int y = box.top; y < box.bottom; ++y) {
            const std::uint8_t* source = pixels + lineBytes * static_cast<std::size_t>(y);
            std::uint8_t* line = bits_.data() + stride * static_cast<std::size_t>(y);
            const auto single = [&](int x) {
                if (inkLevel[levelAt(source, x)]) line[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            };
            if (alignedLeft >= alignedRight) {
                for (int x = box.left; x < box.right; ++x) single(x);
                continue;
            }
            for (int x = box.left; x < alignedLeft; ++x) single(x);
            for (int x = alignedRight; x < box.right; ++x) single(x);
            for (int x = alignedLeft; x < alignedRight; x += PixelsPerByte) {
                const std::uint8_t* four = source + x / 2;
                line[x >> 3] = static_cast<std::uint8_t>(pairInk[four[0]] << 6 | pairInk[four[1]] << 4 |
                                                         pairInk[four[2]] << 2 | pairInk[four[3]]);
            }
        }
    }
}

bool fourBitInk(std::uint8_t level, std::uint8_t paper, const ColourScheme& colours) {
    const float difference = brightness(level, colours) - brightness(paper, colours);
    return difference >= InkContrast || difference <= -InkContrast;
}

int InkMap::count(int y, int left, int right) const {
    left = std::max(left, 0);
    right = std::min(right, width);
    if (y < 0 || y >= height || left >= right) return 0;
    const std::uint8_t* line = row(y);
    const int first = left >> 3;
    const int last = (right - 1) >> 3;
    const auto head = static_cast<std::uint8_t>(0xFF >> (left & 7));
    const auto tail = static_cast<std::uint8_t>(0xFF << (7 - ((right - 1) & 7)));
    if (first == last) return bitCount(line[first] & head & tail);
    int total = bitCount(line[first] & head) + bitCount(line[last] & tail);
    int i = first + 1;
    for (; i + 8 <= last; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, line + i, sizeof word);
        if (word != 0) total += bitCount(word);
    }
    // The rest of the line, read as one word whose bytes past its end are left out.
    if (i < last) {
        std::uint64_t word = 0;
        std::memcpy(&word, line + i, static_cast<std::size_t>(last - i));
        total += bitCount(word);
    }
    return total;
}

bool InkMap::any(const PixelBox& box) const {
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, height); ++y) {
        if (count(y, box.left, box.right) > 0) return true;
    }
    return false;
}

std::vector<std::uint8_t> InkMap::inkedColumns(const PixelBox& box) const {
    const int left = std::max(box.left, 0);
    const int right = std::min(box.right, width);
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(std::max(box.width(), 0)), false);
    if (left >= right) return columns;
    const int first = left >> 3;
    const int last = (right - 1) >> 3;
    std::vector<std::uint8_t> any(static_cast<std::size_t>(last - first + 1) + LinePadding, 0);
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, height); ++y) {
        const std::uint8_t* line = row(y) + first;
        int i = 0;
        for (; i + 8 <= last - first + 1; i += 8) {
            std::uint64_t word;
            std::uint64_t sum;
            std::memcpy(&word, line + i, sizeof word);
            std::memcpy(&sum, any.data() + i, sizeof sum);
            sum |= word;
            std::memcpy(any.data() + i, &sum, sizeof sum);
        }
        for (; i <= last - first; ++i) any[static_cast<std::size_t>(i)] |= line[i];
    }
    for (int x = left; x < right; ++x) {
        columns[static_cast<std::size_t>(x - box.left)] = (any[static_cast<std::size_t>((x >> 3) - first)] >> (7 - (x & 7))) & 1;
    }
    return columns;
}

PixelBox InkMap::trimmed(const PixelBox& box) const {
    int top = std::max(box.top, 0);
    int bottom = std::min(box.bottom, height);
    while (top < bottom && count(top, box.left, box.right) == 0) ++top;
    while (bottom > top && count(bottom - 1, box.left, box.right) == 0) --bottom;
    if (top >= bottom) return {};
    const std::vector<std::uint8_t> columns = inkedColumns({box.left, top, box.right, bottom});
    const auto first = std::find(columns.begin(), columns.end(), true);
    const auto last = std::find(columns.rbegin(), columns.rend(), true);
    return {box.left + static_cast<int>(first - columns.begin()), top,
            box.left + static_cast<int>(columns.rend() - last), bottom};
}

std::vector<PixelBox> textRegions(const PageView& page) {
    const int width = page.width8 * PixelsPerByte;
    const int height = page.height;
    int left = std::min(page.textLeft * PixelsPerByte, width);
    int right = std::min(page.textRight * PixelsPerByte, width);
    if (right <= left) {
        left = 0;
        right = width;
    }
    int top = std::min<int>(page.textTop, height);
    int bottom = std::min<int>(page.textBottom, height);
    if (bottom <= top) {
        top = 0;
        bottom = height;
    }
    std::vector<PixelBox> regions{{left, top, right, bottom}};
    const auto* acquired = dynamic_cast<const AcquiredPageView*>(&page);
    if (acquired == nullptr || acquired->columnPitch == 0) return regions;
    for (int k = 1; k < acquired->columnCount; ++k) {
        const int columnLeft = left + k * acquired->columnPitch;
        if (columnLeft >= width) break;
        regions.push_back({columnLeft, top, std::min(columnLeft + (right - left), width), bottom});
    }
    return regions;
}

PrintWords findWords(const InkMap& ink, const std::vector<PixelBox>& regions,
                     const RecognisedLines* recognised, int knownLineHeight) {
    // Regions that overlap give their shared columns to the first of them only.
    std::vector<PixelBox> separate;
    for (const PixelBox& region : regions) {
        PixelBox part{std::max(region.left, 0), std::max(region.top, 0), std::min(region.right, ink.width),
                      std::min(region.bottom, ink.height)};
        for (const PixelBox& before : separate) {
            const bool sameRows = part.top < before.bottom && before.top < part.bottom;
            if (sameRows && part.left < before.right && part.right > before.left) {
                part.left = std::max(part.left, before.right);
            }
        }
        if (!part.empty()) separate.push_back(part);
    }

    PrintWords result;
    result.measures = measurePrint(ink, separate, knownLineHeight);
    BlockCutter cutter(ink, result.measures);
    for (const PixelBox& region : separate) cutter.cut(region, 0);
    WordCutter words(ink, result.measures, recognised, result.words);
    for (const Block& block : cutter.blocks) words.paragraph(block);
    return result;
}

}  // namespace kavin
