// The names of the program's temporary files, and which of them a run takes for leftovers
// of a killed one when it claims their directory.
#include "app/temporary_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "pc/machine.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/temporary_directory.h"

namespace {

TEST(TemporaryFiles, EachNameTellsTheNumberOfTheRunItBelongsTo) {
    struct Case {
        const char* name;
        unsigned owner;
    };
    const Case cases[] = {
        {"$TMP1.KVD", 1},  {"$TMP65535.KVD", 1}, {"$2TMP1.KVD", 2},    {"$12tmp3.kvd", 12},
        {"$KVD1.TMP", 1},  {"$kvd37.tmp", 37},   {"$kavin.cfg", 1},    {"$4KAVIN.CFG", 4},
        {"$TMP.KVD", 0},   {"$TMP1.PNG", 0},     {"$TMP1.KVD.OLD", 0}, {"TMP1.KVD", 0},
        {"$KVD.TMP", 0},   {"$3KVD1.TMP", 0},    {"$KVDX.TMP", 0},     {"$4kavin.cfg.bak", 0},
        {"$other.cfg", 0}, {"$", 0},             {"", 0},              {"DOPIS.KVD", 0},
    };
    for (const Case& each : cases) EXPECT_EQ(kavin::temporaryOwner(each.name), each.owner) << each.name;
    EXPECT_EQ(kavin::historyPrefix(0), "$TMP");
    EXPECT_EQ(kavin::historyPrefix(1), "$TMP");
    EXPECT_EQ(kavin::historyPrefix(2), "$2TMP");
}

// Another program (a second machine here) holds number 1 in the directory: the run gets
// number 2, and of the program's own names it removes those of its own number and of
// numbers that nobody holds, and nothing else.
TEST(TemporaryFiles, ClaimingADirectoryRemovesTheLeftoversOfNumbersNobodyHolds) {
    test::TestMachine machine;
    test::AppGlobalsGuard globals;
    test::TemporaryDirectory directory;
    const std::set<std::string> others = {"$1kavin.cfg", "$KVD1.TMP", "$TMP1.KVD", "$TMP3.KVD", "$kavin.cfg"};
    const std::set<std::string> notOurs = {"$1kavin.cfg.bak", "$KVDx.TMP", "$TMP.KVD", "$TMP1.PNG", "DOPIS.KVD"};
    const std::set<std::string> leftovers = {"$12KAVIN.CFG", "$2TMP1.KVD", "$3TMP7.KVD", "$KVD2.TMP", "$KVD5.TMP"};
    for (const auto* names : {&others, &notOurs, &leftovers}) {
        for (const std::string& name : *names) directory.write(name, "x");
    }
    test::TestMachine other;
    unsigned otherNumber = 0;
    ASSERT_GE(pc::dosClaimDirectory(directory.dosPath().c_str(), otherNumber), 0);
    ASSERT_EQ(otherNumber, 1u);

    const pc::MachineScope back(*machine.machine);
    kavin::TemporaryFiles files;
    EXPECT_EQ(files.numberIn(directory.dosPath() + "\\"), 2u);
    std::set<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(directory.hostPath())) {
        kept.insert(entry.path().filename().string());
    }
    std::set<std::string> expected = others;
    expected.insert(notOurs.begin(), notOurs.end());
    EXPECT_EQ(kept, expected);
}

}  // namespace
