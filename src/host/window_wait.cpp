#include "host/window_wait.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "host/window_connection.h"

namespace host {

WindowWait::WindowWait(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        wakeUp_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeUp_ >= 0) {
            display_ = info.info.x11.display;
            connection_ = ConnectionNumber(info.info.x11.display);
            return;
        }
    }
    wakeEvent_ = SDL_RegisterEvents(1);
}

WindowWait::~WindowWait() {
    if (wakeUp_ >= 0) close(wakeUp_);
}

void WindowWait::sleep(int milliseconds) {
    if (display_ == nullptr) {
        SDL_WaitEventTimeout(nullptr, milliseconds);
        return;
    }
    // Xlib may already hold events that it has read; asking also sends what SDL has
    // written but not yet flushed, which the server must see before the thread sleeps.
    auto* display = static_cast<Display*>(display_);
    if (!windowConnectionLost() && XPending(display) > 0) return;
    pollfd watched[2] = {{connection_, POLLIN, 0}, {wakeUp_, POLLIN, 0}};
    // A lost connection reads as always ready; only the wake-up is worth waiting for then.
    const bool lost = windowConnectionLost();
    poll(lost ? watched + 1 : watched, lost ? 1 : 2, milliseconds);
    std::uint64_t count = 0;
    if (read(wakeUp_, &count, sizeof count) < 0) count = 0;
}

void WindowWait::wake() {
    if (display_ == nullptr) {
        SDL_Event event = {};
        event.type = wakeEvent_;
        SDL_PushEvent(&event);
        return;
    }
    const std::uint64_t one = 1;
    if (write(wakeUp_, &one, sizeof one) < 0) {
        // Full only when it has been woken countless times without sleeping: awake anyway.
    }
}

}  // namespace host
