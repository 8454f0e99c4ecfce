// What every fuzz target shares: a register of targets, the checks that the sanitizers
// cannot make, and the emulated PC with a scratch directory in which the program's
// readers are fed.
//
// A target is one function from bytes to nothing. libFuzzer calls it through
// fuzz/main.cpp, one target to an executable; the regression tests call every target
// with the inputs kept under tests/fuzz/<target>/. A target checks after every input
// that the program gave back what it took (far memory at its level, no DOS handle open)
// and that its results lie within their ranges; a failed check stops a fuzzer as a crash
// does and fails a regression test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

using TargetFunction = void (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;
    TargetFunction run;
};

// Every target linked into the executable, in the order they registered.
std::vector<Target>& targets();

struct Registration {
    Registration(const char* name, TargetFunction run) { targets().push_back({name, run}); }
};

#define KAVIN_FUZZ_TARGET(name)                                                       \
    static void fuzzTarget_##name(const std::uint8_t* data, std::size_t size);       \
    static const ::fuzz::Registration fuzzRegistration_##name(#name, fuzzTarget_##name); \
    static void fuzzTarget_##name(const std::uint8_t* data, std::size_t size)

// A check of what the sanitizers do not see. A failure goes to the failure handler: the
// fuzzer's aborts, so that libFuzzer keeps the input; the regression tests' records it.
void check(bool condition, const char* what);
using FailureHandler = void (*)(const char* what);
void setFailureHandler(FailureHandler handler);

// Reads every byte of a block, so that a sanitizer sees any of them that is missing.
void touch(const std::uint8_t* block, std::size_t bytes);

// Settings taken from the end of an input, so that the front stays a file as the program
// would find it (a seed is a real file followed by a few bytes). Past the front's start
// every byte is 0.
class InputTail {
public:
    InputTail(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte();
    // Two bytes, the low one first.
    std::uint16_t word();
    // A finite real from four bytes (anything else gives 0).
    float real();
    std::string_view front() const {
        return {reinterpret_cast<const char*>(data_), size_};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The emulated PC of the program's readers, built once for the process: a machine on a
// fake host, a scratch directory, and the messages the program reported for the current
// input (Kamenický bytes).
struct ProgramWorld {
    // Writes a file into the scratch directory; returns its DOS path.
    std::string writeFile(const std::string& name, std::string_view bytes);
    std::string readFile(const std::string& name) const;
    std::string dosPath(const std::string& name) const;
    std::string hostPath(const std::string& name) const;
    // The names in the scratch directory, each followed by a space.
    std::string listing() const;
    // Removes every file of the scratch directory.
    void clear();
    // Whether the program reported this text for the current input.
    bool reported(const std::string& text) const;

    std::vector<std::string> messages;
};

// The world, ready for a new input: no messages, the scratch directory empty, the
// program's directory set to it.
ProgramWorld& programWorld();

// Checks that the program gave everything back: no far block left and all its far
// memory free, no DOS handle open. Ends a failing allocation that an input armed.
void checkNothingHeld();

// Keys for the program, handed over one at a time as it asks for input. Keys an input
// left unread are dropped before the next one.
void scriptKeys(const std::vector<std::uint16_t>& keys);
// Runs `part` of a target with these keys, which must suffice: a program that asks for a
// key when none is left fails the check (the host would end it there).
void withKeys(const std::vector<std::uint16_t>& keys, const std::function<void()>& part);

// Lowers the far memory for the life of the object, so that a target spends its time
// on many small inputs rather than a few huge ones.
class FarMemoryLimit {
public:
    explicit FarMemoryLimit(std::size_t bytes);
    ~FarMemoryLimit();
    FarMemoryLimit(const FarMemoryLimit&) = delete;
    FarMemoryLimit& operator=(const FarMemoryLimit&) = delete;

private:
    std::size_t before_;
};

// Arms the failure of the n-th allocation of the program from now on, when n is not 0.
void failAllocation(std::size_t n);
// True once an armed failure happened.
bool allocationFailed();

}  // namespace fuzz
