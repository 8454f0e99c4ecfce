#include "host/speech_text.h"

#include <array>
#include <cstdint>
#include <string>

#include "codepage/kamenicky.h"

namespace host {

namespace {

constexpr char LineFeed = '\n';
constexpr char CarriageReturn = '\r';
constexpr std::string_view PauseMarks = ".!?:;,";

// The capital and the small form of each Czech and Slovak letter of the code page.
constexpr std::uint8_t LetterPairs[][2] = {
    {0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x85, 0x83}, {0x8E, 0x84}, {0x86, 0x9F},
    {0x89, 0x88}, {0x8A, 0x8D}, {0x8B, 0xA1}, {0x9C, 0x8C}, {0x8F, 0xA0}, {0x92, 0x91},
    {0xA7, 0x93}, {0x99, 0x94}, {0x95, 0xA2}, {0xA6, 0x96}, {0x97, 0xA3}, {0x9D, 0x98},
    {0x9B, 0xA8}, {0x9E, 0xA9}, {0xA5, 0xA4}, {0xAB, 0xAA},
};

enum class LetterCase : std::uint8_t { NotALetter, Capital, Small };

struct Letters {
    std::array<LetterCase, 256> kind{};
    std::array<std::uint8_t, 256> small{};
};

constexpr Letters makeLetters() {
    Letters letters;
    for (int code = 0; code < 256; ++code) letters.small[code] = static_cast<std::uint8_t>(code);
    for (int code = 'A'; code <= 'Z'; ++code) {
        letters.kind[code] = LetterCase::Capital;
        letters.kind[code + 32] = LetterCase::Small;
        letters.small[code] = static_cast<std::uint8_t>(code + 32);
    }
    for (const auto& pair : LetterPairs) {
        letters.kind[pair[0]] = LetterCase::Capital;
        letters.kind[pair[1]] = LetterCase::Small;
        letters.small[pair[0]] = pair[1];
    }
    return letters;
}

constexpr Letters TheLetters = makeLetters();

LetterCase caseOf(char c) { return TheLetters.kind[static_cast<unsigned char>(c)]; }

// Whether a line that ends here needs no pause of its own: it is empty, or it ends with
// a mark that the engines already pause at.
bool endsWithPause(const std::string& text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos || PauseMarks.find(text[last]) != std::string_view::npos;
}

// Puts in lower case each word in which a small letter is followed by a capital one.
void lowerSplitWords(std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        if (caseOf(text[start]) == LetterCase::NotALetter) {
            ++start;
            continue;
        }
        std::size_t end = start;
        bool split = false;
        while (end < text.size() && caseOf(text[end]) != LetterCase::NotALetter) {
            if (end > start && caseOf(text[end - 1]) == LetterCase::Small &&
                caseOf(text[end]) == LetterCase::Capital) {
                split = true;
            }
            ++end;
        }
        if (split) {
            for (std::size_t i = start; i < end; ++i) {
                text[i] = static_cast<char>(TheLetters.small[static_cast<unsigned char>(text[i])]);
            }
        }
        start = end;
    }
}

}  // namespace

std::string spokenForm(std::string_view kamenicky, std::vector<std::size_t>* sources) {
    std::string text;
    text.reserve(kamenicky.size() + 8);
    if (sources) sources->clear();
    // Every character added here stays one character in UTF-8, so its source is known.
    const auto noteSource = [&](std::size_t from, std::size_t count) {
        if (sources) sources->insert(sources->end(), count, from);
    };
    for (std::size_t i = 0; i < kamenicky.size(); ++i) {
        const char c = kamenicky[i];
        if (c == LineFeed || c == CarriageReturn) {
            const std::size_t lineBreak = i;
            // CR LF is one line break.
            if (c == CarriageReturn && i + 1 < kamenicky.size() && kamenicky[i + 1] == LineFeed)
                ++i;
            const char* pause = endsWithPause(text) ? " " : ". ";
            text += pause;
            noteSource(lineBreak, std::char_traits<char>::length(pause));
            continue;
        }
        const auto code = static_cast<unsigned char>(c);
        text += code < 0x20 || code == 0x7F ? ' ' : c;
        noteSource(i, 1);
    }
    lowerSplitWords(text);
    return codepage::kamenickyToUtf8(text);
}

}  // namespace host
