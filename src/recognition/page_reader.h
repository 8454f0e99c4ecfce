// Reads the text of one page image with Tesseract, on whatever thread calls it.
//
// The page is handed over as grey levels. Print too small for the recogniser's models is
// enlarged first; the lines found are read, their characters looked at again against the
// ink (glyph_checks.h), and the lines put in the order of the page's columns. The models
// are loaded at the first page and kept for the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "picture/picture_file.h"
#include "recognition/page_text.h"
#include "recognition/reading_order.h"

namespace kavin {

// A page as grey levels, one byte a pixel: 0 black print, 255 white paper. It may be a
// finer picture of the page than its own pixels: a pixel x of it lies at x * pageScale +
// pageLeft of the page, and the words' boxes are given in the page's pixels.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;
    double dotsPerCm = 0;  // 0 when not known
    double pageScale = 1;
    double pageLeft = 0;
};

// The part of a picture (grey or 1-bit) that shows a page `pageWidth` pixels wide, whose
// pixels lie `pageScale` of the picture's apart and begin at the picture's column
// pageLeft / -pageScale.
GreyPage greyPage(const picture::Picture& picture, double dotsPerCm, double pageScale, double pageLeft,
                  int pageWidth);

// The grey page of a page image (height lines of width8 x bitsPerPixel bytes): 1 bit a
// pixel with a set bit for print, or 4 bits with grey levels (15 darkest) or, when the
// scheme has a palette of its own, with indices into that palette.
GreyPage greyPage(const std::uint8_t* pixels, std::uint16_t width8, std::uint16_t height,
                  std::uint16_t bitsPerPixel, const ColourScheme& colours);

enum class ReadOutcome {
    Done,
    Cancelled,
    LanguageMissing,  // the language's model is not installed
    Failed,           // the recogniser gave up (no memory, or an image it refused)
};

class PageReader {
public:
    // `dataPath`: the directory of Tesseract's language data, or empty for the place the
    // library was built to look in. `language`: Tesseract's name of it ("ces").
    PageReader(std::string dataPath, std::string language);
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Reads `page`, stopping early once `cancel` is set; `text` receives the lines.
    ReadOutcome read(const GreyPage& page, const std::vector<ColumnSpan>& columns,
                     const std::atomic<bool>& cancel, PageText& text);

private:
    struct Engine;
    std::string dataPath_;
    std::string language_;
    std::unique_ptr<Engine> engine_;
    bool languageMissing_ = false;
};

}  // namespace kavin
