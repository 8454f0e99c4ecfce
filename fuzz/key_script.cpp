// Key scripts, as the host checks them before a run: a script is either taken whole,
// every command within its ranges, or refused with its file and line.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz/harness.h"
#include "host/key_script.h"

KAVIN_FUZZ_TARGET(key_script) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = host::parseKeyScript(text, "fuzz.keys");
    const std::string& error = parsed.error();
    const bool taken = parsed.ok();
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    // The last line needs no newline, so the count is one more than the newlines: "a\nb" gives 2,
    // and an empty script gives 1.
    ++lines;
    if (!taken) {
        fuzz::check(error.starts_with("fuzz.keys:"), "a refusal names the file");
        // The prefix "fuzz.keys:" is 10 characters long, so the number is read right after it.
        // Text without digits there gives 0, which the range check below turns down.
        const long line = std::strtol(error.c_str() + 10, nullptr, 10);
        fuzz::check(line >= 1 && static_cast<std::size_t>(line) <= lines, "a refusal names a line of the file");
        return;
    }
    fuzz::check(error.empty(), "a script that is taken has no error");
    // Starting at 0 with a strict comparison makes the first command's line at least 1 and lets no
    // two commands share a line.
    int previous = 0;
    for (const host::ScriptCommand& command : parsed->commands) {
        fuzz::check(command.line > previous && static_cast<std::size_t>(command.line) <= lines,
                    "commands come in the order of their lines");
        previous = command.line;
        using Kind = host::ScriptCommand::Kind;
        switch (command.kind) {
            case Kind::Key: fuzz::check(command.keyWord != 0, "a key gives a key word"); break;
            case Kind::Type:
                fuzz::check(!command.text.empty(), "type has a text");
                for (const char c : command.text) {
                    // Where char is signed, a byte such as 0xE1 would be -31 and fail the lower
                    // bound; as unsigned it is 225 and passes.
                    const auto code = static_cast<unsigned char>(c);
                    fuzz::check(code >= 0x20 && code != 0x7F, "only characters are typed");
                }
                break;
            case Kind::Mouse:
                // The range is symmetric: -32768 has the magnitude 32768 and fails.
                fuzz::check(std::abs(command.mouseDx) <= 32767 && std::abs(command.mouseDy) <= 32767,
                            "mouse motion fits the driver's counters");
                break;
            case Kind::Wait:
                fuzz::check(std::isfinite(command.seconds) && command.seconds >= 0 && command.seconds <= 86400,
                            "a wait is 0 to 86400 seconds");
                break;
            case Kind::Shot: fuzz::check(!command.path.empty(), "a shot names its file"); break;
        }
    }
}
