// The history of scans, walked with the program's own keys: which history files exist
// before every key, which document is on display, and that nothing is left at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "codepage/kamenicky.h"
#include "support/program_fixture.h"
#include "ui/key_input.h"

namespace {

using kavin::AppGlobals;
namespace key = kavin::key;

constexpr std::uint16_t StopScan = key::Enter;
constexpr std::uint16_t Acknowledge = key::Enter;

// A page whose rows all hold the byte `mark`, which the test sets before each scan, so
// that every document tells which scan it came from.
class MarkedPage : public pc::ScannerFeed {
public:
    int dotsPerCm() const override { return 78; }
    double linesPerSecond() const override { return 2000; }
    bool nextRow(std::uint8_t* row, std::size_t bytes) override {
        if (given_ == 200) return false;
        for (std::size_t i = 0; i < bytes; ++i) row[i] = mark;
        ++given_;
        return true;
    }
    void rewind() override { given_ = 0; }
    std::uint8_t mark = 0;

private:
    int given_ = 0;
};

// Before one key: the history files in a directory, the number of the document on
// display and which scan it came from (0 for any other document).
struct Moment {
    std::set<std::string> files;
    int number = 0;
    int scan = 0;
    bool operator==(const Moment&) const = default;
};

void PrintTo(const Moment& moment, std::ostream* out) {
    *out << "{files:";
    for (const std::string& name : moment.files) *out << " " << name;
    *out << "; number " << moment.number << "; scan " << moment.scan << "}";
}

std::set<std::string> historyFiles(const test::TemporaryDirectory& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.hostPath())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("$")) names.insert(name);
    }
    return names;
}

Moment now(const test::TemporaryDirectory& directory) {
    Moment moment;
    moment.files = historyFiles(directory);
    const kavin::Application* application = AppGlobals.application;
    if (application == nullptr) return moment;
    moment.number = application->currentNumber;
    const kavin::PageView* page = application->document.get();
    const bool startupPicture = page != nullptr && page->width8 == 20 && page->height == 64;
    if (page != nullptr && !startupPicture) moment.scan = page->pixels[0];
    return moment;
}

class HistoryTest : public ::testing::Test {
protected:
    HistoryTest() {
        program.feed = &page;
        program.beforeKey = [this](std::uint16_t next) {
            moments.push_back(now(program.directory));
            if (next == key::Ins) ++page.mark;
        };
    }
    MarkedPage page;
    test::ProgramFixture program;
    std::vector<Moment> moments;
};

const std::set<std::string> None;
const std::set<std::string> One = {"$TMP1.KVD"};
const std::set<std::string> Two = {"$TMP1.KVD", "$TMP2.KVD"};
const std::set<std::string> Three = {"$TMP1.KVD", "$TMP2.KVD", "$TMP3.KVD"};

TEST_F(HistoryTest, RightAfterStartBothWaysReportTheEndAndWriteNothing) {
    EXPECT_EQ(program.run({key::F5, Acknowledge, key::F6, Acknowledge}), 0);
    const std::string spoken = program.spoken();
    const std::size_t first = spoken.find("CHYBA : Toto je první dokument!");
    ASSERT_NE(first, std::string::npos) << spoken;
    EXPECT_NE(spoken.find("CHYBA : Toto je poslední dokument!", first), std::string::npos) << spoken;
    for (const Moment& moment : moments) EXPECT_EQ(moment.files, None);
}

TEST_F(HistoryTest, ThreeScansWalkedBackAndForth) {
    EXPECT_EQ(program.run({key::Ins, StopScan, key::Ins, StopScan, key::Ins, StopScan,  // three scans
                           key::F5, key::F5, key::F5, Acknowledge, key::F6, key::Esc}),
              0);
    // Each moment is taken before the key beside it.
    const std::vector<Moment> expected = {
        {None, 0, 0},   // Ins
        {None, 0, 0},   // the end of the first scan
        {None, 1, 1},   // Ins: the first document is written as the second scan begins
        {One, 1, 0},    // the end of the second scan
        {One, 2, 2},    // Ins
        {Two, 2, 0},    // the end of the third scan
        {Two, 3, 3},    // F5 writes the third document, then shows the second
        {Three, 2, 2},  // F5 shows the first, writing nothing
        {Three, 1, 1},  // F5 finds nothing before the first
        {Three, 1, 1},  // the key for that message
        {Three, 1, 1},  // F6 shows the second again
        {Three, 2, 2},  // Esc
    };
    EXPECT_EQ(moments, expected);
    EXPECT_NE(program.spoken().find("Toto je první dokument!"), std::string::npos);
    // The end takes every history file with it.
    EXPECT_EQ(historyFiles(program.directory), None);
}

TEST_F(HistoryTest, AfterOneScanGoingBackWritesItAndKeepsItOnDisplay) {
    EXPECT_EQ(program.run({key::Ins, StopScan, key::F5, Acknowledge, key::Esc}), 0);
    ASSERT_EQ(moments.size(), 5u);
    EXPECT_EQ(moments[4], (Moment{One, 1, 1}));
    EXPECT_NE(program.spoken().find("Toto je první dokument!"), std::string::npos);
}

TEST_F(HistoryTest, ADocumentLoadedFromAFileIsLeftWithoutBeingWritten) {
    // The start-up picture is saved as ULOZ; after two scans ULOZ is loaded over the second.
    EXPECT_EQ(program.run({key::F2, 0x1655 /* U */, 0x264C /* L */, 0x184F /* O */, 0x2C5A /* Z */,
                           key::Enter, key::Ins, StopScan, key::Ins, StopScan, key::F3, key::Enter,
                           key::F5, key::F6, key::Esc}),
              0);
    ASSERT_EQ(moments.size(), 15u);
    EXPECT_EQ(moments[12], (Moment{Two, 2, 0}));  // ULOZ on display, file 2 written on the way
    EXPECT_EQ(moments[13], (Moment{Two, 1, 1}));  // F5 went from 2 to 1
    EXPECT_EQ(moments[14], (Moment{Two, 2, 2}));  // F6 brought the second scan back
    EXPECT_TRUE(program.directory.exists("ULOZ.KVD"));
}

TEST_F(HistoryTest, HistoryFilesGoToTheTemporaryDirectoryOnly) {
    test::TemporaryDirectory temporary;
    std::string settings = test::SpeakingSettings;
    settings.insert(settings.find("manuál"), "dočasný=" + temporary.dosPath() + "\n");
    program.writeSettings(settings);
    program.beforeKey = [&](std::uint16_t) {
        moments.push_back({historyFiles(temporary), 0, 0});
        EXPECT_EQ(historyFiles(program.directory), None);
    };
    EXPECT_EQ(program.run({key::Ins, StopScan, key::Ins, StopScan, key::Esc}), 0);
    ASSERT_EQ(moments.size(), 5u);
    EXPECT_EQ(moments[3].files, One);
    EXPECT_EQ(historyFiles(temporary), None);
}

TEST_F(HistoryTest, ANumberWhoseDocumentWasLostIsNotFilledWithAnother) {
    // The first document cannot be written: a directory stands in the way of its file
    // until the user goes back over the start-up picture.
    std::filesystem::create_directory(program.directory.hostPath("$TMP1.KVD"));
    program.beforeKey = [&](std::uint16_t next) {
        if (next == key::F5) std::filesystem::remove(program.directory.hostPath("$TMP1.KVD"));
        moments.push_back(now(program.directory));
    };
    // Scan; F3 reports the failed write and its menu finds no document file (Esc); F5
    // over the start-up picture.
    EXPECT_EQ(program.run({key::Ins, StopScan, key::F3, Acknowledge, key::Esc, key::F5, Acknowledge}), 0);
    const std::string spoken = program.spoken();
    EXPECT_NE(spoken.find("Chyba při otevírání souboru " + program.directory.dosPath("$TMP1.KVD")),
              std::string::npos)
        << spoken;
    EXPECT_NE(spoken.find("Toto je první dokument!"), std::string::npos) << spoken;
    ASSERT_EQ(moments.size(), 7u);
    EXPECT_EQ(moments[6].files, None);
}

// The second document cannot be written (the disk is full) when the user goes back, and a
// file of another run lies under its name: stepping to it says that it is lost, shows no
// page of another run, and steps on past it; the other run's file is left where it lies.
TEST_F(HistoryTest, ADocumentWhoseFileCouldNotBeWrittenIsToldLost) {
    int given = 0;
    program.beforeKey = [&](std::uint16_t next) {
        moments.push_back(now(program.directory));
        if (next == key::Ins) ++page.mark;
        ++given;
        if (given == 5) {
            program.machine->machine->dos.setDiskSpace(0);
            program.directory.write("$TMP2.KVD", program.directory.read("$TMP1.KVD"));
        }
        if (given == 7) program.machine->machine->dos.setDiskSpace(-1);
    };
    EXPECT_EQ(program.run({key::Ins, StopScan, key::Ins, StopScan, key::F5, Acknowledge, key::F6, Acknowledge,
                           key::F5, key::Esc}),
              0);
    ASSERT_EQ(moments.size(), 10u);
    EXPECT_EQ(moments[6], (Moment{Two, 1, 1}));   // F5 showed the first after the failed write
    EXPECT_EQ(moments[8], (Moment{Two, 2, 0}));   // F6 found the second lost
    EXPECT_EQ(moments[9], (Moment{Two, 1, 1}));   // and F5 went on to the first
    const std::string spoken = program.spoken();
    EXPECT_NE(spoken.find("Chyba při psaní do souboru"), std::string::npos) << spoken;
    EXPECT_NE(spoken.find("Dokument 2 se nepodařilo uložit do historie, je ztracen."), std::string::npos) << spoken;
    EXPECT_EQ(historyFiles(program.directory), (std::set<std::string>{"$TMP2.KVD"}));
}

}  // namespace
