/*
 * Runs a PC machine on the headless host and checks when each line of a key script takes effect. A
 * test calls start() first; from then on the free functions of pc act on that machine. Keyboard
 * reads and polls move the script on, and the clock is virtual, so the tests can demand narrow
 * time bounds. A script that is spent or has failed shows itself as a pc::ShutdownRequest thrown
 * from a keyboard call.
 */
#include "host/headless_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pc/bios.h"
#include "pc/bios_calls.h"
#include "pc/io.h"
#include "pc/machine.h"
#include "pc/mouse_calls.h"
#include "pc/mouse_driver.h"
#include "support/temporary_directory.h"

namespace {

constexpr double Frame = host::HeadlessHost::FramePeriod;

// A real machine on the headless runner, driven the way the program drives it.
class HeadlessRun : public ::testing::Test {
protected:
    // The name t.keys only labels error messages; no such file is read. The script moves into the
    // host, the machine is built on that host, and the scope comes last because it needs the
    // machine.
    void start(const std::string& scriptText) {
        auto script = host::parseKeyScript(scriptText, "t.keys");
        ASSERT_TRUE(script) << script.error();
        headless = std::make_unique<host::HeadlessHost>(std::move(*script));
        machine = std::make_unique<pc::Machine>(*headless, pc::MachineOptions{});
        scope = std::make_unique<pc::MachineScope>(*machine);
    }

    // Destruction runs from the last member to the first, so the scope goes before its machine and
    // the machine before the host it refers to. Keep this order.
    std::unique_ptr<host::HeadlessHost> headless;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<pc::MachineScope> scope;
};

TEST_F(HeadlessRun, EachCommandRunsWhenTheProgramNextAsksForInput) {
    start("key F1\nkey Esc\ntype aB\n");
    // A key word holds the scan code in the high byte and the character in the low one: F1 is 3Bh
    // with character 0, Esc is 01h with 1Bh.
    EXPECT_EQ(pc::int16ReadKey(), 0x3B00);
    EXPECT_TRUE(machine->bios.keyboardEmpty());
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
    EXPECT_EQ(pc::int16ReadKey(), 0x1E61);
    EXPECT_TRUE(machine->bios.keyboardEmpty());  // one character at a time, as typed
    EXPECT_EQ(pc::int16ReadKey(), 0x3042);
    EXPECT_THROW(pc::int16ReadKey(), pc::ShutdownRequest);
    // Input waiting for the program costs no virtual time.
    EXPECT_EQ(headless->now(), 0);
}

TEST_F(HeadlessRun, AModifierIsHeldUntilTheNextCommand) {
    start("key Shift+Ins\nkey Down\nkey Ctrl+Kp7\n");
    EXPECT_EQ(pc::int16ReadKey(), 0x52E0);
    EXPECT_EQ(pc::int16ShiftState(), host::shift::LeftShift | host::shift::Insert);
    EXPECT_EQ(pc::int16ReadKey(), 0x50E0);
    // Shift went up when the next command ran, but Insert is a toggle and its bit stays set after
    // the key is released.
    EXPECT_EQ(pc::int16ShiftState(), host::shift::Insert);
    EXPECT_EQ(pc::int16ReadKey(), 0x7700);
    EXPECT_EQ(pc::int16ShiftState(), host::shift::Ctrl | host::shift::Insert);
}

TEST_F(HeadlessRun, MotionThatTheProgramDoesNotReadDoesNotHoldUpTheScript) {
    start("mouse 5 3\nkey Esc\n");
    std::uint16_t key = 0;
    bool found = false;
    // The motion is deliberately left unread while polling. The limit of 100 turns a script that
    // is stuck into a failed assertion instead of an endless loop.
    for (int poll = 0; poll < 100 && !found; ++poll) found = pc::int16PeekKey(key);
    ASSERT_TRUE(found) << "the key after the motion never came";
    EXPECT_EQ(key, 0x011B);
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    pc::int33ReadMotion(dx, dy);
    EXPECT_EQ(dx, 5);
    EXPECT_EQ(dy, 3);
}

TEST_F(HeadlessRun, WaitLetsVirtualTimePass) {
    start("wait 1.5\nkey Esc\n");
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
    EXPECT_GE(headless->now(), 1.5);
    EXPECT_LT(headless->now(), 1.5 + Frame);
    // 1.5 s at 1193182 / 65536 = 18.2 ticks a second is 27.3, and the frame allowed above adds
    // less than 0.4, so the count is 27 in either case.
    EXPECT_EQ(pc::biosTickCount(), 27u);
}

TEST_F(HeadlessRun, IdleAdvancesAFrameOrToTheDeadlineWhenSooner) {
    start("key Esc\n");
    const std::uint32_t first = pc::biosTickCount();
    // The loop body is empty because asking for the tick count is itself what lets virtual time
    // pass.
    while (pc::biosTickCount() == first) {
    }
    // Three frames, then the tick at 65536 / 1193182 s, which comes before the fourth.
    EXPECT_DOUBLE_EQ(headless->now(), 65536.0 / 1193182.0);
}

TEST_F(HeadlessRun, EachRetraceWaitIsOneFrame) {
    start("");
    // The low byte selects CRT controller register 0Dh, the low half of the start address, and the
    // high byte is its new value. The second write repeats the value and still costs a frame.
    pc::outWord(0x3D4, 0x000D);
    EXPECT_NEAR(headless->now(), Frame, 1e-12);
    pc::outWord(0x3D4, 0x000D);
    EXPECT_NEAR(headless->now(), 2 * Frame, 1e-12);
}

TEST_F(HeadlessRun, TheSpentScriptEndsTheRunOnlyOnceTheProgramIsIdle) {
    start("key Esc\n");
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
    std::uint16_t key = 0;
    for (int i = 0; i < 3; ++i) {
        // A program still at work looks at the keyboard between its drawing.
        EXPECT_FALSE(pc::int16PeekKey(key));
        // Selecting a graphics controller register changes no pixel, yet it counts as work: a poll
        // that finds no key ends the run only if nothing was done since the poll before.
        pc::outByte(0x3CE, 0x08);
    }
    EXPECT_FALSE(headless->shutdownRequested());
    // Two polls with no port write between them are what makes the program idle.
    EXPECT_THROW(
        {
            pc::int16PeekKey(key);
            pc::int16PeekKey(key);
        },
        pc::ShutdownRequest);
    EXPECT_TRUE(headless->scriptStatus());
}

TEST_F(HeadlessRun, WithoutAScriptTheRunEndsAtTheFirstWaitForInput) {
    start("");
    EXPECT_THROW(pc::int16ReadKey(), pc::ShutdownRequest);
    EXPECT_EQ(headless->now(), 0);
    // The program's own ending then gets Esc for every key it waits for.
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
}

TEST_F(HeadlessRun, MouseMotionReachesTheDriver) {
    start("mouse 12 -4\nkey Esc\n");
    std::uint16_t key = 0;
    // No key is ready yet, but this poll is what runs the mouse command.
    EXPECT_FALSE(pc::int16PeekKey(key));
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    pc::int33ReadMotion(dx, dy);
    EXPECT_EQ(dx, 12);
    EXPECT_EQ(dy, -4);
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
}

TEST_F(HeadlessRun, AShotAfterAKeyWaitsUntilTheProgramHasDrawnItsAnswer) {
    // The program's first look for input after a key comes before it draws (a scrolled
    // page asks whether more movement waits); the shot belongs after the drawing.
    test::TemporaryDirectory folder;
    const std::string shot = folder.hostPath("after.png");
    start("key Right\nshot " + shot + "\nkey Esc\n");
    EXPECT_EQ(pc::int16ReadKey(), 0x4DE0);
    std::uint16_t waiting = 0;
    EXPECT_FALSE(pc::int16PeekKey(waiting));
    EXPECT_FALSE(std::filesystem::exists(shot)) << "taken before the answer was drawn";
    // The shot stands before Esc in the script, so by the time this read returns Esc the picture
    // must have been written.
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(HeadlessRun, AShotThatCannotBeWrittenEndsTheRunWithItsLine) {
    start("key Esc\nshot /proc/no-such-place/a.png\nkey Enter\n");
    // Esc still arrives, as the failing shot is on the second line; the next read throws instead
    // of returning the Enter of the third.
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
    EXPECT_THROW(pc::int16ReadKey(), pc::ShutdownRequest);
    const std::string& failure = headless->scriptStatus().error();
    // rfind with position 0 tests for a prefix, which leaves the rest of the message open.
    EXPECT_EQ(failure.rfind("t.keys:2: cannot write /proc/no-such-place/a.png", 0), 0u) << failure;
}

}  // namespace
