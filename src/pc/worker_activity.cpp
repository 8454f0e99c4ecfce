/*
 * Counts running pieces of work under one mutex; each end wakes the waiters to recheck the count.
 */
#include "pc/worker_activity.h"

namespace pc {

void WorkerActivity::begin() {
    const std::lock_guard lock(mutex_);
    ++running_;
}

void WorkerActivity::end() {
    {
        const std::lock_guard lock(mutex_);
        // An unmatched end stays at 0, since waitUntilIdle waits for exactly 0.
        if (running_ > 0) --running_;
    }
    ended_.notify_all();
}

bool WorkerActivity::busy() const {
    const std::lock_guard lock(mutex_);
    return running_ > 0;
}

void WorkerActivity::waitUntilIdle() const {
    std::unique_lock lock(mutex_);
    // With two pieces running, the first end wakes this wait but leaves 1, so it sleeps again.
    ended_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace pc
