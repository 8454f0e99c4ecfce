// The SDL window: the host for people.
//
// The emulated screen is scaled by whole pixels and centred in the window; F11 or
// Alt+Enter toggles full screen (the program uses neither, and they never reach it). The
// keyboard gives BIOS key words, the mouse gives relative motion in mickeys while the
// window has focus, and the speaker's tones play on the sound card. The screen is
// presented with vsync at most once per display refresh; waiting for input sleeps in the
// window system until an event or the deadline, so a waiting program costs no CPU. A
// broken connection to the window system ends the program as closing the window does.
#pragma once

#include <memory>
#include <string>

#include "pc/host_interface.h"
#include "host/key_script.h"
#include "host/result.h"
#include "host/sound_output.h"

namespace host {

enum class WindowStart { Windowed, Fullscreen };

struct WindowSettings {
    WindowStart start = WindowStart::Windowed;
    int scale = 0;  // window pixels per VGA pixel; 0: the largest that fits the screen
};

class WindowHost : public pc::Host {
public:
    // Opens the window; fails with a message when there is no display. A key
    // script, when given, is played in real time beside the user's own input. The
    // speaker's tones play on `sound` when there is one.
    static Result<std::unique_ptr<WindowHost>> open(const WindowSettings& settings,
                                                    KeyScript script, SoundOutput* sound);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    double now() override;
    bool pollEvent(pc::InputEvent& event) override;
    void inputWanted() override;
    void idle(double deadline, pc::PollKind kind) override;
    void wake() override;
    double nextRetrace();
    void waitForRetrace() override;
    void present(const pc::Frame& frame) override;
    double nextPresentTime() override;
    void tone(double hertz) override;
    bool shutdownRequested() override;

    // Fails once the key script went wrong (a shot that could not be written).
    Status scriptStatus() const;
    // What the user should know about how the window was opened (a scale that did not
    // fit the screen), or empty.
    const std::string& notes() const { return notes_; }

    struct Window;

private:
    explicit WindowHost(SoundOutput* sound);
    // Takes the window system's waiting events into the input queue.
    void pumpWindowEvents();
    // Shows the picture again after the window changed or the renderer lost it.
    void repaintIfNeeded();

    std::unique_ptr<Window> window_;
    SoundOutput* sound_;
    std::string notes_;
};

// The window pixels per VGA pixel for a window of the whole picture on a screen whose usable
// area is `usableWidth` x `usableHeight`, with room for a title bar: `requested`, or less
// when that does not fit (0 asks for the largest that fits); never below 1.
int scaleThatFits(int requested, int usableWidth, int usableHeight);

}  // namespace host
