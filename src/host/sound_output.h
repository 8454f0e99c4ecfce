// The sound card, shared by the PC speaker's tones and the speech engine.
//
// One output device plays both: a tone is a square wave at the speaker's pitch for a fixed
// short time (the program's beeps are short), and speech is a queue of samples that the
// engine fills from its own thread and the device plays in order. A machine without a
// sound device is not an error: the object then plays nothing, says so through
// available(), and everything else goes on as before. The sound library's own complaints
// about missing devices are kept off the terminal; the host says once what is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "host/speech_sink.h"

namespace host {

class SoundOutput : public SpeechSink {
public:
    static constexpr double ToneSeconds = 0.07;

    // Opens the default output device, or finds that there is none.
    SoundOutput();
    ~SoundOutput() override;
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    bool available() const { return device_ != 0; }

    // Sounds the speaker's tone at `hertz`; a pitch the card cannot give stays silent.
    void tone(double hertz);

    // Speech samples are played in order after the tone's mix; without a device they
    // are dropped at once.
    void queueSpeech(const std::int16_t* samples, std::size_t count) override;
    void dropSpeech() override;
    double speechQueuedSeconds() override;
    // Waits in real time while the card plays, and gives up when it stops taking
    // samples, so that a stalled device cannot hold the end of the run.
    void playToEnd(const std::function<bool()>& moreComing,
                   const std::function<bool()>& stop) override;

    // What the device's thread plays from; guarded by the device's lock.
    struct Mix {
        double tonePhase = 0;  // position within one period, 0 to 1
        double toneStep = 0;   // of the phase per sample
        int toneSamplesLeft = 0;
        std::deque<std::int16_t> speech;
    };

private:
    std::uint32_t device_ = 0;
    bool audioOpen_ = false;  // the sound library's audio, also when no device opened
    Mix mix_;
};

}  // namespace host
