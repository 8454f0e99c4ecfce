// The sample pages that the build draws, read as a user's document is read: loaded
// through the bitmap source with a template, recognised in the background while the
// machine waits, and compared with the text the pages were drawn from.
//
// The measure is the character error rate: the edit distance between the text read and
// the text drawn, whitespace folded to single spaces, over the length of the drawn text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/sample_texts.h"
#include "acquisition/bitmap_source.h"
#include "codepage/kamenicky.h"
#include "document/page_view.h"
#include "pc/bios_calls.h"
#include "pc/memory_calls.h"
#include "recognition/recognizer.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "recognition/recognition_support.h"

namespace {

using kavin::PageText;
using kavin::Recognizer;

std::unique_ptr<kavin::PageView> loadSample(const char* name, const kavin::DocumentTemplate& shape) {
    std::string path = "C:" + std::string(KAVIN_PROGRAM_DIR) + "/" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    kavin::BitmapFileSource source;
    return std::unique_ptr<kavin::PageView>(source.loadBitmap(path.c_str(), shape));
}

kavin::DocumentTemplate layout(float pageWidth, float textWidth, std::int16_t columns, float gap) {
    kavin::DocumentTemplate shape;
    shape.pageWidth = pageWidth;
    shape.textWidth = textWidth;
    shape.columns = columns;
    shape.columnGap = gap;
    shape.cropX = 1;
    return shape;
}

// The text of the lines of one column below the newspaper's dateline, one line a line.
// The dateline stands on a row of its own across the page, left and right, and so falls
// into both columns.
std::string columnText(const PageText& text, int column) {
    int articlesTop = 0;
    for (const kavin::TextLine& line : text.lines) {
        const std::string words = text.lineText(static_cast<std::size_t>(&line - text.lines.data()));
        if (words.find("Kč"_kam) != std::string::npos) articlesTop = line.box.bottom;
    }
    std::string result;
    for (const kavin::TextLine& line : text.lines) {
        if (line.column != column || line.box.top < articlesTop) continue;
        for (const kavin::TextWord& word : line.words) result += word.utf8 + " ";
        result += "\n";
    }
    return result;
}

#define READ_OR_SKIP(name, shape)                                                         \
    if (!read(name, shape)) {                                                             \
        if (languageMissing_) {                                                           \
            GTEST_SKIP() << "the Czech language data of Tesseract (Debian package "       \
                            "tesseract-ocr-ces) is not installed: nothing to measure";   \
        }                                                                                 \
        return;                                                                           \
    }

class SampleText : public ::testing::Test {
protected:
    // Loads a sample page and reads it; false when that failed or the language data is
    // not installed (languageMissing_).
    bool read(const char* name, const kavin::DocumentTemplate& shape) {
        page_ = loadSample(name, shape);
        if (!page_) {
            ADD_FAILURE() << name << " could not be loaded";
            return false;
        }
        recognizer_.start(*page_);
        test::waitForRecognition(recognizer_);
        if (recognizer_.state() == Recognizer::State::Unavailable) {
            languageMissing_ = true;
            return false;
        }
        if (!recognizer_.ready()) {
            ADD_FAILURE() << name << " was not read";
            return false;
        }
        return true;
    }

    bool languageMissing_ = false;
    test::TestMachine machine_;
    test::AppGlobalsGuard guard_;
    Recognizer recognizer_;
    std::unique_ptr<kavin::PageView> page_;
};

TEST_F(SampleText, LetterIsReadWithFewErrorsAndItsNumbersRight) {
    READ_OR_SKIP("DOPIS", layout(21.0f, 16.0f, 1, 0.0f));
    const std::string text = recognizer_.text()->utf8();
    const double rate = test::characterErrorRate(samples::letterText(), text);
    std::printf("letter: character error rate %.2f %%\n", 100 * rate);
    EXPECT_LE(rate, 0.01) << text;
    // The date, the postcodes and the telephone number, whose zeros the crossed zero of
    // the typeface makes hard.
    // Boxes are in the page's pixels: the sender's heading starts 2.5 cm from the left
    // edge and 2 cm from the top, its letters a few pixels inside their cells.
    const kavin::TextLine& heading = recognizer_.text()->lines.front();
    EXPECT_NEAR(heading.box.left, 195, 6);
    EXPECT_NEAR(heading.box.top, 160, 6);
    EXPECT_NEAR(heading.words.front().box.right - heading.words.front().box.left, 7 * 16, 8);
    const std::u32string folded = test::foldedCharacters(text);
    for (const char* number : {"14. října 2024", "530 02", "530 03", "466 799 211", "148", "27"}) {
        EXPECT_NE(folded.find(test::foldedCharacters(number)), std::u32string::npos)
            << number << " in\n" << text;
    }
}

TEST_F(SampleText, NewspaperColumnsAreReadInTheirOrder) {
    READ_OR_SKIP("NOVINY", layout(28.0f, 12.2f, 2, 1.0f));
    const PageText& text = *recognizer_.text();
    for (int column = 0; column < 2; ++column) {
        const double rate =
            test::characterErrorRate(samples::newspaperColumnText(column), columnText(text, column));
        std::printf("newspaper column %d: character error rate %.2f %%\n", column + 1, 100 * rate);
        EXPECT_LE(rate, 0.01) << columnText(text, column);
    }
    // The masthead comes first, the advertisement across the foot last.
    ASSERT_FALSE(text.lines.empty());
    EXPECT_EQ(text.lines.front().column, -1);
    EXPECT_NE(text.lineText(0).find("ZPRAVODAJ"), std::string::npos);
    EXPECT_NE(text.lineText(text.lines.size() - 1).find("neděle"_kam), std::string::npos);
}

// The letter as a scanner at 39 dots per centimetre would give it: each pixel of half the
// size is print where most of the four it stands for are. Such small print is enlarged
// before it is read.
TEST_F(SampleText, ALetterAtHalfTheResolutionIsEnlargedAndReadAsWell) {
    READ_OR_SKIP("DOPIS", layout(21.0f, 16.0f, 1, 0.0f));
    const kavin::PageView& full = *page_;
    const auto print = [&full](int x, int y) {
        return x < full.width8 * 8 && y < full.height &&
               ((full.pixels[static_cast<std::size_t>(y) * full.width8 + x / 8] >> (7 - x % 8)) & 1);
    };
    const auto width8 = static_cast<std::uint16_t>((full.width8 + 1) / 2);
    const auto height = static_cast<std::uint16_t>(full.height / 2);
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(std::size_t{width8} * height));
    ASSERT_NE(pixels, nullptr);
    std::memset(pixels, 0, std::size_t{width8} * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width8 * 8; ++x) {
            const int covered = print(2 * x, 2 * y) + print(2 * x + 1, 2 * y) + print(2 * x, 2 * y + 1) +
                                print(2 * x + 1, 2 * y + 1);
            if (covered >= 2) pixels[static_cast<std::size_t>(y) * width8 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    const kavin::PageView half(pixels, width8, height, 1, 1);
    recognizer_.start(half);
    test::waitForRecognition(recognizer_);
    ASSERT_TRUE(recognizer_.ready());
    const std::string text = recognizer_.text()->utf8();
    const double rate = test::characterErrorRate(samples::letterText(), text);
    std::printf("letter at 39 dots/cm: character error rate %.2f %%\n", 100 * rate);
    EXPECT_LE(rate, 0.01) << text;
    // Boxes are in the small page's own pixels.
    for (const kavin::TextLine& line : recognizer_.text()->lines) {
        EXPECT_LE(line.box.right, width8 * 8);
        EXPECT_LE(line.box.bottom, height);
    }
}

}  // namespace
