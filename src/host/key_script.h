// Key scripts: scripted input for the headless runner (and for a window, too).
//
// A key script is a text file, one command a line; "#" at the start of a line or after a
// space starts a comment:
//
//   key F1            a key by name, with modifiers Shift+, Ctrl+, Alt+ (key Shift+Ins)
//   type Dopis 2      characters in UTF-8, delivered in the code page with their keys
//   mouse 12 -4       mouse motion in mickeys
//   wait 1.5          let this much time pass
//   shot out/a.png    the visible screen as a PNG file
//
// The whole file is read and checked before the program starts, so that a mistake in it
// is reported with its file and line instead of surfacing half-way through a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/bios_keys.h"
#include "host/result.h"

namespace host {

struct ScriptCommand {
    enum class Kind { Key, Type, Mouse, Wait, Shot };
    Kind kind = Kind::Key;
    int line = 0;
    // Key: the key and the modifiers held with it (shift-state bits), and the word they
    // give.
    PcKey key;
    std::uint8_t modifiers = 0;
    std::uint16_t keyWord = 0;
    // Type: the characters in the Kamenický code page.
    std::string text;
    // Mouse: the motion in mickeys.
    int mouseDx = 0;
    int mouseDy = 0;
    // Wait: seconds.
    double seconds = 0;
    // Shot: the file to write.
    std::string path;
};

struct KeyScript {
    std::string fileName;
    std::vector<ScriptCommand> commands;
};

// Checks and reads a script's text; a bad line fails with "FILE:LINE: what is wrong".
Result<KeyScript> parseKeyScript(std::string_view text, const std::string& fileName);

// Reads a script file. Relative shot paths are made absolute against the current
// directory now, so that they do not depend on where the program moves later.
Result<KeyScript> loadKeyScript(const std::string& path);

}  // namespace host
