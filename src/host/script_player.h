// Plays a key script into a host's input: each command runs when the program next asks
// for input with none waiting, and a shot only at the second such request after a key, so
// that it shows what the program drew in answer to everything before it. A `type` gives one character at each request, as a typist does;
// a modifier is held until the next command begins; a wait holds the script back until
// the host's clock has passed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "pc/host_interface.h"
#include "host/key_script.h"
#include "host/result.h"

namespace host {

class ScriptPlayer {
public:
    // Gives the current screen to its argument, rendered now.
    using ScreenAccess = std::function<void(const std::function<void(const pc::Frame&)>&)>;

    ScriptPlayer(KeyScript script, ScreenAccess screen);
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // The program asks for input and none is waiting: runs commands until one has given
    // input (appended to `events`) or the script waits.
    void inputWanted(double now, std::deque<pc::InputEvent>& events);

    // No command is left and no wait is running.
    bool spent(double now) const;
    // The end of the wait that holds the script back, or 0.
    double waitingUntil(double now) const { return now < waitUntil_ ? waitUntil_ : 0; }

    // Fails once a shot could not be written: "FILE:LINE: what went wrong".
    const Status& status() const { return status_; }

private:
    enum class CommandResult { GaveInput, NoInput };
    CommandResult startCommand(const ScriptCommand& command, double now,
                               std::deque<pc::InputEvent>& events);
    void typeNextCharacter(const ScriptCommand& command, std::deque<pc::InputEvent>& events);
    void takeShot(const ScriptCommand& command);
    void sendShiftState(std::uint8_t state, std::deque<pc::InputEvent>& events);

    KeyScript script_;
    ScreenAccess screen_;
    std::size_t nextCommand_ = 0;
    std::size_t charactersTyped_ = 0;  // of the `type` command at nextCommand_
    double waitUntil_ = 0;
    std::uint8_t lockedShiftState_ = 0;  // the Insert bit, which Ins flips
    std::uint8_t shiftState_ = 0;        // what the BIOS was last told
    Status status_;
    // Looks for input since the script last gave some, up to the number a shot waits for.
    static constexpr int LooksBeforeShot = 2;
    int looksSinceInput_ = LooksBeforeShot;
};

}  // namespace host
