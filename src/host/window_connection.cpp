#include "host/window_connection.h"

#include <SDL_syswm.h>

#include <atomic>

namespace host {

namespace {

std::atomic<bool> connectionLost{false};

// Xlib's default says that the connection broke on the terminal; kavin says it itself.
extern "C" int onConnectionError(Display*) {
    connectionLost = true;
    return 0;
}

// Called where Xlib would end the process. Returning leaves the connection marked as
// broken: every later call on it does nothing, and the program ends in order.
extern "C" void onConnectionLost(Display*, void*) { connectionLost = true; }

}  // namespace

void watchWindowConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorHandler(onConnectionError);
    XSetIOErrorExitHandler(info.info.x11.display, onConnectionLost, nullptr);
}

bool windowConnectionLost() { return connectionLost.load(); }

}  // namespace host
