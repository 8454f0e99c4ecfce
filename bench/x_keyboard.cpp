/*
 * Sends made-up arrow key events to the program's window over an Xlib connection of its own. The
 * object owns that connection from open() until its destructor closes it. The window is looked up
 * by press() and its id kept once found, so a call made before the window exists can be repeated
 * later.
 */
#include "x_keyboard.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>

namespace bench {

namespace {

// The window named KAVIN among the root window's children.
Window findKavinWindow(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        // Xlib allocates the name, so each one fetched is freed here, match or not.
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            if (std::string(name) == "KAVIN") found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

std::unique_ptr<XKeyboard> XKeyboard::open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    return std::unique_ptr<XKeyboard>(new XKeyboard(display));
}

XKeyboard::~XKeyboard() { XCloseDisplay(static_cast<Display*>(display_)); }

bool XKeyboard::press(Key which) {
    auto* display = static_cast<Display*>(display_);
    if (window_ == 0) window_ = findKavinWindow(display);
    if (window_ == 0) return false;
    XKeyEvent key = {};
    key.display = display;
    key.window = window_;
    key.root = DefaultRootWindow(display);
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, which == Key::Right ? XK_Right : XK_Left);
    // One event serves for both halves: only the type changes between the sends.
    key.type = KeyPress;
    XSendEvent(display, window_, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    XSendEvent(display, window_, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    // XSendEvent only queues the request; without the flush it could wait in Xlib's buffer after
    // the return.
    XFlush(display);
    return true;
}

}  // namespace bench
