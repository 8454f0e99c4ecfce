#include "recognition/page_reader.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "codepage/kamenicky.h"
#include "recognition/glyph_checks.h"

namespace kavin {

namespace {

// Lines lower than this many pixels are enlarged before reading: the models were made
// for print of about twice that height, and small print loses its details when the
// recogniser scales its lines to the models' height.
constexpr int SmallestLineHeight = 20;
// The height that enlarged lines reach at least, and the most they are enlarged.
constexpr double EnlargedLineHeight = 26.0;
constexpr int LargestEnlargement = 4;
// At 150 dots per inch and finer, print of the common sizes is large enough for the
// models, and the layout analysis that measures its lines is left out.
constexpr double FineEnoughDotsPerCm = 59;

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

// Tesseract's library parallelises its line reader with OpenMP threads that spin while
// they wait. Recognition runs beside the program on one thread of its own instead: with
// no active parallel levels every parallel region runs on the thread that reaches it.
// The library brings the OpenMP runtime with it when it was built to use one, so the
// setting is looked up there rather than linked.
void keepToOneThread() {
    using SetLevels = void (*)(int);
    if (auto* set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) {
        set(0);
    }
}

// The rows are copied whole into leptonica's words, which keep the machine's byte order,
// and turned into it at once.
PixPointer toPix(const GreyPage& page) {
    PixPointer pix(pixCreate(page.width, page.height, 8));
    if (!pix) return pix;
    auto* data = reinterpret_cast<std::uint8_t*>(pixGetData(pix.get()));
    const std::size_t lineBytes = static_cast<std::size_t>(pixGetWpl(pix.get())) * 4;
    for (int y = 0; y < page.height; ++y) {
        std::memcpy(data + static_cast<std::size_t>(y) * lineBytes,
                    page.grey.data() + static_cast<std::size_t>(y) * page.width, static_cast<std::size_t>(page.width));
    }
    pixEndianByteSwap(pix.get());
    return pix;
}

// Leptonica keeps a 1-bit picture's words with the leftmost pixel in the highest bit, as
// InkImage does.
InkImage toInk(Pix* binary) {
    InkImage image;
    if (!binary || pixGetDepth(binary) != 1) return image;
    image.width = static_cast<int>(pixGetWidth(binary));
    image.height = static_cast<int>(pixGetHeight(binary));
    image.wordsPerLine = pixGetWpl(binary);
    const l_uint32* data = pixGetData(binary);
    image.words.assign(data, data + static_cast<std::size_t>(image.wordsPerLine) * image.height);
    return image;
}

// The middle height of the lines that the layout analysis found, or 0 for none.
int typicalLineHeight(tesseract::TessBaseAPI& api) {
    std::unique_ptr<tesseract::PageIterator> lines(api.AnalyseLayout());
    if (!lines) return 0;
    std::vector<int> heights;
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (lines->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
            heights.push_back(bottom - top);
        }
    } while (lines->Next(tesseract::RIL_TEXTLINE));
    if (heights.empty()) return 0;
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(heights.size() / 2),
                     heights.end());
    return heights[heights.size() / 2];
}

bool cancelRequested(void* flag, int) {
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed);
}

std::string takeText(char* text) {
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

TextBox boxAt(const tesseract::PageIterator& it, tesseract::PageIteratorLevel level) {
    TextBox box;
    it.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom);
    return box;
}

// Where a box of the picture read lies on the page.
struct PagePlacement {
    double scale = 1;  // page pixels a pixel of the picture read
    double left = 0;   // the page's column of the picture's first
};

TextBox onPage(const TextBox& box, const PagePlacement& placement) {
    const auto floorOf = [](double value) { return static_cast<int>(std::floor(value)); };
    const auto ceilOf = [](double value) { return static_cast<int>(std::ceil(value)); };
    return {std::max(0, floorOf(box.left * placement.scale + placement.left)),
            std::max(0, floorOf(box.top * placement.scale)),
            std::max(0, ceilOf(box.right * placement.scale + placement.left)),
            std::max(0, ceilOf(box.bottom * placement.scale))};
}

// The lines of the recognised page, their characters checked against the ink.
std::vector<TextLine> collectLines(tesseract::TessBaseAPI& api, const InkImage& ink,
                                   const PagePlacement& placement) {
    std::vector<TextLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return lines;
    using tesseract::RIL_PARA;
    using tesseract::RIL_SYMBOL;
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    while (true) {
        if (it->Empty(RIL_SYMBOL)) {
            if (!it->Next(RIL_TEXTLINE)) break;
            continue;
        }
        TextLine line;
        line.startsParagraph = it->IsAtBeginningOf(RIL_PARA);
        const TextBox lineBox = boxAt(*it, RIL_TEXTLINE);
        std::vector<SymbolReading> symbols;
        std::vector<std::size_t> wordEnds;  // one past each word's last symbol
        std::vector<TextBox> wordBoxes;
        do {
            wordBoxes.push_back(boxAt(*it, RIL_WORD));
            do {
                symbols.push_back({takeText(it->GetUTF8Text(RIL_SYMBOL)), boxAt(*it, RIL_SYMBOL)});
            } while (!it->IsAtFinalElement(RIL_WORD, RIL_SYMBOL) && it->Next(RIL_SYMBOL));
            wordEnds.push_back(symbols.size());
        } while (!it->IsAtFinalElement(RIL_TEXTLINE, RIL_WORD) && it->Next(RIL_WORD));

        const std::vector<std::string> checked = checkLineSymbols(ink, symbols, lineBox);
        std::size_t first = 0;
        for (std::size_t w = 0; w < wordEnds.size(); ++w) {
            std::string text;
            for (std::size_t s = first; s < wordEnds[w]; ++s) text += checked[s];
            first = wordEnds[w];
            TextWord word;
            word.kamenicky = toKamenicky(text);
            if (word.kamenicky.empty()) continue;
            // A file keeps the signs that the code page lacks (typographic quotes and
            // dashes); speech has their plain forms.
            word.utf8 = std::move(text);
            word.box = onPage(wordBoxes[w], placement);
            line.box.include(word.box);
            line.words.push_back(std::move(word));
        }
        if (!line.words.empty()) lines.push_back(std::move(line));
        if (!it->Next(RIL_TEXTLINE)) break;
    }
    return lines;
}

}  // namespace

GreyPage greyPage(const picture::Picture& picture, double dotsPerCm, double pageScale, double pageLeft,
                  int pageWidth) {
    GreyPage page;
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 || !(pageScale > 0) ||
        (picture.bitsPerPixel != 1 && picture.bitsPerPixel != 8)) {
        return page;
    }
    const int first = std::clamp(static_cast<int>(std::floor(-pageLeft / pageScale)), 0, picture.width);
    const int last = std::clamp(static_cast<int>(std::ceil((pageWidth - pageLeft) / pageScale)), first,
                                picture.width);
    page.width = last - first;
    page.height = picture.height;
    page.dotsPerCm = dotsPerCm;
    page.pageScale = pageScale;
    page.pageLeft = pageLeft + first * pageScale;
    page.grey.resize(static_cast<std::size_t>(page.width) * page.height);
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* row = picture.row(y);
        std::uint8_t* out = page.grey.data() + static_cast<std::size_t>(y) * page.width;
        if (picture.bitsPerPixel == 8) {
            std::copy(row + first, row + last, out);
            continue;
        }
        for (int x = first; x < last; ++x) out[x - first] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
    return page;
}

GreyPage greyPage(const std::uint8_t* pixels, std::uint16_t width8, std::uint16_t height,
                  std::uint16_t bitsPerPixel, const ColourScheme& colours) {
    GreyPage page;
    if (!pixels || width8 == 0 || height == 0 || (bitsPerPixel != 1 && bitsPerPixel != 4)) {
        return page;
    }
    page.width = width8 * 8;
    page.height = height;
    page.grey.resize(static_cast<std::size_t>(page.width) * page.height);

    // The brightness of every value a pixel can have.
    std::uint8_t level[16];
    const int values = 1 << bitsPerPixel;
    for (int value = 0; value < values; ++value) {
        if (colours.mode != 0) {
            const std::uint8_t* rgb = colours.palette() + 3 * value;
            // Luminance of the 6-bit components, as the eye weighs them.
            const double light = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
            level[value] = static_cast<std::uint8_t>(std::lround(std::min(63.0, light) * 255.0 / 63.0));
        } else if (bitsPerPixel == 1) {
            level[value] = value ? 0 : 255;
        } else {
            level[value] = static_cast<std::uint8_t>(255 - value * 17);
        }
    }
    const std::size_t lineBytes = static_cast<std::size_t>(width8) * bitsPerPixel;
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* line = pixels + static_cast<std::size_t>(y) * lineBytes;
        std::uint8_t* out = page.grey.data() + static_cast<std::size_t>(y) * page.width;
        for (int x = 0; x < page.width; ++x) {
            const int value = bitsPerPixel == 1 ? (line[x / 8] >> (7 - x % 8)) & 1
                                                : (line[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
            out[x] = level[value];
        }
    }
    return page;
}

struct PageReader::Engine {
    tesseract::TessBaseAPI api;
};

PageReader::PageReader(std::string dataPath, std::string language)
    : dataPath_(std::move(dataPath)), language_(std::move(language)) {}

PageReader::~PageReader() = default;

ReadOutcome PageReader::read(const GreyPage& page, const std::vector<ColumnSpan>& columns,
                             const std::atomic<bool>& cancel, PageText& text) {
    text.lines.clear();
    if (languageMissing_) return ReadOutcome::LanguageMissing;
    keepToOneThread();
    if (!engine_) {
        // The library's messages would land on the program's console; they go nowhere.
        setMsgSeverity(L_SEVERITY_NONE);
        auto engine = std::unique_ptr<Engine>(new (std::nothrow) Engine);
        if (!engine) return ReadOutcome::Failed;
        engine->api.SetVariable("debug_file", "/dev/null");
        if (engine->api.Init(dataPath_.empty() ? nullptr : dataPath_.c_str(), language_.c_str(),
                             tesseract::OEM_LSTM_ONLY) != 0) {
            languageMissing_ = true;
            return ReadOutcome::LanguageMissing;
        }
        engine->api.SetPageSegMode(tesseract::PSM_AUTO);
        engine_ = std::move(engine);
    }
    if (page.width <= 0 || page.height <= 0) return ReadOutcome::Done;

    tesseract::TessBaseAPI& api = engine_->api;
    PixPointer pix = toPix(page);
    if (!pix) return ReadOutcome::Failed;
    api.SetImage(pix.get());
    const int dotsPerInch = static_cast<int>(std::lround(page.dotsPerCm * 2.54));
    if (dotsPerInch > 0) api.SetSourceResolution(dotsPerInch);
    int scale = 1;
    // A picture of a known fine resolution needs no enlargement; one of unknown or
    // coarse resolution is measured.
    const int lineHeight = page.dotsPerCm >= FineEnoughDotsPerCm ? 0 : typicalLineHeight(api);
    if (lineHeight > 0 && lineHeight < SmallestLineHeight) {
        scale = std::min(LargestEnlargement,
                         static_cast<int>(std::ceil(EnlargedLineHeight / lineHeight)));
        PixPointer larger(pixScaleGrayLI(pix.get(), static_cast<float>(scale), static_cast<float>(scale)));
        if (!larger) return ReadOutcome::Failed;
        pix = std::move(larger);
        api.SetImage(pix.get());
        if (dotsPerInch > 0) api.SetSourceResolution(dotsPerInch * scale);
    }
    if (cancel.load()) {
        api.Clear();
        return ReadOutcome::Cancelled;
    }

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelRequested;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(&cancel);
    const int status = api.Recognize(&monitor);
    if (cancel.load()) {
        api.Clear();
        return ReadOutcome::Cancelled;
    }
    if (status != 0) {
        api.Clear();
        return ReadOutcome::Failed;
    }
    const PixPointer binary(api.GetThresholdedImage());
    const InkImage ink = toInk(binary.get());
    text.lines = collectLines(api, ink, {page.pageScale / scale, page.pageLeft});
    api.Clear();
    orderByColumns(text.lines, columns);
    return ReadOutcome::Done;
}

}  // namespace kavin
