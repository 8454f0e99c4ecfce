// The whole program on a fake host, in a program directory of its own: the test writes
// kavin.cfg from a few lines, the directory gets a blank screen font and a small start-up
// picture, and programMain runs on a fresh machine with the test's keys. What the program
// says goes to the host's speech device when the output speaks, and the test may look at
// the directory and the screen before every key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/temporary_directory.h"

namespace test {

// kavin.cfg for tests: the screen with speech, no first-run manual, and one template of
// a small page that a short scan fills.
extern const char* const SpeakingSettings;

// A 1-bit Windows bitmap of width x height pixels whose pixel (x, y) is set when
// `print(x, y)` says so.
std::string bitmapFile(int width, int height, const std::function<bool(int x, int y)>& print);

class ProgramFixture {
public:
    // Writes kavin.cfg (UTF-8 here, Kamenický with CR LF in the file), font.def and logo.bmp.
    explicit ProgramFixture(const std::string& settings = SpeakingSettings);
    ProgramFixture(const ProgramFixture&) = delete;
    ProgramFixture& operator=(const ProgramFixture&) = delete;

    // Runs the program with these keys on a new machine. A run that the host ends when
    // the keys are spent counts as a confirmed quit: 0.
    int run(const std::vector<std::uint16_t>& keys,
            const std::vector<std::string>& arguments = {"KAVIN"});

    // What the run said through the speech device, in UTF-8.
    std::string spoken() const;
    // kavin.cfg as it is now, in UTF-8.
    std::string settingsText() const;
    void writeSettings(const std::string& utf8);

    TemporaryDirectory directory;
    // Set before run(): the machine's options, a scanner page, whether a synthesizer is
    // installed, and what to do before each key reaches the program and before it starts.
    pc::MachineOptions options;
    pc::ScannerFeed* feed = nullptr;
    pc::CameraFeed* camera = nullptr;
    bool speechDevice = true;
    std::function<void(std::uint16_t nextKey)> beforeKey;
    // Called on the new machine just before the program starts.
    std::function<void()> beforeStart;
    // The machine of the last run, kept for a look at it afterwards, and its current DOS
    // directory when the program was started.
    std::unique_ptr<TestMachine> machine;
    std::string startDirectory;

private:
    AppGlobalsGuard guard_;
};

// A scanner page of `rows` rows of print and paper stripes, for scans in program tests.
class StripedPage : public pc::ScannerFeed {
public:
    explicit StripedPage(int rows) : rows_(rows) {}
    int dotsPerCm() const override { return 78; }
    double linesPerSecond() const override { return 2000; }
    bool nextRow(std::uint8_t* row, std::size_t bytes) override;
    void rewind() override { given_ = 0; }

private:
    int rows_;
    int given_ = 0;
};

}  // namespace test
