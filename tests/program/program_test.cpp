// The real kavin, headless, in fresh copies of the program directory that the build
// made: what a user sees (the screen's PNG, compared pixel for pixel with the reference
// rendering of the same page), hears (the bytes sent to the speech device), gets (the
// files written, kavin.cfg at the end) and the exit status.
//
// Where the output speaks as well as shows, every menu item, prompt and message reaches
// the speech file, which tells what the program did. The pages themselves are worked out
// a second time in this process, with the program's own code on a machine of its own,
// so that the screens and the saved files have something exact to be compared with.
#include <png.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/document_file.h"
#include "document/page_view.h"
#include "host/page_image.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/picture_files.h"
#include "support/program_fixture.h"
#include "support/recording_interface.h"
#include "support/reference_rendering.h"
#include "support/temporary_directory.h"
#include "ui/key_input.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string dosForm(const std::string& hostPath) {
    std::string path = "C:" + hostPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// A screenshot as the reference rendering holds a screen.
test::Screen readShot(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    test::Screen screen(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < screen.size(); ++i) {
        screen[i] = static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    }
    return screen;
}

struct Outcome {
    int status = -1;
    std::string console;  // UTF-8, as kavin writes it
    std::string spoken;   // the speech device's bytes, in UTF-8
    std::string speechBytes;
};

// A fresh program directory: every file the build put into build/kavin, the executable
// linked rather than copied.
class ProgramCopy {
public:
    ProgramCopy() {
        for (const auto& entry : fs::directory_iterator(KAVIN_PROGRAM_DIR)) {
            if (!entry.is_regular_file()) continue;
            const fs::path target = fs::path(directory.hostPath()) / entry.path().filename();
            std::error_code failed;
            if (entry.path().filename() == "kavin") fs::create_hard_link(entry.path(), target, failed);
            if (entry.path().filename() != "kavin" || failed) fs::copy_file(entry.path(), target);
        }
        // The shipped kavin.cfg asks for the largest screen of the monitor. Headless runs
        // have none and show the standard screen anyway; the tests say so themselves, so
        // that their exact screens are those of 640 x 480 whatever the default.
        set("rozlišení", "640x480");
    }

    std::string path(const std::string& name) const { return directory.hostPath(name); }

    // kavin.cfg in UTF-8 and with LF line ends, and back.
    std::string settings() const {
        std::string text;
        for (const char c : codepage::kamenickyToUtf8(readFile(path("kavin.cfg")))) {
            if (c != '\r') text += c;
        }
        return text;
    }
    void writeSettings(const std::string& utf8) const {
        std::string text;
        for (const char c : codepage::utf8ToKamenicky(utf8)) {
            if (c == '\n') text += '\r';
            text += c;
        }
        writeFile(path("kavin.cfg"), text);
    }
    // Sets a key of [nastavení], the first section of the shipped file.
    void set(const std::string& key, const std::string& value) const {
        std::string text = settings();
        const std::size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) {
            text.insert(text.find("[nastavení]\n") + std::string("[nastavení]\n").size(), key + "=" + value + "\n");
        } else {
            text.replace(at + 1, text.find('\n', at + 1) - at - 1, key + "=" + value);
        }
        writeSettings(text);
    }

    // Runs kavin there with a key script; with speech the device is a file, unless
    // `extra` names another. `environment` goes before the command.
    Outcome run(const std::string& script, const std::string& extra = "", bool speech = true,
                const std::string& environment = "") const {
        writeFile(path("run.keys"), script);
        std::string command = "cd '" + directory.hostPath() + "' && " + environment +
                              " timeout 60 ./kavin --video=headless";
        if (!script.empty()) command += " --keys=run.keys";
        if (extra.find("--speech=") == std::string::npos) {
            command += speech ? " --speech=file:speech.out" : " --speech=none";
        }
        command += " " + extra + " 2>console.txt";
        const int wait = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        outcome.console = readFile(path("console.txt"));
        outcome.speechBytes = readFile(path("speech.out"));
        outcome.spoken = codepage::kamenickyToUtf8(outcome.speechBytes);
        return outcome;
    }

    test::TemporaryDirectory directory;
};

// Whether the texts come in this order in `said`.
::testing::AssertionResult inOrder(const std::string& said, const std::vector<std::string>& texts) {
    std::size_t from = 0;
    for (const std::string& text : texts) {
        const std::size_t at = said.find(text, from);
        if (at == std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << text << "\" does not follow position " << from
                                                 << " in: " << said;
        }
        from = at + text.size();
    }
    return ::testing::AssertionSuccess();
}

// The program's own code on a machine of this process, set up as kavin sets itself up
// from a program directory: its settings, its display, its mouse.
class ReferenceProgram {
public:
    explicit ReferenceProgram(const ProgramCopy& copy) {
        // No user here: a look at the keyboard finds nothing and is no reason to end.
        machine.host.shutdownWhenInputSpent = false;
        const std::string programDir = dosForm(copy.directory.hostPath());
        std::snprintf(kavin::AppGlobals.programDir, sizeof kavin::AppGlobals.programDir, "%s", programDir.c_str());
        settings = std::make_unique<kavin::Settings>((programDir + "\\kavin.cfg").c_str());
        kavin::AppGlobals.settings = settings.get();
        // Made after the settings, whose screen it shows.
        display = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display.get();
    }
    ~ReferenceProgram() {
        // Only read here: kavin.cfg belongs to the run under test.
        settings->valid = false;
        page.reset();
        display.reset();
    }

    // The page that the Windows-bitmap command makes of NAME.BMP, drawn.
    kavin::PageView& openBitmap(const ProgramCopy& copy, const std::string& name) {
        kavin::BitmapFileSource source;
        // The page of before goes first, handing its colours to the settings, as the
        // program lets a document go before it opens the next.
        page.reset();
        page.reset(source.loadBitmap(dosForm(copy.path(name)).c_str(), settings->templates[0]));
        EXPECT_NE(page, nullptr) << name;
        page->refresh(false);
        return *page;
    }
    kavin::PageView& openDocument(const ProgramCopy& copy, const std::string& name) {
        page.reset();
        page.reset(kavin::loadDocument(dosForm(copy.path(name)).c_str()));
        EXPECT_NE(page, nullptr) << name;
        page->refresh(false);
        return *page;
    }
    // The viewer's keys on the page, as the main loop hands them over.
    void press(std::initializer_list<std::uint16_t> keys) {
        for (const std::uint16_t code : keys) EXPECT_TRUE(page->handleCommand(code)) << std::hex << code;
        page->refresh(false);
    }

    test::TestMachine machine;
    test::AppGlobalsGuard guard;
    test::RecordingOutput output;
    kavin::MouseDevice mouse;
    std::unique_ptr<kavin::VgaDisplay> display;
    std::unique_ptr<kavin::Settings> settings;
    std::unique_ptr<kavin::PageView> page;
};

constexpr std::uint16_t ZoomTwo = 0x0332;
constexpr std::uint16_t ZoomThree = 0x0433;
constexpr std::uint16_t Inversion = 0x1769;

// Menu items as key lines: n - 1 times Down, then Enter.
std::string choose(int item) {
    std::string lines;
    for (int i = 1; i < item; ++i) lines += "key Down\n";
    return lines + "key Enter\n";
}
std::string mainMenu(int item) { return "key Space\n" + choose(item); }
const std::string Quit = "key Esc\nkey a\n";
// The Windows-bitmap command's menu lists the pictures in the order of their host names:
// the three sample bitmaps come first, before the scanner's page images and logo.bmp.
int bitmapItem(const std::string& name) {
    const std::vector<std::string> order = {"BAREVNA", "DOPIS", "NOVINY"};
    return static_cast<int>(std::find(order.begin(), order.end(), name) - order.begin()) + 1;
}

TEST(Program, EndsWithTheStatusOfWhatHappened) {
    struct Case {
        const char* what;
        std::function<void(const ProgramCopy&)> prepare;
        std::string script;
        bool speech;
        int status;
        std::vector<std::string> console;
        std::vector<std::string> spoken;
    };
    const auto notFirstRun = [](const ProgramCopy& copy) { copy.set("manuál", "ne"); };
    const Case cases[] = {
        {"a confirmed quit", notFirstRun, Quit, true, 0, {}, {}},
        {"no start-up picture",
         [&](const ProgramCopy& copy) {
             notFirstRun(copy);
             copy.set("výstup", "mluvtext");
             fs::remove(copy.path("logo.bmp"));
         },
         "key Enter\n", true, 1, {}, {"CHYBA : Nelze otevřít soubor logo.bmp"}},
        {"settings that cannot be read",
         [](const ProgramCopy& copy) {
             fs::remove(copy.path("kavin.cfg"));
             fs::create_directory(copy.path("kavin.cfg"));
         },
         "key Enter\n", true, 254, {"CHYBA : Chyba při otevírání souboru kavin.cfg."}, {}},
        {"a scanner named in lower case",
         [&](const ProgramCopy& copy) {
             notFirstRun(copy);
             copy.set("výstup", "mluvtext");
             copy.set("snímač", "gs4500");
         },
         "key Enter\nkey Enter\n", true, 255, {},
         {"CHYBA : gs4500 je neznámý snímač.", "CHYBA : Nelze inicializovat skener gs4500."}},
        {"speech without a synthesizer",
         [&](const ProgramCopy& copy) {
             notFirstRun(copy);
             copy.set("výstup", "mluv");
         },
         "key Enter\n", false, 255,
         {"Nelze otevřít zažízení MLUV, zkontrolujte CONFIG.SYS!", "CHYBA : mluv je neznámé výstupní zařízení."},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramCopy copy;
        c.prepare(copy);
        const std::string settings = fs::is_regular_file(copy.path("kavin.cfg")) ? readFile(copy.path("kavin.cfg")) : "";
        const Outcome outcome = copy.run(c.script, "", c.speech);
        EXPECT_EQ(outcome.status, c.status) << outcome.console;
        EXPECT_TRUE(inOrder(outcome.console, c.console));
        EXPECT_TRUE(inOrder(outcome.spoken, c.spoken));
        // A program that could not be made leaves the settings as they were.
        if (c.status == 255) {
            EXPECT_EQ(readFile(copy.path("kavin.cfg")), settings);
        }
    }
}

TEST(Program, EveryKeyAndMenuChoiceOfTheMainLoop) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("výstup", "mluvtext");
    // A page for the scanner: a few stripes, shorter than any template.
    std::string page = "P4\n64 100\n";
    for (int row = 0; row < 100; ++row) page += std::string(8, (row / 4) % 2 ? '\xF0' : '\x0F');
    writeFile(copy.path("page.pbm"), page);
    const std::string script =
        "key Space\nkey Esc\n"                    // the main menu, cancelled
        "key Space\nkey Enter\nkey Esc\n"         // 1: the page's own menu
        "key F1\nkey Esc\n"                       // help
        "key Ins\nwait 1\nkey Esc\n"              // a scan, ended with a key
        "key F5\nkey Enter\nkey F6\nkey Enter\n"  // the history has one document
        "key F2\nkey Esc\n"                       // save, cancelled
        "key F3\nkey Esc\n"                       // load: the manual's pages are in the save directory
        + mainMenu(7) + "key Esc\n"               // a Windows bitmap, cancelled
        + mainMenu(9) + "key Esc\n"               // the templates
        + mainMenu(10) + "key Esc\nkey Esc\n"     // preferences, cancelled: the main menu again
        + "key F4\nkey Esc\n"                     // the manual
        + mainMenu(2) + "wait 1\nkey Esc\n"       // 2: a scan from the menu
        + mainMenu(12) + "key n\n"                // 12: quit, not confirmed
        + Quit;
    const Outcome outcome = copy.run(script, "--scanner=image:page.pbm");
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(inOrder(outcome.spoken,
                        {"Nastavení dokumentu", "Nastavení dokumentu", "Čtení", "Nápověda :\nKAVIN verze 1.04",
                         "Skenujte", "CHYBA : Toto je první dokument!",
                         "CHYBA : Toto je poslední dokument!", "Zadejte jmého souboru", "1UVOD",
                         "Načíst soubor Windows", "BAREVNA", "Výběr vzoru", "Dopis A4", "Předvolby", "Snímač",
                         "Nastavení dokumentu", "1UVOD", "Snímání dokumentu", "Skenujte", "Konec",
                         "Opravdu skončit\n(Ano nebo Ne)?", "Opravdu skončit"}));
    // The history file of the scans is gone with the program.
    for (const auto& entry : fs::directory_iterator(copy.directory.hostPath())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("$")) << entry.path();
    }
}

TEST(Program, ThePagesOnTheScreenAreTheReferenceRendering) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    // The shots go into a folder of their own: in the program directory, which is also the
    // save directory, they would join the pictures that the file menu offers.
    std::string script = "shot shots/logo.png\n";
    for (const std::string name : {"BAREVNA", "DOPIS", "NOVINY"}) {
        // A scroll asks for input before it draws, to put the drawing off while further
        // movement keys wait; a wait answers that question, so that the shot comes after.
        script += mainMenu(7) + choose(bitmapItem(name)) + "shot shots/" + name + "-opened.png\n" +
                  "key 2\nkey PgDn\nwait 0.1\nkey Right\nwait 0.1\nkey i\nshot shots/" + name + "-moved.png\n";
    }
    // Made before the run, whose end writes kavin.cfg anew.
    ReferenceProgram reference(copy);
    const Outcome outcome = copy.run(script + Quit, "", false);
    ASSERT_EQ(outcome.status, 0) << outcome.console;

    kavin::PageView& logo = reference.openBitmap(copy, "logo");
    logo.setZoom(1);
    logo.refresh(false);
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/logo.png")), test::referenceScreen(logo)));
    for (const std::string name : {"BAREVNA", "DOPIS", "NOVINY"}) {
        SCOPED_TRACE(name);
        kavin::PageView& page = reference.openBitmap(copy, name);
        EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/" + name + "-opened.png")), test::referenceScreen(page)));
        reference.press({ZoomTwo, kavin::key::PgDn, kavin::key::Right, Inversion});
        const test::Screen moved = test::referenceScreen(page);
        EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/" + name + "-moved.png")), moved));
        // The part of the page that the keys brought into view has print on it.
        EXPECT_NE(std::count(moved.begin(), moved.end(), moved[0]), static_cast<long>(moved.size()));
    }
}

// The header of a saved page as this test reads the format: magic, description, a zero,
// Ctrl-Z, the version, five words of the image, the colours as they lie in memory and
// five words of the text area and the line height.
std::string documentFile(const kavin::PageView& page, const std::string& description) {
    std::string bytes = "KVDM:";
    bytes += description;
    bytes.resize(35, '\0');
    bytes += '\0';
    bytes += '\x1A';
    const auto word = [&bytes](std::uint16_t value) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    };
    word(0x00FF);
    for (const std::uint16_t value : {page.width8, page.height, page.bitsPerPixel, page.zoom}) word(value);
    bytes.append(reinterpret_cast<const char*>(&page.colours), sizeof page.colours);
    for (const std::uint16_t value : {page.textLeft, page.textTop, page.textRight, page.textBottom, page.lineHeight}) {
        word(value);
    }
    EXPECT_EQ(bytes.size(), 107u);
    bytes.append(reinterpret_cast<const char*>(page.pixels),
                 static_cast<std::size_t>(page.width8) * page.height * page.bitsPerPixel);
    return bytes;
}

TEST(Program, SavesTheDocumentOnDisplayByteForByte) {
    for (const std::string name : {"DOPIS", "BAREVNA"}) {
        SCOPED_TRACE(name);
        ProgramCopy copy;
        copy.set("manuál", "ne");
        ReferenceProgram reference(copy);
        const Outcome outcome = copy.run(mainMenu(7) + choose(bitmapItem(name)) +
                                             "key 3\nkey i\nkey F2\ntype ULOZENO\nkey Enter\n" + Quit,
                                         "", false);
        ASSERT_EQ(outcome.status, 0) << outcome.console;
        kavin::PageView& page = reference.openBitmap(copy, name);
        reference.press({ZoomThree, Inversion});
        EXPECT_EQ(readFile(copy.path("ULOZENO.KVD")), documentFile(page, ""));
    }
}

// A PBM (P4) or PGM (P5) of the program directory, as the build writes them: the magic,
// the size and for a PGM its largest value, each ended by one line end, then the raster.
struct PageFile {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> raster;

    bool print(int x, int y) const {
        return (raster[static_cast<std::size_t>(y) * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
    }
    int sample(int x, int y) const { return raster[static_cast<std::size_t>(y) * width + x]; }
};

PageFile readPageFile(const std::string& path) {
    std::istringstream in(readFile(path));
    PageFile file;
    std::string magic;
    in >> magic >> file.width >> file.height;
    if (magic == "P5") {
        int largest = 0;
        in >> largest;
    }
    in.get();
    file.raster.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return file;
}

// Pixel (x, y) of a page: 0 or 1 at 1 bit, the grey level at 4 bits.
int pagePixel(const kavin::PageView& page, int x, int y) {
    const std::uint8_t* line = page.pixels + static_cast<std::size_t>(y) * page.width8 * page.bitsPerPixel;
    if (page.bitsPerPixel == 4) return x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0x0F;
    return (line[x / 8] >> (7 - x % 8)) & 1;
}

// A template of the greyscale scanner, cut to its page: 10 cm of paper with 9 cm of print.
const std::string PhotographTemplate =
    "\n[Fotografie]\nšírka=10.0\nvýška=15.0\ntšířka=9.0\ntvýška=13.0\noříznoutx=ano\noříznouty=ne\n"
    "sloupce=1\nmezisl=0.3\nvýškapísma=0.4\nzvětšení=12.0\nsnímač=GS4500G\n";

// A page image scanned by the real program from the key Ins on, kept on the screen and
// saved with F2. The saved document, loaded again here, must be what the screen showed,
// carry the layout of the template that was scanned with, and hold exactly the print of
// the image file: the card delivers the file's rows unchanged, so any difference at all
// is a fault of the scan, the quarter turn, the grey conversion or the cut. Where the
// template cuts the scan to its page, the cut may start at any whole 8-pixel column, and
// the picture must agree at one of them.
TEST(Program, ScansAPageImageAndLaysItOutByTheTemplate) {
    struct Case {
        const char* image;
        std::string scanner;  // the option's value after the image
        std::string keys;     // from the scan key to the template's choice
        double seconds;       // the hand's time over the whole page
        std::vector<std::string> spoken;
        // The saved page.
        std::uint16_t width8, height, bitsPerPixel, zoom, lineHeight, textLeft, textRight;
        // The image upright, in pixels, and what it shows at (x, y).
        int uprightWidth;
        std::function<int(const PageFile&, int, int)> upright;
    };
    const Case cases[] = {
        // The first template, Dopis A4, is wider than a scan line: the letter lies across,
        // and the 1638 lines of its file, each a column of the page from the bottom up,
        // are turned in whole groups of eight, less the last group, into 204 columns. At
        // 78 dots per cm its 10 times are 3 on the screen and its lines of 0.45 cm 35
        // pixels; it does not cut, so its text area is the whole page.
        {"dopis-nalezato.pbm", "", "key Ins\n", 1638 / 200.0,
         {"Skenujte naležato \n78 bodů na cm\nvzor : Dopis A4", "Dokument se otáčí."},
         204, 800, 1, 3, 35, 0, 204, 1632,
         [](const PageFile& file, int x, int y) { return static_cast<int>(file.print(file.width - 1 - y, x)); }},
        // The photograph's template names the greyscale scanner, which takes over for this
        // scan and hands back to the black-and-white one after it. 1092 scan lines of
        // 3 x 3 dots a pixel come back as 364 lines of 34 columns at 26 pixels per cm, each
        // pixel twice its dots and at most 15, cut to one page of 10 cm: 33 columns. 12
        // times at 26 pixels per cm are 12 on the screen, lines of 0.4 cm 10 pixels, and
        // the text area starts half the margin of 1 cm in and is 9 cm wide.
        {"fotografie.pgm", ",grey", "key Shift+Ins\n" + choose(6), 1092 / 200.0,
         {"Nastavte přepínač\nna skeneru of sebe", "Skenujte nastojato \n78 bodů na cm\nvzor : Fotografie",
          "Čekejte prosím,\nnež se provede konverze.", "Dokument se ořezává.", "Nastavte přepínač\nna skeneru k sobě"},
         33, 364, 4, 12, 10, 2, 31, 34 * 8,
         [](const PageFile& file, int x, int y) {
             return x < file.width ? std::min(2 * host::dotsForDarkness(255 - file.sample(x, y), 255), 15) : 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        ProgramCopy copy;
        copy.set("manuál", "ne");
        copy.set("výstup", "mluvtext");
        std::string settings = copy.settings();
        settings.insert(settings.find("Výstřižek=\n") + std::string("Výstřižek=\n").size(), "Fotografie=\n");
        copy.writeSettings(settings + PhotographTemplate);
        ReferenceProgram reference(copy);
        const std::string script = c.keys + "wait " + std::to_string(c.seconds + 2) + "\nkey Esc\nshot scan.png\n" +
                                   "key F2\ntype SKEN\nkey Enter\n" + Quit;
        const Outcome outcome = copy.run(script, std::string("--scanner=image:") + c.image + c.scanner);
        ASSERT_EQ(outcome.status, 0) << outcome.console;
        EXPECT_TRUE(inOrder(outcome.spoken, c.spoken));

        const kavin::PageView& page = reference.openDocument(copy, "SKEN");
        EXPECT_TRUE(test::sameScreen(readShot(copy.path("scan.png")), test::referenceScreen(page)));
        ASSERT_EQ(page.width8, c.width8);
        ASSERT_EQ(page.height, c.height);
        ASSERT_EQ(page.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(page.zoom, c.zoom);
        EXPECT_EQ(page.lineHeight, c.lineHeight);
        EXPECT_EQ(page.textLeft, c.textLeft);
        EXPECT_EQ(page.textRight, c.textRight);
        EXPECT_EQ(page.textTop, 0);
        EXPECT_EQ(page.textBottom, page.height);

        const PageFile file = readPageFile(copy.path(c.image));
        const int width = page.width8 * 8;
        const auto agreesFrom = [&](int cut) {
            for (int y = 0; y < page.height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (pagePixel(page, x, y) != c.upright(file, cut + x, y)) return false;
                }
            }
            return true;
        };
        bool agrees = false;
        for (int cut = 0; cut + width <= c.uprightWidth && !agrees; cut += 8) agrees = agreesFrom(cut);
        EXPECT_TRUE(agrees);
        // Print, not an empty page, that the comparison found.
        int printed = 0;
        for (int y = 0; y < page.height; ++y) {
            for (int x = 0; x < width; ++x) printed += pagePixel(page, x, y) != 0;
        }
        EXPECT_GT(printed, width * page.height / 50);
    }
}

// The layout that the first template, Dopis A4, gives a page it does not cut: 10 times at
// 78 dots per cm are 3 on the screen, its lines of 0.45 cm 35 pixels, and the text area is
// the whole page.
void expectTheLetterLayout(const kavin::PageView& page) {
    EXPECT_EQ(page.zoom, 3);
    EXPECT_EQ(page.lineHeight, 35);
    EXPECT_EQ(page.textLeft, 0);
    EXPECT_EQ(page.textRight, page.width8);
    EXPECT_EQ(page.textTop, 0);
    EXPECT_EQ(page.textBottom, page.height);
}

// Known pages written as the pictures readers have, opened by the real program with the
// Windows-bitmap command from its file menu, shown and saved with F2. The saved document,
// loaded again here, must be what the screen showed, laid out by the template, and hold
// the print of the page that the file was made from, but for a small part that the
// threshold of a grey or lossy picture may turn. Each file has a page of its own, and the
// PDF's pages differ, so a page mixed up with another fails.
TEST(Program, OpensPicturesAndPdfPagesAsThePagesTheyShow) {
    // At 78 dots per cm a PDF page of 11 pixels is exactly 4 points, so that these pages
    // keep every row in a PDF.
    constexpr int Width = 792;
    constexpr int Height = 990;
    constexpr double DotsPerCm = 78;
    const test::BitPage dim = test::printedPage(Width, Height, 1);
    const test::BitPage photo = test::printedPage(Width, Height, 2);
    const std::vector<test::BitPage> book = {test::printedPage(Width, Height, 11),
                                             test::printedPage(Width, Height, 12),
                                             test::printedPage(Width, Height, 13)};
    const test::BitPage fax = test::printedPage(Width, Height, 4);
    struct Case {
        const char* file;  // in the save directory, named in the order of its menu
        int pdfPage;       // the page chosen in the PDF's menu of pages, 0 for none
        const test::BitPage& page;
        std::string bytes;
        double largest;  // the most that may differ, as a fraction of the page's print
    };
    using test::PictureEncoding;
    const Case cases[] = {
        // Grey with the light falling off across the page: the threshold must follow it.
        {"1DIM.PNG", 0, dim, test::encodePicture(dim, PictureEncoding::PngUnevenLight, DotsPerCm),
         0.005},
        // A photograph in colour at twice the page's resolution, halved on the way.
        {"2PHOTO.JPG", 0, photo,
         test::encodePicture(photo, PictureEncoding::JpegColour, DotsPerCm, 2), 0.01},
        {"3BOOK.PDF", 2, book[1], test::encodePdf(book, DotsPerCm), 0.01},
        {"4FAX.TIF", 0, fax, test::encodePicture(fax, PictureEncoding::TiffFax, DotsPerCm), 0.0},
    };

    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("uložení", "pictures");
    fs::create_directory(copy.path("pictures"));
    // Shots beside the pictures would join them in the menu.
    fs::create_directory(copy.path("shots"));
    std::string script;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        writeFile(copy.path("pictures/") + c.file, c.bytes);
        script += mainMenu(7) + choose(static_cast<int>(i) + 1);
        if (c.pdfPage > 0) script += choose(c.pdfPage);
        script += std::string("shot shots/") + c.file + ".png\nkey F2\ntype SAVED" +
                  std::to_string(i) + "\nkey Enter\n";
    }
    ReferenceProgram reference(copy);
    const Outcome outcome = copy.run(script + Quit, "", false);
    ASSERT_EQ(outcome.status, 0) << outcome.console;

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        const kavin::PageView& page =
            reference.openDocument(copy, "pictures/SAVED" + std::to_string(i));
        const test::Screen shown = test::referenceScreen(page);
        EXPECT_TRUE(
            test::sameScreen(readShot(copy.path(std::string("shots/") + c.file + ".png")), shown));
        // The corner on the screen reaches into the print.
        EXPECT_NE(std::count(shown.begin(), shown.end(), shown[0]),
                  static_cast<long>(shown.size()));
        ASSERT_EQ(page.bitsPerPixel, 1);
        expectTheLetterLayout(page);
        // A PDF's page is drawn at its size on paper, which leptonica gives in whole points.
        EXPECT_NEAR(page.width8 * 8, Width, 8);
        EXPECT_NEAR(page.height, Height, 1);
        EXPECT_LE(test::differenceToPrint(c.page, page.pixels, page.width8, page.height),
                  c.largest);
    }
}

// Damaged files of each kind, chosen in the same menu one after another: each gets the
// message that names it and gives no page, and the program goes on to the next.
TEST(Program, DamagedPicturesAreRefusedWithTheirNames) {
    const test::BitPage page = test::printedPage(400, 500, 3);
    const std::string png = test::encodePicture(page, test::PictureEncoding::PngUnevenLight, 78);
    const std::string jpeg = test::encodePicture(page, test::PictureEncoding::JpegGrey, 78);
    const std::string pdf = test::encodePdf({page, page}, 78);
    const std::string tiff = test::encodePicture(page, test::PictureEncoding::TiffFax, 78);
    const auto cut = [](const std::string& bytes, double kept) {
        return bytes.substr(0, static_cast<std::size_t>(bytes.size() * kept));
    };
    // In the order of the menu.
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"CUT.JPG", cut(jpeg, 0.7)}, {"CUT.PDF", cut(pdf, 0.6)}, {"CUT.PNG", cut(png, 0.5)},
        {"CUT.TIF", cut(tiff, 0.5)}, {"EMPTY.PNG", ""},          {"TEXT.PDF", "%PDF-1.4\n%%EOF\n"},
    };
    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("výstup", "mluvtext");
    copy.set("uložení", "pictures");
    fs::create_directory(copy.path("pictures"));
    std::string script;
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        writeFile(copy.path("pictures/" + damaged[i].first), damaged[i].second);
        script += mainMenu(7) + choose(static_cast<int>(i) + 1) + "key Enter\n";
        messages.push_back("CHYBA : Soubor " + damaged[i].first +
                           " nelze přečíst, je poškozený nebo neznámého druhu.");
    }
    const Outcome outcome = copy.run(script + Quit);
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(inOrder(outcome.spoken, messages));
}

// An environment variable of the runs that this test starts, as it was again afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        hadOld_ = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (hadOld_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

// A scan from SANE's test device, which Debian ships switched off: a configuration of the
// test's own switches it on and has it draw its grid of black and white squares of 1 cm.
// The program scans as with the hand scanner, and the saved page must be what the screen
// showed, laid out by the template, and hold the grid: squares of 78 pixels, print and
// paper in turn.
TEST(Program, ScansAPageFromSane) {
    constexpr int Square = 78;
    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("výstup", "mluvtext");
    fs::create_directory(copy.path("sane"));
    writeFile(copy.path("sane/dll.conf"), "test\n");
    writeFile(copy.path("sane/test.conf"), "test-picture \"Grid\"\n");
    const ScopedEnvironment sane("SANE_CONFIG_DIR", copy.path("sane"));
    ReferenceProgram reference(copy);
    // The device is 20 cm long: about 8 s of the hand's pace.
    const Outcome outcome =
        copy.run("key Ins\nwait 20\nkey Esc\nshot scan.png\nkey F2\ntype SKEN\nkey Enter\n" + Quit,
                 "--scanner=sane:test:0");
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(inOrder(outcome.spoken, {"Skenujte naležato \n78 bodů na cm\nvzor : Dopis A4",
                                         "Dokument se otáčí."}));

    const kavin::PageView& page = reference.openDocument(copy, "SKEN");
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("scan.png")), test::referenceScreen(page)));
    ASSERT_EQ(page.bitsPerPixel, 1);
    expectTheLetterLayout(page);
    // The grid's corner nearest the page's top left corner: where the top line and the left
    // column first change.
    const int width = page.width8 * 8;
    ASSERT_GE(width, 10 * Square);
    ASSERT_GE(page.height, 10 * Square);
    int left = 1;
    while (left < width && pagePixel(page, left, 0) == pagePixel(page, 0, 0)) ++left;
    int top = 1;
    while (top < page.height && pagePixel(page, 0, top) == pagePixel(page, 0, 0)) ++top;
    ASSERT_LE(left, Square + 2);
    ASSERT_LE(top, Square + 2);
    // The scanner's dots make a square now and then a pixel wider or narrower, so nearly
    // every pixel, not every one, must agree.
    const int corner = pagePixel(page, 0, 0);
    long agreeing = 0;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int square = (x - left + Square) / Square + (y - top + Square) / Square;
            agreeing += pagePixel(page, x, y) == (corner ^ (square % 2));
        }
    }
    EXPECT_GE(agreeing, 0.98 * width * page.height);
}

TEST(Program, DamagedDocumentsAreRefusedWithTheirNames) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("výstup", "mluvtext");
    copy.set("uložení", "docs");
    fs::create_directory(copy.path("docs"));
    // A good page of 2 x 16 pixels, then the same spoilt field by field.
    std::string good;
    {
        ReferenceProgram reference(copy);
        auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(32));
        for (int i = 0; i < 32; ++i) pixels[i] = static_cast<std::uint8_t>(i * 37);
        const kavin::PageView page(pixels, 2, 16, 4, 1);
        good = documentFile(page, "");
    }
    const auto spoilt = [&good](std::size_t at, std::uint16_t value) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
        return bytes;
    };
    struct Damage {
        const char* name;
        std::string bytes;
        const char* message;  // %s stands for the file
    };
    const char* notOurs = "CHYBA : Soubor %s není vytvořen programem KAVIN.";
    const char* unreadable = "CHYBA : Chyba při čtení ze souboru %s.";
    const std::vector<Damage> damages = {
        {"A_ZOOM0", spoilt(45, 0), notOurs},
        {"B_ZOOM21", spoilt(45, 21), notOurs},
        {"C_DEPTH2", spoilt(43, 2), notOurs},
        {"D_LONG", good + "x", notOurs},
        {"E_SHORT", good.substr(0, good.size() - 1), unreadable},
        {"F_HUGE", spoilt(39, 0xFFFF).replace(41, 2, "\xFF\xFF", 2), unreadable},
        {"G_HEAD", good.substr(0, 50), unreadable},
    };
    std::string script;
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < damages.size(); ++i) {
        writeFile(copy.path(std::string("docs/") + damages[i].name + ".KVD"), damages[i].bytes);
        script += "key F3\n" + choose(static_cast<int>(i) + 1) + "key Enter\n";
        std::string message = damages[i].message;
        message.replace(message.find("%s"), 2, std::string("docs\\") + damages[i].name + ".KVD");
        messages.push_back(message);
    }
    const Outcome outcome = copy.run(script + Quit);
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(inOrder(outcome.spoken, messages));
}

TEST(Program, WritesTheChangedSettingsBackIntoKavinCfg) {
    ProgramCopy copy;
    // The first run: its notice, then the start-up picture with its colours swapped, the
    // manual's first page read a little faster, the greyscale scanner and both outputs.
    const std::string script = "key Enter\nkey Esc\nkey i\n"
                               "key F4\nkey Enter\nkey Grey*\nkey Right\nkey Esc\n" +
                               mainMenu(10) + choose(1) + choose(2) + mainMenu(10) + choose(2) + choose(3) +
                               "key Enter\n" + Quit;
    const Outcome outcome = copy.run(script);
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(inOrder(outcome.spoken, {"INFORMACE : Výstup byl změněn na Obojí."}));
    EXPECT_TRUE(inOrder(copy.settings(), {"[nastavení]", "snímač=GS4500G\n", "výstup=mluvtext\n",
                                          "čtení=4.2000\n", "manuál=ne\n", "[barva]", "pčervená=100\n",
                                          "pzelená=100\n", "pmodrá=100\n", "zčervená=0\n", "zzelená=0\n",
                                          "zmodrá=0\n"}))
        << copy.settings();
}

TEST(Program, TheFirstRunShowsTheManual) {
    ProgramCopy copy;
    ReferenceProgram reference(copy);
    const Outcome outcome = copy.run("key Enter\nshot menu.png\nkey Enter\nshot page.png\n" + Quit, "", false);
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    const kavin::PageView& page = reference.openDocument(copy, "1UVOD");
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("page.png")), test::referenceScreen(page)));
    EXPECT_FALSE(test::sameScreen(readShot(copy.path("menu.png")), test::referenceScreen(page)));
    EXPECT_TRUE(inOrder(copy.settings(), {"manuál=ne"}));
}

const std::string OpenTheLetter = mainMenu(7) + choose(bitmapItem("DOPIS"));

TEST(Program, ReadsTheLetterAloudAndSavesItsTextBesideIt) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    const Outcome outcome =
        copy.run(OpenTheLetter + "key r\nkey Shift+r\nkey F2\ntype DOPIS\nkey Enter\n" + Quit);
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    // The screen alone is the output: the speech device has only what was read aloud,
    // the sender's first line, then everything from there to the signature.
    EXPECT_TRUE(outcome.spoken.starts_with(
        "Městská knihovna Pardubice. Městská knihovna Pardubice Oddělení"))
        << outcome.spoken;
    EXPECT_TRUE(inOrder(outcome.spoken, {"Vážená paní Dvořáková,", "Těšíme se na Vaši návštěvu.",
                                         "vedoucí oddělení. "}))
        << outcome.spoken;
    EXPECT_TRUE(fs::exists(copy.path("DOPIS.KVD")));
    const std::string text = readFile(copy.path("DOPIS.TXT"));
    EXPECT_TRUE(text.starts_with(
        "Městská knihovna Pardubice\nOddělení pro nevidomé a slabozraké čtenáře\n"))
        << text;
}

TEST(Program, TheReadingModeSaysTheLettersLinesInOrder) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("výstup", "mluvtext");
    copy.set("čtení", "20");
    const Outcome outcome = copy.run(OpenTheLetter + "key 2\nkey Grey*\nwait 30\nkey Esc\n" + Quit);
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(inOrder(
        outcome.spoken,
        {"čtení. Městská knihovna Pardubice. ", "Oddělení pro nevidomé a slabozraké čtenáře. ",
         "Pernštýnská 148, 530 02 Pardubice. ", "V Pardubicích dne 14. října 2024. ",
         "Vážená paní. ", "Marie Dvořáková. ", "Konec\nčtení"}))
        << outcome.spoken;
}

TEST(Program, TheWordHeardIsMarkedAndTheRunEndsOnlyWhenTheVoiceHasSpoken) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    // At zoom 1 the whole line is in the window, so that the view stays where it is.
    const std::string script = OpenTheLetter +
                               "key 1\nkey r\nwait 0.3\nshot during.png\nwait 5\n"
                               "shot after.png\nkey r\n";
    const Outcome outcome = copy.run(script, "--speech=espeak:wav:speech.wav");
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    const test::Screen during = readShot(copy.path("during.png"));
    const test::Screen after = readShot(copy.path("after.png"));
    ASSERT_EQ(during.size(), 640u * 480u);
    ASSERT_EQ(after.size(), during.size());
    // The mark is a box in which print and paper have changed places, and nothing else
    // on the screen differs.
    int left = 640, top = 480, right = -1, bottom = -1;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (during[y * 640 + x] == after[y * 640 + x]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, left) << "no word is marked";
    EXPECT_GT(right - left, 20) << "the mark is narrower than a word";
    EXPECT_LT(right - left, 200) << "the mark is wider than a word";
    EXPECT_LT(bottom - top, 40) << "the mark is higher than a line";
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            ASSERT_EQ(during[y * 640 + x], 0xFFFFFFu ^ after[y * 640 + x]) << x << "," << y;
        }
    }
    // The line asked for as the script ended was heard to its end: the recording goes
    // on for more than a second past the time of the last key.
    const std::string wav = readFile(copy.path("speech.wav"));
    ASSERT_GT(wav.size(), 44u);
    const double seconds = static_cast<double>(wav.size() - 44) / 2 / 22050;
    EXPECT_GT(seconds, 5.3 + 1.0) << seconds;
}

TEST(Program, WithoutTheCzechLanguageDataItSaysSoOnceAndWorksOn) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("výstup", "mluvtext");
    test::TemporaryDirectory empty;
    const std::string script = OpenTheLetter + "key Enter\n" + mainMenu(7) +
                               choose(bitmapItem("NOVINY")) + "key 2\n" + Quit;
    const Outcome outcome =
        copy.run(script, "", true, "TESSDATA_PREFIX='" + empty.hostPath() + "'");
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    const std::string notice =
        "INFORMACE : Text stránek nelze rozpoznat: chybí česká data programu Tesseract";
    const std::size_t first = outcome.spoken.find(notice);
    ASSERT_NE(first, std::string::npos) << outcome.spoken;
    EXPECT_EQ(outcome.spoken.find(notice, first + 1), std::string::npos) << outcome.spoken;
    EXPECT_TRUE(inOrder(outcome.spoken, {notice, "NOVINY", "Opravdu skončit"})) << outcome.spoken;
}

TEST(Program, ReadsATextFileAloudAndEnds) {
    ProgramCopy copy;
    const std::string text = codepage::utf8ToKamenicky("Vážená paní,\nděkujeme.\n") + std::string(70000, 'a');
    writeFile(copy.path("dopis.txt"), text);
    const Outcome outcome = copy.run("", "dopis.txt");
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_EQ(outcome.speechBytes, text + ". ");

    const Outcome silent = copy.run("key Enter\n", "dopis.txt", false);
    EXPECT_EQ(silent.status, 1) << silent.console;

    // Started elsewhere, with the file named relative to where the user is: the program
    // reads that file, although it works in its own directory.
    test::TemporaryDirectory elsewhere;
    writeFile(elsewhere.hostPath("jinde.txt"), "Jinde.");
    const std::string command = "cd '" + elsewhere.hostPath() + "' && timeout 60 '" +
                                copy.path("kavin") + "' --video=headless --speech=file:'" +
                                copy.path("speech.out") + "' jinde.txt 2>/dev/null";
    const int wait = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0);
    EXPECT_EQ(readFile(copy.path("speech.out")), "Jinde.. ");
}

// Files made to hurt: a picture that claims 65535 x 65535 pixels, a bitmap whose pixels
// would lie past its end, a document whose header claims more than the file holds. Each
// is refused with a message that names it, and the program goes on to the next.
TEST(Program, HostileFilesAreRefusedAndTheProgramGoesOn) {
    const auto put = [](std::string bytes, std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
        return bytes;
    };
    const std::string small = test::bitmapFile(64, 32, [](int x, int y) { return (x + y) % 3 == 0; });
    // Width at 18, height at 22, the pixels' offset at 10.
    const std::string huge = put(put(small, 18, 65535, 4), 22, 65535, 4);
    const std::string pastTheEnd = put(small, 10, static_cast<std::uint32_t>(small.size()) + 4096, 4);
    const std::string hugeImage = "P4\n65535 65535\n" + std::string(512, '\x55');

    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("výstup", "mluvtext");
    copy.set("uložení", "files");
    fs::create_directory(copy.path("files"));
    writeFile(copy.path("files/A_HUGE.BMP"), huge);
    writeFile(copy.path("files/B_PAST.BMP"), pastTheEnd);
    writeFile(copy.path("files/C_HUGE.PBM"), hugeImage);
    std::string document;
    {
        ReferenceProgram reference(copy);
        auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(64));
        std::fill(pixels, pixels + 64, std::uint8_t{0xF0});
        const kavin::PageView page(pixels, 2, 32, 3, 1);
        document = documentFile(page, "");
    }
    // 65535 x 65535 at 4 bits, with the 64 bytes of the good page behind the header.
    writeFile(copy.path("files/D_LIES.KVD"), put(put(put(document, 39, 65535, 2), 41, 65535, 2), 43, 4, 2));

    const std::string script = mainMenu(7) + choose(1) + "key Enter\n" + mainMenu(7) + choose(2) + "key Enter\n" +
                               mainMenu(7) + choose(3) + "key Enter\n" + "key F3\n" + choose(1) + "key Enter\n" +
                               mainMenu(7) + choose(1) + "key Enter\n" + Quit;
    const Outcome outcome = copy.run(script);
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    const std::string unreadable = " nelze přečíst, je poškozený nebo neznámého druhu.";
    EXPECT_TRUE(inOrder(outcome.spoken, {"CHYBA : Soubor A_HUGE.BMP" + unreadable, "CHYBA : Soubor B_PAST.BMP" + unreadable,
                                         "CHYBA : Obrázek v souboru C_HUGE.PBM je příliš velký, není pro něj dostatek paměti.",
                                         "CHYBA : Chyba při čtení ze souboru files\\D_LIES.KVD.",
                                         "CHYBA : Soubor A_HUGE.BMP" + unreadable, "Opravdu skončit"}));
}

// A kavin.cfg of 2 GB (sparse: nothing of it is written) is refused before a line of it
// is read. Without its settings the program cannot run: it says why and ends with the
// status for that, at once, and leaves the file as it was.
TEST(Program, AConfigurationFileOfTwoGigabytesIsRefusedAtOnce) {
    ProgramCopy copy;
    constexpr std::uintmax_t TwoGigabytes = std::uintmax_t{2} << 30;
    fs::resize_file(copy.path("kavin.cfg"), TwoGigabytes);
    const Outcome outcome = copy.run("key Enter\n");
    EXPECT_EQ(outcome.status, 254);
    EXPECT_NE(outcome.console.find("kavin.cfg je příliš velký, smí mít nejvýše 1048576 bajtů."), std::string::npos)
        << outcome.console;
    EXPECT_EQ(fs::file_size(copy.path("kavin.cfg")), TwoGigabytes);
}

}  // namespace

// The width and height of a screenshot.
std::pair<int, int> shotSize(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {0, 0};
    const std::pair<int, int> size{static_cast<int>(image.width), static_cast<int>(image.height)};
    png_image_free(&image);
    return size;
}

// The smallest rectangle that holds every pixel of a shot of `width` pixels a line that
// differs from its first: left, top, right, bottom (exclusive).
std::array<int, 4> printBounds(const test::Screen& screen, int width) {
    std::array<int, 4> bounds{width, static_cast<int>(screen.size()) / width, 0, 0};
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == screen[0]) continue;
        const int x = static_cast<int>(i % width);
        const int y = static_cast<int>(i / width);
        bounds = {std::min(bounds[0], x), std::min(bounds[1], y), std::max(bounds[2], x + 1), std::max(bounds[3], y + 1)};
    }
    return bounds;
}

TEST(Program, TheScreenIsTheOneThatRozliseniAsksForAndTheMonitorAllows) {
    struct Case {
        const char* resolution;
        const char* monitor;  // host option
        int width, height;
        const char* console;  // what is said first, or nothing
    };
    const Case cases[] = {
        {"1280x1024", "", 1280, 1024, nullptr},
        {"nejvyšší", "", 640, 480, nullptr},  // headless there is no monitor to fill
        {"nejvyšší", "--monitor=1920x1080", 1920, 1080, nullptr},
        {"1024x768", "--monitor=800x600", 640, 480, "Rozlišení 1024x768 karta nebo monitor nenabízí."},
        {"velké", "", 640, 480, "Neznámé rozlišení velké."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resolution) + " " + c.monitor);
        ProgramCopy copy;
        copy.set("manuál", "ne");
        copy.set("rozlišení", c.resolution);
        const std::string script = std::string(c.console ? "key Enter\n" : "") + "shot shots/start.png\n" + Quit;
        const Outcome outcome = copy.run(script, c.monitor, false);
        ASSERT_EQ(outcome.status, 0) << outcome.console;
        EXPECT_EQ(shotSize(copy.path("shots/start.png")), std::make_pair(c.width, c.height));
        if (c.console) {
            EXPECT_NE(outcome.console.find(c.console), std::string::npos) << outcome.console;
        }
        // The setting is the reader's: it stays as it was written.
        EXPECT_TRUE(inOrder(copy.settings(), {std::string("rozlišení=") + c.resolution + "\n"}));
    }
}

TEST(Program, ALargeScreenShowsThePageMenusAndMessagesOnAllOfIt) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("rozlišení", "1280x1024");
    ReferenceProgram reference(copy);
    const std::string script = OpenTheLetter + "key End\nwait 0.1\nkey PgDn\nwait 0.1\nshot shots/page.png\n" +
                               "key Space\nshot shots/menu.png\nkey Esc\nkey Esc\nshot shots/quit.png\nkey n\n" + Quit;
    const Outcome outcome = copy.run(script, "", false);
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    for (const std::string name : {"page", "menu", "quit"}) {
        EXPECT_EQ(shotSize(copy.path("shots/" + name + ".png")), std::make_pair(1280, 1024)) << name;
    }

    kavin::PageView& page = reference.openBitmap(copy, "DOPIS");
    reference.press({kavin::key::End, kavin::key::PgDn});
    const test::Screen shown = readShot(copy.path("shots/page.png"));
    EXPECT_TRUE(test::sameScreen(shown, test::referenceScreen(page)));
    EXPECT_NE(std::count(shown.begin(), shown.end(), shown[0]), static_cast<long>(shown.size()));

    // The menu and the question lie in the middle of the whole screen, magnified as much
    // more as the screen is larger: the menu is wider than the standard screen.
    const std::array<int, 4> menu = printBounds(readShot(copy.path("shots/menu.png")), 1280);
    EXPECT_GT(menu[2] - menu[0], 640);
    EXPECT_LE(std::abs(menu[0] - (1280 - menu[2])), 32);
    EXPECT_LE(std::abs(menu[1] - (1024 - menu[3])), 32);
    const std::array<int, 4> question = printBounds(readShot(copy.path("shots/quit.png")), 1280);
    EXPECT_LE(std::abs(question[0] - (1280 - question[2])), 32);
    EXPECT_LE(std::abs(question[1] - (1024 - question[3])), 32);
}

// The lengths of the runs of `colour` along every line of a shot of `width` pixels a line.
std::vector<int> runsOf(const test::Screen& screen, int width, std::uint32_t colour) {
    std::vector<int> runs;
    for (std::size_t start = 0; start < screen.size(); start += static_cast<std::size_t>(width)) {
        int run = 0;
        for (int x = 0; x <= width; ++x) {
            if (x < width && screen[start + static_cast<std::size_t>(x)] == colour) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
    }
    return runs;
}

TEST(Program, HTakesTheStaircasesOffTheLetterAndTheChoiceIsKept) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    const std::string intoTheText = OpenTheLetter + "key 8\n" + "key End\nwait 0.1\nkey End\nwait 0.1\n" +
                                    "key PgDn\nwait 0.1\nkey PgDn\nwait 0.1\nkey PgDn\nwait 0.1\nkey PgDn\nwait 0.1\n";
    Outcome outcome = copy.run(intoTheText + "shot shots/blocks.png\nkey h\nshot shots/soft.png\n" +
                                   "key h\nshot shots/sharp.png\n" + Quit,
                               "", false);
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    const test::Screen blocks = readShot(copy.path("shots/blocks.png"));
    const test::Screen soft = readShot(copy.path("shots/soft.png"));
    const test::Screen sharp = readShot(copy.path("shots/sharp.png"));
    const std::uint32_t paper = blocks[0];
    std::uint32_t print = paper;
    for (const std::uint32_t pixel : blocks) print = pixel != paper ? pixel : print;
    ASSERT_NE(print, paper);

    // In blocks every run of print is a whole number of dots of 8 pixels; smoothed, most
    // runs end where the letters' outlines do, off the dots' edges.
    const std::vector<int> blockRuns = runsOf(blocks, 640, print);
    ASSERT_GT(blockRuns.size(), 200u);
    EXPECT_TRUE(std::all_of(blockRuns.begin(), blockRuns.end(), [](int run) { return run % 8 == 0; }));
    const std::vector<int> sharpRuns = runsOf(sharp, 640, print);
    const auto stepped = std::count_if(sharpRuns.begin(), sharpRuns.end(), [](int run) { return run % 8 == 0; });
    EXPECT_LT(2 * stepped, static_cast<long>(sharpRuns.size())) << stepped << " of " << sharpRuns.size();
    // Sharp keeps the two colours; soft has the levels between them at the edges.
    EXPECT_TRUE(std::all_of(sharp.begin(), sharp.end(), [&](std::uint32_t p) { return p == print || p == paper; }));
    EXPECT_GT(std::count_if(soft.begin(), soft.end(), [&](std::uint32_t p) { return p != print && p != paper; }), 1000);
    EXPECT_TRUE(inOrder(copy.settings(), {"[nastavení]", "vyhlazení=ostré\n"})) << copy.settings();

    // The next run starts smoothed as this one was left.
    outcome = copy.run(intoTheText + "shot shots/again.png\n" + Quit, "", false);
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/again.png")), sharp));
}
