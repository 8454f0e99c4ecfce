// The speech engines behind the DOS device MLUV.
//
// An engine lives as long as the host: the program opens and closes MLUV several times
// (a probe at start, then the speech interface), and a FIFO's reader or a speaking voice
// should not notice. Each open hands out a device that writes to the one engine.
//
// - A file or FIFO receives every byte unchanged, written through at once, so that a
//   reader sees each piece as the program sends it.
// - espeak-ng speaks with its Czech voice into a speech sink: the sound card, or a WAV
//   file that follows the host's clock.
// - speech-dispatcher, the service of the desktop's screen readers, speaks with the
//   synthesizer, voice and rate that the user has chosen there, in Czech.
//
// Both voices take the rate and the voice that the program asks for (the device's
// control data), in the order of the text, and tell where a key cut them off, so that
// the program can go on from that word.
//
// For both voices a write returns at once: the pieces are gathered into utterances and
// spoken in order (host/speech_feeder.h), and a key press stops everything that has not
// been heard yet, so that the voice never lags behind the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/result.h"
#include "host/speech_sink.h"
#include "pc/peripherals.h"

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
    // The voice is still speaking, or holds text that it is about to speak.
    virtual bool speaking() { return false; }
    // How many bytes write() has taken in all.
    virtual std::uint64_t given() { return 0; }
    // Whether the engine tells which word the listener hears.
    virtual bool tellsWords() { return false; }
    // The word heard now: the position of its first byte among all the bytes given.
    // False while nothing is heard, or when the engine cannot tell.
    virtual bool spokenWord(std::uint64_t& position) {
        (void)position;
        return false;
    }
    // Where the last key that silenced the voice cut it off: the position of the first
    // byte of the word it was saying, or of the next word it was about to say. False
    // while no key has cut anything off, or when the engine cannot tell.
    virtual bool cutOff(std::uint64_t& position) {
        (void)position;
        return false;
    }
    // The rate (percent of the voice's normal rate; 0 for the voice's own) and the voice
    // (a name from voices(), UTF-8; empty for the engine's own) of the text given from
    // now on.
    virtual pc::VoiceChange setRate(int percent) {
        (void)percent;
        return pc::VoiceChange::NoVoice;
    }
    virtual pc::VoiceChange setVoice(const std::string& name) {
        (void)name;
        return pc::VoiceChange::NoVoice;
    }
    // The voices that speak Czech, by the names that setVoice takes (UTF-8).
    virtual std::vector<std::string> voices() { return {}; }
    // Called once before the engine is destroyed.
    virtual void finish(RunEnd) {}
};

// An engine whose voice is heard over time (espeak-ng, speech-dispatcher), unlike a file
// that has every byte at once. At the end of a run the user who asked to stop hears no
// more, as after a key; otherwise everything given is heard to its end.
class VoiceEngine : public SpeechEngine {
public:
    // Only the first call counts; the destructor of an engine makes it, for a run that
    // never said how it ended.
    void finish(RunEnd end) final {
        if (finished_) return;
        finished_ = true;
        if (end == RunEnd::UserStopped) {
            keyPressed();
            return;
        }
        hearToTheEnd();
    }

protected:
    // Lets every text given be spoken and heard to its end, unless the user asks the
    // program to end meanwhile.
    virtual void hearToTheEnd() = 0;

private:
    bool finished_ = false;
};

// How opening a FIFO waits for its reader, and how a write waits for room in a full one.
struct SpeechFileWait {
    // Asked while waiting: true ends the wait (the user asked the program to end).
    std::function<bool()> stop;
    // Told once, when the FIFO has no reader yet.
    std::function<void(const std::string&)> tell;
};

// The file or FIFO at `path`, created or emptied now. A FIFO without a reader is waited
// for here, as long as `wait.stop` allows; then there is no engine, and the failure says why.
Result<std::unique_ptr<SpeechEngine>> openSpeechFile(const std::string& path,
                                                     const SpeechFileWait& wait = {});

// espeak-ng with its Czech voice "cs", heard through `sink` (the sound output, silent
// when the machine has no sound device, or a recording). `sink` must outlive the engine.
// There is one espeak-ng in a process, so one such engine at a time.
Result<std::unique_ptr<SpeechEngine>> startEspeak(SpeechSink& sink);

// How to reach speech-dispatcher.
struct SpeechdConnection {
    // Start the service when none is running, as screen readers do. Without it, only a
    // service that is already running answers.
    bool autospawn = true;
    // An address such as "unix_socket:/path"; empty for the user's own service (or the
    // one that SPEECHD_ADDRESS names, as for every client of the service).
    std::string address;
};

// speech-dispatcher speaking Czech with the user's own settings otherwise.
Result<std::unique_ptr<SpeechEngine>> startSpeechd(const SpeechdConnection& connection);

// A device for the program's open of MLUV, or none when there is no engine.
std::unique_ptr<pc::SpeechDevice> openSpeechDevice(SpeechEngine* engine);

}  // namespace host
