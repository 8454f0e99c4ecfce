#include "ui/key_input.h"

#include "pc/bios_calls.h"
#include "pc/mouse_calls.h"

namespace kavin {

MouseDevice* mouseDevice = nullptr;
std::int16_t mouseMotionX = 0;
std::int16_t mouseMotionY = 0;
bool motionPending = false;

namespace {
constexpr std::uint16_t DriverPresent = 0xFFFF;
constexpr std::uint8_t EnhancedKeyMarker = 0xE0;

KeyTaker keyTaker = nullptr;
// While the taker acts on a key, it may wait for keys itself; those go their usual way.
bool taking = false;

// The next key in the buffer, without removing it, as the program's loops see it; false
// when none waits.
bool bufferedKey(std::uint16_t& code) {
    if (!pc::int16PeekKey(code)) return false;
    // The separate cursor block of an enhanced keyboard gives the keypad's codes.
    if ((code & 0xFF) == EnhancedKeyMarker) code &= 0xFF00;
    return true;
}
}  // namespace

void setKeyTaker(KeyTaker taker) { keyTaker = taker; }

MouseDevice::MouseDevice() {
    if (pc::int33Reset() == DriverPresent) mouseDevice = this;
}

MouseDevice::~MouseDevice() {
    if (mouseDevice == this) mouseDevice = nullptr;
}

bool readMouseMotion() {
    if (mouseDevice == nullptr) return false;
    pc::int33ReadMotion(mouseMotionX, mouseMotionY);
    return mouseMotionX != 0 || mouseMotionY != 0;
}

std::uint16_t peekKey() {
    // Motion that was reported and not yet taken is reported again without reading the
    // driver, so that its distance is not overwritten before waitKey delivers it.
    if (motionPending) return MouseMotionKey;
    if (readMouseMotion()) {
        motionPending = true;
        return MouseMotionKey;
    }
    std::uint16_t code = 0;
    bool waiting = bufferedKey(code);
    // A key that the taker uses is gone before anyone else sees it.
    while (waiting && code != 0 && keyTaker != nullptr && !taking) {
        taking = true;
        const bool taken = keyTaker(code);
        taking = false;
        if (!taken) break;
        pc::int16ReadKey();
        code = 0;
        waiting = bufferedKey(code);
    }
    if (!waiting) return 0;
    // A word that comes out as 0 (the BIOS's Ctrl+Break, or E0h typed on the keypad) would
    // read as "no key" for ever and never be taken: it carries nothing, so drop it.
    if (code == 0) pc::int16ReadKey();
    return code;
}

std::uint16_t waitKey() {
    if (motionPending) {
        motionPending = false;
        return MouseMotionKey;
    }
    std::uint16_t code = 0;
    while ((code = peekKey()) == 0) {
    }
    if (code == MouseMotionKey) {
        motionPending = false;
        return code;
    }
    pc::int16ReadKey();
    return code;
}

bool movementKeyPending() {
    const std::uint16_t code = peekKey();
    return (code >= key::Home && code <= key::PgDn) || code == MouseMotionKey;
}

std::uint8_t shiftState() { return pc::int16ShiftState(); }

}  // namespace kavin
