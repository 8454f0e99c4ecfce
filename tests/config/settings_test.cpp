/*
 * Checks how a settings record is read from kavin.cfg and how its changes get back into the file.
 * A test writes the file through the fixture, loads it, and compares the fields and the messages
 * shown. The saving is done by the record's destructor, so tests change fields, let the record
 * die, and then read the file again. Clearing `valid` beforehand keeps a record from writing.
 * Expected texts are UTF-8 while the file and the messages are in the Kamenicky code page, so the
 * fixture converts both ways. The last test loads the configuration of the source tree from a
 * temporary copy.
 */
#include "config/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/czech_text.h"
#include "codepage/kamenicky.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"

namespace {

using kavin::Settings;
using test::RecordingOutput;

// The six components of a scheme by value (the record is packed, so they are not bound
// to references), foreground red, green and blue, then background.
std::vector<float> componentsOf(const kavin::ColourScheme& scheme) {
    // The order matters to callers: index 0 is taken as the foreground red by the percentage test,
    // and whole vectors are compared with literals in this order.
    return {scheme.foregroundRed, scheme.foregroundGreen, scheme.foregroundBlue,
            scheme.backgroundRed, scheme.backgroundGreen, scheme.backgroundBlue};
}

class SettingsTest : public testing::Test {
protected:
    // The directories that a file does not name default to programDir, so it must point into the
    // temporary directory before a load. The size is asserted to be strictly smaller than the
    // array because strcpy also writes the terminating zero.
    void SetUp() override {
        ASSERT_TRUE(directory.created());
        const std::string programDir = directory.dosPath();
        ASSERT_LT(programDir.size(), sizeof kavin::AppGlobals.programDir);
        std::strcpy(kavin::AppGlobals.programDir, programDir.c_str());
    }

    // Writes kavin.cfg from UTF-8 text in the code page and loads it.
    std::unique_ptr<Settings> load(const std::string& utf8) {
        // Replaces whatever kavin.cfg held before, so each case of a loop starts from its own text
        // and not from what an earlier record saved.
        directory.write("kavin.cfg", codepage::utf8ToKamenicky(utf8));
        return loadAgain();
    }
    // Loads the file as the last run left it. The caller owns the record, and dropping it is a
    // save: a discarded result such as `loadAgain().reset()` stands for a whole run of the
    // program.
    std::unique_ptr<Settings> loadAgain() {
        return std::unique_ptr<Settings>(kavin::loadSettings(path().c_str()));
    }
    std::string path() const { return directory.dosPath("kavin.cfg"); }
    // The file as UTF-8 with LF line ends, for comparing.
    std::string fileText() const {
        // Carriage returns are dropped, so a text written here with bare LF and one saved with CR
        // LF compare alike. A comparison through this function therefore says nothing about line
        // ends.
        std::string text = codepage::kamenickyToUtf8(directory.read("kavin.cfg"));
        std::string withoutCr;
        for (const char c : text) {
            if (c != '\r') withoutCr += c;
        }
        return withoutCr;
    }
    // Gives the messages in the order they were shown since `output.ui.presented` was last
    // cleared. Tests that run several cases clear it first, or the messages of earlier cases would
    // be counted again.
    std::vector<std::string> messagesUtf8() const {
        std::vector<std::string> texts;
        for (const std::string& text : output.ui.texts()) texts.push_back(codepage::kamenickyToUtf8(text));
        return texts;
    }
    // Builds the expected message in the code page, as the program's own texts are, and converts
    // it back, so the result compares directly with messagesUtf8().
    static std::string error(const std::string& utf8) {
        return codepage::kamenickyToUtf8(RecordingOutput::error(codepage::utf8ToKamenicky(utf8)));
    }
    static std::string information(const std::string& utf8) {
        return codepage::kamenickyToUtf8(RecordingOutput::information(codepage::utf8ToKamenicky(utf8)));
    }
    // A null pointer becomes "(none)", because a std::string must not be built from null. Two
    // absent names thus compare equal, and an absent one differs from a present one in the failure
    // text.
    static std::string utf8(const char* kamenicky) {
        return kamenicky == nullptr ? "(none)" : codepage::kamenickyToUtf8(kamenicky);
    }

    // Members are destroyed from the last to the first, and a record held in a test's local
    // variable dies before all of them. Its save therefore still finds the directory and its
    // messages are still recorded.
    test::TestMachine machine;
    test::TemporaryDirectory directory;
    RecordingOutput output;
    test::AppGlobalsGuard globals;
};

// The section header alone makes a valid file. The two directories come from programDir as set in
// SetUp, with a backslash added.
TEST_F(SettingsTest, AnEmptyGeneralSectionGivesTheDefaults) {
    const auto settings = load("[nastavení]\n");
    ASSERT_TRUE(settings->valid);
    EXPECT_EQ(settings->stepX, 2);
    EXPECT_EQ(settings->stepY, 2);
    EXPECT_EQ(settings->textZoom, 2);
    EXPECT_STREQ(settings->scannerName, "GS4500");
    EXPECT_STREQ(settings->outputName, "text");
    EXPECT_STREQ(settings->fontFileName, "font.def");
    EXPECT_EQ(settings->readingSpeed, 4.0f);
    EXPECT_EQ(settings->tempDir, directory.dosPath() + "\\");
    EXPECT_EQ(settings->saveDir, directory.dosPath() + "\\");
    EXPECT_EQ(settings->showManual, 0);
    EXPECT_STREQ(settings->configFileName, path().c_str());

    ASSERT_EQ(settings->colourSchemeCount, 1);
    EXPECT_STREQ(settings->colourSchemeNames[0], "barva");
    // The list of names is closed by a null pointer after the last scheme, besides being counted.
    EXPECT_EQ(settings->colourSchemeNames[1], nullptr);
    const kavin::ColourScheme& scheme = settings->colourSchemes[0];
    EXPECT_EQ(scheme.mode, 0);
    EXPECT_EQ(componentsOf(scheme), (std::vector<float>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(settings->templateCount, 0);
    EXPECT_TRUE(output.ui.presented.empty());
}

// One entry, krok, sets both steps. A directory without a separator at its end gets a backslash,
// one that ends in a forward slash stays as it is, and "ANO" in capitals counts as yes.
TEST_F(SettingsTest, ReadsTheGeneralSettings) {
    const auto settings = load(
        "[nastavení]\nkrok=5\nzvětšení=3\nsnímač=GS4500G\nvýstup=mluvtext\npísmo=velké.def\n"
        "čtení=2.5\ndočasný=C:\\TEMP\nuložení=C:/dokumenty/\nmanuál=ANO\n");
    ASSERT_TRUE(settings->valid);
    EXPECT_EQ(settings->stepX, 5);
    EXPECT_EQ(settings->stepY, 5);
    EXPECT_EQ(settings->textZoom, 3);
    EXPECT_STREQ(settings->scannerName, "GS4500G");
    EXPECT_STREQ(settings->outputName, "mluvtext");
    EXPECT_EQ(utf8(settings->fontFileName), "velké.def");
    EXPECT_EQ(settings->readingSpeed, 2.5f);
    EXPECT_STREQ(settings->tempDir, "C:\\TEMP\\");
    EXPECT_STREQ(settings->saveDir, "C:/dokumenty/");
    EXPECT_EQ(settings->showManual, 1);
}

TEST_F(SettingsTest, MissingOrMalformedNumbersFallBackToTheirDefaults) {
    struct Case {
        const char* lines;
        std::int16_t step;
        std::int16_t zoom;
        std::uint8_t manual;
        std::vector<std::string> messages;
    };
    // Number entries are read leniently: "7x" gives 7, -1 quietly gives the default 2 while 0 is
    // kept, and 99999 is held at 32767, the largest 16-bit value. Text without a leading number
    // gives the default and a message. An answer that is neither yes nor no is told too and leaves
    // showManual at 2, apart from 0 and 1.
    const Case cases[] = {
        {"krok=abc\n", 2, 2, 0, {error("abc není platná hodnota návěští nastavení.")}},
        {"krok=-1\nzvětšení=-1\n", 2, 2, 0, {}},
        {"krok=0\nzvětšení=7x\n", 0, 7, 0, {}},
        {"zvětšení=x\n", 2, 2, 0, {error("x není platná hodnota návěští nastavení.")}},
        {"krok=99999\n", 32767, 2, 0, {}},
        {"manuál=možná\n", 2, 2, 2,
         {error("V sekci nastavení musí být buď ano nebo ne, nikoli možná!")}},
        {"dočasný=\n", 2, 2, 0, {}},
    };
    for (const Case& each : cases) {
        // The recorder lives as long as the test, so without this the second case would also see
        // the message of the first.
        output.ui.presented.clear();
        const auto settings = load(std::string("[nastavení]\n") + each.lines);
        ASSERT_TRUE(settings->valid) << each.lines;
        EXPECT_EQ(settings->stepX, each.step) << each.lines;
        EXPECT_EQ(settings->textZoom, each.zoom) << each.lines;
        EXPECT_EQ(settings->showManual, each.manual) << each.lines;
        EXPECT_EQ(messagesUtf8(), each.messages) << each.lines;
        settings->valid = false;  // keep the file as written for the next case
    }
    // An empty directory becomes the root of the current drive.
    const auto settings = load("[nastavení]\ndočasný=\n");
    EXPECT_STREQ(settings->tempDir, "\\");
}

// The voice's tempo and voice: absent, the voice keeps its own; a tempo out of range is
// told and left out; each is written back only when the run changed it.
TEST_F(SettingsTest, TheTempoAndTheVoiceOfTheSpeechAreKeptWhenTheRunChangesThem) {
    struct Case {
        const char* lines;
        std::int16_t rate;
        const char* voice;
        std::vector<std::string> messages;
    };
    // The limits are tried from both sides at the bottom, where 50 is taken and 49 refused, and
    // from above at the top with 401. A refused tempo leaves the file valid. An empty hlas gives a
    // null name, the same as no entry.
    const Case cases[] = {
        {"", Settings::NoSpeechRate, nullptr, {}},
        {"tempo=250\nhlas=Czech+f1\n", 250, "Czech+f1", {}},
        {"tempo=50\nhlas=\n", 50, nullptr, {}},
        {"tempo=49\n", Settings::NoSpeechRate, nullptr,
         {error("Tempo řeči může být jen od 50 do 400 %. V souboru " +
                codepage::kamenickyToUtf8(path()) + " je 49.")}},
        {"tempo=401\n", Settings::NoSpeechRate, nullptr,
         {error("Tempo řeči může být jen od 50 do 400 %. V souboru " +
                codepage::kamenickyToUtf8(path()) + " je 401.")}},
    };
    for (const Case& each : cases) {
        output.ui.presented.clear();
        const auto settings = load(std::string("[nastavení]\n") + each.lines);
        ASSERT_TRUE(settings->valid) << each.lines;
        EXPECT_EQ(settings->speechRate, each.rate) << each.lines;
        EXPECT_EQ(utf8(settings->voiceName), utf8(each.voice)) << each.lines;
        EXPECT_EQ(messagesUtf8(), each.messages) << each.lines;
        settings->valid = false;
    }

    {
        const auto settings = load("[nastavení]\nkrok=3\n");
        // Both fields came back unset from the load, so these are real changes. The record owns
        // its strings and frees them with delete[], which is why the name is given as a fresh copy
        // from duplicateString.
        settings->speechRate = 120;
        settings->voiceName = kavin::duplicateString("Czech+f1");
    }
    // New entries go behind those the section already has. A rewritten file has a blank line after
    // each section, which the loaded text had not; other tests use that line to tell a rewritten
    // file from an untouched one.
    EXPECT_EQ(fileText(), "[nastavení]\nkrok=3\ntempo=120\nhlas=Czech+f1\n\n");
    {
        // Back to the engine's own voice; the same tempo again is no change.
        const auto settings = loadAgain();
        settings->speechRate = 120;
        // The old string has to be freed here, as the record loses its pointer to it on the next
        // line.
        delete[] settings->voiceName;
        settings->voiceName = nullptr;
    }
    // Going back to no voice empties the entry and does not remove it. That is enough, since the
    // empty value reads back as null below.
    EXPECT_EQ(fileText(), "[nastavení]\nkrok=3\ntempo=120\nhlas=\n\n");
    const auto settings = loadAgain();
    EXPECT_EQ(settings->voiceName, nullptr);
}

TEST_F(SettingsTest, ColourComponentsArePercentagesFrom0To100) {
    struct Case {
        const char* value;
        bool loads;
        float red;
    };
    // A value outside the range makes the whole load fail, as 101 and -5 show. Only -1 among the
    // negative ones passes, and like "abc" it gives the foreground's default 0. The red given for
    // the two failing cases is not looked at.
    const Case cases[] = {
        {"100", true, 1.0f}, {"0", true, 0.0f}, {"29", true, 0.29f}, {"-1", true, 0.0f},
        {"abc", true, 0.0f}, {"101", false, 0}, {"-5", false, 0},
    };
    for (const Case& each : cases) {
        output.ui.presented.clear();
        const auto settings = load(std::string("[barva]\npčervená=") + each.value + "\nzmodrá=40\n");
        EXPECT_EQ(settings->valid, each.loads) << each.value;
        if (each.loads) {
            // The first letter of a key picks the side: p sets the foreground, z the background.
            // With only red and the background's blue given, the other foreground parts stay 0 and
            // the other background parts 1, and 40 percent reads as 0.4.
            EXPECT_EQ(componentsOf(settings->colourSchemes[0]),
                      (std::vector<float>{each.red, 0, 0, 1, 1, 0.4f}))
                << each.value;
            settings->valid = false;
            continue;
        }
        // No clearing of `valid` is needed on this path, because the load itself left it false.
        EXPECT_EQ(messagesUtf8(),
                  std::vector<std::string>{error(std::string("pčervená může být jen od 1 do 100%. "
                                                             "V sekci barva souboru ") +
                                                 utf8(path().c_str()) + " je " + each.value + ".")})
            << each.value;
    }
    // A scheme that will not load is never written back.
    EXPECT_EQ(fileText(), "[barva]\npčervená=-5\nzmodrá=40\n");
}

// Twelve names are listed, but nine fit beside the default scheme, which makes ten. The default
// takes index 0 although its section stands last in the file, and the names after the ninth are
// dropped without a message.
TEST_F(SettingsTest, TakesTheDefaultAndAtMostNineNamedSchemes) {
    std::string text = "[barvy]\n";
    for (int i = 1; i <= 12; ++i) text += "schéma " + std::to_string(i) + "=poznámka\n";
    text += "[schéma 2]\npčervená=100\npzelená=100\nzčervená=0\nzzelená=0\nzmodrá=0\n";
    text += "[barva]\nzmodrá=50\n";
    const auto settings = load(text);
    ASSERT_TRUE(settings->valid);
    ASSERT_EQ(settings->colourSchemeCount, 10);
    EXPECT_STREQ(settings->colourSchemeNames[0], "barva");
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(utf8(settings->colourSchemeNames[i]), "schéma " + std::to_string(i));
    }
    // The closing null stands behind the tenth name, so the array of names needs one place more
    // than the greatest number of schemes.
    EXPECT_EQ(settings->colourSchemeNames[10], nullptr);
    EXPECT_EQ(componentsOf(settings->colourSchemes[0]), (std::vector<float>{0, 0, 0, 1, 1, 0.5f}));
    // Yellow on black, with blue not given; a scheme without a section of its own is
    // black on white.
    EXPECT_EQ(componentsOf(settings->colourSchemes[2]), (std::vector<float>{1, 1, 0, 0, 0, 0}));
    // A listed scheme without a section is accepted and filled with defaults. Templates differ:
    // one listed without a section is reported and left out.
    EXPECT_EQ(componentsOf(settings->colourSchemes[1]), (std::vector<float>{0, 0, 0, 1, 1, 1}));
    EXPECT_TRUE(output.ui.presented.empty());
}

// Four names are listed and three templates result, since Prázdný has no section. A name counts
// with or without an equals sign behind it, as Dopis shows.
TEST_F(SettingsTest, ReadsTemplatesWithTheirDefaults) {
    const auto settings = load(
        "[vzory]\nNoviny=\nPrázdný\nDopis\nVelmi dlouhý název vzoru=\n"
        "[Noviny]\nšírka=31.5\nvýška=47\ntšířka=4.6\ntvýška=44\noříznoutx=ano\noříznouty=ne\n"
        "sloupce=6\nmezisl=0.4\nvýškapísma=0.35\nzvětšení=14\nsnímač=GS4500G\n"
        "[Dopis]\nsloupce=0\n"
        "[Velmi dlouhý název vzoru]\nsloupce=dva\noříznoutx=snad\n");
    ASSERT_TRUE(settings->valid);
    ASSERT_EQ(settings->templateCount, 3);

    const kavin::DocumentTemplate& newspaper = settings->templates[0];
    EXPECT_STREQ(newspaper.name, "Noviny");
    EXPECT_EQ(newspaper.pageWidth, 31.5f);
    EXPECT_EQ(newspaper.pageHeight, 47.0f);
    EXPECT_EQ(newspaper.textWidth, 4.6f);
    EXPECT_EQ(newspaper.textHeight, 44.0f);
    EXPECT_EQ(newspaper.cropX, 1);
    EXPECT_EQ(newspaper.cropY, 0);
    EXPECT_EQ(newspaper.columns, 6);
    EXPECT_EQ(newspaper.columnGap, 0.4f);
    EXPECT_EQ(newspaper.fontHeight, 0.35f);
    EXPECT_EQ(newspaper.targetZoom, 14.0f);
    EXPECT_STREQ(newspaper.scannerName, "GS4500G");

    // A template with no keys of its own but one has the defaults.
    const kavin::DocumentTemplate& letter = settings->templates[1];
    EXPECT_STREQ(letter.name, "Dopis");
    EXPECT_EQ(letter.pageWidth, 21.5f);
    EXPECT_EQ(letter.pageHeight, 29.5f);
    EXPECT_EQ(letter.textWidth, 21.5f);
    EXPECT_EQ(letter.textHeight, 29.5f);
    EXPECT_EQ(letter.cropX, 0);
    EXPECT_EQ(letter.cropY, 0);
    EXPECT_EQ(letter.columnGap, 0.3f);
    EXPECT_EQ(letter.fontHeight, 0.0972222f);
    EXPECT_EQ(letter.targetZoom, 10.0f);
    EXPECT_EQ(letter.scannerName, nullptr);
    // A page has at least one column.
    EXPECT_EQ(letter.columns, 1);

    const kavin::DocumentTemplate& longName = settings->templates[2];
    // The stored name is cut to 20 characters, yet the section was found and the messages are
    // worded with the full name. Only the copy in the record is short.
    EXPECT_EQ(utf8(longName.name), "Velmi dlouhý název v");
    EXPECT_EQ(longName.columns, 1);
    // An answer that is neither yes nor no is stored as 2, so code that wants a clear yes has to
    // compare with 1 and not merely test for nonzero.
    EXPECT_EQ(longName.cropX, 2);

    // The messages follow the order in which the loader asks for the entries, not the order in the
    // file: oříznoutx is reported before sloupce although it stands behind it.
    EXPECT_EQ(messagesUtf8(), (std::vector<std::string>{
                                  error("Vzor Prázdný jnení definován."),
                                  error("V sekci Velmi dlouhý název vzoru musí být buď ano nebo ne, "
                                        "nikoli snad!"),
                                  error("dva není platná hodnota návěští Velmi dlouhý název vzoru."),
                              }));
}

// Undefined names must not use up places. With chybí 1 and chybí 2 among the first entries, the
// ten places still go to vzor 1 to vzor 10, and vzor 11 and 12 are dropped without a message.
TEST_F(SettingsTest, TakesAtMostTenTemplatesAndSkipsUndefinedOnes) {
    std::string list = "[vzory]\nchybí 1=\n";
    std::string sections;
    for (int i = 1; i <= 12; ++i) {
        list += "vzor " + std::to_string(i) + "=\n";
        if (i == 3) list += "chybí 2=\n";
        sections += "[vzor " + std::to_string(i) + "]\nsloupce=" + std::to_string(i) + "\n";
    }
    const auto settings = load(list + sections);
    ASSERT_TRUE(settings->valid);
    ASSERT_EQ(settings->templateCount, 10);
    // Each section sets its column count to its own number, so the count tells which template
    // landed in which place.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(settings->templates[i].columns, i + 1);
    EXPECT_EQ(messagesUtf8(), (std::vector<std::string>{error("Vzor chybí 1 jnení definován."),
                                                         error("Vzor chybí 2 jnení definován.")}));
}

TEST_F(SettingsTest, AFileThatCannotBeReadGivesNoSettingsAndIsNeverWritten) {
    {
        // Loading a missing file still returns a record, with `valid` false. The block ends its
        // life before the next check, which would find a file if the destructor had written one.
        const std::unique_ptr<Settings> settings(kavin::loadSettings(path().c_str()));
        EXPECT_FALSE(settings->valid);
    }
    EXPECT_FALSE(directory.exists("kavin.cfg"));
    EXPECT_EQ(messagesUtf8(), std::vector<std::string>{error("Chyba při otevírání souboru " +
                                                             utf8(path().c_str()) + ".")});

    output.ui.presented.clear();
    { const auto settings = load("[nastavení]\nkrok=3\n[barva\n"); EXPECT_FALSE(settings->valid); }
    // The unclosed bracket in the last line spoils the whole file, even though the section before
    // it is sound, and the text stays as written.
    EXPECT_EQ(fileText(), "[nastavení]\nkrok=3\n[barva\n");
    EXPECT_EQ(output.ui.presented.size(), 1u);
}

// What the run changed, and only that, goes into the file, in the order of the settings;
// the manual that opened once is not opened again.
TEST_F(SettingsTest, SavingWritesWhatTheRunChangedInOrder) {
    {
        const auto settings = load(
            "před sekcí\n[vzory]\nKniha=\n[Kniha]\nšírka=11\n[nastavení]\nkrok=3\nmanuál=ano\n"
            "vlastní=klíč\n[barvy]\nžlutá na černé=\n[žlutá na černé]\npčervená=100\n");
        ASSERT_TRUE(settings->valid);
        // The file has one entry for both steps and it is saved from stepX. The 9 in stepY is
        // lost, and the reload at the end finds 4 in both.
        settings->stepX = 4;
        settings->stepY = 9;
        settings->textZoom = 5;
        delete[] settings->scannerName;
        settings->scannerName = kavin::duplicateString("GS4500G");
        settings->readingSpeed = 3.14159f;
        // Scheme 0 is the default scheme and the file has no section for it, so the save has to
        // create [barva] at the end, holding just the two changed parts.
        settings->colourSchemes[0].foregroundRed = 0.5f;
        // 0.29f lies a little below 0.29, and a hundred times its exact value is about 28.999999.
        // The expected 29 therefore needs rounding; cutting off the fraction would give 28.
        settings->colourSchemes[0].backgroundGreen = 0.29f;
    }
    // Known entries change in place, the unknown entry vlastní is kept, and new entries follow it.
    // The line before the first section is gone after a rewrite. The manual went from ano to ne
    // without the test touching it.
    EXPECT_EQ(fileText(),
              "[vzory]\nKniha=\n\n[Kniha]\nšírka=11\n\n"
              "[nastavení]\nkrok=4\nmanuál=ne\nvlastní=klíč\nzvětšení=5\nsnímač=GS4500G\nčtení=3.14159\n\n"
              "[barvy]\nžlutá na černé=\n\n[žlutá na černé]\npčervená=100\n\n"
              "[barva]\npčervená=50\nzzelená=29\n\n");
    EXPECT_TRUE(output.ui.presented.empty());

    const auto settings = loadAgain();
    EXPECT_EQ(settings->showManual, 0);
    EXPECT_EQ(settings->stepY, 4);
}

TEST_F(SettingsTest, TheScreenAndItsSmoothingAreReadAndTheSmoothingKept) {
    {
        // Capitals are accepted here for an accented word too. The new form is written in place of
        // the old, and the resolution beside it keeps its text.
        const auto settings = load("[nastavení]\nrozlišení=nejvyšší\nvyhlazení=OSTRÉ\n");
        ASSERT_TRUE(settings->valid);
        EXPECT_EQ(utf8(settings->resolution), "nejvyšší");
        EXPECT_EQ(settings->smoothing, kavin::Smoothing::Sharp);
        settings->smoothing = kavin::Smoothing::Soft;
    }
    EXPECT_NE(fileText().find("rozlišení=nejvyšší\nvyhlazení=měkké\n"), std::string::npos) << fileText();

    // Without either: the standard screen, no smoothing, and the file gets no entry for it.
    {
        const auto settings = load("[nastavení]\nkrok=3\n");
        EXPECT_EQ(utf8(settings->resolution), "640x480");
        EXPECT_EQ(settings->smoothing, kavin::Smoothing::Off);
    }
    EXPECT_EQ(fileText().find("vyhlazení"), std::string::npos) << fileText();
    EXPECT_EQ(fileText().find("rozlišení"), std::string::npos) << fileText();

    // A value of no meaning is said and taken as none.
    {
        const auto settings = load("[nastavení]\nvyhlazení=trochu\n");
        EXPECT_TRUE(settings->valid);
        EXPECT_EQ(settings->smoothing, kavin::Smoothing::Off);
    }
    // Nothing was cleared since the start of the test, so a count of one also proves that the two
    // loads before this one said nothing.
    ASSERT_EQ(messagesUtf8().size(), 1u);
    EXPECT_NE(messagesUtf8()[0].find("vyhlazení může být jen ne, měkké nebo ostré"), std::string::npos);
}

// A run that changed nothing leaves the file as it was, to the byte; a value set back to
// what the file held is no change either.
TEST_F(SettingsTest, ARunThatChangedNothingWritesNothing) {
    // The spaces around the equals sign, the remark above the first section and the doubled blank
    // lines are there on purpose: a rewrite would not keep them all, so an equal text means that
    // no rewrite took place.
    const std::string text = "nahoře poznámka\n[nastavení]\nkrok = 3\nčtení=4\n\n\n[barva]\npčervená=29\n";
    {
        const auto settings = load(text);
        // A change is judged by the value at the end against the one loaded, so going to 7 and
        // back to 4 does not count.
        settings->readingSpeed = 7;
        settings->readingSpeed = 4;
        settings->colourSchemes[0].foregroundRed = 0.29f;
    }
    EXPECT_EQ(fileText(), text);
    EXPECT_TRUE(output.ui.presented.empty());
}

// "obrázky" keeps the reader's choice of print or greys for pictures: read when it names
// one of the two, and written back only when the run changed it.
TEST_F(SettingsTest, TheChoiceOfPrintOrGreysIsKeptAndWrittenOnlyWhenItChanged) {
    struct Case {
        const char* value;
        kavin::PictureShades read;
    };
    for (const Case& c : {Case{"tisk", kavin::PictureShades::Print}, Case{"šedé", kavin::PictureShades::Greys},
                          Case{"barevně", kavin::PictureShades::ByContent}}) {
        // The record is a temporary that dies at the end of this statement, unchanged, so it
        // writes nothing.
        EXPECT_EQ(load(std::string("[nastavení]\nobrázky=") + c.value + "\n")->pictureShades, c.read) << c.value;
    }
    // Another copy chose print meanwhile; this run, which switched a page and back, keeps it.
    Settings* settings = load("[nastavení]\nobrázky=šedé\n").release();
    settings->pictureShades = kavin::PictureShades::Print;
    settings->pictureShades = kavin::PictureShades::Greys;
    const std::string other = "[nastavení]\nobrázky=tisk\n";
    directory.write("kavin.cfg", codepage::utf8ToKamenicky(other));
    // The save finds the same value that this run loaded, so the other copy's tisk survives.
    // Comparing with the file as it is now would have seen a difference and undone it.
    delete settings;
    EXPECT_EQ(fileText(), other);
    // The assignment goes to a temporary whose destructor saves at the semicolon, so the file is
    // already rewritten on the next line.
    load(other)->pictureShades = kavin::PictureShades::Greys;
    EXPECT_EQ(fileText(), "[nastavení]\nobrázky=šedé\n\n");
}

// Another copy of the program changed the file while this run went on: this run's change
// joins the other's and undoes nothing of it.
TEST_F(SettingsTest, TheChangesAreMergedIntoTheFileAsItIsAtTheEnd) {
    // The pointer is released so that the delete can be placed after the other copy's write.
    Settings* settings = load("[nastavení]\nvýstup=text\nčtení=4\n[barva]\npčervená=0\n").release();
    directory.write("kavin.cfg", codepage::utf8ToKamenicky(
                                     "[nastavení]\nvýstup=mluvtext\nčtení=4\n[barva]\npčervená=100\n"));
    settings->readingSpeed = 6;
    delete settings;
    // Only the reading speed comes from this run. Writing all loaded values would have put back
    // výstup=text and pčervená=0 over the other copy's entries.
    EXPECT_EQ(fileText(), "[nastavení]\nvýstup=mluvtext\nčtení=6.0000\n\n[barva]\npčervená=100\n\n");
}

// kavin.cfg made read-only, or another user's: the changes are not saved and the user is
// told so once. Root could write either, so the file's mode and owner decide.
TEST_F(SettingsTest, AReadOnlyFileIsNotReplacedAndTheUserIsToldOnce) {
    const std::string text = "[nastavení]\nkrok=3\n";
    // The assertion inside returns from the lambda without a value, so the lambda must return
    // void. The record dies at its end, which is where the save is attempted.
    const auto runChangingTheStep = [&] {
        const auto settings = load(text);
        ASSERT_TRUE(settings->valid);
        // The mode is changed after the load, because load() itself has to write the file first.
        std::filesystem::permissions(directory.hostPath("kavin.cfg"), std::filesystem::perms::owner_read);
        settings->stepX = 5;
        settings->textZoom = 4;
    };
    runChangingTheStep();
    EXPECT_EQ(fileText(), text);
    // Two fields changed, but one message is expected for the whole save, and it is an information
    // and not an error.
    const std::vector<std::string> told = {information(
        "Nastavení nebylo uloženo: soubor " + utf8(path().c_str()) + " je jen pro čtení.")};
    EXPECT_EQ(messagesUtf8(), told);

    // Giving a file to another user takes root's rights, so for other users the test ends here.
    if (::geteuid() != 0) return;
    // Another user's file, writable by its mode: root does not take it over either.
    output.ui.presented.clear();
    // The mode is made writable again so that load() can write and so that the owner is the sole
    // reason left for refusing the save.
    std::filesystem::permissions(directory.hostPath("kavin.cfg"), std::filesystem::perms::owner_all);
    ASSERT_EQ(::chown(directory.hostPath("kavin.cfg").c_str(), 4242, 4242), 0);
    {
        const auto settings = load(text);
        // The owner is set again after load() has written the file, so that it surely holds at the
        // moment of the save.
        ASSERT_EQ(::chown(directory.hostPath("kavin.cfg").c_str(), 4242, 4242), 0);
        settings->stepX = 5;
    }
    EXPECT_EQ(fileText(), text);
    EXPECT_EQ(messagesUtf8(), told);
    // The text alone would not show a file replaced by an equal one; a replacement made by root
    // would belong to root.
    struct stat status {};
    ASSERT_EQ(::stat(directory.hostPath("kavin.cfg").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4242u);
}

TEST_F(SettingsTest, PercentagesSurviveAnyNumberOfRuns) {
    for (int percent = 0; percent <= 100; ++percent) {
        const std::string value = std::to_string(percent);
        {
            // Set as the colour bars set them, from another value.
            const auto settings = load("[barva]\npčervená=" + std::to_string(100 - percent) + "\n");
            // The value loaded is 100 minus the one set, so the red differs from the file except
            // at 50, where the entry is already right and just has to stay.
            settings->colourSchemes[0].foregroundRed = static_cast<float>(percent) / 100.0f;
            settings->colourSchemes[0].backgroundBlue = static_cast<float>(percent) / 100.0f;
        }
        // A run without changes between the save and the check. If reading and writing did not
        // agree, the value would creep by a percent here.
        loadAgain().reset();
        const auto settings = loadAgain();
        EXPECT_EQ(componentsOf(settings->colourSchemes[0])[0], static_cast<float>(percent) / 100.0f);
        // The line end belongs to the search, or a wanted 1 would also be found in 10 and in 100.
        EXPECT_NE(fileText().find("pčervená=" + value + "\n"), std::string::npos) << percent;
        // The paper's blue was 100 already and stays without a line of its own.
        if (percent < 100) {
            EXPECT_NE(fileText().find("zmodrá=" + value + "\n"), std::string::npos) << percent;
        }
        settings->valid = false;
    }
}

TEST_F(SettingsTest, TheReadingSpeedReadsBackAsTheSameValue) {
    struct Case {
        float speed;
        const char* written;
    };
    // Four decimals are written where they read back as the same float. 3.14159 needs more digits
    // and 0.00001 would become 0.0000, so those two take another form. The largest float has 39
    // digits before the point and 44 characters in all, which a buffer for the number must hold.
    const Case cases[] = {
        {4.0f, "4.0000"}, {0.35f, "0.3500"}, {3.14159f, "3.14159"},
        {3.4028235e38f, "340282346638528859811704183484516925440.0000"}, {1e-5f, "1e-05"},
        {-2.5f, "-2.5000"},
    };
    for (const Case& each : cases) {
        {
            const auto settings = load("[nastavení]\nčtení=1\n");
            // The file says 1 and no case does, so each case is a change and gets written.
            settings->readingSpeed = each.speed;
        }
        EXPECT_NE(fileText().find(std::string("čtení=") + each.written + "\n"), std::string::npos) << each.written;
        const auto again = loadAgain();
        EXPECT_EQ(again->readingSpeed, each.speed) << each.written;
        again->valid = false;
    }
    EXPECT_TRUE(output.ui.presented.empty());
}

TEST_F(SettingsTest, ADirectoryTooLongForItsLineNeverGrowsTheFile) {
    // 119 characters and the backslash after them make "uložení=" one longer than the
    // longest line, which would come back cut in two.
    const std::string directory119 = "C:\\" + std::string(116, 'd');
    // The step rises by one in each run, so there is a change that does get saved. It goes from 2
    // to 3 and then to 4, one digit both times, which is why the sizes of the file after the two
    // runs can be compared.
    const auto run = [&] {
        const auto settings = loadAgain();
        // Changed at run time, as the program itself never does.
        delete[] settings->saveDir;
        settings->saveDir = kavin::duplicateString((directory119 + "\\").c_str());
        settings->stepX = static_cast<std::int16_t>(settings->stepX + 1);
    };
    load("[nastavení]\nuložení=C:\\doklady\n").reset();
    run();
    const std::string once = fileText();
    // In the code page "uložení=" has 8 characters, and with the 120 of the directory the line
    // would have 128, one above the limit. The old line stays whole, while the step is still
    // saved.
    EXPECT_NE(once.find("uložení=C:\\doklady\n"), std::string::npos) << once;
    run();
    EXPECT_EQ(fileText().size(), once.size());
    // Each save says why the value stayed as it was.
    EXPECT_EQ(messagesUtf8(),
              std::vector<std::string>(2, error("Hodnotu uložení v sekci nastavení nelze zapsat: řádek "
                                                "souboru smí mít nejvýše 127 znaků.")));
}

TEST_F(SettingsTest, ASchemeWithItsOwnPaletteIsNotWrittenBack) {
    {
        const auto settings = load("[barva]\npčervená=20\n");
        // With mode 1 the red percentage is not taken over. The missing blank line at the end of
        // the expected text shows that the file was not rewritten at all.
        settings->colourSchemes[0].mode = 1;
        settings->colourSchemes[0].foregroundRed = 0.9f;
    }
    EXPECT_EQ(fileText(), "[barva]\npčervená=20\n");
}

TEST_F(SettingsTest, AFileThatBecameUnreadableIsLeftAlone) {
    Settings* settings = load("[nastavení]\nkrok=3\n").release();
    ASSERT_TRUE(settings->valid);
    // The record was loaded from a good file, but the save reads the file afresh to merge into it.
    // It cannot make sense of the unclosed bracket, so it tells the user and keeps its hands off.
    directory.write("kavin.cfg", "[nastaven\n");
    settings->stepX = 7;
    output.ui.presented.clear();
    delete settings;
    EXPECT_EQ(directory.read("kavin.cfg"), "[nastaven\n");
    EXPECT_EQ(output.ui.presented.size(), 1u);
}

TEST(ShippedConfiguration, LoadsWithSchemesAndTemplatesForReaders) {
    std::ifstream in(std::string(KAVIN_SOURCE_DIR) + "/data/kavin.cfg", std::ios::binary);
    const std::string utf8{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that cannot be opened reads as empty text, so this also catches a wrong path.
    ASSERT_FALSE(utf8.empty());
    // The zero character stands in for whatever the code page lacks. The configuration itself
    // contains none, so finding one means that some letter would be lost.
    const std::string kamenicky = codepage::utf8ToKamenicky(utf8, '\0');
    ASSERT_EQ(kamenicky.find('\0'), std::string::npos) << "a character outside the code page";

    test::TestMachine machine;
    test::TemporaryDirectory directory;
    RecordingOutput output;
    const std::string path = directory.write("kavin.cfg", kamenicky);
    // Declared after `directory`, the record dies first, and a save at its end goes to the
    // temporary copy and not to the source tree.
    const std::unique_ptr<Settings> settings(kavin::loadSettings(path.c_str()));
    ASSERT_TRUE(settings->valid);
    EXPECT_TRUE(output.ui.presented.empty());
    // The shipped file asks for the manual. As the saving test shows, the first saved run turns
    // this to ne.
    EXPECT_EQ(settings->showManual, 1);
    EXPECT_EQ(settings->stepX, 2);
    EXPECT_EQ(settings->textZoom, 2);
    EXPECT_STREQ(settings->scannerName, "GS4500");
    EXPECT_STREQ(settings->outputName, "text");
    EXPECT_STREQ(settings->fontFileName, "font.def");
    EXPECT_EQ(settings->readingSpeed, 4.0f);
    EXPECT_GE(settings->colourSchemeCount, 5);
    EXPECT_GE(settings->templateCount, 4);

    // Every template is a page that holds its print.
    bool columnsWithCropping = false;
    for (int i = 0; i < settings->templateCount; ++i) {
        const kavin::DocumentTemplate& shape = settings->templates[i];
        // There is one gap fewer than there are columns. A page of 6 columns of 4.6 with gaps of
        // 0.4 needs 27.6 + 2.0 = 29.6, which fits a width of 31.5.
        const float textBlock = shape.columns * shape.textWidth + (shape.columns - 1) * shape.columnGap;
        // The comparison is strict, so a template cannot leave both widths to the defaults: one
        // column of 21.5 is not less than a page of 21.5. The default font height of 0.0972222
        // would fail below in the same way.
        EXPECT_LT(textBlock, shape.pageWidth) << shape.name;
        EXPECT_LE(shape.textHeight, shape.pageHeight) << shape.name;
        EXPECT_GT(shape.fontHeight, 0.2f) << shape.name;
        // Compared with 1 because 2 stands for an answer that was not understood.
        if (shape.columns > 1 && shape.cropX == 1) columnsWithCropping = true;
    }
    EXPECT_TRUE(columnsWithCropping);
}

}  // namespace
