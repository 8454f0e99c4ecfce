// The SDL window: the host for people.
//
// The emulated screen is scaled by whole pixels and centred in the window, or shrunk to
// fit smoothly when even one window pixel per screen pixel is too many; when the program
// changes to a screen of another size, the window takes the size that shows it best. F11 or
// Alt+Enter toggles full screen (the program uses neither, and they never reach it). The
// keyboard gives BIOS key words, the mouse gives relative motion in mickeys while the
// window has focus, and the speaker's tones play on the sound card. A broken connection
// to the window system ends the program as closing the window does.
//
// The window lives on a thread of its own, which makes it, handles its events and shows
// the frames that the program's thread hands it, so that neither a slow presentation nor
// a wait for vsync ever holds the program. The retraces that the program waits for keep a
// fixed schedule at the display's rate (refresh_schedule.h), and at most one frame a
// refresh is handed over. Waiting for input sleeps until an event or the deadline on both
// threads, so a waiting program costs no CPU.
#pragma once

#include <memory>
#include <string>

#include "pc/host_interface.h"
#include "host/key_script.h"
#include "host/result.h"
#include "host/sound_output.h"

namespace host {

enum class WindowStart { Windowed, Fullscreen };

class FrameLog;

struct WindowSettings {
    WindowStart start = WindowStart::Windowed;
    int scale = 0;  // window pixels per VGA pixel; 0: the largest that fits the screen
    FrameLog* frameLog = nullptr;  // notes every frame shown when given; outlives the host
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
    // The size of the monitor the window opened on, in its pixels; 0 x 0 when the window
    // system does not tell.
    void monitorSize(int& width, int& height) const;

    struct Window;

private:
    explicit WindowHost(SoundOutput* sound);

    std::unique_ptr<Window> window_;
    SoundOutput* sound_;
    std::string notes_;
};

// The window pixels per VGA pixel for a window of the whole picture (640 x 480, or
// pictureWidth x pictureHeight) on a screen whose usable area is `usableWidth` x
// `usableHeight`, with room for a title bar: `requested`, or less when that does not fit
// (0 asks for the largest that fits); never below 1.
int scaleThatFits(int requested, int usableWidth, int usableHeight);
int scaleThatFits(int requested, int usableWidth, int usableHeight, int pictureWidth, int pictureHeight);

}  // namespace host
