#include "app/czech_text.h"

#include <array>
#include <cstring>
#include <new>

#include "codepage/kamenicky.h"

namespace kavin {

namespace {

constexpr unsigned char FirstAccented = 0x80;
constexpr unsigned char LastAccented = 0xAB;
constexpr unsigned char LowerCaseBit = 0x20;

struct CasePair {
    unsigned char lower;
    unsigned char upper;
};

// The lower-case accented letters of the code page with their capitals. Every other code
// of the block is a capital already.
constexpr CasePair AccentedPairs[] = {
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x83, 0x85},  // ď Ď
    {0x84, 0x8E},  // ä Ä
    {0x87, 0x80},  // č Č
    {0x88, 0x89},  // ě Ě
    {0x8C, 0x9C},  // ľ Ľ
    {0x8D, 0x8A},  // ĺ Ĺ
    {0x91, 0x92},  // ž Ž
    {0x93, 0xA7},  // ô Ô
    {0x94, 0x99},  // ö Ö
    {0x96, 0xA6},  // ů Ů
    {0x98, 0x9D},  // ý Ý
    {0x9F, 0x86},  // ť Ť
    {0xA0, 0x8F},  // á Á
    {0xA1, 0x8B},  // í Í
    {0xA2, 0x95},  // ó Ó
    {0xA3, 0x97},  // ú Ú
    {0xA4, 0xA5},  // ň Ň
    {0xA8, 0x9B},  // š Š
    {0xA9, 0x9E},  // ř Ř
    {0xAA, 0xAB},  // ŕ Ŕ
};

constexpr auto AccentedUpper = [] {
    std::array<unsigned char, LastAccented - FirstAccented + 1> table{};
    for (int code = FirstAccented; code <= LastAccented; ++code) {
        table[code - FirstAccented] = static_cast<unsigned char>(code);
    }
    for (const CasePair pair : AccentedPairs) table[pair.lower - FirstAccented] = pair.upper;
    return table;
}();

// The accented capitals of the code page over their letters of the alphabet. Of them
// Č, Ř, Š and Ž are letters of their own, the rest only accented forms of their letter.
const char* const AccentedCapitals = "ÁÄČĎÉĚÍĹĽŇÓÖÔŔŘŠŤÚŮÜÝŽ"_kam;
constexpr char AlphabetLetters[] = "AACDEEILLNOOORRSTUUUYZ";
const char* const OwnLetters = "ČŘŠŽ"_kam;

// The place of one letter or sign in the order, and of its accent among the letter's forms.
// Signs come by their code, then the digits, then the letters, each letter with a place
// after it for the letter of its own that follows it (Č after C).
struct SortKey {
    int place = 0;
    int accent = 0;
};
constexpr int DigitPlaces = 256;
constexpr int LetterPlaces = 512;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int letterPlace(char letter, bool ownLetter) { return LetterPlaces + 2 * (letter - 'A') + (ownLetter ? 1 : 0); }

// The key of the letter or sign at `at`, which moves past it: one character, or the two of CH.
SortKey nextKey(const char*& at) {
    const unsigned char c = kamUpper(static_cast<unsigned char>(*at++));
    if (c == 'C' && kamUpper(static_cast<unsigned char>(*at)) == 'H') {
        ++at;
        return {letterPlace('H', true), 0};
    }
    if (c >= 'A' && c <= 'Z') return {letterPlace(static_cast<char>(c), false), 0};
    if (isDigit(static_cast<char>(c))) return {DigitPlaces + (c - '0'), 0};
    if (c >= FirstAccented) {
        if (const char* found = std::strchr(AccentedCapitals, c)) {
            const std::size_t index = static_cast<std::size_t>(found - AccentedCapitals);
            const bool own = std::strchr(OwnLetters, c) != nullptr;
            return {letterPlace(AlphabetLetters[index], own), own ? 0 : static_cast<int>(index) + 1};
        }
    }
    return {c, 0};
}

int sign(long difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

// Compares the numbers that the digit runs at `a` and `b` write, and moves past them;
// `zeros` notes the first difference in leading zeros, which orders equal numbers.
int compareNumbers(const char*& a, const char*& b, int& zeros) {
    const char* aEnd = a;
    const char* bEnd = b;
    while (isDigit(*aEnd)) ++aEnd;
    while (isDigit(*bEnd)) ++bEnd;
    const char* aDigits = a;
    const char* bDigits = b;
    while (aDigits + 1 < aEnd && *aDigits == '0') ++aDigits;
    while (bDigits + 1 < bEnd && *bDigits == '0') ++bDigits;
    int order = sign((aEnd - aDigits) - (bEnd - bDigits));
    if (order == 0) order = sign(std::memcmp(aDigits, bDigits, static_cast<std::size_t>(aEnd - aDigits)));
    if (zeros == 0) zeros = sign((aEnd - a) - (bEnd - b));
    a = aEnd;
    b = bEnd;
    return order;
}

}  // namespace

int compareForReader(const char* a, const char* b) {
    int accents = 0;
    int zeros = 0;
    int cases = 0;
    while (*a != '\0' && *b != '\0') {
        if (isDigit(*a) && isDigit(*b)) {
            if (const int order = compareNumbers(a, b, zeros); order != 0) return order;
            continue;
        }
        const char* aStart = a;
        const char* bStart = b;
        const SortKey aKey = nextKey(a);
        const SortKey bKey = nextKey(b);
        if (aKey.place != bKey.place) return sign(aKey.place - bKey.place);
        if (accents == 0) accents = sign(aKey.accent - bKey.accent);
        // At the same place and accent, two different characters differ in case alone.
        if (cases == 0 && *aStart != *bStart) {
            const auto first = static_cast<unsigned char>(*aStart);
            cases = kamUpper(first) == first ? -1 : 1;
        }
    }
    if (*a != *b) return *a == '\0' ? -1 : 1;
    if (accents != 0) return accents;
    if (zeros != 0) return zeros;
    return cases;
}

unsigned char kamUpper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c & ~LowerCaseBit);
    if (c >= FirstAccented && c <= LastAccented) return AccentedUpper[c - FirstAccented];
    return c;
}

void kamUpperBytes(char* text, std::int16_t count) {
    for (std::int16_t i = 0; i < count; ++i) {
        text[i] = static_cast<char>(kamUpper(static_cast<unsigned char>(text[i])));
    }
}

void kamUpperString(char* text) {
    for (; *text != '\0'; ++text) {
        *text = static_cast<char>(kamUpper(static_cast<unsigned char>(*text)));
    }
}

char* duplicateString(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[size];
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, size);
    return copy;
}

bool kamEqualIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (kamUpper(static_cast<unsigned char>(*a)) != kamUpper(static_cast<unsigned char>(*b))) return false;
        if (*a == '\0') return true;
    }
}

}  // namespace kavin
