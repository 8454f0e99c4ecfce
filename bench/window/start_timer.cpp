// Times how long a command takes from its start to its first frame: it starts the
// command with --frame-log=FILE added, takes the moment of the first line that appears in
// FILE (the frame log's time, of the monotonic clock) and ends the command with SIGTERM.
// What the command says on the terminal is dropped. Prints the median, the fastest and
// the slowest of the runs in milliseconds.
// Usage: window_start_timer RUNS LABEL COMMAND [ARGUMENT...]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The time of the first frame in the log, once there is one.
bool firstFrame(const std::string& path, Clock::time_point& at) {
    std::ifstream log(path);
    long long microseconds = 0;
    if (!(log >> microseconds)) return false;
    at = Clock::time_point(std::chrono::microseconds(microseconds));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_start_timer RUNS LABEL COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string label = argv[2];
    char logPattern[] = "/tmp/kavin-start-XXXXXX";
    const int descriptor = mkstemp(logPattern);
    if (descriptor < 0) {
        std::perror("window_start_timer");
        return 1;
    }
    close(descriptor);
    const std::string logPath = logPattern;
    std::string logOption = "--frame-log=" + logPath;
    std::vector<char*> command(argv + 3, argv + argc);
    command.push_back(logOption.data());
    command.push_back(nullptr);

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        std::remove(logPath.c_str());
        pid_t child = 0;
        const Clock::time_point started = Clock::now();
        if (posix_spawnp(&child, command[0], &quiet, nullptr, command.data(), environ) != 0) {
            std::perror("window_start_timer");
            return 1;
        }
        Clock::time_point shown;
        bool seen = false;
        while (!(seen = firstFrame(logPath, shown)) && Clock::now() - started < std::chrono::seconds(10)) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                std::fprintf(stderr, "window_start_timer: %s ended before its first frame\n", command[0]);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        if (!seen) {
            std::fprintf(stderr, "window_start_timer: no frame from %s within 10 s\n", command[0]);
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(shown - started).count());
    }
    posix_spawn_file_actions_destroy(&quiet);
    std::remove(logPath.c_str());
    std::sort(times.begin(), times.end());
    std::printf("%-40s median %6.1f ms, fastest %6.1f ms, slowest %6.1f ms over %d runs\n",
                (label + ":").c_str(), times[times.size() / 2], times.front(), times.back(), runs);
    return 0;
}
