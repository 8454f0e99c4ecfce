// The speech engines behind the DOS device MLUV.
//
// An engine lives as long as the host: the program opens and closes MLUV several times
// (a probe at start, then the speech interface), and a FIFO's reader or a speaking voice
// should not notice. Each open hands out a device that writes to the one engine.
//
// - A file or FIFO receives every byte unchanged, written through at once, so that a
//   reader sees each piece as the program sends it.
// - espeak-ng speaks with its Czech voice through the host's sound output: the Kamenický
//   text is converted to UTF-8 and queued; a write returns at once and the pieces are
//   spoken in order. A key press stops the speech that has not been heard yet, so that
//   the voice never lags behind the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/sound_output.h"
#include "pc/host_interface.h"

namespace host {

// How a run ended: by the program itself, when queued speech is still worth hearing (the
// program may have ended right after sending a text to be read aloud), or because the
// user asked to stop (window closed, Ctrl+C), when it is not.
enum class RunEnd { ProgramFinished, UserStopped };

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // Takes bytes of Kamenický text; returns how many were accepted.
    virtual std::size_t write(const std::uint8_t* data, std::size_t count) = 0;
    virtual void keyPressed() {}
    // Called once before the engine is destroyed.
    virtual void finish(RunEnd) {}
};

// How opening a FIFO waits for its reader, and how a write waits for room in a full one.
struct SpeechFileWait {
    // Asked while waiting: true ends the wait (the user asked the program to end).
    std::function<bool()> stop;
    // Told once, when the FIFO has no reader yet.
    std::function<void(const std::string&)> tell;
};

// The file or FIFO at `path`, created or emptied now. A FIFO without a reader is waited
// for here, as long as `wait.stop` allows; then there is no engine and `error` says why.
std::unique_ptr<SpeechEngine> openSpeechFile(const std::string& path, std::string& error,
                                             const SpeechFileWait& wait = {});

// espeak-ng with its Czech voice "cs", heard through `sound` (silent when the machine has
// no sound device). `sound` must outlive the engine.
std::unique_ptr<SpeechEngine> startEspeak(SoundOutput& sound, std::string& error);

// A device for the program's open of MLUV, or none when there is no engine.
std::unique_ptr<pc::SpeechDevice> openSpeechDevice(SpeechEngine* engine);

}  // namespace host
