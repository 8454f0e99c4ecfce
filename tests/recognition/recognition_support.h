// What the recognition tests share: waiting for a recogniser the way the program does,
// and the character error rate of a text read against the text drawn.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "pc/bios_calls.h"
#include "recognition/recognizer.h"

namespace test {

// Polls the clock, as a waiting program does, until the recogniser has finished. The
// machine of a test has a virtual clock, which waits for the worker instead of running.
inline void waitForRecognition(kavin::Recognizer& recognizer) {
    for (int poll = 0; poll < 1000 && recognizer.state() == kavin::Recognizer::State::Working; ++poll) {
        pc::biosTickCount();
    }
}

// The characters of a UTF-8 text with every run of whitespace made one space and none
// at either end.
inline std::u32string foldedCharacters(const std::string& utf8) {
    std::u32string result;
    bool space = true;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = codepage::detail::decodeUtf8(utf8, i);
        const bool white = c == U' ' || c == U'\n' || c == U'\t' || c == U'\r';
        if (white) {
            if (!space) result.push_back(U' ');
        } else {
            result.push_back(c);
        }
        space = white;
    }
    if (!result.empty() && result.back() == U' ') result.pop_back();
    return result;
}

// The edit distance (insertions, deletions, substitutions of characters) between the
// two texts, whitespace folded.
inline std::size_t editDistance(const std::string& expected, const std::string& read) {
    const std::u32string a = foldedCharacters(expected);
    const std::u32string b = foldedCharacters(read);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// The edit distance over the length of the expected text.
inline double characterErrorRate(const std::string& expected, const std::string& read) {
    const std::size_t length = foldedCharacters(expected).size();
    return length == 0 ? 0.0
                       : static_cast<double>(editDistance(expected, read)) / static_cast<double>(length);
}

}  // namespace test
