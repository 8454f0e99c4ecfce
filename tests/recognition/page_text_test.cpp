// What the program asks of a recognised page: the line to speak at a place, the text from
// there on, the text file, the order of columns, and the second look at characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "recognition/glyph_checks.h"
#include "recognition/page_text.h"
#include "recognition/reading_order.h"

namespace {

using kavin::NoLine;
using kavin::PageText;
using kavin::TextBox;
using kavin::TextLine;

TextLine line(std::initializer_list<const char*> words, TextBox box, bool startsParagraph = false) {
    TextLine result;
    result.box = box;
    result.startsParagraph = startsParagraph;
    for (const char* word : words) {
        kavin::TextWord entry;
        entry.utf8 = word;
        entry.kamenicky = kavin::toKamenicky(word);
        entry.box = box;
        result.words.push_back(entry);
    }
    return result;
}

// Two columns side by side under a headline across both.
PageText twoColumns() {
    PageText text;
    text.lines = {
        line({"Nadpis"}, {0, 0, 1000, 40}, true),
        line({"levý", "první"}, {0, 50, 480, 80}, true),
        line({"levý", "dru-"}, {0, 90, 480, 120}),
        line({"hý"}, {0, 130, 480, 160}),
        line({"pravý", "první"}, {520, 50, 1000, 80}, true),
    };
    return text;
}

TEST(PageText, TheLineToReadIsTheOneAtTheRowInTheReadersColumn) {
    const PageText text = twoColumns();
    struct Case {
        int x;
        int y;
        std::size_t line;
    };
    const Case cases[] = {
        {100, 60, 1},   // inside a line of the left column
        {700, 60, 4},   // the same row in the right column
        {100, 85, 2},   // between two lines: the next one down
        {700, 140, 4},  // below the last line of its column: the last above
        {100, 20, 0},   // the headline runs across both columns
        {1200, 60, 4},  // beside every line: the nearest column
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text.lineAt(c.x, c.y), c.line) << c.x << "," << c.y;
    }
    EXPECT_EQ(PageText{}.lineAt(0, 0), NoLine);
}

// The window is given in page pixels: left, top, right, bottom.
TEST(PageText, TheLineToReadInAWindowIsTheFirstInItOrBelowItWhereverItsColumnsAre) {
    const PageText text = twoColumns();
    struct Case {
        TextBox window;
        std::size_t line;
    };
    const Case cases[] = {
        {{100, 0, 300, 200}, 0},     // the headline first, in reading order
        {{100, 45, 300, 200}, 1},    // the left column's first line
        {{100, 75, 300, 200}, 1},    // a line cut by the window's top is in it
        {{600, 45, 800, 200}, 4},    // the right column's line, not the left one's
        {{600, 85, 800, 200}, 2},    // past the right column's end: the other column's line
        {{100, 81, 300, 82}, 2},     // a band between two lines: the next one down
        {{600, 60, 800, 61}, 4},     // a band in the right column
        {{1100, 60, 1300, 200}, 1},  // beside all print: the first line in the rows
        {{1100, 45, 1300, 46}, 1},   // a band there: the first line there, then the rest
        {{100, 125, 300, 200}, 3},   // the left column's last line
        {{0, 200, 1000, 400}, NoLine},  // under everything
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text.lineInWindow(c.window), c.line)
            << c.window.left << "," << c.window.top << " to " << c.window.right << "," << c.window.bottom;
    }
    EXPECT_EQ(PageText{}.lineInWindow({0, 0, 100, 100}), NoLine);
}

TEST(PageText, SpeechJoinsLinesAndDividedWordsAndTheFileKeepsLinesAndParagraphs) {
    const PageText text = twoColumns();
    EXPECT_EQ(text.lineText(1), "levý první"_kam);
    EXPECT_EQ(text.lineText(9), "");
    EXPECT_EQ(text.textFrom(2), "levý druhý\npravý první"_kam);
    EXPECT_EQ(text.textFrom(5), "");
    EXPECT_EQ(text.utf8(), "Nadpis\n\nlevý první\nlevý dru-\nhý\n\npravý první\n");

    // The word to mark at a place of the spoken text "levý druhý\npravý první"; the
    // second half of the divided word is marked on its own line.
    struct Mark {
        std::size_t offset;
        std::size_t line;
        std::size_t word;
    };
    for (const Mark& mark : {Mark{0, 2, 0}, Mark{4, 2, 0}, Mark{5, 2, 1}, Mark{7, 2, 1}, Mark{10, 3, 0},
                             Mark{11, 4, 0}, Mark{100, 4, 1}}) {
        const kavin::WordPosition position = text.wordAt(2, mark.offset);
        EXPECT_EQ(position.line, mark.line) << mark.offset;
        EXPECT_EQ(position.word, mark.word) << mark.offset;
    }
    EXPECT_EQ(text.wordAt(5, 0).line, NoLine);

    // A hyphen before a capital is part of the words ("Frýdek-" "Místek").
    PageText names;
    names.lines = {line({"Frýdek-"}, {0, 0, 100, 20}), line({"Místek"}, {0, 30, 100, 50})};
    EXPECT_EQ(names.textFrom(0), "Frýdek- Místek"_kam);
}

TEST(PageText, WordsAreWrittenInTheCodePage) {
    struct Case {
        const char* read;
        const char* written;
    };
    const Case cases[] = {
        {"„Čtenáři“", "\"Čtenáři\""},
        {"‚ano‘", "'ano'"},
        {"2–3", "2-3"},
        {"a…", "a..."},
        {"©", ""},
        {"«Žluť»", "«Žluť»"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kavin::toKamenicky(c.read), codepage::utf8ToKamenicky(c.written)) << c.read;
    }
}

TEST(ReadingOrder, ColumnsAreReadOneAfterTheOtherBetweenLinesAcrossThem) {
    const std::vector<kavin::ColumnSpan> columns = {{0, 480}, {520, 1000}};
    std::vector<TextLine> lines = {
        line({"B1"}, {530, 100, 990, 130}),
        line({"A1"}, {10, 100, 470, 130}),
        line({"Hlava"}, {100, 0, 900, 60}),
        line({"A2"}, {10, 140, 470, 170}),
        line({"B2"}, {530, 140, 990, 170}),
        line({"Reklama"}, {50, 400, 950, 450}),
        line({"A3", "vlevo"}, {10, 500, 200, 530}),
        line({"A3", "vpravo"}, {300, 502, 470, 530}),
        line({"C1"}, {530, 500, 990, 530}),
    };
    kavin::orderByColumns(lines, columns);
    std::vector<std::string> order;
    std::vector<int> columnOfLine;
    for (const TextLine& l : lines) {
        order.push_back(l.words.front().utf8 + (l.words.size() > 1 ? " " + l.words[1].utf8 : ""));
        columnOfLine.push_back(l.column);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Hlava", "A1", "A2", "B1", "B2", "Reklama",
                                                "A3 vlevo", "A3 vpravo", "C1"}));
    EXPECT_EQ(columnOfLine, (std::vector<int>{-1, 0, 0, 1, 1, -1, 0, 0, 1}));

    // With one column the recogniser's own order stays.
    std::vector<TextLine> single = {line({"druhý"}, {0, 100, 10, 110}), line({"první"}, {0, 0, 10, 10})};
    kavin::orderByColumns(single, {{0, 1000}});
    EXPECT_EQ(single.front().words.front().utf8, "druhý");
}

// A row under the masthead, left and right, and well apart from the columns below it (a
// newspaper's issue and date) is read first, not as the first line of each column.
TEST(ReadingOrder, ARowSetApartAboveTheColumnsIsReadBeforeThem) {
    const std::vector<kavin::ColumnSpan> columns = {{0, 480}, {520, 1000}};
    std::vector<TextLine> lines = {
        line({"Hlava"}, {100, 0, 900, 50}),
        line({"Datum"}, {700, 60, 990, 80}),
        line({"Číslo"}, {10, 60, 200, 80}),
        line({"A1"}, {10, 120, 470, 140}),
        line({"B1"}, {530, 120, 990, 140}),
        line({"A2"}, {10, 150, 470, 170}),
        line({"B2"}, {530, 150, 990, 170}),
    };
    kavin::orderByColumns(lines, columns);
    std::vector<std::string> order;
    for (const TextLine& l : lines) order.push_back(l.words.front().utf8);
    EXPECT_EQ(order, (std::vector<std::string>{"Hlava", "Číslo", "Datum", "A1", "A2", "B1", "B2"}));
}

// A line of print drawn from rows of characters: '#' is ink. Each character of a row
// takes `Cell` pixels across.
struct Drawing {
    static constexpr int Cell = 8;
    kavin::InkImage image;
    explicit Drawing(const std::vector<std::string>& rows) {
        image = kavin::InkImage(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (rows[y][x] == '#') image.set(x, y);
            }
        }
    }
    // The characters as read, one a cell from the left.
    std::vector<kavin::SymbolReading> read(std::initializer_list<const char*> texts) const {
        std::vector<kavin::SymbolReading> symbols;
        int left = 0;
        for (const char* text : texts) {
            symbols.push_back({text, {left, 0, left + Cell - 1, image.height}});
            left += Cell;
        }
        return symbols;
    }
};

TEST(GlyphChecks, TwinsAreToldApartByTheirInk) {
    // Small letters stand on row 9 and reach up to row 4, capitals up to row 1. Drawn are
    // "a", "y", a crossed zero, "s", "S", a period, a comma, nothing, "n", "o"; read
    // were "a", "u", "8", "S", "s", a comma, a period, a bar, "n", "o". A letter's height
    // alone changes nothing: the capitals of many faces differ from their small letters
    // in more than that, and the recogniser knows those faces better.
    const Drawing line({
        "................................................................................",
        ".................#####...........#####..........................................",
        ".................#...#...........#..............................................",
        ".................#..##...........#..............................................",
        ".#####...#...#...#..##...#####...#...............................####....#####..",
        ".....#...#...#...#.#.#...#.......#####...........................#...#...#...#..",
        ".#####...#...#...##..#...#####.......#...........................#...#...#...#..",
        ".#...#...#...#...##..#.......#.......#...........................#...#...#...#..",
        ".#...#...#...#...#...#.......#.......#.....##......##............#...#...#...#..",
        ".#####...#####...#####...#####...#####.....##......##............#...#...#####..",
        ".............#.....................................#............................",
        ".............#....................................#.............................",
        ".........#####..................................................................",
    });
    const std::vector<std::string> checked = kavin::checkLineSymbols(
        line.image, line.read({"a", "u", "8", "S", "s", ",", ".", "|", "n", "o"}),
        {0, 0, line.image.width, line.image.height});
    EXPECT_EQ(checked, (std::vector<std::string>{"a", "y", "0", "S", "s", ".", ",", "", "n", "o"}));

    // A "u" whose box reaches over the next letter's descender stays a "u"; a period
    // whose box stands beside its dot stays, and one read into an empty space goes.
    const Drawing beside({
        "................................................",
        "................................................",
        "................................................",
        ".#####...#...#...####...........................",
        ".....#...#...#...#...#..........................",
        ".#####...#...#...#...#..........................",
        ".#...#...#...#...#...#..........................",
        ".#...#...#...#...####......##...................",
        ".#####...#####...#.........##...................",
        ".................#..............................",
        ".................#..............................",
        "................................................",
    });
    std::vector<kavin::SymbolReading> read = beside.read({"a", "u", "p", ".", "."});
    read[1].box.right = 22;        // over the "p"
    read[3].box = {22, 0, 23, 12};  // beside the dot
    read[4].box = {40, 0, 44, 12};  // in the empty space after it
    EXPECT_EQ(kavin::checkLineSymbols(beside.image, read, {0, 0, beside.image.width, beside.image.height}),
              (std::vector<std::string>{"a", "u", "p", ".", ""}));

    // An eight with a waist stays an eight.
    const Drawing eight({
        "........",
        ".#####..",
        ".#...#..",
        "..###...",
        ".#...#..",
        ".#...#..",
        ".#####..",
    });
    EXPECT_EQ(kavin::checkLineSymbols(eight.image, eight.read({"8"}), {0, 0, 8, 7}),
              (std::vector<std::string>{"8"}));
}

}  // namespace
