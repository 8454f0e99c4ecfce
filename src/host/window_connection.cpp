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

bool directRenderingOffered(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    // Mesa renders on the card through DRI3 or DRI2, NVIDIA's driver through its own.
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) return true;
    }
    return false;
}

}  // namespace host
