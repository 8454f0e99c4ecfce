/*
 * Checks the reading, querying, changing and saving of settings files against real files in a
 * temporary directory. A test writes the bytes, lets the ConfigFile constructor read them into a
 * list of sections with entries, and compares that tree as text. WritableConfigFile adds setValue,
 * which marks the tree as modified, and writeBack, which puts the whole tree into a new file that
 * then replaces the old one; its destructor writes back what is still marked. Failures are seen as
 * a false valid or writeBack result together with the messages caught by the recording output.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "pc/machine.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"

namespace {

using kavin::ConfigFile;
using kavin::WritableConfigFile;
using test::RecordingOutput;

// Gives each test a machine, an empty directory and a message recorder of its own. The recorder is
// in place before a file is opened, so messages from a constructor are caught too.
class ConfigFileTest : public testing::Test {
protected:
    // A fatal failure here makes the test body be skipped, so no test goes on without its
    // directory.
    void SetUp() override { ASSERT_TRUE(directory.created()); }

    // The tree as text: each section as "[name]" and each entry as "key=value", one a line.
    static std::string dump(const ConfigFile& file) {
        // Follows the next pointers in list order, so duplicates and the order of sections and
        // entries show in the text and a comparison covers them as well.
        std::string text;
        for (const kavin::ConfigSection* section = file.sections(); section != nullptr;
             section = section->next) {
            text += std::string("[") + section->name + "]\n";
            for (const kavin::ConfigEntry* entry = section->entries; entry != nullptr;
                 entry = entry->next) {
                // The "=" is put in even when the value is empty, so a line "alone" is dumped as
                // "alone=".
                text += std::string(entry->key) + "=" + entry->value + "\n";
            }
        }
        return text;
    }

    // A file of the given text, written in the code page.
    std::unique_ptr<ConfigFile> read(const std::string& utf8) {
        // The name is the same for each call, so a later read replaces the file of the one before.
        // The conversion matters for lengths too: a Czech letter is two bytes in UTF-8 but one in
        // the code page.
        const std::string path = directory.write("test.cfg", codepage::utf8ToKamenicky(utf8));
        return std::make_unique<ConfigFile>(path.c_str());
    }

    // The format must hold exactly one %s. Tests with a second changing part write that part into
    // the format first, or build the text themselves.
    std::string errorAbout(const char* format, const std::string& argument) {
        char text[300];
        std::snprintf(text, sizeof text, format, argument.c_str());
        return RecordingOutput::error(text);
    }

    // Members are built in this order and destroyed in reverse, so the machine is there before the
    // directory and the recorder and outlives both.
    test::TestMachine machine;
    test::TemporaryDirectory directory;
    RecordingOutput output;
};

TEST_F(ConfigFileTest, ReadsSectionsAndEntriesByTheLineRules) {
    // The bytes and the tree are both written in UTF-8 here and converted in the loop.
    struct Case {
        const char* name;
        std::string bytes;
        std::string tree;
    };
    // The 200 characters are split after 127: "a=" with 125 x, then the other 73 x as a line of
    // their own, which has no separator and so becomes a key.
    const std::string long200 = "a=" + std::string(198, 'x');
    // The first "=" parts key from value, so "a b=c" has the key "a b". Without one the first
    // blank or tab does, even at the start of the line: " [t]" gets an empty key and the value
    // "[t]". A line of blanks alone is thus an entry with both parts empty, while a line with
    // nothing in it is dropped. A section name ends at the first "]" and is trimmed; what follows
    // is ignored.
    const Case cases[] = {
        {"separators",
         "[s]\nkrok = 2\nkrok 2\nkrok\t2\na b=c\na=b=c\na b c\nalone\n \t \n",
         "[s]\nkrok=2\nkrok=2\nkrok=2\na b=c\na=b=c\na=b c\nalone=\n=\n"},
        {"trimming", "[s]\n \t key \t= \t value with  inner  blanks \t\n",
         "[s]\nkey=value with  inner  blanks\n"},
        {"no comment syntax", "[s]\n;poznámka=1\n# x\n", "[s]\n;poznámka=1\n#=x\n"},
        {"header rules", "[ nastavení ] anything\nk=v\n[a]b]\n[]\n[\t]\n",
         "[nastavení]\nk=v\n[a]\n[]\n[]\n"},
        {"lines before the first header and empty lines",
         "krok=5\n\nignored\n[s]\n\n\nk=v\n\n", "[s]\nk=v\n"},
        {"a header must start its line", "[s]\n [t]\n", "[s]\n=[t]\n"},
        {"duplicate sections and keys", "[s]\nk=1\nk=2\n[s]\nk=3\n",
         "[s]\nk=1\nk=2\n[s]\nk=3\n"},
        {"a line of 200 characters is two lines", "[s]\n" + long200 + "\n",
         "[s]\na=" + std::string(125, 'x') + "\n" + std::string(73, 'x') + "=\n"},
        {"last line without a line break", "[s]\nk=v", "[s]\nk=v\n"},
        {"CR LF line ends", "[s]\r\nk = v\r\n\r\n[t]\r\n", "[s]\nk=v\n[t]\n"},
        {"Ctrl-Z ends the file", "[s]\nk=v\n\x1A[t]\nx=y\n", "[s]\nk=v\n"},
        {"empty file", "", ""},
    };
    for (const Case& each : cases) {
        const auto file = read(each.bytes);
        EXPECT_TRUE(file->valid) << each.name;
        EXPECT_EQ(dump(*file), codepage::utf8ToKamenicky(each.tree)) << each.name;
    }
    // None of these odd forms is an error, so nothing may have been reported.
    EXPECT_TRUE(output.ui.presented.empty());
}

TEST_F(ConfigFileTest, CountsEveryLineReadAndCutsLongLinesAt127) {
    // 127 characters fill the buffer; the line break after them is read as a line of its own.
    const auto file = read("junk\n[s]\n\n" + std::string(127, 'k') + "\nlast");
    EXPECT_TRUE(file->valid);
    // Counted are "junk", "[s]", the empty line, the 127 characters, the line break left over from
    // them, and "last": six in all, though only two of them became entries.
    EXPECT_EQ(file->lineNumber, 6);
    EXPECT_EQ(dump(*file), "[s]\n" + std::string(127, 'k') + "=\nlast=\n");
}

TEST_F(ConfigFileTest, AHeaderWithoutItsBracketStopsTheReadingAndNamesTheLine) {
    const std::string path = directory.write("bad.cfg", "[a]\nk=v\n[nastavení\n[b]\n");
    ConfigFile file(path.c_str());
    EXPECT_FALSE(file.valid);
    EXPECT_EQ(file.lineNumber, 3);
    // What was read before the bad line stays in the tree; "[b]" after it is not reached.
    EXPECT_EQ(dump(file), "[a]\nk=v\n");
    ASSERT_EQ(output.ui.presented.size(), 1u);
    EXPECT_EQ(output.ui.presented[0].text,
              errorAbout("Chyba formátu souboru %s: na řádku 3 chybí ] za názvem sekce."_kam,
                         path));
}

TEST_F(ConfigFileTest, AFileThatCannotBeOpenedIsReported) {
    // Only the path is made here, no file is written under it.
    const std::string path = directory.dosPath("missing.cfg");
    ConfigFile file(path.c_str());
    EXPECT_FALSE(file.valid);
    EXPECT_EQ(output.ui.texts(),
              std::vector<std::string>{errorAbout("Chyba při otevírání souboru %s."_kam, path)});
}

TEST_F(ConfigFileTest, NamesWithoutAnExtensionGetCfg) {
    struct Case {
        const char* given;
        const char* used;
    };
    // A dot counts only near the end: "a.b" keeps its name, but "ab.cdef" with four letters after
    // the dot still gets ".CFG". Blanks and tabs around the name are removed first.
    const Case cases[] = {
        {"kavin", "kavin.CFG"},       {"kavin.cfg", "kavin.cfg"}, {"a.b", "a.b"},
        {"abcde", "abcde.CFG"},       {"ab.cdef", "ab.cdef.CFG"}, {" \tx.cfg \t", "x.cfg"},
        {"C:\\tmp\\ab", "C:\\tmp\\ab"}, {"C:\\tmp\\abcd", "C:\\tmp\\abcd.CFG"},
        {"", ".CFG"},
    };
    for (const Case& each : cases) {
        // Only the name is of interest, so neither valid nor the messages of these openings are
        // checked.
        const ConfigFile file(each.given);
        EXPECT_STREQ(file.fileName(), each.used) << each.given;
    }

    // The host's name keeps its case; the DOS name finds it all the same, and the new
    // text replaces that file rather than standing beside it.
    directory.write("kavin.cfg", "[s]\nk=v\n");
    {
        // The block ends the life of the file, and its destructor then saves the change, since
        // writeBack is not called here.
        WritableConfigFile file((directory.dosPath() + "\\kavin").c_str());
        EXPECT_TRUE(file.valid);
        EXPECT_EQ(dump(file), "[s]\nk=v\n");
        file.setValue("s", "k", "w");
    }
    // The listing puts a blank after each name, so this also proves that no second file such as
    // "kavin.CFG" was made.
    EXPECT_EQ(directory.listing(), "kavin.cfg ");
    EXPECT_EQ(directory.read("kavin.cfg"), "[s]\r\nk=w\r\n\r\n");
}

TEST_F(ConfigFileTest, QueriesGiveValuesDefaultsAndErrorResults) {
    // Each value below covers one edge of the conversions; the section "t" is there without
    // entries.
    const auto file = read(
        "[s]\nint1=12abc\nint2=0\nint3=-0\nint4=abc\nint5=\nint6=-42\nint7=+7\n"
        "int8=99999999999\n"
        "real1=.5\nreal2=0\nreal3=x\nreal4=-2.5e1q\nreal5=inf\nreal6=1e999\nreal7=+-5\nreal8=1e-400\n"
        "yes1=ano\nyes2=Ano\nyes3=ANO\nyes4=ne\nyes5=N\nyes6=\nyes7=ANOTHER\nyes8=NEJ\n"
        "yes9=nE\nempty=\n[t]\n");
    ASSERT_TRUE(file->valid);
    // The section name "s" is already written into both formats, which leaves one %s for the
    // offending value.
    const std::string badInteger = "%s není platná hodnota návěští s."_kam;
    const std::string badYesNo = "V sekci s musí být buď ano nebo ne, nikoli %s!"_kam;

    struct IntegerCase {
        const char* key;
        std::int32_t defaultValue;
        std::int32_t result;
        std::string message;
    };
    // Digits are read up to the first other character, so "12abc" gives 12, and a value too large
    // is held at 2147483647. "0" is a number, but "-0", "abc" and an empty value are reported and
    // give -1. A missing key gives the default without a message. As -1 may also be that default,
    // the result alone does not tell an error.
    const IntegerCase integers[] = {
        {"int1", 5, 12, ""},
        {"int2", 5, 0, ""},
        {"int3", 5, -1, errorAbout(badInteger.c_str(), "-0")},
        {"int4", 5, -1, errorAbout(badInteger.c_str(), "abc")},
        {"int5", 5, -1, errorAbout(badInteger.c_str(), "")},
        {"int6", 5, -42, ""},
        {"int7", 5, 7, ""},
        {"int8", 5, 2147483647, ""},
        {"missing", 5, 5, ""},
        {"missing", -1, -1, ""},
        {"Int1", 5, 5, ""},  // keys are compared case by case
    };
    for (const IntegerCase& each : integers) {
        // Cleared in each round, or a message of an earlier case would be counted in the later
        // ones.
        output.ui.presented.clear();
        EXPECT_EQ(file->getInteger("s", each.key, each.defaultValue), each.result) << each.key;
        EXPECT_EQ(output.ui.texts(), each.message.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{each.message})
            << each.key;
    }

    struct RealCase {
        const char* key;
        float result;
        bool reported;
    };
    // A bad value gives 3.1415, not the default of 21.5, which is kept for a missing key.
    // "-2.5e1q" is read up to the q and gives -25; "inf" and the overflowing 1e999 are refused.
    const RealCase reals[] = {
        {"real1", 0.5f, false},   {"real2", 0.0f, false},  {"real3", 3.1415f, true},
        {"real4", -25.0f, false}, {"real5", 3.1415f, true}, {"real6", 3.1415f, true},
        {"real7", 3.1415f, true}, {"real8", 0.0f, false},  // one sign; too small is 0
        {"missing", 21.5f, false}, {"empty", 3.1415f, true},
    };
    for (const RealCase& each : reals) {
        output.ui.presented.clear();
        EXPECT_EQ(file->getReal("s", each.key, 21.5f), each.result) << each.key;
        // The message has neither key nor value in it, because code 56 has no text of its own.
        EXPECT_EQ(output.ui.texts(), each.reported
                                         ? std::vector<std::string>{RecordingOutput::error("Chyba 56")}
                                         : std::vector<std::string>{})
            << each.key;
    }
    // A missing section counts like a missing key.
    EXPECT_EQ(file->getReal("no such section", "real1", 21.5f), 21.5f);

    // The result is 1 for yes, 0 for no and 2 for neither; a null reportedValue means that no
    // message is expected.
    struct YesNoCase {
        const char* key;
        int defaultValue;
        int result;
        const char* reportedValue;
    };
    // Only the beginning counts, in either case of letters: "ANOTHER" passes as yes and "NEJ" as
    // no. A single "N" is too short and is reported.
    const YesNoCase answers[] = {
        {"yes1", 0, 1, nullptr}, {"yes2", 0, 1, nullptr}, {"yes3", 0, 1, nullptr},
        {"yes4", 1, 0, nullptr}, {"yes5", 1, 2, "N"},     {"yes6", 1, 2, ""},
        {"yes7", 0, 1, nullptr}, {"yes8", 1, 0, nullptr}, {"yes9", 1, 0, nullptr},
        {"missing", 0, 0, nullptr}, {"missing", 1, 1, nullptr},
    };
    for (const YesNoCase& each : answers) {
        output.ui.presented.clear();
        EXPECT_EQ(file->getYesNo("s", each.key, each.defaultValue), each.result) << each.key;
        EXPECT_EQ(output.ui.texts(),
                  each.reportedValue == nullptr
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{errorAbout(badYesNo.c_str(), each.reportedValue)})
            << each.key;
    }
}

TEST_F(ConfigFileTest, StringsAreCopiesOfTheFirstMatchOrOfTheTrimmedDefault) {
    const auto file = read("[s]\nk=first\nk=second\nempty=\n[s]\nk=third\nother=x\n[Nastavení]\nk=v\n");
    const auto get = [&](const char* section, const char* key, const char* fallback) {
        // getString hands over an array that the caller must free with delete[], which the
        // unique_ptr does here.
        std::unique_ptr<char[]> value(file->getString(section, key, fallback));
        // A null result is shown as "(none)" to keep it apart from an empty string.
        return value ? std::string(value.get()) : std::string("(none)");
    };
    EXPECT_EQ(get("s", "k", nullptr), "first");
    // A key that is there with an empty value is found, so the default is not used.
    EXPECT_EQ(get("s", "empty", "default"), "");
    // Only the first section of a name is searched.
    EXPECT_EQ(get("s", "other", nullptr), "(none)");
    EXPECT_EQ(get("s", "missing", " \t fallback value \t"), "fallback value");
    // Section names are compared case by case, like keys.
    EXPECT_EQ(get("nastavení"_kam, "k", nullptr), "(none)");
    EXPECT_EQ(get("Nastavení"_kam, "k", nullptr), "v");
    EXPECT_TRUE(output.ui.presented.empty());
}

TEST_F(ConfigFileTest, FindSectionGivesTheFirstEntryToWalk) {
    const auto file = read("[list]\nDopis A4=\nKniha\n[empty]\n[list]\nNoviny=\n");
    std::string keys;
    // The entries end with their section, so the walk does not run on into the second "[list]" and
    // "Noviny" is not seen.
    for (const kavin::ConfigEntry* entry = file->findSection("list"); entry != nullptr;
         entry = entry->next) {
        keys += std::string(entry->key) + ";";
    }
    EXPECT_EQ(keys, "Dopis A4;Kniha;");
    // Null stands for a section without entries as well as for a missing one, so a caller cannot
    // tell the two apart by it.
    EXPECT_EQ(file->findSection("empty"), nullptr);
    EXPECT_EQ(file->findSection("missing"), nullptr);
}

TEST_F(ConfigFileTest, ReportsCarryTheirOrigins) {
    // A sink is needed here because the recorded output keeps only text and mode, not the origin.
    test::RecordingSink sink;
    {
        const auto file = read("[s]\ni=x\nr=x\ny=x\n");
        file->getInteger("s", "i", 0);
        file->getYesNo("s", "y", 0);
        file->getReal("s", "r", 0);
    }
    // The result is dropped at once; the message comes from the constructor.
    read("[s\n");
    ConfigFile missing(directory.dosPath("missing.cfg").c_str());
    std::vector<std::uint16_t> origins;
    for (const auto& message : sink.messages()) {
        EXPECT_EQ(message.kind, kavin::MessageKind::Error);
        origins.push_back(message.origin);
    }
    // In the order of the calls above: integer, yes or no, real, bad header, failed opening.
    EXPECT_EQ(origins, (std::vector<std::uint16_t>{10061, 10062, 10064, 10060, 10320}));
}

TEST_F(ConfigFileTest, WriteBackPutsOutTheNormalisedFormWithCrLf) {
    // The note before the first section, the text after the header and the empty lines are not
    // kept in the tree, so they are gone once the file is saved.
    const std::string path = directory.write(
        "kavin.cfg",
        "; a note before the first section\n\n[ nastavení ] comment\n  krok  =  2 \n"
        "\n výstup text\nalone\n   \n[barva]\npčervená=0\n[barva]\npčervená=50\n"_kam);
    {
        WritableConfigFile file(path.c_str());
        ASSERT_TRUE(file.valid);
        EXPECT_FALSE(file.modified);
        // Section, key and value are trimmed before use, so this changes the existing "krok" and
        // adds nothing.
        EXPECT_EQ(file.setValue(" nastavení "_kam, " krok ", " 3 "), 1);
        // A new key goes to the end of its section.
        EXPECT_EQ(file.setValue("nastavení"_kam, "čtení"_kam, "4.0000"), 1);
        // Of two sections with the same name only the first is changed; the second keeps its 50.
        EXPECT_EQ(file.setValue("barva"_kam, "pčervená"_kam, "29"), 1);
        // A section that does not exist yet is added at the end of the file, and an empty value is
        // allowed.
        EXPECT_EQ(file.setValue("nový"_kam, "klíč"_kam, ""), 1);
        EXPECT_TRUE(file.modified);
        EXPECT_TRUE(file.writeBack());
        // With the mark cleared, the destructor has nothing left to write.
        EXPECT_FALSE(file.modified);
    }
    EXPECT_EQ(directory.read("kavin.cfg"),
              "[nastavení]\r\nkrok=3\r\n=výstup text\r\nalone=\r\n=\r\nčtení=4.0000\r\n\r\n"
              "[barva]\r\npčervená=29\r\n\r\n[barva]\r\npčervená=50\r\n\r\n"
              "[nový]\r\nklíč=\r\n\r\n"_kam);
    // The new file took the place of the old one and did not stay beside it.
    EXPECT_EQ(directory.listing(), "kavin.cfg ");
    EXPECT_TRUE(output.ui.presented.empty());
}

TEST_F(ConfigFileTest, TheDestructorWritesBackOnlyWhatChanged) {
    // The "junk" line and the blanks would not survive a save, so they show whether the file was
    // written at all.
    const std::string original = "junk\n[s]\n  k = v \n";
    const std::string path = directory.write("kavin.cfg", original);
    { WritableConfigFile untouched(path.c_str()); }
    EXPECT_EQ(directory.read("kavin.cfg"), original);

    {
        WritableConfigFile changed(path.c_str());
        changed.setValue("s", "k", "w");
    }
    EXPECT_EQ(directory.read("kavin.cfg"), "[s]\r\nk=w\r\n\r\n");
    EXPECT_EQ(directory.listing(), "kavin.cfg ");
}

TEST_F(ConfigFileTest, AFailedWriteKeepsTheOldFileWholeAndTheChanges) {
    const std::string original = "[nastavení]\nkrok=2\nvýstup=text\npísmo=font.def\n"_kam;
    const std::string path = directory.write("kavin.cfg", original);
    WritableConfigFile file(path.c_str());
    file.setValue("nastavení"_kam, "krok", "4");

    // Ten bytes are too few for the new text, so the write fails partway; the old file is whole
    // because only the new one was being written.
    machine.machine->dos.setDiskSpace(10);
    EXPECT_FALSE(file.writeBack());
    // The mark must stay, or the later attempt and the destructor would take the change for saved.
    EXPECT_TRUE(file.modified);
    EXPECT_EQ(directory.read("kavin.cfg"), original);
    EXPECT_EQ(directory.listing(), "kavin.cfg ");
    EXPECT_EQ(output.ui.texts(),
              std::vector<std::string>{errorAbout("Chyba při psaní do souboru %s."_kam, path)});

    // With room on the disk again the same changes go out.
    machine.machine->dos.setDiskSpace(-1);
    EXPECT_TRUE(file.writeBack());
    EXPECT_EQ(directory.read("kavin.cfg"),
              "[nastavení]\r\nkrok=4\r\nvýstup=text\r\npísmo=font.def\r\n\r\n"_kam);
}

TEST_F(ConfigFileTest, AFileThatCannotBeCreatedIsReported) {
    // A second directory, so that the one of the fixture is not taken away under it.
    test::TemporaryDirectory gone;
    const std::string path = gone.write("kavin.cfg", "[s]\nk=v\n");
    WritableConfigFile file(path.c_str());
    file.setValue("s", "k", "w");
    // Removed only after the file was read, so that the opening succeeds and just the saving
    // fails.
    std::filesystem::remove_all(gone.hostPath());
    EXPECT_FALSE(file.writeBack());
    // The message names the file that could not be created: the new one beside the old.
    EXPECT_EQ(output.ui.texts(), std::vector<std::string>{errorAbout(
                                     "Chyba při otevírání souboru %s."_kam, gone.dosPath("$1kavin.cfg"))});
    file.modified = false;  // nothing more to try when it goes
}

TEST_F(ConfigFileTest, EveryEntryReadIsWrittenSoThatItReadsBackTheSame) {
    // As long as the longest line the reader takes whole.
    const std::string bare(127, 'k');
    struct Case {
        const char* name;
        std::string file;
        std::string written;
    };
    // A key that begins with "[" is written after a blank. With an empty key the line begins with
    // "=", so "=[x" needs none. With 126 characters the added "=" makes 127, which still fits.
    const Case cases[] = {
        // Read as an entry, so written as one: at the start of a line it would be a header.
        {"indented bracket", "[s]\n  [pozn] krok=3\n \t[x\n", "[s]\n [pozn] krok=3\n=[x\n\n"},
        {"bracket key without a value", "[s]\n [=\n", "[s]\n [=\n\n"},
        // "key=" would be 128 characters and read as two lines; the key alone is one.
        {"127 characters without a separator", "[s]\n" + bare + "\n", "[s]\n" + bare + "\n\n"},
        {"126 characters without a separator", "[s]\n" + bare.substr(1) + "\n",
         "[s]\n" + bare.substr(1) + "=\n\n"},
    };
    for (const Case& each : cases) {
        const std::string path = directory.write("kavin.cfg", each.file);
        std::string tree;
        {
            WritableConfigFile file(path.c_str());
            tree = dump(file);
            // No value was changed, so the mark is set by hand to have the unchanged tree written.
            file.modified = true;
            EXPECT_TRUE(file.writeBack()) << each.name;
        }
        std::string written = directory.read("kavin.cfg");
        // Removed so that the expected texts can be given with plain line breaks.
        std::erase(written, '\r');
        EXPECT_EQ(written, each.written) << each.name;
        const ConfigFile again(path.c_str());
        EXPECT_TRUE(again.valid) << each.name;
        // The written text may differ from the first one, but the tree read from it may not.
        EXPECT_EQ(dump(again), tree) << each.name;
    }
    EXPECT_TRUE(output.ui.presented.empty());
}

TEST_F(ConfigFileTest, AValueWhoseLineWouldBeCutIsRefusedAndTheOldOneKept) {
    const std::string path = directory.write("kavin.cfg", "[s]\nk=old\n");
    WritableConfigFile file(path.c_str());
    // "k=" and 125 characters make the longest line the reader takes whole.
    const std::string longest(125, 'v');
    EXPECT_EQ(file.setValue("s", "k", longest.c_str()), 1);
    // One character more makes 128; the call returns 0 and the entry keeps the value set just
    // before.
    EXPECT_EQ(file.setValue("s", "k", (longest + "v").c_str()), 0);
    // The key has 125 characters, "=" and "x" make 127, and the blank that a key beginning with
    // "[" needs makes 128.
    EXPECT_EQ(file.setValue("s", ("[" + std::string(124, 'n')).c_str(), "x"), 0);  // with its blank
    // The two brackets count as well: 126 + 2 = 128 is refused, 125 + 2 = 127 is taken on the next
    // line.
    EXPECT_EQ(file.setValue(std::string(126, 's').c_str(), "k", "v"), 0);  // "[name]" too long
    EXPECT_EQ(file.setValue(std::string(125, 's').c_str(), "k", "v"), 1);
    // The refused calls left nothing behind, neither an entry nor an empty section.
    EXPECT_EQ(dump(file), "[s]\nk=" + longest + "\n[" + std::string(125, 's') + "]\nk=v\n");
    const std::string refused = "Hodnotu %s v sekci %s nelze zapsat: řádek souboru smí mít nejvýše 127 znaků."_kam;
    char expected[300];
    std::snprintf(expected, sizeof expected, refused.c_str(), "k", "s");
    // One message for each of the three refused calls.
    ASSERT_EQ(output.ui.texts().size(), 3u);
    EXPECT_EQ(output.ui.texts()[0], RecordingOutput::error(expected));

    EXPECT_TRUE(file.writeBack());
    const ConfigFile again(path.c_str());
    EXPECT_EQ(dump(again), dump(file));
}

// Links under the names of the new file, a leftover beside them: the new file is written
// under the run's own name, through no link, and what lay under the program's names with
// no copy of it running goes.
TEST_F(ConfigFileTest, SavingNeverWritesThroughAPlantedLinkAndClearsLeftovers) {
    const std::string path = directory.write("kavin.cfg", "[s]\nk=v\n");
    directory.write("target", "someone else's file");
    // The links are made with the host's own call. This one leads to an existing file, whose text
    // would change if it were written through.
    ASSERT_EQ(::symlink(directory.hostPath("target").c_str(), directory.hostPath("$kavin.cfg").c_str()), 0);
    // This one leads nowhere, so writing through it would create the file "nowhere".
    ASSERT_EQ(::symlink(directory.hostPath("nowhere").c_str(), directory.hostPath("$1kavin.cfg").c_str()), 0);
    directory.write("$7kavin.cfg", "[left]\n");
    // With something after the extension the name is no longer one of the program's, so the file
    // must stay.
    directory.write("$7kavin.cfg.old", "not the program's");
    {
        WritableConfigFile file(path.c_str());
        file.setValue("s", "k", "w");
        EXPECT_TRUE(file.writeBack());
    }
    EXPECT_EQ(directory.read("target"), "someone else's file");
    EXPECT_FALSE(directory.exists("nowhere"));
    EXPECT_EQ(directory.read("kavin.cfg"), "[s]\r\nk=w\r\n\r\n");
    EXPECT_EQ(directory.listing(), "$7kavin.cfg.old kavin.cfg target ");
    EXPECT_TRUE(output.ui.presented.empty());
}

// Killed runs left 150 new settings files behind, more than the names there once were:
// they go, and the settings are written.
TEST_F(ConfigFileTest, LeftoversOfKilledRunsNeverUseUpTheNames) {
    const std::string path = directory.write("kavin.cfg", "[s]\nk=v\n");
    directory.write("$kavin.cfg", "left");
    // With the one without a number that makes 151 leftovers, none of them held by a running copy.
    for (int n = 1; n <= 150; ++n) directory.write("$" + std::to_string(n) + "kavin.cfg", "left");
    WritableConfigFile file(path.c_str());
    file.setValue("s", "k", "w");
    EXPECT_TRUE(file.writeBack());
    EXPECT_EQ(directory.listing(), "kavin.cfg ");
    EXPECT_TRUE(output.ui.presented.empty());
}

TEST_F(ConfigFileTest, ANewFileThatCannotReachTheDiskNeverReplacesTheOld) {
    const std::string path = directory.write("kavin.cfg", "[s]\nk=v\n");
    WritableConfigFile file(path.c_str());
    file.setValue("s", "k", "w");
    // Makes committing the new file to the disk fail; the old file may be replaced only after that
    // has succeeded.
    pc::dosImpl().commitsFail = true;
    EXPECT_FALSE(file.writeBack());
    EXPECT_TRUE(file.modified);
    EXPECT_EQ(directory.read("kavin.cfg"), "[s]\nk=v\n");
    EXPECT_EQ(directory.listing(), "kavin.cfg ");
    EXPECT_EQ(output.ui.texts(),
              std::vector<std::string>{errorAbout("Chyba při psaní do souboru %s."_kam, path)});
    pc::dosImpl().commitsFail = false;
    // The change was still marked, so a plain second call is enough.
    EXPECT_TRUE(file.writeBack());
    EXPECT_EQ(directory.read("kavin.cfg"), "[s]\r\nk=w\r\n\r\n");
}

TEST_F(ConfigFileTest, AFileLargerThanOneMebibyteIsRefused) {
    const std::string tooLarge = "Soubor %s je příliš velký, smí mít nejvýše 1048576 bajtů."_kam;
    // The largest file is read; one byte more is refused before a line of it is read.
    std::string largest = "[s]\n" + std::string(kavin::LargestConfigFile - 5, '=');
    // "[s]" with its line break takes 4 bytes and this one takes 1, hence the 5 taken off above: 4
    // + 1048571 + 1 = 1048576, exactly the limit.
    largest += "\n";
    const std::string path = directory.write("kavin.cfg", largest);
    EXPECT_TRUE(ConfigFile(path.c_str()).valid);
    directory.write("kavin.cfg", largest + "\n");
    EXPECT_FALSE(ConfigFile(path.c_str()).valid);
    // So is a file of 2 GiB (sparse here, so that the test writes next to nothing).
    std::filesystem::resize_file(directory.hostPath("kavin.cfg"), 2ull << 30);
    // 2 GiB is 2147483648, one more than a signed 32-bit number can hold, so a size kept in one
    // would turn negative and pass for small.
    EXPECT_FALSE(ConfigFile(path.c_str()).valid);
    // Two messages for three openings, as the file of exactly the largest size was read without
    // one.
    EXPECT_EQ(output.ui.texts(), std::vector<std::string>(2, errorAbout(tooLarge.c_str(), path)));

    // A file that goes on while it is read (as this one does for ever) stops the reading.
    output.ui.presented.clear();
    // The file depends on the host system, so without it the rest of the test is skipped, not
    // failed.
    if (::access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no /proc/self/pagemap to read";
    ASSERT_EQ(::symlink("/proc/self/pagemap", directory.hostPath("endless.cfg").c_str()), 0);
    const std::string endless = directory.dosPath("endless.cfg");
    // The limit has to be kept during the reading too, since a size asked for beforehand does not
    // bound such a file.
    EXPECT_FALSE(ConfigFile(endless.c_str()).valid);
    EXPECT_EQ(output.ui.texts(), std::vector<std::string>{errorAbout(tooLarge.c_str(), endless)});
}

TEST_F(ConfigFileTest, NothingLargerThanOneMebibyteIsWritten) {
    // Lines of a key alone come back as "key=" and CR LF, twice their size.
    std::string lines = "[s]\n";
    while (lines.size() < 600 * 1024) lines += "k\n";
    // The file itself has about 600 KiB and is read without trouble. Its 307198 lines of 2 bytes
    // become 4 bytes each, about 1.2 million, which is over the limit.
    const std::string path = directory.write("kavin.cfg", lines);
    WritableConfigFile file(path.c_str());
    ASSERT_TRUE(file.valid);
    file.setValue("s", "k", "v");
    EXPECT_FALSE(file.writeBack());
    EXPECT_EQ(directory.read("kavin.cfg"), lines);
    EXPECT_EQ(output.ui.texts(), std::vector<std::string>{errorAbout(
                                     "Soubor %s je příliš velký, smí mít nejvýše 1048576 bajtů."_kam, path)});
    // Otherwise the destructor would try the same write once more.
    file.modified = false;
}

TEST_F(ConfigFileTest, LineNumbersInMessagesGoPast65535) {
    const std::string path = directory.write("kavin.cfg", std::string(69999, '\n') + "[s\n");
    const ConfigFile file(path.c_str());
    EXPECT_FALSE(file.valid);
    EXPECT_EQ(file.lineNumber, 70000u);
    EXPECT_EQ(output.ui.texts(),
              std::vector<std::string>{errorAbout(
                  "Chyba formátu souboru %s: na řádku 70000 chybí ] za názvem sekce."_kam, path)});
}

}  // namespace
