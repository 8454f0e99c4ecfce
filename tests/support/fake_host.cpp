/*
 * Plays the host to a machine under test on a virtual clock, which idle() and waitForRetrace()
 * move forward without real waiting. Input comes from a queue of events; inputWanted() or idle()
 * feeds it one scripted key at a time and can ask for shutdown once the script is spent. Speech
 * goes into a record in FakePeripherals, and TestMachine joins host, peripherals and machine.
 */
#include "support/fake_host.h"

#include <algorithm>
#include <cmath>

namespace test {

namespace {
// Devices opened from the same peripherals write to one record, while offsets count from the
// device's own first byte, so writes_ keeps the mapping between the two. The record must outlive
// the device.
class FakeSpeech : public pc::SpeechDevice {
public:
    explicit FakeSpeech(FakePeripherals& record) : record_(record) {}
    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        const std::size_t accepted = std::min(count, record_.speechWriteLimit);
        const std::string bytes(reinterpret_cast<const char*>(data), accepted);
        // Noted before given_ and the record grow, so both numbers are where this write starts.
        writes_.push_back({record_.speech.size(), given_, accepted});
        given_ += accepted;
        record_.speech += bytes;
        record_.speechWrites.push_back(bytes);
        return accepted;
    }
    bool speaking() const override { return record_.speechSpeaking; }
    bool tellsWords() const override { return record_.speechTellsWords; }
    bool spokenWord(std::uint64_t& offset) const override {
        if (!record_.speechTellsWords || !record_.speechWordAt) return false;
        return onDevice(*record_.speechWordAt, offset);
    }
    bool cutWord(std::uint64_t& offset) const override {
        if (!record_.speechTellsWords || !record_.speechCutAt) return false;
        return onDevice(*record_.speechCutAt, offset);
    }
    pc::VoiceChange setRate(int percent) override {
        if (!record_.speechVoiceChanges) return pc::VoiceChange::NoVoice;
        // The length of the record marks the place of the change: bytes written later stand at or
        // after it.
        record_.speechRates.emplace_back(record_.speech.size(), percent);
        return pc::VoiceChange::Done;
    }
    pc::VoiceChange setVoice(const std::string& name) override {
        if (!record_.speechVoiceChanges) return pc::VoiceChange::NoVoice;
        const auto& known = record_.speechVoices;
        if (!name.empty() && std::find(known.begin(), known.end(), name) == known.end()) {
            return pc::VoiceChange::Refused;
        }
        record_.speechVoiceChoices.emplace_back(record_.speech.size(), name);
        return pc::VoiceChange::Done;
    }
    std::vector<std::string> voices() const override {
        return record_.speechVoiceChanges ? record_.speechVoices : std::vector<std::string>{};
    }

private:
    // The offset among this device's bytes of a byte of the record.
    bool onDevice(std::size_t at, std::uint64_t& offset) const {
        for (const Write& write : writes_) {
            // If 10 bytes of another device precede a write of 5, byte 12 of the record is offset
            // 2 here, and byte 3 belongs to no write of this device.
            if (at >= write.inSpeech && at < write.inSpeech + write.length) {
                offset = write.onDevice + (at - write.inSpeech);
                return true;
            }
        }
        return false;
    }

    // Where a write went in the host's record of speech and in this device's bytes.
    struct Write {
        std::size_t inSpeech;
        std::size_t onDevice;
        std::size_t length;
    };
    FakePeripherals& record_;
    std::vector<Write> writes_;
    std::size_t given_ = 0;
};
}  // namespace

bool FakeHost::pollEvent(pc::InputEvent& event) {
    if (events.empty()) return false;
    event = events.front();
    events.pop_front();
    return true;
}

void FakeHost::inputWanted() {
    if (onInputWanted) onInputWanted();
    if (!events.empty()) return;
    if (!scriptedKeys.empty()) {
        // idle() hands out the keys in this mode; returning also keeps shutdown from coming while
        // some are left.
        if (scriptedKeysWhenIdle) return;
        if (beforeScriptedKey) beforeScriptedKey();
        pressKey(scriptedKeys.front());
        scriptedKeys.pop_front();
        return;
    }
    // With a grace above zero, idle() decides on the shutdown instead.
    if (shutdownWhenInputSpent && spentInputGrace <= 0) shutdown = true;
}

void FakeHost::idle(double deadline, pc::PollKind kind) {
    ++idles;
    if (scriptedKeysWhenIdle && kind == pc::PollKind::Keyboard && events.empty() &&
        !scriptedKeys.empty()) {
        if (beforeScriptedKey) beforeScriptedKey();
        pressKey(scriptedKeys.front());
        scriptedKeys.pop_front();
    }
    const double next = std::min(deadline, nextRetrace());
    const double before = clock;
    // A deadline already reached must still move the clock, or a polling loop would stand still:
    // at 2.5 periods, a deadline of 2.7 gives 2.7, and one of 2 gives 3.
    clock = next > clock ? next : nextRetrace();
    if (shutdownWhenInputSpent && spentInputGrace > 0 && kind == pc::PollKind::Keyboard &&
        events.empty() && scriptedKeys.empty()) {
        // Virtual time counts only over keyboard polls with nothing queued or scripted; pressKey()
        // starts the count again.
        waitedWithoutInput += clock - before;
        if (waitedWithoutInput >= spentInputGrace) shutdown = true;
    }
}

// The result lies after the clock even on a boundary: at exactly 3 periods it gives 4.
double FakeHost::nextRetrace() {
    // The small allowance keeps a clock that sits on a frame boundary from finding the
    // same boundary again through the rounding of the division.
    return (std::floor(clock / FramePeriod + 1e-9) + 1) * FramePeriod;
}

void FakeHost::waitForRetrace() {
    ++retraces;
    clock = nextRetrace();
}

void FakeHost::present(const pc::Frame& frame) {
    ++presents;
    if (onPresent) onPresent(frame);
}

pc::Peripherals FakePeripherals::devices() {
    pc::Peripherals devices;
    // The lambdas keep a pointer to this object, so it must stay in place as long as they are
    // used; speechAvailable is looked at on each opening.
    devices.openSpeechDevice = [this]() -> std::unique_ptr<pc::SpeechDevice> {
        if (!speechAvailable) return nullptr;
        return std::make_unique<FakeSpeech>(*this);
    };
    devices.keyPressed = [this] { ++keysHeard; };
    devices.scannerFeed = feed;
    devices.cameraFeed = camera;
    return devices;
}

void FakeHost::pressKey(std::uint16_t keyWord) {
    waitedWithoutInput = 0;
    events.push_back(pc::InputEvent::keyPress(keyWord));
}

void FakeHost::moveMouse(int dx, int dy) { events.push_back(pc::InputEvent::motion(dx, dy)); }

void FakeHost::setShiftState(std::uint8_t state) {
    events.push_back(pc::InputEvent::shiftChange(state));
}

void FakeHost::scriptKeys(std::initializer_list<std::uint16_t> keys) {
    for (const std::uint16_t key : keys) scriptedKeys.push_back(key);
}

TestMachine::TestMachine(pc::MachineOptions options, pc::ScannerFeed* feed, pc::CameraFeed* camera) {
    // Both pointers are set before devices() runs, because it copies them.
    peripherals.feed = feed;
    peripherals.camera = camera;
    machine = std::make_unique<pc::Machine>(host, std::move(options), peripherals.devices());
    scope = std::make_unique<pc::MachineScope>(*machine);
}

}  // namespace test
