// What the emulated PC needs from the computer it runs on, declared by the PC itself.
//
// The PC model knows nothing of windows, sound cards or image files. It asks its host for
// the time, for input events, to show a frame and to sound a tone; nothing more. The
// back-ends of the peripheral devices are not the host's business (pc/peripherals.h).
// The host folder implements this twice: the SDL window for people and the headless
// runner for tests and scripts. Nothing here names SDL or libpng, and nothing in the PC
// includes the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pc {

// One input event as the PC's keyboard controller and mouse see it.
struct InputEvent {
    enum class Kind {
        Key,          // a key press: `key` is the BIOS key word (scan code high, character low)
        ShiftState,   // the shift-state byte changed: `shiftState` holds the new value
        MouseMotion,  // relative motion in mickeys
    };
    Kind kind = Kind::Key;
    std::uint16_t key = 0;
    std::uint8_t shiftState = 0;
    int mouseDx = 0;
    int mouseDy = 0;

    static InputEvent keyPress(std::uint16_t keyWord) {
        InputEvent event;
        event.key = keyWord;
        return event;
    }
    static InputEvent shiftChange(std::uint8_t state) {
        InputEvent event;
        event.kind = Kind::ShiftState;
        event.shiftState = state;
        return event;
    }
    static InputEvent motion(int dx, int dy) {
        InputEvent event;
        event.kind = Kind::MouseMotion;
        event.mouseDx = dx;
        event.mouseDy = dy;
        return event;
    }
};

// A frame of the emulated screen, valid only during the call that receives it.
struct Frame {
    enum class Kind { Graphics, Text };
    Kind kind = Kind::Graphics;
    // Graphics: width x height pixels of 0x00RRGGBB, row after row.
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = nullptr;
    // Text: columns x rows cells of (character, attribute) byte pairs, the 16 colours of
    // the attribute palette as 0x00RRGGBB, and the cursor cell.
    int columns = 0;
    int rows = 0;
    const std::uint8_t* cells = nullptr;
    const std::uint32_t* palette = nullptr;
    int cursorColumn = 0;
    int cursorRow = 0;
    std::uint8_t borderColour = 0;
};

enum class PollKind {
    Keyboard,  // the program looks for a key or mouse motion
    Clock,     // the program reads the tick count
    Device,    // the program polls a device register (the DMA count)
};

class Host {
public:
    virtual ~Host() = default;

    // Seconds since the host started; virtual and advancing only when told so when headless.
    virtual double now() = 0;
    // True when now() is such a virtual clock: it then stands still while the program's
    // own work on other threads is running, as it would for a busy device.
    virtual bool clockIsVirtual() const { return false; }

    // Takes the next input event that the host has, without waiting.
    virtual bool pollEvent(InputEvent& event) = 0;

    // The program asks for input and none is waiting: a key script may run its next
    // commands now. The window ignores this.
    virtual void inputWanted() {}

    // Nothing happened in the machine since the previous poll. Sleep until `deadline`
    // (host seconds) or until an input event arrives, whichever is first. Headless, this
    // advances the virtual clock by one frame, or to the deadline when that is sooner.
    virtual void idle(double deadline, PollKind kind) = 0;

    // From any thread: a device has news for the machine (a camera's frame came), and an
    // idle() that is under way returns soon, as for an input event.
    virtual void wake() {}

    // Waits for the next vertical retrace of the host's frame clock.
    virtual void waitForRetrace() = 0;

    // Shows a frame. Called at most once per display refresh; never blocks for long.
    virtual void present(const Frame& frame) = 0;
    // The earliest time at which the next present() is welcome.
    virtual double nextPresentTime() = 0;

    // Sounds the PC speaker at `hertz` for the host's fixed short time.
    virtual void tone(double hertz) = 0;

    // The user closed the window, pressed Ctrl+C, or the script is spent and the
    // program idle: the program ends as after a confirmed quit.
    virtual bool shutdownRequested() = 0;

    // Lets the host obtain the current screen, for example for a screenshot command. A
    // machine installs itself as the source; when several machines come and go on one
    // host (tests do that), only the one whose source is in place may take it away.
    using FrameSource = std::function<void(const std::function<void(const Frame&)>&)>;
    void setFrameSource(const void* owner, FrameSource source) {
        frameSourceOwner_ = owner;
        frameSource_ = std::move(source);
    }
    void clearFrameSource(const void* owner) {
        if (owner != frameSourceOwner_) return;
        frameSourceOwner_ = nullptr;
        frameSource_ = nullptr;
    }

protected:
    // Calls `use` with the current screen, rendered now.
    void withCurrentFrame(const std::function<void(const Frame&)>& use) {
        if (frameSource_) frameSource_(use);
    }

private:
    const void* frameSourceOwner_ = nullptr;
    FrameSource frameSource_;
};

}  // namespace pc
