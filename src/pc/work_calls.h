// The program's call for work that it does on a thread of its own: while such work runs,
// the running machine counts it as a busy device. Its clock, when virtual, stands still
// until the work is done, as it would while a device finishes a transfer, and a machine on
// a real clock looks again within a frame, so the program takes the result promptly.
#pragma once

#include <atomic>
#include <memory>

namespace pc {

class WorkerActivity;

class BusyWork {
public:
    // Made on the program's thread: the running machine counts the work from now on.
    BusyWork();
    // Finishes the work when that has not yet happened.
    ~BusyWork();
    BusyWork(const BusyWork&) = delete;
    BusyWork& operator=(const BusyWork&) = delete;

    // From any thread: the work is done. Calls after the first do nothing.
    void finish();

private:
    std::shared_ptr<WorkerActivity> activity_;
    std::atomic<bool> finished_{false};
};

}  // namespace pc
