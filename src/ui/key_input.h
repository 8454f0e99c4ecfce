// The single source of user input: the PC keyboard through the BIOS and the mouse's
// movement through its driver, merged into one stream of 16-bit key codes (scan code in
// the high byte, character in the low byte). Mouse movement arrives as MouseMotionKey,
// with the distance moved in mouseMotionX and mouseMotionY.
#pragma once

#include <cstdint>

namespace kavin {

inline constexpr std::uint16_t MouseMotionKey = 0xFFF0;

// Key codes that the program tests.
namespace key {
inline constexpr std::uint16_t Esc = 0x011B;
inline constexpr std::uint16_t Enter = 0x1C0D;
inline constexpr std::uint16_t CtrlEnter = 0x1C0A;
inline constexpr std::uint16_t Backspace = 0x0E08;
inline constexpr std::uint16_t F1 = 0x3B00;
inline constexpr std::uint16_t F2 = 0x3C00;
inline constexpr std::uint16_t F3 = 0x3D00;
inline constexpr std::uint16_t F4 = 0x3E00;
inline constexpr std::uint16_t F5 = 0x3F00;
inline constexpr std::uint16_t F6 = 0x4000;
inline constexpr std::uint16_t F7 = 0x4100;
inline constexpr std::uint16_t F8 = 0x4200;
inline constexpr std::uint16_t ShiftF8 = 0x5B00;
inline constexpr std::uint16_t F9 = 0x4300;
inline constexpr std::uint16_t F10 = 0x4400;
inline constexpr std::uint16_t Home = 0x4700;
inline constexpr std::uint16_t Up = 0x4800;
inline constexpr std::uint16_t PgUp = 0x4900;
inline constexpr std::uint16_t Left = 0x4B00;
inline constexpr std::uint16_t Right = 0x4D00;
inline constexpr std::uint16_t End = 0x4F00;
inline constexpr std::uint16_t Down = 0x5000;
inline constexpr std::uint16_t PgDn = 0x5100;
inline constexpr std::uint16_t Ins = 0x5200;
inline constexpr std::uint16_t CtrlEnd = 0x7500;
inline constexpr std::uint16_t CtrlPgDn = 0x7600;
inline constexpr std::uint16_t CtrlHome = 0x7700;
inline constexpr std::uint16_t CtrlPgUp = 0x8400;
inline constexpr std::uint16_t GreyStar = 0x372A;
inline constexpr std::uint16_t GreyMinus = 0x4A2D;
inline constexpr std::uint16_t GreyPlus = 0x4E2B;
// p, which switches a page between its own layout and the reflow.
inline constexpr std::uint16_t P = 0x1970;
}  // namespace key

// Bits of the shift-state byte.
inline constexpr std::uint8_t RightShift = 0x01;
inline constexpr std::uint8_t LeftShift = 0x02;

// Detects the mouse driver when created; exists once, from the application's start.
class MouseDevice {
public:
    MouseDevice();
    ~MouseDevice();
    MouseDevice(const MouseDevice&) = delete;
    MouseDevice& operator=(const MouseDevice&) = delete;
};

// The mouse device when a driver answered, else none.
extern MouseDevice* mouseDevice;
// Mickeys counted by the driver since the previous query, positive right and down.
extern std::int16_t mouseMotionX;
extern std::int16_t mouseMotionY;
// peekKey has reported motion that waitKey has not yet delivered.
extern bool motionPending;

// Keys that act wherever the program waits (the voice's rate): the taker sees each key
// that comes before any loop of the program does, and returns true when it used it, which
// removes it from the keyboard buffer. One taker at a time; none to remove it.
using KeyTaker = bool (*)(std::uint16_t code);
void setKeyTaker(KeyTaker taker);

bool readMouseMotion();
// The next input event without removing it, or 0 when none waits.
std::uint16_t peekKey();
// The next input event, removed; waits for one. Never 0.
std::uint16_t waitKey();
// The next event is a cursor-block key from Home to PgDn or mouse motion.
bool movementKeyPending();
std::uint8_t shiftState();
// Either Shift key is held down.
inline bool shiftHeld() { return (shiftState() & (RightShift | LeftShift)) != 0; }

}  // namespace kavin
