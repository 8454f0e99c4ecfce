/*
 * Checks the conversion between UTF-8 and the one-byte Kamenický code page from several sides: the
 * `_kam` literal, the string functions, the single-character lookup and the table behind it.
 * Expected bytes are written as hex escapes or numbers, so a mistake shared by both directions
 * cannot hide behind a round trip. The inputs are typed as plain literals, so this source must be
 * compiled as UTF-8.
 */
#include "codepage/kamenicky.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(Kamenicky, LiteralsBecomeCodePageBytesAtCompileTime) {
    // The literal is converted by the compiler: its bytes are those of the code page.
    constexpr const char* text = "Konec\nčtení"_kam;
    EXPECT_EQ(std::string(text), std::string("Konec\n\x87ten\xA1"));
    EXPECT_EQ(std::string("ŽLUŤOUČKÝ kůň"_kam), std::string("\x92LU\x86OU\x80K\x9D k\x96\xA4"));
    EXPECT_EQ(std::string(""_kam), std::string());
}

TEST(Kamenicky, EveryCodeRoundTripsThroughUtf8) {
    // Codes below 0x20 are left out. The counter is an int because a char could never reach 256
    // and end the loop.
    for (int code = 0x20; code < 256; ++code) {
        const std::string byte(1, static_cast<char>(code));
        EXPECT_EQ(codepage::utf8ToKamenicky(codepage::kamenickyToUtf8(byte)), byte) << code;
    }
}

TEST(Kamenicky, TheCzechLettersStandWhereTheCodePagePutsThem) {
    struct Case {
        char32_t letter;
        int code;
    };
    const Case cases[] = {{U'Č', 0x80}, {U'ü', 0x81}, {U'é', 0x82}, {U'ď', 0x83}, {U'Ď', 0x85},
                          {U'Ť', 0x86}, {U'č', 0x87}, {U'ě', 0x88}, {U'Ě', 0x89}, {U'Í', 0x8B},
                          {U'Á', 0x8F}, {U'É', 0x90}, {U'ž', 0x91}, {U'Ž', 0x92}, {U'ů', 0x96},
                          {U'Ú', 0x97}, {U'ý', 0x98}, {U'Š', 0x9B}, {U'Ý', 0x9D}, {U'Ř', 0x9E},
                          {U'ť', 0x9F}, {U'á', 0xA0}, {U'í', 0xA1}, {U'ó', 0xA2}, {U'ú', 0xA3},
                          {U'ň', 0xA4}, {U'Ň', 0xA5}, {U'Ů', 0xA6}, {U'š', 0xA8}, {U'ř', 0xA9},
                          {U'─', 0xC4}, {U'█', 0xDB}};
    for (const Case& c : cases) {
        EXPECT_EQ(codepage::unicodeToKamenicky(c.letter), c.code);
        // The table is indexed by the code itself, so Č must be found at entry 0x80.
        EXPECT_EQ(codepage::kamenickyToUnicode[c.code], c.letter);
    }
}

TEST(Kamenicky, OnlyWellFormedUtf8IsTakenForIt) {
    const std::string czech = "Vážená paní, děkujeme. €";
    EXPECT_TRUE(codepage::isUtf8(czech));
    EXPECT_TRUE(codepage::isUtf8(""));
    EXPECT_TRUE(codepage::isUtf8("\xF0\x9F\x93\x96"));  // beyond the first plane
    // In the first entry á has become 0xA0, a continuation byte with no lead before it. "a\x80"
    // "b" is split because b is a hex digit and would join the escape.
    const std::pair<const char*, std::string> broken[] = {
        {"Kamenický bytes", codepage::utf8ToKamenicky("Vážená paní")},
        {"a sequence cut short at the end", czech.substr(0, czech.size() - 1)},
        {"a lone continuation byte", "a\x80" "b"},
        {"a lead byte without its continuation", "\xC3 b"},
        {"an overlong form of '/'", "\xC0\xAF"},
        {"an overlong three-byte form", "\xE0\x80\xAF"},
        {"a surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"a byte that begins nothing", "\xF8\x88\x80\x80\x80"},
    };
    for (const auto& [what, text] : broken) EXPECT_FALSE(codepage::isUtf8(text)) << what;

    std::string text = czech;
    // The call returns the new length, and resize cuts off the leftover tail: the three bytes of €
    // shrink to one.
    text.resize(codepage::utf8ToKamenickyInPlace(text.data(), text.size()));
    EXPECT_EQ(text, codepage::utf8ToKamenicky(czech));
}

TEST(Kamenicky, CharactersTheCodePageLacksAreReplaced) {
    EXPECT_EQ(codepage::utf8ToKamenicky("cena 5 €"), "cena 5 ?");
    // The single-character lookup reports -1, where the string conversion puts '?'.
    EXPECT_EQ(codepage::unicodeToKamenicky(U'€'), -1);
}

}  // namespace
