/*
 * Follows one text buffer through the interface: append and appendNumber extend it, control(0)
 * empties it, and control(1) or control(2) presents it, which RecordingInterface keeps as a mode
 * and a copy of the text. Help rebuilds the same buffer and presents it in mode 2. The help and
 * beep tests also need a TestMachine, for the far memory and the speaker.
 */
#include "ui/user_interface.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/io.h"
#include "codepage/kamenicky.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/memory_calls.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"

namespace {

using kavin::UserInterface;
using test::RecordingInterface;

TEST(UserInterface, AppendKeepsAtMost4095Characters) {
    RecordingInterface ui;
    ui.append(std::string(5000, 'a').c_str());
    EXPECT_EQ(std::string(ui.textBuffer), std::string(4095, 'a'));
    ui.append("b");
    EXPECT_EQ(std::string(ui.textBuffer).size(), 4095u);

    // A piece that crosses the limit is cut at it.
    ui.control(0).append(std::string(4000, 'a').c_str()).append(std::string(200, 'b').c_str());
    // With 4000 characters held, 4095 - 4000 = 95 of the 200 fit. Without control(0) the buffer
    // would still be full and no b would appear.
    EXPECT_EQ(std::string(ui.textBuffer), std::string(4000, 'a') + std::string(95, 'b'));
}

TEST(UserInterface, ControlClearsPresentsOrDoesNothing) {
    RecordingInterface ui;
    ui.append("stale");
    UserInterface& same = ui.control(0).control(1);
    EXPECT_EQ(&same, &ui);
    ui.append("Konec").control(2);
    UserInterface& unchanged = ui.control(5);
    EXPECT_EQ(&unchanged, &ui);
    ui.control(-1);

    // Modes 5 and -1 leave no record, and control(0) only clears, so just the calls with 1 and 2
    // count.
    ASSERT_EQ(ui.presented.size(), 2u);
    EXPECT_EQ(ui.presented[0].mode, 1);
    EXPECT_EQ(ui.presented[0].text, "");
    EXPECT_EQ(ui.presented[1].mode, 2);
    EXPECT_EQ(ui.presented[1].text, "Konec");
    // Presenting keeps the text.
    EXPECT_STREQ(ui.textBuffer, "Konec");
}

TEST(UserInterface, AppendNumberWritesDecimal) {
    RecordingInterface ui;
    // These are the ends of the signed 16-bit range; -32768 has no positive counterpart there, so
    // negating it in 16 bits would overflow.
    ui.appendNumber(-32768).append(" ").appendNumber(0).append(" ").appendNumber(32767);
    EXPECT_STREQ(ui.textBuffer, "-32768 0 32767");
}

TEST(UserInterface, HelpReplacesTheTextAndEndsWithTheFreeMemory) {
    pc::MachineOptions options;
    options.farMemoryBytes = 100000;
    test::TestMachine m(options);
    void* block = pc::farAlloc(1234);
    ASSERT_NE(block, nullptr);

    RecordingInterface ui;
    ui.append("a message of before");
    ui.help("Šipky posouvají obraz."_kam);
    ASSERT_EQ(ui.presented.size(), 1u);
    EXPECT_EQ(ui.presented[0].mode, 2);
    // The free memory is 100000 - 1234 = 98766, read while the block is still held.
    EXPECT_EQ(ui.presented[0].text,
              std::string("Nápověda :\nŠipky posouvají obraz.\n\n Volná paměť : 98766"_kam));
    pc::farFree(block);
}

TEST(UserInterface, BeepsSoundTheSpeakerAtTheirPitchesAndSwitchItOff) {
    test::TestMachine m;
    RecordingInterface ui;
    ui.beep();
    EXPECT_EQ(m.machine->speaker.divisor(), 6144);
    ui.beepLow();
    EXPECT_EQ(m.machine->speaker.divisor(), 8192);

    ASSERT_EQ(m.host.tones.size(), 2u);
    EXPECT_NEAR(m.host.tones[0], 1193182.0 / 6144, 1e-6);
    // A larger divisor gives a lower pitch: about 194 Hz for 6144 and 146 Hz for 8192.
    EXPECT_NEAR(m.host.tones[1], 1193182.0 / 8192, 1e-6);
    // Bits 0 and 1 of port 0x61 gate the timer channel and the speaker; both must be clear for
    // silence, though the divisor stays loaded.
    EXPECT_EQ(pc::inByte(0x61) & 0x03, 0);
    EXPECT_EQ(m.machine->speaker.frequency(), 0);
    EXPECT_TRUE(m.machine->interruptsEnabled);
}

}  // namespace
