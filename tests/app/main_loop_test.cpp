// The whole program on a fake host: how it starts and ends, what each key and menu
// choice does, and what the user hears about it (the output speaks as well as shows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "codepage/kamenicky.h"
#include "document/acquired_page.h"
#include "pc/bios_calls.h"
#include "pc/dos.h"
#include "support/picture_files.h"
#include "support/program_fixture.h"
#include "support/reference_rendering.h"
#include "ui/key_input.h"
#include "ui/user_interface.h"

namespace {

using kavin::AppGlobals;
using Keys = std::vector<std::uint16_t>;
namespace key = kavin::key;

constexpr std::uint16_t Space = 0x3920;
constexpr std::uint16_t LetterA = 0x1E61;
constexpr std::uint16_t LetterN = 0x314E;
constexpr std::uint16_t F12 = 0x8600;  // neither a command nor a viewing key
constexpr double BeepHertz = 1193182.0 / 6144;

// Keys joined from pieces.
Keys keys(std::initializer_list<Keys> pieces) {
    Keys joined;
    for (const Keys& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    return joined;
}

// The keys that choose item `item` of a menu opened at its first item.
Keys choose(int item) {
    // Items count from 1, so choose(3) is Down, Down, Enter and choose(1) is Enter alone. An item
    // below 1 must not be passed, since the count of Down keys would wrap to a huge number.
    Keys chosen(static_cast<std::size_t>(item - 1), key::Down);
    chosen.push_back(key::Enter);
    return chosen;
}

// The keys that open the main menu and choose item `item` of it.
Keys mainMenu(int item) { return keys({{Space}, choose(item)}); }

// Esc brings up the question and the letter confirms it. Most runs here end with these two keys.
const Keys Quit = {key::Esc, LetterA};

// The test settings with one more line in their general section.
std::string withSetting(const std::string& line, const std::string& settings = test::SpeakingSettings) {
    // The line goes in just before the manuál setting, which the settings must therefore contain:
    // insert throws when find gives no position.
    std::string result = settings;
    result.insert(result.find("manuál"), line + "\n");
    return result;
}

// The test settings with the screen alone as the output.
std::string silentSettings() {
    // 8 is the length of "mluvtext"; the key before it stays, so the line becomes výstup=text.
    std::string result = test::SpeakingSettings;
    result.replace(result.find("mluvtext"), 8, "text");
    return result;
}

std::string currentDirectory() {
    std::string directory;
    // Drive 0 is the current drive in DOS.
    pc::dosGetCurrentDirectory(0, directory);
    return directory;
}

bool says(const std::string& spoken, const std::string& text) { return spoken.find(text) != std::string::npos; }

// Whether the texts were said in this order.
::testing::AssertionResult saidInOrder(const std::string& spoken, const std::vector<std::string>& texts) {
    // The search goes on behind the text found last, so a text listed twice must have been said
    // twice.
    std::size_t from = 0;
    for (const std::string& text : texts) {
        const std::size_t at = spoken.find(text, from);
        if (at == std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << text << "\" not said after position " << from
                                                 << " of: " << spoken;
        }
        from = at + text.size();
    }
    return ::testing::AssertionSuccess();
}

// Other tones may be recorded as well, so only those within 1 Hz of the beep count.
int beeps(const test::ProgramFixture& program) {
    int count = 0;
    for (const double hertz : program.machine->host.tones) count += std::abs(hertz - BeepHertz) < 1 ? 1 : 0;
    return count;
}

// Each case gets a fresh program directory, from which the files it is to lack are taken away.
// However the run ends, the caller's directory must be current again and the program's globals
// must be null.
TEST(ProgramEntry, EndsWithItsStatusAndGivesTheCallerItsDirectoryBack) {
    struct Case {
        const char* what;
        std::string settings;  // empty: no kavin.cfg
        bool logo;
        bool speechDevice;
        Keys keys;
        int status;
        std::vector<std::string> said;
    };
    // The status tells how far the program came: 0 after a confirmed quit, 1 without the start-up
    // picture, 254 without settings, 255 when the scanner or the output cannot be set up. The
    // Enter keys answer the error messages.
    const Case cases[] = {
        {"a confirmed quit", test::SpeakingSettings, true, true, Quit, 0, {"Opravdu skončit"}},
        {"no start-up picture", test::SpeakingSettings, false, true, {key::Enter}, 1,
         {"CHYBA : Nelze otevřít soubor logo.bmp"}},
        {"no settings", "", true, true, {key::Enter}, 254, {}},
        {"a scanner named in lower case", withSetting("snímač=gs4500"), true, true,
         {key::Enter, key::Enter}, 255,
         {"CHYBA : gs4500 je neznámý snímač.", "CHYBA : Nelze inicializovat skener gs4500."}},
        {"speech without a synthesizer", withSetting("výstup=mluv", "[nastavení]\nmanuál=ne\n"), true,
         false, {key::Enter}, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ProgramFixture program(c.settings);
        // The fixture was given an empty text, but the case is about a file that does not exist.
        if (c.settings.empty()) std::filesystem::remove(program.directory.hostPath("kavin.cfg"));
        if (!c.logo) std::filesystem::remove(program.directory.hostPath("logo.bmp"));
        program.speechDevice = c.speechDevice;
        // Read before the run, to be compared with what the run leaves behind.
        const std::string settingsBefore = program.directory.read("kavin.cfg");
        // Without a working output the messages go to the console, so it is captured for the run.
        testing::internal::CaptureStderr();
        const int status = program.run(c.keys);
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << console;
        EXPECT_TRUE(saidInOrder(program.spoken(), c.said));
        EXPECT_EQ(currentDirectory(), program.startDirectory);
        // A start that failed on a device must leave the user's settings as they were.
        if (c.status == 255) {
            EXPECT_EQ(program.directory.read("kavin.cfg"), settingsBefore) << "written back";
        }
        // what is a plain character pointer, so one side is made a string to compare the text and
        // not the address. Nothing can be spoken in this case, hence its empty list of spoken
        // texts and the look at the console.
        if (c.what == std::string("speech without a synthesizer")) {
            EXPECT_TRUE(saidInOrder(console, {"Nelze otevřít zažízení MLUV, zkontrolujte CONFIG.SYS!",
                                              "CHYBA : mluv je neznámé výstupní zařízení."}))
                << console;
        }
        EXPECT_EQ(AppGlobals.application, nullptr);
        EXPECT_EQ(AppGlobals.settings, nullptr);
        EXPECT_EQ(AppGlobals.display, nullptr);
        EXPECT_EQ(AppGlobals.output, nullptr);
        EXPECT_EQ(AppGlobals.screenFont, nullptr);
    }
}

TEST(ProgramEntry, TheProgramDirectoryHasABackslashOnlyAtTheRoot) {
    test::ProgramFixture program;
    EXPECT_EQ(program.run(Quit), 0);
    // programDir can still be read after the run has ended. An ordinary directory has no backslash
    // at its end; the root must keep its own, because "C:" alone would mean the current directory
    // of the drive.
    EXPECT_EQ(std::string(AppGlobals.programDir), program.directory.dosPath());
    // The root of the drive, which holds no kavin.cfg: the settings fail, the name stays.
    program.options.programPath = "/kavin";
    // Captured only to keep the expected complaint about the settings out of the test's output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(program.run({key::Enter}), 254);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(AppGlobals.programDir), "C:\\");
}

TEST(ProgramEntry, TheEndTakesDownWhatTheStartBuilt) {
    test::ProgramFixture program;
    ASSERT_EQ(program.run(Quit), 0);
    // Byte 49h of the BIOS data area holds the current video mode; 3 is the colour text mode of 80
    // columns.
    EXPECT_EQ(pc::biosDataByte(0x49), 3) << "the video mode of before";
    EXPECT_EQ(kavin::mouseDevice, nullptr);
    EXPECT_EQ(kavin::activeColours, nullptr);
    // The settings were written back, with the first-run flag cleared.
    EXPECT_TRUE(says(program.settingsText(), "manuál=ne"));
}

TEST(ProgramEntry, AnEndAskedForByTheHostIsAConfirmedQuit) {
    // The host ends the run (its keys are spent) in the middle of a message, with a scan
    // in the history and the start-up picture's colours swapped.
    std::string firstRun = test::SpeakingSettings;
    firstRun.replace(firstRun.find("manuál=ne"), 9, "manuál=ano");
    test::ProgramFixture program(firstRun);
    test::StripedPage page(100);
    program.feed = &page;
    // Stays true once the file has been seen. The end of the program deletes it, so it has to be
    // looked for before each key while the program runs.
    bool historyWritten = false;
    program.beforeKey = [&](std::uint16_t) { historyWritten = historyWritten || program.directory.exists("$TMP1.KVD"); };
    EXPECT_EQ(program.run({key::Enter, key::Enter, 0x1769 /* i */, key::Ins, key::Enter, key::F5, key::Enter, key::F6}),
              0);
    EXPECT_TRUE(historyWritten);
    EXPECT_FALSE(program.directory.exists("$TMP1.KVD"));
    const std::string settings = program.settingsText();
    // The swapped colours show in the settings: the red of one side is saved as 100 and that of
    // the other as 0.
    EXPECT_TRUE(saidInOrder(settings, {"manuál=ne", "[barva]", "pčervená=100", "zčervená=0"})) << settings;
    EXPECT_EQ(AppGlobals.application, nullptr);
    EXPECT_EQ(AppGlobals.display, nullptr);
}

TEST(ProgramEntry, ATooLongTemporaryDirectoryIsToldAndTheHistoryStaysWithTheProgram) {
    // 3 + 70 + 1 = 74 characters, over the limit of 66 that the message names.
    const std::string longDirectory = "C:\\" + std::string(70, 'x') + "\\";
    test::ProgramFixture program(withSetting("dočasný=" + longDirectory));
    test::StripedPage page(100);
    program.feed = &page;
    bool written = false;
    // The one Esc of this run begins the quit. That is the last good moment to look, since the
    // history files go away at the end.
    program.beforeKey = [&](std::uint16_t next) {
        if (next == key::Esc) written = program.directory.exists("$TMP1.KVD");
    };
    testing::internal::CaptureStderr();
    // The first Enter answers the message. Two scans are needed, because the first document is
    // written only when the second scan begins.
    EXPECT_EQ(program.run(keys({{key::Enter}, {key::Ins, key::Enter, key::Ins, key::Enter}, Quit})), 0);
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(says(console, "CHYBA : Dočasný adresář je delší než 66 znaků:\n" + longDirectory +
                                  "\nHistorie dokumentů bude v adresáři programu."))
        << console;
    EXPECT_TRUE(written);
}

TEST(ProgramEntry, ATooLongProgramDirectoryIsToldAndTheProgramWorksInIt) {
    test::TemporaryDirectory outer;
    const std::string nested = outer.hostPath(std::string(50, 'd') + "/" + std::string(50, 'e'));
    std::filesystem::create_directories(nested);
    test::ProgramFixture program;
    for (const char* file : {"kavin.cfg", "font.def", "logo.bmp"}) {
        std::filesystem::copy_file(program.directory.hostPath(file), nested + "/" + file);
    }
    program.options.programPath = nested + "/kavin";
    test::StripedPage page(100);
    program.feed = &page;
    bool written = false;
    program.beforeKey = [&](std::uint16_t next) {
        if (next == key::Esc) written = std::filesystem::exists(nested + "/$TMP1.KVD");
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(program.run(keys({{key::Enter}, {key::Ins, key::Enter, key::Ins, key::Enter}, Quit})), 0);
    const std::string console = testing::internal::GetCapturedStderr();
    std::string dosName = "C:" + nested;
    std::replace(dosName.begin(), dosName.end(), '/', '\\');
    EXPECT_TRUE(says(console, "CHYBA : Cesta k adresáři programu je delší než 79 znaků:\n" + dosName +
                                  "\nProgram v něm pracuje dál, ale jen pod jménem \".\\\"."))
        << console;
    EXPECT_TRUE(says(program.spoken(), "Opravdu skončit"));
    // Its directories are the program's own, by the short name: the history went there.
    EXPECT_TRUE(written);
}

TEST(MainLoop, SettingsWithoutTemplatesGetOneOfTheDefaults) {
    test::ProgramFixture program("[nastavení]\nvýstup=mluvtext\nmanuál=ne\n");
    // Item 9 of the main menu opens the menu of templates, where the default one must be on offer.
    EXPECT_EQ(program.run(keys({mainMenu(9), {key::Esc}, Quit})), 0);
    EXPECT_TRUE(saidInOrder(program.spoken(), {"Výběr vzoru", "výchozí", "Opravdu skončit"}));
}

TEST(MainLoop, RefusedKeysAndCancelledMenusBeep) {
    test::ProgramFixture program;
    // A cancelled main menu; a key nobody takes; cancelled preferences bring the main
    // menu back, and cancelling that beeps too.
    EXPECT_EQ(program.run(keys({{Space, key::Esc}, {F12}, mainMenu(10), {key::Esc, key::Esc}, Quit})), 0);
    EXPECT_EQ(beeps(program), 3);
    EXPECT_TRUE(saidInOrder(program.spoken(), {"Předvolby", "Snímač", "Nastavení dokumentu", "Opravdu"}));
}

// Where in what the program said a rate took hold: the text that follows it.
std::string saidAfter(const test::FakePeripherals& voice, std::size_t index) {
    return codepage::kamenickyToUtf8(voice.speech.substr(voice.speechRates.at(index).first));
}

// F8 and Shift+F8 make the voice ten percent faster or slower wherever the program waits,
// also inside a menu, and say the new rate at that rate; the rate is kept for the next run.
TEST(MainLoop, F8AndShiftF8ChangeTheVoicesRateAtAnyTimeAndSayIt) {
    test::ProgramFixture program(withSetting("tempo=390"));
    constexpr std::uint16_t F8 = 0x4200;
    constexpr std::uint16_t ShiftF8 = 0x5B00;
    EXPECT_EQ(program.run(keys({{F8, F8, ShiftF8, Space, ShiftF8}, {key::Esc}, Quit})), 0);
    const test::FakePeripherals& voice = program.machine->peripherals;
    // The start tells the device the rate of kavin.cfg; at 400 the error tone.
    ASSERT_EQ(voice.speechRates.size(), 4u);
    EXPECT_EQ(voice.speechRates[0].second, 390);
    EXPECT_EQ(voice.speechRates[1].second, 400);
    EXPECT_EQ(voice.speechRates[2].second, 390);
    EXPECT_EQ(voice.speechRates[3].second, 380);
    // The tone at 400, and the one of the cancelled main menu.
    EXPECT_EQ(beeps(program), 2);
    EXPECT_TRUE(saidAfter(voice, 1).starts_with("Tempo řeči 400 procent. ")) << saidAfter(voice, 1);
    EXPECT_TRUE(saidAfter(voice, 2).starts_with("Tempo řeči 390 procent. ")) << saidAfter(voice, 2);
    // The main menu, open while Shift+F8 was pressed, goes on to Esc.
    EXPECT_TRUE(saidInOrder(program.spoken(), {"Nastavení dokumentu", "Tempo řeči 380 procent. ", "Opravdu"}));
    EXPECT_TRUE(saidInOrder(program.settingsText(), {"[nastavení]\n", "tempo=380\n"}));

    // A device that only passes the bytes on has no rate to change: F8 is a key nobody
    // takes, and the preferences offer no tempo or voice.
    test::ProgramFixture file;
    file.beforeStart = [&file] { file.machine->peripherals.speechVoiceChanges = false; };
    EXPECT_EQ(file.run(keys({{F8}, mainMenu(10), {key::Esc, key::Esc}, Quit})), 0);
    EXPECT_EQ(beeps(file), 2);
    EXPECT_FALSE(says(file.spoken(), "Tempo"));
    EXPECT_FALSE(says(file.spoken(), "Hlas"));
}

// In the preferences: the tempo typed in percent, refused out of its range, and a voice
// from the device's list, or the engine's own again.
TEST(MainLoop, ThePreferencesSetTheTempoAndTheVoice) {
    constexpr std::uint16_t Digit0 = 0x0B30;
    constexpr std::uint16_t Digit2 = 0x0332;
    constexpr std::uint16_t Digit5 = 0x0635;
    constexpr std::uint16_t Digit3 = 0x0433;
    test::ProgramFixture program;
    EXPECT_EQ(program.run(keys({mainMenu(10), choose(3), {Digit2, Digit5, Digit0, key::Enter},  //
                                mainMenu(10), choose(3), {Digit3, Digit0, key::Enter, key::Enter},
                                mainMenu(10), choose(4), choose(3), Quit})),
              0);
    const test::FakePeripherals& voice = program.machine->peripherals;
    EXPECT_TRUE(saidInOrder(program.spoken(),
                            {"Snímač", "Výstup", "Tempo řeči", "Tempo řeči v procentech (50 až 400), nyní 100",
                             "Tempo řeči 250 procent. ", "nyní 250",
                             "CHYBA : Tempo řeči může být jen od 50 do 400 %.", "Hlas", "Výchozí hlas", "Czech",
                             "Czech+f1", "Hlas Czech+f1. ", "Opravdu"}));
    ASSERT_EQ(voice.speechRates.size(), 2u);
    EXPECT_EQ(voice.speechRates[0].second, 0) << "the voice's own rate, as kavin.cfg names none";
    EXPECT_TRUE(saidAfter(voice, 1).starts_with("Tempo řeči 250 procent. "));
    ASSERT_EQ(voice.speechVoiceChoices.size(), 1u);
    EXPECT_EQ(voice.speechVoiceChoices[0].second, "Czech+f1");
    EXPECT_TRUE(saidInOrder(program.settingsText(), {"[nastavení]\n", "tempo=250\nhlas=Czech+f1\n"}));

    // The next run tells the device both, and its menu of voices opens at the one in use;
    // the engine's own voice chosen is kept as none.
    EXPECT_EQ(program.run(keys({mainMenu(10), choose(4), {key::Up, key::Up, key::Enter}, Quit})), 0);
    EXPECT_EQ(program.machine->peripherals.speechRates.at(0).second, 250);
    EXPECT_EQ(program.machine->peripherals.speechVoiceChoices,
              (std::vector<std::pair<std::size_t, std::string>>{{0, "Czech+f1"},
                                                                 {program.machine->peripherals.speechVoiceChoices.at(1).first, ""}}));
    EXPECT_TRUE(saidInOrder(program.settingsText(), {"tempo=250\nhlas=\n"}));
    // A voice that the synthesizer no longer has is told, and the engine's own speaks.
    program.writeSettings(withSetting("hlas=Zmizelý"));
    EXPECT_EQ(program.run(Quit), 0);
    EXPECT_TRUE(saidInOrder(program.spoken(), {"CHYBA : Hlas Zmizelý syntezátor nemá, mluví výchozí hlas."}));
}

TEST(MainLoop, QuittingNeedsTheLetterA) {
    test::ProgramFixture program;
    // F1 after the quit is never reached.
    EXPECT_EQ(program.run({key::Esc, LetterN, key::Esc, key::Enter, key::Esc, LetterA, key::F1}), 0);
    // Three questions for three Esc keys: the letter N and Enter both refuse, and the program goes
    // on.
    EXPECT_TRUE(saidInOrder(program.spoken(), {"Opravdu skončit\n(Ano nebo Ne)?", "Opravdu skončit",
                                               "Opravdu skončit"}));
    // The run was over before F1 could be read.
    EXPECT_FALSE(says(program.spoken(), "Nápověda"));
}

// The help as the program has always given it, word for word, then the keys added since.
TEST(MainLoop, HelpShowsTheVersionTheKeysAndTheFreeMemory) {
    test::ProgramFixture program;
    std::string shown;
    program.beforeKey = [&](std::uint16_t next) {
        if (next == key::Enter) shown = codepage::kamenickyToUtf8(AppGlobals.output->textBuffer);
    };
    EXPECT_EQ(program.run(keys({{key::F1, key::Enter}, Quit})), 0);
    EXPECT_TRUE(saidInOrder(program.spoken(), {"Nápověda :\nKAVIN verze 1.04\n\nŠipky - pohyb\nControl-"}));
    const std::string expected =
        "Nápověda :\nKAVIN verze 1.04\n\n"
        "Šipky - pohyb\nControl-[Home] - levý okraj\nControl-[End] - pravý okraj\n"
        "Control-[PgUp] - horní okraj\nControl-[PgDn] - dolní okraj\n"
        "[PgUp], [PgDn], [Home], [End] - pohyb po obrazovnkách\nšedé krát - čtení\n"
        "Šift šedé krát - čtení od začátku\n1..9, šedé +- - zvětšení\nk - nastavení kontrastu\n"
        "s - nastavení světlosti\nc - červená složka popředí, se shiftem pozadí\n"
        "m - dtto. modrá složka\nz - dtto. zelená složka\ni - inverze\no - výsek\n"
        "Shift-o - zrušení výseku\n[F9],[F10] - velikost výseku\n[F2] - uložit dokument\n"
        "[F3] - načíst uložený dokument\n[F5] - předchozí dokument\n[F6] - následující dokument\n"
        "[F9], [F10] - velikost výseku\nMezera - nabídka\n[Ins] - skenování nebo načtení souboru\n"
        "Šift [Ins] - výběr vzoru a skenování\n[F4] - manuál\n[Esc] - konec\n"
        "\nDalší klávesy:\nr - přečíst nahlas řádek textu\n"
        "Šift r - číst nahlas od řádku do konce stránky\n"
        "Mezera při čtení nahlas - pauza, znovu mezera - dál\n"
        "Šipky nahoru, dolů při čtení nahlas - předchozí, další řádek\n"
        "[Esc] při čtení nahlas - ticho\nl - zopakovat řádek\nw - hláskovat slovo, Šift w pomalu\n"
        "[F8], Šift [F8] - řeč rychleji, pomaleji\n"
        "p - přeformátovat: text zalomený na šířku obrazovky\n"
        "g - obrázek jako tisk nebo v odstínech šedi\n"
        "h - vyhlazení hran: měkké, ostré, žádné\n"
        "[F7] - živý obraz kamery, znovu zpět do historie\n"
        "[Ins] u kamery - zastavit obraz jako novou stránku\n"
        "[F11], Alt-[Enter] - celá obrazovka nebo okno\n\n Volná paměť : ";
    EXPECT_EQ(shown.substr(0, expected.size()), expected);
    EXPECT_GT(std::stol(shown.substr(expected.size())), 0);
}

TEST(MainLoop, ACancelledTemplateMenuChangesNothing) {
    test::ProgramFixture program(
        "[nastavení]\nvýstup=mluvtext\nmanuál=ne\n[vzory]\nDopis=\nKniha=\n[Dopis]\nšírka=21\n"
        "[Kniha]\nšírka=12\n");
    // The pointers are only compared, never followed, so it does not matter that the documents are
    // gone after the run.
    std::vector<const kavin::PageView*> shown;
    std::vector<test::Screen> screens;
    // Called before each key, so entry 0 is the state before Ins, 1 before the Esc in the menu, 2
    // and 3 before the two keys of the quit.
    program.beforeKey = [&](std::uint16_t next) {
        shown.push_back(AppGlobals.application->document.get());
        screens.push_back(test::currentScreen());
        // Shift is held for Ins alone, which makes it open the template menu; the keys after it
        // come without Shift.
        program.machine->host.setShiftState(next == key::Ins ? kavin::LeftShift : 0);
    };
    EXPECT_EQ(program.run(keys({{key::Ins, key::Esc}, Quit})), 0);
    EXPECT_TRUE(saidInOrder(program.spoken(), {"Dopis", "Opravdu"}));
    EXPECT_FALSE(says(program.spoken(), "Skenujte"));
    ASSERT_EQ(shown.size(), 4u);
    // The same document object, not merely an equal one: nothing was scanned or laid out again.
    EXPECT_EQ(shown[2], shown[0]);
    // The menu has gone and the page is back on the screen.
    EXPECT_TRUE(test::sameScreen(screens[2], screens[0]));
}

TEST(MainLoop, ATemplateOfTheOtherScannerScansWithItAndSwitchesBack) {
    test::ProgramFixture program(
        "[nastavení]\nvýstup=mluvtext\nmanuál=ne\n[vzory]\nDopis=\nŠedý=\n[Dopis]\nšírka=5\nvýška=4\n"
        "[Šedý]\nšírka=5\nvýška=4\nsnímač=GS4500G\n");
    test::StripedPage page(100);
    program.feed = &page;
    // Item 9 opens the templates, and the second of them names the other scanner.
    EXPECT_EQ(program.run(keys({mainMenu(9), choose(2), {key::Enter}, Quit})), 0);
    // The order is the point: the user is asked to set the switch before the scan, and to set it
    // back after it.
    EXPECT_TRUE(saidInOrder(program.spoken(), {"Šedý", "Nastavte přepínač\nna skeneru of sebe\n(tj. zapněte\nemulaci).",
                                               "Skenujte", "Nastavte přepínač\nna skeneru k sobě\n(tj. vypněte\nemulaci).",
                                               "Opravdu"}));
}

TEST(MainLoop, ACancelledSaveWritesNothing) {
    test::ProgramFixture program;
    // Esc leaves the question for the file name.
    EXPECT_EQ(program.run(keys({{key::F2, key::Esc}, Quit})), 0);
    EXPECT_TRUE(saidInOrder(program.spoken(), {"Zadejte jmého souboru", "Opravdu"}));
    for (const auto& entry : std::filesystem::directory_iterator(program.directory.hostPath())) {
        EXPECT_NE(entry.path().extension(), ".KVD") << entry.path();
    }
}

TEST(MainLoop, TheWindowsBitmapCommandSaysWhatWentWrong) {
    test::ProgramFixture program;
    // Begins as a bitmap does but has no usable header. It is the first item of the file menu, so
    // a plain Enter chooses it.
    program.directory.write("BAD.BMP", "BM and nothing a bitmap needs");
    // Cancelled, then the damaged file.
    EXPECT_EQ(program.run(keys({mainMenu(7), {key::Esc}, mainMenu(7), {key::Enter, key::Enter}, Quit})), 0);
    const std::string spoken = program.spoken();
    // The prompt of the second attempt divides what was said: the part before it belongs to the
    // cancelled menu and must hold no error.
    const std::size_t cancelled = spoken.find("Načíst soubor Windows");
    const std::size_t again = spoken.find("Načíst soubor Windows", cancelled + 1);
    ASSERT_NE(again, std::string::npos) << spoken;
    EXPECT_EQ(spoken.substr(cancelled, again - cancelled).find("CHYBA"), std::string::npos) << spoken;
    EXPECT_TRUE(saidInOrder(spoken.substr(again),
                            {"CHYBA : Soubor BAD.BMP nelze přečíst, je poškozený nebo neznámého druhu.",
                             "Opravdu"}));
    // A damaged file must not be reported as a lack of memory, which has a message of its own.
    EXPECT_FALSE(says(spoken, "není dostatek paměti"));

    // A picture that does not fit into the memory there is.
    test::ProgramFixture small;
    // 1 MiB is 1048576 bytes, while 4000 x 2500 pixels take 1250000 bytes even at one bit a pixel.
    small.options.farMemoryBytes = 1u << 20;
    small.directory.write("BIG.BMP", test::bitmapFile(4000, 2500, [](int, int) { return false; }));
    EXPECT_EQ(small.run(keys({mainMenu(7), {key::Enter, key::Enter}, Quit})), 0);
    EXPECT_TRUE(saidInOrder(small.spoken(), {"CHYBA : Operaci nelze uskutečnit, neboť není dostatek paměti.",
                                             "Opravdu"}));
}

// g shows a page made from a picture as print or in greys, and the next pictures open
// the way it was left, in this run and the next; a page of any other kind beeps.
TEST(MainLoop, GSwitchesAPictureBetweenPrintAndGreysForThisPictureAndTheNext) {
    constexpr std::uint16_t LetterG = 0x2267;
    test::ProgramFixture program;
    const test::BitPage print = test::printedPage(320, 240, 4);
    program.directory.write("A.PNG", test::encodePicture(print, test::PictureEncoding::JpegGrey, 78));
    std::vector<int> bitsPerPixel;
    program.beforeKey = [&bitsPerPixel](std::uint16_t) {
        const kavin::Application* application = AppGlobals.application;
        bitsPerPixel.push_back(application && application->document ? application->document->bitsPerPixel : 0);
    };
    // The start-up picture, a bitmap, beeps; the picture opens as print, then greys.
    EXPECT_EQ(program.run(keys({{LetterG}, mainMenu(7), choose(1), {LetterG, key::Right}, Quit})), 0);
    EXPECT_EQ(beeps(program), 1);
    // Each key is seen before the program takes it: g, Right, Esc and A come last.
    ASSERT_GE(bitsPerPixel.size(), 4u);
    EXPECT_EQ(bitsPerPixel[bitsPerPixel.size() - 4], 1);
    EXPECT_EQ(bitsPerPixel[bitsPerPixel.size() - 3], 4);
    EXPECT_NE(program.settingsText().find("obrázky=šedé"), std::string::npos) << program.settingsText();

    // The next run opens it in greys at once, and g takes it back to print.
    bitsPerPixel.clear();
    EXPECT_EQ(program.run(keys({mainMenu(7), choose(1), {key::Right, LetterG, key::Right}, Quit})), 0);
    ASSERT_GE(bitsPerPixel.size(), 5u);
    EXPECT_EQ(bitsPerPixel[bitsPerPixel.size() - 5], 4);
    EXPECT_EQ(bitsPerPixel[bitsPerPixel.size() - 3], 1);
    EXPECT_NE(program.settingsText().find("obrázky=tisk"), std::string::npos) << program.settingsText();
}

TEST(MainLoop, PreferencesChangeTheScannerAndTheOutputForThisRunAndTheNext) {
    test::ProgramFixture program;
    // The scanner that is current already, then the greyscale one; the output becomes
    // speech alone, and then, with the synthesizer gone, cannot become speech again.
    const Keys scannerMenu = keys({mainMenu(10), choose(1)});
    const Keys outputMenu = keys({mainMenu(10), choose(2)});
    const Keys first = keys({scannerMenu, choose(1), scannerMenu, choose(2), outputMenu, choose(2), {key::Enter}});
    std::size_t given = 0;
    program.beforeKey = [&](std::uint16_t) {
        if (++given > first.size()) program.machine->peripherals.speechAvailable = false;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(program.run(keys({first, outputMenu, choose(2), {key::Enter}, Quit})), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(saidInOrder(program.spoken(), {"Genius BW", "na skeneru k sobě", "Genius šedi", "na skeneru of sebe",
                                               "Řeč", "INFORMACE : Výstup byl změněn na Řeč.",
                                               "CHYBA : mluv je neznámé výstupní zařízení."}));
    const std::string settings = program.settingsText();
    EXPECT_TRUE(says(settings, "snímač=GS4500G")) << settings;
    EXPECT_TRUE(says(settings, "výstup=mluv\n")) << settings;
}

TEST(MainLoop, WithoutASynthesizerThePreferencesOfferOnlyTheScanner) {
    test::ProgramFixture program(silentSettings());
    // The fake machine has no synthesizer from the start, so the preferences consist of the
    // scanner alone.
    program.speechDevice = false;
    // The second item would be the output; without it Down comes round to the scanner.
    EXPECT_EQ(program.run(keys({mainMenu(10), choose(2), choose(2), Quit})), 0);
    const std::string settings = program.settingsText();
    // The first choose(2) came round to the scanner, and the second took the greyscale one from
    // its menu.
    EXPECT_TRUE(says(settings, "snímač=GS4500G")) << settings;
    EXPECT_TRUE(says(settings, "výstup=text\n")) << settings;
}

TEST(MainLoop, TheFirstRunOpensTheManual) {
    const std::string firstRun = "[nastavení]\nvýstup=mluvtext\nmanuál=ano\n";
    test::ProgramFixture program(firstRun);
    // Without document files in the program directory the file menu has nothing to offer.
    EXPECT_EQ(program.run(keys({{key::Enter, key::Enter}, Quit})), 0);
    EXPECT_TRUE(saidInOrder(program.spoken(),
                            {"INFORMACE : Protože je program\nspuštěn poprvé,\nspustí se prohlížení manuálu.\n"
                             "Příště jej vyvoláte\nstisknutím klávesy F4.",
                             "CHYBA : Nelze najít žádný soubor požadovaného typu", "Opravdu"}));
    EXPECT_TRUE(says(program.settingsText(), "manuál=ne"));

    // The start-up picture saved as a page "abc"; the next first run offers it at once.
    ASSERT_EQ(program.run(keys({{key::F2, 0x1E61, 0x3062, 0x2E63, key::Enter}, Quit})), 0);
    ASSERT_TRUE(program.directory.exists("abc.KVD"));
    // The run before has cleared the first-run flag, so it is set again for the next one.
    program.writeSettings(firstRun);
    // What is on display before each key: nothing, a picture laid out anew, or a page
    // read from a document file.
    enum Shown { Nothing, Laidout, FromFile };
    std::vector<Shown> shown;
    program.beforeKey = [&](std::uint16_t) {
        const kavin::PageView* page = AppGlobals.application->document.get();
        // Null is tested first, because a dynamic_cast of null gives null and would pass for a
        // page from a file. An AcquiredPageView is a picture laid out by the program.
        shown.push_back(page == nullptr                                              ? Nothing
                        : dynamic_cast<const kavin::AcquiredPageView*>(page) != nullptr ? Laidout
                                                                                      : FromFile);
    };
    // The first Enter answers the notice, the second takes abc, the only document file there is.
    EXPECT_EQ(program.run(keys({{key::Enter, key::Enter}, Quit})), 0);
    EXPECT_TRUE(saidInOrder(program.spoken(), {"INFORMACE : Protože", "ABC", "Opravdu"}));
    // The notice comes before any picture; the manual's menu opens over the start-up
    // picture (which is let go for the page to come), and the page is abc.KVD.
    EXPECT_EQ(shown, (std::vector<Shown>{Nothing, Nothing, FromFile, FromFile}));
}

// The settings choose the screen as the output, so whatever reaches the synthesizer comes from
// reading the file aloud and not from the program's messages.
class SpeechFileMode : public ::testing::Test {
protected:
    SpeechFileMode() : program(silentSettings()) {}
    // The file's name is passed as the program's argument, which makes it read the file aloud and
    // end. No keys are needed unless a message has to be answered.
    int readAloud(const std::string& text, const Keys& keys = {}) {
        const std::string name = program.directory.write("TEXT.TXT", text);
        return program.run(keys, {"KAVIN", name});
    }
    test::ProgramFixture program;
};

TEST_F(SpeechFileMode, SendsTheWholeFileAndAPauseAndEnds) {
    const std::string text = codepage::utf8ToKamenicky("Dobrý den.\nČtu nahlas.");
    EXPECT_EQ(readAloud(text), 0);
    EXPECT_EQ(program.machine->peripherals.speechWrites, (std::vector<std::string>{text, ". "}));
    // Longer than a 16-bit length could say.
    std::string longText(70000, 'a');
    longText.back() = 'z';
    EXPECT_EQ(readAloud(longText), 0);
    EXPECT_EQ(program.machine->peripherals.speech, longText + ". ");
}

TEST_F(SpeechFileMode, GivesUpWithOneWhenSomethingIsMissing) {
    // Three runs, each lacking one thing: the synthesizer, the file, and the memory for the text.
    // The Enter in each answers the message.
    program.speechDevice = false;
    EXPECT_EQ(readAloud("text", {key::Enter}), 1);

    program.speechDevice = true;
    // The settings change to a speaking output so that the error can be found in what was said.
    // They stay in force for the run below.
    program.writeSettings(test::SpeakingSettings);
    const std::string missing = program.directory.dosPath("NONE.TXT");
    EXPECT_EQ(program.run({key::Enter}, {"KAVIN", missing}), 1);
    EXPECT_TRUE(says(program.spoken(), "CHYBA : Nelze otevřít " + missing)) << program.spoken();

    program.options.farMemoryBytes = 1u << 20;
    // A text of 2 MiB cannot fit into the 1 MiB of memory set above.
    EXPECT_EQ(readAloud(std::string(2u << 20, 'a'), {key::Enter}), 1);
    EXPECT_TRUE(says(program.spoken(), "CHYBA : Operaci nelze uskutečnit, neboť není dostatek paměti."));
}

}  // namespace
