#include "app/czech_text.h"

#include <array>
#include <cstring>
#include <new>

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

}  // namespace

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
