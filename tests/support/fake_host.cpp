#include "support/fake_host.h"

#include <cmath>

namespace test {

namespace {
class FakeSpeech : public pc::SpeechDevice {
public:
    explicit FakeSpeech(std::string& sink) : sink_(sink) {}
    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        sink_.append(reinterpret_cast<const char*>(data), count);
        return count;
    }

private:
    std::string& sink_;
};
}  // namespace

bool FakeHost::pollEvent(pc::InputEvent& event) {
    if (events.empty()) return false;
    event = events.front();
    events.pop_front();
    return true;
}

void FakeHost::inputWanted() {
    if (!events.empty()) return;
    if (!scriptedKeys.empty()) {
        pressKey(scriptedKeys.front());
        scriptedKeys.pop_front();
        return;
    }
    if (shutdownWhenInputSpent) shutdown = true;
}

void FakeHost::idle(double deadline, pc::PollKind) {
    ++idles;
    const double next = std::min(deadline, nextRetrace());
    clock = next > clock ? next : nextRetrace();
}

double FakeHost::nextRetrace() {
    // The small allowance keeps a clock that sits on a frame boundary from finding the
    // same boundary again through the rounding of the division.
    return (std::floor(clock / FramePeriod + 1e-9) + 1) * FramePeriod;
}

void FakeHost::waitForRetrace() {
    ++retraces;
    clock = nextRetrace();
}

void FakeHost::present(const pc::Frame&) { ++presents; }

std::unique_ptr<pc::SpeechDevice> FakeHost::openSpeechDevice() {
    if (!speechAvailable) return nullptr;
    return std::make_unique<FakeSpeech>(speech);
}

void FakeHost::pressKey(std::uint16_t keyWord) { events.push_back(pc::InputEvent::keyPress(keyWord)); }

void FakeHost::moveMouse(int dx, int dy) { events.push_back(pc::InputEvent::motion(dx, dy)); }

void FakeHost::setShiftState(std::uint8_t state) {
    events.push_back(pc::InputEvent::shiftChange(state));
}

void FakeHost::scriptKeys(std::initializer_list<std::uint16_t> keys) {
    for (const std::uint16_t key : keys) scriptedKeys.push_back(key);
}

TestMachine::TestMachine(pc::MachineOptions options, pc::ScannerFeed* feed) {
    host.feed = feed;
    machine = std::make_unique<pc::Machine>(host, std::move(options));
    scope = std::make_unique<pc::MachineScope>(*machine);
}

}  // namespace test
