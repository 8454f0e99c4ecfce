#include "app/file_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"

namespace {

// Records the items and the first selection of every menu, and answers as scripted.
class MenuRecorder : public test::RecordingInterface {
public:
    int menu(const char* const* items, int initial) override {
        // The names are copied into strings, so the record does not depend on how long the caller
        // keeps its array. A null pointer ends the list.
        std::vector<std::string> shown;
        for (; *items != nullptr; ++items) shown.push_back(*items);
        menus.push_back(shown);
        initials.push_back(initial);
        return RecordingInterface::menu(items, initial);
    }
    // Entry n here and entry n of initials belong to the same call.
    std::vector<std::vector<std::string>> menus;
    std::vector<int> initials;
};

class FileSelectionTest : public ::testing::Test {
protected:
    // The guard is already built when this body runs, so the output is replaced only after it
    // exists.
    FileSelectionTest() { kavin::AppGlobals.output = &ui; }

    // The directory as the callers pass it, ending with a backslash.
    std::string directory() const { return folder.dosPath() + "\\"; }
    void create(const std::string& name) const { folder.write(name, "x"); }

    // chooseFile's answer as a string, "(none)" for none; the answer is released.
    std::string choose(const std::string& pattern) {
        // chooseFile hands over an array made with new[], or null when nothing was chosen.
        std::unique_ptr<char[]> chosen(kavin::chooseFile(directory().c_str(), pattern.c_str()));
        return chosen ? std::string(chosen.get()) : "(none)";
    }

    test::TestMachine machine;
    test::TemporaryDirectory folder;
    MenuRecorder ui;
    test::AppGlobalsGuard globals;  // last, so that it is put back before the interface goes
};

const std::string NoFileMessage =
    test::RecordingOutput::error("Nelze najít žádný soubor požadovaného typu"_kam);

TEST_F(FileSelectionTest, OffersBareNamesWithoutHistoryFilesAndReturnsTheChosenPath) {
    create("LETTER.KVD");
    create("$TMP1.KVD");
    create("NOTES.TXT");
    create("BOOK.KVD");
    ui.menuChoices = {2};

    const std::string chosen = choose("*.KVD");

    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_EQ(ui.menus[0], (std::vector<std::string>{"BOOK", "LETTER"}));
    EXPECT_EQ(ui.initials[0], 1);
    EXPECT_EQ(chosen, directory() + ui.menus[0][1]);
    EXPECT_TRUE(ui.presented.empty());
}

// The directory gives capitals before small letters and accented letters after z; the
// menu gives the names as a reader looks for them, numbers by their value. (Names longer
// than DOS's keep their case.)
TEST_F(FileSelectionTest, OffersTheNamesInTheOrderOfAReader) {
    for (const char* name : {"noviny-dnes.kvd", "Žádost-o-byt.kvd", "DOPIS-CISLO-10.KVD", "čtení-knihy.kvd",
                             "dopis-cislo-2.kvd", "Chata-u-lesa.kvd", "cesta-domu.kvd", "BAREVNA-STRANA.KVD",
                             "dopis-cislo.kvd"}) {
        create(name);
    }
    ui.menuChoices = {3};
    const std::string chosen = choose("*.KVD");
    ASSERT_EQ(ui.menus.size(), 1u);
    std::vector<std::string> offered;
    for (const std::string& name : ui.menus[0]) offered.push_back(codepage::kamenickyToUtf8(name));
    EXPECT_EQ(offered, (std::vector<std::string>{"BAREVNA-STRANA", "cesta-domu", "čtení-knihy", "dopis-cislo",
                                                 "dopis-cislo-2", "DOPIS-CISLO-10", "Chata-u-lesa",
                                                 "noviny-dnes", "Žádost-o-byt"}));
    EXPECT_EQ(chosen, directory() + "čtení-knihy"_kam);

    // Names alike come by their extensions.
    ui.menus.clear();
    for (const char* name : {"DOPIS.PNG", "DOPIS.BMP", "dopis-stary.bmp"}) create(name);
    const char* const kinds[] = {"BMP", "PNG", nullptr};
    ui.menuChoices = {0};
    std::unique_ptr<char[]> none(kavin::chooseFileOfKinds(directory().c_str(), kinds));
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_EQ(ui.menus[0], (std::vector<std::string>{"DOPIS.BMP", "DOPIS.PNG", "dopis-stary.bmp"}));
}

TEST_F(FileSelectionTest, WithOnlyHistoryFilesTheUserIsToldThatThereIsNone) {
    create("$TMP1.KVD");
    create("$TMP2.KVD");
    // The files match the pattern, but names starting with $ do not count, so no menu is opened at
    // all.
    EXPECT_EQ(choose("*.KVD"), "(none)");
    EXPECT_TRUE(ui.menus.empty());
    EXPECT_EQ(ui.texts(), std::vector<std::string>{NoFileMessage});
}

TEST_F(FileSelectionTest, CancellingTheMenuChoosesNothing) {
    create("DOPIS.BMP");
    // A cancel is the user's own wish and brings no message, unlike a directory without fitting
    // files.
    ui.menuChoices = {0};
    EXPECT_EQ(choose("*.BMP"), "(none)");
    EXPECT_EQ(ui.menus.size(), 1u);
    EXPECT_TRUE(ui.presented.empty());
}

TEST_F(FileSelectionTest, OffersAtMostOneHundredNames) {
    for (int i = 0; i < 150; ++i) create("P" + std::to_string(i) + ".BMP");
    // The last name that can be offered: item 100 is index 99, and the other 50 files are dropped.
    ui.menuChoices = {100};
    const std::string chosen = choose("*.BMP");
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_EQ(ui.menus[0].size(), 100u);
    EXPECT_EQ(chosen, directory() + ui.menus[0][99]);
}

TEST_F(FileSelectionTest, ADirectoryTooLongForASearchPathIsRefusedWithItsOwnMessage) {
    // 75 characters of directory and 5 of pattern make 80, one more than a path holds.
    const std::string longDirectory = "C:\\" + std::string(71, 'A') + "\\";
    ASSERT_EQ(longDirectory.size(), 75u);
    // Called directly, because choose() always passes the temporary directory.
    std::unique_ptr<char[]> chosen(kavin::chooseFile(longDirectory.c_str(), "*.BMP"));
    EXPECT_EQ(chosen, nullptr);
    EXPECT_TRUE(ui.menus.empty());
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_NE(ui.texts()[0], NoFileMessage);
    // The message has to name the limit of 79 characters.
    EXPECT_NE(ui.texts()[0].find("79"), std::string::npos);
}

}  // namespace
