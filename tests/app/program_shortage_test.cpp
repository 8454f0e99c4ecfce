// The whole program short of memory on each of its main paths: every allocation of the
// path fails in turn, from the first until the path needs no more (the start counts to
// the end of the run, the other paths to the end of their keys). Each time the user must
// hear of the shortage in the program's words, the program must go on or end with one
// of its statuses, and nothing may be lost or held afterwards: all far memory back, no
// file open, no history or temporary file left, a kavin.cfg that loads with its
// templates. Leaks and memory faults show in the sanitizer build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/report.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "pc/machine.h"
#include "support/allocation_failure.h"
#include "support/program_fixture.h"
#include "support/temporary_directory.h"
#include "ui/key_input.h"

namespace {

using Keys = std::vector<std::uint16_t>;
namespace key = kavin::key;

constexpr std::uint16_t Space = 0x3920;
constexpr std::uint16_t LetterB = 0x3062;
constexpr std::uint16_t LetterN = 0x314E;
constexpr std::uint16_t LetterA = 0x1E61;

Keys join(std::initializer_list<Keys> pieces) {
    Keys joined;
    for (const Keys& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    return joined;
}

// Item `item` of the main menu.
Keys mainMenu(int item) {
    Keys keys = {Space};
    keys.insert(keys.end(), static_cast<std::size_t>(item - 1), key::Down);
    keys.push_back(key::Enter);
    return keys;
}

const Keys Scan = {key::Ins, key::Enter};
// The first page whose text the program tries to read finds no language data (see the
// fixture below) and says so; the key after it closes that message.
const Keys FirstScan = {key::Ins, key::Enter, key::Enter};
const Keys SaveAsB = {key::F2, LetterB, key::Enter};

struct ShortagePath {
    const char* name;
    Keys before;  // brings the program to where the path starts; nothing fails here
    Keys path;    // allocations fail from its first key on
    // to the end of the run (the start, and the history, whose files the end deletes), or
    // only until the key after the path
    bool toTheEnd = false;
};

// Names the case in the test's output instead of its bytes.
void PrintTo(const ShortagePath& path, std::ostream* out) { *out << path.name; }

const ShortagePath Paths[] = {
    {"start", {}, {}, true},
    // The first picture of the menu is A.BMP.
    {"bitmap", {}, join({mainMenu(7), {key::Enter}})},
    {"scan", {}, Scan},
    {"save", FirstScan, SaveAsB},
    // B.KVD is the first document of the menu.
    {"load", join({FirstScan, SaveAsB}), {key::F3, key::Enter}},
    // The second F5 finds the first document and says so; Enter closes that message.
    {"history", join({FirstScan, Scan}), {key::F5, key::F5, key::Enter, key::F6}, true},
    {"menus", {}, join({mainMenu(1), {key::Esc}, mainMenu(10), {key::Down, key::Enter, key::Enter}})},
    {"message", {}, {key::F1, key::Enter, key::Esc, LetterN}},
};

// A 1-bit picture of stripes, for the bitmap menu.
std::string stripes() {
    return test::bitmapFile(200, 120, [](int, int y) { return (y / 6) % 2 == 0; });
}

bool says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a run of the program gave: its status, what it said, what went to the console,
// and whether the armed allocation failed.
struct Outcome {
    int status = -1;
    std::string spoken;
    std::string console;
    bool failed = false;
};

// The keys of `path` with allocation `n` of its own part failing (none for 0), then the
// checks that hold after any run: nothing held, nothing left, kavin.cfg whole.
Outcome runFailing(const ShortagePath& path, std::size_t n) {
    // After the path, keys that dismiss what a shortage left on the screen and quit, so
    // that the program ends by its own way wherever the shortage took it.
    const Keys keys = join({path.before, path.path, {key::Esc, LetterA, key::Esc, LetterA, key::Esc, LetterA}});
    test::ProgramFixture program;
    program.directory.write("A.BMP", stripes());
    test::StripedPage page(100);
    program.feed = &page;
    // Armed at the start or at the key that begins the path; disarmed, unless the path
    // goes to the end, at the first key after it when nothing failed yet.
    const bool fromStart = path.before.empty() && path.path.empty();
    if (n != 0 && fromStart) program.beforeStart = [n] { pc::machine().farHeap.failAllocation(n); };
    std::size_t given = 0;
    program.beforeKey = [&](std::uint16_t) {
        const std::size_t index = given++;
        pc::FarHeap& heap = pc::machine().farHeap;
        if (n == 0 || fromStart) return;
        if (index == path.before.size()) heap.failAllocation(n);
        if (!path.toTheEnd && index == path.before.size() + path.path.size() && !heap.allocationFailed()) {
            heap.failAllocation(0);
        }
    };
    Outcome outcome;
    testing::internal::CaptureStderr();
    outcome.status = program.run(keys);
    outcome.console = testing::internal::GetCapturedStderr();
    outcome.spoken = program.spoken();
    pc::Machine& machine = *program.machine->machine;
    outcome.failed = machine.farHeap.allocationFailed();
    machine.farHeap.failAllocation(0);

    EXPECT_TRUE(outcome.status == kavin::ExitNormal || outcome.status == kavin::ExitGaveUp ||
                outcome.status == kavin::ExitNoSettings || outcome.status == kavin::ExitNoApplication)
        << outcome.status;
    EXPECT_EQ(machine.farHeap.blockCount(), 0u);
    EXPECT_EQ(machine.farHeap.freeBytes(), machine.farHeap.budget());
    EXPECT_TRUE(pc::dosImpl().files.empty());
    for (const auto& entry : std::filesystem::directory_iterator(program.directory.hostPath())) {
        EXPECT_NE(entry.path().filename().string().front(), '$') << entry.path();
    }
    kavin::Settings settings(program.directory.dosPath("kavin.cfg").c_str());
    EXPECT_TRUE(settings.valid) << program.settingsText();
    EXPECT_EQ(settings.templateCount, 1);
    settings.valid = false;  // only read, not written back
    return outcome;
}

// Reading the text of a page waits for no key and would spend most of each run on
// starting its engine: here it finds no language and gives up at once.
class ProgramShortage : public testing::TestWithParam<ShortagePath> {
protected:
    void SetUp() override {
        if (const char* before = std::getenv("TESSDATA_PREFIX")) previous_ = before;
        ::setenv("TESSDATA_PREFIX", noLanguages_.hostPath().c_str(), 1);
    }
    void TearDown() override {
        if (previous_) {
            ::setenv("TESSDATA_PREFIX", previous_->c_str(), 1);
        } else {
            ::unsetenv("TESSDATA_PREFIX");
        }
    }

private:
    test::TemporaryDirectory noLanguages_;
    std::optional<std::string> previous_;
};

TEST_P(ProgramShortage, IsReportedAndLosesNothing) {
    const ShortagePath& path = GetParam();
    const Outcome plain = runFailing(path, 0);
    ASSERT_EQ(plain.status, kavin::ExitNormal) << plain.console;
    const std::string shortage = codepage::kamenickyToUtf8(kavin::outOfMemoryText);
    const std::size_t needed = test::failEachAllocation([&](std::size_t n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        const Outcome outcome = runFailing(path, n);
        // The user is told of the shortage, or the program made up for it so well that
        // the run went as it goes with memory enough (a smaller block asked for instead).
        const bool unnoticed = outcome.status == plain.status && outcome.spoken == plain.spoken;
        EXPECT_TRUE(!outcome.failed || unnoticed || says(outcome.spoken, shortage) ||
                    says(outcome.console, shortage))
            << "said: " << outcome.spoken << "\nconsole: " << outcome.console;
        return outcome.failed;
    });
    EXPECT_GT(needed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, ProgramShortage, testing::ValuesIn(Paths),
                         [](const testing::TestParamInfo<ShortagePath>& each) { return each.param.name; });

}  // namespace
