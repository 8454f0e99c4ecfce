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
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "acquisition/picture_source.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/document_file.h"
#include "document/page_view.h"
#include "document/reflow_view.h"
#include "host/page_image.h"
#include "host/text_font.h"
#include "pc/bios_calls.h"
#include "recognition/read_aloud.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/picture_files.h"
#include "support/program_fixture.h"
#include "support/recording_interface.h"
#include "support/reference_rendering.h"
#include "support/temporary_directory.h"
#include "app/application.h"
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
// linked rather than copied, with the shipped settings. With mount options it is a tmpfs
// of its own (only root may mount one; `mounted()` says whether that worked), and the
// script, the console and the speech file of each run are kept elsewhere, so that the
// directory may be filled up or made read-only.
class ProgramCopy {
public:
    // Mount options make it a tmpfs of its own; `within` puts it into a directory of that
    // name inside the test's directory.
    explicit ProgramCopy(const std::string& mountOptions = "", const std::string& within = "")
        : root_(directory.hostPath(within)) {
        fs::create_directories(root_);
        if (!mountOptions.empty()) {
            mounted_ = shell("mount -t tmpfs -o '" + mountOptions + "' kavin-test '" + root_ + "'");
            if (!mounted_) return;
            scratch_ = std::make_unique<test::TemporaryDirectory>();
        }
        for (const auto& entry : fs::directory_iterator(KAVIN_PROGRAM_DIR)) {
            if (!entry.is_regular_file()) continue;
            const fs::path target = fs::path(root_) / entry.path().filename();
            std::error_code failed;
            if (entry.path().filename() == "kavin") fs::create_hard_link(entry.path(), target, failed);
            if (entry.path().filename() != "kavin" || failed) fs::copy_file(entry.path(), target);
        }
        // The settings as the project ships them, not those a developer's own run in the
        // build's program directory left there.
        fs::copy_file(KAVIN_SHIPPED_SETTINGS, fs::path(root_) / "kavin.cfg", fs::copy_options::overwrite_existing);
        // The shipped kavin.cfg asks for the largest screen of the monitor. Headless runs
        // have none and show the standard screen anyway; the tests say so themselves, so
        // that their exact screens are those of 640 x 480 whatever the default.
        set("rozlišení", "640x480");
    }

    ~ProgramCopy() {
        if (mounted_) shell("umount '" + root_ + "'");
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    bool mounted() const { return mounted_; }
    std::string path(const std::string& name = "") const { return name.empty() ? root_ : root_ + "/" + name; }
    // Where the files of a run beside the program are: the script, the console, the speech.
    std::string scratch(const std::string& name) const {
        return scratch_ ? scratch_->hostPath(name) : path(name);
    }
    static bool shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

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
        writeFile(scratch("run.keys"), script);
        std::string command = "cd '" + root_ + "' && " + environment +
                              " timeout 60 ./kavin --video=headless";
        if (!script.empty()) command += " --keys='" + scratch("run.keys") + "'";
        if (extra.find("--speech=") == std::string::npos) {
            command += speech ? " --speech=file:'" + scratch("speech.out") + "'" : " --speech=none";
        }
        command += " " + extra + " 2>'" + scratch("console.txt") + "'";
        const int wait = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        outcome.console = readFile(scratch("console.txt"));
        outcome.speechBytes = readFile(scratch("speech.out"));
        outcome.spoken = codepage::kamenickyToUtf8(outcome.speechBytes);
        return outcome;
    }

    test::TemporaryDirectory directory;

private:
    std::string root_;
    bool mounted_ = false;
    std::unique_ptr<test::TemporaryDirectory> scratch_;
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
        const std::string programDir = dosForm(copy.path());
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
constexpr std::uint16_t digitKey(int digit) {
    return static_cast<std::uint16_t>(((digit + 1) << 8) | ('0' + digit));
}

// Menu items as key lines: n - 1 times Down, then Enter.
std::string choose(int item) {
    std::string lines;
    for (int i = 1; i < item; ++i) lines += "key Down\n";
    return lines + "key Enter\n";
}
std::string mainMenu(int item) { return "key Space\n" + choose(item); }
const std::string Quit = "key Esc\nkey a\n";
// The Windows-bitmap command's menu lists the pictures by name, as a reader would look
// for them: the sample bitmaps among the scanner's page images and logo.bmp.
int bitmapItem(const std::string& name) {
    const std::vector<std::string> order = {"BAREVNA", "DOPIS", "dopis-nalezato", "dopis-nastojato",
                                            "fotografie", "LOGO", "NOVINY"};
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

// The text that the video BIOS drew on a graphics screen, read back from a shot: each
// 8 x 16 cell is the glyph of the host's font whose ink it shows, ink being every pixel
// that is not of the paper's colour (the bottom right corner's). UTF-8, one line a row,
// without trailing blanks; a cell that is no glyph reads as '?'.
std::vector<std::string> consoleRowsOf(const test::Screen& shot) {
    std::map<std::string, char> glyphs;
    for (int i = 0; i < 256; ++i) {
        const int code = (i + ' ') % 256;  // a blank cell reads as a space
        glyphs.emplace(std::string(reinterpret_cast<const char*>(host::textModeGlyphs[code]), 16),
                       static_cast<char>(code));
    }
    std::vector<std::string> rows;
    if (shot.size() != 640u * 480u) return rows;
    const std::uint32_t paper = shot.back();
    for (int row = 0; row < 30; ++row) {
        std::string text;
        for (int column = 0; column < 80; ++column) {
            std::string ink(16, '\0');
            for (int line = 0; line < 16; ++line) {
                for (int x = 0; x < 8; ++x) {
                    if (shot[(row * 16 + line) * 640 + column * 8 + x] != paper) ink[line] |= static_cast<char>(0x80 >> x);
                }
            }
            const auto found = glyphs.find(ink);
            text += found == glyphs.end() ? '?' : found->second;
        }
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(codepage::kamenickyToUtf8(text));
    }
    return rows;
}

// Speech alone is asked for and there is no synthesizer. The reasons are on the screen as
// the console tells them, in the print colour on the paper colour of the graphics screen
// that the program had opened, and the program ends with the status of an application
// that could not be made, also when the script is spent at the message (as when the
// window is closed); the settings stay as they were.
TEST(Program, SpeechWithoutASynthesizerIsToldOnTheScreenAndEndsWith255) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("výstup", "mluv");
    const std::string settings = readFile(copy.path("kavin.cfg"));
    const Outcome outcome = copy.run("shot shots/message.png\nkey Enter\n", "", false);
    EXPECT_EQ(outcome.status, 255) << outcome.console;
    const std::vector<std::string> rows = consoleRowsOf(readShot(copy.path("shots/message.png")));
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0], "Nelze otevřít zažízení MLUV, zkontrolujte CONFIG.SYS!");
    EXPECT_EQ(rows[1], "CHYBA : mluv je neznámé výstupní zařízení.");
    EXPECT_EQ(rows[2], "Stiskněte cokoliv.");
    for (std::size_t row = 3; row < rows.size(); ++row) EXPECT_EQ(rows[row], "") << row;

    const Outcome spent = copy.run("", "", false);
    EXPECT_EQ(spent.status, 255) << spent.console;
    EXPECT_TRUE(readFile(copy.path("kavin.cfg")) == settings) << "kavin.cfg was written";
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
    for (const auto& entry : fs::directory_iterator(copy.path())) {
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

// A reader who picks yellow on black for the letter gets the prompt, the menus and the
// messages drawn over it in those colours at once, not in the glare of the old ones.
TEST(Program, ColoursChosenOnAPageAreAtOnceThoseOfItsPromptsMenusAndMessages) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    const std::string script = mainMenu(7) + choose(bitmapItem("DOPIS")) +
                               // the page's menu: its seven items, then the schemes
                               mainMenu(1) + choose(8) +
                               "key F2\nshot shots/prompt.png\nkey Esc\n"
                               "key Space\nshot shots/menu.png\nkey Esc\n"
                               "key F5\nshot shots/message.png\nkey Enter\n" + Quit;
    ReferenceProgram reference(copy);
    const kavin::ColourScheme scheme = reference.settings->colourSchemes[1];
    ASSERT_EQ(std::string(reference.settings->colourSchemeNames[1]), "žlutá na černé"_kam);
    const Outcome outcome = copy.run(script, "", false);
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    const std::uint32_t print = test::schemeColour(scheme, 15);
    const std::uint32_t paper = test::schemeColour(scheme, 0);
    for (const std::string shot : {"prompt", "menu", "message"}) {
        SCOPED_TRACE(shot);
        const test::Screen screen = readShot(copy.path("shots/" + shot + ".png"));
        ASSERT_FALSE(screen.empty());
        const auto printed = std::count(screen.begin(), screen.end(), print);
        EXPECT_GT(printed, 0);
        EXPECT_EQ(printed + std::count(screen.begin(), screen.end(), paper),
                  static_cast<long>(screen.size()));
    }
}

// A scroll whose drawing was put off because another movement key was already waiting
// is drawn when that key moves nothing, against an edge: the screen shows the view where
// it is, as the same keys pressed one by one leave it.
TEST(Program, AMoveLeftUndrawnForTheNextKeyIsDrawnWhenThatKeyMeetsAnEdge) {
    struct Case {
        std::string keys;
        std::vector<std::uint16_t> codes;
    };
    const std::vector<Case> cases = {
        {"key Down\nkey Home\n", {kavin::key::Down, kavin::key::Home}},
        {"key 2\nkey Right\nkey Up\n", {ZoomTwo, kavin::key::Right, kavin::key::Up}},
        {"key 4\nkey PgDn\nkey Home\nkey Ctrl+PgUp\n",
         {digitKey(4), kavin::key::PgDn, kavin::key::Home, kavin::key::CtrlPgUp}},
        // Grey minus counts among the movement keys, and at magnification 1 it changes
        // nothing.
        {"key 1\nkey Down\nkey Grey-\n", {digitKey(1), kavin::key::Down, kavin::key::GreyMinus}},
    };
    ProgramCopy copy;
    copy.set("manuál", "ne");
    // Each case starts on the letter as it opens. The key lines follow one another with
    // nothing between them, so each key is there when the one before asks whether more
    // movement waits.
    std::string script;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        script += mainMenu(7) + choose(bitmapItem("DOPIS")) + cases[i].keys + "shot shots/" +
                  std::to_string(i) + ".png\n";
    }
    ReferenceProgram reference(copy);
    const Outcome outcome = copy.run(script + Quit, "", false);
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].keys);
        kavin::PageView& page = reference.openBitmap(copy, "DOPIS");
        for (const std::uint16_t code : cases[i].codes) reference.press({code});
        EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/" + std::to_string(i) + ".png")),
                                     test::referenceScreen(page)));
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
        // The page's number over a page of a PDF goes after two seconds.
        if (c.pdfPage > 0) script += choose(c.pdfPage) + "wait 2.5\n";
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

// A name of nothing but blanks, or none, at the save prompt names no file: nothing is
// saved, and the program says so on the screen and by voice. Blanks around a name are
// no part of it.
TEST(Program, AnEmptyNameSavesNothingAndSaysSo) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("výstup", "mluvtext");
    copy.set("uložení", "files");
    fs::create_directory(copy.path("files"));
    const Outcome outcome = copy.run("key F2\nkey Enter\nkey Enter\n"
                                     "key F2\nkey Space\nkey Space\nkey Enter\nkey Enter\n"
                                     "key F2\nkey Space\ntype LOGO\nkey Space\nkey Enter\n" + Quit);
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    const std::string nothingSaved = "INFORMACE : Nebylo zadáno\njméno souboru, dokument nebyl uložen.";
    EXPECT_TRUE(inOrder(outcome.spoken, {"Zadejte jmého souboru", nothingSaved, "Zadejte jmého souboru",
                                         nothingSaved, "Zadejte jmého souboru", "Opravdu skončit"}))
        << outcome.spoken;
    std::vector<std::string> saved;
    for (const auto& entry : fs::directory_iterator(copy.path("files"))) saved.push_back(entry.path().filename());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string>{"LOGO.KVD", "LOGO.TXT"}));
}

// A save killed at any step of its writing (before each rename, removal and commit in
// the save directory in turn) leaves NAME.TXT beside NAME.KVD only when the text is that
// document's own: the old pair, the new pair, or a document without a text, never the new
// document beside the old text. The document itself is always one of the two, whole.
TEST(Program, ASaveKilledAtAnyStepNeverLeavesADocumentBesideAnotherOnesText) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    copy.set("uložení", "files");
    const std::string oldDocument = readFile(copy.path("1UVOD.KVD"));
    const std::string oldText = "Stará slova.\n";
    const auto oldPair = [&] {
        fs::remove_all(copy.path("files"));
        fs::create_directory(copy.path("files"));
        writeFile(copy.path("files/DOPIS.KVD"), oldDocument);
        writeFile(copy.path("files/DOPIS.TXT"), oldText);
    };
    const std::string save = "key F2\ntype DOPIS\nkey Enter\n" + Quit;
    oldPair();
    ASSERT_EQ(copy.run(save).status, 0);
    const std::string newDocument = readFile(copy.path("files/DOPIS.KVD"));
    const std::string newText = readFile(copy.path("files/DOPIS.TXT"));
    ASSERT_NE(newDocument, oldDocument);
    ASSERT_FALSE(newText.empty());
    ASSERT_NE(newText, oldText);

    int killed = 0;
    for (int step = 1; step < 50; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        oldPair();
        const Outcome outcome = copy.run(save, "", true,
                                         "LD_PRELOAD='" KAVIN_KILL_AT_CALL "' KILL_AT_CALL=" + std::to_string(step) +
                                             " KILL_IN_DIRECTORY='" + copy.path("files") + "'");
        const std::string document = readFile(copy.path("files/DOPIS.KVD"));
        const bool hasText = fs::exists(copy.path("files/DOPIS.TXT"));
        const std::string text = readFile(copy.path("files/DOPIS.TXT"));
        EXPECT_TRUE(document == oldDocument || document == newDocument) << document.size() << " bytes";
        if (hasText) {
            EXPECT_EQ(text, document == oldDocument ? oldText : newText)
                << (document == oldDocument ? "the old document" : "the new document");
        }
        if (outcome.status == 0) {
            // No step was left to be killed at: the save went through.
            EXPECT_EQ(document, newDocument);
            EXPECT_EQ(text, newText);
            break;
        }
        ++killed;
    }
    // The document's temporary file, its commit, the old text, the rename, and the same
    // for the text.
    EXPECT_GE(killed, 6);
}

// kavin.cfg cannot be written back at the end: the file is immutable, or the program's
// directory is read-only or full. That is told as every message is, asking for a key;
// the spent script answers it, and the program ends as a confirmed quit ends. The colours
// swapped on the start-up picture make sure that there is something to write.
TEST(Program, SettingsThatCannotBeWrittenAtTheEndAreToldAndTheQuitEndsAsEver) {
    struct Case {
        const char* what;
        std::string mount;
        // Spoils the copy after it was set up; false when this machine does not allow it.
        std::function<bool(const ProgramCopy&)> spoil;
        std::function<void(const ProgramCopy&)> mend;
        // A file that may not be written is a notice; a write that fails is an error.
        const char* prefix;
    };
    const auto nothing = [](const ProgramCopy&) {};
    const Case cases[] = {
        {"an immutable kavin.cfg", "",
         [](const ProgramCopy& copy) { return ProgramCopy::shell("chattr +i '" + copy.path("kavin.cfg") + "'"); },
         [](const ProgramCopy& copy) { ProgramCopy::shell("chattr -i '" + copy.path("kavin.cfg") + "'"); },
         "\nINFORMACE : "},
        {"a read-only program directory", "size=64m",
         [](const ProgramCopy& copy) { return ProgramCopy::shell("mount -o remount,ro '" + copy.path("") + "'"); },
         nothing, "\nINFORMACE : "},
        {"a full program directory", "size=64m",
         [](const ProgramCopy& copy) {
             // Written until nothing more goes in; dd's complaint about it is expected.
             ProgramCopy::shell("dd if=/dev/zero of='" + copy.path("filler") + "' bs=64k");
             return fs::space(copy.path("")).available == 0;
         },
         nothing, "\nCHYBA : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramCopy copy(c.mount);
        if (!c.mount.empty() && !copy.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
        copy.set("manuál", "ne");
        const std::string before = readFile(copy.path("kavin.cfg"));
        if (!c.spoil(copy)) GTEST_SKIP() << c.what << " cannot be made here";
        const Outcome outcome = copy.run("key i\n" + Quit, "", false);
        c.mend(copy);
        EXPECT_EQ(outcome.status, 0) << outcome.console;
        EXPECT_TRUE(inOrder(outcome.console, {c.prefix, "kavin.cfg", "\nStiskněte cokoliv.\n"})) << outcome.console;
        EXPECT_EQ(outcome.console.find("terminate"), std::string::npos) << outcome.console;
        EXPECT_EQ(readFile(copy.path("kavin.cfg")), before);
    }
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
    // The text file, in UTF-8, is read aloud in the letters of the code page.
    const Outcome aloud = copy.run("", "DOPIS.TXT");
    EXPECT_EQ(aloud.status, 0) << aloud.console;
    EXPECT_EQ(aloud.spoken, text + ". ");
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

// The lines of the speech device's trace that say what was written to it, with the text
// written, in order.
std::vector<std::string> speechWrites(const std::string& console) {
    std::vector<std::string> writes;
    std::size_t at = 0;
    while ((at = console.find("speech: write \"", at)) != std::string::npos) {
        at += std::string("speech: write \"").size();
        const std::size_t end = console.find("\": ", at);
        writes.push_back(console.substr(at, end - at));
        at = end;
    }
    return writes;
}

// With espeak-ng: r reads the sender's line, Space pauses it (the word heard stays
// marked while the voice is silent) and Space again goes on from the word it paused at;
// F8 says the new rate and the line goes on from where F8 cut it off; Esc silences it.
TEST(Program, TheReaderPausesTheVoiceAndChangesItsRateInTheMiddleOfALine) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    const std::string script = OpenTheLetter +
                               "key 1\nkey r\nwait 1\nkey Space\nwait 2\nshot paused.png\nkey Space\n"
                               "wait 0.6\nkey F8\nwait 2\nkey Esc\nwait 1\nshot silent.png\n";
    const Outcome outcome = copy.run(script, "--speech=espeak:wav:speech.wav --trace=speech");
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    const std::string line = "Městská knihovna Pardubice";
    const std::vector<std::string> writes = speechWrites(outcome.console);
    ASSERT_GE(writes.size(), 7u) << outcome.console;
    EXPECT_EQ(writes[0], line);
    EXPECT_EQ(writes[1], ". ");
    // Each part goes on at the beginning of a later word of the line than the last.
    const std::size_t resumed = line.find(writes[2]);
    EXPECT_TRUE(resumed != std::string::npos && resumed > 0 && line[resumed - 1] == ' ') << writes[2];
    EXPECT_EQ(writes[3], ". ");
    EXPECT_EQ(writes[4], "Tempo řeči 110 procent.");
    EXPECT_EQ(writes[5], " ");
    const std::size_t after = line.find(writes[6]);
    EXPECT_TRUE(after != std::string::npos && after >= resumed && line[after - 1] == ' ') << writes[6];
    EXPECT_TRUE(inOrder(outcome.console, {"speech: rate 110 %", "speech: write \"Tempo"})) << outcome.console;
    EXPECT_EQ(writes.size(), 8u) << "Esc said something";
    EXPECT_TRUE(inOrder(copy.settings(), {"tempo=110\n"}));
    // While paused the word is still inverted; after Esc the page is as it was.
    const test::Screen paused = readShot(copy.path("paused.png"));
    const test::Screen silent = readShot(copy.path("silent.png"));
    ASSERT_EQ(paused.size(), silent.size());
    EXPECT_GT(std::count_if(paused.begin(), paused.end(),
                            [&, i = std::size_t{0}](std::uint32_t pixel) mutable { return pixel != silent[i++]; }),
              100);
}

// The reading mode waits at the end of each line for the voice to finish it, slow or
// fast: at magnification 1 the glide is at a line's end at once, and the next line is
// written only once the device, busy with the line, has read ready again; the slow
// voice reads fewer lines in the same time.
TEST(Program, TheReadingModeWaitsForTheVoiceAtEveryRate) {
    std::map<int, std::size_t> linesSaid;
    for (const int tempo : {50, 400}) {
        SCOPED_TRACE(tempo);
        ProgramCopy copy;
        copy.set("manuál", "ne");
        copy.set("výstup", "mluvtext");
        copy.set("čtení", "20");
        copy.set("tempo", std::to_string(tempo));
        const Outcome outcome = copy.run(OpenTheLetter + "key 1\nkey Grey*\nwait 12\nkey Esc\n" + Quit,
                                         "--speech=espeak:wav:speech.wav --trace=speech");
        ASSERT_EQ(outcome.status, 0) << outcome.console;
        const std::vector<std::string> lines = {"Městská knihovna Pardubice", "Oddělení pro nevidomé",
                                                "Pernštýnská 148", "V Pardubicích dne", "Vážená paní"};
        std::size_t at = outcome.console.find("speech: write \"čtení\"");
        ASSERT_NE(at, std::string::npos) << outcome.console;
        std::size_t said = 0;
        std::size_t waits = 0;
        for (const std::string& text : lines) {
            const std::size_t next = outcome.console.find("speech: write \"" + text, at);
            if (next == std::string::npos) break;
            // The glide found the voice busy with the line before: it waited for it.
            const std::size_t speaking = outcome.console.find("speech: the voice is speaking", at);
            if (said > 0 && speaking < next) {
                ++waits;
                const std::size_t finished = outcome.console.find("speech: the voice has finished", speaking);
                EXPECT_LT(finished, next) << text << " was written while the voice still spoke";
            }
            at = next + 1;
            ++said;
        }
        linesSaid[tempo] = said;
        // The slow voice is still at each line when the glide has paused at its end.
        if (tempo == 50) {
            EXPECT_EQ(waits, said - 1);
        }
    }
    EXPECT_GE(linesSaid[400], 4u);
    EXPECT_GE(linesSaid[50], 2u);
    EXPECT_LT(linesSaid[50], linesSaid[400]);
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

// A PDF named on the command line from another directory opens as the document: its
// first page is shown, Shift+r reads it and goes on with the second page by itself, and
// F2 saves the page on display and the text of both pages, a form feed between them.
TEST(Program, OpensANamedPdfReadsItToTheEndAndSavesTheTextOfAllPages) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    std::string pdf;
    {
        ReferenceProgram reference(copy);
        const kavin::PageView& page = reference.openBitmap(copy, "DOPIS");
        test::BitPage bits(page.width8 * 8, page.height);
        std::copy(page.pixels, page.pixels + bits.bits.size(), bits.bits.begin());
        pdf = test::encodePdf({bits, bits}, 78);
    }
    test::TemporaryDirectory elsewhere;
    fs::create_directory(elsewhere.hostPath("Pošta od knihovny"));
    const std::string path = elsewhere.hostPath("Pošta od knihovny/dopis 1.pdf");
    writeFile(path, pdf);
    const Outcome outcome = copy.run("wait 2.5\nshot first.png\nkey Shift+r\nwait 120\nkey F2\ntype DOPIS\nkey Enter\n" + Quit,
                                     "'" + path + "'");
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(inOrder(outcome.spoken, {"Městská knihovna Pardubice", "vedoucí oddělení",
                                         "Strana 2 z 2.", "Městská knihovna Pardubice",
                                         "vedoucí oddělení"}))
        << outcome.spoken;
    // The first page is what the program's own code makes of the PDF's first page.
    ReferenceProgram reference(copy);
    kavin::PictureFileSource source;
    const std::string dosPath = codepage::utf8ToKamenicky(dosForm(path));
    reference.page.reset(source.loadPicture(dosPath.c_str(), reference.settings->templates[0], 1));
    ASSERT_NE(reference.page, nullptr);
    reference.page->refresh(false);
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("first.png")), test::referenceScreen(*reference.page)));
    // Page 2 was on display when it was saved; the text holds both pages.
    EXPECT_TRUE(fs::exists(copy.path("DOPIS.KVD")));
    const std::string text = readFile(copy.path("DOPIS.TXT"));
    const std::size_t feed = text.find('\f');
    ASSERT_NE(feed, std::string::npos) << text;
    EXPECT_EQ(text.find('\f', feed + 1), std::string::npos);
    EXPECT_TRUE(text.starts_with("Městská knihovna Pardubice\n")) << text;
    EXPECT_TRUE(text.substr(feed + 1).starts_with("Městská knihovna Pardubice\n")) << text;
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

    // A text in UTF-8 is said in the code page's letters, without the mark that some
    // editors put at its start; a text in the code page stays as it is (above), and so
    // does one in neither.
    const std::string utf8 = "Vážená paní,\nděkujeme za knihy.\n";
    writeFile(copy.path("utf8.txt"), "\xEF\xBB\xBF" + utf8);
    const Outcome converted = copy.run("", "utf8.txt");
    EXPECT_EQ(converted.status, 0) << converted.console;
    EXPECT_EQ(converted.speechBytes, codepage::utf8ToKamenicky(utf8) + ". ");
    const std::string neither = "Cena \xE9 5 \xC3\x28";
    writeFile(copy.path("neither.txt"), neither);
    EXPECT_EQ(copy.run("", "neither.txt").speechBytes, neither + ". ");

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

    // A file whose path holds characters that the code page lacks.
    fs::create_directory(elsewhere.hostPath("Łódź – doma"));
    const std::string foreign = elsewhere.hostPath("Łódź – doma/dopis – kopie.txt");
    writeFile(foreign, "Z Lodze.");
    const std::string named = "cd / && timeout 60 '" + copy.path("kavin") + "' --video=headless --speech=file:'" +
                              copy.path("speech.out") + "' '" + foreign + "' 2>/dev/null";
    const int namedWait = std::system(named.c_str());
    EXPECT_TRUE(WIFEXITED(namedWait) && WEXITSTATUS(namedWait) == 0);
    EXPECT_EQ(readFile(copy.path("speech.out")), "Z Lodze.. ");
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

// Two copies of the program at once in one program directory. The first runs here, on a
// machine of this process, and while it waits for a key the second runs as kavin: it
// scans twice, swaps the colours of the start-up picture and quits. The first then goes
// back to its own first scan, chooses the greyscale scanner and quits. Neither copy wrote,
// read or deleted a history file of the other's, and kavin.cfg holds what each changed.
TEST(Program, TwoCopiesInOneDirectoryKeepOffEachOthersFiles) {
    ProgramCopy copy;
    copy.writeSettings(test::SpeakingSettings);
    test::ProgramFixture first;
    first.options.programPath = copy.path("kavin");
    test::StripedPage page(300);
    first.feed = &page;

    namespace key = kavin::key;
    constexpr std::uint16_t Space = 0x3920;
    constexpr std::uint16_t LetterA = 0x1E61;
    const std::vector<std::uint16_t> keys = {
        key::Ins, key::Enter, key::Ins, key::Enter,  // two scans: the first one's file is written
        key::F5,                                     // back to the first scan
        Space, key::Down, key::Down, key::Down, key::Down, key::Down, key::Down, key::Down, key::Down,
        key::Down, key::Enter, key::Enter, key::Down, key::Enter,  // Předvolby, Snímač, Genius šedi
        key::Esc, LetterA};
    std::vector<std::uint8_t> firstScan;
    std::vector<std::uint8_t> shownByF5;
    Outcome second;
    int keysGiven = 0;
    const auto imageOf = [](const kavin::PageView& view) {
        const std::size_t bytes = static_cast<std::size_t>(view.width8) * view.height * view.bitsPerPixel;
        return std::vector<std::uint8_t>(view.pixels, view.pixels + bytes);
    };
    first.beforeKey = [&](std::uint16_t) {
        const kavin::Application* application = kavin::AppGlobals.application;
        ++keysGiven;
        if (keysGiven == 3 && application->document) firstScan = imageOf(*application->document);
        if (keysGiven == 6 && application->document) shownByF5 = imageOf(*application->document);
        if (keysGiven != 5) return;
        ASSERT_TRUE(fs::exists(copy.path("$TMP1.KVD")));
        second = copy.run("key Ins\nwait 3\nkey Ins\nwait 3\nkey i\n" + Quit,
                          "--scanner=image:dopis-nastojato.pbm,speed=5000");
    };
    EXPECT_EQ(first.run(keys), 0);
    EXPECT_EQ(second.status, 0) << second.console;
    EXPECT_TRUE(inOrder(second.spoken, {"Skenujte", "Skenujte", "Opravdu skončit"})) << second.spoken;

    ASSERT_FALSE(firstScan.empty());
    EXPECT_TRUE(shownByF5 == firstScan) << "F5 did not bring back the first copy's own first scan";
    const std::string spoken = first.spoken();
    EXPECT_EQ(spoken.find("CHYBA"), std::string::npos) << spoken;
    // Both ended, and took their history files with them.
    for (const auto& entry : fs::directory_iterator(copy.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("$")) << entry.path();
    }
    // The second copy's colours and the first one's scanner, and nothing else changed.
    EXPECT_EQ(copy.settings(), "[nastavení]\nvýstup=mluvtext\nmanuál=ne\nsnímač=GS4500G\n\n"
                               "[vzory]\nLístek=\n\n[Lístek]\nšírka=5.0\nvýška=4.0\ntšířka=5.0\ntvýška=4.0\n"
                               "oříznoutx=ne\nvýškapísma=0.4\nzvětšení=2.0\n\n"
                               "[barva]\npčervená=100\npzelená=100\npmodrá=100\nzčervená=0\nzzelená=0\nzmodrá=0\n\n");
}

// A home directory whose name the code page cannot spell, as a Polish reader's may be: a
// copy of the program kept there, and a kavin installed for everyone whose user's
// directory lies there, work as anywhere else. The program sees the names under stand-ins
// that it can spell, and its files reach the real directory.
TEST(Program, WorksInADirectoryWhoseNameTheCodePageLacks) {
    const std::string home = "Łódź – doma";
    ProgramCopy copy("", home + "/kavin");
    copy.set("manuál", "ne");
    copy.set("výstup", "mluvtext");
    // As older versions wrote the directory into kavin.cfg: a question mark for each
    // character that the code page lacks.
    const std::string mangled = codepage::kamenickyToUtf8(codepage::utf8ToKamenicky(dosForm(copy.path()) + "\\"));
    ASSERT_NE(mangled.find("?ód? ? doma"), std::string::npos);
    copy.set("uložení", mangled);
    const std::string settingsBefore = copy.settings();
    const Outcome portable = copy.run(OpenTheLetter + "key F2\ntype DOPIS\nkey Enter\n" + Quit);
    EXPECT_EQ(portable.status, 0) << portable.console;
    EXPECT_EQ(portable.spoken.find("CHYBA"), std::string::npos) << portable.spoken;
    EXPECT_TRUE(fs::exists(copy.path("DOPIS.KVD")));
    EXPECT_TRUE(fs::exists(copy.path("DOPIS.TXT")));
    // Only the directory that the letter was chosen in is new, spelled as the settings
    // spell the save directory; a rewritten file keeps no lines before its first section.
    std::string settingsAfter = copy.settings();
    const std::string lastDirectory = "adresář=" + mangled + "\n";
    const std::size_t noted = settingsAfter.find(lastDirectory);
    ASSERT_NE(noted, std::string::npos) << settingsAfter;
    settingsAfter.erase(noted, lastDirectory.size());
    const auto withoutEnd = [](std::string text) { return text.erase(text.find_last_not_of('\n') + 1); };
    EXPECT_EQ(withoutEnd(settingsAfter), withoutEnd(settingsBefore.substr(settingsBefore.find('['))));

    // Installed: the executable in PREFIX/bin, the data in PREFIX/share/kavin, and the
    // user's own program directory made at the first start under that home directory.
    const std::string prefix = copy.directory.hostPath("prefix");
    fs::create_directories(prefix + "/bin");
    fs::create_directories(prefix + "/share/kavin");
    for (const auto& entry : fs::directory_iterator(copy.path())) {
        const std::string name = entry.path().filename().string();
        if (name == "kavin") {
            fs::copy_file(entry.path(), prefix + "/bin/kavin");
        } else if (name.ends_with(".KVD") || name == "font.def" || name == "logo.bmp") {
            if (name != "DOPIS.KVD") fs::copy_file(entry.path(), prefix + "/share/kavin/" + name);
        }
    }
    fs::copy_file(std::string(KAVIN_PROGRAM_DIR) + "/kavin.cfg", prefix + "/share/kavin/kavin.cfg");
    const std::string user = copy.directory.hostPath(home) + "/.local/share/kavin";
    writeFile(copy.path("installed.keys"), "key Enter\nkey Esc\n" + Quit);
    const std::string command = "cd '" + copy.directory.hostPath() + "' && HOME='" + copy.directory.hostPath(home) +
                                "' XDG_DATA_HOME= timeout 60 '" + prefix + "/bin/kavin' --video=headless "
                                "--speech=file:'" + copy.path("installed.out") + "' --keys='" +
                                copy.path("installed.keys") + "' 2>'" + copy.path("installed.txt") + "'";
    const int wait = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << readFile(copy.path("installed.txt"));
    EXPECT_TRUE(fs::exists(user + "/kavin.cfg"));
    EXPECT_TRUE(inOrder(readFile(user + "/kavin.cfg"), {"manu\xA0l=ne"}));
}

// p at magnification 6 on the letter: its print wrapped to the screen, as the
// program's own reflow draws it from the words that recognition found; Right and End
// change nothing, PgDn moves on, p again gives the page view back. The choice is kept in
// kavin.cfg, and the next run opens the letter reflowed.
TEST(Program, PWrapsTheLettersPrintToTheScreenAndGivesThePageBack) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    ReferenceProgram reference(copy);
    const std::string open = mainMenu(7) + choose(bitmapItem("DOPIS"));
    const Outcome outcome =
        copy.run(open + "key 6\nkey p\nshot shots/reflowed.png\nkey Right\nshot shots/right.png\nkey End\n"
                        "shot shots/end.png\nkey PgDn\nwait 0.1\nshot shots/down.png\nkey F2\ntype PREFORM\nkey Enter\n"
                        "key p\nshot shots/page.png\nkey p\n" + Quit,
                 "", false);
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_TRUE(inOrder(copy.settings(), {"přeformátovat=ano\n"})) << copy.settings();

    kavin::PageView& page = reference.openBitmap(copy, "DOPIS");
    // The program had read the letter's text by the time p came.
    kavin::ReadAloud reader;
    kavin::AppGlobals.pageWords = &reader;
    reader.documentChanged(&page, kavin::ReadAloud::Recognition::Now);
    while (reader.text() == nullptr && !reader.takeMissingNotice()) {
        reader.poll();
        pc::biosTickCount();
    }
    reference.press({0x0736, kavin::key::P});
    ASSERT_NE(page.reflowView(), nullptr);
    const test::Screen reflowed = test::referenceScreen(*page.reflowView());
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/reflowed.png")), reflowed));
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/right.png")), reflowed));
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/end.png")), reflowed));
    reference.press({kavin::key::PgDn});
    const test::Screen down = test::referenceScreen(*page.reflowView());
    EXPECT_FALSE(test::sameScreen(down, reflowed));
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/down.png")), down));
    // F2 saved the page as it is, not its reflowed layout.
    EXPECT_EQ(readFile(copy.path("PREFORM.KVD")), documentFile(page, ""));
    reference.press({kavin::key::P});
    EXPECT_EQ(page.reflowView(), nullptr);
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/page.png")), test::referenceScreen(page)));
    reader.leaveDocument();
    kavin::AppGlobals.pageWords = nullptr;

    // Kept for the next pages: the next run shows the letter reflowed at once, and the
    // saved page too.
    // The saved page's place in the menu of the save directory's documents.
    int savedItem = 1;
    for (const auto& entry : fs::directory_iterator(copy.path(""))) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".KVD") && name < "PREFORM.KVD") ++savedItem;
    }
    const Outcome next = copy.run(open + "key 6\nshot shots/again.png\nkey F3\n" + choose(savedItem) +
                                      "shot shots/saved.png\nkey p\nshot shots/savedPage.png\n" + Quit,
                                  "", false);
    ASSERT_EQ(next.status, 0) << next.console;
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/again.png")), reflowed));
    EXPECT_TRUE(test::sameScreen(readShot(copy.path("shots/saved.png")), reflowed));
    EXPECT_FALSE(test::sameScreen(readShot(copy.path("shots/savedPage.png")), reflowed));
}


// The camera card fed by GStreamer's test pattern: the live picture moves from one shot to
// the next, Ins freezes it, F2 saves the frozen page as the screen showed it, and two runs
// on the virtual clock see the same frames. The page is shown in the user's colours: the
// scheme chosen last, yellow on black.
TEST(Program, TheCameraIsLiveUntilInsFreezesItIntoAPageThatSaves) {
    const std::string camera = "--camera='gst:videotestsrc pattern=ball,width=640,height=480'";
    const std::string script =
        "key F7\nshot shots/live-1.png\nwait 1\nshot shots/live-2.png\nkey Ins\nshot shots/frozen-1.png\n"
        "wait 1\nshot shots/frozen-2.png\nkey F2\ntype KAMERA\nkey Enter\nshot shots/saved.png\n" + Quit;
    std::vector<test::Screen> runs[2];
    for (std::vector<test::Screen>& shots : runs) {
        ProgramCopy copy;
        copy.set("manuál", "ne");
        ReferenceProgram reference(copy);
        const Outcome outcome = copy.run("key Space\nkey Enter\n" + choose(8) + script, camera, false);
        ASSERT_EQ(outcome.status, 0) << outcome.console;
        for (const char* name : {"live-1", "live-2", "frozen-1", "frozen-2"}) {
            shots.push_back(readShot(copy.path(std::string("shots/") + name + ".png")));
            ASSERT_EQ(shots.back().size(), 640u * 480u) << name;
        }
        EXPECT_FALSE(test::sameScreen(shots[0], shots[1]));
        EXPECT_TRUE(test::sameScreen(shots[2], shots[3]));
        kavin::PageView& saved = reference.openDocument(copy, "KAMERA");
        EXPECT_EQ(saved.width8, 80);
        EXPECT_EQ(saved.height, 480);
        EXPECT_TRUE(test::sameScreen(shots[3], test::referenceScreen(saved)));
    }
    for (std::size_t i = 0; i < runs[0].size(); ++i) EXPECT_TRUE(test::sameScreen(runs[0][i], runs[1][i])) << i;
}

// A still of the letter before the camera: Shift+r freezes it and reads it aloud from the
// line at the window's top to the end of the page.
TEST(Program, ShiftRFreezesTheCamerasPictureAndReadsItAloud) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    std::vector<std::uint8_t> grey;
    int width = 0;
    int height = 0;
    {
        ReferenceProgram reference(copy);
        const kavin::PageView& letter = reference.openBitmap(copy, "DOPIS");
        width = letter.width8 * 8;
        height = letter.height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) grey.push_back(pagePixel(letter, x, y) != 0 ? 20 : 235);
        }
    }
    fs::create_directories(copy.path("still"));
    writeFile(copy.path("still/letter.png"), test::encodeGreyPng(grey, width, height, 78));
    const Outcome outcome =
        copy.run("key F7\nkey Shift+r\nwait 1\n" + Quit, "--camera='gst:filesrc location=still/letter.png ! pngdec ! imagefreeze'");
    ASSERT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_NE(outcome.spoken.find("vedoucí oddělení"), std::string::npos) << outcome.spoken;
}

// A pipeline that cannot be built is told once, and the program runs without a camera.
TEST(Program, ACameraThatDoesNotWorkIsToldOnceAndTheProgramGoesOn) {
    ProgramCopy copy;
    copy.set("manuál", "ne");
    const Outcome outcome = copy.run("key F7\nkey Enter\n" + Quit, "--camera=gst:nosuchsource");
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_EQ(outcome.console,
              "kavin: the camera gst:nosuchsource cannot be opened: the pipeline cannot be built: no element "
              "\"nosuchsource\"; the program runs without a camera\n");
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
