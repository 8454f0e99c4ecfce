// Text pages on the VGA: laying a text out, drawing it into its picture and showing the
// picture on the screen, as the screen interface does for every message and for the help.
// Each pass builds the view from the text and refreshes it in full.
//
// The host never presents a frame here, so that the time is the program's drawing and
// the adapter's work, not the conversion of frames for a window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "codepage/kamenicky.h"
#include "display/vga_display.h"
#include "document/text_view.h"
#include "pc/machine.h"
#include "support/fake_host.h"
#include "support/test_font.h"

namespace {

class SilentHost : public test::FakeHost {
public:
    double nextPresentTime() override { return std::numeric_limits<double>::infinity(); }
};

struct TextMachine {
    TextMachine() : machine(host, pc::MachineOptions{}), scope(machine) {
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
    }
    ~TextMachine() {
        display.reset();
        kavin::AppGlobals.display = nullptr;
    }

    SilentHost host;
    pc::Machine machine;
    pc::MachineScope scope;
    test::TestFont font;
    std::unique_ptr<kavin::VgaDisplay> display;
};

void showText(benchmark::State& state, const std::string& text, std::uint16_t zoom) {
    TextMachine machine;
    for (auto _ : state) {
        kavin::TextView view(text.c_str(), true);
        view.setZoom(zoom);
        view.refresh(false);
        benchmark::DoNotOptimize(view.pixels);
    }
}

// A message of 25 lines that fills the screen at zoom 4.
void BM_FullScreenMessage(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 25; ++i) {
        if (i != 0) text += "\n";
        text += "Řádek zprávy číslo " + std::to_string(i + 1) + ", dost dlouhý na celou šířku";
    }
    showText(state, codepage::utf8ToKamenicky(text), 4);
}
BENCHMARK(BM_FullScreenMessage)->Unit(benchmark::kMicrosecond);

// The help of the main loop: the version line, an empty line and the 28 lines of keys.
void BM_HelpText(benchmark::State& state) {
    const char* const lines[] = {
        "Šipky - pohyb",
        "Control-[Home] - levý okraj",
        "Control-[End] - pravý okraj",
        "Control-[PgUp] - horní okraj",
        "Control-[PgDn] - dolní okraj",
        "[PgUp], [PgDn], [Home], [End] - pohyb po obrazovnkách",
        "šedé krát - čtení",
        "Šift šedé krát - čtení od začátku",
        "1..9, šedé +- - zvětšení",
        "k - nastavení kontrastu",
        "s - nastavení světlosti",
        "c - červená složka popředí, se shiftem pozadí",
        "m - dtto. modrá složka",
        "z - dtto. zelená složka",
        "i - inverze",
        "o - výsek",
        "Shift-o - zrušení výseku",
        "[F9],[F10] - velikost výseku",
        "[F2] - uložit dokument",
        "[F3] - načíst uložený dokument",
        "[F5] - předchozí dokument",
        "[F6] - následující dokument",
        "[F9], [F10] - velikost výseku",
        "Mezera - nabídka",
        "[Ins] - skenování nebo načtení souboru",
        "Šift [Ins] - výběr vzoru a skenování",
        "[F4] - manuál",
        "[Esc] - konec",
    };
    std::string text = "KAVIN verze 1.04\n\n";
    for (const char* line : lines) text += std::string(line) + (line == lines[27] ? "" : "\n");
    showText(state, codepage::utf8ToKamenicky(text), static_cast<std::uint16_t>(state.range(0)));
}
BENCHMARK(BM_HelpText)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
