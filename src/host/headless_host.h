// The headless runner: a host without a window, for tests and automation.
//
// Its clock is virtual. It advances only while the program waits: by one frame of 1/60 s
// (or to the waiting program's deadline when that is sooner) each time the program is
// idle, to the next frame at each wait for the vertical retrace, and through the key
// script's wait. A scripted run is therefore fast and gives the same result every time.
//
// When the key script is spent and the program asks for input and then waits, the run
// ends as if the user had confirmed quitting; nobody asked for silence, so what the
// devices were last given is still worth finishing (the process entry sees to that).
// Without a script the run ends at the program's first wait for input. A shot that cannot
// be written ends the run early, so that a run without its pictures does not pass for a
// good one.
#pragma once

#include <deque>
#include <string>

#include "pc/host_interface.h"
#include "host/key_script.h"
#include "host/script_player.h"

namespace host {

class HeadlessHost : public pc::Host {
public:
    explicit HeadlessHost(KeyScript script);
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    static constexpr double FramePeriod = 1.0 / 60.0;

    double now() override { return clock_; }
    bool clockIsVirtual() const override { return true; }
    bool pollEvent(pc::InputEvent& event) override;
    void inputWanted() override;
    void idle(double deadline, pc::PollKind kind) override;
    double nextRetrace();
    void waitForRetrace() override;
    // Nothing is shown; a shot renders the screen when it is taken.
    void present(const pc::Frame&) override {}
    double nextPresentTime() override;
    void tone(double) override {}
    bool shutdownRequested() override;

    // Fails once the script went wrong (a shot that could not be written).
    const Status& scriptStatus() const { return player_.status(); }
    // The run ended because the script was spent, not because anyone asked it to end.
    bool endedWithTheScript() const { return shutdown_; }

private:
    ScriptPlayer player_;
    double clock_ = 0;
    std::deque<pc::InputEvent> events_;
    bool inputAskedSinceIdle_ = false;
    bool shutdown_ = false;
};

}  // namespace host
