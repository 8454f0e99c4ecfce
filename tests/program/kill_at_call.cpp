// Kills the process that loads it (LD_PRELOAD) at a chosen step of its file writing, as a
// power cut or `kill -9` would: just before the Nth call of rename, unlink or fsync that
// touches a file in one directory. The steps are the moments at which a program that
// replaces files safely changes what is on the disk, so killing it before each of them in
// turn shows every state it can leave behind.
//
//   KILL_AT_CALL=N             the call to die at, counted from 1
//   KILL_IN_DIRECTORY=PATH     the directory whose files count (an absolute host path)
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> calls{0};

bool inDirectory(const char* path) {
    const char* directory = std::getenv("KILL_IN_DIRECTORY");
    if (directory == nullptr || path == nullptr) return false;
    const std::size_t length = std::strlen(directory);
    return std::strncmp(path, directory, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

// Counts a call that touches `path`, and dies at the chosen one.
void step(const char* path) {
    if (!inDirectory(path)) return;
    const char* at = std::getenv("KILL_AT_CALL");
    if (at != nullptr && ++calls == std::atol(at)) ::kill(::getpid(), SIGKILL);
}

std::string pathOf(int descriptor) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
    step(inDirectory(from) ? from : to);
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int unlink(const char* path) noexcept {
    step(path);
    return next<int (*)(const char*)>("unlink")(path);
}

extern "C" int fsync(int descriptor) {
    step(pathOf(descriptor).c_str());
    return next<int (*)(int)>("fsync")(descriptor);
}
