// How many threads the test process has, for tests that check that work started on a
// thread leaves nothing behind.
#pragma once

#include <chrono>
#include <filesystem>
#include <thread>

namespace test {

inline int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// The threads once those that were joined have left: a joined thread has finished, but the
// system may list it among the process's tasks a moment longer.
inline int settledThreadCount(int expected) {
    int count = threadCount();
    for (int look = 0; look < 200 && count != expected; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = threadCount();
    }
    return count;
}

}  // namespace test
