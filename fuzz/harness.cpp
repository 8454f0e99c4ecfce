#include "fuzz/harness.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

#include "app/report.h"
#include "pc/machine.h"
#include "support/allocation_failure.h"
#include "support/fake_host.h"

namespace fuzz {

namespace {

ProgramWorld& theWorld();

// Says what failed and what the program had reported for the input (in its code page),
// which is most of what it takes to see why.
void abortOnFailure(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    for (const std::string& message : theWorld().messages) std::fprintf(stderr, "  reported: %s\n", message.c_str());
    std::abort();
}

FailureHandler failureHandler = abortOnFailure;

// The scratch directory lies in memory where the machine has such a file system: every
// save commits its file to the disk, and on a real disk that would cost more than the
// rest of the input. Its name holds the process id, so that the directories of fuzzers
// that ended without removing theirs (a fault, a fork that libFuzzer stopped) are known
// and removed by the next one.
class ScratchDirectory {
public:
    ScratchDirectory() {
        const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        removeAbandoned(base);
        std::string pattern = base + "/kavin-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) host_ = pattern;
    }
    std::string hostPath(const std::string& name = "") const { return name.empty() ? host_ : host_ + "/" + name; }
    std::string dosPath(const std::string& name = "") const {
        std::string path = "C:" + hostPath(name);
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return path;
    }

private:
    static void removeAbandoned(const std::string& base) {
        constexpr std::string_view Prefix = "kavin-fuzz-";
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(base, ignored)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(Prefix)) continue;
            const long owner = std::strtol(name.c_str() + Prefix.size(), nullptr, 10);
            if (owner > 0 && ::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH) {
                std::filesystem::remove_all(entry.path(), ignored);
            }
        }
    }

    std::string host_;
};

struct WorldParts {
    test::TestMachine machine;
    ScratchDirectory directory;
};

void removeScratchDirectory();

WorldParts& parts() {
    // Kept to the end of the process, whose exit removes the directory.
    static WorldParts* built = [] {
        auto* made = new WorldParts;
        std::atexit(removeScratchDirectory);
        return made;
    }();
    return *built;
}

void removeScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(parts().directory.hostPath(), ignored);
}

ProgramWorld& theWorld() {
    static ProgramWorld world;
    return world;
}

void recordMessage(const char* text, kavin::MessageKind, std::uint16_t) {
    theWorld().messages.emplace_back(text);
}

}  // namespace

std::vector<Target>& targets() {
    static std::vector<Target> registered;
    return registered;
}

void check(bool condition, const char* what) {
    if (!condition) failureHandler(what);
}

void setFailureHandler(FailureHandler handler) { failureHandler = handler ? handler : abortOnFailure; }

namespace {
volatile std::uint8_t touchedBytes = 0;
}  // namespace

void touch(const std::uint8_t* block, std::size_t bytes) {
    std::uint8_t folded = 0;
    for (std::size_t i = 0; i < bytes; ++i) folded ^= block[i];
    touchedBytes = folded;
}

std::uint8_t InputTail::byte() {
    if (size_ == 0) return 0;
    return data_[--size_];
}

std::uint16_t InputTail::word() {
    const std::uint8_t low = byte();
    const std::uint8_t high = byte();
    return static_cast<std::uint16_t>(low | high << 8);
}

float InputTail::real() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value) ? value : 0.0f;
}

std::string ProgramWorld::writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream(hostPath(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return dosPath(name);
}

std::string ProgramWorld::readFile(const std::string& name) const {
    std::ifstream in(hostPath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ProgramWorld::dosPath(const std::string& name) const { return parts().directory.dosPath(name); }

std::string ProgramWorld::hostPath(const std::string& name) const {
    return parts().directory.hostPath(name);
}

std::string ProgramWorld::listing() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(hostPath(""), ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += name + " ";
    return joined;
}

void ProgramWorld::clear() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(hostPath(""), ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

bool ProgramWorld::reported(const std::string& text) const {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

ProgramWorld& programWorld() {
    ProgramWorld& world = theWorld();
    static bool ready = false;
    if (!ready) {
        ready = true;
        parts();
        kavin::messageSink = recordMessage;
        const std::string directory = parts().directory.dosPath();
        std::snprintf(kavin::AppGlobals.programDir, sizeof kavin::AppGlobals.programDir, "%s",
                      directory.c_str());
    }
    world.messages.clear();
    world.clear();
    test::FakeHost& host = parts().machine.host;
    host.scriptedKeys.clear();
    host.events.clear();
    pc::machine().bios.clearKeyboard();
    return world;
}

void scriptKeys(const std::vector<std::uint16_t>& keys) {
    test::FakeHost& host = parts().machine.host;
    host.scriptedKeys.assign(keys.begin(), keys.end());
    // A look for a waiting key (the page does so after each move) finds none and goes on;
    // only waiting for one with none left ends the program.
    host.spentInputGrace = 2.0;
    host.waitedWithoutInput = 0;
}

void withKeys(const std::vector<std::uint16_t>& keys, const std::function<void()>& part) {
    scriptKeys(keys);
    try {
        part();
    } catch (const pc::ShutdownRequest&) {
        // The machine ends every later wait at once from now on; the process is done.
        check(false, "the program asked for no more keys than the input gave");
    }
    parts().machine.host.scriptedKeys.clear();
}

FarMemoryLimit::FarMemoryLimit(std::size_t bytes) : before_(pc::machine().farHeap.budget()) {
    pc::machine().farHeap.setBudget(bytes);
}

FarMemoryLimit::~FarMemoryLimit() { pc::machine().farHeap.setBudget(before_); }

// Through the test support's FailingAllocation, so that the objects and strings the
// program makes with new count as they do in the unit tests.
void failAllocation(std::size_t n) {
    static std::unique_ptr<test::FailingAllocation> armed;
    armed.reset();
    if (n != 0) armed = std::make_unique<test::FailingAllocation>(n);
}

bool allocationFailed() { return pc::machine().farHeap.allocationFailed(); }

void checkNothingHeld() {
    pc::Machine& machine = pc::machine();
    failAllocation(0);
    check(pc::farFreeBytes() == machine.farHeap.budget(), "far memory is back at its level");
    check(machine.farHeap.blockCount() == 0, "no far block is left");
    check(pc::dosImpl().files.empty(), "no DOS handle is left open");
}

}  // namespace fuzz
