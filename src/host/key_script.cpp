/*
 * Turns the text of a key script into a list of commands, or into one error that names the file
 * and the line. The loader reads the whole file and hands it to the parser, which cuts it into
 * lines, strips comments and blanks, and skips what is then empty. The first word of a remaining
 * line picks the function that checks the argument and fills in the command. The first line that
 * fails ends the parse, so a caller never gets half a script.
 */
#include "host/key_script.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "codepage/kamenicky.h"

namespace host {

namespace {

// In seconds, one day. The error text of parseWait repeats the number, so the two must change
// together.
constexpr double LongestWait = 86400;
constexpr long LargestMotion = 32767;

// The carriage return counts as a blank because files are read in binary: a line ending in CR LF
// then parses like one ending in LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line without its comment and without blanks at either end.
std::string_view meaningfulPart(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A # inside a word is kept, so "shot out/a#1.png" names that file, while "wait 2 # pause"
        // is cut to "wait 2".
        if (line[i] == '#' && (i == 0 || isBlank(line[i - 1]))) {
            line = line.substr(0, i);
            break;
        }
    }
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    return line;
}

Status parseKey(std::string_view argument, ScriptCommand& command) {
    if (argument.empty()) {
        return fail("key needs a key name, for example: key F1");
    }
    struct Modifier {
        std::string_view prefix;
        std::uint8_t bit;
    };
    constexpr Modifier Modifiers[] = {
        {"Shift+", shift::LeftShift}, {"Ctrl+", shift::Ctrl}, {"Alt+", shift::Alt}};
    std::string_view name = argument;
    // Passes repeat until one strips nothing, so the prefixes may come in any order:
    // "Ctrl+Shift+F1" loses "Ctrl+" in the first pass and "Shift+" in the second. A prefix with
    // nothing after it is not stripped and is looked up as a key name.
    for (bool found = true; found;) {
        found = false;
        for (const Modifier& modifier : Modifiers) {
            if (name.size() > modifier.prefix.size() && startsWithIgnoringCase(name, modifier.prefix)) {
                command.modifiers |= modifier.bit;
                name.remove_prefix(modifier.prefix.size());
                found = true;
            }
        }
    }
    const auto key = keyByName(name);
    if (!key) {
        return fail("unknown key name \"" + std::string(name) +
                    "\" (known: Esc Enter Backspace Tab Space Ins Del Home End PgUp PgDn Up Down "
                    "Left Right F1..F12 Grey* Grey+ Grey- Grey/ Kp0..Kp9 Kp. KpEnter, a letter, "
                    "a digit or a punctuation key)");
    }
    command.key = *key;
    command.keyWord = biosKeyWord(*key, command.modifiers);
    // The key and its modifiers are each known here, but a zero word means that their combination
    // gives nothing, so the message quotes the whole argument.
    if (command.keyWord == 0) {
        return fail("the PC keyboard gives no key for " + std::string(argument));
    }
    return {};
}

Status parseType(std::string_view argument, ScriptCommand& command) {
    if (argument.empty()) {
        return fail("type needs the text to type, for example: type Dopis 2");
    }
    for (std::size_t i = 0; i < argument.size();) {
        const std::size_t start = i;
        // Decoding moves i past the character, which is why the loop has no step of its own; start
        // to i are then the bytes to quote in an error.
        const char32_t character = codepage::detail::decodeUtf8(argument, i);
        const int code = codepage::unicodeToKamenicky(character);
        if (code < 0x20 || code == 0x7F) {
            return fail("\"" + std::string(argument.substr(start, i - start)) +
                        "\" cannot be typed: it is not a character of the Kamenický code page");
        }
        command.text += static_cast<char>(code);
    }
    return {};
}

bool parseWholeNumber(std::string_view text, long& value) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtol(copy.c_str(), &end, 10);
    // The end check refuses "12x", and errno a number too large for long. Empty text needs its own
    // test, since strtol would stop at its end and give 0.
    return !copy.empty() && errno == 0 && end == copy.c_str() + copy.size() &&
           std::labs(value) <= LargestMotion;
}

Status parseMouse(std::string_view argument, ScriptCommand& command) {
    const std::size_t space = argument.find_first_of(" \t");
    long dx = 0;
    long dy = 0;
    if (space == std::string_view::npos ||
        !parseWholeNumber(argument.substr(0, space), dx) ||
        !parseWholeNumber(meaningfulPart(argument.substr(space)), dy)) {
        return fail("mouse needs two whole numbers of mickeys, for example: mouse 12 -4");
    }
    command.mouseDx = static_cast<int>(dx);
    command.mouseDy = static_cast<int>(dy);
    return {};
}

Status parseWait(std::string_view argument, ScriptCommand& command) {
    const std::string copy(argument);
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(copy.c_str(), &end);
    // strtod also reads "inf" and "nan". A nan compares false with both bounds, so the range test
    // alone would let it through.
    if (copy.empty() || errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(seconds) ||
        seconds < 0 || seconds > LongestWait) {
        return fail("wait needs a number of seconds from 0 to 86400, for example: wait 1.5");
    }
    command.seconds = seconds;
    return {};
}

Status parseShot(std::string_view argument, ScriptCommand& command) {
    if (argument.empty()) {
        return fail("shot needs the name of a PNG file, for example: shot out/menu.png");
    }
    // A name that ends in a separator, "." or ".." names a directory, not the file to write.
    const std::string_view last = argument.substr(argument.find_last_of('/') + 1);
    // Without a slash, npos + 1 wraps to 0 and the whole argument is tested. "out/menu.png" leaves
    // "menu.png"; "out/" leaves nothing and is refused.
    if (last.empty() || last == "." || last == "..") {
        return fail("shot needs a file name, not only a directory: \"" + std::string(argument) +
                    "\" (for example: shot out/menu.png)");
    }
    command.path = std::string(argument);
    return {};
}

Status parseLine(std::string_view line, ScriptCommand& command) {
    const std::size_t end = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, end);
    const std::string_view argument =
        end == std::string_view::npos ? std::string_view{} : meaningfulPart(line.substr(end));
    using Kind = ScriptCommand::Kind;
    if (word == "key") {
        command.kind = Kind::Key;
        return parseKey(argument, command);
    }
    if (word == "type") {
        command.kind = Kind::Type;
        return parseType(argument, command);
    }
    if (word == "mouse") {
        command.kind = Kind::Mouse;
        return parseMouse(argument, command);
    }
    if (word == "wait") {
        command.kind = Kind::Wait;
        return parseWait(argument, command);
    }
    if (word == "shot") {
        command.kind = Kind::Shot;
        return parseShot(argument, command);
    }
    return fail("unknown command \"" + std::string(word) + "\" (known: key, type, mouse, wait, shot)");
}

}  // namespace

Result<KeyScript> parseKeyScript(std::string_view text, const std::string& fileName) {
    KeyScript script;
    script.fileName = fileName;
    int lineNumber = 0;
    while (!text.empty()) {
        // Counted before empty lines are skipped, so that the number in an error matches the line
        // in the file.
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        const std::string_view line = meaningfulPart(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (line.empty()) continue;
        ScriptCommand command;
        command.line = lineNumber;
        if (const Status parsed = parseLine(line, command); !parsed) {
            return fail(fileName + ":" + std::to_string(lineNumber) + ": " + parsed.error());
        }
        script.commands.push_back(std::move(command));
    }
    return script;
}

Result<KeyScript> loadKeyScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read the key script " + path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result<KeyScript> script = parseKeyScript(text, path);
    if (!script) return script;
    // Relative shot paths are fixed against the working directory at loading, not the script's own
    // directory, so a later change of directory does not move the pictures. If that fails, the
    // path stays as written.
    for (ScriptCommand& command : script->commands) {
        if (command.kind != ScriptCommand::Kind::Shot) continue;
        std::error_code failure;
        const auto absolute = std::filesystem::absolute(command.path, failure);
        if (!failure) command.path = absolute.string();
    }
    return script;
}

}  // namespace host
