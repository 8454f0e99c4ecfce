// A host for unit tests: a virtual clock, a queue of input events, and a record of what
// the machine asked of it (tones, frames). Tests build a fresh machine on it, with fake
// peripherals beside it, so nothing leaks from one test into the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/host_interface.h"
#include "pc/machine.h"
#include "pc/peripherals.h"

namespace test {

class FakeHost : public pc::Host {
public:
    double now() override { return clock; }
    bool clockIsVirtual() const override { return true; }
    bool pollEvent(pc::InputEvent& event) override;
    void inputWanted() override;
    void idle(double deadline, pc::PollKind kind) override;
    double nextRetrace();
    void waitForRetrace() override;
    void present(const pc::Frame& frame) override;
    double nextPresentTime() override { return 0; }
    void tone(double hertz) override { tones.push_back(hertz); }
    bool shutdownRequested() override { return shutdown; }
    void wake() override { ++wakes; }

    // Queues a key press (a BIOS key word).
    void pressKey(std::uint16_t keyWord);
    void moveMouse(int dx, int dy);
    void setShiftState(std::uint8_t state);
    // Keys delivered one at a time, each when the program next asks for input.
    void scriptKeys(std::initializer_list<std::uint16_t> keys);
    // Renders the current screen through the machine.
    void capture(const std::function<void(const pc::Frame&)>& use) { withCurrentFrame(use); }

    double clock = 0;
    static constexpr double FramePeriod = 1.0 / 60.0;
    std::deque<pc::InputEvent> events;
    std::deque<std::uint16_t> scriptedKeys;
    std::vector<double> tones;
    int presents = 0;
    int retraces = 0;
    int idles = 0;
    std::atomic<int> wakes{0};
    // When the program asks for input and none is scripted, the test is over: ask the
    // program to end instead of waiting for ever.
    bool shutdownWhenInputSpent = true;
    // With a grace of some seconds, a glance at the keyboard (a peek for a key that may be
    // waiting) no longer ends the test: only a program that has waited idle at the keyboard
    // that long in all, with nothing scripted, is asked to end.
    double spentInputGrace = 0;
    double waitedWithoutInput = 0;
    // Scripted keys come only while the program waits with nothing else to do, like a user
    // who lets it finish speaking; a glance at the keyboard between two spoken pieces
    // finds none.
    bool scriptedKeysWhenIdle = false;
    // Called just before each scripted key is pressed: the moment to look at the screen
    // the user sees before pressing it.
    std::function<void()> beforeScriptedKey;
    // Called with every frame the machine presents: what the user saw, frame by frame.
    std::function<void(const pc::Frame&)> onPresent;
    // Called whenever the program asks for input with none waiting, before anything
    // scripted is pressed: the moment to look at each frame of a glide.
    std::function<void()> onInputWanted;
    bool shutdown = false;
};

// The back-ends of a test machine's devices: a voice behind MLUV that records what it is
// given, and the page of the scanner card.
struct FakePeripherals {
    // What the machine's devices are connected to: these fakes.
    pc::Peripherals devices();

    bool speechAvailable = false;
    std::string speech;  // every byte written to MLUV
    std::vector<std::string> speechWrites;  // the same bytes, one entry a write, empty ones too
    // The most that the device accepts of one write; less makes it take part of a text.
    std::size_t speechWriteLimit = SIZE_MAX;
    // The voice behind MLUV is still speaking.
    bool speechSpeaking = false;
    // The voice tells which word it says: the one beginning at this byte of `speech`.
    bool speechTellsWords = false;
    std::optional<std::size_t> speechWordAt;
    // Where a key last cut the voice off: the byte of `speech` it was at.
    std::optional<std::size_t> speechCutAt;
    // The voice's rate and voice can be changed; each change, with the length of
    // `speech` when it came, so that a test sees which text it holds for.
    bool speechVoiceChanges = true;
    std::vector<std::pair<std::size_t, int>> speechRates;
    std::vector<std::pair<std::size_t, std::string>> speechVoiceChoices;
    // The voices that the device lists and takes.
    std::vector<std::string> speechVoices = {"Czech", "Czech+f1"};
    // The keys the machine took from the host, as a voice hears of them.
    int keysHeard = 0;
    pc::ScannerFeed* feed = nullptr;
    pc::CameraFeed* camera = nullptr;
};

// A fresh machine on a fake host and fake peripherals, installed as the running machine
// for the test's life. With a feed the machine has a scanner card that reads it, with a
// camera a camera card; the cards are fitted when the machine is built, so the feed and
// the camera must outlive the machine.
struct TestMachine {
    explicit TestMachine(pc::MachineOptions options = {}, pc::ScannerFeed* feed = nullptr,
                         pc::CameraFeed* camera = nullptr);
    explicit TestMachine(pc::ScannerFeed* feed) : TestMachine(pc::MachineOptions{}, feed) {}
    FakeHost host;
    FakePeripherals peripherals;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<pc::MachineScope> scope;
};

}  // namespace test
