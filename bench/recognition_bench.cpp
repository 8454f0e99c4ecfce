// Reading the letter of the sample pages, an A4 page of 1640 x 2317 pixels at 78 dots
// per centimetre, on the calling thread alone: the time a page takes before its text can
// be spoken. The first reading loads the language model; the figure is for the pages
// after it. Beside it, turning the page into grey levels, which the copy for the worker
// costs the program's thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "acquisition/bitmap_source.h"
#include "document/page_view.h"
#include "recognition/page_reader.h"
#include "support/fake_host.h"

namespace {

std::unique_ptr<kavin::PageView> letter() {
    std::string path = "C:" + std::string(KAVIN_PROGRAM_DIR) + "/DOPIS";
    std::replace(path.begin(), path.end(), '/', '\\');
    kavin::DocumentTemplate shape;
    shape.pageWidth = 21.0f;
    shape.textWidth = 16.0f;
    kavin::BitmapFileSource source;
    return std::unique_ptr<kavin::PageView>(source.loadBitmap(path.c_str(), shape));
}

void BM_GreyPageOfTheLetter(benchmark::State& state) {
    test::TestMachine machine;
    const std::unique_ptr<kavin::PageView> page = letter();
    if (!page) {
        state.SkipWithError("DOPIS.BMP could not be loaded");
        return;
    }
    for (auto _ : state) {
        kavin::GreyPage grey =
            kavin::greyPage(page->pixels, page->width8, page->height, page->bitsPerPixel, page->colours);
        benchmark::DoNotOptimize(grey.grey.data());
    }
}
BENCHMARK(BM_GreyPageOfTheLetter)->Unit(benchmark::kMillisecond);

void BM_RecogniseTheLetter(benchmark::State& state) {
    test::TestMachine machine;
    const std::unique_ptr<kavin::PageView> page = letter();
    if (!page) {
        state.SkipWithError("DOPIS.BMP could not be loaded");
        return;
    }
    const kavin::GreyPage grey =
        kavin::greyPage(page->pixels, page->width8, page->height, page->bitsPerPixel, page->colours);
    const std::vector<kavin::ColumnSpan> columns{{0, grey.width}};
    kavin::PageReader reader({}, "ces");
    const std::atomic<bool> cancel = false;
    kavin::PageText text;
    if (reader.read(grey, columns, cancel, text) != kavin::ReadOutcome::Done) {
        state.SkipWithError("the Czech language data of Tesseract is not installed");
        return;
    }
    for (auto _ : state) {
        reader.read(grey, columns, cancel, text);
        benchmark::DoNotOptimize(text.lines.data());
    }
    state.counters["lines"] = static_cast<double>(text.lines.size());
}
BENCHMARK(BM_RecogniseTheLetter)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
