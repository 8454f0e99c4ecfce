// Reading kavin.cfg when it is far larger than any real one (but within the largest file
// read): many entries in a section, and many template names in "vzory" whose sections
// lie after many others. The time should grow in proportion to the file; each pass reads
// the whole file (and, for the settings, looks every template up), as the program does
// when it starts.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/report.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "pc/machine.h"
#include "support/fake_host.h"
#include "support/temporary_directory.h"

namespace {

void ignoreMessage(const char*, kavin::MessageKind, std::uint16_t) {}

struct ConfigMachine {
    explicit ConfigMachine(const std::string& text) : path(directory.write("kavin.cfg", text)) {
        kavin::messageSink = ignoreMessage;
    }
    ~ConfigMachine() { kavin::messageSink = kavin::showMessage; }
    test::TestMachine machine;
    test::TemporaryDirectory directory;
    std::string path;
};

void BM_ReadManyEntries(benchmark::State& state) {
    std::string text = "[s]\n";
    for (long i = 0; i < state.range(0); ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    ConfigMachine machine(text);
    for (auto _ : state) {
        const kavin::ConfigFile file(machine.path.c_str());
        benchmark::DoNotOptimize(file.valid);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadManyEntries)->Arg(10000)->Arg(30000)->Arg(70000)->Unit(benchmark::kMillisecond)->Complexity();

// Template names without sections, each reported and looked up among many sections.
void BM_LoadManyTemplateNames(benchmark::State& state) {
    std::string text = "[vzory]\n";
    for (long i = 0; i < state.range(0); ++i) text += "v" + std::to_string(i) + "\n";
    for (long i = 0; i < state.range(0); ++i) text += "[s" + std::to_string(i) + "]\n";
    ConfigMachine machine(text);
    for (auto _ : state) {
        const std::unique_ptr<kavin::Settings> settings(kavin::loadSettings(machine.path.c_str()));
        settings->valid = false;  // nothing to save
        benchmark::DoNotOptimize(settings->templateCount);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadManyTemplateNames)->Arg(5000)->Arg(15000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
