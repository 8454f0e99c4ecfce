// The keys of a PC keyboard and the BIOS key words they give, for the window and the key
// script alike: one table, so that a key pressed and a key scripted reach the program
// as the same word.
//
// A key word holds the scan code in its high byte and the character in its low byte, as
// INT 16h returns it. The enhanced keyboard's separate cursor block (the six keys above
// the arrows, and the arrows) gives the character byte E0h, the numeric keypad's cursor
// keys give 00h, as on a real PC. Keypad Enter and grey / give the words of the main
// Enter and /, as the BIOS read function does for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// The bits of the BIOS shift-state byte (INT 16h, AH=02h).
namespace shift {
inline constexpr std::uint8_t RightShift = 0x01;
inline constexpr std::uint8_t LeftShift = 0x02;
inline constexpr std::uint8_t Ctrl = 0x04;
inline constexpr std::uint8_t Alt = 0x08;
inline constexpr std::uint8_t ScrollLock = 0x10;
inline constexpr std::uint8_t NumLock = 0x20;
inline constexpr std::uint8_t CapsLock = 0x40;
inline constexpr std::uint8_t Insert = 0x80;
inline constexpr std::uint8_t EitherShift = RightShift | LeftShift;
}  // namespace shift

// Keys that the enhanced keyboard sends with the E0h prefix sit in the extended block.
enum class KeyBlock : std::uint8_t { Main, Extended };

// A physical key: its scan code of set 1 and its block.
struct PcKey {
    std::uint8_t scanCode = 0;
    KeyBlock block = KeyBlock::Main;
    bool operator==(const PcKey&) const = default;
};
constexpr PcKey mainKey(std::uint8_t scan) { return {scan, KeyBlock::Main}; }
constexpr PcKey extendedKey(std::uint8_t scan) { return {scan, KeyBlock::Extended}; }

// ASCII comparisons for the names that scripts and options write in either case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool equalIgnoringCase(std::string_view a, std::string_view b);

// The key word that `key` gives with `shiftState`, or 0 when the BIOS gives none for
// that combination (it drops such a keystroke). Alt takes precedence over Ctrl, Ctrl over
// Shift; Caps Lock shifts the letters, Num Lock turns the keypad into digits.
std::uint16_t biosKeyWord(PcKey key, std::uint8_t shiftState);

// The key of a name as key scripts write it, case-insensitively: Esc Enter Backspace Tab
// Space Ins Del Home End PgUp PgDn Up Down Left Right F1..F12 Grey* Grey+ Grey- Grey/
// Kp0..Kp9 Kp. KpEnter, or one letter, digit or punctuation sign of the main block.
std::optional<PcKey> keyByName(std::string_view name);

// Whether the key writes a character (letters, digits, punctuation of the main block);
// in a window such keys arrive as text, so that the user's keyboard layout applies.
bool writesCharacter(PcKey key);

// The key word of a character typed, given in the Kamenický code page: ASCII with the
// scan code of its key on a US keyboard, the Czech letters with their key on a Czech
// keyboard where it has one, everything else with scan code 0.
std::uint16_t typedCharacterWord(std::uint8_t code);

// Whether a key word is the Ins key, which flips the Insert bit of the shift state.
constexpr bool isInsertKeyWord(std::uint16_t word) {
    return word == 0x5200 || word == 0x52E0;
}

}  // namespace host
