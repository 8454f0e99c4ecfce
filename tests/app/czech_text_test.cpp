#include "app/czech_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"

namespace {

// The capital of a Unicode letter of the Latin-1 and Latin Extended-A blocks, from the
// layout of those blocks: Latin-1 capitals stand 20h below their small letters, and in
// Extended-A every small letter follows its capital.
char32_t unicodeCapital(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    const bool smallOfEvenPair = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool smallOfOddPair = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (smallOfEvenPair && c % 2 == 1) return c - 1;
    if (smallOfOddPair && c % 2 == 0) return c - 1;
    return c;
}

TEST(KamUpper, FollowsTheCapitalsOfEveryLetterUpToABh) {
    int changedAccented = 0;
    for (int code = 0; code < 256; ++code) {
        const unsigned char c = static_cast<unsigned char>(code);
        int expected = code;
        // Above ABh stand line drawing and symbols; even the Greek sigma keeps its case.
        if (code <= 0xAB) {
            expected = codepage::unicodeToKamenicky(unicodeCapital(codepage::kamenickyToUnicode[code]));
            ASSERT_GE(expected, 0) << "code " << code;
        }
        EXPECT_EQ(kavin::kamUpper(c), expected) << "code " << code;
        if (code >= 0x80 && kavin::kamUpper(c) != c) ++changedAccented;
    }
    EXPECT_EQ(changedAccented, 22);
}

TEST(KamUpper, UpperCasesStringsByTheCodePage) {
    struct Case {
        const char* text;
        const char* upper;
    };
    const Case cases[] = {
        {"ano", "ANO"},
        {"žluťoučký"_kam, "ŽLUŤOUČKÝ"_kam},
        {"příliš úžasné ďábelské ódy ľúbí ôsmy ŕ ňů äöü ĺ"_kam,
         "PŘÍLIŠ ÚŽASNÉ ĎÁBELSKÉ ÓDY ĽÚBÍ ÔSMY Ŕ ŇŮ ÄÖÜ Ĺ"_kam},
        {"ČÉ{}~ ░│╬ §"_kam, "ČÉ{}~ ░│╬ §"_kam},
        {"", ""},
    };
    for (const Case& each : cases) {
        std::string text = each.text;
        kavin::kamUpperString(text.data());
        EXPECT_EQ(text, each.upper) << codepage::kamenickyToUtf8(each.text);
    }
}

TEST(KamUpper, BytesStopAfterTheCountAndIgnoreCountsBelowOne) {
    char text[] = "abc\0de";
    kavin::kamUpperBytes(text, 0);
    EXPECT_STREQ(text, "abc");
    kavin::kamUpperBytes(text, -3);
    EXPECT_STREQ(text, "abc");
    kavin::kamUpperBytes(text, 2);
    EXPECT_STREQ(text, "ABc");
    // The count runs past a terminator.
    kavin::kamUpperBytes(text, 6);
    EXPECT_EQ(std::string(text, 6), std::string("ABC\0DE", 6));
}

TEST(DuplicateString, MakesAnOwnedCopyWithItsTerminator) {
    const char original[] = "Dopis A4";
    std::unique_ptr<char[]> copy(kavin::duplicateString(original));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), original);
    EXPECT_STREQ(copy.get(), original);

    std::unique_ptr<char[]> empty(kavin::duplicateString(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
}

}  // namespace

namespace {

// Each list is in the order a Czech reader expects; every pair of it must compare so,
// both ways round, and every name equal to itself.
TEST(CompareForReader, OrdersAsTheCzechAlphabetAndNumbersAsNumbers) {
    const std::vector<std::vector<std::string>> lists = {
        // case does not count, accents only between names that are otherwise the same
        {"BAREVNA", "dopis", "Dopis2", "DOPIS10", "fotografie", "LOGO", "noviny"},
        {"Cena", "cesta", "Čas", "čtení", "Hora", "Chata", "chůze", "Ilona"},
        {"Rak", "rys", "Řeka", "Sova", "Šest", "Zima", "Žába"},
        {"Dáma", "Dana", "Ďas", "Doba"},
        {"Pas", "pás", "Pes"},
        {"DOPIS", "dopis", "dopis-nalezato", "dopis_1", "DOPIS1", "dopis01", "dopisy"},
        {"1UVOD", "2KLAVESY", "8KONFIG", "10DODATEK"},
        {"", "-", "0", "A"},
    };
    for (const std::vector<std::string>& list : lists) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string a = codepage::utf8ToKamenicky(list[i]);
            EXPECT_EQ(kavin::compareForReader(a.c_str(), a.c_str()), 0) << list[i];
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                const std::string b = codepage::utf8ToKamenicky(list[j]);
                EXPECT_LT(kavin::compareForReader(a.c_str(), b.c_str()), 0) << list[i] << " < " << list[j];
                EXPECT_GT(kavin::compareForReader(b.c_str(), a.c_str()), 0) << list[j] << " > " << list[i];
            }
        }
    }
}

}  // namespace
