/*
 * Checks how the text of a key script becomes a list of commands, and what message a bad line
 * gives. Most tests parse from memory under a made-up file name, which matters only as the start
 * of error messages. Loading from disk is tested apart, since it also changes the paths of shots.
 */
#include "host/key_script.h"

#include <gtest/gtest.h>

#include <string>

#include "codepage/kamenicky.h"
#include "support/temporary_directory.h"

namespace {

using Kind = host::ScriptCommand::Kind;

// A script that does not parse fails the test here and comes back empty, so callers check the
// number of commands before they index into them.
host::KeyScript parsed(const std::string& text) {
    auto script = host::parseKeyScript(text, "s.keys");
    EXPECT_TRUE(script) << script.error();
    return script ? *script : host::KeyScript{};
}

TEST(KeyScript, EveryCommandWithItsArguments) {
    const host::KeyScript script = parsed(
        "# a comment line\n"
        "key F1\n"
        "\n"
        "key Shift+Ins          # with a comment after it\n"
        "key ctrl+alt+Del\n"
        "type Dopis 2 # comment\n"
        "type čtení a#b\n"
        "mouse 12 -4\n"
        "wait 1.5\n"
        "shot out/menu 1.png\r\n");
    ASSERT_EQ(script.commands.size(), 8u);
    const auto& c = script.commands;

    EXPECT_EQ(c[0].kind, Kind::Key);
    EXPECT_EQ(c[0].line, 2);
    EXPECT_EQ(c[0].keyWord, 0x3B00);
    EXPECT_EQ(c[0].modifiers, 0);

    EXPECT_EQ(c[1].line, 4);
    EXPECT_EQ(c[1].modifiers, host::shift::LeftShift);
    EXPECT_EQ(c[1].keyWord, 0x52E0);

    EXPECT_EQ(c[2].modifiers, host::shift::Ctrl | host::shift::Alt);
    EXPECT_EQ(c[2].keyWord, 0xA300);  // Alt wins over Ctrl, as in the BIOS

    EXPECT_EQ(c[3].kind, Kind::Type);
    // The comment goes together with the space before it. In the next command the # stays, because
    // it follows a letter and not a space.
    EXPECT_EQ(c[3].text, "Dopis 2");
    // The script is UTF-8, but the command holds the text in the Kamenický code page, one byte to
    // a character.
    EXPECT_EQ(c[4].text, std::string("čtení a#b"_kam));

    EXPECT_EQ(c[5].kind, Kind::Mouse);
    EXPECT_EQ(c[5].mouseDx, 12);
    EXPECT_EQ(c[5].mouseDy, -4);

    EXPECT_EQ(c[6].kind, Kind::Wait);
    EXPECT_DOUBLE_EQ(c[6].seconds, 1.5);

    EXPECT_EQ(c[7].kind, Kind::Shot);
    // A path may contain spaces, and the carriage return of a DOS line end is not part of it.
    EXPECT_EQ(c[7].path, "out/menu 1.png");
    EXPECT_EQ(c[7].line, 10);
}

// Grey+ ends in the sign that otherwise joins a modifier to its key, so it has to be taken as a
// whole name. Only acceptance is checked here, not the key words.
TEST(KeyScript, EveryKeyNameOfTheScriptFormatIsKnown) {
    const char* names[] = {"Esc",  "Enter", "Backspace", "Tab",   "Space", "Ins",   "Home",
                           "End",  "PgUp",  "PgDn",      "Up",    "Down",  "Left",  "Right",
                           "F1",   "F12",   "Grey*",     "Grey+", "Grey-", "Del",   "Grey/",
                           "Kp5",  "Kp.",   "KpEnter",   "a",     "Z",     "7",     "\\"};
    for (const char* name : names) {
        const auto script = host::parseKeyScript(std::string("key ") + name, "s");
        EXPECT_TRUE(script) << name << ": " << script.error();
    }
}

TEST(KeyScript, BadLinesNameTheFileAndLine) {
    struct BadCase {
        std::string text;
        // The expected start of the message; whatever follows it is not compared.
        std::string error;
    };
    // Several cases sit at an edge: Ctrl+1 is made of known names but has no key word, 99999 is a
    // whole number too large for a 16-bit motion count, and nan is refused although C number
    // parsing would take it. A # right after the space begins a comment, so that shot has no name
    // left.
    const BadCase cases[] = {
        {"key F1\npress F2\n", "s.keys:2: unknown command \"press\""},
        {"key F13", "s.keys:1: unknown key name \"F13\""},
        {"key Shift+", "s.keys:1: unknown key name \"Shift+\""},
        {"key Meta+A", "s.keys:1: unknown key name \"Meta+A\""},
        {"key", "s.keys:1: key needs a key name"},
        {"key Ctrl+1", "s.keys:1: the PC keyboard gives no key for Ctrl+1"},
        {"\n\ntype", "s.keys:3: type needs the text"},
        {"type 5 €", "s.keys:1: \"€\" cannot be typed"},
        {"type a\tb", "s.keys:1: \"\t\" cannot be typed"},
        {"mouse 12", "s.keys:1: mouse needs two whole numbers"},
        {"mouse 1 2 3", "s.keys:1: mouse needs two whole numbers"},
        {"mouse x 2", "s.keys:1: mouse needs two whole numbers"},
        {"mouse 99999 0", "s.keys:1: mouse needs two whole numbers"},
        {"wait", "s.keys:1: wait needs a number of seconds"},
        {"wait -1", "s.keys:1: wait needs a number of seconds"},
        {"wait 2s", "s.keys:1: wait needs a number of seconds"},
        {"wait nan", "s.keys:1: wait needs a number of seconds"},
        {"shot", "s.keys:1: shot needs the name of a PNG file"},
        {"shot #no name", "s.keys:1: shot needs the name of a PNG file"},
        {"shot out/", "s.keys:1: shot needs a file name, not only a directory: \"out/\""},
        {"shot out/..", "s.keys:1: shot needs a file name"},
        {"shot .", "s.keys:1: shot needs a file name"},
    };
    for (const BadCase& testCase : cases) {
        const auto script = host::parseKeyScript(testCase.text, "s.keys");
        EXPECT_FALSE(script) << testCase.text;
        EXPECT_EQ(script.error().rfind(testCase.error, 0), 0u)
            << testCase.text << " gave: " << script.error();
    }
}

// Parsing alone leaves a relative path as written; loading makes it absolute, so where the picture
// goes no longer depends on the working directory when the shot is taken.
TEST(KeyScript, LoadingMakesShotPathsAbsolute) {
    test::TemporaryDirectory directory;
    directory.write("s.keys", "shot out/a.png\nshot /abs/b.png\n");
    const auto script = host::loadKeyScript(directory.hostPath("s.keys"));
    ASSERT_TRUE(script) << script.error();
    ASSERT_EQ(script->commands.size(), 2u);
    EXPECT_EQ(script->commands[0].path.front(), '/');
    // Only the leading slash and the tail are checked, so the test does not fix which directory
    // the path is completed from.
    EXPECT_NE(script->commands[0].path.find("out/a.png"), std::string::npos);
    EXPECT_EQ(script->commands[1].path, "/abs/b.png");

    // A file that cannot be opened is an error that names it, not an empty script.
    const auto missing = host::loadKeyScript(directory.hostPath("missing.keys"));
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing.keys"), std::string::npos);
}

}  // namespace
