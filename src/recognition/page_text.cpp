#include "recognition/page_text.h"

#include <algorithm>
#include <limits>

#include "app/czech_text.h"
#include "codepage/kamenicky.h"

namespace kavin {

void TextBox::include(const TextBox& other) {
    if (other.empty()) return;
    if (empty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

namespace {

// How far x lies outside the span [from, to); 0 inside it.
int distanceOutside(int x, int from, int to) {
    if (x < from) return from - x;
    if (x >= to) return x - to + 1;
    return 0;
}

// A character that the recogniser gives in a typographic form which the code page writes
// plainly; 0 when there is none.
char plainForm(char32_t c) {
    switch (c) {
        case U'\u201C': case U'\u201D': case U'\u201E': case U'\u201F': case U'\u2033':
            return '"';
        case U'\u2018': case U'\u2019': case U'\u201A': case U'\u201B': case U'\u2032':
        case U'\u00B4': case U'`':
            return '\'';
        case U'\u2010': case U'\u2011': case U'\u2012': case U'\u2013': case U'\u2014':
        case U'\u2015': case U'\u2212':
            return '-';
        default:
            return 0;
    }
}

// A word divided at the end of a line: it ends in a hyphen after a letter, and the next
// line goes on in small letters ("pracov-" "níci").
bool endsDivided(const std::string& word) {
    return word.size() > 1 && word.back() == '-' && word[word.size() - 2] != '-';
}

bool startsSmall(const std::string& word) {
    if (word.empty()) return false;
    const auto first = static_cast<unsigned char>(word.front());
    return kamUpper(first) != first;
}

}  // namespace

std::string toKamenicky(const std::string& utf8) {
    std::string result;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = codepage::detail::decodeUtf8(utf8, i);
        if (c == U'\u2026') {
            result += "...";
            continue;
        }
        if (const char plain = plainForm(c)) {
            result.push_back(plain);
            continue;
        }
        // Signs outside the code page cannot be shown or spoken; they are dropped.
        const int code = codepage::unicodeToKamenicky(c);
        if (code >= 0x20) result.push_back(static_cast<char>(code));
    }
    return result;
}

std::size_t PageText::lineInWindow(const TextBox& window) const {
    const auto inOrBelow = [&window](const TextBox& box) { return box.bottom > window.top; };
    const auto acrossWindow = [&window](const TextBox& box) {
        return box.right > window.left && box.left < window.right;
    };
    bool anyAcross = false;
    for (const TextLine& line : lines) {
        if (inOrBelow(line.box) && acrossWindow(line.box)) anyAcross = true;
    }
    std::size_t inside = NoLine;
    std::size_t below = NoLine;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TextBox& box = lines[i].box;
        if (!inOrBelow(box) || (anyAcross && !acrossWindow(box))) continue;
        if (box.top < window.bottom) {
            if (inside == NoLine) inside = i;
        } else if (below == NoLine || box.top < lines[below].box.top) {
            below = i;
        }
    }
    return inside != NoLine ? inside : below;
}

std::size_t PageText::lineAt(int x, int y) const {
    if (lines.empty()) return NoLine;
    // Lines of the reader's column come first; only without any do the others count.
    bool anyInColumn = false;
    for (const TextLine& line : lines) {
        if (distanceOutside(x, line.box.left, line.box.right) == 0) anyInColumn = true;
    }
    std::size_t best = NoLine;
    long bestScore = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TextBox& box = lines[i].box;
        const int across = distanceOutside(x, box.left, box.right);
        if (anyInColumn && across != 0) continue;
        // Inside the line is best, then a line below (the next to read), then one above.
        long score = 0;
        if (y < box.top) {
            score = 1 + (box.top - y);
        } else if (y >= box.bottom) {
            score = (1L << 30) + (y - box.bottom);
        }
        score = score * 4 + (anyInColumn ? 0 : across);
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

std::string PageText::lineText(std::size_t index) const {
    std::string text;
    if (index >= lines.size()) return text;
    for (const TextWord& word : lines[index].words) {
        if (!text.empty()) text.push_back(' ');
        text += word.kamenicky;
    }
    return text;
}

// Builds textFrom(first) word by word; `visit` learns where each word begins in it.
template <typename Visit>
std::string joinFrom(const std::vector<TextLine>& lines, std::size_t first, Visit visit) {
    std::string text;
    bool joinNext = false;
    for (std::size_t i = first; i < lines.size(); ++i) {
        for (std::size_t w = 0; w < lines[i].words.size(); ++w) {
            const TextWord& word = lines[i].words[w];
            if (joinNext && startsSmall(word.kamenicky)) {
                text.pop_back();  // the dividing hyphen
            } else if (!text.empty()) {
                // A new paragraph or block (an address line, a headline) is heard as a
                // new sentence; the lines of a paragraph run on.
                text.push_back(w == 0 && lines[i].startsParagraph ? '\n' : ' ');
            }
            visit(text.size(), WordPosition{i, w});
            text += word.kamenicky;
            joinNext = false;
        }
        joinNext = !lines[i].words.empty() && endsDivided(lines[i].words.back().kamenicky);
    }
    return text;
}

std::string PageText::textFrom(std::size_t index) const {
    return joinFrom(lines, index, [](std::size_t, WordPosition) {});
}

WordPosition PageText::wordAt(std::size_t first, std::size_t offset) const {
    WordPosition found;
    joinFrom(lines, first, [&](std::size_t start, WordPosition position) {
        if (start <= offset || found.line == NoLine) found = position;
    });
    return found;
}

std::string PageText::utf8() const {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && lines[i].startsParagraph) text.push_back('\n');
        bool first = true;
        for (const TextWord& word : lines[i].words) {
            if (!first) text.push_back(' ');
            text += word.utf8;
            first = false;
        }
        text.push_back('\n');
    }
    return text;
}

}  // namespace kavin
