// Work the program runs on a thread of its own counts as a busy device: a machine on a
// virtual clock lets no time pass while it runs, neither in a poll nor at a retrace, and
// goes on as soon as it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "pc/bios_calls.h"
#include "pc/work_calls.h"
#include "support/fake_host.h"

namespace {

using namespace std::chrono_literals;

TEST(BusyWork, AVirtualClockStandsStillUntilTheWorkEnds) {
    test::TestMachine machine;
    pc::biosTickCount();  // the program's own activity of starting is behind it

    for (const bool atRetrace : {false, true}) {
        SCOPED_TRACE(atRetrace ? "at a retrace" : "in a poll");
        auto work = std::make_unique<pc::BusyWork>();
        std::atomic<bool> finished = false;
        std::thread worker([&] {
            std::this_thread::sleep_for(50ms);
            finished = true;
            work->finish();
        });
        const double before = machine.host.clock;
        if (atRetrace) {
            machine.machine->waitForRetrace();
        } else {
            pc::biosTickCount();
            pc::biosTickCount();
        }
        EXPECT_TRUE(finished);
        // A poll spends no time while it waits; a retrace reaches the next frame only
        // after the work.
        EXPECT_LE(machine.host.clock - before, test::FakeHost::FramePeriod + 1e-9);
        worker.join();
        EXPECT_FALSE(machine.machine->workerActivity()->busy());
    }
}

TEST(BusyWork, EndsOnceWhetherFinishedOrDestroyed) {
    test::TestMachine machine;
    {
        pc::BusyWork first;
        pc::BusyWork second;
        first.finish();
        first.finish();
        EXPECT_TRUE(machine.machine->workerActivity()->busy());
    }
    EXPECT_FALSE(machine.machine->workerActivity()->busy());
    // Once idle, the clock goes on as before: a poll with nothing to do lets a frame pass.
    const double before = machine.host.clock;
    pc::biosTickCount();
    pc::biosTickCount();
    EXPECT_GT(machine.host.clock, before);
}

}  // namespace
