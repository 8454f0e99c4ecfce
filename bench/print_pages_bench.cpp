// KAVIN against the `tesseract` command line on pages of print that nobody in the project
// drew: the pages that make_print_pages sets in ordinary typefaces (build/print-pages),
// and the program's own sample pages beside them.
//
// Each page is opened as the file menu opens it (PictureFileSource, the template of a
// letter), its text read as the program reads it (Recognizer, on its worker thread), and
// compared with the text it was set from. The command line reads the same file with its
// defaults and `-l ces`, a PDF from `pdftoppm -r 200 -gray`'s picture of it, with
// OMP_THREAD_LIMIT=1 as KAVIN's one thread. The character error rate is the edit
// distance over the length of the true text, whitespace folded. The times are wall
// clock: KAVIN's from the start of the recognition to its text (its model loaded before,
// as the program keeps it from page to page), the command line's for
// the whole run less the time it takes for an empty picture (loading its model); beside
// them the processor time each took, which a busy machine changes less. Last, the command
// line given the very picture KAVIN read (straightened, at its resolution): the same work
// on the same input.
//
// A table of both side by side and the pooled rates follow the benchmarks' own lines.
// Beside them, BM_OpenPage: opening the measured set's phone photograph (12 megapixels)
// and its vector PDF page as the file menu does, with the peak memory of it, and for the
// PDF the time of `pdftoppm -r 200 -gray` on the same file.
// KAVIN_PRINT_SET=develop measures the pages meant for trying changes instead of the
// measured ones; KAVIN_PRINT_TEXTS (below) keeps the texts read.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../tools/sample_texts.h"
#include "acquisition/bitmap_source.h"
#include "acquisition/picture_source.h"
#include "document/page_view.h"
#include "recognition/recognition_support.h"
#include "document/acquired_page.h"
#include "pc/memory_calls.h"
#include "picture/picture_file.h"
#include "recognition/recognizer.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/picture_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string dosPath(const fs::path& path) {
    std::string dos = "C:" + fs::absolute(path).string();
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The processor time this process has taken, or its children, in seconds.
double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A command's standard output, and the seconds it ran (and took of the processor, when
// `cpu` is given).
std::string run(const std::string& command, double& took, double* cpu = nullptr) {
    const auto start = Clock::now();
    const double startCpu = processorSeconds(RUSAGE_CHILDREN);
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        pclose(pipe);
    }
    took = seconds(start);
    if (cpu) *cpu = processorSeconds(RUSAGE_CHILDREN) - startCpu;
    return output;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct PageResult {
    std::string name;
    std::size_t characters = 0;
    std::size_t kavinEdits = 0;
    std::size_t commandLineEdits = 0;
    double kavinSeconds = 0;
    double commandLineSeconds = 0;
    double kavinCpu = 0;
    double commandLineCpu = 0;
    // The command line given the very picture that KAVIN read (its resolution and turn).
    std::size_t samePictureEdits = 0;
    double samePictureSeconds = 0;
    bool samePicture = false;
    bool ownSample = false;
};
std::vector<PageResult> results;

const char* const Tesseract = "OMP_THREAD_LIMIT=1 tesseract ";

// The command line's time for nothing but starting and loading its model, wall clock
// and processor.
struct Startup {
    double wall = 1e9;
    double cpu = 1e9;
};
const Startup& commandLineStartup() {
    static Startup startup;
    static bool measured = false;
    if (measured) return startup;
    measured = true;
    const fs::path blank = fs::temp_directory_path() / "kavin-bench-blank.pgm";
    std::ofstream(blank, std::ios::binary) << "P5 64 64 255\n" << std::string(64 * 64, '\xFF');
    for (int i = 0; i < 3; ++i) {
        double took = 0;
        double cpu = 0;
        run(Tesseract + quoted(blank) + " stdout -l ces 2>/dev/null", took, &cpu);
        startup.wall = std::min(startup.wall, took);
        startup.cpu = std::min(startup.cpu, cpu);
    }
    fs::remove(blank);
    return startup;
}

// The page as the command line reads it: its file, or a PDF's grey picture at 200 dpi.
std::string commandLineText(const fs::path& file, double& took, double& cpu) {
    fs::path picture = file;
    fs::path rendered;
    if (file.extension() == ".pdf") {
        const fs::path stem = fs::temp_directory_path() / ("kavin-bench-" + file.stem().string());
        double ignored = 0;
        run("pdftoppm -r 200 -gray -singlefile " + quoted(file) + " " + quoted(stem), ignored);
        rendered = picture = stem.string() + ".pgm";
    }
    std::string text = run(Tesseract + quoted(picture) + " stdout -l ces 2>/dev/null", took, &cpu);
    took = std::max(0.0, took - commandLineStartup().wall);
    cpu = std::max(0.0, cpu - commandLineStartup().cpu);
    if (!rendered.empty()) fs::remove(rendered);
    return text;
}

kavin::DocumentTemplate letterTemplate() {
    kavin::DocumentTemplate shape;
    shape.pageWidth = 21.0f;
    shape.pageHeight = 29.7f;
    shape.textWidth = 16.5f;
    shape.cropX = 0;
    return shape;
}

// Loads the recogniser's model, as the program's first page does, so that the times are
// those of the pages after it.
void warmUp(kavin::Recognizer& recognizer) {
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(8 * 8));
    if (!pixels) return;
    std::memset(pixels, 0, 8 * 8);
    const kavin::PageView blank(pixels, 8, 8, 1, 1);
    recognizer.start(blank);
    test::waitForRecognition(recognizer);
}

// Reads a page with the program's recogniser, as the program does, on its worker.
std::string kavinText(kavin::Recognizer& recognizer, const kavin::PageView& page, double& took,
                      double& cpu) {
    const auto start = Clock::now();
    const double startCpu = processorSeconds(RUSAGE_SELF);
    recognizer.start(page);
    test::waitForRecognition(recognizer);
    took = seconds(start);
    cpu = processorSeconds(RUSAGE_SELF) - startCpu;
    return recognizer.ready() ? recognizer.text()->utf8() : std::string();
}

// KAVIN_PRINT_TEXTS=DIRECTORY keeps what both read there, NAME.kavin.txt and
// NAME.cli.txt, to see what they got wrong.
void keepTexts(const std::string& name, const std::string& kavin, const std::string& commandLine) {
    const char* directory = std::getenv("KAVIN_PRINT_TEXTS");
    if (!directory || !*directory) return;
    fs::create_directories(directory);
    std::ofstream(fs::path(directory) / (name + ".kavin.txt"), std::ios::binary) << kavin;
    std::ofstream(fs::path(directory) / (name + ".cli.txt"), std::ios::binary) << commandLine;
}

void record(benchmark::State& state, PageResult result, const std::string& truth,
            const std::string& kavin, const std::string& commandLine) {
    keepTexts(result.name, kavin, commandLine);
    result.characters = test::foldedCharacters(truth).size();
    result.kavinEdits = test::editDistance(truth, kavin);
    result.commandLineEdits = test::editDistance(truth, commandLine);
    const double characters = static_cast<double>(std::max<std::size_t>(result.characters, 1));
    state.counters["kavin_cer_%"] = 100.0 * static_cast<double>(result.kavinEdits) / characters;
    state.counters["cli_cer_%"] = 100.0 * static_cast<double>(result.commandLineEdits) / characters;
    state.counters["kavin_s"] = result.kavinSeconds;
    state.counters["cli_s"] = result.commandLineSeconds;
    state.counters["kavin_cpu_s"] = result.kavinCpu;
    state.counters["cli_cpu_s"] = result.commandLineCpu;
    results.push_back(std::move(result));
}

// The picture that KAVIN reads a page from, as a PNG file for the command line, or an
// empty path when the page is read from its own pixels.
fs::path readingPictureFile(const kavin::PageView& page, const std::string& name) {
    const auto* acquired = dynamic_cast<const kavin::AcquiredPageView*>(&page);
    if (!acquired || !acquired->readingPicture) return {};
    picture::Picture drawn;
    if (acquired->readingPicture->draw(drawn) != picture::Outcome::Done || drawn.bitsPerPixel != 8) return {};
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(drawn.width) * drawn.height);
    for (int y = 0; y < drawn.height; ++y) rows.insert(rows.end(), drawn.row(y), drawn.row(y) + drawn.width);
    const fs::path path = fs::temp_directory_path() / ("kavin-bench-" + name + ".png");
    std::ofstream(path, std::ios::binary)
        << test::encodeGreyPng(rows, drawn.width, drawn.height, acquired->readingPicture->dotsPerCm);
    return path;
}

void readPrintPage(benchmark::State& state, const fs::path& file) {
    test::TestMachine machine;
    test::AppGlobalsGuard guard;
    kavin::Recognizer recognizer;
    warmUp(recognizer);
    const std::string truth = readFile(fs::path(file).replace_extension(".txt"));
    for (auto _ : state) {
        kavin::PictureFileSource source;
        const std::unique_ptr<kavin::PageView> page(
            source.loadPicture(dosPath(file).c_str(), letterTemplate(), 1));
        if (!page) {
            state.SkipWithError("the page could not be opened");
            return;
        }
        PageResult result;
        result.name = file.stem().string();
        const std::string kavin = kavinText(recognizer, *page, result.kavinSeconds, result.kavinCpu);
        if (recognizer.state() == kavin::Recognizer::State::Unavailable) {
            state.SkipWithError("the Czech language data of Tesseract is not installed");
            return;
        }
        const std::string commandLine = commandLineText(file, result.commandLineSeconds, result.commandLineCpu);
        const fs::path same = readingPictureFile(*page, result.name);
        if (!same.empty()) {
            double cpu = 0;
            const std::string text = commandLineText(same, result.samePictureSeconds, cpu);
            result.samePicture = true;
            result.samePictureEdits = test::editDistance(truth, text);
            fs::remove(same);
        }
        record(state, std::move(result), truth, kavin, commandLine);
    }
}

// The resident memory of this process now, and its peak since the last reset of it, in
// bytes (Linux: /proc/self/status; writing 5 to clear_refs resets the peak).
std::size_t residentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
    }
    return 0;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Opening a page as the file menu does: the time to the page shown, and the memory it
// takes at most on the way, beside the time `pdftoppm -r 200 -gray` takes for a PDF.
void openPage(benchmark::State& state, const fs::path& file) {
    test::TestMachine machine;
    test::AppGlobalsGuard guard;
    double seconds = 1e9;
    std::size_t peak = 0;
    for (auto _ : state) {
        resetPeakMemory();
        const std::size_t before = residentBytes("VmRSS:");
        const auto start = Clock::now();
        kavin::PictureFileSource source;
        const std::unique_ptr<kavin::PageView> page(
            source.loadPicture(dosPath(file).c_str(), letterTemplate(), 1));
        seconds = std::min(seconds, ::seconds(start));
        peak = std::max(peak, residentBytes("VmHWM:") - std::min(before, residentBytes("VmHWM:")));
        if (!page) {
            state.SkipWithError("the page could not be opened");
            return;
        }
    }
    state.counters["open_s"] = seconds;
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    if (file.extension() != ".pdf") return;
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        double took = 0;
        const fs::path out = fs::temp_directory_path() / "kavin-bench-pdftoppm";
        run("pdftoppm -r 200 -gray -singlefile " + quoted(file) + " " + quoted(out), took);
        fs::remove(out.string() + ".pgm");
        best = std::min(best, took);
    }
    state.counters["pdftoppm_s"] = best;
    state.counters["ratio"] = seconds / best;
}

// The program's own pages, whose text is known from the tool that draws them.
void readOwnSample(benchmark::State& state, const char* name, kavin::DocumentTemplate shape,
                   const std::string& truth) {
    test::TestMachine machine;
    test::AppGlobalsGuard guard;
    kavin::Recognizer recognizer;
    warmUp(recognizer);
    const fs::path file = fs::path(KAVIN_PROGRAM_DIR) / (std::string(name) + ".BMP");
    for (auto _ : state) {
        std::string path = dosPath(fs::path(KAVIN_PROGRAM_DIR) / name);
        kavin::BitmapFileSource source;
        const std::unique_ptr<kavin::PageView> page(source.loadBitmap(path.c_str(), shape));
        if (!page) {
            state.SkipWithError("the sample page could not be loaded");
            return;
        }
        PageResult result;
        result.name = name;
        result.ownSample = true;
        const std::string kavin = kavinText(recognizer, *page, result.kavinSeconds, result.kavinCpu);
        const std::string commandLine = commandLineText(file, result.commandLineSeconds, result.commandLineCpu);
        record(state, std::move(result), truth, kavin, commandLine);
    }
}

void printTable(benchmark::State& state) {
    for (auto _ : state) {
    }
    const auto rate = [](std::size_t edits, std::size_t characters) {
        return 100.0 * static_cast<double>(edits) / static_cast<double>(std::max<std::size_t>(characters, 1));
    };
    std::printf("\n%-26s %6s %9s %8s %7s %7s %9s %7s   %s\n", "page", "chars", "KAVIN CER", "CLI CER",
                "KAVIN s", "CLI s", "KAVIN cpu", "CLI cpu", "CLI on KAVIN's picture: CER, s");
    const auto line = [&rate](const char* name, const PageResult& page, const char* end) {
        std::printf("%-26s %6zu %8.2f%% %7.2f%% %7.2f %7.2f %9.2f %7.2f", name, page.characters,
                    rate(page.kavinEdits, page.characters), rate(page.commandLineEdits, page.characters),
                    page.kavinSeconds, page.commandLineSeconds, page.kavinCpu, page.commandLineCpu);
        if (page.samePicture) {
            std::printf("   %6.2f%% %6.2f", rate(page.samePictureEdits, page.characters), page.samePictureSeconds);
        }
        std::printf("%s", end);
    };
    PageResult pooled;
    PageResult own;
    for (const PageResult& page : results) {
        line(page.name.c_str(), page, "\n");
        PageResult& sum = page.ownSample ? own : pooled;
        sum.characters += page.characters;
        sum.kavinEdits += page.kavinEdits;
        sum.commandLineEdits += page.commandLineEdits;
        sum.kavinSeconds += page.kavinSeconds;
        sum.commandLineSeconds += page.commandLineSeconds;
        sum.kavinCpu += page.kavinCpu;
        sum.commandLineCpu += page.commandLineCpu;
        if (page.samePicture) {
            sum.samePicture = true;
            sum.samePictureEdits += page.samePictureEdits;
            sum.samePictureSeconds += page.samePictureSeconds;
        }
    }
    line("pooled print pages", pooled, "\n");
    line("pooled own sample pages", own, "\n\n");
    std::fflush(stdout);
}

// The newspaper in reading order: the masthead and the dateline across the page, the
// two columns, the advertisement across its foot.
std::string newspaperText() {
    std::string text = std::string(samples::NewspaperMasthead) + "\n" + samples::NewspaperIssue + "\n" +
                       samples::NewspaperDate + "\n";
    text += samples::newspaperColumnText(0) + samples::newspaperColumnText(1);
    for (const char* line : samples::NewspaperAdvertisement) text += std::string(line) + "\n";
    return text;
}

kavin::DocumentTemplate sampleTemplate(float pageWidth, float textWidth, std::int16_t columns, float gap) {
    kavin::DocumentTemplate shape;
    shape.pageWidth = pageWidth;
    shape.textWidth = textWidth;
    shape.columns = columns;
    shape.columnGap = gap;
    shape.cropX = 1;
    return shape;
}

// One benchmark a page of the chosen set, in the order of their names, then the own
// sample pages and the table.
int registerPages() {
    const char* set = std::getenv("KAVIN_PRINT_SET");
    const fs::path directory = fs::path(KAVIN_PRINT_PAGES_DIR) / (set && *set ? set : "measure");
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".txt" && extension != "" && entry.path().filename() != "made") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        benchmark::RegisterBenchmark(("BM_ReadPrintPage/" + file.stem().string()).c_str(),
                                     [file](benchmark::State& state) { readPrintPage(state, file); })
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    }
    const fs::path measured = fs::path(KAVIN_PRINT_PAGES_DIR) / "measure";
    for (const char* name : {"m10-freeserif-photo.jpg", "m08-liberation-serif.pdf"}) {
        const fs::path file = measured / name;
        benchmark::RegisterBenchmark(("BM_OpenPage/" + file.stem().string()).c_str(),
                                     [file](benchmark::State& state) { openPage(state, file); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::RegisterBenchmark("BM_ReadOwnSample/DOPIS", [](benchmark::State& state) {
        readOwnSample(state, "DOPIS", sampleTemplate(21.0f, 16.0f, 1, 0.0f), samples::letterText());
    })->Unit(benchmark::kSecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_ReadOwnSample/NOVINY", [](benchmark::State& state) {
        readOwnSample(state, "NOVINY", sampleTemplate(28.0f, 12.2f, 2, 1.0f), newspaperText());
    })->Unit(benchmark::kSecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_PrintPagesTable", printTable)->Iterations(1);
    return 0;
}
const int registered = registerPages();

}  // namespace
