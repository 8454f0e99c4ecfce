/*
 * Checks how keys and mouse motion from a scripted host reach the program through peekKey, waitKey
 * and movementKeyPending. Each test queues input on the fake machine and then checks the codes
 * returned and, for motion, the distance left in global variables. Looking leaves the input in
 * place and waiting takes it, so the order of these calls is part of what is tested.
 */
#include "ui/key_input.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace {

using kavin::MouseMotionKey;
namespace key = kavin::key;

class KeyInput : public ::testing::Test {
protected:
    // The motion state is global and would carry over from one test to the next, so it is reset
    // here. The mouse device is made last, when the machine already exists, and as the later
    // member it is also destroyed first.
    explicit KeyInput(bool driver = true) : machine(options(driver)) {
        kavin::motionPending = false;
        kavin::mouseMotionX = kavin::mouseMotionY = 0;
        mouse = std::make_unique<kavin::MouseDevice>();
    }

    // Static because it runs while `machine` is being initialised, before the fixture's members
    // exist.
    static pc::MachineOptions options(bool driver) {
        pc::MachineOptions result;
        result.mouseDriver = driver;
        return result;
    }

    test::TestMachine machine;
    std::unique_ptr<kavin::MouseDevice> mouse;
};

// Still creates a MouseDevice, but on a machine whose options leave out the mouse driver.
class KeyInputWithoutMouse : public KeyInput {
protected:
    KeyInputWithoutMouse() : KeyInput(false) {}
};

TEST_F(KeyInput, CursorBlockKeysGiveTheKeypadCodes) {
    machine.host.pressKey(0x48E0);  // Up on the separate cursor block
    // The peek must give the translated code too, and must leave the key for the wait that
    // follows.
    EXPECT_EQ(kavin::peekKey(), key::Up);
    EXPECT_EQ(kavin::waitKey(), key::Up);
    machine.host.pressKey(0x4D00);  // Right on the keypad is already plain
    EXPECT_EQ(kavin::waitKey(), key::Right);
}

TEST_F(KeyInput, AWordThatReadsAsNoKeyIsDroppedInsteadOfBlockingTheKeyboard) {
    machine.host.pressKey(0x0000);  // Ctrl+Break
    machine.host.pressKey(0x00E0);  // E0h typed on the keypad
    machine.host.pressKey(key::F3);
    // One wait has to pass over both earlier words; returning either of them would fail here.
    EXPECT_EQ(kavin::waitKey(), key::F3);
}

TEST_F(KeyInput, MotionIsDeliveredBeforeAWaitingKey) {
    machine.host.pressKey(key::F1);
    machine.host.moveMouse(5, -3);
    // The key was queued first, yet the motion comes out ahead of it and the key is kept for the
    // next wait.
    EXPECT_EQ(kavin::waitKey(), MouseMotionKey);
    EXPECT_EQ(kavin::mouseMotionX, 5);
    EXPECT_EQ(kavin::mouseMotionY, -3);
    EXPECT_EQ(kavin::waitKey(), key::F1);
}

TEST_F(KeyInput, MotionSeenByPeekIsDeliveredOnceWithItsDistance) {
    machine.host.moveMouse(7, 2);
    EXPECT_EQ(kavin::peekKey(), MouseMotionKey);
    // Looking again does not read the driver again and lose the distance.
    EXPECT_TRUE(kavin::movementKeyPending());
    // The motion was already seen by two looks, and its distance must still be there when the wait
    // takes it.
    EXPECT_EQ(kavin::waitKey(), MouseMotionKey);
    EXPECT_EQ(kavin::mouseMotionX, 7);
    EXPECT_EQ(kavin::mouseMotionY, 2);
    // The next wait takes new input, not the same motion again.
    machine.host.scriptKeys({key::Esc});
    EXPECT_EQ(kavin::waitKey(), key::Esc);
}

TEST_F(KeyInput, WaitKeyMeetingMotionReturnsItOnce) {
    machine.host.moveMouse(-1, 0);
    machine.host.scriptKeys({key::Enter});
    EXPECT_EQ(kavin::waitKey(), MouseMotionKey);
    EXPECT_EQ(kavin::waitKey(), key::Enter);
}

TEST_F(KeyInput, TheKeyLoopWaitsWithoutWorkOnceMotionIsTaken) {
    // The peeks below find no input, which must not make the host shut down.
    machine.host.shutdownWhenInputSpent = false;
    machine.host.moveMouse(3, 1);
    EXPECT_EQ(kavin::waitKey(), MouseMotionKey);
    const int idlesBefore = machine.host.idles;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(kavin::peekKey(), 0);
    // Ten empty peeks must idle at least nine times, which leaves room for one that returns
    // without idling.
    EXPECT_GE(machine.host.idles, idlesBefore + 9);
}

TEST_F(KeyInput, MovementKeysAreTheCursorBlockAndMotion) {
    struct Case {
        std::uint16_t code;
        bool movement;
    };
    // The table also fixes less obvious cases: 4737h counts although its low byte is not zero, and
    // so does GreyMinus, while Ins and CtrlHome do not.
    const Case cases[] = {
        {key::Home, true}, {key::Up, true},      {key::PgUp, true},     {key::Left, true},
        {key::Right, true}, {key::End, true},    {key::Down, true},     {key::PgDn, true},
        {0x4737, true},     {key::Ins, false},   {key::CtrlHome, false}, {key::F1, false},
        {0x2064, false},    {key::GreyMinus, true},
    };
    for (const Case& c : cases) {
        machine.host.pressKey(c.code);
        EXPECT_EQ(kavin::movementKeyPending(), c.movement) << std::hex << c.code;
        // movementKeyPending only looks, so the key is taken here; otherwise the next case would
        // still see this one.
        kavin::waitKey();
    }
    machine.host.shutdownWhenInputSpent = false;
    EXPECT_FALSE(kavin::movementKeyPending());
}

TEST_F(KeyInput, ShiftStateComesFromTheBios) {
    machine.host.setShiftState(kavin::LeftShift);
    EXPECT_TRUE(kavin::shiftHeld());
    // Another modifier's bit is set, so a test for any nonzero shift state would wrongly pass as
    // Shift.
    machine.host.setShiftState(0x04);  // Ctrl alone
    EXPECT_FALSE(kavin::shiftHeld());
}

TEST_F(KeyInputWithoutMouse, NoDriverMeansNoMotion) {
    // The fixture did construct a device, but without a driver the global pointer stays null.
    EXPECT_EQ(kavin::mouseDevice, nullptr);
    machine.host.moveMouse(10, 10);
    machine.host.shutdownWhenInputSpent = false;
    // The host's mouse has moved, yet nothing may be reported; the key pressed next must still
    // arrive normally.
    EXPECT_EQ(kavin::peekKey(), 0);
    machine.host.pressKey(key::F2);
    EXPECT_EQ(kavin::waitKey(), key::F2);
}

}  // namespace
