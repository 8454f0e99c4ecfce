// How the window's thread sleeps: until the window system has something for it, another
// thread wakes it (a frame to show, the end of the host), or a time has passed.
//
// On X the thread watches the connection's descriptor and a descriptor of its own that
// wake() writes to, so that waking it never speaks to the X server from another thread:
// SDL's own way of waking a waiting thread writes to a second connection of its own,
// whose breaking Xlib would answer by ending the whole process. Elsewhere SDL's wait and
// wake are used as they are.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace host {

class WindowWait {
public:
    // For `window`, on the thread that handles its events.
    explicit WindowWait(SDL_Window* window);
    ~WindowWait();
    WindowWait(const WindowWait&) = delete;
    WindowWait& operator=(const WindowWait&) = delete;

    // Returns when an event may be waiting in the window system, wake() was called, or
    // `milliseconds` have passed; the events are then SDL_PollEvent's to take.
    void sleep(int milliseconds);
    // From any thread: the sleeping window thread goes on.
    void wake();

private:
    void* display_ = nullptr;  // the X connection, or none
    int connection_ = -1;
    int wakeUp_ = -1;  // an eventfd
    std::uint32_t wakeEvent_ = 0;  // elsewhere: an SDL event type of our own
};

}  // namespace host
