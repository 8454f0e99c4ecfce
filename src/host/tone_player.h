// Plays the PC speaker's tones on the sound card: a square wave at the speaker's pitch
// for a fixed short time, as the program's beeps are short. Without a sound device the
// tones are silent and nothing else changes.
#pragma once

#include <cstdint>

namespace host {

class TonePlayer {
public:
    static constexpr double ToneSeconds = 0.07;

    TonePlayer();
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    void play(double hertz);

    struct Voice {
        double phase = 0;      // position within one period, 0 to 1
        double step = 0;       // of the phase per sample
        int samplesLeft = 0;
    };

private:
    std::uint32_t device_ = 0;
    int sampleRate_ = 0;
    Voice voice_;
};

}  // namespace host
