// The text recognised on a page: its lines in reading order, each word with its box in
// the page's own pixels, in UTF-8 for files and in the program's code page for speech.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavin {

// A rectangle of page pixels; right and bottom lie just outside it.
struct TextBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    void include(const TextBox& other);
};

struct TextWord {
    std::string utf8;
    std::string kamenicky;  // the same word in the code page, for speech and display
    TextBox box;
};

struct TextLine {
    std::vector<TextWord> words;
    TextBox box;
    // The column of the page's layout that holds the line (0 the first), or -1 for a line
    // across several columns.
    int column = 0;
    // The line begins a paragraph or a block of print.
    bool startsParagraph = false;
};

// No line at a place asked for.
inline constexpr std::size_t NoLine = static_cast<std::size_t>(-1);

// A word of the page: its line and its place in that line.
struct WordPosition {
    std::size_t line = NoLine;
    std::size_t word = 0;
};

struct PageText {
    std::vector<TextLine> lines;

    // The line to read at image row `y` when the reader looks at pixel column `x`: the
    // line there, else the next one below it, else the last above it; lines beside the
    // column of x count only when none is in it. NoLine for a page without text.
    std::size_t lineAt(int x, int y) const;

    // The line to read for a window over the page's pixels: the first line, in reading
    // order, that is at least partly within the window's rows, else the topmost below
    // them. Lines that reach into the window's columns come first; only when none in or
    // below the window does, the others count, so that a window over the margin still
    // finds the print beside it. NoLine when no line lies in or below the window.
    std::size_t lineInWindow(const TextBox& window) const;

    // One line's words in the code page, separated by spaces.
    std::string lineText(std::size_t index) const;
    // The text from line `index` to the end of the page, in the code page, for speech:
    // lines joined by spaces, a line that begins a paragraph after a line break, a word
    // divided at a line's end joined again.
    std::string textFrom(std::size_t index) const;
    // The word that holds byte `offset` of textFrom(first), or of lineText(first), which
    // begins the same way: the word to mark while the voice speaks there. A space counts
    // with the word before it; an offset past the end gives the last word.
    WordPosition wordAt(std::size_t first, std::size_t offset) const;
    // The whole text in UTF-8, one line a line, an empty line before each paragraph;
    // for a text file beside a saved document.
    std::string utf8() const;
};

// A word in UTF-8 as the code page writes it: typographic quotes and dashes become their
// plain forms, and characters the code page lacks are left out.
std::string toKamenicky(const std::string& utf8);

}  // namespace kavin
