// Computation that the program runs on threads of its own (text recognition), seen by the
// machine as a device that may be busy. A waiting machine does not let a virtual clock
// run past such work, so that a scripted run gives the same result on a fast computer and
// a slow one, and a machine with a real clock looks again soon, so that finished work is
// taken up at once. Every operation may be called from any thread.
#pragma once

#include <condition_variable>
#include <mutex>

namespace pc {

class WorkerActivity {
public:
    // One piece of work has begun or ended.
    void begin();
    void end();
    bool busy() const;
    // Waits until no work is running.
    void waitUntilIdle() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    int running_ = 0;
};

}  // namespace pc
