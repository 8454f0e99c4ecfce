/*
 * Turns a parsed key script into input events, a little at each call of inputWanted(), which the
 * host makes when the program finds no input waiting. The loop there runs commands until one gives
 * input, a wait is running, a shot must hold back or a shot has failed. nextCommand_ and
 * charactersTyped_ keep the place in the script between calls, and the caller's clock alone
 * decides when a wait is over.
 */
#include "host/script_player.h"

#include <filesystem>
#include <system_error>

#include "host/png_writer.h"
#include "host/screen_image.h"

namespace host {

namespace {

void sendKey(std::uint16_t word, std::deque<pc::InputEvent>& events) {
    events.push_back(pc::InputEvent::keyPress(word));
}

}  // namespace

ScriptPlayer::ScriptPlayer(KeyScript script, ScreenAccess screen)
    : script_(std::move(script)), screen_(std::move(screen)) {}

bool ScriptPlayer::spent(double now) const {
    // A wait at the very end of the script still counts as unfinished until its time has passed.
    // After a failed shot with commands left this stays false, so status() has to be looked at
    // too.
    return nextCommand_ >= script_.commands.size() && now >= waitUntil_;
}

void ScriptPlayer::inputWanted(double now, std::deque<pc::InputEvent>& events) {
    // The count stops at 2 and starts there, so a shot before any key is taken at once. After a
    // key it is 0: the next look makes it 1 and a shot holds back, the one after makes it 2.
    if (looksSinceInput_ < LooksBeforeShot) ++looksSinceInput_;
    while (status_ && nextCommand_ < script_.commands.size()) {
        if (now < waitUntil_) return;
        const ScriptCommand& command = script_.commands[nextCommand_];
        // The first look for input after a key often comes before the program has drawn
        // its answer (a page that scrolled asks whether more movement is waiting before
        // it draws); a shot waits for the look after that, when the answer is on the screen.
        if (command.kind == ScriptCommand::Kind::Shot && looksSinceInput_ < LooksBeforeShot) return;
        if (command.kind == ScriptCommand::Kind::Type && charactersTyped_ > 0) {
            typeNextCharacter(command, events);
            looksSinceInput_ = 0;
            return;
        }
        // A modifier is held until the next command begins.
        sendShiftState(lockedShiftState_, events);
        if (startCommand(command, now, events) == CommandResult::GaveInput) {
            looksSinceInput_ = 0;
            return;
        }
    }
}

ScriptPlayer::CommandResult ScriptPlayer::startCommand(const ScriptCommand& command, double now,
                                                       std::deque<pc::InputEvent>& events) {
    switch (command.kind) {
        case ScriptCommand::Kind::Key:
            // The flip is stored and outlasts this key, while the command's modifiers are only
            // added for it.
            if (isInsertKeyWord(command.keyWord)) lockedShiftState_ ^= shift::Insert;
            sendShiftState(static_cast<std::uint8_t>(lockedShiftState_ | command.modifiers), events);
            sendKey(command.keyWord, events);
            ++nextCommand_;
            return CommandResult::GaveInput;
        case ScriptCommand::Kind::Type:
            typeNextCharacter(command, events);
            return CommandResult::GaveInput;
        case ScriptCommand::Kind::Mouse: {
            events.push_back(pc::InputEvent::motion(command.mouseDx, command.mouseDy));
            ++nextCommand_;
            return CommandResult::GaveInput;
        }
        case ScriptCommand::Kind::Wait:
            // Counted from the look that reaches the command: 2 seconds begun at 5.0 hold the
            // script until 7.0.
            waitUntil_ = now + command.seconds;
            ++nextCommand_;
            return CommandResult::NoInput;
        case ScriptCommand::Kind::Shot:
            takeShot(command);
            ++nextCommand_;
            return CommandResult::NoInput;
    }
    return CommandResult::NoInput;
}

void ScriptPlayer::typeNextCharacter(const ScriptCommand& command, std::deque<pc::InputEvent>& events) {
    sendKey(typedCharacterWord(static_cast<std::uint8_t>(command.text[charactersTyped_])), events);
    // For "ab" the first call leaves 1, which marks a text under way; the second reaches 2, resets
    // the count and moves on.
    if (++charactersTyped_ < command.text.size()) return;
    charactersTyped_ = 0;
    ++nextCommand_;
}

void ScriptPlayer::takeShot(const ScriptCommand& command) {
    ScreenImage image;
    if (screen_) screen_([&image](const pc::Frame& frame) { drawScreen(frame, image); });
    std::error_code ignored;
    const std::filesystem::path directory = std::filesystem::path(command.path).parent_path();
    if (!directory.empty()) std::filesystem::create_directories(directory, ignored);
    const Status written = writePng(command.path, image);
    if (written) return;
    // Nothing clears this, so the first failure ends the script.
    status_ = fail(script_.fileName + ":" + std::to_string(command.line) + ": " + written.error());
}

void ScriptPlayer::sendShiftState(std::uint8_t state, std::deque<pc::InputEvent>& events) {
    if (state == shiftState_) return;
    shiftState_ = state;
    events.push_back(pc::InputEvent::shiftChange(state));
}

}  // namespace host
