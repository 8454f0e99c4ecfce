#include "pc/camera_card.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pc/bios_calls.h"
#include "pc/camera_calls.h"
#include "pc/io.h"
#include "pc/machine.h"
#include "support/fake_camera.h"
#include "support/fake_host.h"

namespace {

using test::FakeCamera;

constexpr std::uint16_t Status = 0x300;
constexpr std::uint8_t FrameCame = 0x01;
constexpr std::uint8_t Capturing = 0x02;
constexpr std::uint8_t Failed = 0x04;

std::uint16_t readWord(std::uint16_t port) {
    return static_cast<std::uint16_t>(pc::inByte(port) | pc::inByte(static_cast<std::uint16_t>(port + 1)) << 8);
}

// The frame memory after a hold, as the program reads it.
std::vector<std::uint8_t> heldGrey() {
    pc::outByte(Status, 0x02);
    const std::uint8_t* memory = pc::cameraFrameMemory();
    if (memory == nullptr) return {};
    return {memory, memory + static_cast<std::size_t>(readWord(0x303)) * readWord(0x305)};
}

// Waits as the program does, by polls of the keyboard, until the status tells of a frame;
// false when none came by `seconds` of the host's clock.
bool waitForFrame(test::FakeHost& host, double seconds) {
    const double end = host.clock + seconds;
    while (host.clock <= end) {
        if ((pc::inByte(Status) & FrameCame) != 0) return true;
        std::uint16_t key = 0;
        pc::int16PeekKey(key);
    }
    return false;
}

TEST(CameraCard, WithoutACameraItsPortsAreAnEmptyBus) {
    test::TestMachine m;
    pc::outByte(Status, 0x01);
    for (std::uint16_t port = 0x300; port <= 0x306; ++port) EXPECT_EQ(pc::inByte(port), 0xFF) << port;
    EXPECT_EQ(pc::cameraFrameMemory(), nullptr);
    EXPECT_TRUE(std::isinf(m.machine->camera.nextEventTime()));
}

TEST(CameraCard, SteppedOnAVirtualClockItTakesAFrameAtEachFrameTime) {
    FakeCamera camera(64, 24, 20);
    test::TestMachine m({}, nullptr, &camera);
    m.host.shutdownWhenInputSpent = false;
    EXPECT_EQ(pc::inByte(Status), 0x00);  // fitted, off, nothing held
    pc::outByte(Status, 0x01);
    EXPECT_EQ(pc::inByte(Status), Capturing);
    EXPECT_EQ(camera.pace, pc::CameraFeed::Pace::Stepped);

    // The first frame at once, then one every twentieth of a second of the machine's clock,
    // each held whole with its number and size.
    std::vector<double> times;
    for (std::uint64_t number = 1; number <= 3; ++number) {
        ASSERT_TRUE(waitForFrame(m.host, 1.0));
        times.push_back(m.host.clock);
        EXPECT_EQ(pc::inByte(Status), Capturing | FrameCame);
        EXPECT_EQ(heldGrey(), FakeCamera::frame(64, 24, number).grey);
        EXPECT_EQ(pc::inByte(Status), Capturing);
        EXPECT_EQ(readWord(0x301), number);
        EXPECT_EQ(readWord(0x303), 64);
        EXPECT_EQ(readWord(0x305), 24);
    }
    EXPECT_NEAR(times[0], 0.0, 1e-9);
    EXPECT_NEAR(times[1], 0.05, 1e-9);
    EXPECT_NEAR(times[2], 0.10, 1e-9);
    EXPECT_EQ(camera.steps, 3);

    // Off, the card takes no more frames and the held one stays readable.
    pc::outByte(Status, 0x00);
    EXPECT_FALSE(camera.running);
    EXPECT_FALSE(waitForFrame(m.host, 0.2));
    EXPECT_EQ(camera.steps, 3);
    EXPECT_EQ(readWord(0x301), 3);
    EXPECT_NE(pc::cameraFrameMemory(), nullptr);
}

TEST(CameraCard, LiveFramesComeFromTheCamerasThreadAndWakeTheHost) {
    // A machine on a real clock lets the frames come by themselves.
    struct RealClockHost : test::FakeHost {
        bool clockIsVirtual() const override { return false; }
    } host;
    host.shutdownWhenInputSpent = false;
    FakeCamera camera(32, 8);
    pc::Peripherals devices;
    devices.cameraFeed = &camera;
    pc::Machine machine(host, {}, devices);
    pc::MachineScope scope(machine);
    pc::outByte(Status, 0x01);
    EXPECT_EQ(camera.pace, pc::CameraFeed::Pace::Live);
    EXPECT_TRUE(std::isinf(machine.camera.nextEventTime()));

    std::thread cameraThread([&] { camera.deliver(); });
    cameraThread.join();
    EXPECT_EQ(host.wakes, 1);
    EXPECT_EQ(pc::inByte(Status), Capturing);  // told at the next poll
    std::uint16_t key = 0;
    pc::int16PeekKey(key);
    EXPECT_EQ(pc::inByte(Status), Capturing | FrameCame);
    EXPECT_EQ(heldGrey(), FakeCamera::frame(32, 8, 1).grey);
    // A hold with nothing newer keeps the frame it has.
    EXPECT_EQ(heldGrey(), FakeCamera::frame(32, 8, 1).grey);
    EXPECT_EQ(camera.steps, 0);

    // Off, the camera wakes nobody.
    pc::outByte(Status, 0x00);
    camera.deliver();
    EXPECT_EQ(host.wakes, 1);
}

TEST(CameraCard, ACameraThatGivesNoPicturesIsToldByTheStatusAndTheTrace) {
    FakeCamera camera(16, 8);
    std::vector<std::string> lines;
    pc::MachineOptions options;
    options.tracedDevices = pc::deviceBit(pc::Device::Camera);
    options.traceSink = [&](std::string_view line) {
        if (line.find(": in ") == std::string_view::npos && line.find(": out ") == std::string_view::npos) {
            lines.emplace_back(line);
        }
    };
    test::TestMachine m(options, nullptr, &camera);
    m.host.shutdownWhenInputSpent = false;

    camera.refuseStart = "the device is busy";
    pc::outByte(Status, 0x01);
    EXPECT_EQ(pc::inByte(Status), Failed);
    // Started again, it is tried again.
    camera.refuseStart.clear();
    pc::outByte(Status, 0x01);
    EXPECT_EQ(pc::inByte(Status), Capturing);
    ASSERT_TRUE(waitForFrame(m.host, 1.0));
    camera.fail("the stream broke off");
    std::uint16_t key = 0;
    pc::int16PeekKey(key);
    EXPECT_EQ(pc::inByte(Status) & Failed, Failed);
    EXPECT_EQ(lines, (std::vector<std::string>{"camera: no pictures: the device is busy",
                                               "camera: started: 30 frames a second, one at each frame time",
                                               "camera: frame 1 came at 0.000 s",
                                               "camera: no pictures: the stream broke off"}));
}

TEST(CameraCard, TheTraceTellsWhenAHeldFrameWasTakenAndHowLongItTookToTheScreen) {
    FakeCamera camera(16, 8);
    std::vector<std::string> lines;
    pc::MachineOptions options;
    options.tracedDevices = pc::deviceBit(pc::Device::Camera);
    options.traceSink = [&](std::string_view line) {
        if (line.find("handed") != std::string_view::npos) lines.emplace_back(line);
    };
    test::TestMachine m(options, nullptr, &camera);
    m.host.shutdownWhenInputSpent = false;
    // The moment of taking on the monotonic clock, in microseconds, as the window's frame
    // log writes its frames' moments: the two are put side by side.
    camera.takenAt = std::chrono::steady_clock::time_point(std::chrono::microseconds(12'345'678));
    pc::outByte(Status, 0x01);
    ASSERT_TRUE(waitForFrame(m.host, 1.0));
    // Before the first hold nothing of the camera is on the screen.
    m.machine->camera.notePresented(camera.takenAt);
    ASSERT_FALSE(heldGrey().empty());
    m.machine->camera.notePresented(camera.takenAt + std::chrono::microseconds(2500));
    // The same frame shown again is not told again.
    m.machine->camera.notePresented(camera.takenAt + std::chrono::microseconds(19000));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "camera: frame 1 handed to the screen 2.500 ms after it was taken at 12345678 us"}));
}

TEST(CameraCard, AMachineThatGoesStopsItsCamera) {
    FakeCamera camera(16, 8);
    {
        test::TestMachine m({}, nullptr, &camera);
        pc::outByte(Status, 0x01);
        EXPECT_TRUE(camera.running);
    }
    EXPECT_FALSE(camera.running);
    EXPECT_EQ(camera.stops, 1);
}

}  // namespace
