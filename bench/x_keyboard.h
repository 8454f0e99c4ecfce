// Keys sent to the KAVIN window through the X server, as the keyboard sends them, for the
// benchmarks of the real window. Kept apart from them because Xlib's macros (None,
// Status) clash with the program's names.
#pragma once

#include <memory>

namespace bench {

class XKeyboard {
public:
    enum class Key { Right, Left };

    // A connection to the display of $DISPLAY, or none without one.
    static std::unique_ptr<XKeyboard> open();
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    // Presses and releases `key` in the window named KAVIN; false while there is none.
    bool press(Key key);

private:
    explicit XKeyboard(void* display) : display_(display) {}
    void* display_;
    unsigned long window_ = 0;
};

}  // namespace bench
